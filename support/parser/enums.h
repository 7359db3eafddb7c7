// Enums under `#[korvex]`: numeric (C-style) enums exported and re-emitted, string enums and dynamic
// unions recorded as imports whose glue stands in the enum's place. Called by the item dispatch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/item.h"
#include "syntax/item.h"

namespace parser {

// Chooses the kind from the variants (a one-field tuple variant: dynamic union; a string
// discriminant: string enum; else numeric), consumes the set, and records the enum. Only a numeric
// enum is written to `out`, unchanged.
template <>
struct MacroParse<syntax::ItemEnum> {
  struct Context {
    syntax::TokenStream& out;
    KorvexAttrs attrs;
  };
  static void macro_parse(syntax::ItemEnum item, ast::Program& program, Context ctx);
};

// Every variant a string: one `ImportKind::StringEnum` import.
void string_enum(syntax::ItemEnum item, ast::Program& program, std::string js_name, bool generate_typescript,
                 bool is_private, std::vector<std::string> comments, std::optional<ast::Strings> js_namespace);

// String unit variants and one-field tuple variants: one `ImportKind::DynamicUnion` import.
void dynamic_union(syntax::ItemEnum item, ast::Program& program, std::string js_name, bool generate_typescript,
                   bool is_private, bool fallback, std::vector<std::string> comments);

}  // namespace parser
