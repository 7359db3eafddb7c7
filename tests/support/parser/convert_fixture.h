// Helpers for the item-conversion tests: convert one item under given arguments as the attribute
// driver does (with the balance check of the argument sets afterwards), and describe the records
// and tokens it produced as short text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/attrs_used.h"
#include "support/parser/item.h"
#include "syntax/item.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "tests/support/parser/fixture.h"

namespace parser::testing {

// The macro's arguments lex as file "attr.rs", the item as "t.rs".
inline syntax::TokenStream attr_toks(std::string_view text) { return syntax::lex(text, "attr.rs"); }

template <class T>
std::string text(const T& node) {
  return syntax::print(syntax::to_token_stream(node));
}

// "file:line:column" of a span; "call_site" for a generated one.
inline std::string at(syntax::Span span) {
  auto loc = span.source_location();
  if (!loc) return span.debug_string();
  return std::string(loc->file) + ":" + std::to_string(loc->line) + ":" + std::to_string(loc->column);
}

struct Converted {
  ast::Program program;
  syntax::TokenStream out;
  std::string unused;  // the unread arguments, space-separated, `!` after an error-level one
};

// Converts `item` under `#[korvex(args)]` (`args` none: the driver passed no set), then runs the
// balance check of the argument sets, which aborts on a set left unconsumed.
inline Converted convert_tokens(std::optional<std::string_view> args, syntax::TokenStream item_tokens) {
  reset_attrs_used();
  syntax::Item item = syntax::parse_all<syntax::Item>(item_tokens);
  std::optional<KorvexAttrs> attrs;
  if (args) attrs = syntax::parse_all<KorvexAttrs>(attr_toks(*args));
  Converted c;
  macro_parse_item(std::move(item), c.program, std::move(attrs), c.out);
  syntax::TokenStream report;
  check_unused_attrs(report);
  for (const UnusedState& u : attrs_state().unused_attrs) {
    if (!c.unused.empty()) c.unused += ' ';
    c.unused += u.ident.to_string() + (u.error ? "!" : "");
  }
  return c;
}

inline Converted convert(std::optional<std::string_view> args, std::string_view item) {
  return convert_tokens(args, toks(item));
}

// "message @ file:line:column" per message of a diagnostic, "; " between them.
inline std::string describe_at(const error::Diagnostic& d) { return describe(d, at); }

// What `f` returns, or "error: message @ span" for a diagnostic it throws.
template <class F>
std::string run_at(F&& f) {
  return run(std::forward<F>(f), at);
}

inline std::string join(const std::vector<std::string>& parts, std::string_view sep = ",") {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : std::string(sep)) + p;
  return out;
}

}  // namespace parser::testing
