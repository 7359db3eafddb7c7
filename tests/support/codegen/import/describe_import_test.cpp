// Tests of the describe functions of imports: the whole function for a plain import, then the body's
// argument and return descriptions per signature (generics, lifetimes, async, suspending, catch,
// `slice_to_array`, methods, the monomorphised placeholder), the attributes, what is not described,
// the error of the class-generics analysis and the once-per-thread rule.
#include "support/codegen/import/describe_import.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/import/import.h"
#include "support/codegen/section.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::squash;
using codegen::testing::squashed;

class DescribeImportTest : public ::testing::Test {
 protected:
  DescribeImportTest() { env_.demo_package(); }

  // The imports of `extern "C" { <items> }`; each function's shim renamed to one not described yet on
  // this thread, so that every case gets its function.
  ast::Program& convert(std::string_view items) {
    program_ = parser::testing::convert("", "extern \"C\" { " + std::string(items) + " }").program;
    static int counter = 0;
    for (ast::Import& import : program_.imports) {
      if (auto* f = syntax::get_if<ast::ImportFunction>(&import.kind.value)) {
        f->shim = syntax::Ident("__kvx_describe_test_" + std::to_string(counter++), syntax::Span::call_site());
      }
    }
    return program_;
  }

  // The describe output of the last import of `items`.
  std::string output(std::string_view items, const std::vector<syntax::Attribute>& extra = {}) {
    const ast::Program& program = convert(items);
    syntax::TokenStream out;
    codegen::DescribeImport{program.imports.back().kind, program.korvex, extra}.try_to_tokens(out);
    return squashed(out);
  }

  // Its body after the fixed prelude.
  std::string body(std::string_view items) {
    const std::string text = output(items);
    const std::string prelude = "link_mem_intrinsics();";
    const size_t at = text.find(prelude);
    if (at == std::string::npos) return "no describe function: " + text;
    return text.substr(at + prelude.size(), text.size() - at - prelude.size() - std::string("}}};").size());
  }

  ast::Program program_;

 private:
  support::testing::CrateEnv env_;
};

const std::string kUnit = "<() as korvex::describe::WasmDescribe>::describe();";
const std::string kJsValue = "<korvex::JsValue as korvex::describe::WasmDescribe>::describe();";

std::string twice(const std::string& statement) { return statement + statement; }

TEST_F(DescribeImportTest, PlainFunction) {
  const ast::Program& program = convert("fn f();");
  syntax::TokenStream out;
  codegen::DescribeImport{program.imports[0].kind, program.korvex, {}}.try_to_tokens(out);
  const std::string shim = syntax::get<ast::ImportFunction>(program.imports[0].kind.value).shim.to_string();
  EXPECT_EQ(squashed(out), squash(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[no_mangle]
        #[doc(hidden)]
        pub extern "C-unwind" fn __zorvex_describe_)" + shim + R"(() {
          use korvex::describe::*;
          korvex::__rt::link_mem_intrinsics();
          inform(FUNCTION);
          inform(0);
          inform(0u32);
          <() as korvex::describe::WasmDescribe>::describe();
          <() as korvex::describe::WasmDescribe>::describe();
        }
      }
    };
  )"));
}

TEST_F(DescribeImportTest, Bodies) {
  struct Case {
    const char* items;
    std::string expected;
  };
  const std::string head = "inform(FUNCTION); inform(0);";
  const Case cases[] = {
      {"fn f(a: u32, b: &str) -> bool;",
       head + "inform(2u32); <u32 as WasmDescribe>::describe(); <&str as WasmDescribe>::describe();" +
           twice("<bool as korvex::describe::WasmDescribe>::describe();")},
      // A promise comes back as a script value, whatever is declared.
      {"async fn f() -> u32;", head + "inform(0u32);" + twice(kJsValue)},
      {"async fn f();", head + "inform(0u32);" + twice(kJsValue)},
      // Suspending: a script value unless nothing comes back and nothing is caught.
      {"#[korvex(suspending)] fn f();", head + "inform(0u32);" + twice(kUnit)},
      {"#[korvex(suspending, catch)] fn f() -> Result<(), JsValue>;", head + "inform(0u32);" + twice(kJsValue)},
      {"#[korvex(suspending)] fn f() -> u32;", head + "inform(0u32);" + twice(kJsValue)},
      // `catch` describes the `Ok` type.
      {"#[korvex(catch)] fn f() -> Result<u32, JsValue>;",
       head + "inform(0u32);" + twice("<u32 as korvex::describe::WasmDescribe>::describe();")},
      {"#[korvex(catch)] fn f() -> Result<(), JsValue>;", head + "inform(0u32);" + twice(kUnit)},
      // Type parameters as their defaults (`JsValue` without one), the function's lifetimes as `'static`.
      {"fn f<T>(x: T) -> Vec<T>;",
       head + "inform(1u32); <JsValue as WasmDescribe>::describe();" +
           twice("<Vec<JsValue> as korvex::describe::WasmDescribe>::describe();")},
      {"fn f<T = Foo>(x: T);", head + "inform(1u32); <Foo as WasmDescribe>::describe();" + twice(kUnit)},
      {"fn f<'a, T>(x: &'a T, y: &'b u8);",
       head + "inform(2u32); <&'static JsValue as WasmDescribe>::describe(); <&'b u8 as WasmDescribe>::describe();" +
           twice(kUnit)},
      // Class parameters of a method are erased as well; the receiver is counted.
      {"#[korvex(method)] fn get<T, U>(this: &Holder<T>) -> U where T: Trait<Assoc = U>;",
       head + "inform(1u32); <&Holder<JsValue> as WasmDescribe>::describe();" +
           twice("<JsValue as korvex::describe::WasmDescribe>::describe();")},
      // `slice_to_array` describes slices as vectors; other types as declared.
      {"#[korvex(slice_to_array)] fn f(a: &[u16], b: Option<&[u16]>, c: u32);",
       head +
           "inform(3u32); <&korvex::__rt::alloc::vec::Vec<u16> as WasmDescribe>::describe();"
           "<korvex::__rt::core::option::Option<&korvex::__rt::alloc::vec::Vec<u16>> as WasmDescribe>::describe();"
           "<u32 as WasmDescribe>::describe();" +
           twice(kUnit)},
      {"fn f(a: &[u16]);", head + "inform(1u32); <&[u16] as WasmDescribe>::describe();" + twice(kUnit)},
      // The monomorphised path describes itself; this is the fixed placeholder with unsuffixed literals.
      {"#[korvex(experimental_generic_mono)] fn f<T>(x: T, y: u8) -> u32;",
       "inform(FUNCTION); inform(0); inform(0); <() as WasmDescribe>::describe(); <() as WasmDescribe>::describe();"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.items), squash(c.expected)) << c.items;
}

TEST_F(DescribeImportTest, AttributesThenExtraAttributes) {
  const std::vector<syntax::Attribute> extra = syntax::parse_all_with(
      parser::testing::toks("#[cfg(any(all(a), all(b, c)))]"),
      [](syntax::ParseStream& in) { return syntax::Attribute::parse_outer(in); });
  const std::string text = output("#[cfg(test)] #[allow(dead_code)] fn f();", extra);
  EXPECT_NE(text.find(squash("#[cfg(test)] #[allow(dead_code)] #[cfg(any(all(a), all(b, c)))] #[no_mangle]")),
            std::string::npos)
      << text;
}

// Two declarations of the class under different gates: one describe function under their union.
TEST_F(DescribeImportTest, ClassDeclaredTwice) {
  const ast::Program& program =
      convert("#[cfg(a)] type Holder; #[cfg(b)] #[cfg(c)] type Holder; #[korvex(method)] fn f(this: &Holder);");
  const auto& f = syntax::get<ast::ImportFunction>(program.imports.back().kind.value);
  const std::vector<codegen::ClassEntry> entries =
      codegen::imported_class_generics(f, codegen::imported_types_by_name(program));
  syntax::TokenStream out;
  codegen::try_to_tokens_describe_import(program.imports.back().kind, program.korvex,
                                         codegen::cfg_union_attrs(entries), out);
  const std::string text = squashed(out);
  EXPECT_NE(text.find(squash("#[cfg(any(all(a), all(b, c)))] #[no_mangle]")), std::string::npos) << text;
  EXPECT_EQ(text.find("__zorvex_describe_"), text.rfind("__zorvex_describe_")) << text;
}

TEST_F(DescribeImportTest, OtherKindsAreNotDescribed) {
  for (const char* items : {"type Foo;", "static X: u32;", "#[korvex(static_string, thread_local_v2)] static S: JsString = \"s\";"}) {
    EXPECT_EQ(output(items), "") << items;
  }
}

TEST_F(DescribeImportTest, ClassGenericsErrorIsReturned) {
  const ast::Program& program = convert("#[korvex(method)] fn f(this: &Holder<3>);");
  syntax::TokenStream out;
  EXPECT_EQ(parser::testing::run_at([&] {
              codegen::DescribeImport{program.imports[0].kind, program.korvex, {}}.try_to_tokens(out);
              return std::string("ok");
            }),
            "error: Functions must provide generic arguments @ t.rs:1:50");
  EXPECT_TRUE(out.empty());
}

TEST_F(DescribeImportTest, OncePerShimPerThread) {
  const ast::Program& program = convert("fn f();");
  syntax::TokenStream first, second;
  codegen::DescribeImport{program.imports[0].kind, program.korvex, {}}.try_to_tokens(first);
  codegen::DescribeImport{program.imports[0].kind, program.korvex, {}}.try_to_tokens(second);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(second.empty());
}

TEST(ImportDescribeRet, Cases) {
  const syntax::Path kx = ast::bare_path("kx");
  const syntax::Type ty = syntax::parse_all<syntax::Type>(parser::testing::toks("Vec<u8>"));
  EXPECT_EQ(squashed(codegen::import_describe_ret(kx, &ty, /*as_js_value=*/true)),
            squash("<kx::JsValue as kx::describe::WasmDescribe>::describe();"));
  EXPECT_EQ(squashed(codegen::import_describe_ret(kx, &ty, /*as_js_value=*/false)),
            squash("<Vec<u8> as kx::describe::WasmDescribe>::describe();"));
  EXPECT_EQ(squashed(codegen::import_describe_ret(kx, nullptr, /*as_js_value=*/false)),
            squash("<() as kx::describe::WasmDescribe>::describe();"));
}

}  // namespace
