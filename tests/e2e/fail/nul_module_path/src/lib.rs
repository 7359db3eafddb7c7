//! Compile-fail: a local module path with a NUL names no file, even though `js/inside.js` exists: the
//! read fails at the specifier with the whole path and the reason, in an import and in `link_to!`.
use korvex::prelude::*;

#[korvex(module = "/js/inside.js\0.txt")]
extern "C" {
    fn inside();
}

pub fn linked() -> String {
    korvex::link_to!(module = "/js/inside.js\0.txt")
}
