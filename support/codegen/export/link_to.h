// The `link_to!` expression: asks the host once for the linked module's `String`. Called by the
// `link_to!` driver (support/expand.h).
#pragma once

#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the expression for `module` to `out`. Throws `error::Diagnostic`.
void try_to_tokens(const ast::LinkToModule& module, syntax::TokenStream& out);

}  // namespace codegen
