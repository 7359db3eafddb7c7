//! Compile-fail: a struct that comes back to the attribute with the retry marker (the derive of an
//! earlier pass was not resolved) is reported once, at its identifier, however many markers it
//! carries; a malformed argument list is reported before the marker is looked at.
use korvex::prelude::*;

#[korvex]
#[__korvex_retried]
pub struct Point {
    pub x: u32,
}

#[korvex(js_name = "Twice")]
#[__korvex_retried]
#[derive(Clone)]
#[__korvex_retried]
pub struct Doubled;

#[korvex(js_name = )]
#[__korvex_retried]
pub struct BadArguments;
