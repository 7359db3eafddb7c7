//! Compile-fail: arguments that an exported free function does not read. Most become a warning at
//! their keyword (an unused variable; `final` as a raw identifier; a second `js_name`), while
//! position-bound ones are an error at their keyword. The warnings stand on items of their own: the
//! compiler does not lint a block that also holds an error.
use korvex::prelude::*;

#[korvex(catch, js_name = "total", final)]
pub fn sum(a: u32, b: u32) -> u32 {
    a + b
}

#[korvex(js_name = "first", js_name = "second")]
pub fn renamed() {}

#[korvex(module = "./sum.js", skip_jsdoc, unchecked_param_type = "number")]
pub fn placed() {}
