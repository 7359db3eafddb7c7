// Extern declarations and ABI splatting: the declaration of one function imported from the placeholder
// module (with its off-target stub), and the four primitive parameters through which one ABI value
// crosses the boundary. Used by the import wrappers, the export shims, field setters and `link_to!`.
#pragma once

#include <vector>

#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/token.h"

namespace codegen {

// Two items to place among the statements of a block, before the call:
//   #[cfg(all(target_family = "wasm", not(target_os = "wasi")))] #(#attrs)*
//   #[link(wasm_import_module = "__zorvex_placeholder__")]
//   extern "C" { fn #import_name(#(#abi_arguments),*) -> #abi_ret; }
//   #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
//   unsafe fn #import_name(#(#abi_arguments),*) -> #abi_ret { #(drop(#abi_argument_names);)* panic!(…); }
// Every created token is at the call site; callers respan the whole with `respan_all` where wanted.
syntax::TokenStream extern_fn(const syntax::Ident& import_name, const std::vector<syntax::Attribute>& attrs,
                              const std::vector<syntax::TokenStream>& abi_arguments,
                              const std::vector<syntax::Ident>& abi_argument_names, syntax::TokenStream abi_ret);

// The four primitive parameters of one ABI value, in the order 1 to 4: `declarations[k]` is
// `#name_k: <#abi as #kx::convert::WasmAbi>::Prim{k}` and declares `names[k]`.
struct SplatParams {
  std::vector<syntax::TokenStream> declarations;
  std::vector<syntax::Ident> names;
};

// The names carry `span`, and so do the punctuation and the words `as`, `convert`, `WasmAbi` of each
// declaration; `PrimN` is at the call site; `#abi` and `#kx` keep their spans. The import side splits
// a value with `<#abi as #kx::convert::WasmAbi>::split`, the export side joins the four with `::join`.
SplatParams splat(const syntax::Path& korvex, const syntax::Ident& name, const syntax::TokenStream& abi,
                  syntax::Span span);

// The same four declarations written straight into the parameter list `params`, each after a `,`
// when the list is not empty (the trees that `#(#params),*` writes for `splat`'s declarations after
// the ones already there); returns the four names.
std::vector<syntax::Ident> splat_into(syntax::TokenStream& params, const syntax::Path& korvex,
                                      const syntax::Ident& name, const syntax::TokenStream& abi, syntax::Span span);

}  // namespace codegen
