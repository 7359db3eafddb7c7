// The fixed limits of the parser and the lexer, reached through the C entry point as the compiler
// would reach them: each is a spanned error at the user's input (never an abort, a crash or a stack
// overflow, also under the sanitizers). The bridge's own depth limit is tested in
// tests/syntax/bridge_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ffi.h"
#include "syntax/lex.h"
#include "tests/robustness/invocation.h"
#include "tests/support/crate_env.h"

namespace {

using robustness::Outcome;

std::string repeat(std::string_view text, size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(Limits, EveryLimitIsASpannedErrorAtTheInput) {
  support::testing::CrateEnv env;
  env.demo_package();
  env.set("CARGO_MANIFEST_DIR", "/nonexistent");
  struct Case {
    const char* name;
    uint32_t entry;
    std::string attr;  // unused by entries that take one stream
    std::string item;
    std::string message;
  };
  const std::string recursion = "\"recursion limit reached\"";
  const std::string lexer = "\"expected a path: delimiters nested too deeply (more than 512 levels)\"";
  const Case cases[] = {
      {"reference types", KORVEX_ENTRY_KORVEX, "", "pub fn f(x: " + repeat("&", 5000) + "u8) {}", recursion},
      {"generic arguments", KORVEX_ENTRY_KORVEX, "", "pub fn f(x: " + repeat("Vec<", 3000) + "u8" + repeat(">", 3000) + ") {}",
       recursion},
      {"binary chain", KORVEX_ENTRY_KORVEX, "", "pub enum E { A = " + repeat("1 + ", 20000) + "1 }", recursion},
      {"unary chain", KORVEX_ENTRY_KORVEX, "", "pub enum E { A = " + repeat("-", 20000) + "1 }", recursion},
      {"method-call chain", KORVEX_ENTRY_KORVEX, "", "pub enum E { A = x" + repeat(".f()", 20000) + " }", recursion},
      {"nested modules", KORVEX_ENTRY_KORVEX, "", repeat("mod m { ", 300) + repeat("}", 300), recursion},
      {"class-marker method", KORVEX_ENTRY_CLASS_MARKER, "A = \"A\"", "pub fn f() -> " + repeat("&", 5000) + "u8 {}",
       recursion},
      {"struct field", KORVEX_ENTRY_KORVEXED_STRUCT, "", "pub struct S { pub x: " + repeat("*const ", 5000) + "u8 }",
       recursion},
      // The lexer reads code held in string arguments.
      {"path in a string", KORVEX_ENTRY_KORVEX, "extends = \"" + repeat("(", 600) + "\"", "pub struct S;", lexer},
      {"link_to! path in a string", KORVEX_ENTRY_LINK_TO, "", "korvex = \"" + repeat("[", 600) + "\"", lexer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<syntax::TokenStream> streams;
    if (c.entry == KORVEX_ENTRY_KORVEX || c.entry == KORVEX_ENTRY_CLASS_MARKER) streams.push_back(syntax::lex(c.attr));
    streams.push_back(syntax::lex(c.item));
    const Outcome o = robustness::invoke(c.entry, streams);
    EXPECT_EQ(o.kind, Outcome::Kind::UserError) << o.message;
    EXPECT_EQ(o.message, c.message);
    EXPECT_TRUE(o.spanned);
  }
}

}  // namespace
