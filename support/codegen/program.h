// The program's output: the glue of exports, structs, imports and enums, then the section statics.
// Called by the drivers (support/expand.h).
#pragma once

#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the generated code of `program` to `out`. Throws `error::Diagnostic`.
void try_to_tokens(const ast::Program& program, syntax::TokenStream& out);

}  // namespace codegen
