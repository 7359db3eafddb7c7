// Tests of monomorphised generic imports: the whole output of a generic free function, then what
// `impl Trait`, references, callbacks, methods, `catch` and `async` change, and the rejected shapes
// with their messages and spans.
#include "support/codegen/import/import_mono.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/import/import.h"
#include "support/error/diagnostic.h"
#include "syntax/generics.h"
#include "tests/support/codegen/import/import_function_fixture.h"
#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::expect_fragments;
using codegen::testing::expect_case;
using codegen::testing::ItemCase;
using codegen::testing::squash;
using codegen::testing::squashed;

using ImportMonoGlue = codegen::testing::ImportFunctionTest;
using codegen::testing::function_of;

// The glue as whitespace-free text, or "error: message @ span".
std::string glue(const ast::ImportFunction& function, const std::optional<syntax::Generics>& class_generics = {}) {
  // Declared outside the `try` so that the handler can still look at what was written before the
  // throw.
  syntax::TokenStream out;
  try {
    // This calls the generic generator directly and not the general entry point;
    // `TheEntryPointHandsTheWholeJobOver` is the test that ties the two together.
    codegen::try_to_tokens_generic(function, out, class_generics, {});
  } catch (const error::Diagnostic& d) {
    // Checked on each failure, so every rejected shape also proves that the generator finds its
    // errors before it writes to the caller's stream. It is an EXPECT because gtest's ASSERT
    // macros return without a value and cannot be used in a function that returns a string.
    EXPECT_TRUE(out.empty()) << "a failure appends nothing";
    return "error: " + parser::testing::describe_at(d);
  }
  return squashed(out);
}

// Passes no class generics. Blocks that also declare a class, such as `type Holder<T>;`, still
// work for instance methods, whose glue takes the class arguments from the type of `this`.
std::string glue_of(std::string_view block) { return glue(function_of(block)); }

// The one test that compares the complete output, so an added, lost or moved token anywhere fails
// it; the others look for fragments. The path it pins down is: `into_abi` turns `x` into its ABI
// form, `split` makes four primitives of it, the inner function takes those, and the result is
// joined and passed to `from_abi`. Argument and result are both T, so the three `describe` lines
// are identical and a swap among them would not show here. The cases with `u32` and `()` in
// `Shapes` tell such types apart.
TEST_F(ImportMonoGlue, GenericFreeFunction) {
  const ast::ImportFunction function = function_of(R"(extern "C" { #[korvex(experimental_generic_mono)] fn id<T>(x: T) -> T; })");
  // The inner function states the shim name character by character.
  std::string name_chars;
  // The shim name is read from the record and not written out, so the test does not depend on its
  // exact characters. Each one adds a call with its code, for example `inform(105u32);` for an
  // `i`. The text has no spaces, which lets it join the squashed parts as it is. The cast gives
  // the right number for ASCII names.
  for (char c : function.shim.text()) name_chars += "inform(" + std::to_string(int(c)) + "u32);";
  // The expected text is squashed like the glue, so its line breaks and indentation are free, but
  // commas count: `<T,>` and `<T>` are different results. It is cut in two so that the calls for
  // the name can go in between.
  const std::string expected = squash(R"(
    #[allow(nonstandard_style)]
    #[allow(clippy::all, clippy::nursery, clippy::pedantic, clippy::restriction)]
    fn id<T,>(x: T) -> T
    where T: korvex::convert::IntoWasmAbi + korvex::describe::WasmDescribe,
          T: korvex::convert::FromWasmAbi + korvex::describe::WasmDescribe
    {
      korvex::__zorvex_coverage! {
        #[inline(never)]
        unsafe extern "C" fn breaks_if_inlined<T>(
          x_1: <<T as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
          x_2: <<T as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
          x_3: <<T as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
          x_4: <<T as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4
        ) -> korvex::convert::WasmRet<<T as korvex::convert::FromWasmAbi>::Abi>
        where T: korvex::convert::IntoWasmAbi + korvex::describe::WasmDescribe,
              T: korvex::convert::FromWasmAbi + korvex::describe::WasmDescribe,
        {
          use korvex::describe::*;
          inform(25u32);)") + name_chars + squash(R"(
          inform(FUNCTION);
          inform(0);
          inform(1u32);
          <T as korvex::describe::WasmDescribe>::describe();
          <T as korvex::describe::WasmDescribe>::describe();
          <T as korvex::describe::WasmDescribe>::describe();
          unsafe {
            korvex::__rt::core::ptr::read(korvex::describe::describe_generic_import(
              breaks_if_inlined::<T> as _,
              &(x_1, x_2, x_3, x_4,) as *const _ as _,
            ) as _)
          }
        }
      }
      unsafe {
        let _ret = {
          let x = <T as korvex::convert::IntoWasmAbi>::into_abi(x);
          let (x_1, x_2, x_3, x_4) = <<T as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::split(x);
          breaks_if_inlined::<T>(x_1, x_2, x_3, x_4)
        };
        <T as korvex::convert::FromWasmAbi>::from_abi(_ret.join())
      }
    }
  )");
  // The expected text holds the name length as the literal `25u32`, so a shim name of another
  // length would fail the comparison for a reason unrelated to the glue. Stopping here names the
  // cause first. A name such as `__kvx_id_` followed by 16 characters gives 9 + 16 = 25.
  ASSERT_EQ(function.shim.text().size(), 25u);
  EXPECT_EQ(glue(function), expected);
}

// Both runs get the same record and no class generics, so equal text means that the entry point
// chose the generic path for this function and added nothing before or after it. If the generator
// failed, `glue` would return an error text, which could not equal the tokens.
TEST_F(ImportMonoGlue, TheEntryPointHandsTheWholeJobOver) {
  const ast::ImportFunction function = function_of(R"(extern "C" { #[korvex(experimental_generic_mono)] fn id<T>(x: T); })");
  syntax::TokenStream out;
  codegen::try_to_tokens_with_class_generics(function, out, std::nullopt, {});
  EXPECT_EQ(squashed(out), glue(function));
}

// The span of the generated block decides where rustc reports errors inside it. Columns count from
// 0: 53 characters stand before `id` in the block, so `t.rs:1:53` is the function name and not the
// `fn` before it.
TEST_F(ImportMonoGlue, CoverageBlockReportsAtTheName) {
  const ast::ImportFunction function = function_of(R"(extern "C" { #[korvex(experimental_generic_mono)] fn id<T>(x: T); })");
  syntax::TokenStream out;
  codegen::try_to_tokens_generic(function, out, std::nullopt, {});
  // For a free function the last token is the braced body, and the first token inside it starts
  // the coverage macro. A method would end in the body of its `impl` instead, so this lookup suits
  // free functions only.
  const syntax::Group& body = out[out.size() - 1].group();
  EXPECT_EQ(parser::testing::at(body.stream()[0].span()), "t.rs:1:53");
}

// Each case states just what its shape changes. Generated names count the `impl Trait` arguments
// alone, so `a` and `b` get 0 and 1 and `c: T` gets none. Concrete types are described but get no
// bound, hence `u32: korvex` must be absent. A callback's bounds run the other way from an
// argument's: T arrives from the script and needs `FromWasmAbi`. With `catch`, the pending
// exception is taken before `from_abi`, so no result is decoded after a throw.
TEST_F(ImportMonoGlue, Shapes) {
  // In the method cases the class parameter T moves to the `impl`, and the method keeps only its
  // named lifetime; with `'_` nothing is left, which gives `fn get<>(&self, ...)`. Without a
  // return value the result of `describe_generic_import` is dropped, so `ptr::read` must be
  // absent. An `async` function returns a promise at the ABI level, and its generic value also
  // needs `'static`. A variadic tail of `u32` passes because it does not mention T;
  // `RejectedShapes` has the tail that does.
  const ItemCase cases[] = {
      {"impl Trait arguments",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(a: impl Into<T>, b: impl Clone, c: T); })",
       nullptr,
       {"fn f<T, __KorvexImplTrait0: Into<T>, __KorvexImplTrait1: Clone>(a: __KorvexImplTrait0, b: "
        "__KorvexImplTrait1, c: T)",
        "breaks_if_inlined::<T, __KorvexImplTrait0, __KorvexImplTrait1>(a_1,",
        "unsafe extern \"C\" fn breaks_if_inlined<T, __KorvexImplTrait0: Into<T>, __KorvexImplTrait1: Clone>("},
       {}},
      {"only impl Trait",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f(a: impl Clone); })",
       nullptr,
       {"fn f<__KorvexImplTrait0: Clone>(a: __KorvexImplTrait0)"},
       {}},
      {"shared references and plain arguments",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<'a, T>(x: &T, y: &'a T, n: u32); })",
       nullptr,
       {"where for<'__kvx> &'__kvx T: korvex::convert::IntoWasmAbi + korvex::describe::WasmDescribe, "
        "for<'__kvx> &'__kvx T: korvex::convert::IntoWasmAbi + korvex::describe::WasmDescribe {",
        "fn breaks_if_inlined<'a, T>(", "inform(3u32);", "<u32 as korvex::describe::WasmDescribe>::describe();"},
       {"u32: korvex"}},
      {"callback",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T, U>(f: &dyn Fn(T) -> U); })",
       nullptr,
       {"fn f<T, U,>(f: &(impl Fn(T) -> U + korvex::__rt::marker::MaybeUnwindSafe)) where "
        "T: korvex::convert::FromWasmAbi, U: korvex::convert::ReturnWasmAbi {",
        "let f = <&dyn Fn(T) -> U as korvex::convert::IntoWasmAbi>::into_abi(f as &dyn Fn(T) -> U);",
        "<&dyn Fn(T) -> U as korvex::describe::WasmDescribe>::describe();"},
       {}},
      {"catch with a generic value",
       R"(extern "C" { #[korvex(experimental_generic_mono, catch)] fn f<T>() -> Result<T, JsValue>; })",
       nullptr,
       {"breaks_if_inlined::<T>() }; korvex::__rt::take_last_exception()?; "
        "Ok(<T as korvex::convert::FromWasmAbi>::from_abi(_ret.join())) } }",
        "where T: korvex::convert::FromWasmAbi + korvex::describe::WasmDescribe {"},
       {}},
      {"synchronous without value",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: T); })",
       nullptr,
       {") -> () where", "<() as korvex::describe::WasmDescribe>::describe();",
        "let _ = unsafe { korvex::describe::describe_generic_import(breaks_if_inlined::<T> as _, "
        "&(x_1, x_2, x_3, x_4,) as *const _ as _,) }; } }",
        "breaks_if_inlined::<T>(x_1, x_2, x_3, x_4) }; () } }"},
       {"ptr::read"}},
      {"async without value",
       R"(extern "C" { #[korvex(experimental_generic_mono)] async fn f<T>(x: T); })",
       nullptr,
       {"async fn f<T,>(x: T)",
        ") -> korvex::convert::WasmRet<<korvex_futures::ecmacore::Promise as korvex::convert::FromWasmAbi>::Abi>",
        "<korvex::JsValue as korvex::describe::WasmDescribe>::describe();",
        "korvex_futures::JsFuture::from(<korvex_futures::ecmacore::Promise as korvex::convert::FromWasmAbi>"
        "::from_abi(_ret.join())).await.expect(\"uncaught exception\"); } }"},
       {}},
      {"async with a generic value",
       R"(extern "C" { #[korvex(experimental_generic_mono)] async fn f<T>() -> T; })",
       nullptr,
       {"where T: korvex::convert::FromWasmAbi + 'static {",
        "WasmRet<<korvex_futures::ecmacore::Promise<T> as korvex::convert::FromWasmAbi>::Abi>"},
       {}},
      {"instance method with a named lifetime",
       R"(extern "C" { type Holder<T>; #[korvex(method, experimental_generic_mono)] fn get<'a, T>(this: &'a Holder<T>) -> T; })",
       nullptr,
       {"#[automatically_derived] impl<T> Holder<T> {", "fn get<'a,>(&'a self,) -> T",
        "let _this = <&'a Holder<T> as korvex::convert::IntoWasmAbi>::into_abi(self);"},
       {}},
      {"instance method with an elided lifetime",
       R"(extern "C" { type Holder<T>; #[korvex(method, experimental_generic_mono)] fn get<T>(this: &'_ Holder<T>, x: T); })",
       nullptr,
       {"fn get<>(&self, x: T)"},
       {}},
      {"variadic sequence",
       R"(extern "C" { #[korvex(experimental_generic_mono, variadic)] fn f<T>(a: u32, rest: Vec<T>); })",
       nullptr,
       {"fn f<T,>(a: u32, rest: Vec<T>)"},
       {}},
      {"variadic tail without a type parameter",
       R"(extern "C" { #[korvex(experimental_generic_mono, variadic)] fn f<T>(a: T, rest: u32); })",
       nullptr,
       {"fn f<T,>(a: T, rest: u32)"},
       {}},
      {"slice_to_array",
       R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(a: T, #[korvex(slice_to_array)] xs: &[u8]); })",
       nullptr,
       {"<&korvex::__rt::alloc::vec::Vec<u8> as korvex::describe::WasmDescribe>::describe();",
        "let xs: korvex::convert::WasmSlice ="},
       {"<&[u8] as korvex::convert::IntoWasmAbi>"}},
  };
  // `args` is null in every case and is not passed on, because the options stand inside the extern
  // block itself. The label is what tells the cases apart in a failure message.
  for (const ItemCase& c : cases) expect_case(glue_of(c.item), c);
}

// Besides the message, the position matters, since it shows the user which part to change. Most
// sit on the smallest piece at fault: in `&dyn Fn(&T)` the outer type starts at column 61, but the
// error is at 69, the borrowed callback argument. For `f<'a>` nothing in the list can be pointed
// at, as what is wanted is a type parameter, so the error goes to the name at 53.
TEST_F(ImportMonoGlue, RejectedShapes) {
  // Shared by the three reference cases, which all report at column 61, the start of the
  // argument's type. In `&Vec<&T>` the inner reference is at 66, yet the whole type is reported.
  // The text has to match the generator's message exactly, including the dash.
  const std::string bare_ref =
      "experimental_generic_mono only supports a bare shared reference to a generic type parameter (`&T`); "
      "mutable references (`&mut T`) and references nested inside another type (e.g. `Option<&T>`) are not "
      "supported \u2014 take the argument by value or use the type-erasure generic path";
  const struct {
    const char* block;
    // A std::string and not a pointer, because some entries are built by adding a position to
    // `bare_ref`.
    std::string expected;
  } cases[] = {
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<'a>(x: &'a u8); })",
       "experimental_generic_mono requires at least one type parameter @ t.rs:1:53"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T = JsValue>(x: T); })",
       "defaults for generic parameters are not allowed here @ t.rs:1:55"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(a: T, (b, c): (u8, u8)); })",
       "unsupported pattern in experimental_generic_mono imported function @ t.rs:1:64"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: &mut T); })", bare_ref + " @ t.rs:1:61"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: Option<&T>); })", bare_ref + " @ t.rs:1:61"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: &Vec<&T>); })", bare_ref + " @ t.rs:1:61"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: &dyn Fn(&T)); })",
       "experimental_generic_mono does not support borrowed generic callback arguments @ t.rs:1:69"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: T, g: &dyn for<'a> Fn(&'a JsValue)); })",
       "experimental_generic_mono does not support higher-ranked generic callback signatures @ t.rs:1:67"},
      {R"(extern "C" { #[korvex(experimental_generic_mono, variadic)] fn f<T>(a: u32, rest: T); })",
       "experimental_generic_mono requires the `variadic` argument to be a sequence when it mentions a type "
       "parameter, because it is spread with `...` on the JS side and must be iterable for every "
       "monomorphisation; use `Vec<T>`, `[T; N]` or `&[T]`, or the type-erasure generic path instead @ t.rs:1:82"},
      {R"(extern "C" { #[korvex(experimental_generic_mono, catch)] fn f<T, E>() -> Result<T, E>; })",
       "the error type of a `catch` import must be `JsValue`, not a type parameter; only the `Ok` type is "
       "monomorphised @ t.rs:1:83"},
      {R"(extern "C" { type H<'a, T>; #[korvex(constructor, experimental_generic_mono)] fn f<'a, T: Tr>() -> H<'a, T::X>; })",
       "experimental_generic_mono cannot use a constructor or self-returning static method whose class return mixes a "
       "lifetime argument with a non-constraining type argument; use a fully constraining return class or the "
       "type-erasure generic path @ t.rs:1:99"},
      {R"(extern "C" { #[korvex(experimental_generic_mono)] fn f<T>(x: T) -> &'static T; })",
       "cannot return references in #[korvex] imports yet @ t.rs:1:67"},
  };
  for (const auto& c : cases) {
    // The prefix that `glue` puts before a diagnostic is added here, so the table holds just
    // message and position. If a shape is accepted after all, the comparison fails and shows the
    // glue that came out.
    EXPECT_EQ(glue_of(c.block), "error: " + c.expected) << c.block;
  }
}

// The method names its class as plain `Holder`, so the glue can only open `impl Holder`. Rust
// accepts that when each class parameter has a default, and rejects it when one is required, which
// is why the generator has to know the class generics to decide.
TEST_F(ImportMonoGlue, StaticMethodOfAGenericClassNeedsClassArguments) {
  const auto class_generics = codegen::testing::parse_text<syntax::Generics>("<T>");
  const auto defaulted = codegen::testing::parse_text<syntax::Generics>("<T = JsValue>");
  // The `type Holder<T>;` in the block does not reach the generator through this record; what it
  // knows of the class parameters is what the calls below pass in.
  const ast::ImportFunction function = function_of(
      R"(extern "C" { type Holder<T>; #[korvex(static_method_of = Holder, experimental_generic_mono)] fn f<U>(x: U); })");
  // Column 57 is where `Holder` stands in `static_method_of = Holder`, the place where the missing
  // arguments would be written.
  EXPECT_EQ(glue(function, class_generics),
            "error: experimental_generic_mono requires static methods on imported classes with required generic "
            "parameters to write those arguments in `static_method_of = ...` @ t.rs:1:57");
  // Without class generics, or when every class parameter has a default, the test does not apply.
  expect_fragments(glue(function), {"#[automatically_derived] impl Holder {"}, "no class generics");
  // With `T = JsValue`, a bare `Holder` means `Holder<JsValue>` in Rust, so the glue is the same
  // as with no class generics at all.
  expect_fragments(glue(function, defaulted), {"#[automatically_derived] impl Holder {"}, "defaulted");
}

}  // namespace
