// The glue of one exported function or method: the `extern "C-unwind"` shim that the host calls, its
// describe function, and the deprecation notices of `jspi` exports and asynchronous constructors.
// Called by the program output (program.h) once per export, in program order.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the glue of `export_` to `out`. Throws `error::Diagnostic` for a borrowed-reference return
// type (after any `jspi` notice), for an export symbol that cannot name a describe function and for
// one whose describe function was described otherwise before (describe.h); what was appended before
// the failure stays in `out`.
void try_to_tokens(const ast::Export& export_, syntax::TokenStream& out);

}  // namespace codegen
