// Tests of the import glue dispatch: each kind yields exactly its generator's tokens, a function's
// failure comes back unchanged, and two calls append one after the other.
#include "support/codegen/import/import.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/codegen/import/dynamic_union.h"
#include "support/codegen/import/import_static.h"
#include "support/codegen/import/import_type.h"
#include "support/codegen/import/string_enum.h"
#include "support/error/diagnostic.h"
#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/codegen/import/import_type_records.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::squashed;

// Where the first describe function begins in squashed output.
constexpr std::string_view kDescribeStart =
    "#[cfg(all(target_family=\"wasm\",not(target_os=\"wasi\")))]#[automatically_derived]const_:()="
    "{korvex::__zorvex_coverage!";

// The tokens `emit` writes, or "error: message @ span" for the diagnostic it throws.
std::string outcome(const std::function<void(syntax::TokenStream&)>& emit) {
  syntax::TokenStream out;
  try {
    emit(out);
  } catch (const error::Diagnostic& d) {
    return "error: " + parser::testing::describe_at(d);
  }
  return squashed(out);
}

ast::ImportKind kind_of(std::string_view item) {
  parser::testing::Converted c = parser::testing::convert(std::nullopt, item);
  EXPECT_EQ(c.program.imports.size(), 1u) << item;
  return c.program.imports.at(0).kind;
}

class ImportDispatch : public ::testing::Test {
 protected:
  void SetUp() override { env_.demo_package(); }

 private:
  support::testing::CrateEnv env_;
};

TEST_F(ImportDispatch, EachKindYieldsItsGeneratorsTokens) {
  // Each record under its own name, so that the describe functions of the generator's run and of the
  // dispatch's run are not taken for one another: the dispatch runs first on a fresh name.
  const ast::ImportKind kinds[] = {
      kind_of(R"(pub enum DispatchMode { A = "a" })"),
      kind_of(R"(pub enum DispatchUnion { A(f64), B = "b" })"),
      ast::ImportKind{codegen::testing::import_static("pub", "DISPATCH_STATIC", "JsValue", ast::ThreadLocalKind::V2)},
      ast::ImportKind{codegen::testing::import_string("DISPATCH_TEXT", "JsString", "x", ast::ThreadLocalKind::V2)},
      ast::ImportKind{codegen::testing::import_type("pub struct DispatchType<T = JsValue>;")},
  };
  for (const ast::ImportKind& kind : kinds) {
    const std::string dispatched = outcome([&](syntax::TokenStream& out) { codegen::try_to_tokens(kind, out); });
    // The generator again, with the describe functions the dispatch emitted now deduplicated away.
    const std::string direct = outcome([&](syntax::TokenStream& out) {
      syntax::visit(
          [&](const auto& record) {
            using R = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<R, ast::ImportType>) {
              codegen::try_to_tokens(record, out);
            } else if constexpr (!std::is_same_v<R, ast::ImportFunction>) {
              codegen::to_tokens(record, out);
            }
          },
          kind.value);
    });
    EXPECT_EQ(dispatched.rfind("error:", 0), std::string::npos) << dispatched;
    const size_t describe = dispatched.find(kDescribeStart);
    EXPECT_EQ(dispatched.substr(0, describe), direct) << dispatched;
  }
}

TEST_F(ImportDispatch, FunctionGoesToTheFunctionGeneratorUnchanged) {
  const ast::ImportFunction function{
      .function = ast::Function{.name = "imported"},
      .rust_name = codegen::testing::parse_text<syntax::Ident>("imported"),
      .kind = ast::ImportFunctionKind{ast::ImportFunctionKind::Normal{}},
      .shim = syntax::Ident("__kvx_imported_0123456789abcdef", syntax::Span::call_site()),
      .korvex = ast::bare_path("korvex"),
      .korvex_futures = ast::bare_path("korvex_futures"),
      .ecmacore = ast::bare_path("ecmacore")};
  const ast::ImportKind kind{function};
  // Whatever the function generator makes of it (tokens or a diagnostic), the dispatch gives the same.
  const std::string direct = outcome([&](syntax::TokenStream& out) {
    codegen::try_to_tokens_with_class_generics(function, out, std::nullopt, {});
  });
  EXPECT_EQ(outcome([&](syntax::TokenStream& out) { codegen::try_to_tokens(kind, out); }), direct);
}

TEST_F(ImportDispatch, TwoCallsAppendInOrder) {
  const ast::ImportKind first = kind_of(R"(pub enum AppendOne { A = "a" })");
  const ast::ImportKind second = kind_of(R"(pub enum AppendTwo { B = "b" })");
  syntax::TokenStream out;
  syntax::quote_into(out, "const KEPT: u8 = 0;");
  codegen::try_to_tokens(first, out);
  codegen::try_to_tokens(second, out);
  syntax::TokenStream expected;
  syntax::quote_into(expected, "const KEPT: u8 = 0;");
  codegen::to_tokens(syntax::get<ast::StringEnum>(first.value), expected);
  codegen::to_tokens(syntax::get<ast::StringEnum>(second.value), expected);
  EXPECT_EQ(squashed(out), squashed(expected));
}

}  // namespace
