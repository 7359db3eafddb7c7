//! Compile-fail: the item is parsed before the arguments. The compiler's parser takes a `safe`
//! function anywhere (and rejects it after expansion); the plug-in's grammar does not, and that
//! error is the one reported. The same broken arguments on a well-formed item are reported.
use korvex::prelude::*;

#[korvex(js_name = = "a")]
pub safe fn marked_safe() {}

#[korvex(js_name = = "b")]
pub fn well_formed() {}
