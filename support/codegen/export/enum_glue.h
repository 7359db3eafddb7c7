// The glue of a numeric enum: the trait implementations through which its values, optional values and
// boxed slices cross the boundary as 32-bit integers, and its description. The enum item itself is
// written back by conversion.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the ten implementations for `enum_` to `out`. Ends the invocation (`syntax::Abort`) only
// when the crate identifier cannot be computed.
void to_tokens(const ast::Enum& enum_, syntax::TokenStream& out);

}  // namespace codegen
