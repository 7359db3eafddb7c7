//! `#[korvex]` the usual Rust way: parses the function with syn and emits, beside it, an export shim
//! that takes WebAssembly-level values (numbers, pointer and length pairs, option flags) and converts
//! them, a describe function that records the signature, and a custom-section static with the
//! function's name: the same kinds of glue that korvex emits, so that the first build of a user
//! crate compares like with like.

use proc_macro::TokenStream;
use proc_macro2::{Span, TokenStream as TokenStream2};
use quote::{format_ident, quote};
use syn::{parse_macro_input, FnArg, GenericArgument, Ident, ItemFn, Pat, PathArguments, ReturnType, Type};

#[proc_macro_attribute]
pub fn korvex(_args: TokenStream, item: TokenStream) -> TokenStream {
    let function = parse_macro_input!(item as ItemFn);
    match expand(&function) {
        Ok(tokens) => tokens.into(),
        Err(err) => err.to_compile_error().into(),
    }
}

fn expand(function: &ItemFn) -> syn::Result<TokenStream2> {
    let name = &function.sig.ident;
    let shim = format_ident!("__peer_export_{}", name);
    let describe = format_ident!("__peer_describe_{}", name);
    let mut params = Vec::new();
    let mut converts = Vec::new();
    let mut args = Vec::new();
    let mut codes = Vec::new();
    for (i, input) in function.sig.inputs.iter().enumerate() {
        let typed = match input {
            FnArg::Typed(typed) => typed,
            FnArg::Receiver(receiver) => return Err(syn::Error::new_spanned(receiver, "methods are not exported")),
        };
        let arg = match &*typed.pat {
            Pat::Ident(ident) => ident.ident.clone(),
            _ => format_ident!("arg{}", i),
        };
        let abi = abi_of(&typed.ty)?;
        let (param, convert) = abi.from_abi(&arg);
        params.extend(param);
        converts.push(convert);
        args.push(arg);
        codes.push(abi.code());
    }
    let (ret_ty, ret_convert, ret_code) = match &function.sig.output {
        ReturnType::Default => (quote!(()), quote!(let _ = __ret;), 0u8),
        ReturnType::Type(_, ty) => {
            let abi = abi_of(ty)?;
            let (ty, convert) = abi.into_abi();
            (ty, convert, abi.code())
        }
    };
    let section_name = name.to_string();
    let section_len = section_name.len();
    let section_bytes = section_name.as_bytes();
    let describe_len = codes.len() + 2;
    let arg_count = codes.len() as u8;
    Ok(quote! {
        #[allow(dead_code)]
        #function

        const _: () = {
            #[cfg(target_arch = "wasm32")]
            #[link_section = "__peer_unstable"]
            static SECTION: [u8; #section_len] = [#(#section_bytes),*];

            #[no_mangle]
            #[doc(hidden)]
            pub unsafe extern "C" fn #shim(#(#params),*) -> #ret_ty {
                #(#converts)*
                let __ret = #name(#(#args),*);
                #ret_convert
            }

            #[no_mangle]
            #[doc(hidden)]
            pub extern "C" fn #describe() -> *const u8 {
                static SIGNATURE: [u8; #describe_len] = [#arg_count, #(#codes,)* #ret_code];
                SIGNATURE.as_ptr()
            }
        };
    })
}

/// How a type crosses the boundary.
enum Abi {
    /// A number, passed as it is.
    Number(Type),
    Bool,
    Char,
    Str,
    String,
    BoxedSlice(Type),
    Option(Box<Abi>),
}

fn abi_of(ty: &Type) -> syn::Result<Abi> {
    match ty {
        Type::Reference(reference) => match &*reference.elem {
            Type::Path(path) if path.path.is_ident("str") && reference.mutability.is_none() => Ok(Abi::Str),
            _ => Err(syn::Error::new_spanned(ty, "unsupported reference")),
        },
        Type::Path(path) if path.qself.is_none() => {
            let last = path.path.segments.last().ok_or_else(|| syn::Error::new_spanned(ty, "empty path"))?;
            let name = last.ident.to_string();
            match name.as_str() {
                "u8" | "u16" | "u32" | "u64" | "usize" | "i8" | "i16" | "i32" | "i64" | "isize" | "f32" | "f64" => {
                    Ok(Abi::Number(ty.clone()))
                }
                "bool" => Ok(Abi::Bool),
                "char" => Ok(Abi::Char),
                "String" => Ok(Abi::String),
                "Option" => Ok(Abi::Option(Box::new(abi_of(only_argument(ty, &last.arguments)?)?))),
                "Box" => match only_argument(ty, &last.arguments)? {
                    Type::Slice(slice) => Ok(Abi::BoxedSlice((*slice.elem).clone())),
                    other => Err(syn::Error::new_spanned(other, "only boxed slices are supported")),
                },
                _ => Err(syn::Error::new_spanned(ty, "unsupported type")),
            }
        }
        _ => Err(syn::Error::new_spanned(ty, "unsupported type")),
    }
}

fn only_argument<'a>(ty: &'a Type, arguments: &'a PathArguments) -> syn::Result<&'a Type> {
    if let PathArguments::AngleBracketed(args) = arguments {
        if let Some(GenericArgument::Type(inner)) = args.args.first() {
            return Ok(inner);
        }
    }
    Err(syn::Error::new_spanned(ty, "expected one type argument"))
}

impl Abi {
    fn code(&self) -> u8 {
        match self {
            Abi::Number(_) => 1,
            Abi::Bool => 2,
            Abi::Char => 3,
            Abi::Str => 4,
            Abi::String => 5,
            Abi::BoxedSlice(_) => 6,
            Abi::Option(inner) => 0x80 | inner.code(),
        }
    }

    /// The shim's parameters for `arg`, and the statement that rebuilds `arg` from them.
    fn from_abi(&self, arg: &Ident) -> (Vec<TokenStream2>, TokenStream2) {
        let ptr = format_ident!("{}_ptr", arg);
        let len = format_ident!("{}_len", arg);
        match self {
            Abi::Number(ty) => (vec![quote!(#arg: #ty)], quote!()),
            Abi::Bool => (vec![quote!(#arg: u32)], quote!(let #arg = #arg != 0;)),
            Abi::Char => (vec![quote!(#arg: u32)], quote!(let #arg = char::from_u32(#arg).unwrap_or('\u{fffd}');)),
            Abi::Str => (
                vec![quote!(#ptr: *const u8), quote!(#len: usize)],
                quote!(let #arg = core::str::from_utf8_unchecked(core::slice::from_raw_parts(#ptr, #len));),
            ),
            Abi::String => (
                vec![quote!(#ptr: *mut u8), quote!(#len: usize)],
                quote!(let #arg = String::from_utf8_unchecked(Vec::from_raw_parts(#ptr, #len, #len));),
            ),
            Abi::BoxedSlice(elem) => (
                vec![quote!(#ptr: *mut #elem), quote!(#len: usize)],
                quote!(let #arg: Box<[#elem]> = Vec::from_raw_parts(#ptr, #len, #len).into_boxed_slice();),
            ),
            Abi::Option(inner) => {
                let present = format_ident!("{}_is_some", arg);
                let (mut params, convert) = inner.from_abi(arg);
                params.insert(0, quote!(#present: u32));
                let value = Ident::new(&arg.to_string(), Span::call_site());
                (params, quote!(let #value = if #present != 0 { #convert Some(#arg) } else { None };))
            }
        }
    }

    /// The shim's return type, and the statements that turn `__ret` into it.
    fn into_abi(&self) -> (TokenStream2, TokenStream2) {
        match self {
            Abi::Number(ty) => (quote!(#ty), quote!(__ret)),
            Abi::Bool => (quote!(u32), quote!(__ret as u32)),
            Abi::Char => (quote!(u32), quote!(__ret as u32)),
            Abi::Str => (quote!(u64), quote!(((__ret.as_ptr() as u64) << 32) | __ret.len() as u64)),
            Abi::String | Abi::BoxedSlice(_) => (
                quote!(u64),
                quote! {
                    let __ret = core::mem::ManuallyDrop::new(__ret);
                    ((__ret.as_ptr() as u64) << 32) | __ret.len() as u64
                },
            ),
            Abi::Option(inner) => {
                let (ty, convert) = inner.into_abi();
                (
                    quote!((u32, #ty)),
                    quote! {
                        match __ret {
                            Some(__ret) => (1, { #convert }),
                            None => (0, Default::default()),
                        }
                    },
                )
            }
        }
    }
}
