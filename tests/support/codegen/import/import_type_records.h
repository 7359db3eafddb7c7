// Imported-type and imported-static records built from Rust text, as item conversion would fill them,
// for the tests of their glue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/expr.h"
#include "syntax/item.h"
#include "tests/support/codegen/import/import_glue_fixture.h"

namespace codegen::testing {

// From a declaration written as a unit struct (`#[cfg(x)] pub struct Foo<'a, T = JsValue> where T: A;`):
// its attributes, visibility, name and generics.
inline ast::ImportType import_type(std::string_view declaration) {
  syntax::ItemStruct item = parse_text<syntax::ItemStruct>(declaration);
  const std::string name(item.ident.text());
  return ast::ImportType{.vis = item.vis,
                         .rust_name = item.ident,
                         .js_name = name,
                         .attrs = item.attrs,
                         .instanceof_shim = "__kvx_instanceof_" + name + "_0123456789abcdef",
                         .korvex = ast::bare_path("korvex"),
                         .generics = item.generics};
}

inline std::vector<syntax::Path> paths(const std::vector<std::string_view>& texts) {
  std::vector<syntax::Path> out;
  for (std::string_view text : texts) out.push_back(parse_text<syntax::Path>(text));
  return out;
}

// The name is spanned in "t.rs"; the accessor `__kvx_static_<name>_…` stands at the call site.
inline ast::ImportStatic import_static(std::string_view vis, std::string_view name, std::string_view ty,
                                       std::optional<ast::ThreadLocalKind> mode) {
  return ast::ImportStatic{
      .vis = parse_text<syntax::Visibility>(vis),
      .ty = parse_text<syntax::Type>(ty),
      .shim = syntax::Ident("__kvx_static_" + std::string(name) + "_0123456789abcdef", syntax::Span::call_site()),
      .rust_name = parse_text<syntax::Ident>(name),
      .js_name = std::string(name),
      .korvex = ast::bare_path("korvex"),
      .thread_local_ = mode};
}

inline ast::ImportString import_string(std::string_view name, std::string_view ty, std::string_view text,
                                       ast::ThreadLocalKind mode) {
  return ast::ImportString{
      .ty = parse_text<syntax::Type>(ty),
      .shim = syntax::Ident("__kvx_string_" + std::string(name) + "_0123456789abcdef", syntax::Span::call_site()),
      .rust_name = parse_text<syntax::Ident>(name),
      .korvex = ast::bare_path("korvex"),
      .ecmacore = ast::bare_path("ecmacore"),
      .string = std::string(text),
      .thread_local_ = mode};
}

}  // namespace codegen::testing
