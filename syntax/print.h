// The printer: tokens to text with one stable spacing rule (one space between trees, none after a
// joint punctuation character that another follows). Lexing the text gives back the same tokens.
// Used for hashes, for the bridge's text runs and for test output.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "syntax/token.h"

namespace syntax {

// Appends trees to a string as `print` writes them, piece by piece, the spacing carried from one piece
// to the next; the string holds the text once the writer is gone (it is grown ahead while writing).
class TextWriter {
 public:
  explicit TextWriter(std::string& out);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void trees(const TokenTree* begin, const TokenTree* end);
  // `text` is what this writer wrote for consecutive trees of one stream, the last of them `last`.
  void printed(std::string_view text, const TokenTree& last) {
    if (text.empty()) return;
    begin_token(text.front());
    put(text);
    after(last);
  }
  // The pieces of `trees`, for a caller that walks the trees itself: one identifier, punctuation
  // character or literal (not a group), and the delimiters around a group's trees (none for an
  // invisible group).
  void leaf(const TokenTree& tree) {
    switch (tree.kind()) {
      case TokenTree::Kind::Ident: {
        const Ident& i = tree.ident();
        begin_token(i.is_raw() || i.text().empty() ? 'r' : i.text().front());
        if (i.is_raw()) put("r#");
        put(i.text());
        space_ = true;
        break;
      }
      case TokenTree::Kind::Punct: {
        const Punct& p = tree.punct();
        begin_token(p.as_char());
        put(p.as_char());
        after_punct(&p);
        break;
      }
      case TokenTree::Kind::Literal: {
        const std::string_view text = tree.literal().text();
        begin_token(text.empty() ? ' ' : text.front());
        put(text);
        space_ = true;
        break;
      }
      case TokenTree::Kind::Group:
        break;
    }
  }
  void open(Delimiter d) {
    if (d == Delimiter::None) return;
    begin_token(open_char(d));
    put(open_char(d));
  }
  void close(Delimiter d) {
    if (d == Delimiter::None) return;
    put(close_char(d));
    space_ = true;
    joint_slash_ = false;
  }
  // Empties the string, keeping its memory, and forgets the spacing: for one writer that writes many
  // texts one after another.
  void clear() {
    used_ = 0;
    space_ = false;
    joint_slash_ = false;
  }
  // The length of the text so far.
  size_t size() const { return used_; }
  // Where the text so far lies (valid until the next write).
  const char* data() const { return out_.data(); }

 private:
  void grow(size_t n);
  void put(char c) {
    if (used_ == out_.size()) grow(1);
    out_[used_++] = c;
  }
  void put(std::string_view text) {
    if (out_.size() - used_ < text.size()) grow(text.size());
    char* at = out_.data() + used_;
    const char* from = text.data();
    const size_t n = text.size();
    // Short texts as two copies of a fixed size that overlap in the middle: no loop and no call.
    if (n >= 8 && n <= 16) {
      std::memcpy(at, from, 8);
      std::memcpy(at + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(at, from, 4);
      std::memcpy(at + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (size_t i = 0; i < n; ++i) at[i] = from[i];
    } else {
      copy(at, text);
    }
    used_ += n;
  }
  static void copy(char* at, std::string_view text);
  static char open_char(Delimiter d) {
    switch (d) {
      case Delimiter::Parenthesis: return '(';
      case Delimiter::Brace: return '{';
      case Delimiter::Bracket: return '[';
      case Delimiter::None: break;
    }
    return 0;
  }
  static char close_char(Delimiter d) {
    switch (d) {
      case Delimiter::Parenthesis: return ')';
      case Delimiter::Brace: return '}';
      case Delimiter::Bracket: return ']';
      case Delimiter::None: break;
    }
    return 0;
  }
  // Writes the space owed before a token that starts with `first`. A joint `/` still gets one before
  // `/` or `*`, which would otherwise start a comment.
  void begin_token(char first) {
    if (space_ || (joint_slash_ && (first == '/' || first == '*'))) put(' ');
    space_ = false;
    joint_slash_ = false;
  }
  // The spacing owed after `last`, the last tree written.
  void after(const TokenTree& last) { after_punct(last.as_punct()); }
  // After punctuation `p` (null: any other token), a space unless it is joint.
  void after_punct(const Punct* p) {
    const bool joint = p && p->spacing() == Spacing::Joint;
    space_ = !joint;
    joint_slash_ = joint && p->as_char() == '/';
  }

  std::string& out_;
  size_t used_;
  bool space_ = false;        // the next token is preceded by a space
  bool joint_slash_ = false;  // the last token was a joint `/`
};

std::string print(const TokenStream& stream);
std::string print(const TokenTree& tree);
void print_to(std::string& out, const TokenStream& stream);
// The trees `[begin, end)` of one stream, appended to `out`.
void print_to(std::string& out, const TokenTree* begin, const TokenTree* end);

}  // namespace syntax
