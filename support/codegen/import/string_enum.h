// The glue of a string enum: the enum re-declared with numeric discriminants and a hidden invalid
// variant, and the implementations through which it crosses the boundary as a 32-bit index. Called by
// the import dispatch (import.h) for every string-enum import.
#pragma once
#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// Appends the enum, its string conversions, its ABI and option conversions, its description and its
// conversion into `JsValue` to `out`. Cannot fail.
void to_tokens(const ast::StringEnum& string_enum, syntax::TokenStream& out);

}  // namespace codegen
