// The expression node's copy, move and destruction, out of line (see expr.h): their instantiation
// over every alternative of `Expr` happens here once.
#include "syntax/expr.h"

namespace syntax {

Expr::Expr(const Expr& other) = default;
Expr::Expr(Expr&& other) noexcept = default;
Expr& Expr::operator=(const Expr& other) {
  if (this != &other) *this = Expr(other);
  return *this;
}
Expr& Expr::operator=(Expr&& other) noexcept = default;
Expr::~Expr() = default;

}  // namespace syntax
