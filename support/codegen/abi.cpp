// Extern declarations and ABI splatting: `extern_fn` and `splat`.
#include "support/codegen/abi.h"

#include <string>

#include "syntax/quote.h"

namespace codegen {

using syntax::Span;
using syntax::TokenStream;

namespace {

// The stub's panic message: a string with a line continuation, which the compiler removes with the
// spaces after it, so the message reads "… on non-wasm targets".
syntax::Literal stub_message() {
  return syntax::Literal::from_source("\"cannot call korvex imported functions on \\\n"
                                      "                    non-wasm targets\"");
}

// `Prim1` to `Prim4` at the call site, made once per thread (identifiers hold the thread's symbols).
const syntax::Ident& prim_name(int n) {
  thread_local const syntax::Ident names[4] = {
      syntax::Ident("Prim1", Span::call_site()), syntax::Ident("Prim2", Span::call_site()),
      syntax::Ident("Prim3", Span::call_site()), syntax::Ident("Prim4", Span::call_site())};
  return names[n - 1];
}

}  // namespace

TokenStream extern_fn(const syntax::Ident& import_name, const std::vector<syntax::Attribute>& attrs,
                      const std::vector<TokenStream>& abi_arguments,
                      const std::vector<syntax::Ident>& abi_argument_names, TokenStream abi_ret) {
  const syntax::Literal message = stub_message();
  return syntax::quote(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #(#attrs)*
    #[link(wasm_import_module = "__zorvex_placeholder__")]
    extern "C" {
      fn #import_name(#(#abi_arguments),*) -> #abi_ret;
    }

    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    unsafe fn #import_name(#(#abi_arguments),*) -> #abi_ret {
      #(drop(#abi_argument_names);)*
      panic!(#message);
    }
  )",
                       {{"attrs", attrs},
                        {"import_name", import_name},
                        {"abi_arguments", abi_arguments},
                        {"abi_ret", abi_ret},
                        {"abi_argument_names", abi_argument_names},
                        {"message", message}});
}

SplatParams splat(const syntax::Path& korvex, const syntax::Ident& name, const TokenStream& abi, Span span) {
  SplatParams params;
  params.declarations.reserve(4);
  params.names.reserve(4);
  // The four declarations differ only in their first token (the name) and their last (`PrimN`): the
  // first is instantiated, the others copy it and replace those two.
  for (int n = 1; n <= 4; ++n) {
    syntax::Ident param_name = syntax::format_ident(span, "{}_{}", name, n);
    if (n == 1) {
      params.declarations.push_back(syntax::quote_spanned(
          span, "#param_name: <#abi as #kx::convert::WasmAbi>::#prim_name",
          {{"param_name", param_name}, {"abi", abi}, {"kx", korvex}, {"prim_name", prim_name(n)}}));
    } else {
      TokenStream declaration = params.declarations.front();
      declaration.at_mut(0) = param_name;
      declaration.at_mut(declaration.size() - 1) = prim_name(n);
      params.declarations.push_back(std::move(declaration));
    }
    params.names.push_back(std::move(param_name));
  }
  return params;
}

}  // namespace codegen
