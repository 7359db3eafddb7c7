// Monomorphised generic imports: an imported function marked `experimental_generic_mono` becomes a
// generic wrapper calling an inner `breaks_if_inlined` instance per monomorphisation, which describes
// itself and calls the runtime's `describe_generic_import`. Reached from the type-erasure entry point.
#pragma once

#include <optional>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/token.h"

namespace codegen {

// `ImportFunction::try_to_tokens_generic`: appends the wrapper (inside its class `impl` for a method,
// gated by the function's cfgs and `extra_cfgs`) to `out`. Throws `error::Diagnostic` for the first
// shape this path cannot express, leaving `out` unchanged.
void try_to_tokens_generic(const ast::ImportFunction& function, syntax::TokenStream& out,
                           const std::optional<syntax::Generics>& class_generics,
                           const std::vector<syntax::Attribute>& extra_cfgs);

// Rejects a constructor or self-returning static whose class return (not constraining for the type
// parameters) carries a lifetime argument. Throws `error::Diagnostic` at `ImportFunction.js_ret`.
void validate_unhoisted_class_return_lifetimes(const ast::ImportFunction& function);

}  // namespace codegen
