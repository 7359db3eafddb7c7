// The glue of imported statics and static strings: a static of the declared name whose value the host
// gives through a parameterless accessor import, kept in a thread-local. Called by the import dispatch
// (import.h) for every static and static-string import.
#pragma once
#include "support/ast/ast.h"
#include "syntax/path.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

// The accessor import `#shim` under the wasm gate, a panicking stand-in of the same signature on other
// targets, then the expression that converts the accessor's result into `#ty`: two items and a tail
// expression, to be placed inside a block.
syntax::TokenStream static_init(const syntax::Path& korvex, const syntax::Type& ty, const syntax::Ident& shim);

// The static `#name` in the `thread_local` form (a standard thread-local, deprecated) or the
// `thread_local_v2` form (a `#kx::JsThreadLocal<#value_ty>`), holding `#value_ty` converted from the
// accessor's value of `#ty`.
syntax::TokenStream thread_local_import(const syntax::Visibility& vis, const syntax::Ident& name,
                                        const syntax::Path& korvex, const syntax::Type& value_ty,
                                        const syntax::Type& ty, const syntax::Ident& shim,
                                        ast::ThreadLocalKind kind);

// Appends the static of `import` (without a mode: the deprecated `#kx::JsStatic` form) and the
// describe function named after its accessor; throws `error::Diagnostic` when that name was
// described otherwise before (describe.h).
void to_tokens(const ast::ImportStatic& import, syntax::TokenStream& out);

// Appends the static of `import`, holding an `#ecmacore::JsString`. No describe function: the string's
// text reaches the host through the metadata.
void to_tokens(const ast::ImportString& import, syntax::TokenStream& out);

}  // namespace codegen
