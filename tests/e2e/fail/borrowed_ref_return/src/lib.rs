//! Compile-fail: an export that returns a borrowed reference, shared or mutable, reported over the
//! return type.
use korvex::prelude::*;

#[korvex]
pub fn name() -> &'static str {
    "name"
}

#[korvex(js_name = "counter")]
pub fn counter() -> &'static mut u32 {
    Box::leak(Box::new(0))
}

