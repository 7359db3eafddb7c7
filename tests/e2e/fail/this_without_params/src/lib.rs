//! Compile-fail: `this` on a function without parameters; the empty parameter list has no token,
//! so the message stands at the attribute.
use korvex::prelude::*;

#[korvex(this)]
pub fn alone() {}
