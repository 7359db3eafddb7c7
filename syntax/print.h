// The printer: tokens to text with one stable spacing rule (one space between trees, none after a
// joint punctuation character that another follows). Lexing the text gives back the same tokens.
// Used for hashes, for the bridge's text runs and for test output.
#pragma once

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
  void printed(std::string_view text, const TokenTree& last);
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
    if (text.size() <= 16) {
      for (char c : text) *at++ = c;
    } else {
      copy(at, text);
    }
    used_ += text.size();
  }
  static void copy(char* at, std::string_view text);
  // Writes the space owed before a token that starts with `first`. A joint `/` still gets one before
  // `/` or `*`, which would otherwise start a comment.
  void begin_token(char first) {
    if (space_ || (joint_slash_ && (first == '/' || first == '*'))) put(' ');
    space_ = false;
    joint_slash_ = false;
  }
  void after(const TokenTree& last);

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
