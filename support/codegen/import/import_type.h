// The glue of an imported host type: a transparent wrapper struct around the runtime's value handle
// (or the first parent), its ABI, description, reference and cast implementations, and the impls that
// its flags and parents switch on: `Promising`, `Deref`, the parent conversions and the upcast
// markers. Called by the import dispatch (import.h) for every imported type.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the wrapper struct, the const block of its conversions, then the top-level impls, each of
// them behind the type's cfg gate. Never fails; the signature is that of the fallible generators.
void try_to_tokens(const ast::ImportType& type, syntax::TokenStream& out);

}  // namespace codegen
