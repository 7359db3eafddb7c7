//! The floor of a glue-emitting macro: no parsing and no building of tokens, only the output text of
//! the korvex plug-in for the function (found by its name `fI`) handed to the compiler in one
//! `TokenStream::from_str` call.

use proc_macro::{TokenStream, TokenTree};
use std::str::FromStr;
use std::sync::OnceLock;

static GLUE: &str = include_str!(concat!(env!("OUT_DIR"), "/glue.txt"));

fn texts() -> &'static [&'static str] {
    static TEXTS: OnceLock<Vec<&'static str>> = OnceLock::new();
    TEXTS.get_or_init(|| GLUE.split("\n//--\n").collect())
}

#[proc_macro_attribute]
pub fn korvex(_attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut after_fn = false;
    for tree in item {
        if let TokenTree::Ident(ident) = tree {
            let name = ident.to_string();
            if after_fn {
                let index: usize = name.trim_start_matches('f').parse().expect("a function named fI");
                return TokenStream::from_str(texts()[index]).expect("the glue text parses");
            }
            after_fn = name == "fn";
        }
    }
    panic!("no function in the item")
}
