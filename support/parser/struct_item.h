// Exported structs: the parent field of the attribute pass and the conversion of the derive pass.
// Called by the struct drivers (support/expand.h).
#pragma once

#include <optional>
#include <string>

#include "support/ast/ast.h"
#include "syntax/item.h"
#include "syntax/path.h"

namespace parser {

// Checks the fields against the runtime's parent wrapper and, with `extends`, adds the parent field
// `<korvex>::Parent<extends>`: first among named fields; a unit struct gets braces holding only it.
// Throws `error::Diagnostic` (a parent-wrapper field, a field named `parent`, a tuple struct).
void inject_parent_field(syntax::ItemStruct& item, const std::optional<syntax::Path>& extends,
                         const syntax::Path& korvex);

// The `Struct` record of `item`, whose `#[korvex(...)]` attributes (its own and its fields') are
// removed. The records name the struct's `korvex = ...` path, else `program.korvex`. Throws
// `error::Diagnostic`.
ast::Struct convert_struct(syntax::ItemStruct& item, const ast::Program& program);

// Whether the field's type is the runtime's parent wrapper: `Parent<T>`, `korvex::Parent<T>`,
// `crate::Parent<T>` or `::korvex::Parent<T>`, with exactly one type among its arguments. The
// runtime's name is matched as written; `my::Parent<T>` is an ordinary type.
bool is_parent_wrapper_type(const syntax::Field& field);
// The same, or `<korvex>::Parent<T>` under the configured crate path, as the attribute pass writes
// the injected field.
bool is_parent_wrapper_type(const syntax::Field& field, const syntax::Path& korvex);

// The path of the field's type when it is a path type once invisible groups are looked through (a
// qualified self is ignored); null otherwise. Points into `field`.
const syntax::Path* field_type_path(const syntax::Field& field);

// `a::b`, `::a::B` (identifiers as written, generic arguments left out); "<unknown>" for null.
std::string path_to_string(const syntax::Path* path);

}  // namespace parser
