// Expressions: a placeholder until the expression parser lands. An `Expr` holds the tokens of one
// expression (array lengths, const arguments, attribute values); the full node set replaces it here.
#pragma once

#include "syntax/parse.h"

namespace syntax {

// The tokens of an expression, as written: `N`, `{ N + 1 }`, `"text"`, `-1`.
struct Expr {
  TokenStream tokens;

  void to_tokens(TokenStream& out) const { out.extend(tokens); }
  // The tokens up to the next `,` or `;` of this scope (or its end); "expected expression" if none.
  static Expr parse(ParseStream& input);
};

}  // namespace syntax
