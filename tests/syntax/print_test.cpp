// Tests of the printer: the spacing rule, invisible groups, and that printing never creates a comment.
#include "syntax/print.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/lex.h"

namespace syntax {
namespace {

// These helpers return `TokenTree`, so a braced list of them initialises a `TokenStream` directly
// and the tables can spell out each tree, with its spacing mark, by hand instead of relying on the
// lexer.
TokenTree id(std::string_view text) { return Ident(text, Span::call_site()); }
TokenTree alone(char c) { return Punct(c, Spacing::Alone); }
TokenTree joint(char c) { return Punct(c, Spacing::Joint); }
TokenTree lit(std::string_view text) { return Literal::from_source(text); }
TokenTree group(Delimiter d, TokenStream stream) { return Group(d, std::move(stream)); }

TEST(Print, Spacing) {
  struct Case {
    TokenStream stream;
    std::string_view printed;
  };
  // Expected texts are exact. A joint mark glues a character to what follows, so joint `:` then
  // alone `:` gives `::`, and the alone one is followed by a space. Delimiters get no padding
  // inside, while `,` is spaced like any other alone character.
  const Case cases[] = {
      {{id("a"), joint(':'), alone(':'), id("b")}, "a :: b"},
      {{id("x"), joint('-'), alone('>'), lit("1u8")}, "x -> 1u8"},
      {{alone('&'), joint('\''), id("a"), id("T")}, "& 'a T"},
      {{joint('\''), id("r#fn")}, "'r#fn"},
      {{id("f"), group(Delimiter::Parenthesis, {id("a"), alone(','), id("b")})}, "f (a , b)"},
      {{group(Delimiter::Brace, {}), group(Delimiter::Bracket, {}), group(Delimiter::Parenthesis, {})}, "{} [] ()"},
      {{alone('#'), group(Delimiter::Bracket, {id("x")}), joint('#'), group(Delimiter::Bracket, {id("y")})},
       "# [x] #[y]"},
      {{id("r#match"), lit("b\"x\""), lit("'c'")}, "r#match b\"x\" 'c'"},
      {{group(Delimiter::Parenthesis, {joint('-'), group(Delimiter::Parenthesis, {})})}, "(-())"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print(c.stream), c.printed);
  }
}

TEST(Print, InvisibleGroupsPrintTheirContentsOnly) {
  struct Case {
    TokenStream stream;
    std::string_view printed;
  };
  // A joint mark reaches through an invisible group: `-`, an empty group and `>` still print as
  // `->`. An empty group also adds no second space between `a` and `b`.
  const Case cases[] = {
      {{id("a"), group(Delimiter::None, {id("b"), id("c")}), id("d")}, "a b c d"},
      {{id("a"), group(Delimiter::None, {}), id("b")}, "a b"},
      {{group(Delimiter::Parenthesis, {group(Delimiter::None, {id("x")})})}, "(x)"},
      {{group(Delimiter::None, {group(Delimiter::None, {id("x")})}), id("y")}, "x y"},
      {{joint('-'), group(Delimiter::None, {alone('>')})}, "->"},
      {{joint('-'), group(Delimiter::None, {}), alone('>')}, "->"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print(c.stream), c.printed);
  }
}

TEST(Print, NeverStartsAComment) {
  struct Case {
    TokenStream stream;
    std::string_view printed;
  };
  const Case cases[] = {
      {{joint('/'), alone('/')}, "/ /"},
      {{joint('/'), alone('*')}, "/ *"},
      {{joint('/'), joint('/'), alone('=')}, "/ /="},
      {{joint('/'), group(Delimiter::None, {alone('*')})}, "/ *"},
      {{joint('/'), alone('=')}, "/="},
      {{joint('*'), alone('/')}, "*/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    const std::string printed = print(c.stream);
    EXPECT_EQ(printed, c.printed);
    // Every punctuation character survives.
    TokenStream relexed = lex(printed);
    // Had the output contained a comment, lexing it again would not give these characters back.
    // Calling `punct()` on each token relies on every case being punctuation only.
    std::string chars;
    for (const TokenTree& t : relexed) chars += t.punct().as_char();
    std::string expected;
    for (char ch : c.printed) {
      if (ch != ' ') expected += ch;
    }
    EXPECT_EQ(chars, expected);
  }
}

TEST(Print, SingleTreeAndAppending) {
  EXPECT_EQ(print(TokenTree(group(Delimiter::Bracket, {id("a"), alone(';'), lit("1")}))), "[a ; 1]");
  EXPECT_EQ(print(id("r#fn")), "r#fn");
  std::string out = "x = ";
  // `print_to` keeps what the string already holds and adds no separator of its own.
  print_to(out, TokenStream{id("a"), joint('.'), alone('.'), id("b")});
  EXPECT_EQ(out, "x = a .. b");
  EXPECT_EQ(print(TokenStream()), "");
}

// Texts are copied in pieces of fixed sizes that depend on their length: every length up to past the
// longest short copy, each character in its place.
TEST(Print, TextsOfEveryLength) {
  // With 52 letters, taking 40 from either end stays in range. For n = 3 the line reads `abc "XYZ"
  // 'abc`, so a misplaced character shows up.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t n = 1; n <= 40; ++n) {
    const std::string name = letters.substr(0, n);
    const std::string string = "\"" + letters.substr(letters.size() - n) + "\"";
    EXPECT_EQ(print(TokenStream{id(name), lit(string), joint('\''), id(name)}), name + " " + string + " '" + name)
        << n;
  }
}

}  // namespace
}  // namespace syntax
