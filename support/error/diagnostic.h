// Diagnostic: the one error type of the expansion. Every step that can fail on the user's input throws
// one; the entry points render it as `compile_error!` invocations at the spans of the offending source.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/error.h"
#include "syntax/one_of.h"
#include "syntax/quote.h"
#include "syntax/token.h"

namespace error {

using syntax::Span;
using syntax::TokenStream;

// The spans of the first and the last top-level tree that `tokens` holds (a group counts as one tree,
// spanned by its delimiters); the first twice when there is one tree; none when it is empty.
std::optional<std::pair<Span, Span>> extract_spans_of(const TokenStream& tokens);

template <syntax::ToTokens T>
std::optional<std::pair<Span, Span>> extract_spans(const T& node) {
  return extract_spans_of(syntax::to_token_stream(node));
}

class Diagnostic : public std::exception {
 public:
  struct Message {
    std::string text;
    std::optional<std::pair<Span, Span>> span;  // none: reported at the call site
  };
  // A message of this system, a syntax error of the parser, or several diagnostics found together.
  using Repr = syntax::OneOf<Message, syntax::Error, std::vector<Diagnostic>>;

  // The wrapped form: a parse failure reaching an operation that fails with a `Diagnostic`.
  Diagnostic(syntax::Error error) : inner_(std::move(error)) {}  // NOLINT: implicit on purpose

  static Diagnostic span_error(Span span, std::string text) {
    return Diagnostic(Message{std::move(text), std::pair{span, span}});
  }
  // Spanned from the first to the last token that `node` prints; at the call site when it prints none.
  template <syntax::ToTokens T>
  static Diagnostic spanned_error(const T& node, std::string text) {
    return Diagnostic(Message{std::move(text), extract_spans(node)});
  }
  // A message without span, reported at the call site.
  static Diagnostic error(std::string text) { return Diagnostic(Message{std::move(text), std::nullopt}); }
  // Throws a list diagnostic holding `list` unchanged (a list of one stays a list), unless it is empty.
  static void from_vec(std::vector<Diagnostic> list);

  const Repr& inner() const { return inner_; }
  // The first message (depth first); for logs and test failures.
  const char* what() const noexcept override;

  // Appends `compile_error ! { "text" }` per message, depth first through lists: the identifier at the
  // start span, the brace group at the end span.
  void to_tokens(TokenStream& out) const;
  // The number of `compile_error!` invocations that `to_tokens` appends.
  size_t message_count() const;

 private:
  explicit Diagnostic(Repr inner) : inner_(std::move(inner)) {}
  Repr inner_;
};

// Runs `f`; a parse failure (`syntax::Error`) escaping it is rethrown as the wrapped `Diagnostic`.
template <class F>
decltype(auto) wrap_parse_errors(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (syntax::Error& e) {
    throw Diagnostic(std::move(e));
  }
}

}  // namespace error
