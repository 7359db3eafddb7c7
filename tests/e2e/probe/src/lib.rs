//! The compile tests' probe: procedural macros that run the entry crate's bridge, unchanged, against
//! the test drivers of engine/probe.cpp. The identity modes emit the attribute arguments, then the
//! item, so that both streams are exercised.

#[allow(dead_code)]
#[path = "../../../../macro/src/bridge.rs"]
mod bridge;

use proc_macro::TokenStream;

extern "C" {
    fn korvex_probe_expand(input: *const u8, len: usize, out: *mut bridge::Buffer) -> i32;
}

/// Entry ids, the same numbers as `ProbeEntry` in engine/probe.h.
mod entry {
    pub const SPLICE: u32 = 0;
    pub const REBUILD: u32 = 1;
    pub const TEXT: u32 = 2;
    pub const DERIVED: u32 = 3;
    pub const ERROR_HERE: u32 = 4;
    pub const ABORT: u32 = 5;
    pub const THROW: u32 = 6;
    pub const COUNT_NONE: u32 = 7;
}

fn attribute(entry: u32, args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::call_engine(korvex_probe_expand, entry, &[&args, &item])
}

fn function(entry: u32, input: TokenStream) -> TokenStream {
    bridge::call_engine(korvex_probe_expand, entry, &[&input])
}

/// The input as it came: every tree spliced.
#[proc_macro_attribute]
pub fn splice(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::SPLICE, args, item)
}

/// Every token made anew in the engine with its input span.
#[proc_macro_attribute]
pub fn rebuild(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::REBUILD, args, item)
}

/// Every token made anew at the call site, so sent as text runs.
#[proc_macro_attribute]
pub fn text(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::TEXT, args, item)
}

/// Every token at `Span::call_site().located_at(its span)`.
#[proc_macro_attribute]
pub fn derived(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::DERIVED, args, item)
}

/// The item plus `compile_error!` at its first `HERE`; `#[error_here(throw)]` reports a syntax error
/// there instead of the item.
#[proc_macro_attribute]
pub fn error_here(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::ERROR_HERE, args, item)
}

/// Aborts with a message naming the arguments.
#[proc_macro_attribute]
pub fn abort(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::ABORT, args, item)
}

/// Throws a C++ exception: `runtime` a `std::runtime_error`, `bad_alloc` a `std::bad_alloc`,
/// anything else an `int`.
#[proc_macro_attribute]
pub fn throw(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::THROW, args, item)
}

/// The item, then `pub const NAME: usize = N;` for `#[count_none(NAME)]`, N the number of
/// invisible groups in the item: they must survive the bridge both ways.
#[proc_macro_attribute]
pub fn count_none(args: TokenStream, item: TokenStream) -> TokenStream {
    attribute(entry::COUNT_NONE, args, item)
}

/// `count_none` for a function-like macro: `count_none_items!(NAME, items)`. Unlike an attribute's
/// item, a macro call's tokens reach it as they are, without being parsed by the compiler first.
#[proc_macro]
pub fn count_none_items(input: TokenStream) -> TokenStream {
    function(entry::COUNT_NONE, input)
}

/// `rebuild` for a function-like macro: one stream.
#[proc_macro]
pub fn rebuild_items(input: TokenStream) -> TokenStream {
    function(entry::REBUILD, input)
}

/// `text` for a function-like macro: one stream.
#[proc_macro]
pub fn text_items(input: TokenStream) -> TokenStream {
    function(entry::TEXT, input)
}
