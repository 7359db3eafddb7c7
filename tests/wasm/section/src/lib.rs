//! Fixture of the WebAssembly check: every `#[korvex]` item below emits a metadata frame (a struct in
//! its derive pass, an impl block one empty frame of its own and one per method), and the exports leave
//! a shim and a describe function in the module. expected.json says what each must be.
//! The generated shims are `extern "C-unwind"`, which rustc 1.63 has behind a feature gate; the check
//! enables it with `--cfg korvex_feature_c_unwind` (and RUSTC_BOOTSTRAP=1) only on that route.
#![cfg_attr(korvex_feature_c_unwind, feature(c_unwind))]

use korvex::prelude::*;

/// Adds two numbers,
/// wrapping on overflow.
#[korvex]
pub fn add(a: u32, b: u32) -> u32 {
    a.wrapping_add(b)
}

// A script-side name, typed and described parameters and return.
#[korvex(js_name = negate, unchecked_return_type = "number", return_description = "minus x")]
pub fn neg(#[korvex(js_name = "value", unchecked_param_type = "number", param_description = "any i32")] x: i32) -> i32 {
    x.wrapping_neg()
}

// A namespace goes into the export symbol; `mut` and `_` patterns name the arguments.
#[korvex(js_namespace = ["geometry", "plane"], skip_jsdoc)]
pub fn scale(mut factor: f64, _: f64, r#type: bool) -> f64 {
    if r#type {
        factor *= 2.0;
    }
    factor
}

// Arguments that split into more than one primitive: a string slice (pointer, length) and an
// optional number (presence flag, value).
#[korvex(skip_typescript)]
pub fn measure(text: &str, extra: Option<u32>) -> u32 {
    text.chars().count() as u32 + extra.unwrap_or(100)
}

#[korvex(start)]
pub fn boot() {}

/// Traffic lights.
#[korvex]
pub enum Light {
    Red,
    /// Go.
    Green = 5,
    Amber,
}

// A negative discriminant makes the enum signed; its value is kept as two's complement.
#[korvex(js_name = Level, js_namespace = ui, private)]
pub enum Lvl {
    Low = -1,
    High = 1,
}

#[korvex]
pub fn next_light(light: Light) -> Light {
    match light {
        Light::Red => Light::Green,
        Light::Green => Light::Amber,
        Light::Amber => Light::Red,
    }
}

#[korvex]
pub fn level_value(level: Option<Lvl>) -> i32 {
    match level {
        Some(level) => level as i32,
        None => 0,
    }
}

#[korvex(typescript_custom_section)]
const TS_LITERAL: &'static str = "interface Point { x: number; y: number }";

// Known only when the compiler evaluates it: encoded as an expression chunk.
#[korvex(typescript_custom_section)]
const TS_EXPRESSION: &'static str = concat!("type Pair = ", "[number, number];");

// An import of the host, called through an export: the host's function is given by the check.
#[korvex]
extern "C" {
    fn host_add(a: u32, b: u32) -> u32;
}

#[korvex]
pub fn add_through_host(a: u32, b: u32) -> u32 {
    host_add(a, b) + 1
}

// A local script module: its file is read into the section.
#[korvex(module = "/js/helper.js")]
extern "C" {
    fn helper(x: u32) -> u32;
}

#[korvex]
pub fn doubled_by_helper(x: u32) -> u32 {
    helper(x)
}

// A class: a struct whose value lives in a cell the host holds a pointer to, its field accessors, and
// methods of its impl block (each converted in its own class-marker pass).
#[korvex]
pub struct Tally {
    pub total: u32,
}

#[korvex]
impl Tally {
    #[korvex(constructor)]
    pub fn new(start: u32) -> Tally {
        Tally { total: start }
    }

    pub fn add(&mut self, x: u32) -> u32 {
        self.total += x;
        self.total
    }
}

// Imports that the host tells apart although their Rust declarations look alike: each pair must name
// two symbols, each one imported once, and each export below must reach its own.

// Two static strings of one name in blocks without a module: their texts tell them apart.
pub mod first_strings {
    use korvex::prelude::*;

    #[korvex]
    extern "C" {
        #[korvex(static_string, thread_local_v2)]
        pub static DUP: ecmacore::JsString = "first";
    }
}

pub mod second_strings {
    use korvex::prelude::*;

    #[korvex]
    extern "C" {
        #[korvex(static_string, thread_local_v2)]
        pub static DUP: ecmacore::JsString = "second";
    }
}

// The handle of the script value behind a static string or static, as the host gave it.
fn handle_of<T: AsRef<JsValue>>(value: &T) -> u32 {
    korvex::convert::IntoWasmAbi::into_abi(value.as_ref())
}

#[korvex]
pub fn first_dup() -> u32 {
    first_strings::DUP.with(handle_of)
}

#[korvex]
pub fn second_dup() -> u32 {
    second_strings::DUP.with(handle_of)
}

// A static of the host and an imported class of one name in two packages, and in a namespace.
pub mod package_a {
    use korvex::prelude::*;

    #[korvex(module = "pkg-a")]
    extern "C" {
        pub type Twin;
        #[korvex(thread_local_v2)]
        pub static LEVEL: JsValue;
    }
}

pub mod package_b {
    use korvex::prelude::*;

    #[korvex(module = "pkg-b")]
    extern "C" {
        pub type Twin;
        #[korvex(thread_local_v2)]
        pub static LEVEL: JsValue;
    }
}

pub mod in_namespace {
    use korvex::prelude::*;

    #[korvex(js_namespace = ["ns"])]
    extern "C" {
        pub type Twin;
    }
}

#[korvex]
pub fn level_a() -> u32 {
    package_a::LEVEL.with(handle_of)
}

#[korvex]
pub fn level_b() -> u32 {
    package_b::LEVEL.with(handle_of)
}

#[korvex]
pub fn is_twin_a(value: &JsValue) -> bool {
    value.has_type::<package_a::Twin>()
}

#[korvex]
pub fn is_twin_b(value: &JsValue) -> bool {
    value.has_type::<package_b::Twin>()
}

#[korvex]
pub fn is_twin_ns(value: &JsValue) -> bool {
    value.has_type::<in_namespace::Twin>()
}

// One declaration in two inline snippets, each the first snippet of its invocation.
pub mod snippet_one {
    use korvex::prelude::*;

    #[korvex(inline_js = "export function hello() { return 1; }")]
    extern "C" {
        pub fn hello() -> u32;
    }
}

pub mod snippet_two {
    use korvex::prelude::*;

    #[korvex(inline_js = "export function hello() { return 2; }")]
    extern "C" {
        pub fn hello() -> u32;
    }
}

#[korvex]
pub fn hello_one() -> u32 {
    snippet_one::hello()
}

#[korvex]
pub fn hello_two() -> u32 {
    snippet_two::hello()
}

// A string enum: its values reach the host in the metadata; it crosses as its index.
#[korvex]
pub enum Mode {
    Fast = "fast",
    Careful = "careful",
}

#[korvex]
pub fn mode_index(mode: Mode) -> u32 {
    mode as u32
}

// Two dynamic unions whose script names differ only in case. The host derives their describe
// functions from the lower-cased name, so they share them: these two describe the same types, and a
// pair that does not is refused when it compiles.
#[korvex]
pub enum Pet {
    Named = "named",
    Weight(f64),
    Tag(JsValue),
}

#[korvex]
pub enum PET {
    Named = "named",
    Weight(f64),
    Tag(JsValue),
}
