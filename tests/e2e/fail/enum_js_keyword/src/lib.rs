//! Compile-fail: an enum whose script name is a reserved word, from `js_name` or from its own
//! identifier; "default" is allowed.
use korvex::prelude::*;

#[korvex(js_name = "class")]
pub enum Kind {
    A,
}

#[korvex]
pub enum r#static {
    A,
}

#[korvex(js_name = "default")]
pub enum Fallback {
    A,
}
