// Extern declarations and ABI splatting: `extern_fn` and `splat`.
#include "support/codegen/abi.h"

#include <array>
#include <string>
#include <unordered_map>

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

namespace {

// Appends to `out` the first declaration of the value `name`: `#name_1: <#abi as #kx::convert::WasmAbi>::Prim1`.
void first_declaration(TokenStream& out, const syntax::Path& korvex, const syntax::Ident& param_name,
                       const TokenStream& abi, Span span) {
  syntax::quote_spanned_into(out, span, "#param_name: <#abi as #kx::convert::WasmAbi>::#prim_name",
                             {{"param_name", param_name}, {"abi", abi}, {"kx", korvex}, {"prim_name", prim_name(1)}});
}

// The names of the four parts of the value `name`: `#name_1` to `#name_4`. They are made once per
// name and thread (identifiers hold the thread's symbols): every function of a crate names its
// arguments `arg0`, `arg1` and so on.
std::vector<syntax::Ident> part_names(const syntax::Ident& name, Span span) {
  using Parts = std::array<syntax::Ident, 4>;
  thread_local std::unordered_map<const char*, Parts> made;  // by the name's interned text
  auto it = made.find(name.text().data());
  if (it == made.end()) {
    const auto part = [&](int n) { return syntax::format_ident(Span::call_site(), "{}_{}", name, n); };
    it = made.emplace(name.text().data(), Parts{part(1), part(2), part(3), part(4)}).first;
  }
  std::vector<syntax::Ident> names(it->second.begin(), it->second.end());
  for (syntax::Ident& part : names) part.set_span(span);
  return names;
}

// Declaration `n` from the first, `trees` of `out` from `at`: the copy's first tree names the
// parameter and its last is `PrimN`.
void retarget(TokenStream& out, size_t at, size_t trees, syntax::Ident param_name, int n) {
  out.at_mut(at) = std::move(param_name);
  out.at_mut(at + trees - 1) = prim_name(n);
}

}  // namespace

// The four declarations differ only in their first token (the name) and their last (`PrimN`): the
// first is instantiated, the others copy it and replace those two.
SplatParams splat(const syntax::Path& korvex, const syntax::Ident& name, const TokenStream& abi, Span span) {
  SplatParams params;
  params.declarations.resize(4);
  params.names = part_names(name, span);
  TokenStream& first = params.declarations.front();
  first_declaration(first, korvex, params.names[0], abi, span);
  for (int n = 2; n <= 4; ++n) {
    params.declarations[n - 1] = first;
    retarget(params.declarations[n - 1], 0, first.size(), params.names[n - 1], n);
  }
  return params;
}

std::vector<syntax::Ident> splat_into(TokenStream& params, const syntax::Path& korvex, const syntax::Ident& name,
                                      const TokenStream& abi, Span span) {
  std::vector<syntax::Ident> names = part_names(name, span);
  const syntax::Punct comma(',', syntax::Spacing::Alone);
  if (!params.empty()) params.push(comma);
  const size_t first = params.size();
  first_declaration(params, korvex, names[0], abi, span);
  const size_t trees = params.size() - first;
  for (int n = 2; n <= 4; ++n) {
    params.push(comma);
    const size_t at = params.size();
    // Copied from the stream's own trees: `append` reads them before it lets go of a block it outgrows.
    params.append(params.begin() + first, params.begin() + first + trees);
    retarget(params, at, trees, names[n - 1], n);
  }
  return names;
}

}  // namespace codegen
