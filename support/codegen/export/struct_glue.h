// The class glue of an exported struct and of its fields. Called by the program output for every
// struct of the program, in order.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the glue of `struct_` and then of each of its fields (field_glue.h), in order. Ends the
// invocation (`syntax::Abort`) when the qualified name makes no glue identifier (`js_name = "a-b"`)
// or the crate hash cannot be computed; throws `error::Diagnostic` when a getter's describe function
// was described otherwise before (describe.h).
void to_tokens(const ast::Struct& struct_, syntax::TokenStream& out);

}  // namespace codegen
