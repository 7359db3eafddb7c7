// Literal and key helpers: discriminant values, string-literal unescaping, computed keys, the JS
// comment-close check.
#include "support/parser/literal.h"

#include <limits>

#include "shared/utf8.h"
#include "support/error/diagnostic.h"
#include "syntax/lit.h"

namespace parser {

namespace {

// The expression inside any number of invisible groups.
const syntax::Expr& unwrap_groups(const syntax::Expr& expr) {
  // Walks down with a pointer instead of copying, so the result refers into `expr` and lives only
  // as long as it does.
  const syntax::Expr* e = &expr;
  while (auto* group = syntax::get_if<syntax::ExprGroup>(&e->value)) e = &*group->expr;
  return *e;
}

// Returns 0 to 15, or -1 for any other character. `unescape_unicode` relies on the negative value
// to notice the end of the digits.
int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The next character of `rest`, consumed; an invalid byte reads as U+FFFD.
char32_t take_char(std::string_view& rest) {
  // Callers check that `rest` is not empty first. At least one byte is removed even when the
  // decoder reports length 0, so loops built on this always advance.
  shared::utf8::Decoded d = shared::utf8::decode(rest, 0);
  rest.remove_prefix(d.len == 0 ? 1 : d.len);
  return d.cp;
}

bool is_ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Recurses through minus signs and flips the sign once for each on the way back: `-5` gives digits
// "5" with `negative` set, and `- -5` gives "5" with it clear. A minus over something that is no
// integer literal falls through to the final empty result.
std::optional<NumericValue> NumericValue::from_expr(const syntax::Expr& expr) {
  const syntax::Expr& e = unwrap_groups(expr);
  if (auto* lit = syntax::get_if<syntax::ExprLit>(&e.value)) {
    if (auto* int_lit = syntax::get_if<syntax::LitInt>(&lit->lit.value)) return NumericValue{int_lit->base10_digits(), false};
    return std::nullopt;
  }
  if (auto* unary = syntax::get_if<syntax::ExprUnary>(&e.value)) {
    if (unary->op.kind != syntax::UnOpKind::Neg) return std::nullopt;
    if (auto inner = from_expr(*unary->expr)) return inner->neg();
  }
  return std::nullopt;
}

std::optional<int64_t> NumericValue::parse() const {
  // The digits read as a signed decimal number; a leading `-` (a negative literal token made by a
  // macro) is part of them.
  std::string_view text = digits;
  // This sign is separate from `negative`, and the two combine: digits "-5" with `negative` set
  // give 5.
  bool minus = !text.empty() && text.front() == '-';
  if (minus) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The negative range reaches one further than the positive one: 9223372036854775808 is allowed
  // after a `-`, and 9223372036854775807 is the limit without it.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (minus ? 1 : 0);
  uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot pass the limit. With limit 9223372036854775807
    // and 922337203685477580 read so far, a next digit 7 compares against 922337203685477580 and
    // passes, while 8 compares against 922337203685477579 and fails.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // Subtracting in unsigned arithmetic is well defined even for a magnitude of 2^63, whose
  // negation as a signed value would overflow.
  int64_t value = minus ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (!negative) return value;
  // The minimum has no positive counterpart in 64 bits, so negating it would be signed overflow.
  if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return -value;
}

// For `41}` the value goes 4, then 4 * 16 + 1 = 65, and the result is `A` with `}` as terminator.
// The terminator is returned unchecked; the caller decides whether it is the right one.
std::optional<std::pair<char32_t, char32_t>> unescape_unicode(std::string_view& rest) {
  uint32_t value = 0;
  for (int count = 0;; ++count) {
    if (rest.empty()) return std::nullopt;
    char32_t c = take_char(rest);
    int digit = hex_digit(c);
    // Six hex digits at most keep `value` below 2^24, so it cannot overflow. A seventh digit
    // matches neither branch and ends in the empty result.
    if (digit >= 0 && count < 6) {
      value = value * 16 + static_cast<uint32_t>(digit);
      continue;
    }
    if (digit < 0 && count >= 1) {
      // Surrogates and values above 0x10FFFF have no character and are refused.
      bool scalar = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
      if (!scalar) return std::nullopt;
      return std::pair{static_cast<char32_t>(value), c};
    }
    return std::nullopt;
  }
}

// Plain text is copied byte by byte, which keeps multi-byte UTF-8 intact, since none of its bytes
// can equal a backslash. Only the character after a backslash is decoded as a whole.
std::optional<std::string> try_unescape(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char c = text.front();
    text.remove_prefix(1);
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (text.empty()) return std::nullopt;
    char32_t escaped = take_char(text);
    switch (escaped) {
      case '"':
      case '\'':
      case '\\': out.push_back(static_cast<char>(escaped)); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        if (text.empty() || text.front() != '{') return std::nullopt;
        text.remove_prefix(1);
        auto decoded = unescape_unicode(text);
        if (!decoded) return std::nullopt;
        shared::utf8::append(out, decoded->first);
        if (decoded->second != '}') return std::nullopt;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

bool is_computed_key(std::string_view text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

// For `[Symbol.iterator]` the inner text is `Symbol.iterator`, and the loop checks `iterator`.
// `[Symbol.]` fails because nothing follows the dot, and `[]` because the prefix is absent.
void validate_computed_key(std::string_view context, std::string_view name, syntax::Span span) {
  if (!is_computed_key(name)) return;
  constexpr std::string_view kSymbol = "Symbol.";
  std::string_view inner = name.substr(1, name.size() - 2);
  bool valid = inner.starts_with(kSymbol) && inner.size() > kSymbol.size();
  // When the prefix test has failed, the substring starts at the end and is empty. Using the
  // prefix length there would make `substr` throw on a shorter inner text.
  for (char c : inner.substr(valid ? kSymbol.size() : inner.size())) valid = valid && is_ascii_word(c);
  if (valid) return;
  throw error::Diagnostic::span_error(
      span, "the only computed-key form supported in `" + std::string(context) + "` is `\"[Symbol.<ident>]\"`");
}

void check_js_comment_close(std::string_view text, syntax::Span span) {
  if (text.find("*/") != std::string_view::npos) throw error::Diagnostic::span_error(span, "contains comment close syntax");
}

}  // namespace parser
