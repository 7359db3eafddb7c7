// Tests of the wrappers of imported functions on the type-erasure path: the whole output of a plain
// free function, then what methods, patterns, `catch`, `async`, `suspending`, erased generics,
// callbacks and `slice_to_array` change, the errors with their spans, and class-generics entries.
#include "support/codegen/import/import_function.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/import/import.h"
#include "support/error/diagnostic.h"
#include "tests/support/codegen/import/import_function_fixture.h"
#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::expect_fragments;
using codegen::testing::expect_case;
using codegen::testing::expect_no_fragments;
using codegen::testing::ItemCase;
using codegen::testing::occurrences;
using codegen::testing::squash;
using codegen::testing::squashed;

using ImportFunctionGlue = codegen::testing::ImportFunctionTest;
using codegen::testing::function_of;

// The glue of `function` for one class entry, with the shim name written as `SHIM`; or
// "error: message @ span" for a diagnostic.
std::string glue(const ast::ImportFunction& function, const std::optional<syntax::Generics>& class_generics = {},
                 const std::vector<syntax::Attribute>& extra_cfgs = {}) {
  // The stream is local, so tokens written before a diagnostic are lost and the caller sees just
  // the error text. A test that cares about partial output has to call the generator itself, as
  // the last test does.
  syntax::TokenStream out;
  try {
    // Only emission runs inside the `try`. The function was converted by the caller, so a
    // diagnostic raised during conversion is not turned into text here.
    codegen::try_to_tokens_with_class_generics(function, out, class_generics, extra_cfgs);
  } catch (const error::Diagnostic& d) {
    return "error: " + parser::testing::describe_at(d);
  }
  std::string text = squashed(out);
  const std::string shim(function.shim.text());
  // The shim's name hashes the crate environment, so it is replaced by a fixed word that expected
  // texts can spell out. Each search resumes at the replacement just made, which ends the loop
  // because `SHIM` does not contain the shim's name.
  for (size_t at = text.find(shim); at != std::string::npos; at = text.find(shim, at)) text.replace(at, shim.size(), "SHIM");
  return text;
}

// Shorthand for the common case of no class generics and no extra gates. `args` belongs to the
// conversion of the block and has no part in the emission.
std::string glue_of(std::string_view block, std::optional<std::string_view> args = std::nullopt) {
  return glue(function_of(block, args));
}

// Each argument goes through `into_abi` and is then split into four primitives, so `a` and `b`
// become the eight parameters `a_1` to `b_4`. The result comes back as a `WasmRet`, is joined and
// goes through `from_abi`. The shim is declared twice under opposite gates: as an import on wasm,
// and elsewhere as a stub with the same signature that drops its arguments and panics. That way
// the call in the wrapper compiles on both kinds of target.
TEST_F(ImportFunctionGlue, FreeFunction) {
  EXPECT_EQ(glue_of(R"(extern "C" { fn add(a: u32, b: u32) -> u32; })"), squash(R"(
    #[allow(nonstandard_style)]
    #[allow(clippy::all, clippy::nursery, clippy::pedantic, clippy::restriction)]
    fn add(a: u32, b: u32) -> u32 {
      #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
      #[link(wasm_import_module = "__zorvex_placeholder__")]
      extern "C" {
        fn SHIM(
          a_1: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
          a_2: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
          a_3: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
          a_4: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
          b_1: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
          b_2: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
          b_3: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
          b_4: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4
        ) -> korvex::convert::WasmRet<<u32 as korvex::convert::FromWasmAbi>::Abi>;
      }
      #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
      unsafe fn SHIM(
          a_1: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
          a_2: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
          a_3: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
          a_4: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
          b_1: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
          b_2: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
          b_3: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
          b_4: <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4
      ) -> korvex::convert::WasmRet<<u32 as korvex::convert::FromWasmAbi>::Abi> {
        drop(a_1); drop(a_2); drop(a_3); drop(a_4); drop(b_1); drop(b_2); drop(b_3); drop(b_4);
        panic!("cannot call korvex imported functions on \
                    non-wasm targets");
      }
      unsafe {
        let _ret = {
          let a = <u32 as korvex::convert::IntoWasmAbi>::into_abi(a);
          let (a_1, a_2, a_3, a_4) = <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::split(a);
          let b = <u32 as korvex::convert::IntoWasmAbi>::into_abi(b);
          let (b_1, b_2, b_3, b_4) = <<u32 as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::split(b);
          SHIM(a_1, a_2, a_3, a_4, b_1, b_2, b_3, b_4)
        };
        <u32 as korvex::convert::FromWasmAbi>::from_abi(_ret.join())
      }
    }
  )"));
}

TEST_F(ImportFunctionGlue, SpansOfTheImportAndTheConversions) {
  const ast::ImportFunction function = function_of(R"(extern "C" { fn alert(s: &str); })");
  syntax::TokenStream out;
  codegen::try_to_tokens(function, out);
  // The body's first item is the extern block: its `#` reports at the function's name; the conversion
  // of `s` at its type; the import's name in the call at the function's name.
  const syntax::Group& body = out[out.size() - 1].group();
  // Columns count from 0: `extern "C" { fn ` takes 16 characters, so 1:16 is the first letter of
  // `alert`. Taking the last token as the body works for a free function, whose output ends with
  // its braces; a method's output ends with an impl block instead.
  EXPECT_EQ(parser::testing::at(body.stream()[0].span()), "t.rs:1:16");
  const std::string text = squashed(out);
  // With no declared return type the shim returns `()`, and the wrapper ends in a plain `()` with
  // no `from_abi` call.
  expect_fragments(text, {"fn alert(s: &str) {", "let _ret = { let s = <&str as korvex::convert::IntoWasmAbi>::into_abi(s);",
                          "-> () ;", "}; () } }"},
                   "alert");
}

TEST_F(ImportFunctionGlue, TryToTokensIsTheEntryWithoutClassGenerics) {
  const ast::ImportFunction function = function_of(R"(extern "C" { fn alert(s: &str); })");
  syntax::TokenStream plain;
  codegen::try_to_tokens(function, plain);
  // The lambda is called on the spot to fill a second stream. Emitting one function twice is fine
  // here, because wrappers, unlike describe functions, are not limited to one per thread.
  EXPECT_EQ(squashed(plain), squashed([&] {
              syntax::TokenStream out;
              codegen::try_to_tokens_with_class_generics(function, out, std::nullopt, {});
              return out;
            }()));
}

// A receiver becomes `&self`, but its converted value keeps the declared name with an underscore
// in front, `_this`. Wildcards are named by position with the receiver counted, so `_: &Foo, a:
// u8, _: u8` gives `__genarg_0` and `__genarg_2`. Failures take three routes. A plain `catch`
// checks `take_last_exception` before it converts the result. An async function awaits a promise
// and uses `?` with `catch`, or `expect` without it. A suspending `catch` asks `jspi_rejected`
// whether the settled value is the error or the result.
TEST_F(ImportFunctionGlue, Shapes) {
  // An erased type parameter crosses the boundary as its default, or as `JsValue` without one, so
  // `Vec<T>` with `T = u32` is converted as `Vec<u32>`. The value is reinterpreted with
  // `transmute_copy`, and `ManuallyDrop` keeps the original from being dropped a second time.
  // Bounds are collected once per type and kind of use: `&'a mut T`, two `&T` and a returned `T`
  // give three bounds, not four. A suspending return is cast from `JsValue` and needs `JsCast` in
  // place of the erasure bound.
  const ItemCase cases[] = {
      {"instance method",
       R"(extern "C" { type Array; #[korvex(method)] fn len(this: &Array) -> u32; })",
       nullptr,
       {"#[automatically_derived] impl Array { #[allow(nonstandard_style)]", "fn len(&self,) -> u32 {",
        "let _this = <&Array as korvex::convert::IntoWasmAbi>::into_abi(self);"},
       {}},
      {"constructor",
       R"(extern "C" { type Foo; #[korvex(constructor)] fn new() -> Foo; })",
       nullptr,
       {"#[automatically_derived] impl Foo {", "fn new() -> Foo {",
        "<Foo as korvex::convert::FromWasmAbi>::from_abi(_ret.join())"},
       {"&self"}},
      {"static method not returning its class",
       R"(extern "C" { type Foo; #[korvex(static_method_of = Foo)] fn make() -> u32; })",
       nullptr,
       {"#[automatically_derived] impl Foo {", "fn make() -> u32 {"},
       {}},
      {"wildcard receiver and third argument",
       R"(extern "C" { type Foo; #[korvex(method)] fn f(_: &Foo, a: u8, _: u8); })",
       nullptr,
       {"fn f(&self, a: u8, __genarg_2: u8)", "let __genarg_0 = <&Foo as korvex::convert::IntoWasmAbi>::into_abi(self);",
        "split(__genarg_2);"},
       {}},
      {"mut pattern",
       R"(extern "C" { fn f(mut x: u32); })",
       nullptr,
       {"fn f(x: u32)"},
       {"mut x"}},
      {"no return, catch",
       R"(extern "C" { #[korvex(catch)] fn f() -> Result<(), JsValue>; })",
       nullptr,
       {"fn f() -> Result<(), JsValue> {", "-> ();", "korvex::__rt::take_last_exception()?; Ok(()) } }"},
       {}},
      {"catch with a value",
       R"(extern "C" { #[korvex(catch)] fn f() -> Result<u32, JsValue>; })",
       nullptr,
       {"korvex::__rt::take_last_exception()?; Ok(<u32 as korvex::convert::FromWasmAbi>::from_abi(_ret.join())) } }"},
       {}},
      {"async without value",
       R"(extern "C" { async fn f(); })",
       nullptr,
       {"async fn f() {",
        "-> korvex::convert::WasmRet<<korvex_futures::ecmacore::Promise as korvex::convert::FromWasmAbi>::Abi>;",
        "korvex_futures::JsFuture::from(<korvex_futures::ecmacore::Promise as "
        "korvex::convert::FromWasmAbi>::from_abi(_ret.join())).await.expect(\"uncaught exception\"); } }"},
       {"take_last_exception"}},
      {"async catch with value",
       R"(extern "C" { #[korvex(catch)] async fn f() -> Result<u32, JsValue>; })",
       nullptr,
       {"-> korvex::convert::WasmRet<<korvex_futures::ecmacore::Promise<u32> as korvex::convert::FromWasmAbi>::Abi>;",
        "Ok(korvex_futures::JsFuture::from(<korvex_futures::ecmacore::Promise<u32> as "
        "korvex::convert::FromWasmAbi>::from_abi(_ret.join())).await?) } }"},
       {"take_last_exception"}},
      {"unsafe async",
       R"(extern "C" { async unsafe fn f(); })",
       nullptr,
       {"async unsafe fn f() {"},
       {}},
      {"suspending catch with value",
       R"(extern "C" { #[korvex(suspending, catch)] fn f() -> Result<u32, JsValue>; })",
       nullptr,
       {"const _: () = { #[deprecated(note = \"JSPI support is experimental and subject to change; \\",
        "-> korvex::convert::WasmRet<<korvex::JsValue as korvex::convert::FromWasmAbi>::Abi>;",
        "{ let __kvx_settled = <korvex::JsValue as korvex::convert::FromWasmAbi>::from_abi(_ret.join()); "
        "if korvex::__rt::jspi_rejected() { Err(__kvx_settled) } else { "
        "Ok(korvex::__rt::kvx_cast::<korvex::JsValue, u32>(__kvx_settled)) } } } }"},
       {"take_last_exception"}},
      {"suspending without value",
       R"(extern "C" { #[korvex(suspending)] fn f(); })",
       nullptr,
       {"suspending_is_experimental();", "-> ();", "}; () } }"},
       {}},
      {"suspending generic return",
       R"(extern "C" { #[korvex(suspending)] fn f<T>() -> T; })",
       nullptr,
       {"fn f<T>() -> T where T: korvex::JsCast {",
        "korvex::__rt::kvx_cast::<korvex::JsValue, T>(__kvx_settled) } } }"},
       {"ErasableGenericOwn"}},
      // The future casts the resolved value: the same bound as the suspending form, after the erasure's.
      {"async generic return",
       R"(extern "C" { async fn f<T>() -> T; })",
       nullptr,
       {"async fn f<T>() -> T where korvex_futures::ecmacore::Promise<T>: "
        "korvex::__rt::marker::ErasableGenericOwn<korvex_futures::ecmacore::Promise<JsValue>>, T: korvex::JsCast {",
        "korvex_futures::JsFuture::from(<korvex_futures::ecmacore::Promise<T> as "
        "korvex::convert::FromWasmAbi>::from_abi(_ret.join())).await.expect(\"uncaught exception\") } }"},
       {}},
      {"async catch, generic return",
       R"(extern "C" { #[korvex(catch)] async fn f<T>() -> Result<T, JsValue>; })",
       nullptr,
       {", T: korvex::JsCast {", "Ok(korvex_futures::JsFuture::from("},
       {}},
      {"erased owned generic",
       R"(extern "C" { fn set<T>(value: T); })",
       nullptr,
       {"fn set<T>(value: T) where T: korvex::__rt::marker::ErasableGenericOwn<JsValue> {",
        "let value = <JsValue as korvex::convert::IntoWasmAbi>::into_abi(unsafe { "
        "korvex::__rt::core::mem::transmute_copy(&korvex::__rt::core::mem::ManuallyDrop::new(value)) });"},
       {}},
      {"erased borrowed generics, one bound per type",
       R"(extern "C" { fn f<'a, T>(a: &'a mut T, b: &T, c: &T) -> T; })",
       nullptr,
       {"fn f<'a, T>(a: &'a mut T, b: &T, c: &T) -> T where "
        "T: korvex::__rt::marker::ErasableGenericBorrowMut<JsValue>, "
        "T: korvex::__rt::marker::ErasableGenericBorrow<JsValue>, "
        "T: korvex::__rt::marker::ErasableGenericOwn<JsValue> {",
        "<&'static mut JsValue as korvex::convert::IntoWasmAbi>::into_abi(unsafe",
        "-> korvex::convert::WasmRet<<JsValue as korvex::convert::FromWasmAbi>::Abi>;",
        "unsafe { korvex::__rt::core::mem::transmute_copy(&korvex::__rt::core::mem::ManuallyDrop::new("
        "<JsValue as korvex::convert::FromWasmAbi>::from_abi(_ret.join()))) } } }"},
       {}},
      {"erased generic with default",
       R"(extern "C" { fn f<T = u32>(x: Vec<T>); })",
       nullptr,
       {"Vec<T>: korvex::__rt::marker::ErasableGenericOwn<Vec<u32>>"},
       {}},
      {"callbacks",
       R"(extern "C" { fn f(a: &dyn Fn(u32), b: &mut dyn FnMut(), c: &dyn FnMut()); })",
       nullptr,
       {"fn f(a: &(impl Fn(u32) + korvex::__rt::marker::MaybeUnwindSafe), "
        "b: &mut (impl FnMut() + korvex::__rt::marker::MaybeUnwindSafe), c: &dyn FnMut())",
        "let a = <&dyn Fn(u32) as korvex::convert::IntoWasmAbi>::into_abi(a as &dyn Fn(u32));",
        "let b = <&mut dyn FnMut() as korvex::convert::IntoWasmAbi>::into_abi(b as &mut dyn FnMut());",
        "let c = <&dyn FnMut() as korvex::convert::IntoWasmAbi>::into_abi(c);"},
       {}},
      {"slice_to_array",
       R"(extern "C" { fn f(#[korvex(slice_to_array)] xs: &[u16]); })",
       nullptr,
       {"fn f(xs: &[u16])",
        "let xs: korvex::convert::WasmSlice = <u16 as korvex::convert::VectorRefIntoWasmAbi>::slice_into_abi(xs);"},
       {"<&[u16] as korvex::convert::IntoWasmAbi>"}},
      {"doc and attributes",
       R"(extern "C" { /// Says hi.
          #[cfg(feature = "x")] pub fn hi(); })",
       nullptr,
       {"#[allow(clippy::all, clippy::nursery, clippy::pedantic, clippy::restriction)] #[cfg(feature = \"x\")] "
        "#[doc = \" Says hi.\"] pub fn hi() {",
        "#[cfg(all(target_family = \"wasm\", not(target_os = \"wasi\")))] #[cfg(feature = \"x\")] #[link("},
       {}},
  };
  for (const ItemCase& c : cases) {
    // Null `args` must become an empty optional, because a `string_view` cannot be built from a
    // null pointer.
    expect_case(glue_of(c.item, c.args ? std::optional<std::string_view>(c.args) : std::nullopt), c);
  }
}

TEST_F(ImportFunctionGlue, MethodsOfGenericClasses) {
  // These are the generics of the class declaration, handed over separately from the function. The
  // inline bound `T: Clone` reappears in the `where` clause of the impl header, while the
  // parameter list there is a bare `<T>`.
  const auto class_generics = codegen::testing::parse_text<syntax::Generics>("<T: Clone>");
  const ast::ImportFunction get =
      function_of(R"(extern "C" { type Holder<T>; #[korvex(method)] fn get<T>(this: &Holder<T>) -> T; })");
  // The class determines `T`: the header declares it, the wrapper keeps only the erasure bound.
  expect_fragments(glue(get, class_generics),
                   {"#[automatically_derived] impl<T> Holder<T> where T: Clone { #[allow(nonstandard_style)]",
                    "fn get(&self,) -> T where T: korvex::__rt::marker::ErasableGenericOwn<JsValue> {",
                    // The receiver is erased too, and converted from `self`.
                    "let _this = <&'static Holder<JsValue> as korvex::convert::IntoWasmAbi>::into_abi(unsafe { "
                    "korvex::__rt::core::mem::transmute_copy(&korvex::__rt::core::mem::ManuallyDrop::new(self)) });"},
                   "instance");
  // Without a class entry the header still declares `T`, which it takes from the receiver's type
  // `&Holder<T>`, but it has no `Clone` bound to repeat.
  expect_fragments(glue(get), {"#[automatically_derived] impl<T> Holder<T> { #[allow"}, "no class generics");
  // The attribute names `Holder` without arguments, so the link between `T` and the class comes
  // from the return type `Holder<T>`.
  const ast::ImportFunction make = function_of(
      R"(extern "C" { type Holder<T>; #[korvex(static_method_of = Holder)] fn make<T>(x: T) -> Holder<T>; })");
  // Since the impl header declares `T`, the function must not declare it again and is written `fn
  // make(x: T)`. The erasure bounds cover both uses: `T` against `JsValue` for the argument, and
  // `Holder<T>` against `Holder<JsValue>` for the result.
  expect_fragments(glue(make),
                   {"impl<T> Holder<T> {", "fn make(x: T) -> Holder<T> where T: korvex::__rt::marker::ErasableGenericOwn<JsValue>, "
                    "Holder<T>: korvex::__rt::marker::ErasableGenericOwn<Holder<JsValue>> {"},
                   "self-returning static");
}

TEST_F(ImportFunctionGlue, FreeFunctionStandsAlone) {
  const std::string text = glue_of(R"(extern "C" { #[cfg(test)] fn f(); })");
  // `rfind` with position 0 can match only at the start, so this is a prefix test: nothing, not
  // even the function's own `#[cfg(test)]`, may come before the lint attribute.
  EXPECT_EQ(text.rfind("#[allow(nonstandard_style)]", 0), 0u) << text;
  // That attribute marks the impl block around a method, so finding it here would mean that a free
  // function had been wrapped in one.
  EXPECT_EQ(occurrences(text, "automatically_derived"), 0u);
}

TEST_F(ImportFunctionGlue, MethodGatesAndClassEntries) {
  // The method is suspending and gated, so its output has both a deprecation constant and a gated
  // impl block, and their order can be checked.
  const ast::ImportFunction function =
      function_of(R"(extern "C" { type Foo; #[korvex(method, suspending)] #[cfg(unix)] fn get(this: &Foo); })");
  // The struct is only a carrier: parsing an item is a short way to get a real attribute list,
  // which is then copied out of it.
  const auto cfg = codegen::testing::parse_text<syntax::Item>("#[cfg(feature = \"a\")] struct X;");
  const std::vector<syntax::Attribute> extra = syntax::get<syntax::ItemStruct>(cfg.value).attrs;
  std::string text = glue(function, std::nullopt, extra);
  // The second call stands for a second declaration of the class. Its output must be complete in
  // itself, so the constant is expected again and is not shared with the first entry.
  text += glue(function, std::nullopt, extra);
  // Each entry: the deprecation constant, then the gated impl block.
  EXPECT_EQ(occurrences(text, "suspending_is_experimental();};#[cfg(unix)]#[cfg(feature=\"a\")]"
                              "#[automatically_derived]implFoo{"),
            2u)
      << text;
}

TEST_F(ImportFunctionGlue, Errors) {
  // Plain names, `mut` names and `_` are accepted, as the shapes above show; `ref`, `@` and tuple
  // patterns are refused at the pattern itself. Columns count from 0, so in the first case `ref`
  // stands at 18. With `catch` the reference check applies to the `Ok` type, which is why the last
  // span, 1:47, points inside `Result<` and not at its start.
  const struct {
    const char* block;
    const char* expected;
  } cases[] = {
      {R"(extern "C" { fn f(ref x: u32); })", "error: unsupported pattern in #[korvex] imported function @ t.rs:1:18"},
      {R"(extern "C" { fn f(x @ _: u32); })", "error: unsupported pattern in #[korvex] imported function @ t.rs:1:18"},
      {R"(extern "C" { fn f(a: u8, (b, c): (u32, u32)); })",
       "error: unsupported pattern in #[korvex] imported function @ t.rs:1:25"},
      {R"(extern "C" { fn f() -> &'static str; })", "error: cannot return references in #[korvex] imports yet @ t.rs:1:23"},
      {R"(extern "C" { #[korvex(catch)] fn f() -> Result<&'static str, JsValue>; })",
       "error: cannot return references in #[korvex] imports yet @ t.rs:1:47"},
  };
  for (const auto& c : cases) {
    // All these blocks pass item conversion. The errors come from emitting the wrapper, which is
    // where `glue` catches them and adds the span.
    EXPECT_EQ(glue_of(c.block), c.expected) << c.block;
  }
}

TEST_F(ImportFunctionGlue, FailureLeavesOnlyTheDeprecationConstant) {
  // Combines an option that writes something ahead of the wrapper with a return type that the
  // wrapper refuses, so the failure comes when the stream is no longer empty.
  const ast::ImportFunction function = function_of(R"(extern "C" { #[korvex(suspending)] fn f() -> &'static str; })");
  syntax::TokenStream out;
  // The stream is declared outside the macro so that its contents can be read after the exception.
  // A caller that catches the diagnostic must expect tokens in the stream it passed.
  EXPECT_THROW(codegen::try_to_tokens(function, out), error::Diagnostic);
  EXPECT_EQ(squashed(out).rfind("const_:()={#[deprecated(", 0), 0u) << squashed(out);
  // The text `fnf(` would be the start of the wrapper `fn f(`. Its absence shows that the return
  // type is refused before any part of the signature is written.
  EXPECT_EQ(occurrences(squashed(out), "fnf("), 0u);
}

}  // namespace
