// Imported statics and static strings: the accessor import, the thread-local that keeps the value once
// fetched, and the describe function of a static.
#include "support/codegen/import/import_static.h"

#include "support/codegen/describe.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;

namespace {

constexpr std::string_view kDeprecationNote = "use with `#[korvex(thread_local_v2)]` instead";

}  // namespace

TokenStream static_init(const syntax::Path& korvex, const syntax::Type& ty, const syntax::Ident& shim) {
  return syntax::quote(R"(
    #[link(wasm_import_module = "__zorvex_placeholder__")]
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    extern "C" {
      fn #shim() -> #kx::convert::WasmRet<<#ty as #kx::convert::FromWasmAbi>::Abi>;
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    unsafe fn #shim() -> #kx::convert::WasmRet<<#ty as #kx::convert::FromWasmAbi>::Abi> {
      panic!("cannot access imported statics on non-wasm targets")
    }
    unsafe { <#ty as #kx::convert::FromWasmAbi>::from_abi(#shim().join()) }
  )",
                       {{"kx", korvex}, {"ty", ty}, {"shim", shim}});
}

TokenStream thread_local_import(const syntax::Visibility& vis, const syntax::Ident& name, const syntax::Path& korvex,
                                const syntax::Type& value_ty, const syntax::Type& ty, const syntax::Ident& shim,
                                ast::ThreadLocalKind kind) {
  // The expression has type `ty` and is placed where `value_ty` is expected with no conversion
  // written between them, so the generated code type-checks only if the first is accepted as the
  // second.
  const TokenStream init = static_init(korvex, ty, shim);
  if (kind == ast::ThreadLocalKind::V2) {
    return syntax::quote(R"(
      #vis static #name: #kx::JsThreadLocal<#value_ty> = {
        fn init() -> #value_ty { #init }
        #kx::__zorvex_thread_local!(#kx, #value_ty)
      };
    )",
                         {{"vis", vis}, {"name", name}, {"kx", korvex}, {"value_ty", value_ty}, {"init", init}});
  }
  const syntax::Literal note = syntax::Literal::string(kDeprecationNote);
  // The braces are needed because `#init` is two items followed by an expression.
  // `std::thread_local!` evaluates the block lazily, on a thread's first access, so the accessor
  // is called then and its value kept.
  return syntax::quote(R"(
    #kx::__rt::std::thread_local! {
      #[automatically_derived]
      #[deprecated = #note]
      #vis static #name: #value_ty = { #init };
    }
  )",
                       {{"kx", korvex}, {"note", note}, {"vis", vis}, {"name", name}, {"value_ty", value_ty},
                        {"init", init}});
}

void to_tokens(const ast::ImportStatic& import, TokenStream& out) {
  if (!import.thread_local_) {
    // The older form: the static's own tokens stand at the user's declaration, so that the
    // deprecation and any type error in the form are reported there.
    const syntax::Literal note = syntax::Literal::string(kDeprecationNote);
    const TokenStream init = static_init(import.korvex, import.ty, import.shim);
    // The attributes go out first because they apply to the item that follows, here the static
    // appended by the next call.
    syntax::quote_into(out, "#[automatically_derived] #[deprecated = #note]", {{"note", note}});
    // `_VAL` is declared within the initialiser block, so several statics in one module can each
    // have one without a name clash.
    syntax::quote_spanned_into(out, import.rust_name.span(), R"(
      #vis static #name: #kx::JsStatic<#ty> = {
        fn init() -> #ty { #init }
        #kx::__rt::std::thread_local!(static _VAL: #ty = init(););
        #kx::JsStatic { __inner: &_VAL, }
      };
    )",
                               {{"vis", import.vis},
                                {"name", import.rust_name},
                                {"kx", import.korvex},
                                {"ty", import.ty},
                                {"init", init}});
  } else {
    syntax::to_tokens(thread_local_import(import.vis, import.rust_name, import.korvex, import.ty, import.ty,
                                          import.shim, *import.thread_local_),
                      out);
  }
  // Runs for both branches, since either form has its accessor described. A name conflict throws
  // here, after the static has already been appended to `out`.
  Descriptor{import.shim, syntax::quote("<#ty as WasmDescribe>::describe();", {{"ty", import.ty}}), {}, import.korvex,
             DescribeOwner{import.rust_name.to_string(), import.rust_name.span()}}
      .to_tokens(out);
}

void to_tokens(const ast::ImportString& import, TokenStream& out) {
  const syntax::Type value_ty =
      syntax::parse_all<syntax::Type>(syntax::quote("#ecmacore::JsString", {{"ecmacore", import.ecmacore}}));
  // The mode is passed without a dereference because a static string has one by construction, so
  // there is no `JsStatic` form for it.
  syntax::to_tokens(thread_local_import(import.vis, import.rust_name, import.korvex, value_ty, import.ty, import.shim,
                                        import.thread_local_),
                    out);
}

}  // namespace codegen
