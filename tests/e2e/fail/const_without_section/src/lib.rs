//! Compile-fail: a constant under `#[korvex]` without `typescript_custom_section`, reported over
//! the whole constant.
use korvex::prelude::*;

#[korvex]
pub const TEXT: &str = "export type T = number;";

#[korvex(skip_typescript)]
const LIMIT: u32 = 3;
