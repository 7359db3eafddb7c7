// Small helpers shared by the item converters: the doc texts of an item, field, variant or method,
// and looking through the invisible groups that a declarative macro leaves around a type or value.
#pragma once

#include <string>
#include <vector>

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/ty.h"

namespace parser {

// One text per literal token at the top level of each attribute whose path has a `doc` segment, in
// order: the literal unescaped (`try_unescape`), or its source text when that fails. `#[doc(hidden)]`
// and literals inside groups give nothing.
std::vector<std::string> extract_doc_comments(const std::vector<syntax::Attribute>& attrs);

// The type (expression) inside any number of invisible groups; a parenthesised one is not unwrapped.
// The result points into `ty` (`expr`).
const syntax::Type& get_ty(const syntax::Type& ty);
const syntax::Expr& get_expr(const syntax::Expr& expr);

}  // namespace parser
