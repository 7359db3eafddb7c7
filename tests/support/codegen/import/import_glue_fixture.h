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
