// Tests of the numeric-enum glue: the whole output of a small unsigned enum, then what changes with
// the sign, a single variant, a namespace and a non-ASCII name.
#include "support/codegen/export/enum_glue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/hash/hash.h"
#include "syntax/print.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::find_literal;
using codegen::testing::squash;

// Turns Rust enum source into a syntax tree, generates its glue and compares the squashed text, so
// layout in the expected strings does not matter. One test pins the complete output for a
// two-variant enum; the other looks only for the fragments that change with sign, variant count
// and name. The inform sequences are computed by helpers because they spell names out as character
// codes, and the crate identifier among them is asked from the hash code instead of being written
// down.
class EnumGlue : public ::testing::Test {
 protected:
  void SetUp() override { env_.demo_package(); }

  static ast::Enum enum_of(std::string_view item, std::optional<std::string_view> args = std::nullopt) {
    parser::testing::Converted c = parser::testing::convert(args, item);
    // This expectation does not stop the test; at(0) then throws on an empty list, so a failed
    // conversion never reads a missing element.
    EXPECT_EQ(c.program.enums.size(), 1u) << item;
    return c.program.enums.at(0);
  }

  static std::string glue(const ast::Enum& e) {
    syntax::TokenStream out;
    codegen::to_tokens(e, out);
    return squash(syntax::print(out));
  }

  // `inform(<n>u32);` for the character count of `text` and then for each character.
  static std::string informs(std::u32string_view text) {
    // The text "ns" gives inform(2u32);inform(110u32);inform(115u32); without spaces, ready to be
    // compared with squashed output.
    std::string out = "inform(" + std::to_string(text.size()) + "u32);";
    for (char32_t c : text) out += "inform(" + std::to_string(static_cast<uint32_t>(c)) + "u32);";
    return out;
  }

  static std::string crate_informs() {
    std::u32string id;
    // Widens byte by byte, which gives the right character count only while the identifier is
    // ASCII.
    for (char c : hash::unique_crate_identifier()) id += static_cast<char32_t>(c);
    return informs(id);
  }

 private:
  support::testing::CrateEnv env_;
};

TEST_F(EnumGlue, UnsignedEnumWithTwoVariants) {
  const ast::Enum e = enum_of("pub enum E { A, B }");
  // A is 0 and B is 1, so 2 is a number no variant uses. The glue below needs it to stand for None
  // in is_none and none, and reports it in describe.
  ASSERT_EQ(e.hole, 2u);
  // Both from_abi and try_from_js_value_ref contain this chain; they differ in the block after the
  // last else, which throws in the first and returns None in the second. It is written already
  // squashed because it is joined to squashed pieces.
  const std::string cases = "ifjs==E::Aasu32{E::A}elseifjs==E::Basu32{E::B}else";
  EXPECT_EQ(glue(e), squash(R"(
    #[automatically_derived]
    impl korvex::convert::IntoWasmAbi for E {
      type Abi = u32;
      #[inline]
      fn into_abi(self) -> u32 { self as u32 }
    }
    #[automatically_derived]
    impl korvex::convert::FromWasmAbi for E {
      type Abi = u32;
      #[inline]
      unsafe fn from_abi(js: u32) -> Self {)") + cases + squash(R"({ korvex::throw_str("invalid enum value passed") }
      }
    }
    #[automatically_derived]
    impl korvex::convert::OptionFromWasmAbi for E {
      #[inline]
      fn is_none(val: &Self::Abi) -> bool { *val == 2u32 as u32 }
    }
    #[automatically_derived]
    impl korvex::convert::OptionIntoWasmAbi for E {
      #[inline]
      fn none() -> Self::Abi { 2u32 as u32 }
    }
    #[automatically_derived]
    impl korvex::describe::WasmDescribe for E {
      fn describe() {
        use korvex::describe::*;
        inform(ENUM);
        inform(1u32);
        inform(69u32);
        inform(2u32);)") + crate_informs() + squash(R"(
      }
    }
    #[automatically_derived]
    impl korvex::__rt::core::convert::From<E> for korvex::JsValue {
      fn from(value: E) -> Self { korvex::JsValue::from_f64((value as u32).into()) }
    }
    #[automatically_derived]
    impl korvex::convert::TryFromJsValue for E {
      fn try_from_js_value_ref(value: &korvex::JsValue) -> korvex::__rt::core::option::Option<Self> {
        let js = value.as_f64()? as u32;
        korvex::__rt::core::option::Option::Some()") + cases + squash(R"({ return korvex::__rt::core::option::Option::None; })
      }
    }
    #[automatically_derived]
    impl korvex::describe::WasmDescribeVector for E {
      fn describe_vector() {
        use korvex::describe::*;
        inform(VECTOR);
        <E as korvex::describe::WasmDescribe>::describe();
      }
    }
    #[automatically_derived]
    impl korvex::convert::VectorIntoWasmAbi for E {
      type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::IntoWasmAbi>::Abi;
      fn vector_into_abi(vector: korvex::__rt::alloc::boxed::Box<[E]>) -> Self::Abi {
        korvex::convert::js_value_vector_into_abi(vector)
      }
    }
    #[automatically_derived]
    impl korvex::convert::VectorFromWasmAbi for E {
      type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::FromWasmAbi>::Abi;
      unsafe fn vector_from_abi(js: Self::Abi) -> korvex::__rt::alloc::boxed::Box<[E]> {
        korvex::convert::js_value_vector_from_abi(js)
      }
    }
  )"));
}

TEST_F(EnumGlue, VariantsOfSignAndNameShowInTheGlue) {
  struct Case {
    const char* label;
    const char* item;
    const char* args;
    std::vector<std::string> expected;
  };
  // In S the values -1 and 1 are taken, so the hole is 0; in Ete the single variant takes 0, so
  // the hole is 1. The name ns__Été is announced with length 7, its characters, although É and é
  // each need two bytes in UTF-8.
  const Case cases[] = {
      {"signed: i32 throughout, the hole still a u32 literal", "pub enum S { A = -1, B = 1 }", nullptr,
       {"typeAbi=i32;", "fnnone()->Self::Abi{0u32asi32}", "ifjs==S::Aasi32{S::A}elseifjs==S::Basi32{S::B}else{"}},
      {"single variant", "pub enum One { A }", nullptr,
       {"unsafefnfrom_abi(js:u32)->Self{ifjs==One::Aasu32{One::A}else{korvex::throw_str("}},
      {"namespaced, counted in characters", "pub enum Ete { A }", "js_namespace = [\"ns\"], js_name = \"Été\"",
       {"inform(ENUM);" + informs(U"ns__Été") + "inform(1u32);"}},
  };
  for (const Case& c : cases) {
    // A null args means the attribute has no arguments. It must not be passed on, since a
    // string_view cannot be built from a null pointer.
    const std::string text = c.args ? glue(enum_of(c.item, c.args)) : glue(enum_of(c.item));
    codegen::testing::expect_fragments(text, c.expected, c.label);
  }
}

}  // namespace
