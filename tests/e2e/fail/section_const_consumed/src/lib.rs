//! Compile-fail: a TypeScript-section constant goes into the custom section and is no item of the
//! crate afterwards, so a use of it does not resolve.
use korvex::prelude::*;

#[korvex(typescript_custom_section)]
const TS: &str = "export type T = number;";

pub fn text() -> &'static str {
    TS
}
