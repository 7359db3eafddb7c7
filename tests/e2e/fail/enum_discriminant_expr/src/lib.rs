//! Compile-fail: discriminants that are not integer literals, reported over the expression.
use korvex::prelude::*;

pub const BASE: isize = 4;

#[korvex]
pub enum Sum {
    A = 1 + 1,
}

#[korvex]
pub enum Named {
    A = BASE,
}

#[korvex]
pub enum NegatedGroup {
    A = -(1),
}
