// The program's output: the glue of exports, structs, imports and enums, then the section statics.
// Called by the drivers (support/expand.h) and by the `link_to!` expression.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the generated code of `program` to `out`. Throws `error::Diagnostic`: every error of the
// exports and imports together, or the first failure of an import's describe function or of the
// encoding. What was appended before a failure stays in `out`; callers drop it.
void try_to_tokens(const ast::Program& program, syntax::TokenStream& out);

}  // namespace codegen
