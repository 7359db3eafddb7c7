// Helpers for the syntax-tree tests: lex text, parse it as a node, print it back, and report errors
// as "message @ line:column".
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "syntax/lex.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace syntax::testing {

inline TokenStream toks(std::string_view text) { return lex(text, "t.rs"); }

inline std::string where(Span span) {
  auto loc = span.source_location();
  if (!loc) return span.debug_string();
  return std::to_string(loc->line) + ":" + std::to_string(loc->column);
}

// Empty when `a` and `b` hold the same trees with the same spans and spacing; else where they differ.
inline std::string diff_exact(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    std::string at = "tree " + std::to_string(i) + " `" + print(x) + "`";
    if (!(x.span() == y.span())) return at + ": span " + x.span().debug_string() + " vs " + y.span().debug_string();
    if (x.kind() != y.kind()) return at + ": kind";
    if (x.is_group()) {
      if (x.group().delimiter() != y.group().delimiter()) return at + ": delimiter";
      std::string inner = diff_exact(x.group().stream(), y.group().stream());
      if (!inner.empty()) return at + " > " + inner;
    } else if (!(x == y)) {
      return at + ": `" + print(x) + "` vs `" + print(y) + "`";
    }
  }
  return "";
}

template <class T, class F>
std::string roundtrip_with(std::string_view text, F&& parse) {
  TokenStream input = toks(text);
  T node = parse_all_with(input, parse);
  TokenStream printed = to_token_stream(node);
  std::string d = diff_exact(input, printed);
  return d.empty() ? "" : "not lossless: " + d + " in `" + print(printed) + "`";
}

// Empty when `text` parses as a `T` and prints back to exactly its tokens.
template <class T>
std::string roundtrip(std::string_view text) {
  try {
    return roundtrip_with<T>(text, [](ParseStream& in) { return Parser<T>::parse(in); });
  } catch (const Error& e) {
    return std::string("error: ") + e.what() + " @ " + where(e.span());
  }
}

// "message @ line:column" of the error that parsing `text` as a whole `T` raises; "no error" else.
template <class T, class F>
std::string error_of_with(std::string_view text, F&& parse) {
  try {
    parse_all_with(toks(text), parse);
    return "no error";
  } catch (const Error& e) {
    return std::string(e.what()) + " @ " + where(e.span());
  }
}

template <class T>
std::string error_of(std::string_view text) {
  return error_of_with<T>(text, [](ParseStream& in) { return Parser<T>::parse(in); });
}

template <class T>
T parse_text(std::string_view text) {
  return parse_all<T>(toks(text));
}

}  // namespace syntax::testing
