// Error: a spanned syntax error of the lexer and the parser, possibly holding several messages.
// Rendered as `compile_error!` invocations so that the compiler reports each at its span.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "syntax/span.h"
#include "syntax/token.h"

namespace syntax {

class Error : public std::exception {
 public:
  struct Message {
    Span start;
    Span end;
    std::string text;
  };

  Error(Span span, std::string text);
  Error(Span start, Span end, std::string text);

  // Appends the messages of `other` after this error's own.
  void combine(Error other);
  const std::vector<Message>& messages() const { return messages_; }
  // The first message; what `what()` returns.
  const std::string& text() const { return messages_.front().text; }
  Span span() const { return messages_.front().start; }
  const char* what() const noexcept override { return messages_.front().text.c_str(); }

  // `compile_error ! { "text" }` for each message: the identifier at the start span, the brace group
  // at the end span.
  TokenStream to_compile_error() const;

 private:
  std::vector<Message> messages_;
};

// Appends `compile_error ! { "text" }` with the identifier at `start` and the braces at `end`.
void append_compile_error(TokenStream& out, Span start, Span end, std::string_view text);

}  // namespace syntax
