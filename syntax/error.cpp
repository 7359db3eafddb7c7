// Spanned syntax errors and their rendering as `compile_error!`.
#include "syntax/error.h"

namespace syntax {

// A one-span error uses the same span for both ends, so its identifier and its braces are reported
// at the same place.
Error::Error(Span span, std::string text) : Error(span, span, std::move(text)) {}

Error::Error(Span start, Span end, std::string text) {
  // Each constructor adds one message, and `messages_` is never cleared, so the accessors in the
  // header that call `front()` can rely on one being there.
  messages_.push_back(Message{start, end, std::move(text)});
}

void Error::combine(Error other) {
  for (auto& m : other.messages_) messages_.push_back(std::move(m));
}

void append_compile_error(TokenStream& out, Span start, Span end, std::string_view text) {
  out.push(Ident("compile_error", start));
  out.push(Punct('!', Spacing::Alone, Span::call_site()));
  out.push(Group(Delimiter::Brace, TokenStream{Literal::string(text)}, end));
}

TokenStream Error::to_compile_error() const {
  TokenStream out;
  for (const auto& m : messages_) append_compile_error(out, m.start, m.end, m.text);
  return out;
}

}  // namespace syntax
