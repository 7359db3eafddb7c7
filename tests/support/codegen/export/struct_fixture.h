// Helpers for the tests of the class and field glue: struct and field records built by hand (types and
// field names lexed as "t.rs", so that spans show), the glue printed as whitespace-free text, and the
// spans of the tokens that follow a given run of token texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/naming.h"
#include "support/ast/ast.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/ty.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/syntax/tree_fixture.h"

namespace codegen::testing {

using syntax::testing::toks;

// The text without whitespace: fragments of output need not be balanced token trees.

inline syntax::Type type_of(std::string_view text) { return syntax::parse_all<syntax::Type>(toks(text)); }

// A named member whose identifier sits at column `column` of t.rs line 1.
inline syntax::Member named(std::string_view name, uint32_t column = 0) {
  return syntax::Member{syntax::Ident(name, syntax::Span::lexed("t.rs", 1, column))};
}
inline syntax::Member unnamed(uint32_t index) { return syntax::Member{syntax::Index{index, syntax::Span::call_site()}}; }

// A field of the struct `struct_name` (qualified name `qualified`) as conversion fills it: accessor
// names from the qualified name and the script name, the bare runtime path.
inline ast::StructField field_of(std::string_view struct_name, std::string_view qualified, syntax::Member member,
                                 std::string_view js_name, std::string_view ty) {
  return ast::StructField{
      .rust_name = std::move(member),
      .js_name = std::string(js_name),
      .struct_name = syntax::Ident(struct_name, syntax::Span::call_site()),
      .ty = type_of(ty),
      .getter = syntax::Ident(shared::struct_field_get(qualified, js_name), syntax::Span::call_site()),
      .setter = syntax::Ident(shared::struct_field_set(qualified, js_name), syntax::Span::call_site()),
      .korvex = ast::bare_path("korvex"),
  };
}

inline ast::Struct struct_of(std::string_view name, std::string_view qualified,
                             std::vector<ast::StructField> fields = {}) {
  return ast::Struct{
      .rust_name = syntax::Ident(name, syntax::Span::call_site()),
      .js_name = std::string(name),
      .qualified_name = std::string(qualified),
      .fields = std::move(fields),
      .korvex = ast::bare_path("korvex"),
  };
}

// The leaves and group delimiters of `stream` in pre-order: a group shows as its opening character.
struct Flat {
  std::string text;
  syntax::Span span;
};

inline void flatten(const syntax::TokenStream& stream, std::vector<Flat>& out) {
  for (const syntax::TokenTree& tree : stream) {
    if (const syntax::Group* group = tree.as_group()) {
      out.push_back({syntax::print(tree).substr(0, 1), tree.span()});
      flatten(group->stream(), out);
    } else {
      out.push_back({syntax::print(tree), tree.span()});
    }
  }
}

// The spans (`debug_string`) of the `count` tokens that start where the texts `run` first stand in a
// row; empty when they do not.
inline std::vector<std::string> spans_at(const syntax::TokenStream& stream, const std::vector<std::string>& run,
                                         size_t count) {
  std::vector<Flat> flat;
  flatten(stream, flat);
  for (size_t i = 0; i + run.size() <= flat.size() && i + count <= flat.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < run.size() && match; ++k) match = flat[i + k].text == run[k];
    if (!match) continue;
    std::vector<std::string> spans;
    for (size_t k = 0; k < count; ++k) spans.push_back(flat[i + k].span.debug_string());
    return spans;
  }
  return {};
}

}  // namespace codegen::testing
