// Diagnostic construction and rendering.
#include "support/error/diagnostic.h"

namespace error {

std::optional<std::pair<Span, Span>> extract_spans_of(const TokenStream& tokens) {
  // `front` and `back` need at least one tree, so an empty stream is answered first.
  if (tokens.empty()) return std::nullopt;
  return std::pair{tokens.front().span(), tokens.back().span()};
}

void Diagnostic::from_vec(std::vector<Diagnostic> list) {
  // An empty list returns normally, so a caller can collect failures and call this unconditionally
  // at the end.
  if (!list.empty()) throw Diagnostic(Repr(std::move(list)));
}

const char* Diagnostic::what() const noexcept {
  if (auto* m = syntax::get_if<Message>(&inner_)) return m->text.c_str();
  if (auto* e = syntax::get_if<syntax::Error>(&inner_)) return e->what();
  const auto& list = syntax::get<std::vector<Diagnostic>>(inner_);
  // The pointer refers to text held by this diagnostic and must not outlive it.
  return list.empty() ? "" : list.front().what();
}

void Diagnostic::to_tokens(TokenStream& out) const {
  if (auto* m = syntax::get_if<Message>(&inner_)) {
    // Without a span, both ends fall back to the call site.
    auto [start, end] = m->span.value_or(std::pair{Span::call_site(), Span::call_site()});
    syntax::append_compile_error(out, start, end, m->text);
  } else if (auto* e = syntax::get_if<syntax::Error>(&inner_)) {
    out.extend(e->to_compile_error());
  } else {
    for (const auto& d : syntax::get<std::vector<Diagnostic>>(inner_)) d.to_tokens(out);
  }
}

// Has to agree with `to_tokens`, because `render_link_to_error` omits the block when the count is
// 1. A list of one `Message` and a syntax error with two messages gives 1 + 2 = 3.
size_t Diagnostic::message_count() const {
  if (syntax::holds_alternative<Message>(inner_)) return 1;
  if (auto* e = syntax::get_if<syntax::Error>(&inner_)) return e->messages().size();
  size_t n = 0;
  for (const auto& d : syntax::get<std::vector<Diagnostic>>(inner_)) n += d.message_count();
  return n;
}

}  // namespace error
