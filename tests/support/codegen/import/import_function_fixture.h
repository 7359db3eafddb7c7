// Helpers of the imported-function glue tests: the crate environment that shim names hash, and the
// record of the last function of an `extern "C" { ... }` block as item conversion makes it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/ast/ast.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace codegen::testing {

// Runs each test under the demo package's environment.
class ImportFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.demo_package(); }

 private:
  support::testing::CrateEnv env_;
};

// The last imported function of `block` converted under the block arguments `args`.
inline ast::ImportFunction function_of(std::string_view block, std::optional<std::string_view> args = std::nullopt) {
  parser::testing::Converted c = parser::testing::convert(args, block);
  for (auto it = c.program.imports.rbegin(); it != c.program.imports.rend(); ++it) {
    if (const auto* f = syntax::get_if<ast::ImportFunction>(&it->kind.value)) return *f;
  }
  throw std::logic_error("no imported function in " + std::string(block));
}

}  // namespace codegen::testing
