// Tests of the string-enum glue: the whole output of a small enum, then what changes with the number
// of variants, duplicate and empty values, attributes, visibility and a non-ASCII or differing script
// name.
#include "support/codegen/import/string_enum.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::expect_case;
using codegen::testing::ItemCase;
using codegen::testing::squash;
using codegen::testing::squashed;

// Converts one enum item and returns the string enum held by the single import it yields. gtest's
// fatal ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is only
// recorded, with the item's text, and the next statement still runs. Leaving out args hands the
// conversion an empty optional, meaning no arguments.
ast::StringEnum string_enum_of(std::string_view item, std::optional<std::string_view> args = std::nullopt) {
  parser::testing::Converted c = parser::testing::convert(args, item);
  EXPECT_EQ(c.program.imports.size(), 1u) << item;
  return syntax::get<ast::StringEnum>(c.program.imports.at(0).kind.value);
}

// The glue goes into a fresh stream and loses its whitespace, so tests compare tokens and their
// order but not layout. Expected text has to pass through squash too.
std::string glue(const ast::StringEnum& e) {
  syntax::TokenStream out;
  codegen::to_tokens(e, out);
  return squashed(out);
}

TEST(StringEnumGlue, TwoVariants) {
  // With n variants the numbers run from 0 to n - 1, n is __Invalid and n + 1 is the empty Option.
  // Here n is 2: __Invalid has no written value and follows B = 1u32, so Rust gives it 2, the
  // number from_abi matches, and 3u32 is none. describe sends the name's length, 4, then 77, 111,
  // 100, 101 for the characters of Mode, then 2.
  EXPECT_EQ(glue(string_enum_of(R"(pub enum Mode { A = "a", B = "b" })")), squash(R"(
    #[non_exhaustive]
    #[repr(u32)]
    pub enum Mode {
      A = 0u32,
      B = 1u32,
      #[automatically_derived]
      #[doc(hidden)]
      __Invalid
    }
    #[automatically_derived]
    impl Mode {
      fn from_str(s: &str) -> Option<Mode> {
        match s { "a" => Some(Mode::A), "b" => Some(Mode::B), _ => None, }
      }
      fn to_str(&self) -> &'static str {
        match self {
          Mode::A => "a",
          Mode::B => "b",
          Mode::__Invalid => panic!("Converting an invalid string enum (Mode) back to a string is currently not supported"),
        }
      }
      pub fn from_js_value(obj: &korvex::JsValue) -> Option<Mode> {
        obj.as_string().and_then(|obj_str| Self::from_str(obj_str.as_str()))
      }
    }
    #[automatically_derived]
    impl korvex::convert::IntoWasmAbi for Mode {
      type Abi = u32;
      #[inline]
      fn into_abi(self) -> u32 { self as u32 }
    }
    #[automatically_derived]
    impl korvex::convert::FromWasmAbi for Mode {
      type Abi = u32;
      unsafe fn from_abi(val: u32) -> Self {
        match val {
          0u32 => Mode::A,
          1u32 => Mode::B,
          2u32 => Mode::__Invalid,
          _ => unreachable!("The JS binding should only ever produce a valid value or the specific 'invalid' value"),
        }
      }
    }
    #[automatically_derived]
    impl korvex::convert::OptionFromWasmAbi for Mode {
      #[inline]
      fn is_none(val: &u32) -> bool { *val == 3u32 }
    }
    #[automatically_derived]
    impl korvex::convert::OptionIntoWasmAbi for Mode {
      #[inline]
      fn none() -> Self::Abi { 3u32 }
    }
    #[automatically_derived]
    impl korvex::describe::WasmDescribe for Mode {
      fn describe() {
        use korvex::describe::*;
        inform(STRING_ENUM);
        inform(4u32);
        inform(77u32); inform(111u32); inform(100u32); inform(101u32);
        inform(2u32);
      }
    }
    #[automatically_derived]
    impl korvex::__rt::core::convert::From<Mode> for korvex::JsValue {
      fn from(val: Mode) -> Self { korvex::JsValue::from_str(val.to_str()) }
    }
  )"));
}

TEST(StringEnumGlue, WhatTheVariantsAndNamesChange) {
  // A fragment of several tokens also pins their adjacency: the brace after inform(3u32) makes
  // that the last call in describe. Absent fragments are sought in the entire glue, so pub in the
  // private case rules out any public item. For the duplicate "x", Rust's match takes the first
  // arm, so from_str gives A although B's string is "x" too. É is code point 201 and two bytes in
  // UTF-8, so the length 1 shows that characters are counted.
  const ItemCase cases[] = {
      {"three variants: invalid 3, hole 4",
       R"(pub enum E { A = "a", B = "b", C = "c" })",
       nullptr,
       {"C = 2u32,", "3u32 => E::__Invalid,", "*val == 4u32", "fn none() -> Self::Abi { 4u32 }", "inform(3u32); }"},
       {}},
      {"duplicate and empty values: both arms kept in order, each variant its own string",
       R"(pub enum E { A = "x", B = "x", C = "" })",
       nullptr,
       {R"("x" => Some(E::A), "x" => Some(E::B), "" => Some(E::C),)", R"(E::A => "x", E::B => "x", E::C => "",)"},
       {}},
      {"private enum: no visibility on the enum or on from_js_value; from_str and to_str never public",
       R"(enum E { A = "a" })",
       nullptr,
       {"#[repr(u32)] enum E {", "fn from_js_value(obj: &korvex::JsValue)"},
       {"pub"}},
      {"crate visibility carries to from_js_value only",
       R"(pub(crate) enum E { A = "a" })",
       nullptr,
       {"pub(crate) enum E", "pub(crate) fn from_js_value", "impl E { fn from_str"},
       {"pub(crate) fn from_str", "pub(crate) fn to_str"}},
      {"enum attributes and docs stay ahead of non_exhaustive; variant ones are dropped",
       "/// Doc.\n#[derive(Clone, Copy)]\npub enum E {\n/// Variant doc.\n#[allow(unused)]\nA = \"a\" }",
       nullptr,
       {R"(#[doc = " Doc."] #[derive(Clone, Copy)] #[non_exhaustive] #[repr(u32)] pub enum E { A = 0u32,)"},
       {"Variant doc", "allow(unused)"}},
      {"script name described in characters, Rust name in the message",
       R"(pub enum Mode { A = "a" })",
       R"(js_name = "É")",
       {"inform(STRING_ENUM); inform(1u32); inform(201u32); inform(1u32);",
        "invalid string enum (Mode) back"},
       {}},
      {"raw identifier keeps r# in the message",
       R"(pub enum r#type { A = "a" })",
       nullptr,
       {"invalid string enum (r#type) back", "r#type::__Invalid => panic!"},
       {}},
  };
  for (const ItemCase& c : cases) {
    // A null args needs the one-argument call: passing it on would build a string_view from a null
    // pointer, which is undefined, instead of an empty optional.
    expect_case(c.args ? glue(string_enum_of(c.item, c.args)) : glue(string_enum_of(c.item)), c);
  }
}

}  // namespace
