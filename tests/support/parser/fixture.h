// Helpers for the attribute-language tests: lex text with positions, describe spans as
// "line:column", run code that throws a diagnostic and describe what it threw.
#pragma once

#include <string>
#include <string_view>

#include "support/error/diagnostic.h"
#include "syntax/lex.h"
#include "syntax/print.h"

namespace parser::testing {

inline syntax::TokenStream toks(std::string_view text) { return syntax::lex(text, "t.rs"); }

inline std::string where(syntax::Span span) {
  auto loc = span.source_location();
  if (!loc) return span.debug_string();
  return std::to_string(loc->line) + ":" + std::to_string(loc->column);
}

// "message @ <where_of(span)>" per message, depth first through lists, "; " between them.
inline std::string describe(const error::Diagnostic& d, std::string (*where_of)(syntax::Span) = where) {
  std::string out;
  auto add = [&](const std::string& text, syntax::Span span) {
    if (!out.empty()) out += "; ";
    out += text + " @ " + where_of(span);
  };
  auto walk = [&](auto& self, const error::Diagnostic& diag) -> void {
    const auto& inner = diag.inner();
    if (auto* m = syntax::get_if<error::Diagnostic::Message>(&inner)) {
      add(m->text, m->span ? m->span->first : syntax::Span::call_site());
    } else if (auto* e = syntax::get_if<syntax::Error>(&inner)) {
      for (const auto& msg : e->messages()) add(msg.text, msg.start);
    } else {
      for (const auto& sub : syntax::get<std::vector<error::Diagnostic>>(inner)) self(self, sub);
    }
  };
  walk(walk, d);
  return out;
}

// Runs `f`; "error: ..." for a thrown diagnostic or syntax error, else what `f` returns.
template <class F>
std::string run(F&& f, std::string (*where_of)(syntax::Span) = where) {
  try {
    return f();
  } catch (const syntax::Error& e) {
    return "error: " + describe(error::Diagnostic(e), where_of);
  } catch (const error::Diagnostic& d) {
    return "error: " + describe(d, where_of);
  }
}

}  // namespace parser::testing
