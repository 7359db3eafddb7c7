// Tests of the dynamic-union glue: the whole output of a union mixing the two kinds of variant, then
// the reordering of variants, the fallback variant, a union without string variants, the describe
// functions of the typed variants and a script name that yields no identifier.
#include "support/codegen/import/dynamic_union.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/hash/hash.h"
#include "syntax/abort.h"
#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::expect_case;
using codegen::testing::ItemCase;
using codegen::testing::occurrences;
using codegen::testing::squash;
using codegen::testing::squashed;

// Each test turns an enum into a record with `union_of` and emits it with `glue`. The demo package
// must be set before either step, because describe function names end in a hash tied to the crate,
// and `describe_name` computes the same hash for the expected text. Describe functions are
// recorded per thread by lower-cased script name, so a new test needs a script name that no other
// test here uses in any letter case, or its describe functions may be left out or rejected.
class DynamicUnionGlue : public ::testing::Test {
 protected:
  void SetUp() override { env_.demo_package(); }

  // `args` are the attribute arguments, such as `fallback`. The size check only records a failure
  // and lets the code go on, so `at(0)` is what stops a test whose item gave no import, by
  // throwing. The record is returned by value and outlives the converted program.
  static ast::DynamicUnion union_of(std::string_view item, std::optional<std::string_view> args = std::nullopt) {
    parser::testing::Converted c = parser::testing::convert(args, item);
    EXPECT_EQ(c.program.imports.size(), 1u) << item;
    return syntax::get<ast::DynamicUnion>(c.program.imports.at(0).kind.value);
  }

  // Calling this twice for one union gives different text: the second result has no describe
  // functions, as the first call on the thread has already emitted them.
  static std::string glue(const ast::DynamicUnion& u) {
    syntax::TokenStream out;
    codegen::to_tokens(u, out);
    return squashed(out);
  }

  // The describe function of typed variant `index` of a union named `js_name`.
  static std::string describe_name(std::string_view js_name, uint32_t index) {
    // For "pick" and 0 the name starts `__zorvex_describe___kvx_dynamic_union_pick_0_` and ends
    // with the crate's hash. Nothing here changes the letter case, so callers pass the script name
    // already lower-cased, "pick" for `Pick`.
    return "__zorvex_describe___kvx_dynamic_union_" + std::string(js_name) + "_" + std::to_string(index) + "_" +
           hash::crate_mangled_symbol("").substr(1);
  }

 private:
  support::testing::CrateEnv env_;
};

// Both conversions from a script value look at the string variants first. The value "off" returns
// `Pick::Off` before `String` is tried, while another string, say "up", leaves the match and goes
// on to the typed attempts, `f64` and then `String`. Each typed attempt gets a clone, so the
// original value is still there for the next attempt or for the final `Err(value)`.
TEST_F(DynamicUnionGlue, TypedStringTyped) {
  // The string variant moves ahead of both typed ones; the typed ones keep their order.
  const std::string text = glue(union_of(R"(pub enum Pick { Num(f64), Off = "off", Text(String) })"));
  // The describe functions come after the impls and open with `#[cfg(`, which appears nowhere in
  // the expected impls, so the cut leaves just the part compared as a whole.
  const std::string glue_part = text.substr(0, text.find("#[cfg("));
  // In `describe`, 4 is the length of the script name `Pick`, the next four numbers are the
  // character codes of P, i, c and k, and 2 counts the typed variants, whose types follow in
  // order. `Off` adds nothing to that count.
  EXPECT_EQ(glue_part, squash(R"(
    pub enum Pick { Off, Num(f64), Text(String), }
    #[automatically_derived]
    impl korvex::convert::IntoWasmAbi for Pick {
      type Abi = u32;
      #[inline]
      fn into_abi(self) -> u32 {
        let js_value: korvex::JsValue = match self {
          Pick::Off => korvex::JsValue::from_str("off"),
          Pick::Num(value) => korvex::JsValue::from(value),
          Pick::Text(value) => korvex::JsValue::from(value),
        };
        korvex::convert::IntoWasmAbi::into_abi(js_value)
      }
    }
    #[automatically_derived]
    impl korvex::convert::FromWasmAbi for Pick {
      type Abi = u32;
      #[inline]
      unsafe fn from_abi(js: u32) -> Self {
        let js_value = <korvex::JsValue as korvex::convert::FromWasmAbi>::from_abi(js);
        if let Some(s) = js_value.as_string() {
          match s.as_str() { "off" => return Pick::Off, _ => {} }
        }
        if let Ok(value) = <f64 as korvex::convert::TryFromJsValue>::try_from_js_value(js_value.clone()) {
          return Pick::Num(value);
        }
        if let Ok(value) = <String as korvex::convert::TryFromJsValue>::try_from_js_value(js_value.clone()) {
          return Pick::Text(value);
        }
        korvex::throw_str("invalid dynamic union value")
      }
    }
    #[automatically_derived]
    impl korvex::describe::WasmDescribe for Pick {
      fn describe() {
        use korvex::describe::*;
        inform(DYNAMIC_UNION);
        inform(4u32); inform(80u32); inform(105u32); inform(99u32); inform(107u32);
        inform(2u32);
        <f64 as WasmDescribe>::describe();
        <String as WasmDescribe>::describe();
      }
    }
    #[automatically_derived]
    impl korvex::__rt::core::convert::From<Pick> for korvex::JsValue {
      fn from(value: Pick) -> Self {
        match value {
          Pick::Off => korvex::JsValue::from_str("off"),
          Pick::Num(value) => korvex::JsValue::from(value),
          Pick::Text(value) => korvex::JsValue::from(value),
        }
      }
    }
    #[automatically_derived]
    impl korvex::convert::OptionIntoWasmAbi for Pick {
      #[inline]
      fn none() -> u32 { <korvex::JsValue as korvex::convert::OptionIntoWasmAbi>::none() }
    }
    #[automatically_derived]
    impl korvex::convert::OptionFromWasmAbi for Pick {
      #[inline]
      fn is_none(js: &u32) -> bool { <korvex::JsValue as korvex::convert::OptionFromWasmAbi>::is_none(js) }
    }
    #[automatically_derived]
    impl korvex::convert::TryFromJsValue for Pick {
      fn try_from_js_value(value: korvex::JsValue,) -> korvex::__rt::core::result::Result<Self, korvex::JsValue> {
        if let Some(s) = value.as_string() {
          if s == "off" { return korvex::__rt::core::result::Result::Ok(Pick::Off); }
        }
        if let Ok(inner) = <f64 as korvex::convert::TryFromJsValue>::try_from_js_value(value.clone()) {
          return korvex::__rt::core::result::Result::Ok(Pick::Num(inner));
        }
        if let Ok(inner) = <String as korvex::convert::TryFromJsValue>::try_from_js_value(value.clone()) {
          return korvex::__rt::core::result::Result::Ok(Pick::Text(inner));
        }
        korvex::__rt::core::result::Result::Err(value)
      }
      fn try_from_js_value_ref(value: &korvex::JsValue,) -> korvex::__rt::core::option::Option<Self> {
        Self::try_from_js_value(value.clone()).ok()
      }
    }
  )"));
  // One describe function per typed variant, by typed index, each with its field type.
  EXPECT_EQ(occurrences(text, describe_name("pick", 0) + "()"), 1u) << text;
  EXPECT_EQ(occurrences(text, describe_name("pick", 1) + "()"), 1u) << text;
  // Indices count typed variants alone. `Off` is declared second but takes no number, so `Num` is
  // 0, `Text` is 1 and an index 2 must not turn up at all.
  EXPECT_EQ(occurrences(text, describe_name("pick", 2)), 0u) << text;
  const size_t first = text.find(describe_name("pick", 0));
  const size_t second = text.find(describe_name("pick", 1));
  // The searches below start from these two offsets, so a wrong order has to stop the test here.
  ASSERT_LT(first, second);
  EXPECT_NE(text.find("<f64asWasmDescribe>::describe();}}};", first), std::string::npos);
  // The `f64` description must close before the second name begins, which ties it to index 0. The
  // trailing braces set it apart from the union's own `describe`, where `String` comes right after
  // `f64`.
  EXPECT_LT(text.find("<f64asWasmDescribe>::describe();}}};", first), second);
  EXPECT_NE(text.find("<StringasWasmDescribe>::describe();}}};", second), std::string::npos);
}

TEST_F(DynamicUnionGlue, FallbackAndMissingStringVariants) {
  // Under `fallback` the last typed variant gets no check, so `A` is tried on a clone and `B` then
  // takes the original value itself. In the last case "Ü" is two bytes in UTF-8 but one character,
  // so the length sent is 1 and the code is 220.
  const ItemCase cases[] = {
      {"fallback: the last typed variant takes the rest unchecked; no throw, no Err",
       R"(pub enum F { A(f64), Off = "off", B(JsValue) })",
       "fallback",
       {"return F::A(value); } return F::B(<korvex::JsValue as korvex::JsCast>::unchecked_into::<JsValue>(js_value)); } }",
        "return korvex::__rt::core::result::Result::Ok(F::B(<korvex::JsValue as korvex::JsCast>::unchecked_into::<JsValue>(value))); }",
        "<f64 as korvex::convert::TryFromJsValue>::try_from_js_value(value.clone())"},
       {"throw_str", "Result::Err", "<JsValue as korvex::convert::TryFromJsValue>"}},
      {"no string variants: no string block in from_abi, an empty one in try_from_js_value",
       R"(pub enum N { A(f64), B(String) })",
       nullptr,
       {"let js_value = <korvex::JsValue as korvex::convert::FromWasmAbi>::from_abi(js); if let Ok(value)",
        "if let Some(s) = value.as_string() {} if let Ok(inner)", "inform(DYNAMIC_UNION); inform(1u32); inform(78u32); inform(2u32);"},
       {"js_value.as_string()"}},
      {"string variants are not counted or described",
       R"(pub enum S { X = "x", Y = "y", A(f64) })",
       nullptr,
       {"pub enum S { X, Y, A(f64), }", "inform(1u32); inform(83u32); inform(1u32); <f64 as WasmDescribe>::describe(); } }",
        R"(match s.as_str() { "x" => return S::X, "y" => return S::Y, _ => {} })"},
       {}},
      {"non-ASCII script name counted in characters",
       R"(pub enum U { A(f64) })",
       R"(js_name = "Ü")",
       {"inform(DYNAMIC_UNION); inform(1u32); inform(220u32); inform(1u32);"},
       {}},
  };
  for (const ItemCase& c : cases) {
    // `c.args` is a null pointer for cases without arguments. It must not reach the `string_view`
    // parameter, since building a `string_view` from null is undefined, hence the two separate
    // calls.
    expect_case(c.args ? glue(union_of(c.item, c.args)) : glue(union_of(c.item)), c);
  }
}

TEST_F(DynamicUnionGlue, DescribeNamesIgnoreCaseAndAreEmittedOncePerThread) {
  // The names come from the lower-cased script name: a second union that differs only in case gets
  // no describe functions of its own.
  const std::string first = glue(union_of(R"(pub enum CaseOne { A(f64) })", R"(js_name = "Twin")"));
  // Both unions hold an `f64`, so the second describe function would equal the first and can be
  // dropped. With another field type this call would fail, as the next test shows.
  const std::string second = glue(union_of(R"(pub enum CaseTwo { A(f64) })", R"(js_name = "TWIN")"));
  EXPECT_EQ(occurrences(first, describe_name("twin", 0)), 1u) << first;
  // The search uses the bare prefix, so a describe function under some other index or spelling
  // would be caught too.
  EXPECT_EQ(occurrences(second, "__zorvex_describe_"), 0u) << second;
}

// A union that differs only in case but whose variants hold other types would be described by the
// first one's functions: an error at its name that names both script names, never a silent drop.
TEST_F(DynamicUnionGlue, CaseTwinWithOtherTypesIsAnError) {
  // The output is not needed; the call makes this thread record `pet` index 0 with `f64`. `Off` is
  // a string variant, so index 1 stays free.
  glue(union_of(R"(pub enum Pet { Dog(f64), Off = "off" })"));
  // The first typed variant is the same, the second not: the error comes at the second one.
  const ast::DynamicUnion pet = union_of(R"(pub enum PET { Dog(f64), Cat(String) })");
  // Index 0 matches the recorded `f64` and passes, and index 1 is recorded with `u32` under the
  // name `pEt`. When `PET` then brings `String` for index 1, the error names `pEt` and not `Pet`,
  // because `pEt` was the first to emit that index.
  glue(union_of(R"(pub enum Pet2 { Dog(f64), Cat(u32) })", R"(js_name = "pEt")"));
  syntax::TokenStream out;
  // The span 1:9 is the enum's name: columns count from 0 and `pub enum ` fills the first nine.
  EXPECT_EQ(parser::testing::run_at([&] {
              codegen::to_tokens(pet, out);
              return std::string("no error");
            }),
            "error: the describe function `" + describe_name("pet", 1) +
                "` of `PET` was already emitted for `pEt` with a different description; rename one of them @ t.rs:1:9");
}

// A hyphen cannot stand in a Rust identifier, so building the describe function's name fails. This
// surfaces as `syntax::Abort`, not as a diagnostic with a span, and an exception of another type
// would fail the test.
TEST_F(DynamicUnionGlue, ScriptNameWithoutIdentifierEndsTheInvocation) {
  const ast::DynamicUnion u = union_of(R"(pub enum H { A(f64) })", R"(js_name = "a-b")");
  try {
    syntax::TokenStream out;
    codegen::to_tokens(u, out);
    // Reached only when no exception was thrown; `FAIL` records the failure and returns from the
    // test.
    FAIL() << "expected an abort";
  } catch (const syntax::Abort& abort) {
    // Looks for the part of the name before the hash, which shows that the message quotes the
    // rejected identifier with its script name and typed index.
    EXPECT_NE(std::string(abort.what()).find("__kvx_dynamic_union_a-b_0"), std::string::npos) << abort.what();
  }
}

}  // namespace
