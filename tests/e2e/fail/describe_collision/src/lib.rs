//! Compile-fail: two dynamic unions whose script names differ only in case share the names of their
//! describe functions. Where the variants hold the same types that is one description; where they
//! differ, the later union is refused at its name rather than described with the earlier one's types.
use korvex::prelude::*;

#[korvex]
pub enum Pet {
    Dog(f64),
    Cat(String),
}

#[korvex]
pub enum PET {
    Dog(f64),
    Cat(f64),
}

#[korvex(js_name = "pet")]
pub enum Same {
    Dog(f64),
    Cat(String),
}
