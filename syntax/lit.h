// Literal nodes of the syntax trees: strings, byte and C strings, characters, bytes, integers, floats
// and booleans, each with its decoded value. Parsing and printing are in lit.cpp.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/one_of.h"
#include "syntax/parse.h"

namespace syntax {

// A string literal, plain or raw: `"a\n"`, `r#"a"#`.
struct LitStr {
  Literal token;

  static LitStr make(std::string_view value, Span span = Span::call_site()) { return {Literal::string(value, span)}; }
  std::string value() const;  // escapes decoded
  std::string_view suffix() const;
  Span span() const { return token.span(); }
  void to_tokens(TokenStream& out) const { out.push(token); }
  static LitStr parse(ParseStream& input);
};

// A byte string literal, plain or raw: `b"a\xff"`, `br"a"`.
struct LitByteStr {
  Literal token;

  std::vector<uint8_t> value() const;
  std::string_view suffix() const;
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// A C string literal, plain or raw: `c"a"`, `cr"a"`. The value has no terminating NUL.
struct LitCStr {
  Literal token;

  std::vector<uint8_t> value() const;
  std::string_view suffix() const;
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// A byte literal: `b'a'`, `b'\x7f'`.
struct LitByte {
  Literal token;

  uint8_t value() const;
  std::string_view suffix() const;
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// A character literal: `'a'`, `'\u{1F600}'`.
struct LitChar {
  Literal token;

  char32_t value() const;
  std::string_view suffix() const;
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// An integer literal in any base, with an optional suffix: `42`, `0x_FFu8`, `1_000i64`, `-3` (a
// negative literal made by a macro).
struct LitInt {
  Literal token;

  // The value in decimal digits, of any size, `-` first if negative: "255" for `0xffu8`.
  std::string base10_digits() const;
  std::string_view suffix() const;
  // The value as `T`; "number too large to fit in target type" at the literal otherwise.
  template <std::integral T>
  T base10_parse() const;
  Span span() const { return token.span(); }
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// A floating-point literal: `1.5`, `1e10`, `2.0f32`, `3f64`.
struct LitFloat {
  Literal token;

  // The digits without `_` and suffix: "1e10", "2.0".
  std::string base10_digits() const;
  std::string_view suffix() const;
  void to_tokens(TokenStream& out) const { out.push(token); }
};

// `true` or `false`.
struct LitBool {
  bool value;
  Span span;

  void to_tokens(TokenStream& out) const;
};

// A literal of any kind. Alternatives:
//   LitStr `"a"`, LitByteStr `b"a"`, LitCStr `c"a"`, LitByte `b'a'`, LitChar `'a'`, LitInt `1u8`,
//   LitFloat `1.0`, LitBool `true`, and Verbatim (`Literal`): a literal token of no known form.
struct Lit {
  OneOf<LitStr, LitByteStr, LitCStr, LitByte, LitChar, LitInt, LitFloat, LitBool, Literal> value;

  // Copy, move and destruction are out of line (lit.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<Lit> Alternative>
  Lit(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Lit(const Lit& other);
  Lit(Lit&& other) noexcept;
  Lit& operator=(const Lit& other);
  Lit& operator=(Lit&& other) noexcept;
  ~Lit();

  // Classifies one literal token.
  static Lit from_literal(const Literal& token);
  Span span() const;
  void to_tokens(TokenStream& out) const;
  // A literal token, or `true` / `false`; "expected literal" otherwise.
  static Lit parse(ParseStream& input);
};

namespace detail {
// Reads decimal digits (an optional leading `-`); false when the value does not fit `bits` bits.
bool parse_int_text(std::string_view digits, bool is_signed, int bits, uint64_t* magnitude, bool* negative);
}  // namespace detail

template <std::integral T>
T LitInt::base10_parse() const {
  uint64_t magnitude = 0;
  bool negative = false;
  if (!detail::parse_int_text(base10_digits(), std::is_signed_v<T>, sizeof(T) * 8, &magnitude, &negative)) {
    throw Error(token.span(), "number too large to fit in target type");
  }
  return negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
}

}  // namespace syntax
