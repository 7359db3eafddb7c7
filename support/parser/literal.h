// Small literal and key helpers of the attribute language and item conversion: integer discriminants
// (`NumericValue`), unescaping string-literal text for doc comments, computed `[Symbol.x]` keys and
// the check against text that would close a JS block comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/expr.h"
#include "syntax/span.h"

namespace parser {

// An integer literal, possibly under unary minus signs: an enum discriminant.
struct NumericValue {
  std::string digits;     // base-ten digits of the literal, no sign, suffix or `_` ("255" for `0xff`)
  bool negative = false;  // under an odd number of minus signs

  // An integer literal, or a minus applied to one (recursively), through invisible groups; none for
  // any other expression (a parenthesised literal included).
  static std::optional<NumericValue> from_expr(const syntax::Expr& expr);
  // The value as a signed 64-bit integer; none when the magnitude does not fit (so the most negative
  // value gives none too).
  std::optional<int64_t> parse() const;
  NumericValue neg() const { return {digits, !negative}; }
  NumericValue operator-() const { return neg(); }
  bool operator==(const NumericValue&) const = default;
};

// The string that the source text of a string literal denotes: one leading and one trailing `"` are
// dropped, then `\"`, `\'`, `\\`, `\n`, `\r`, `\t` and `\u{...}` are resolved. Any other escape, a
// lone trailing backslash or a malformed `\u{...}` gives none.
std::optional<std::string> try_unescape(std::string_view text);

// Reads the hex digits of a `\u{...}` escape from `rest` (positioned after `\u{`) and the character
// that ends them, advancing `rest` past both. Gives the character and that terminator; none for no
// digits, more than six, the end of the text, or a value that is no Unicode scalar value.
std::optional<std::pair<char32_t, char32_t>> unescape_unicode(std::string_view& rest);

// At least two bytes, `[` first and `]` last.
bool is_computed_key(std::string_view text);

// Nothing for a name that is no computed key, or one of the form `[Symbol.<ident>]` (ASCII letters,
// digits and `_`); otherwise throws `error::Diagnostic` at `span`, naming `context`.
void validate_computed_key(std::string_view context, std::string_view name, syntax::Span span);

// Throws "contains comment close syntax" at `span` when `text` holds `*/`.
void check_js_comment_close(std::string_view text, syntax::Span span);

}  // namespace parser
