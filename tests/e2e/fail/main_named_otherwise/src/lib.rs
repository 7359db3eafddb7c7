//! Compile-fail: `main` on functions of another name (at the identifier, before the `const` check)
//! and on a `main` with parameters (at the parameter list).
use korvex::prelude::*;

#[korvex(main)]
const fn entry() {}

mod inner {
    use korvex::prelude::*;

    #[korvex(main)]
    fn main(argc: u32) {}
}
