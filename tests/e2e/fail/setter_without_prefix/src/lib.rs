//! Compile-fail: a setter without an explicit property name takes it from a function name that
//! starts with "set_"; one that does not is reported at the identifier. A `js_name` gets the prefix
//! and an explicit name needs none, so those pass.
use korvex::prelude::*;

#[korvex(setter)]
pub fn width(_value: u32) {}

#[korvex(setter)]
pub fn set_height(_value: u32) {}

#[korvex(setter, js_name = "depth")]
pub fn depth(_value: u32) {}

#[korvex(setter = "size")]
pub fn size(_value: u32) {}
