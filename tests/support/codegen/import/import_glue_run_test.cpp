// Runs the glue of string enums and dynamic unions: compiled by rustc (where available) together with
// a small stand-in for the runtime items it names, then driven from a `main` that checks what the
// values do at run time: indices, the invalid value and the hole, string matching, the order in which
// typed variants are tried, the fallback variant and the descriptions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/codegen/import/dynamic_union.h"
#include "support/codegen/import/string_enum.h"
#include "syntax/print.h"
#include "tests/support/codegen/rustc_fixture.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

// Just enough of the runtime for the glue to compile off target: script values as a Rust enum, the
// ABI as indices into a thread-local table, `inform` recording what it is told.
constexpr std::string_view kRuntime = R"(
#[allow(dead_code)]
mod korvex {
    #[derive(Clone, Debug, PartialEq)]
    pub enum JsValue { Str(String), Num(f64), Bool(bool) }
    impl JsValue {
        pub fn from_str(s: &str) -> JsValue { JsValue::Str(s.to_string()) }
        pub fn as_string(&self) -> Option<String> {
            match self { JsValue::Str(s) => Some(s.clone()), _ => None }
        }
    }
    impl From<f64> for JsValue { fn from(n: f64) -> JsValue { JsValue::Num(n) } }
    impl From<String> for JsValue { fn from(s: String) -> JsValue { JsValue::Str(s) } }
    pub fn throw_str(message: &str) -> ! { panic!("{}", message) }
    pub trait JsCast: Sized + Into<JsValue> {
        fn unchecked_from_js(value: JsValue) -> Self;
        fn unchecked_into<T: JsCast>(self) -> T { T::unchecked_from_js(self.into()) }
    }
    impl JsCast for JsValue { fn unchecked_from_js(value: JsValue) -> JsValue { value } }
    pub mod convert {
        use super::JsValue;
        use std::cell::RefCell;
        pub trait IntoWasmAbi { type Abi; fn into_abi(self) -> Self::Abi; }
        pub trait FromWasmAbi { type Abi; unsafe fn from_abi(js: Self::Abi) -> Self; }
        pub trait OptionIntoWasmAbi: IntoWasmAbi { fn none() -> Self::Abi; }
        pub trait OptionFromWasmAbi: FromWasmAbi { fn is_none(abi: &Self::Abi) -> bool; }
        pub trait TryFromJsValue: Sized {
            fn try_from_js_value(value: JsValue) -> Result<Self, JsValue>;
            fn try_from_js_value_ref(value: &JsValue) -> Option<Self>;
        }
        thread_local!(static HEAP: RefCell<Vec<JsValue>> = RefCell::new(vec![JsValue::Bool(false)]));
        impl IntoWasmAbi for JsValue {
            type Abi = u32;
            fn into_abi(self) -> u32 {
                HEAP.with(|h| { let mut h = h.borrow_mut(); h.push(self); (h.len() - 1) as u32 })
            }
        }
        impl FromWasmAbi for JsValue {
            type Abi = u32;
            unsafe fn from_abi(js: u32) -> JsValue { HEAP.with(|h| h.borrow()[js as usize].clone()) }
        }
        impl OptionIntoWasmAbi for JsValue { fn none() -> u32 { 0 } }
        impl OptionFromWasmAbi for JsValue { fn is_none(abi: &u32) -> bool { *abi == 0 } }
        impl TryFromJsValue for f64 {
            fn try_from_js_value(value: JsValue) -> Result<f64, JsValue> {
                match value { JsValue::Num(n) => Ok(n), other => Err(other) }
            }
            fn try_from_js_value_ref(value: &JsValue) -> Option<f64> { Self::try_from_js_value(value.clone()).ok() }
        }
        impl TryFromJsValue for String {
            fn try_from_js_value(value: JsValue) -> Result<String, JsValue> {
                match value { JsValue::Str(s) => Ok(s), other => Err(other) }
            }
            fn try_from_js_value_ref(value: &JsValue) -> Option<String> { Self::try_from_js_value(value.clone()).ok() }
        }
    }
    pub mod describe {
        use std::cell::RefCell;
        pub const STRING_ENUM: u32 = 24;
        pub const DYNAMIC_UNION: u32 = 32;
        thread_local!(pub static INFORMED: RefCell<Vec<u32>> = RefCell::new(Vec::new()));
        pub fn inform(value: u32) { INFORMED.with(|i| i.borrow_mut().push(value)) }
        pub fn take() -> Vec<u32> { INFORMED.with(|i| std::mem::take(&mut *i.borrow_mut())) }
        pub trait WasmDescribe { fn describe(); }
        impl WasmDescribe for f64 { fn describe() { inform(1000) } }
        impl WasmDescribe for String { fn describe() { inform(1001) } }
        impl WasmDescribe for super::JsValue { fn describe() { inform(1002) } }
    }
    pub mod __rt { pub use ::core; }
}
use korvex::convert::*;
use korvex::describe::WasmDescribe;
use korvex::JsValue;

fn panic_text<F: FnOnce() + std::panic::UnwindSafe>(f: F) -> String {
    match std::panic::catch_unwind(f) {
        Ok(()) => "no panic".to_string(),
        Err(e) => e.downcast_ref::<String>().cloned()
            .or_else(|| e.downcast_ref::<&str>().map(|s| s.to_string()))
            .unwrap_or_default(),
    }
}
)";

class ImportGlueRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and gtest then leaves the test body out, so a machine without
    // rustc reports a skip and not a failure to compile.
    if (!codegen::testing::have_rustc()) GTEST_SKIP() << "no rustc";
    env_.demo_package();
  }

  // The glue of every enum in `items`, each converted under `#[korvex(args)]`.
  static std::string glue(const std::vector<std::pair<const char*, const char*>>& items) {
    // One stream gathers the glue of all items in list order, so a single program can hold several
    // enums, as both tests do.
    syntax::TokenStream out;
    for (const auto& [args, item] : items) {
      // Null arguments have to become nullopt here, because building a string_view from a null
      // pointer is undefined. `c` is a named local since the visit below reads a record that lives
      // inside its program. Each item text should hold one enum: just the first import is read,
      // and `at(0)` throws if the conversion gave none.
      parser::testing::Converted c =
          parser::testing::convert(args ? std::optional<std::string_view>(args) : std::nullopt, item);
      syntax::visit(
          [&](const auto& record) {
            using R = std::decay_t<decltype(record)>;
            // The two enum records go to `to_tokens`; `if constexpr` drops the call for the other
            // alternatives, so the lambda still compiles for them. An item that converts to
            // another kind adds nothing and raises no error here. It shows later, when `main`
            // names a Rust type that the program does not define and rustc refuses it.
            if constexpr (std::is_same_v<R, ast::StringEnum> || std::is_same_v<R, ast::DynamicUnion>) {
              codegen::to_tokens(record, out);
            }
          },
          c.program.imports.at(0).kind.value);
    }
    return syntax::print(out);
  }

 private:
  // gtest creates a new fixture object for each test, so this environment lasts for one test and
  // is not shared between the two.
  support::testing::CrateEnv env_;
};

// `Mode` has three variants, so indices 0 to 2 are values, 3 is `__Invalid`, 4 is the hole, and 5
// panics. A and B share "x" on purpose: index 1 gives B, but the string "x" gives A, so B does not
// survive a trip through its string. `Accent` shows that names are described by character and not
// by byte: "Été" takes five bytes in UTF-8, yet the description says 3, then 201, 116, 233, and
// finally 1 for its single variant.
TEST_F(ImportGlueRun, StringEnums) {
  // `__Invalid` is not written in the item; it comes from the glue, and the 3 that ends the
  // description of `Mode` does not count it. `Mode` derives Debug and PartialEq because
  // `assert_eq!` needs both, while `Accent` is never compared. The `take()` before the first
  // `describe()` empties the record, so that the vectors compared hold one description each.
  const std::string source = std::string(kRuntime) + glue({
      {nullptr, R"(#[derive(Debug, PartialEq, Clone, Copy)] pub enum Mode { A = "x", B = "x", C = "" })"},
      {R"(js_name = "Été")", R"(#[derive(Debug)] pub enum Accent { A = "a" })"},
  }) + R"(
fn main() {
    // Indices 0..3, the invalid value 3, the hole 4.
    assert_eq!(Mode::C.into_abi(), 2);
    assert_eq!(unsafe { Mode::from_abi(1) }, Mode::B);
    assert_eq!(unsafe { Mode::from_abi(3) }, Mode::__Invalid);
    assert_eq!(Mode::__Invalid.into_abi(), 3);
    assert!(<Mode as OptionFromWasmAbi>::is_none(&4));
    assert!(!<Mode as OptionFromWasmAbi>::is_none(&3));
    assert_eq!(<Mode as OptionIntoWasmAbi>::none(), 4);
    assert_eq!(panic_text(|| { unsafe { Mode::from_abi(5) }; }),
               "internal error: entered unreachable code: The JS binding should only ever produce a valid value or the specific 'invalid' value");
    // The first of two equal values wins; each variant keeps its own string; "" is a value.
    assert_eq!(Mode::from_js_value(&JsValue::from_str("x")), Some(Mode::A));
    assert_eq!(Mode::from_js_value(&JsValue::from_str("")), Some(Mode::C));
    assert_eq!(Mode::from_js_value(&JsValue::from_str("y")), None);
    assert_eq!(Mode::from_js_value(&JsValue::Num(1.0)), None);
    assert_eq!(JsValue::from(Mode::B), JsValue::from_str("x"));
    assert_eq!(panic_text(|| { let _ = JsValue::from(Mode::__Invalid); }),
               "Converting an invalid string enum (Mode) back to a string is currently not supported");
    // The script name in characters, then the number of variants.
    korvex::describe::take();
    Mode::describe();
    assert_eq!(korvex::describe::take(), vec![24, 4, 77, 111, 100, 101, 3]);
    Accent::describe();
    assert_eq!(korvex::describe::take(), vec![24, 3, 201, 116, 233, 1]);
    println!("ok");
}
)";
  const codegen::testing::RunResult run = codegen::testing::compile_and_run(source);
  // This has to be an ASSERT, since the output of a program that was never built says nothing
  // about the glue. The whole source is printed too, because the glue part of it exists nowhere
  // else.
  ASSERT_TRUE(run.compiled) << run.output << "\n" << source;
  // `main` prints `ok` as its last step and a failed Rust assertion panics before that, so this
  // comparison covers every assertion above it.
  EXPECT_EQ(run.output, "ok\n");
}

// `Pick` mixes typed variants with a string value: "off" gives Off although Text takes strings
// too, while "offx" fails Num and ends in Text. A boolean fits nothing, so `from_abi` panics,
// whereas `try_from_js_value` hands the same value back as the error. `Twice` has two variants of
// one type, and the first declared wins. In `Loose`, 1.0 still gives Num because the fallback Any
// comes last.
TEST_F(ImportGlueRun, DynamicUnions) {
  const std::string source = std::string(kRuntime) + glue({
      {nullptr, R"(#[derive(Debug, PartialEq)] pub enum Pick { Num(f64), Off = "off", Text(String) })"},
      {nullptr, R"(#[derive(Debug, PartialEq)] pub enum Twice { First(String), Second(String) })"},
      {"fallback", R"(#[derive(Debug, PartialEq)] pub enum Loose { Num(f64), Any(JsValue) })"},
  }) + R"(
fn from(value: JsValue) -> Pick { unsafe { Pick::from_abi(value.into_abi()) } }

fn main() {
    // A string value wins over a typed variant that takes strings; other strings go on to the types.
    assert_eq!(from(JsValue::from_str("off")), Pick::Off);
    assert_eq!(from(JsValue::from_str("offx")), Pick::Text("offx".to_string()));
    assert_eq!(from(JsValue::Num(2.0)), Pick::Num(2.0));
    assert_eq!(panic_text(|| { from(JsValue::Bool(true)); }), "invalid dynamic union value");
    assert_eq!(Pick::try_from_js_value(JsValue::Bool(true)), Err(JsValue::Bool(true)));
    assert_eq!(Pick::try_from_js_value_ref(&JsValue::from_str("off")), Some(Pick::Off));
    assert_eq!(unsafe { JsValue::from_abi(Pick::Off.into_abi()) }, JsValue::from_str("off"));
    assert_eq!(JsValue::from(Pick::Num(3.0)), JsValue::Num(3.0));
    assert_eq!(<Pick as OptionIntoWasmAbi>::none(), 0);
    assert!(<Pick as OptionFromWasmAbi>::is_none(&0));
    // Typed variants are tried in declaration order.
    assert_eq!(Twice::try_from_js_value(JsValue::from_str("s")), Ok(Twice::First("s".to_string())));
    // The fallback variant takes what nothing else took, unchecked.
    assert_eq!(unsafe { Loose::from_abi(JsValue::Bool(true).into_abi()) }, Loose::Any(JsValue::Bool(true)));
    assert_eq!(Loose::try_from_js_value(JsValue::Num(1.0)), Ok(Loose::Num(1.0)));
    assert_eq!(Loose::try_from_js_value(JsValue::Bool(false)), Ok(Loose::Any(JsValue::Bool(false))));
    // The name, the number of typed variants and their descriptions; no string values.
    korvex::describe::take();
    Pick::describe();
    assert_eq!(korvex::describe::take(), vec![32, 4, 80, 105, 99, 107, 2, 1000, 1001]);
    println!("ok");
}
)";
  const codegen::testing::RunResult run = codegen::testing::compile_and_run(source);
  ASSERT_TRUE(run.compiled) << run.output << "\n" << source;
  EXPECT_EQ(run.output, "ok\n");
}

}  // namespace
