//! Compile-fail: two variants with one value, written and implied; the later variant is reported.
use korvex::prelude::*;

#[korvex]
pub enum Written {
    A = 1,
    B = 1,
}

#[korvex]
pub enum Implied {
    A = 3,
    B = 2,
    C,
}
