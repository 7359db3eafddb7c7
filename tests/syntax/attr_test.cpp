// Attributes: outer and inner forms and their metas round-trip; meta lists parse as comma-separated
// metas; malformed attributes give spanned errors.
#include "syntax/attr.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "syntax/expr.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::parse_text;
using testing::roundtrip;
using testing::toks;

// Parses attributes and metas from text and checks the trees, the printed form or the error with
// its position. An attribute keeps the contents of its list as tokens, and `parse_nested` turns
// them into metas on request, so a bad list can sit in an attribute that parsed well. The
// remaining tests cover doc comments, a meta list without `#[...]` around it, malformed attributes
// and equality.
TEST(AttrParse, RoundTripsEveryForm) {
  const char* cases[] = {
      "#[test]",
      "#![allow(unused)]",
      "#[derive(Debug, Clone)]",
      "#[doc = \"text\"]",
      "#[path::to::attr]",
      "#[korvex(js_name = \"x\", skip, catch)]",
      "#[cfg_attr(feature = \"x\", derive(Debug))]",
      "#[a[b c]]",
      "#[a{b c}]",
      "#[r#type = 1]",
      "#[crate::x]",
      "#[deprecated(since = \"1.0\", note = \"x\")]",
  };
  // An empty string is the sign of success; otherwise the text returned shows up in the failure.
  for (const char* text : cases) EXPECT_EQ(roundtrip<Attribute>(text), "") << text;
}

TEST(AttrParse, DocCommentsArriveAsNameValue) {
  auto attrs = parse_all_with(toks("/// one\n//! two\n"), [](ParseStream& in) {
    // Outer attributes are read first and the reading stops at the inner one, which the next call
    // takes. The order follows the source text.
    auto outer = Attribute::parse_outer(in);
    auto inner = Attribute::parse_inner(in);
    outer.insert(outer.end(), inner.begin(), inner.end());
    return outer;
  });
  // An assertion that stops the test, since the lines below index both entries.
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_FALSE(attrs[0].is_inner());
  EXPECT_TRUE(attrs[1].is_inner());
  EXPECT_TRUE(attrs[0].path().is_ident("doc"));
  EXPECT_EQ(to_token_stream(*syntax::get<MetaNameValue>(attrs[0].meta.value).value).size(), 1u);
}

TEST(AttrParse, MetaListsParseAsNestedMetas) {
  Attribute attr = parse_text<Attribute>("#[korvex(a, b = 1 + 2, c(d, e = \"x\"), f::g,)]");
  const auto& list = syntax::get<MetaList>(attr.meta.value);
  EXPECT_TRUE(syntax::holds_alternative<Paren>(list.delimiter.value));
  auto nested = list.parse_nested();
  ASSERT_EQ(nested.size(), 4u);
  EXPECT_TRUE(nested.trailing_punct());
  std::string kinds;
  // The variant index picks a letter: 0 is a path, 1 a list, 2 a name with a value. The input `a,
  // b = 1 + 2, c(...), f::g` therefore spells "PNLP".
  for (const auto& m : nested) kinds += "PLN"[m.value.index()];
  EXPECT_EQ(kinds, "PNLP");
  // The value is a whole expression, not just the first literal after `=`.
  EXPECT_EQ(print(to_token_stream(*syntax::get<MetaNameValue>(nested[1].value).value)), "1 + 2");
  // The inner list `c(d, e = "x")` is again held as tokens and is split by its own call.
  EXPECT_EQ(syntax::get<MetaList>(nested[2].value).parse_nested().size(), 2u);
  // Errors inside the list point into it; at its end, at the delimiters.
  Attribute bad = parse_text<Attribute>("#[k(a b)]");
  try {
    syntax::get<MetaList>(bad.meta.value).parse_nested();
    ADD_FAILURE();
  } catch (const Error& e) {
    // Columns count from 0, so 6 is the `b` that stands where a comma was due.
    EXPECT_EQ(std::string(e.what()) + " @ " + testing::where(e.span()), "expected `,` @ 1:6");
  }
  // Here the list ends where a value is due. With no token left to point at, the error falls on
  // the opening parenthesis at column 3.
  Attribute eq_end = parse_text<Attribute>("#[k(a =)]");
  try {
    syntax::get<MetaList>(eq_end.meta.value).parse_nested();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()) + " @ " + testing::where(e.span()), "unexpected end of input, expected expression @ 1:3");
  }
}

TEST(AttrParse, MetaListOnItsOwn) {
  for (const char* c : {"derive(Debug, Clone)", "a::b[x y]", "korvex{}", "::k(a = 1)"}) {
    EXPECT_EQ(roundtrip<MetaList>(c), "") << c;
  }
  // The path `doc` is read first, so the error is at the `=` in column 4, where a delimiter should
  // open.
  EXPECT_EQ(error_of<MetaList>("doc = \"x\""), "expected one of: `(`, `[`, `{` @ 1:4");
  EXPECT_EQ(error_of<MetaList>("k() x"), "unexpected token @ 1:4");
  EXPECT_EQ(error_of<MetaList>("(a)"), "expected identifier @ 1:0");
}

TEST(AttrParse, MalformedAttributesGiveSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"#", "unexpected end of input, expected `[` @ call_site"},
      {"#[]", "unexpected end of input, expected identifier @ 1:1"},
      {"#[a b]", "unexpected token @ 1:4"},
      {"#[a =]", "unexpected end of input, expected expression @ 1:1"},
      {"#[1]", "expected identifier @ 1:2"},
      {"#(a)", "expected `[` @ 1:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Attribute>(c.text), c.error) << c.text;
}

TEST(AttrEq, IgnoresSpansAndNothingElse) {
  // The two texts differ in spacing and file name, hence in their spans, and still compare equal.
  // The pairs below differ in inner or outer form, delimiter, list contents and value, and each
  // difference must count.
  EXPECT_TRUE(parse_text<Attribute>("#[a(b)]") == parse_all<Attribute>(lex("# [ a ( b ) ]", "x.rs")));
  EXPECT_FALSE(parse_text<Attribute>("#[a]") == parse_text<Attribute>("#![a]"));
  EXPECT_FALSE(parse_text<Attribute>("#[a(b)]") == parse_text<Attribute>("#[a[b]]"));
  EXPECT_FALSE(parse_text<Attribute>("#[a(b)]") == parse_text<Attribute>("#[a(c)]"));
  EXPECT_FALSE(parse_text<Attribute>("#[a = 1]") == parse_text<Attribute>("#[a = 2]"));
}

}  // namespace
}  // namespace syntax
