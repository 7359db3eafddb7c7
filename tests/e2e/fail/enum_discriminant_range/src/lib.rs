//! Compile-fail: values beyond `u32` (unsigned enum) and below `i32` (signed enum), reported over
//! the variant; the bounds themselves are accepted.
use korvex::prelude::*;

#[korvex]
pub enum TooLarge {
    Max = 4294967295,
    Next,
}

#[korvex]
pub enum TooSmall {
    Min = -2147483648,
    Below = -2147483649,
}

#[korvex]
pub enum SignedTooLarge {
    Neg = -1,
    Big = 2147483648,
}
