// The lexer: Rust source text (edition 2021) to token trees in one pass over the bytes, with an explicit
// stack of open groups. Tokens come out as the compiler hands them to a macro: one punctuation token per
// character, lifetimes as `'` and an identifier, doc comments as `#[doc = "..."]`.
#include "syntax/lex.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shared/unicode.h"
#include "shared/utf8.h"

namespace syntax {
namespace {

// Raw strings may be delimited by up to this many `#`.
constexpr size_t kMaxRawHashes = 255;

// Stands for the end of the text where a character is expected; no predicate below accepts it.
constexpr char32_t kEof = 0x110000;

constexpr bool is_punct_char(int c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-': case '*': case '/': case '%':
    case '^': case '&': case '|': case '@': case '.': case ',': case ';': case ':': case '#': case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

constexpr bool is_dec_digit(char32_t c) { return c >= '0' && c <= '9'; }

constexpr bool is_hex_digit(char32_t c) {
  return is_dec_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr uint32_t hex_value(char32_t c) {
  return is_dec_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool is_id_start(char32_t c) {
  if (c < 0x80) return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c != kEof && shared::unicode::is_xid_start(c);
}

// Zero-width joiners are XID_Continue in recent Unicode versions but not allowed in Rust identifiers.
bool is_id_continue(char32_t c) {
  if (c < 0x80) return c == '_' || is_dec_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c != kEof && c != 0x200C && c != 0x200D && shared::unicode::is_xid_continue(c);
}

// Pattern_White_Space.
constexpr bool is_whitespace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0x200E: case 0x200F: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

// A character as the compiler shows it in a message: printable ASCII as itself, anything else escaped
// (`\n`, `\u{a0}`).
std::string escaped_char(char32_t c) {
  std::string out;
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
    return out;
  }
  switch (c) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out = "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    uint32_t digit = (c >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out += kHex[digit];
      started = true;
    }
  }
  out += '}';
  return out;
}

// The string literal that holds a doc comment's text, escaped as the compiler writes it.
std::string doc_literal_text(std::string_view text) { return std::string(Literal::string(text).text()); }

// What a literal's content may hold; decides which escapes and characters are allowed.
enum class Mode : uint8_t { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

constexpr bool is_byte_mode(Mode m) { return m == Mode::Byte || m == Mode::ByteStr || m == Mode::RawByteStr; }

struct Cp {
  char32_t c;
  size_t len;  // 0 at the end of the text
};

class Lexer {
 public:
  Lexer(std::string_view source, std::string_view file, std::optional<Span> fixed)
      : file_(file), fixed_(fixed) {
    if (source.find("\r\n") != std::string_view::npos) {
      // The compiler reads source files with CRLF turned into LF; literals and doc comments see LF.
      normalized_.reserve(source.size());
      for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        normalized_ += source[i];
      }
      src_ = normalized_;
    } else {
      src_ = source;
    }
  }

  TokenStream run();

 private:
  struct Frame {
    TokenStream stream;
    Span span;
    char close;
    Delimiter delimiter;
  };

  // ---- Reading -------------------------------------------------------------------------------------

  // The byte at `p`, or -1 at the end.
  int at(size_t p) const { return p < src_.size() ? static_cast<unsigned char>(src_[p]) : -1; }

  // The character at `p` (the text is valid UTF-8 by then), or kEof.
  Cp peek(size_t p) const {
    if (p >= src_.size()) return {kEof, 0};
    auto b = static_cast<unsigned char>(src_[p]);
    if (b < 0x80) return {b, 1};
    auto d = shared::utf8::decode(src_, p);
    return {d.cp, d.len};
  }

  size_t eat_id_continue(size_t p) const {
    for (Cp c = peek(p); is_id_continue(c.c); c = peek(p)) p += c.len;
    return p;
  }

  // ---- Locations -----------------------------------------------------------------------------------

  Span span_at(size_t p) {
    if (fixed_) return *fixed_;
    if (p < loc_pos_) {  // only error paths look back; count again from the start
      loc_pos_ = loc_begin_;
      loc_line_ = 1;
      loc_col_ = 0;
    }
    for (; loc_pos_ < p; ++loc_pos_) {
      auto b = static_cast<unsigned char>(src_[loc_pos_]);
      if (b == '\n') {
        ++loc_line_;
        loc_col_ = 0;
      } else if ((b & 0xC0) != 0x80) {
        ++loc_col_;
      }
    }
    return Span::lexed(file_, loc_line_, loc_col_);
  }

  [[noreturn]] void fail(size_t p, std::string message) { throw Error(span_at(p), std::move(message)); }

  // ---- Output --------------------------------------------------------------------------------------

  void push(TokenTree tree) { frames_.back().stream.push(std::move(tree)); }

  void push_literal(size_t start, Span span) {
    push(Literal::from_source(src_.substr(start, pos_ - start), span));
  }

  // ---- Tokens --------------------------------------------------------------------------------------

  void check_utf8();
  void open_group(char close, Delimiter delimiter);
  void close_group(char close);
  void punct();
  void line_comment();
  void block_comment();
  void doc_comment(size_t start, std::string_view text, bool inner, bool block);
  void ident();
  void raw_ident();
  void quote();
  void single_quoted(size_t prefix, Mode mode);
  void double_quoted(size_t prefix, Mode mode);
  void raw_string(size_t prefix, Mode mode);
  void number();

  bool scan_single_quoted(size_t& p) const;
  size_t eat_suffix(size_t p);
  void check_content(size_t start, size_t begin, size_t end, Mode mode);
  size_t check_escape(size_t p, size_t end, Mode mode);

  std::string_view src_;
  std::string normalized_;
  std::string_view file_;
  std::optional<Span> fixed_;
  size_t pos_ = 0;
  std::vector<Frame> frames_;
  Symbol doc_ = Symbol("doc");

  // Location cursor: the line and column of byte `loc_pos_`.
  size_t loc_begin_ = 0;
  size_t loc_pos_ = 0;
  uint32_t loc_line_ = 1;
  uint32_t loc_col_ = 0;
};

void Lexer::check_utf8() {
  if (shared::utf8::is_valid(src_)) return;
  size_t p = 0;
  while (p < src_.size()) {
    if (static_cast<unsigned char>(src_[p]) < 0x80) {
      ++p;
      continue;
    }
    auto d = shared::utf8::decode(src_, p);
    if (!d.valid) fail(p, "stream did not contain valid UTF-8");
    p += d.len;
  }
}

TokenStream Lexer::run() {
  if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = loc_begin_ = loc_pos_ = 3;  // byte order mark
  check_utf8();
  frames_.push_back(Frame{TokenStream(), Span(), 0, Delimiter::None});

  while (pos_ < src_.size()) {
    const int b = at(pos_);
    switch (b) {
      case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        ++pos_;
        break;
      case '/':
        if (at(pos_ + 1) == '/') {
          line_comment();
        } else if (at(pos_ + 1) == '*') {
          block_comment();
        } else {
          punct();
        }
        break;
      case '(': open_group(')', Delimiter::Parenthesis); break;
      case '[': open_group(']', Delimiter::Bracket); break;
      case '{': open_group('}', Delimiter::Brace); break;
      case ')': case ']': case '}': close_group(static_cast<char>(b)); break;
      case '\'': quote(); break;
      case '"': double_quoted(/*prefix=*/0, Mode::Str); break;
      case 'r':
        if (at(pos_ + 1) == '#' && is_id_start(peek(pos_ + 2).c)) {
          raw_ident();
        } else if (at(pos_ + 1) == '#' || at(pos_ + 1) == '"') {
          raw_string(/*prefix=*/1, Mode::RawStr);
        } else {
          ident();
        }
        break;
      case 'b':
        if (at(pos_ + 1) == '\'') {
          single_quoted(/*prefix=*/1, Mode::Byte);
        } else if (at(pos_ + 1) == '"') {
          double_quoted(/*prefix=*/1, Mode::ByteStr);
        } else if (at(pos_ + 1) == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')) {
          raw_string(/*prefix=*/2, Mode::RawByteStr);
        } else {
          ident();
        }
        break;
      case 'c':
        if (at(pos_ + 1) == '"') {
          double_quoted(/*prefix=*/1, Mode::CStr);
        } else if (at(pos_ + 1) == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')) {
          raw_string(/*prefix=*/2, Mode::RawCStr);
        } else {
          ident();
        }
        break;
      default:
        if (is_dec_digit(b)) {
          number();
        } else if (is_punct_char(b)) {
          punct();
        } else {
          Cp c = peek(pos_);
          if (is_whitespace(c.c)) {
            pos_ += c.len;
          } else if (is_id_start(c.c)) {
            ident();
          } else {
            fail(pos_, "unknown start of token: " + escaped_char(c.c));
          }
        }
    }
  }

  if (frames_.size() > 1) throw Error(frames_.back().span, "this file contains an unclosed delimiter");
  return std::move(frames_.front().stream);
}

// ---- Groups and punctuation ------------------------------------------------------------------------

void Lexer::open_group(char close, Delimiter delimiter) {
  if (frames_.size() > kMaxGroupNesting) {
    fail(pos_, "delimiters nested too deeply (more than " + std::to_string(kMaxGroupNesting) + " levels)");
  }
  frames_.push_back(Frame{TokenStream(), span_at(pos_), close, delimiter});
  ++pos_;
}

void Lexer::close_group(char close) {
  if (frames_.size() == 1) fail(pos_, std::string("unexpected closing delimiter: `") + close + "`");
  if (frames_.back().close != close) fail(pos_, std::string("mismatched closing delimiter: `") + close + "`");
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  push(Group(frame.delimiter, std::move(frame.stream), frame.span));
  ++pos_;
}

// Joint when the next token is punctuation right after this one. A comment, a lifetime or a character
// literal that follows does not count.
void Lexer::punct() {
  const int next = at(pos_ + 1);
  bool joint = is_punct_char(next) && !(next == '/' && (at(pos_ + 2) == '/' || at(pos_ + 2) == '*'));
  push(Punct(src_[pos_], joint ? Spacing::Joint : Spacing::Alone, span_at(pos_)));
  ++pos_;
}

// ---- Comments --------------------------------------------------------------------------------------

// `//!` is an inner doc comment, `///` an outer one; `////` and more is a plain comment.
void Lexer::line_comment() {
  const size_t start = pos_;
  size_t end = src_.find('\n', start);
  if (end == std::string_view::npos) end = src_.size();
  pos_ = end;
  const int third = at(start + 2);
  const bool inner = third == '!';
  const bool outer = third == '/' && at(start + 3) != '/';
  if (inner || outer) doc_comment(start, src_.substr(start + 3, end - start - 3), inner, /*block=*/false);
}

// `/*!` is an inner doc comment, `/**` an outer one unless `/**/` or `/***`. Block comments nest.
void Lexer::block_comment() {
  const size_t start = pos_;
  const int third = at(start + 2);
  const bool inner = third == '!';
  const bool outer = third == '*' && at(start + 3) != '*' && at(start + 3) != '/';
  size_t depth = 1;
  size_t p = start + 2;
  while (depth > 0) {
    if (p >= src_.size()) {
      fail(start, inner || outer ? "unterminated block doc-comment" : "unterminated block comment");
    }
    const char c = src_[p];
    if (c == '/' && at(p + 1) == '*') {
      ++depth;
      p += 2;
    } else if (c == '*' && at(p + 1) == '/') {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  pos_ = p;
  if (inner || outer) doc_comment(start, src_.substr(start + 3, p - start - 5), inner, /*block=*/true);
}

void Lexer::doc_comment(size_t start, std::string_view text, bool inner, bool block) {
  const Span span = span_at(start);
  if (size_t cr = text.find('\r'); cr != std::string_view::npos) {
    fail(start + 3 + cr, block ? "bare CR not allowed in block doc-comment" : "bare CR not allowed in doc-comment");
  }
  push(Punct('#', Spacing::Alone, span));
  if (inner) push(Punct('!', Spacing::Alone, span));
  TokenStream attr;
  attr.reserve(3);
  attr.push(make_unchecked_ident(doc_, /*raw=*/false, span));
  attr.push(Punct('=', Spacing::Alone, span));
  attr.push(Literal::from_source(doc_literal_text(text), span));
  push(Group(Delimiter::Bracket, std::move(attr), span));
}

// ---- Identifiers and lifetimes ---------------------------------------------------------------------

// An identifier or keyword. One directly followed by `#`, `"` or `'` is a reserved prefix (other than
// the literal prefixes `r`, `b`, `br`, `c`, `cr`, which never get here).
void Lexer::ident() {
  const size_t start = pos_;
  const Span span = span_at(start);
  const size_t end = eat_id_continue(start + peek(start).len);
  const int next = at(end);
  if (next == '#' || next == '"' || next == '\'') {
    fail(start, "prefix `" + std::string(src_.substr(start, end - start)) + "` is unknown");
  }
  push(make_unchecked_ident(Symbol(src_.substr(start, end - start)), /*raw=*/false, span));
  pos_ = end;
}

bool can_be_raw(std::string_view name) {
  return name != "_" && name != "crate" && name != "self" && name != "super" && name != "Self";
}

void Lexer::raw_ident() {
  const size_t start = pos_;
  const Span span = span_at(start);
  const size_t end = eat_id_continue(start + 2 + peek(start + 2).len);
  const std::string_view name = src_.substr(start + 2, end - start - 2);
  if (!can_be_raw(name)) fail(start, "`" + std::string(name) + "` cannot be a raw identifier");
  push(make_unchecked_ident(Symbol(name), /*raw=*/true, span));
  pos_ = end;
}

// A `'` starts a lifetime (`'a`, `'r#a`) or a character literal (`'a'`, `'\n'`). Both parts of a
// lifetime get its span.
void Lexer::quote() {
  const size_t start = pos_;
  const Cp first = peek(start + 1);
  const Cp second = peek(start + 1 + first.len);
  const bool can_be_lifetime = second.c != '\'' && (is_id_start(first.c) || is_dec_digit(first.c));
  if (!can_be_lifetime) {
    single_quoted(/*prefix=*/0, Mode::Char);
    return;
  }
  const Span span = span_at(start);

  if (first.c == 'r' && second.c == '#' && is_id_start(peek(start + 3).c)) {
    const size_t end = eat_id_continue(start + 3 + peek(start + 3).len);
    const std::string_view name = src_.substr(start + 3, end - start - 3);
    if (!can_be_raw(name)) fail(start, "`" + std::string(name) + "` cannot be a raw lifetime");
    push(Punct('\'', Spacing::Joint, span));
    push(make_unchecked_ident(Symbol(name), /*raw=*/true, span));
    pos_ = end;
    return;
  }

  const bool starts_with_number = is_dec_digit(first.c);
  const size_t end = eat_id_continue(start + 1 + first.len);
  if (at(end) == '\'') {
    // `'ab'`: a character literal with too many characters; the content check reports it.
    pos_ = end + 1;
    check_content(start, start + 1, end, Mode::Char);
    pos_ = eat_suffix(pos_);
    push_literal(start, span);
    return;
  }
  const std::string_view name = src_.substr(start + 1, end - start - 1);
  if (at(end) == '#' && !starts_with_number) fail(start, "prefix `'" + std::string(name) + "` is unknown");
  if (starts_with_number) fail(start, "lifetimes cannot start with a number");
  push(Punct('\'', Spacing::Joint, span));
  push(make_unchecked_ident(Symbol(name), /*raw=*/false, span));
  pos_ = end;
}

// ---- Literals --------------------------------------------------------------------------------------

// Skips a single-quoted literal's content from `p` (after the quote) as the compiler does: a one
// character literal, or anything up to the closing quote that stops early at `/` or at a line break.
// On success `p` is past the closing quote.
bool Lexer::scan_single_quoted(size_t& p) const {
  const Cp first = peek(p);
  if (first.c != '\\' && peek(p + first.len).c == '\'') {
    p += first.len + 1;
    return true;
  }
  while (true) {
    const int c = at(p);
    if (c == -1 || c == '/') return false;
    if (c == '\'') {
      ++p;
      return true;
    }
    if (c == '\n' && at(p + 1) != '\'') return false;
    if (c == '\\') {
      ++p;
      p += peek(p).len;
    } else {
      p += peek(p).len;
    }
  }
}

void Lexer::single_quoted(size_t prefix, Mode mode) {
  const size_t start = pos_;
  const Span span = span_at(start);
  size_t p = start + prefix + 1;
  if (!scan_single_quoted(p)) {
    fail(start, mode == Mode::Byte ? "unterminated byte constant" : "unterminated character literal");
  }
  pos_ = p;
  check_content(start, start + prefix + 1, p - 1, mode);
  pos_ = eat_suffix(pos_);
  push_literal(start, span);
}

void Lexer::double_quoted(size_t prefix, Mode mode) {
  const size_t start = pos_;
  const Span span = span_at(start);
  size_t p = start + prefix + 1;
  while (true) {
    const int c = at(p);
    if (c == -1) {
      fail(start, mode == Mode::Str       ? "unterminated double quote string"
                  : mode == Mode::ByteStr ? "unterminated double quote byte string"
                                          : "unterminated C string");
    }
    ++p;
    if (c == '"') break;
    if (c == '\\' && (at(p) == '\\' || at(p) == '"')) ++p;
  }
  pos_ = p;
  check_content(start, start + prefix + 1, p - 1, mode);
  pos_ = eat_suffix(pos_);
  push_literal(start, span);
}

void Lexer::raw_string(size_t prefix, Mode mode) {
  const size_t start = pos_;
  const Span span = span_at(start);
  size_t p = start + prefix;
  size_t hashes = 0;
  while (at(p) == '#') {
    ++hashes;
    ++p;
  }
  if (at(p) != '"') {
    if (p >= src_.size()) fail(start, "unterminated raw string");
    std::string bad;
    shared::utf8::append(bad, peek(p).c);
    fail(p, "found invalid character; only `#` is allowed in raw string delimitation: " + bad);
  }
  const size_t content = ++p;
  size_t content_end;
  while (true) {
    const size_t quote = src_.find('"', p);
    if (quote == std::string_view::npos) fail(start, "unterminated raw string");
    p = quote + 1;
    size_t closing = 0;
    while (closing < hashes && at(p) == '#') {
      ++closing;
      ++p;
    }
    if (closing == hashes) {
      content_end = quote;
      break;
    }
  }
  if (hashes > kMaxRawHashes) {
    fail(start, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                    std::to_string(hashes));
  }
  pos_ = p;
  check_content(start, content, content_end, mode);
  pos_ = eat_suffix(pos_);
  push_literal(start, span);
}

// An integer or a float, as the compiler splits them: `1.` is a float unless another `.`, an
// identifier or `_` follows (`1..2`, `1.foo`); an exponent needs a digit; any identifier is a suffix.
void Lexer::number() {
  const size_t start = pos_;
  const Span span = span_at(start);
  enum class Base : uint8_t { Decimal, Binary, Octal, Hexadecimal } base = Base::Decimal;
  auto eat_digits = [this](size_t& q, bool hex) {
    bool any = false;
    for (int c = at(q); c == '_' || (hex ? is_hex_digit(c) : is_dec_digit(c)); c = at(q)) {
      any |= c != '_';
      ++q;
    }
    return any;
  };
  auto eat_exponent = [&](size_t& q) {
    if (at(q) == '+' || at(q) == '-') ++q;
    return eat_digits(q, /*hex=*/false);
  };

  size_t p = start + 1;
  bool empty_int = false;
  bool is_float = false;
  bool empty_exponent = false;
  bool more = true;  // whether a fraction or an exponent may follow
  if (src_[start] == '0') {
    switch (at(p)) {
      case 'b':
      case 'o':
      case 'x': {
        const bool hex = at(p) == 'x';
        base = hex ? Base::Hexadecimal : at(p) == 'b' ? Base::Binary : Base::Octal;
        ++p;
        if (!eat_digits(p, hex)) {
          empty_int = true;
          more = false;
        }
        break;
      }
      case '.': case 'e': case 'E':
        break;
      default:
        if (at(p) == '_' || is_dec_digit(at(p))) {
          eat_digits(p, /*hex=*/false);
        } else {
          more = false;
        }
    }
  } else {
    eat_digits(p, /*hex=*/false);
  }
  if (more) {
    if (at(p) == '.' && at(p + 1) != '.' && !is_id_start(peek(p + 1).c)) {
      ++p;
      is_float = true;
      if (is_dec_digit(at(p))) {
        eat_digits(p, /*hex=*/false);
        if (at(p) == 'e' || at(p) == 'E') {
          ++p;
          empty_exponent = !eat_exponent(p);
        }
      }
    } else if (at(p) == 'e' || at(p) == 'E') {
      ++p;
      is_float = true;
      empty_exponent = !eat_exponent(p);
    }
  }
  const size_t suffix = p;
  pos_ = eat_suffix(p);

  if (empty_int) fail(start, "no valid digits found for number");
  if (is_float) {
    if (empty_exponent) fail(start, "expected at least one digit in exponent");
    if (base != Base::Decimal) {
      fail(start, std::string(base == Base::Hexadecimal ? "hexadecimal" : base == Base::Octal ? "octal" : "binary") +
                      " float literal is not supported");
    }
  } else if (base == Base::Binary || base == Base::Octal) {
    const char max = base == Base::Binary ? '1' : '7';
    for (size_t q = start + 2; q < suffix; ++q) {
      if (src_[q] != '_' && src_[q] > max) {
        fail(q, std::string("invalid digit for a base ") + (base == Base::Binary ? "2" : "8") + " literal");
      }
    }
  }
  push_literal(start, span);
}

// A literal's suffix: any identifier but `_`. Returns the end of the literal.
size_t Lexer::eat_suffix(size_t p) {
  const Cp c = peek(p);
  if (!is_id_start(c.c)) return p;
  const size_t end = eat_id_continue(p + c.len);
  if (end == p + 1 && src_[p] == '_') fail(p, "underscore literal suffix is not allowed");
  return end;
}

// Checks the content [begin, end) of the literal at `start`: its escapes and the characters that its
// kind does not allow. Values are not computed.
void Lexer::check_content(size_t start, size_t begin, size_t end, Mode mode) {
  const bool byte = is_byte_mode(mode);
  if (mode == Mode::Char || mode == Mode::Byte) {
    if (begin == end) fail(start, "empty character literal");
    const Cp c = peek(begin);
    size_t p = begin + c.len;
    if (c.c == '\\') {
      p = check_escape(begin, end, mode);
    } else if (c.c == '\n' || c.c == '\t' || c.c == '\'' || c.c == '\r') {
      fail(begin, std::string(byte ? "byte" : "character") + " constant must be escaped: `" + escaped_char(c.c) + "`");
    } else if (byte && c.c >= 0x80) {
      fail(begin, "non-ASCII character in byte literal");
    }
    if (p != end) fail(start, "character literal may only contain one codepoint");
    return;
  }

  const bool raw = mode == Mode::RawStr || mode == Mode::RawByteStr || mode == Mode::RawCStr;
  const bool c_string = mode == Mode::CStr || mode == Mode::RawCStr;
  size_t p = begin;
  while (p < end) {
    const auto b = static_cast<unsigned char>(src_[p]);
    if (b == '\\' && !raw) {
      if (at(p + 1) == '\n') {  // line continuation: skips the line break and the spaces after it
        p += 2;
        while (p < end && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\n' || src_[p] == '\r')) {
          // The compiler accepts a CR here, but CR LF would read as LF when the printed text is lexed
          // again, changing the literal.
          if (src_[p] == '\r' && at(p + 1) == '\n') fail(p, "bare CR not allowed in string, use `\\r` instead");
          ++p;
        }
      } else {
        p = check_escape(p, end, mode);
      }
      continue;
    }
    if (b == '\r') fail(p, raw ? "bare CR not allowed in raw string" : "bare CR not allowed in string, use `\\r` instead");
    if (b >= 0x80 && byte) {
      fail(p, raw ? "non-ASCII character in raw byte string literal" : "non-ASCII character in byte string literal");
    }
    if (b == 0 && c_string) fail(p, "null characters in C string literals are not supported");
    ++p;
  }
}

// Checks the escape at `p` (a backslash) that ends by `end`; returns the position after it.
size_t Lexer::check_escape(size_t p, size_t end, Mode mode) {
  const bool byte = is_byte_mode(mode);
  const bool c_string = mode == Mode::CStr;
  auto nul = [&] { fail(p, "null characters in C string literals are not supported"); };
  if (p + 1 >= end) fail(p, "invalid trailing slash in literal");
  const Cp c = peek(p + 1);
  switch (c.c) {
    case '"': case '\'': case 'n': case 'r': case 't': case '\\':
      return p + 2;
    case '0':
      if (c_string) nul();
      return p + 2;
    case 'x': {
      uint32_t value = 0;
      for (size_t q = p + 2; q < p + 4; ++q) {
        if (q >= end) fail(p, "numeric character escape is too short");
        const Cp d = peek(q);
        if (!is_hex_digit(d.c)) fail(q, "invalid character in numeric character escape: `" + escaped_char(d.c) + "`");
        value = value * 16 + hex_value(d.c);
      }
      if (value > 0x7F && (mode == Mode::Char || mode == Mode::Str)) fail(p, "out of range hex escape");
      if (value == 0 && c_string) nul();
      return p + 4;
    }
    case 'u': {
      size_t q = p + 2;
      if (q >= end || src_[q] != '{') fail(p, "incorrect unicode escape sequence");
      ++q;
      if (q >= end) fail(p, "unterminated unicode escape");
      Cp d = peek(q);
      if (d.c == '_') fail(q, "invalid start of unicode escape: `_`");
      if (d.c == '}') fail(p, "empty unicode escape");
      if (!is_hex_digit(d.c)) fail(q, "invalid character in unicode escape: `" + escaped_char(d.c) + "`");
      uint32_t value = hex_value(d.c);
      size_t digits = 1;
      while (true) {
        q += d.len;
        if (q >= end) fail(p, "unterminated unicode escape");
        d = peek(q);
        if (d.c == '_') continue;
        if (d.c == '}') break;
        if (!is_hex_digit(d.c)) fail(q, "invalid character in unicode escape: `" + escaped_char(d.c) + "`");
        if (++digits <= 6) value = value * 16 + hex_value(d.c);
      }
      if (digits > 6) fail(p, "overlong unicode escape");
      if (byte) fail(p, "unicode escape in byte string");
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) fail(p, "invalid unicode character escape");
      if (value == 0 && c_string) nul();
      return q + 1;
    }
    default:
      fail(p, std::string("unknown ") + (byte ? "byte" : "character") + " escape: `" + escaped_char(c.c) + "`");
  }
}

}  // namespace

TokenStream lex(std::string_view source, std::string_view file) {
  return Lexer(source, file, std::nullopt).run();
}

TokenStream lex_with_span(std::string_view source, Span span) {
  return Lexer(source, "", span).run();
}

}  // namespace syntax
