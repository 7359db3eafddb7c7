// The accessors of one exported struct field: the getter export with its describe function and, for
// a writable field, the setter export. Called by the class glue (struct_glue.h) for every field.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the glue of `field` to `out`: nothing for the injected parent field (the upcast export of
// the class reaches it); otherwise the getter block (on every target, its export name only under the
// wasm gate), the getter's describe function, and the setter block under the wasm gate unless the
// field is read-only. Ends the invocation (`syntax::Abort`) only when the crate hash cannot be computed;
// throws `error::Diagnostic` when the getter's describe function was described otherwise before.
void to_tokens(const ast::StructField& field, syntax::TokenStream& out);

}  // namespace codegen
