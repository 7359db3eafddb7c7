// Item dispatch: converts the item under `#[korvex]` into records of the program and writes the items
// that stay into the output. Called by the attribute driver (support/expand.h).
#pragma once

#include <optional>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "syntax/item.h"

namespace parser {

// Converts `item` (any kind but a struct) with the macro's own arguments `attrs`, filling `program`
// and writing re-emitted items to `out`. Throws `error::Diagnostic`.
void macro_parse_item(syntax::Item item, ast::Program& program, std::optional<KorvexAttrs> attrs,
                      syntax::TokenStream& out);

}  // namespace parser
