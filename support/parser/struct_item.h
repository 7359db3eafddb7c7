// Exported structs: the parent field of the attribute pass and the conversion of the derive pass.
// Called by the struct drivers (support/expand.h).
#pragma once

#include <optional>

#include "support/ast/ast.h"
#include "syntax/item.h"

namespace parser {

// Checks the fields against the runtime's parent wrapper and, with `extends`, adds the parent field
// `<korvex>::Parent<extends>`. Throws `error::Diagnostic`.
void inject_parent_field(syntax::ItemStruct& item, const std::optional<syntax::Path>& extends,
                         const syntax::Path& korvex);

// The `Struct` record of `item`, whose `#[korvex(...)]` attributes (its own and its fields') are
// removed. Throws `error::Diagnostic`.
ast::Struct convert_struct(syntax::ItemStruct& item, const ast::Program& program);

}  // namespace parser
