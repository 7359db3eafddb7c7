// Patterns: every form printing back to its tokens, how or-patterns, ranges, bindings and paths
// are told apart, and spanned errors on malformed input.
#include "syntax/pat.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::error_of_with;
using testing::parse_text;
using testing::roundtrip;
using testing::toks;

// The alternative a pattern parsed into, by the variant's index.
size_t kind_of(std::string_view text) { return parse_text<Pat>(text).value.index(); }

TEST(PatParse, EveryFormPrintsBackToItsTokens) {
  const char* cases[] = {
      "x", "mut x", "ref x", "ref mut x", "x @ Some(_)", "ref mut x @ 1..=9", "_", "..",
      "1", "-1", "b'a'", "\"s\"", "true", "1..=9", "'a'..='z'", "-5..0", "X..", "..=-1", "0...9",
      "A::B..=C::D", "None", "Self::A", "<T as Trait>::C", "::a::B", "Vec::<u8>::X",
      "(a, b)", "(a,)", "()", "(..)", "(a, .., b)", "Some(x)", "S(a, ..)", "S { a, b: x, .. }",
      "S { ref mut a, 0: b }", "S { #[cfg(x)] a, .. }", "S {}", "[a, b @ .., c]", "[]",
      "&x", "&mut x", "&&x", "&(a, b)", "A | B", "| A | B", "(A | B)", "Some(A | B)",
      "m!(x)", "box x", "const { N }", "x @ [..]", "S { box a }", "S { 00: a, 01: b }",
  };
  // An empty result means that printing gave back the same tokens, so details such as a leading
  // bar, a trailing comma or the index 00 must survive in the tree.
  for (const char* c : cases) EXPECT_EQ(roundtrip<Pat>(c), "") << c;
}

TEST(PatParse, FormsAreToldApart) {
  struct Case {
    const char* text;
    size_t kind;
  };
  // A lone name is kind 0 even for None, since syntax alone cannot tell a binding from a constant;
  // only a qualified name such as a::B becomes a path. Parentheses around one pattern give kind
  // 12, but a comma or a lone .. makes a tuple, kind 6. A name followed by .. is an open range,
  // not a binding.
  const Case cases[] = {
      {"x", 0},        {"None", 0},        {"_", 1},        {"..", 2},         {"-1", 3},
      {"a::B", 4},     {"1..=2", 5},       {"A..", 5},      {"(a, b)", 6},     {"(..)", 6},
      {"S(a)", 7},     {"S { a }", 8},     {"[a]", 9},      {"&a", 10},        {"a | b", 11},
      {"(a)", 12},     {"m!()", 13},       {"box a", 16},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_of(c.text), c.kind) << c.text;
}

TEST(PatParse, SingleStopsAtTheBar) {
  ParseStream input(toks("a | b"));
  // A full pattern would take both alternatives. Stopping early matters where the bar has another
  // meaning, as in closure parameters, where it ends the list.
  Pat p = Pat::parse_single(input);
  EXPECT_TRUE(syntax::holds_alternative<PatIdent>(p.value));
  EXPECT_TRUE(input.peek(Tok::Or));
}

TEST(PatParse, InvisibleGroup) {
  // The group must stay in the tree as its own node: if the parser merely looked through it,
  // printing would lose the delimiters and the exact comparison would fail.
  TokenStream stream{Group(Delimiter::None, toks("Some(x)"))};
  Pat p = parse_all<Pat>(stream);
  EXPECT_TRUE(syntax::holds_alternative<PatGroup>(p.value));
  EXPECT_EQ(testing::diff_exact(to_token_stream(p), stream), "");
}

TEST(PatErrors, MalformedInputGivesSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Input that ends inside braces is reported at the group, column 2 in S { a: }, while input that
  // ends at the top level has only call_site. A numbered field has no shorthand, so S { 1 } asks
  // for the colon.
  const Case cases[] = {
      {"", "unexpected end of input, expected pattern @ call_site"},
      {"+", "expected pattern @ 1:0"},
      {"S { a: }", "unexpected end of input, expected pattern @ 1:2"},
      {"S { 1 }", "unexpected end of input, expected `:` @ 1:2"},
      {"(a b)", "expected `,` @ 1:3"},
      {"ref", "unexpected end of input, expected identifier @ call_site"},
      {"x @", "unexpected end of input, expected pattern @ call_site"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Pat>(c.text), c.error) << c.text;
  // Three hundred parentheses are meant to exceed the depth limit. The search accepts the phrase
  // anywhere in the message, so the position does not matter.
  std::string deep = std::string(300, '(') + "x" + std::string(300, ')');
  EXPECT_NE(error_of<Pat>(deep).find("recursion limit reached"), std::string::npos);
  // Reference patterns recurse without opening any group, so the limit has to count this nesting
  // as well.
  EXPECT_NE(error_of<Pat>(std::string(1000, '&') + "x").find("recursion limit reached"), std::string::npos);
}

}  // namespace
}  // namespace syntax
