// Helpers shared by the tests of the import-side glue: records built from Rust text, the printed glue
// as whitespace-free text, and the check that each of a list of fragments occurs in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/item.h"
#include "syntax/print.h"
#include "syntax/ty.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/support/parser/fixture.h"

namespace codegen::testing {

template <class T>
T parse_text(std::string_view text) {
  return syntax::parse_all<T>(parser::testing::toks(text));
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

// One item converted under optional arguments, with fragments that its glue must and must not hold.
struct ItemCase {
  const char* label;
  const char* item;
  const char* args;  // null: the driver passed no arguments
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

inline void expect_case(const std::string& text, const ItemCase& c) {
  expect_fragments(text, c.present, c.label);
  expect_no_fragments(text, c.absent, c.label);
}

}  // namespace codegen::testing
