// Literals: each kind is recognised and its value decoded (escapes, raw forms, bases, suffixes,
// arbitrary-size integers); malformed values give spanned errors.
#include "syntax/lit.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::parse_text;
using testing::roundtrip;

// The text has to be one complete literal, since the tests read only the parsed node and hand over
// no remainder.
Lit lit(const char* text) { return parse_text<Lit>(text); }

TEST(LitParse, ClassifiesAndRoundTrips) {
  struct Case {
    const char* text;
    // The numbers follow the order of the variant's alternatives: 0 string, 1 byte string, 2 C
    // string, 3 byte, 4 char, 5 integer, 6 float, 7 bool. Reordering the variant means renumbering
    // this table. Two rows look alike but differ: 3f64 is a float because of its suffix, while
    // 0x1f32 is an integer because f, 3 and 2 are hex digits there.
    size_t kind;  // index in Lit::value
  } cases[] = {
      {"\"a\"", 0}, {"r#\"a\"#", 0}, {"\"a\"suffix", 0}, {"b\"a\"", 1}, {"br##\"a\"##", 1}, {"c\"a\"", 2},
      {"cr\"a\"", 2}, {"b'a'", 3},   {"'a'", 4},          {"'\\''", 4},  {"1", 5},           {"0x1Fu8", 5},
      {"0b1010_i32", 5}, {"0o17", 5}, {"1_000", 5},       {"0x1f32", 5}, {"1.5", 6},         {"1e10", 6},
      {"2.0f32", 6}, {"3f64", 6},    {"1.", 6},           {"1E-3_f64", 6}, {"true", 7},      {"false", 7},
  };
  for (const auto& c : cases) {
    // roundtrip describes the difference between input and printed tokens, so an empty string
    // means they agree.
    EXPECT_EQ(roundtrip<Lit>(c.text), "") << c.text;
    EXPECT_EQ(lit(c.text).value.index(), c.kind) << c.text;
  }
}

// The escape row passes an explicit length of 13 because its value contains a NUL, at which a
// plain C string constructor would stop. In the r## row the inner quote is followed by just one
// hash, so it does not close the literal. A backslash before a newline drops the newline and the
// indentation after it.
TEST(LitValue, StringsDecodeEscapesAndRawForms) {
  struct Case {
    const char* text;
    std::string value;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("a\nb\tc\\d\"e\'f\0g")", std::string("a\nb\tc\\d\"e'f\0g", 13)},
      {R"("\x41\u{1F600}\u{e9}")", "A\xF0\x9F\x98\x80\xC3\xA9"},
      {"\"line\\\n     continued\"", "linecontinued"},
      {R"(r"no \n escapes")", "no \\n escapes"},
      {R"(r##"with "# inside"##)", "with \"# inside"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syntax::get<LitStr>(lit(c.text).value).value(), c.value) << c.text;
  }
  EXPECT_EQ(syntax::get<LitStr>(lit("\"x\"sfx").value).suffix(), "sfx");
  // make goes the other way, from value to literal, so the quote and newline must be escaped such
  // that decoding returns them unchanged.
  EXPECT_EQ(LitStr::make("a\"b\n").value(), "a\"b\n");
}

TEST(LitValue, BytesCharsAndCStrings) {
  EXPECT_EQ(syntax::get<LitByteStr>(lit(R"(b"a\xff\0")").value).value(), (std::vector<uint8_t>{'a', 0xff, 0}));
  EXPECT_EQ(syntax::get<LitByteStr>(lit(R"(br"\x")").value).value(), (std::vector<uint8_t>{'\\', 'x'}));
  // In a C string a unicode escape becomes its UTF-8 bytes, two for e9, while a hex escape stays a
  // single raw byte. The decoded value has no terminating NUL.
  EXPECT_EQ(syntax::get<LitCStr>(lit(R"(c"a\u{e9}\xff")").value).value(), (std::vector<uint8_t>{'a', 0xC3, 0xA9, 0xff}));
  EXPECT_EQ(syntax::get<LitByte>(lit(R"(b'\x7f')").value).value(), 0x7f);
  EXPECT_EQ(syntax::get<LitChar>(lit(R"('\u{1F600}')").value).value(), U'\U0001F600');
  EXPECT_EQ(syntax::get<LitChar>(lit("'\xC3\xA9'").value).value(), U'\u00e9');
  EXPECT_TRUE(syntax::get<LitBool>(lit("true").value).value);
}

// Digits are compared as decimal text because the last two values do not fit in 64 bits: one is
// 2^128 - 1, the other, 36 hex digits, is 2^144 - 1. For 0x1f32 the result is 4096 + 3840 + 48 + 2
// = 7986 with no suffix.
TEST(LitValue, IntegersInAnyBaseOfAnySize) {
  struct Case {
    const char* text;
    const char* digits;
    const char* suffix;
  } cases[] = {
      {"0", "0", ""},
      {"1_000_000", "1000000", ""},
      {"0xffu8", "255", "u8"},
      {"0x_FF_i64", "255", "i64"},
      {"0o777", "511", ""},
      {"0b1111_0000u8", "240", "u8"},
      {"0x1f32", "7986", ""},
      {"340282366920938463463374607431768211455u128", "340282366920938463463374607431768211455", "u128"},
      {"0xffffffffffffffffffffffffffffffffffff", "22300745198530623141535718272648361505980415", ""},
  };
  for (const auto& c : cases) {
    // The literal needs a name here, because i refers into it and is used by two later statements.
    Lit parsed = lit(c.text);
    const auto& i = syntax::get<LitInt>(parsed.value);
    EXPECT_EQ(i.base10_digits(), c.digits) << c.text;
    EXPECT_EQ(i.suffix(), c.suffix) << c.text;
  }
  EXPECT_EQ(syntax::get<LitInt>(lit("255").value).base10_parse<uint8_t>(), 255);
  EXPECT_EQ(syntax::get<LitInt>(lit("18446744073709551615").value).base10_parse<uint64_t>(), UINT64_MAX);
  // The magnitude of INT64_MIN is one more than INT64_MAX, so the sign has to take part in the
  // range check.
  EXPECT_EQ(LitInt{Literal::int_unsuffixed(INT64_MIN)}.base10_parse<int64_t>(), INT64_MIN);
  EXPECT_EQ(LitInt{Literal::int_suffixed(-5, "i8")}.base10_digits(), "-5");
  // These values lie just outside their types: 255 is the top of uint8_t, 127 that of int8_t, and
  // an unsigned type takes no negative value.
  EXPECT_THROW(syntax::get<LitInt>(lit("256").value).base10_parse<uint8_t>(), Error);
  EXPECT_THROW(syntax::get<LitInt>(lit("128").value).base10_parse<int8_t>(), Error);
  EXPECT_THROW(LitInt{Literal::int_unsuffixed(-1)}.base10_parse<uint32_t>(), Error);
  // Floats are cleaned but not evaluated: underscores go from the whole, fraction and exponent
  // parts, and the exponent stays as written.
  EXPECT_EQ(syntax::get<LitFloat>(lit("1_0.2_5e1_0f64").value).base10_digits(), "10.25e10");
  EXPECT_EQ(syntax::get<LitFloat>(lit("1_0.2_5e1_0f64").value).suffix(), "f64");
}

TEST(LitValue, MalformedValuesGiveSpannedErrors) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {R"("\q")", "unknown character escape in literal"},
      {R"("\x80")", "out of range hex escape in literal"},
      {R"("\u{110000}")", "invalid unicode escape in literal"},
      {R"("\u{D800}")", "invalid unicode escape in literal"},
      {R"(b"\u{41}")", "unicode escape in byte literal"},
      {R"(c"a\0")", "null character in C string literal"},
      {"0b102", "invalid digit for a base 2 literal"},
  };
  for (const auto& c : cases) {
    Literal token = Literal::from_source(c.source, Span::input(7));
    // Classification sits outside the try block, so it must accept these tokens; the error is
    // expected later, when the value is decoded.
    Lit l = Lit::from_literal(token);
    try {
      syntax::visit(
          [](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            // Integers report bad digits through base10_digits, the string kinds through value.
            // Any other kind does nothing here and so ends in the failure below.
            if constexpr (std::is_same_v<X, LitInt>) {
              (void)x.base10_digits();
            } else if constexpr (std::is_same_v<X, LitStr> || std::is_same_v<X, LitByteStr> ||
                                 std::is_same_v<X, LitCStr>) {
              (void)x.value();
            }
          },
          l.value);
      // Reached when decoding returns normally; without it a row that stopped failing would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.source;
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), c.error) << c.source;
      // The span given to the token must come back in the error, even though the fault lies
      // somewhere inside the literal.
      EXPECT_EQ(e.span(), Span::input(7));
    }
  }
  EXPECT_EQ(testing::error_of<Lit>("x"), "expected literal @ 1:0");
  EXPECT_EQ(Lit::from_literal(Literal::from_source("#")).value.index(), 8u);  // verbatim
}

TEST(LitEq, ComparesTextNotSpans) {
  EXPECT_TRUE(lit("0x1") == parse_all<Lit>(lex("  0x1", "x.rs")));
  // Both literals have the value 1, but equality looks at the spelling, so a different base makes
  // them unequal.
  EXPECT_FALSE(lit("0x1") == lit("1"));
  EXPECT_FALSE(lit("true") == lit("false"));
}

}  // namespace
}  // namespace syntax
