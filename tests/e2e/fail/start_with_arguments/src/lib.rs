//! Compile-fail: start functions with parameters (at the parameter list) and with generics (at
//! the generics, which are checked first).
use korvex::prelude::*;

#[korvex(start)]
pub fn boot(level: u32) {}

#[korvex(start)]
fn generic<T>(value: T) {}
