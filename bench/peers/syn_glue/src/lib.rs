//! The syn + quote peer of the expansion benchmark: parses the function with syn and writes, with
//! quote, the glue that the korvex plug-in writes for an exported function: the item with
//! `#[allow(dead_code)]`, the export shim (each argument split into four primitives), the describe
//! function and the section static with the encoded metadata, each in the runtime's coverage macro and
//! behind the same wasm gates.

use proc_macro2::{Literal, TokenStream};
use quote::{format_ident, quote};
use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};
use syn::{parse_macro_input, FnArg, ItemFn, Pat, ReturnType, Type};

#[proc_macro_attribute]
pub fn korvex(_attr: proc_macro::TokenStream, item: proc_macro::TokenStream) -> proc_macro::TokenStream {
    let item = parse_macro_input!(item as ItemFn);
    glue(&item).into()
}

fn crate_hash() -> String {
    let mut hasher = DefaultHasher::new();
    std::env::var("CARGO_PKG_NAME").unwrap_or_default().hash(&mut hasher);
    std::env::var("CARGO_PKG_VERSION").unwrap_or_default().hash(&mut hasher);
    format!("{:016x}", hasher.finish())
}

struct Arg {
    name: String,
    ty: Type,
    by_ref: bool,
}

fn arguments(item: &ItemFn) -> Vec<Arg> {
    let mut args = Vec::new();
    for input in &item.sig.inputs {
        if let FnArg::Typed(pat_type) = input {
            let name = match &*pat_type.pat {
                Pat::Ident(ident) => ident.ident.to_string(),
                _ => String::from("arg"),
            };
            let (ty, by_ref) = match &*pat_type.ty {
                Type::Reference(reference) => ((*reference.elem).clone(), true),
                other => (other.clone(), false),
            };
            args.push(Arg { name, ty, by_ref });
        }
    }
    args
}

fn glue(item: &ItemFn) -> TokenStream {
    let kx = quote!(korvex);
    let name = &item.sig.ident;
    let hash = crate_hash();
    let export_name = format!("{}_{}", name, hash);
    let generated = format_ident!("__korvex_generated_{}", name);
    let describe = format_ident!("__zorvex_describe_{}_{}", name, hash);
    let args = arguments(item);
    let ret: Type = match &item.sig.output {
        ReturnType::Default => syn::parse_quote!(()),
        ReturnType::Type(_, ty) => (**ty).clone(),
    };

    let mut params = Vec::new();
    let mut conversions = Vec::new();
    let mut names = Vec::new();
    let mut described = Vec::new();
    for (i, arg) in args.iter().enumerate() {
        let ty = &arg.ty;
        let trait_ = if arg.by_ref { quote!(RefFromWasmAbi) } else { quote!(FromWasmAbi) };
        let abi = quote!(<<#ty as #kx::convert::#trait_>::Abi as #kx::convert::WasmAbi>);
        let prims: Vec<_> = (1..=4u32).map(|k| format_ident!("arg{}_{}", i, k)).collect();
        let prim_types: Vec<_> = (1..=4u32).map(|k| format_ident!("Prim{}", k)).collect();
        params.push(quote!(#(#prims: #abi::#prim_types),*));
        let local = format_ident!("arg{}", i);
        conversions.push(if arg.by_ref {
            quote! {
                #kx::__rt::ensure_ref_unwind_safe::<#ty>();
                let #local = unsafe { <#ty as #kx::convert::RefFromWasmAbi>::ref_from_abi(#abi::join(#(#prims),*)) };
                let #local = &*#local;
            }
        } else {
            quote! {
                #kx::__rt::ensure_unwind_safe::<#ty>();
                let #local = unsafe { <#ty as #kx::convert::FromWasmAbi>::from_abi(#abi::join(#(#prims),*)) };
            }
        });
        names.push(local);
        let written = &arg.ty;
        described.push(if arg.by_ref { quote!(&#written) } else { quote!(#written) });
    }
    let count = Literal::u32_suffixed(args.len() as u32);

    let mut bytes = vec![1u8, 0, 0, 0, args.len() as u8];
    for arg in &args {
        bytes.push(1);
        bytes.extend_from_slice(arg.name.as_bytes());
        bytes.extend_from_slice(&[0, 0, 0]);
    }
    bytes.extend_from_slice(&[0, 0, 2]);
    bytes.extend_from_slice(name.to_string().as_bytes());
    bytes.extend_from_slice(&[1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x16]);
    bytes.extend_from_slice(format!("bench-{}", hash).as_bytes());
    bytes.extend_from_slice(&[0, 0]);
    let chunk = Literal::byte_string(&bytes);
    let header = br#"{"schema_version":"0.2.128","version":"0.2.128"}"#;
    let mut json = (header.len() as u32).to_le_bytes().to_vec();
    json.extend_from_slice(header);
    let json = Literal::byte_string(&json);
    let gate = quote!(all(target_family = "wasm", not(target_os = "wasi")));
    let call = if names.is_empty() { quote!(#name()) } else { quote!(#name(#(#names),*)) };

    quote! {
        #[allow(dead_code)]
        #item
        #[automatically_derived]
        const _: () = {
            #kx::__zorvex_coverage! {
                #[cfg_attr(#gate, export_name = #export_name,)]
                pub unsafe extern "C-unwind" fn #generated(#(#params),*) -> #kx::convert::WasmRet<<#ret as #kx::convert::ReturnWasmAbi>::Abi> {
                    const _: () = {};
                    let _ret = #kx::__rt::maybe_catch_unwind(|| {
                        {
                            #(#conversions)*
                            let _ret = #call;
                            _ret
                        }
                    });
                    <#ret as #kx::convert::ReturnWasmAbi>::return_abi(_ret).into()
                }
            }
        };
        #[cfg(#gate)]
        #[automatically_derived]
        const _: () = {
            #kx::__zorvex_coverage! {
                #[no_mangle]
                #[doc(hidden)]
                pub extern "C-unwind" fn #describe() {
                    use #kx::describe::*;
                    #kx::__rt::link_mem_intrinsics();
                    inform(FUNCTION);
                    inform(0);
                    inform(#count);
                    #(<#described as WasmDescribe>::describe();)*
                    <#ret as WasmDescribe>::describe();
                    <#ret as WasmDescribe>::describe();
                }
            }
        };
        #[cfg(#gate)]
        #[automatically_derived]
        const _: () = {
            use #kx::__rt::{flat_len, flat_byte_slices};
            static _INCLUDED_FILES: &[&str] = &[];
            const _ENCODED_BYTES: &[u8] = {
                const _CHUNK_SLICES: [&[u8]; 1usize] = [#chunk,];
                #[allow(long_running_const_eval)]
                const _CHUNK_LEN: usize = flat_len(_CHUNK_SLICES);
                #[allow(long_running_const_eval)]
                const _CHUNKS: [u8; _CHUNK_LEN] = flat_byte_slices(_CHUNK_SLICES);
                const _LEN_BYTES: [u8; 4] = (_CHUNK_LEN as u32).to_le_bytes();
                const _ENCODED_BYTES_LEN: usize = _CHUNK_LEN + 4;
                #[allow(long_running_const_eval)]
                const _ENCODED_BYTES: [u8; _ENCODED_BYTES_LEN] = flat_byte_slices([&_LEN_BYTES, &_CHUNKS]);
                &_ENCODED_BYTES
            };
            const _PREFIX_JSON_BYTES: &[u8] = #json;
            const _ENCODED_BYTES_LEN: usize = _ENCODED_BYTES.len();
            const _PREFIX_JSON_BYTES_LEN: usize = _PREFIX_JSON_BYTES.len();
            const _LEN: usize = _PREFIX_JSON_BYTES_LEN + _ENCODED_BYTES_LEN;
            #[link_section = "__korvex_unstable"]
            #[allow(long_running_const_eval)]
            static _GENERATED: [u8; _LEN] = flat_byte_slices([_PREFIX_JSON_BYTES, _ENCODED_BYTES]);
        };
    }
}
