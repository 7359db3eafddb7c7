// Describe functions of imported functions: the `inform` stream that tells the binding tool the shape
// of an import (argument count and types, return type). The program output asks for one per import
// before that import's glue; the monomorphised path reuses the return statement.
#pragma once

#include <vector>

#include "support/ast/ast.h"
#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

// A request for the describe function of one import, built by the caller and dropped after one call:
//   codegen::DescribeImport{import.kind, program.korvex, cfg_union_attrs(entries)}.try_to_tokens(out);
struct DescribeImport {
  const ast::ImportKind& kind;              // only functions are described; other kinds emit nothing
  const syntax::Path& korvex;               // `#kx`: the program's runtime path, not the record's
  std::vector<syntax::Attribute> extra_attrs;  // written after the function's own attributes

  // Appends `__zorvex_describe_<shim>` through `Descriptor` (once per name per thread, wasm-gated),
  // or nothing for a kind other than a function. Type parameters are described by their defaults
  // (`JsValue` without one) and the function's lifetimes as `'static`. Throws the
  // `error::Diagnostic` of `get_fn_generics` unchanged, and the one of a shim described otherwise
  // before (describe.h); nothing is appended then.
  void try_to_tokens(syntax::TokenStream& tokens) const;
};

// The statement describing an import's return value: `<#kx::JsValue as #kx::describe::WasmDescribe>
// ::describe();` when `as_js_value`, else the same for `ret_ty`, else for `()`.
syntax::TokenStream import_describe_ret(const syntax::Path& korvex, const syntax::Type* ret_ty, bool as_js_value);

}  // namespace codegen
