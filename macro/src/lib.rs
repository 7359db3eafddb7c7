//! korvex's entry crate: the procedural macros that rustc loads. Each entry hands its token streams to
//! the C++ engine through the bridge (`bridge.rs`) and returns what the engine produced: the expansion,
//! or `compile_error!` invocations at the user's code.

mod bridge;

use proc_macro::TokenStream;

/// Entry ids, the same numbers as `KorvexEntry` in support/ffi.h.
mod entry {
    pub const KORVEX: u32 = 0;
    pub const LINK_TO: u32 = 1;
    pub const CLASS_MARKER: u32 = 2;
    pub const KORVEXED_STRUCT: u32 = 3;
}

#[proc_macro_attribute]
pub fn korvex(attr: TokenStream, input: TokenStream) -> TokenStream {
    bridge::call(entry::KORVEX, &[&attr, &input])
}

#[proc_macro]
pub fn link_to(input: TokenStream) -> TokenStream {
    bridge::call(entry::LINK_TO, &[&input])
}

#[proc_macro_attribute]
pub fn __korvex_class_marker(attr: TokenStream, input: TokenStream) -> TokenStream {
    bridge::call(entry::CLASS_MARKER, &[&attr, &input])
}

#[proc_macro_derive(KorvexedStruct, attributes(korvex, __korvex_retried))]
pub fn __korvex_struct_marker(input: TokenStream) -> TokenStream {
    bridge::call(entry::KORVEXED_STRUCT, &[&input])
}
