// Expressions: the placeholder parser that takes an expression's tokens up to a separator.
#include "syntax/expr.h"

namespace syntax {

Expr Expr::parse(ParseStream& input) {
  ParseStream ahead = input.fork();
  while (!ahead.is_empty() && !ahead.peek(Tok::Comma) && !ahead.peek(Tok::Semi)) ahead.parse_token_tree();
  if (ahead.cursor() == input.cursor()) throw input.expected("expression");
  Expr expr{input.cursor().tokens_until(ahead.cursor())};
  input.advance_to(ahead);
  return expr;
}

}  // namespace syntax
