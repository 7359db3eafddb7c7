// The glue of a dynamic union: the enum re-declared with its string variants first, the
// implementations through which it crosses the boundary as a script value, its fallible conversion
// from a script value, and one describe function per typed variant. Called by the import dispatch
// (import.h) for every dynamic-union import.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the enum and its implementations, then the describe functions of its typed variants, to
// `out`. A script name that yields no identifier for the describe functions ends the invocation
// (`syntax::Abort`), as does a missing crate environment; a describe function of the same name that
// an earlier union described otherwise (`Pet` and `PET`) throws `error::Diagnostic` at the name.
void to_tokens(const ast::DynamicUnion& dynamic_union, syntax::TokenStream& out);

}  // namespace codegen
