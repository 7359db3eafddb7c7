// Tests of the export shim generator: the whole output of a plain function, then the pieces that vary
// with receivers, argument kinds, return forms, checks and attributes, and the failures.
#include "support/codegen/export/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "syntax/lit.h"
#include "syntax/print.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::find_literal;
using codegen::testing::squash;
using parser::testing::convert;
using parser::testing::run;
using syntax::TokenStream;

// Converts Rust functions into exports, generates their shims and checks the resulting text, token
// positions and error messages. The complete output is pinned for one function without parameters;
// later tests look for fragments that depend on receivers, argument kinds, return forms and
// attributes. Whole outputs are compared after both sides have gone through the same printer,
// which is what this helper does for expected text, while fragments are compared squashed. The
// generator keeps state for the thread: it writes the describe function of an export once, so
// tests that look for one need a function name not used before.
std::string rust(std::string_view text) { return syntax::print(syntax::lex(text)); }


class ExportGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is cleared so that a value set in the developer's shell cannot change the
    // futures path; the asynchronous cases expect korvex_futures.
    env_.demo_package();
    env_.set("KORVEX_USE_ECMACORE", std::nullopt);
  }

  // The export that `#[korvex(args)]` makes of `item`.
  static ast::Export export_of(std::string_view item, std::optional<std::string_view> args = std::nullopt) {
    parser::testing::Converted c = convert(args, item);
    // The count is only an expectation, so at(0) is what ends the test, by throwing, when the item
    // produced no export.
    EXPECT_EQ(c.program.exports.size(), 1u) << item;
    return c.program.exports.at(0);
  }

  // The generated text, or "error: message @ line:column".
  static std::string glue(const ast::Export& e) {
    // Generation happens inside the callback, so a failure it reports comes back as text that a
    // test can compare like any other result.
    return run([&] {
      TokenStream out;
      codegen::try_to_tokens(e, out);
      return syntax::print(out);
    });
  }

  // A method of `Counter`, made from a free function: conversion of impl blocks is not needed to
  // exercise the receiver forms.
  static ast::Export method_of(std::string_view item, std::optional<ast::SelfKind> receiver,
                               ast::MethodKind kind = ast::MethodKind{ast::Operation{}}) {
    // The item is converted as a free function and the class details are filled in afterwards. The
    // text of the item therefore has no self parameter: the receiver argument alone decides
    // whether the shim takes one, and nullopt makes a static method.
    ast::Export e = export_of(item);
    e.rust_class = syntax::Ident("Counter", syntax::Span::call_site());
    e.js_class = "Counter";
    e.receiver = receiver;
    e.method_kind = std::move(kind);
    return e;
  }

 private:
  support::testing::CrateEnv env_;
};

TEST_F(ExportGlue, FunctionWithoutParametersOrReturn) {
  const ast::Export e = export_of("pub fn ping_plain() {}");
  // The symbol is taken from the export itself because it appears twice in the output, as the
  // export name of the shim and at the end of the describe function's name.
  const std::string symbol = e.export_name();
  // The describe function reports the kind, then 0u32 as the number of arguments, and then the
  // return type twice. For a plain function both descriptions are the same type, here the unit
  // type; the asynchronous cases further down show them differ.
  EXPECT_EQ(glue(e), rust(R"(
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[cfg_attr(all(target_family = "wasm", not(target_os = "wasi")), export_name = ")" + symbol + R"(",)]
        pub unsafe extern "C-unwind" fn __korvex_generated_ping_plain() -> korvex::convert::WasmRet<<() as korvex::convert::ReturnWasmAbi>::Abi> {
          const _: () = {};
          let _ret = korvex::__rt::maybe_catch_unwind(|| { { let _ret = ping_plain(); _ret } });
          <() as korvex::convert::ReturnWasmAbi>::return_abi(_ret).into()
        }
      }
    };
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[no_mangle]
        #[doc(hidden)]
        pub extern "C-unwind" fn __zorvex_describe_)" + symbol + R"(() {
          use korvex::describe::*;
          korvex::__rt::link_mem_intrinsics();
          inform(FUNCTION);
          inform(0);
          inform(0u32);
          <() as WasmDescribe>::describe();
          <() as WasmDescribe>::describe();
        }
      }
    };
  )"));
}

// Each case names a fragment the output must hold, as Rust text.
struct Fragment {
  const char* label;
  ast::Export export_;
  std::vector<const char*> expected;
};

// Checks each case by generating its tokens and searching the squashed text, so fragments may be
// spaced and split freely. Function names differ between cases on purpose: a second export with
// the same symbol on this thread would come out without its describe function, and fragments such
// as inform(2u32) would be missing.
void expect_fragments(const std::vector<Fragment>& cases) {
  for (const Fragment& c : cases) {
    TokenStream out;
    codegen::try_to_tokens(c.export_, out);
    codegen::testing::expect_fragments(codegen::testing::squashed(out), {c.expected.begin(), c.expected.end()}, c.label);
  }
}

TEST_F(ExportGlue, ArgumentsAreJoinedFromFourPrimitivesAndConvertedByKind) {
  // An argument crosses as four primitives, arg0_1 to arg0_4, which join puts back into one Abi
  // value before the conversion by kind. Outer parentheses are dropped for the conversion, so
  // (String) is converted as String, but kept in the description. For a reference the converted
  // value is first bound to a local and then reborrowed under the same name, so the first value
  // lives until the call is over.
  expect_fragments({
      {"by value",
       export_of("pub fn args_value(a: u32, b: (String)) -> u32 { a }"),
       {"fn __korvex_generated_args_value(arg0_1: <<u32 as korvex::convert::FromWasmAbi>::Abi as "
        "korvex::convert::WasmAbi>::Prim1, arg0_2: <<u32 as korvex::convert::FromWasmAbi>::Abi as "
        "korvex::convert::WasmAbi>::Prim2,",
        "arg1_4: <<String as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4) ->",
        "korvex::__rt::ensure_unwind_safe::<u32>(); let arg0 = unsafe { <u32 as "
        "korvex::convert::FromWasmAbi>::from_abi(<<u32 as korvex::convert::FromWasmAbi>::Abi as "
        "korvex::convert::WasmAbi>::join(arg0_1, arg0_2, arg0_3, arg0_4)) };",
        "let _ret = args_value(arg0, arg1);",
        // Described as written, parentheses kept.
        "<u32 as WasmDescribe>::describe(); <(String) as WasmDescribe>::describe();",
        "inform(2u32);"}},
      {"shared and mutable references",
       export_of("pub fn args_refs(a: &[u8], b: &mut [u32]) {}"),
       {"let arg0 = unsafe { <[u8] as korvex::convert::RefFromWasmAbi>::ref_from_abi(<<[u8] as "
        "korvex::convert::RefFromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg0_1, arg0_2, arg0_3, arg0_4)) "
        "}; let arg0 = &*arg0;",
        "korvex::__rt::ensure_ref_unwind_safe::<[u32]>(); let mut arg1 = unsafe { <[u32] as "
        "korvex::convert::RefMutFromWasmAbi>::ref_mut_from_abi(",
        "let arg1 = &mut *arg1;", "<&[u8] as WasmDescribe>::describe();"}},
      {"asynchronous: shared references are long-lived borrows",
       export_of("pub async fn args_long(a: &str, b: (&str)) {}"),
       {"let arg0 = unsafe { <str as korvex::convert::LongRefFromWasmAbi>::long_ref_from_abi(",
        "let arg0 = <<str as korvex::convert::LongRefFromWasmAbi>::Anchor as "
        "korvex::__rt::core::borrow::Borrow<str>>::borrow(&arg0);",
        "let arg1 = <<str as korvex::convert::LongRefFromWasmAbi>::Anchor as",
        // Only the unparenthesised reference is described as a long-lived one.
        "inform(LONGREF); <str as WasmDescribe>::describe(); <(&str) as WasmDescribe>::describe();"}},
  });
}

TEST_F(ExportGlue, ReceiversComeFirstAndShiftArgumentNumbers) {
  // The receiver takes number 0, so x becomes arg1 in recv_ref but arg0 in the static method. It
  // crosses as the single parameter me and not as four primitives, and it is not part of the
  // described count: recv_ref reports 1 for x alone.
  expect_fragments({
      {"&self", method_of("pub fn recv_ref(x: u32) {}", ast::SelfKind::ByRef),
       {"fn __korvex_generated_Counter_recv_ref(me: <Counter as korvex::convert::RefFromWasmAbi>::Abi, arg1_1:",
        "korvex::__rt::ensure_ref_unwind_safe::<Counter>(); let me = unsafe { <Counter as "
        "korvex::convert::RefFromWasmAbi>::ref_from_abi(me) }; let me = &*me;",
        "let _ret = me.recv_ref(arg1);", "inform(1u32);"}},
      {"&mut self", method_of("pub fn recv_mut() {}", ast::SelfKind::ByMutRef),
       {"let mut me = unsafe { <Counter as korvex::convert::RefMutFromWasmAbi>::ref_mut_from_abi(me) }; let me = "
        "&mut *me;"}},
      {"self", method_of("pub fn recv_value() {}", ast::SelfKind::ByValue),
       {"me: <Counter as korvex::convert::FromWasmAbi>::Abi",
        "korvex::__rt::ensure_unwind_safe::<Counter>(); let me = unsafe { <Counter as "
        "korvex::convert::FromWasmAbi>::from_abi(me) };"}},
      {"&self of an asynchronous method", method_of("pub async fn recv_long(x: &str) {}", ast::SelfKind::ByRef),
       {"me: <Counter as korvex::convert::LongRefFromWasmAbi>::Abi",
        "let me = <<Counter as korvex::convert::LongRefFromWasmAbi>::Anchor as "
        "korvex::__rt::core::borrow::Borrow<Counter>>::borrow(&me);",
        "arg1_1:", "inform(1u32); inform(LONGREF);"}},
      {"static method", method_of("pub fn recv_none(x: u32) {}", std::nullopt),
       {"arg0_1:", "let _ret = Counter::recv_none(arg0);"}},
  });
}

TEST_F(ExportGlue, ReturnFormsOfAsynchronousAndStartFunctions) {
  // Of the two described return types the first is what the shim hands back and the second what
  // the function yields: an asynchronous function returning u32 gives JsValue and then u32. An
  // asynchronous start function is spawned and hands back no promise, so both are the unit type
  // there, even though it is declared with a Result.
  expect_fragments({
      {"value", export_of("pub fn ret_value() -> Option<u32> { None }"),
       {"-> korvex::convert::WasmRet<<Option<u32> as korvex::convert::ReturnWasmAbi>::Abi>",
        "<Option<u32> as WasmDescribe>::describe(); <Option<u32> as WasmDescribe>::describe();"}},
      {"asynchronous", export_of("pub async fn ret_async() -> u32 { 1 }"),
       {"let _ret = korvex_futures::future_to_promise(async move { { let _ret = ret_async(); <u32 as "
        "korvex::__rt::IntoJsResult>::into_js_result(_ret.await) } }).into();",
        "<korvex::JsValue as korvex::convert::ReturnWasmAbi>::return_abi(_ret).into()",
        "<korvex::JsValue as WasmDescribe>::describe(); <u32 as WasmDescribe>::describe();"}},
      {"start", export_of("pub fn ret_start() {}", "start"),
       {"const _: () = { const _ASSERT: fn() = || -> <() as korvex::convert::ReturnWasmAbi>::Abi { loop {} }; };",
        "{ let _ret = ret_start(); <() as korvex::__rt::Start>::start(_ret) }"}},
      {"asynchronous start", export_of("pub async fn ret_async_start() -> Result<(), u32> { Ok(()) }", "start"),
       {"let _ret = korvex_futures::spawn_local(async move { { let _ret = ret_async_start(); <Result<(), u32> as "
        "korvex::__rt::Start>::start(_ret.await) } });",
        "<() as WasmDescribe>::describe(); <() as WasmDescribe>::describe();"}},
      {"configured runtime path", export_of("pub fn ret_path() {}", "korvex = my::rt"),
       {"my::rt::__zorvex_coverage!", "my::rt::__rt::maybe_catch_unwind"}},
  });
}

TEST_F(ExportGlue, FuturesComeFromTheEcmacoreBridgeWhenAskedFor) {
  support::testing::CrateEnv env;
  // The fixture has cleared this variable, so it is set again here for the one case that needs it.
  // The path given as ecmacore = e then becomes the prefix of the futures call.
  env.set("KORVEX_USE_ECMACORE", "1");
  expect_fragments({{"ecmacore", export_of("pub async fn fut_ecma() {}", "ecmacore = e"),
                     {"e::futures::future_to_promise(async move"}}});
}

TEST_F(ExportGlue, ClassChecksAndAsyncConstructorNotice) {
  using Kind = ast::OperationKind;
  // The flag is stored beside the kind and selects the check: a static accessor asks for
  // CheckSupportsStaticProperty, an instance accessor for CheckSupportsInstanceProperty.
  auto op = [](Kind kind, bool is_static) { return ast::MethodKind{ast::Operation{std::move(kind), is_static}}; };
  expect_fragments({
      {"constructor", method_of("pub fn ctor_sync() {}", std::nullopt, ast::MethodKind{ast::MethodKind::Constructor{}}),
       {"const _: () = { let _: korvex::__rt::marker::CheckSupportsConstructor<Counter>; };"}},
      {"static getter", method_of("pub fn get_static() {}", std::nullopt, op(Kind{Kind::Getter{}}, true)),
       {"let _: korvex::__rt::marker::CheckSupportsStaticProperty<Counter>;"}},
      {"instance setter", method_of("pub fn set_inst() {}", ast::SelfKind::ByRef, op(Kind{Kind::Setter{}}, false)),
       {"let _: korvex::__rt::marker::CheckSupportsInstanceProperty<Counter>;"}},
  });

  // An asynchronous constructor: the notice at the function's name, before the export block.
  const ast::Export ctor =
      method_of("pub async fn\n  ctor_async() {}", std::nullopt, ast::MethodKind{ast::MethodKind::Constructor{}});
  TokenStream out;
  codegen::try_to_tokens(ctor, out);
  const std::string text = syntax::print(out);
  const size_t notice = text.find("async constructors produce invalid TS code");
  // Must stop the test when the notice is missing, as the order check that follows needs a real
  // position.
  ASSERT_NE(notice, std::string::npos) << text;
  EXPECT_LT(notice, text.find("__zorvex_coverage"));
  EXPECT_EQ(parser::testing::at(out.begin()->span()), "t.rs:2:2");

  // A getter of a free function has no class to check.
  const std::string free_getter = glue(export_of("pub fn free_get() -> u32 { 0 }", "getter"));
  EXPECT_EQ(free_getter.find("CheckSupports"), std::string::npos);
}

TEST_F(ExportGlue, AttributesAreCopiedWithExpectAsAllow) {
  // The attributes have to appear on both the shim and the describe function, hence two fragments
  // ending in different attributes. An expect copied literally could be reported by rustc as
  // unfulfilled in the generated code, whereas allow is silent when the lint does not fire.
  expect_fragments({{"expect", export_of("#[expect(dead_code)]\n#[cfg(feature = \"x\")]\n#[inline]\npub fn attrs() {}"),
                     {"#[allow(dead_code)] #[cfg(feature = \"x\")] #[inline] #[cfg_attr(all(target_family",
                      "#[allow(dead_code)] #[cfg(feature = \"x\")] #[inline] #[no_mangle]"}}});
}


TEST_F(ExportGlue, JspiNoticeIsADeprecationAtTheName) {
  const ast::Export e = export_of("pub fn\n   jspi_fn() {}", "jspi");
  TokenStream out;
  codegen::try_to_tokens(e, out);
  const std::string text = syntax::print(out);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: the notice comes before the export block.
  EXPECT_EQ(squash(text).rfind(squash("const _: () = { #[deprecated(note ="), 0), 0u) << text;
  EXPECT_NE(squash(text).find("jspi_is_experimental();"), std::string::npos);
  EXPECT_EQ(parser::testing::at(out.begin()->span()), "t.rs:2:3");

  // The literal keeps its line continuations; its value reads with single spaces.
  const syntax::Literal* note = find_literal(out, "JSPI");
  ASSERT_NE(note, nullptr);
  // Two line breaks mean the literal covers three source lines. In Rust a backslash at the end of
  // a line removes the break and the indentation after it, which is why the value below is a
  // single line.
  EXPECT_EQ(std::count(note->text().begin(), note->text().end(), '\n'), 2) << note->text();
  EXPECT_EQ(syntax::LitStr{*note}.value(),
            "JSPI support is experimental and subject to change; `#[korvex(jspi)]` requires a runtime with "
            "WebAssembly JS Promise Integration enabled");
}

TEST_F(ExportGlue, BorrowedReturnsAreRefusedAtTheReturnType) {
  struct Case {
    const char* item;
    const char* args;
    const char* expected;
  };
  // Columns count from 0 and point at the ampersand of the return type: 15 in r1, and 26 in r2,
  // where the reference in the parameter list at column 13 must not be the one reported. With jspi
  // the result is still the error alone, without the notice.
  const Case cases[] = {
      {"pub fn r1() -> &'static str { \"\" }", nullptr, "error: cannot return a borrowed ref with #[korvex] @ 1:15"},
      {"pub fn r2(x: &mut u32) -> &mut u32 { x }", nullptr,
       "error: cannot return a borrowed ref with #[korvex] @ 1:26"},
      {"pub fn r3() -> &'static str { \"\" }", "jspi", "error: cannot return a borrowed ref with #[korvex] @ 1:15"},
  };
  for (const Case& c : cases) {
    const ast::Export e = c.args ? export_of(c.item, c.args) : export_of(c.item);
    EXPECT_EQ(glue(e), c.expected) << c.item;
  }
  // Parentheses hide the reference from this check; the compiler judges the type.
  EXPECT_EQ(glue(export_of("pub fn r4() -> (&'static str) { \"\" }")).rfind("error", 0), std::string::npos);
}

TEST_F(ExportGlue, DescribeFunctionIsWrittenOncePerThread) {
  const ast::Export e = export_of("pub fn described_once() {}");
  // The same export is generated twice on one thread. The second output must still contain the
  // shim and lose only the describe function.
  TokenStream first;
  TokenStream second;
  codegen::try_to_tokens(e, first);
  codegen::try_to_tokens(e, second);
  EXPECT_NE(syntax::print(first).find("__zorvex_describe_"), std::string::npos);
  EXPECT_EQ(syntax::print(second).find("__zorvex_describe_"), std::string::npos);
  EXPECT_NE(syntax::print(second).find("__korvex_generated_described_once"), std::string::npos);
}

TEST_F(ExportGlue, NamespacePartThatIsNoIdentifierIsReported) {
  // The namespace is joined to the name with two underscores, giving a symbol that begins
  // a-b__ns_bad. The symbol also becomes part of the describe function's name, where a hyphen is
  // not allowed. Only the start of the message is compared, because the symbol continues after the
  // name.
  const std::string got = glue(export_of("pub fn\n  ns_bad() {}", "js_namespace = [\"a-b\"]"));
  EXPECT_EQ(got.rfind("error: the export symbol `a-b__ns_bad", 0), 0u) << got;
  EXPECT_NE(got.find("@ 2:2"), std::string::npos) << got;
}

}  // namespace
