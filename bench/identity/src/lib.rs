// The identity attribute: the benchmark's floor. It hands the item back untouched and ignores its
// arguments, so the compiler still pays for loading a plug-in and passing the tokens both ways.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn korvex(_attr: TokenStream, item: TokenStream) -> TokenStream {
    item
}
