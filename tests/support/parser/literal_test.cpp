// Tests of the literal and key helpers: discriminant values, unescaping string-literal text,
// computed keys and the comment-close check.
#include "support/parser/literal.h"

#include <gtest/gtest.h>

#include "syntax/lit.h"
#include "tests/support/parser/fixture.h"

namespace parser {
namespace {

using testing::run;
using testing::toks;

// "digits" / "-digits" as `from_expr` reads the expression, then "=value" when it fits 64 bits.
std::string numeric(const syntax::Expr& expr) {
  // Nothing comes back unless the expression is an integer literal under zero or more minus signs;
  // even `(7)` and `-(7)` give "none".
  auto value = NumericValue::from_expr(expr);
  if (!value) return "none";
  std::string out = (value->negative ? "-" : "") + value->digits;
  // Reading and range checking are separate steps: the digits are kept as decimal text of any
  // length, and only `parse` applies the 64-bit limit.
  auto parsed = value->parse();
  return out + (parsed ? "=" + std::to_string(*parsed) : " too large");
}

std::string numeric(std::string_view text) { return numeric(syntax::parse_all<syntax::Expr>(toks(text))); }

// Holds bare pointers, so strings built at run time must outlive the table that points to them.
struct Case {
  const char* input;
  const char* expected;
};

TEST(NumericValue, FromExprAndParse) {
  // Base prefix, underscores and type suffix are gone from the digits: `0xffu8` reads as 255. Each
  // minus flips the sign, so `--7` is 7 and `- - -7` is -7. The magnitude is limited to
  // 9223372036854775807 for both signs.
  const Case cases[] = {
      {"42", "42=42"},
      {"0xffu8", "255=255"},
      {"0o17", "15=15"},
      {"0b1010_1010", "170=170"},
      {"1_000i64", "1000=1000"},
      {"-7", "-7=-7"},
      {"--7", "7=7"},
      {"- - -7", "-7=-7"},
      {"9223372036854775807", "9223372036854775807=9223372036854775807"},
      {"9223372036854775808", "9223372036854775808 too large"},
      {"-9223372036854775808", "-9223372036854775808 too large"},
      {"0xffff_ffff_ffff_ffff_ffff", "1208925819614629174706175 too large"},
      {"-(7)", "none"},
      {"(7)", "none"},
      {"!7", "none"},
      {"7 as u8", "none"},
      {"\"7\"", "none"},
      {"1.5", "none"},
      {"A", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(numeric(c.input), c.expected) << c.input;
}

TEST(NumericValue, InsideInvisibleGroups) {
  // `-$x` with `$x` an expression fragment: the groups are looked through at every level.
  syntax::TokenStream seven{syntax::Literal::from_source("7")};
  // The reader has to pass a group, a minus and another group to reach 7. Invisible groups are
  // transparent in this way, while written parentheses are refused.
  syntax::TokenStream inner{syntax::Punct('-', syntax::Spacing::Alone),
                            syntax::Group(syntax::Delimiter::None, seven)};
  syntax::TokenStream outer{syntax::Group(syntax::Delimiter::None, inner)};
  EXPECT_EQ(numeric(syntax::parse_all<syntax::Expr>(outer)), "-7=-7");
  // Negating a value flips its flag.
  EXPECT_EQ((-NumericValue{"3", false}).negative, true);
}

TEST(TryUnescape, Escapes) {
  // An empty optional stands for refused text, which keeps it distinct from text that unescapes to
  // an empty string.
  struct Row {
    const char* text;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {R"("plain")", "plain"},
      {R"(no quotes)", "no quotes"},
      {R"("a\nb\r\t\\\"\'")", "a\nb\r\t\\\"'"},
      {R"("\u{41}")", "A"},
      {R"("\u{10FFFF}")", "\U0010FFFF"},
      {R"("\u{1F600}x")", "\U0001F600x"},
      {R"("é")", "é"},
      {R"("\u{1234567}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u41")", std::nullopt},
      {R"("\u{41")", std::nullopt},
      {R"("\u{41x}")", std::nullopt},
      {R"("\0")", std::nullopt},
      {R"("\x41")", std::nullopt},
      {"\"a\\\nb\"", std::nullopt},
      {R"(a\)", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(try_unescape(r.text), r.expected) << r.text;
}

TEST(UnescapeUnicode, ConsumesDigitsAndTerminator) {
  std::string_view rest = "e9}tail";
  auto got = unescape_unicode(rest);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, U'\u00e9');
  EXPECT_EQ(got->second, U'}');
  EXPECT_EQ(rest, "tail");
  // Digits that run to the end of the text without a terminator are a failure.
  std::string_view cut = "41";
  EXPECT_FALSE(unescape_unicode(cut));
}

TEST(ComputedKeys, RecognisedAndValidated) {
  // Recognition looks at the two brackets and not at what they enclose, so `[]` and `[x y]` pass
  // here and are left for `validate_computed_key` to refuse.
  EXPECT_FALSE(is_computed_key("["));
  EXPECT_FALSE(is_computed_key("]"));
  EXPECT_FALSE(is_computed_key("a]"));
  EXPECT_FALSE(is_computed_key("[a"));
  EXPECT_TRUE(is_computed_key("[]"));
  EXPECT_TRUE(is_computed_key("[x y]"));

  auto check = [](const char* name) {
    return run([&] {
      validate_computed_key("js_name", name, syntax::Span::call_site());
      return std::string("ok");
    });
  };
  // A named string, because the table below keeps `c_str()` pointers into it. The attribute name
  // passed to the validator appears in the message.
  const std::string rejected = "error: the only computed-key form supported in `js_name` is `\"[Symbol.<ident>]\"` @ call_site";
  // Names without brackets pass untouched. After `[Symbol.` at least one letter, digit or
  // underscore must follow, so `123` is accepted while an empty name, a dash or a second dot is
  // not.
  const Case cases[] = {
      {"plain", "ok"},
      {"[Symbol.a]", "ok"},
      {"[Symbol.123]", "ok"},
      {"[Symbol.async_iterator]", "ok"},
      {"[]", rejected.c_str()},
      {"[iterator]", rejected.c_str()},
      {"[Symbol.]", rejected.c_str()},
      {"[Symbol.a-b]", rejected.c_str()},
      {"[Symbol.a.b]", rejected.c_str()},
      {"[symbol.a]", rejected.c_str()},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.input), c.expected) << c.input;
}

TEST(CheckJsCommentClose, FindsTheCloseAnywhere) {
  auto check = [](const char* text) {
    return run([&] {
      check_js_comment_close(text, syntax::Span::call_site());
      return std::string("ok");
    });
  };
  EXPECT_EQ(check("*/a"), "error: contains comment close syntax @ call_site");
  EXPECT_EQ(check("a*/"), "error: contains comment close syntax @ call_site");
  EXPECT_EQ(check("a * / b /*"), "ok");
}

}  // namespace
}  // namespace parser
