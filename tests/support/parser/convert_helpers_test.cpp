// Tests of the shared conversion helpers: doc texts from attributes, and looking through invisible
// groups around types and expressions.
#include "support/parser/helpers.h"

#include <gtest/gtest.h>

#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::join;
using testing::toks;

// Checks which texts `extract_doc_comments` collects from an item's attributes, and that `get_ty`
// and `get_expr` unwrap invisible groups but stop at written parentheses. `docs` parses one item
// and joins its texts with `|` inside brackets, so leading and trailing spaces show up in a failed
// comparison.
std::string docs(const char* item_text) {
  auto item = syntax::parse_all<syntax::Item>(toks(item_text));
  return "[" + join(extract_doc_comments(*item.attrs()), "|") + "]";
}

TEST(ExtractDocComments, Texts) {
  struct Case {
    const char* item;
    const char* expected;
  };
  // Only direct string literals in a `doc(...)` list count, so `("a", x, ("skipped"), "b")` gives
  // `a|b`. `a::doc::b` matches through its middle segment, while `docs` does not.
  const Case cases[] = {
      {"/// one\n///  two \n/// three\nfn f() {}", "[ one|  two | three]"},
      {"#[inline] fn f() {}", "[]"},
      {"#[doc = \"a \\\"q\\\" \\u{48}\"] fn f() {}", "[a \"q\" H]"},
      {"#[doc = \"\\x41\"] fn f() {}", "[\"\\x41\"]"},
      {"#[doc(hidden)] fn f() {}", "[]"},
      {"#[doc = concat!(\"a\", \"b\")] fn f() {}", "[]"},
      {"#[doc = r\"raw\"] fn f() {}", "[r\"raw]"},
      {"#[doc(\"a\", x, (\"skipped\"), \"b\")] fn f() {}", "[a|b]"},
      {"#[doc] #[a::doc::b = \"x\"] #[docs = \"y\"] fn f() {}", "[x]"},
  };
  for (const Case& c : cases) EXPECT_EQ(docs(c.item), c.expected) << c.item;
}

TEST(GetTyAndExpr, InvisibleGroupsOnly) {
  syntax::TokenStream inner{syntax::Group(syntax::Delimiter::None, toks("Foo"))};
  // Two nested groups make an unwrapping that stops after one level fail the `TypePath` check.
  syntax::TokenStream twice{syntax::Group(syntax::Delimiter::None, inner)};
  const auto ty = syntax::parse_all<syntax::Type>(twice);
  const syntax::Type& seen = get_ty(ty);
  EXPECT_TRUE(syntax::holds_alternative<syntax::TypePath>(seen.value));
  EXPECT_EQ(testing::text(seen), "Foo");
  const auto paren = syntax::parse_all<syntax::Type>(toks("(Foo)"));
  // Equal addresses show that the parenthesized node itself comes back, neither its content nor a
  // copy.
  EXPECT_EQ(&get_ty(paren), &paren);

  syntax::TokenStream expr_tokens{syntax::Group(syntax::Delimiter::None, toks("1 + 2"))};
  const auto expr = syntax::parse_all<syntax::Expr>(expr_tokens);
  EXPECT_TRUE(syntax::holds_alternative<syntax::ExprBinary>(get_expr(expr).value));
  const auto paren_expr = syntax::parse_all<syntax::Expr>(toks("(1)"));
  EXPECT_EQ(&get_expr(paren_expr), &paren_expr);
}

}  // namespace
}  // namespace parser
