// Literal nodes: classifying literal tokens, decoding their values (escapes, raw strings, bases), and
// printing them back.
#include "syntax/lit.h"

#include <algorithm>
#include <optional>

#include "shared/utf8.h"
#include "syntax/quote.h"

namespace syntax {

// Sorts a literal token's text into a kind, decodes its value on demand and wraps the token in the
// matching alternative of `Lit`. The nodes other than `LitBool` store just the token, so `split`
// runs again for each classification, value or suffix request. A value request goes through
// `expect`, which checks the kind, and for quoted forms on to `unescape`. Integers become decimal
// text of any length, which `parse_int_text` then fits into a fixed width. Text that no form
// accepts is not an error when classified: `from_literal` keeps it as a plain `Literal`.
Lit::Lit(const Lit& other) = default;
Lit::Lit(Lit&& other) noexcept = default;
Lit& Lit::operator=(const Lit& other) {
  // The copy is made before the old value is touched, so a copy that throws leaves this node as it
  // was. The temporary picks the move assignment below; assigning `other` itself would call this
  // operator again without end.
  if (this != &other) *this = Lit(other);
  return *this;
}
Lit& Lit::operator=(Lit&& other) noexcept = default;
Lit::~Lit() = default;

namespace {

enum class Kind { Str, ByteStr, CStr, Byte, Char, Int, Float, Unknown };

// A literal's text split into its parts.
struct Parts {
  Kind kind = Kind::Unknown;
  bool raw = false;
  // Both views point into the text given to `split` and are valid only as long as that text.
  std::string_view body;    // between the quotes; the digits of a number (`-` included)
  std::string_view suffix;  // after the closing quote or the digits
  int base = 10;            // numbers
};

bool is_ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Quoted forms after their prefix (`b`, `c`, `r`...): `text` starts at the quote or at the `#`s.
std::optional<Parts> split_quoted(std::string_view text, Kind kind, bool raw) {
  Parts p;
  p.kind = kind;
  p.raw = raw;
  if (raw) {
    // The opening `#`s are counted because the closing quote must be followed by as many. For
    // `#"a"#`, `hashes` is 1, the closing `"#` is found at index 3, and the body is the one
    // character at index 2.
    size_t hashes = 0;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    if (hashes >= text.size() || text[hashes] != '"') return std::nullopt;
    std::string closing = "\"" + std::string(hashes, '#');
    size_t end = text.rfind(closing);
    // A match at index `hashes` is the opening quote itself, so the literal is not closed.
    if (end == std::string_view::npos || end <= hashes) return std::nullopt;
    p.body = text.substr(hashes + 1, end - hashes - 1);
    p.suffix = text.substr(end + closing.size());
    return p;
  }
  char quote = text.empty() ? 0 : text[0];
  if (quote != '"' && quote != '\'') return std::nullopt;
  size_t end = text.rfind(quote);
  if (end == 0) return std::nullopt;
  p.body = text.substr(1, end - 1);
  p.suffix = text.substr(end + 1);
  return p;
}

std::optional<Parts> split_number(std::string_view text) {
  Parts p;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
  p.kind = Kind::Int;
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'o' || text[i + 1] == 'b')) {
    p.base = text[i + 1] == 'x' ? 16 : text[i + 1] == 'o' ? 8 : 2;
    // In octal and binary the scan takes all decimal digits, so that `0b12` stays one number and
    // `LitInt::base10_digits` can reject the 2 by its base.
    i += 2;
    while (i < text.size() && (text[i] == '_' || (p.base == 16 ? is_hex(text[i]) : is_digit(text[i])))) ++i;
  } else {
    while (i < text.size() && (is_digit(text[i]) || text[i] == '_')) ++i;
    // The dot belongs to the number in `1.` and `1.5`, but not before a second dot or a name, as
    // in `1..2`. There the rest begins with `.`, and the suffix test at the end refuses the text.
    if (i < text.size() && text[i] == '.' && (i + 1 >= text.size() || (text[i + 1] != '.' && !is_ident_start(text[i + 1])))) {
      p.kind = Kind::Float;
      ++i;
      while (i < text.size() && (is_digit(text[i]) || text[i] == '_')) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      // `j` looks ahead without committing: if no digit follows, as in `1em`, the `e` is left to
      // start the suffix.
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      while (j < text.size() && text[j] == '_') ++j;
      if (j < text.size() && is_digit(text[j])) {
        p.kind = Kind::Float;
        i = j;
        while (i < text.size() && (is_digit(text[i]) || text[i] == '_')) ++i;
      }
    }
  }
  p.body = text.substr(0, i);
  p.suffix = text.substr(i);
  // `3f64` has no dot or exponent, so its suffix alone makes it a float. In base 16 the `f32` of
  // `0x1f32` has already been read as digits.
  if (p.kind == Kind::Int && p.base == 10 && (p.suffix == "f32" || p.suffix == "f64")) p.kind = Kind::Float;
  if (!p.suffix.empty() && !is_ident_start(p.suffix[0])) return std::nullopt;
  return p;
}

Parts split(std::string_view text) {
  std::optional<Parts> p;
  auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
  if (starts("\"")) p = split_quoted(text, Kind::Str, false);
  else if (starts("r\"") || starts("r#")) p = split_quoted(text.substr(1), Kind::Str, true);
  else if (starts("b\"")) p = split_quoted(text.substr(1), Kind::ByteStr, false);
  else if (starts("br\"") || starts("br#")) p = split_quoted(text.substr(2), Kind::ByteStr, true);
  else if (starts("b'")) p = split_quoted(text.substr(1), Kind::Byte, false);
  else if (starts("c\"")) p = split_quoted(text.substr(1), Kind::CStr, false);
  else if (starts("cr\"") || starts("cr#")) p = split_quoted(text.substr(2), Kind::CStr, true);
  else if (starts("'")) p = split_quoted(text, Kind::Char, false);
  else p = split_number(text);
  return p ? *p : Parts{};
}

// Decodes the escapes of a quoted body. `bytes`: byte literals (`\x` up to `\xff`, no `\u`);
// `allow_nul_free`: C strings refuse NUL. Malformed escapes throw at `span`.
std::string unescape(std::string_view body, bool raw, bool bytes, bool is_cstr, Span span) {
  if (raw) return std::string(body);
  std::string out;
  out.reserve(body.size());
  auto fail = [&](const char* what) { return Error(span, what); };
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) throw fail("invalid escape in literal");
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '0': out += '\0'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 > body.size() || !is_hex(body[i]) || !is_hex(body[i + 1])) throw fail("invalid `\\x` escape in literal");
        int v = std::stoi(std::string(body.substr(i, 2)), nullptr, 16);
        // Text must stay valid UTF-8, so `\x` stops at 0x7f there; byte and C strings may hold a
        // lone byte such as 0xff.
        if (!bytes && !is_cstr && v > 0x7f) throw fail("out of range hex escape in literal");
        out += static_cast<char>(v);
        i += 2;
        break;
      }
      case 'u': {
        if (bytes) throw fail("unicode escape in byte literal");
        size_t close = body.find('}', i);
        if (i >= body.size() || body[i] != '{' || close == std::string_view::npos) throw fail("invalid unicode escape in literal");
        uint32_t cp = 0;
        size_t ndigits = 0;
        // At most six digits are let in, so `cp` stays below 2^24 and cannot overflow. Underscores
        // are skipped and not counted.
        for (size_t k = i + 1; k < close; ++k) {
          if (body[k] == '_') continue;
          if (!is_hex(body[k]) || ++ndigits > 6) throw fail("invalid unicode escape in literal");
          cp = cp * 16 + static_cast<uint32_t>(std::stoi(std::string(1, body[k]), nullptr, 16));
        }
        if (ndigits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw fail("invalid unicode escape in literal");
        shared::utf8::append(out, cp);
        i = close + 1;
        break;
      }
      case '\n':
      case '\r':
        // A line continuation: the newline and the whitespace after it are skipped.
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        break;
      default: throw fail("unknown character escape in literal");
    }
  }
  if (is_cstr && out.find('\0') != std::string::npos) throw fail("null character in C string literal");
  return out;
}

// The nodes are plain structs whose `token` can be set to any literal, so each value request
// checks the kind again instead of relying on how the node was made.
Parts expect(const Literal& token, Kind kind) {
  Parts p = split(token.text());
  if (p.kind != kind) throw Error(token.span(), "unexpected literal kind");
  return p;
}

std::vector<uint8_t> to_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

// ---- Values ----------------------------------------------------------------------------------------

std::string LitStr::value() const {
  Parts p = expect(token, Kind::Str);
  return unescape(p.body, p.raw, /*bytes=*/false, /*is_cstr=*/false, token.span());
}
std::string_view LitStr::suffix() const { return split(token.text()).suffix; }

LitStr LitStr::parse(ParseStream& input) {
  auto lit = input.cursor().literal();
  if (!lit || split(lit.token->text()).kind != Kind::Str) throw input.expected("string literal");
  input.advance_to(lit.next());
  return LitStr{*lit.token};
}

std::vector<uint8_t> LitByteStr::value() const {
  Parts p = expect(token, Kind::ByteStr);
  return to_bytes(unescape(p.body, p.raw, /*bytes=*/true, /*is_cstr=*/false, token.span()));
}
std::string_view LitByteStr::suffix() const { return split(token.text()).suffix; }

std::vector<uint8_t> LitCStr::value() const {
  Parts p = expect(token, Kind::CStr);
  return to_bytes(unescape(p.body, p.raw, /*bytes=*/false, /*is_cstr=*/true, token.span()));
}
std::string_view LitCStr::suffix() const { return split(token.text()).suffix; }

uint8_t LitByte::value() const {
  Parts p = expect(token, Kind::Byte);
  std::string v = unescape(p.body, /*raw=*/false, /*bytes=*/true, /*is_cstr=*/false, token.span());
  // Counted after decoding: `\x41` is one byte, while a non-ASCII character takes two or more and
  // is refused.
  if (v.size() != 1) throw Error(token.span(), "byte literal must hold one byte");
  return static_cast<uint8_t>(v[0]);
}
std::string_view LitByte::suffix() const { return split(token.text()).suffix; }

char32_t LitChar::value() const {
  Parts p = expect(token, Kind::Char);
  std::string v = unescape(p.body, /*raw=*/false, /*bytes=*/false, /*is_cstr=*/false, token.span());
  auto d = shared::utf8::decode(v, 0);
  if (v.empty() || !d.valid || d.len != v.size()) throw Error(token.span(), "character literal must hold one character");
  return d.cp;
}
std::string_view LitChar::suffix() const { return split(token.text()).suffix; }

std::string LitInt::base10_digits() const {
  Parts p = expect(token, Kind::Int);
  std::string_view digits = p.body;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  if (p.base != 10) digits.remove_prefix(2);
  // Little-endian decimal digits of the value, multiplied up digit by digit.
  std::vector<uint8_t> dec;
  // Tells a literal without digits, such as `0x_`, from a zero, since both leave `dec` empty.
  bool any = false;
  for (char c : digits) {
    if (c == '_') continue;
    int d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    if (d >= p.base) throw Error(token.span(), "invalid digit for a base " + std::to_string(p.base) + " literal");
    any = true;
    // Multiplying by the base and adding the digit runs from the lowest decimal place up. For
    // `0xff`, the first 15 leaves 5, 1. The second turns 5 into 5 * 16 + 15 = 95, keeping 5 and
    // carrying 9, then 1 into 25, keeping 5 and carrying 2, which is appended: 5, 5, 2 reads back
    // as 255.
    int carry = d;
    for (auto& x : dec) {
      int v = x * p.base + carry;
      x = static_cast<uint8_t>(v % 10);
      carry = v / 10;
    }
    while (carry) {
      dec.push_back(static_cast<uint8_t>(carry % 10));
      carry /= 10;
    }
  }
  if (!any) throw Error(token.span(), "no valid digits found for number");
  std::string out = negative ? "-" : "";
  // Leading zeros append nothing, so an empty `dec` after at least one digit means the value is
  // zero.
  if (dec.empty()) return out + "0";
  for (auto it = dec.rbegin(); it != dec.rend(); ++it) out += static_cast<char>('0' + *it);
  return out == "-0" ? "0" : out;
}
std::string_view LitInt::suffix() const { return split(token.text()).suffix; }

std::string LitFloat::base10_digits() const {
  Parts p = expect(token, Kind::Float);
  std::string out;
  // Sign, dot and exponent are kept: `1_0.5e3f32` gives `10.5e3`.
  for (char c : p.body) {
    if (c != '_') out += c;
  }
  return out;
}
std::string_view LitFloat::suffix() const { return split(token.text()).suffix; }

void LitBool::to_tokens(TokenStream& out) const { out.push(Ident(value ? "true" : "false", span)); }

namespace detail {
bool parse_int_text(std::string_view digits, bool is_signed, int bits, uint64_t* magnitude, bool* negative) {
  *negative = !digits.empty() && digits[0] == '-';
  if (*negative) digits.remove_prefix(1);
  uint64_t limit = bits >= 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
  // A signed type holds one more negative value than positive ones: for 8 bits the limit is 127,
  // or 128 with a `-`.
  if (is_signed) limit = (uint64_t(1) << (bits - 1)) - (*negative ? 0 : 1);
  // An unsigned type takes `-0` but no other negative. `*magnitude` is not written here, so the
  // caller must have set it to zero, as `base10_parse` does.
  if (*negative && !is_signed) return digits == "0";
  uint64_t v = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests the next step before taking it, so that `v * 10 + d` cannot wrap. With limit 255 and
    // `v` 25, a `d` of 5 gives 250 / 10 = 25 and passes; a `d` of 6 gives 24 and fails.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *magnitude = v;
  return true;
}
}  // namespace detail

// ---- Lit -------------------------------------------------------------------------------------------

Lit Lit::from_literal(const Literal& token) {
  switch (split(token.text()).kind) {
    case Kind::Str: return Lit{LitStr{token}};
    case Kind::ByteStr: return Lit{LitByteStr{token}};
    case Kind::CStr: return Lit{LitCStr{token}};
    case Kind::Byte: return Lit{LitByte{token}};
    case Kind::Char: return Lit{LitChar{token}};
    case Kind::Int: return Lit{LitInt{token}};
    case Kind::Float: return Lit{LitFloat{token}};
    case Kind::Unknown: break;
  }
  return Lit{token};
}

Span Lit::span() const {
  return syntax::visit(
      [](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        // A boolean comes from an identifier and keeps the span in a field, while a plain
        // `Literal` is itself the token.
        if constexpr (std::is_same_v<L, LitBool>) {
          return l.span;
        } else if constexpr (std::is_same_v<L, Literal>) {
          return l.span();
        } else {
          return l.token.span();
        }
      },
      value);
}

void Lit::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& l) { syntax::to_tokens(l, out); }, value);
}

Lit Lit::parse(ParseStream& input) {
  Cursor c = input.cursor();
  if (auto lit = c.literal()) {
    input.advance_to(lit.next());
    return from_literal(*lit.token);
  }
  // `true` and `false` arrive as identifiers. The raw form `r#true` is a name and not a boolean.
  if (auto id = c.ident(); id && !id.token->is_raw() && (id.token->text() == "true" || id.token->text() == "false")) {
    input.advance_to(id.next());
    return Lit{LitBool{id.token->text() == "true", id.token->span()}};
  }
  throw input.expected("literal");
}

}  // namespace syntax
