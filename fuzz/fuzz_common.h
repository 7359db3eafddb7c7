// What the fuzzers share: turning the input bytes into tokens, an exact token comparison (trees,
// spacing and spans, so a printer that rebuilds a token is caught as surely as one that changes it),
// and the round-trip check of the parser fuzzers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "syntax/error.h"
#include "syntax/lex.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/token.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const syntax::TokenStream& tokens) {
  std::fprintf(stderr, "%s:\n%s\n", what, syntax::print(tokens).c_str());
  std::abort();
}

// The input lexed, or nothing when it does not lex. Resets the per-thread span table first, so that it
// does not grow across inputs.
inline std::optional<syntax::TokenStream> lex_input(const uint8_t* data, size_t size) {
  syntax::reset_span_table();
  try {
    return syntax::lex(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const syntax::Error&) {
    return std::nullopt;
  }
}

inline bool same_exactly(const syntax::TokenStream& a, const syntax::TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const syntax::TokenTree& x = a[i];
    const syntax::TokenTree& y = b[i];
    if (!(x.span() == y.span()) || x.kind() != y.kind()) return false;
    if (x.is_group()) {
      if (x.group().delimiter() != y.group().delimiter()) return false;
      if (!same_exactly(x.group().stream(), y.group().stream())) return false;
    } else if (!(x == y)) {
      return false;
    }
  }
  return true;
}

// Parses `tokens` as a whole `Node`: nothing when that fails with `Error`; otherwise the node, after
// checking that it prints back to exactly `tokens` and that the printed tokens reparse equal.
template <class Node>
std::optional<Node> parse_round_trip(const syntax::TokenStream& tokens) {
  std::optional<Node> node;
  try {
    node = syntax::parse_all<Node>(tokens);
  } catch (const syntax::Error&) {
    return std::nullopt;
  }
  const syntax::TokenStream printed = syntax::to_token_stream(*node);
  if (!same_exactly(printed, tokens)) fail("printing changed the tokens or their spans", printed);
  try {
    if (!(syntax::parse_all<Node>(printed) == *node)) fail("the reparsed node differs", printed);
  } catch (const syntax::Error& e) {
    fail(e.what(), printed);
  }
  return node;
}

}  // namespace fuzz
