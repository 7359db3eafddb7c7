// Generated glue as text for the code-generation tests: printed without whitespace (so that
// fragments need not be balanced token trees), fragment checks, and literals found at any depth.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/print.h"
#include "syntax/token.h"

namespace codegen::testing {

inline std::string squash(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

inline std::string squashed(const syntax::TokenStream& tokens) { return squash(syntax::print(tokens)); }

// Every fragment occurs in `text` (already squashed); `label` names the case in the failure.
inline void expect_fragments(const std::string& text, const std::vector<std::string>& fragments,
                             std::string_view label) {
  for (const std::string& fragment : fragments) {
    EXPECT_NE(text.find(squash(fragment)), std::string::npos)
        << label << ": missing `" << fragment << "` in\n"
        << text;
  }
}

// How often `fragment` (whitespace ignored) occurs in `text`.
inline size_t occurrences(const std::string& text, std::string_view fragment) {
  const std::string needle = squash(fragment);
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// No fragment occurs in `text`.
inline void expect_no_fragments(const std::string& text, const std::vector<std::string>& fragments,
                                std::string_view label) {
  for (const std::string& fragment : fragments) {
    EXPECT_EQ(occurrences(text, fragment), 0u) << label << ": unexpected `" << fragment << "` in\n" << text;
  }
}

// The first literal at any depth whose text holds `needle`.
inline const syntax::Literal* find_literal(const syntax::TokenStream& stream, std::string_view needle) {
  for (const syntax::TokenTree& tree : stream) {
    if (const syntax::Group* group = tree.as_group()) {
      if (const syntax::Literal* inner = find_literal(group->stream(), needle)) return inner;
    } else if (const syntax::Literal* lit = tree.as_literal(); lit && lit->text().find(needle) != std::string_view::npos) {
      return lit;
    }
  }
  return nullptr;
}

}  // namespace codegen::testing
