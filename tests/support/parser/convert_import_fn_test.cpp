// Tests of imported functions: the member kinds and their classes, the script return type under
// `catch`, the option checks in their order, the monomorphisation flag, the doc comment, the generics
// checks, `slice_to_array` parameters and what the shim name depends on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/hash/hash.h"
#include "support/parser/import_function.h"
#include "tests/support/parser/convert_import_describe.h"

namespace parser {
namespace {

using testing::Case;
using testing::check;
using testing::imports;
using testing::ImportTest;
using testing::shims;

// A case holds the block's arguments, the extern block and the expected description. In that text
// `class` is the class name on the JS side and `ty` the Rust type the member belongs to. They can
// differ: for `&r#Foo` the class is `Foo` while the type stays `r#Foo`, and `js_class = "Arr"`
// replaces only the class. A receiver written `this` is recorded as `_this`. `js_ret` is missing
// when nothing is returned, and a bare `getter` has empty parentheses because no property name was
// given.
TEST_F(ImportTest, MemberKinds) {
  const Case cases[] = {
      {"", "extern \"C\" { fn f(x: u32) -> u32; }", "fn f => f(x: u32) -> u32 js_ret=u32"},
      {"", "extern \"C\" { #[korvex(method)] fn len(this: &Array) -> u32; }",
       "fn len => len(_this: & Array) -> u32 class=Array ty=Array op=regular js_ret=u32"},
      {"", "extern \"C\" { #[korvex(method, js_class = \"Arr\")] fn len(this: &Array); }",
       "fn len => len(_this: & Array) class=Arr ty=Array op=regular"},
      // Generic arguments are allowed on the class path; the type keeps them.
      {"", "extern \"C\" { #[korvex(method, getter)] fn size(this: &Map<K, V>) -> u32; }",
       "fn size => size(_this: & Map < K , V >) -> u32 class=Map ty=Map < K , V > op=getter() js_ret=u32"},
      {"", "extern \"C\" { #[korvex(method, setter = \"w\")] fn set_width(this: &r#Foo, w: u32); }",
       "fn set_width => set_width(_this: & r#Foo, w: u32) class=Foo ty=r#Foo op=setter(w)"},
      {"", "extern \"C\" { #[korvex(static_method_of = Date)] fn now() -> f64; }",
       "fn now => now() -> f64 class=Date ty=Date op=regular static js_ret=f64"},
      {"", "extern \"C\" { #[korvex(static_method_of = r#Foo, js_class = \"F\")] fn make(); }",
       "fn make => make() class=F ty=r#Foo op=regular static"},
      {"", "extern \"C\" { #[korvex(constructor)] fn new() -> Foo; }",
       "fn new => new() -> Foo class=Foo ty=Foo constructor js_ret=Foo"},
      {"", "extern \"C\" { #[korvex(constructor, catch)] fn new() -> Result<Foo, JsValue>; }",
       "fn new => new() -> Result < Foo , JsValue > class=Foo ty=Foo constructor js_ret=Foo catch"},
      // `method` wins over `constructor`, which then stays unread.
      {"", "extern \"C\" { #[korvex(method, constructor)] fn f(this: &Foo) -> Foo; }",
       "fn f => f(_this: & Foo) -> Foo class=Foo ty=Foo op=regular js_ret=Foo | unused: constructor"},
      // `js_class` is a member's argument only.
      {"", "extern \"C\" { #[korvex(js_class = \"X\")] fn f(); }", "fn f => f() | unused: js_class"},
      // Members are exempt from the keyword rule.
      {"", "extern \"C\" { #[korvex(method)] fn delete(this: &Foo); }",
       "fn delete => delete(_this: & Foo) class=Foo ty=Foo op=regular"},
  };
  // The `unused:` tail appears when an argument was never read, so a case without that tail also
  // pins that its arguments were all consumed.
  check(cases);
}

// Positions are line and zero-based column in the text of the block. `extern "C" { ` takes columns
// 0 to 12, so the attribute's `#` is at 13 and, after `#[korvex(method)] `, `fn` is at 31. The
// missing receiver is thus reported on the whole function, a wrong reference at the type's `&`
// (42) and a wrong class path just behind that `&` (43). The two constructor return messages also
// start at `fn`, not at the return type.
TEST_F(ImportTest, MemberErrors) {
  const Case cases[] = {
      {"", "extern \"C\" { #[korvex(method)] fn f(); }",
       "error: imported methods must have at least one argument @ t.rs:1:31"},
      {"", "extern \"C\" { #[korvex(method)] fn f(this: &mut Array); }",
       "error: first argument of method must be a shared reference @ t.rs:1:42"},
      {"", "extern \"C\" { #[korvex(method)] fn f(this: Array); }",
       "error: first argument of method must be a shared reference @ t.rs:1:42"},
      // Only invisible groups are looked through.
      {"", "extern \"C\" { #[korvex(method)] fn f(this: &(Array)); }",
       "error: first argument of method must be a path @ t.rs:1:43"},
      {"", "extern \"C\" { #[korvex(method)] fn f(this: &fn(u32)); }",
       "error: first argument of method must be a path @ t.rs:1:43"},
      {"", "extern \"C\" { #[korvex(method)] fn f(this: &<A as B>::C); }",
       "error: first argument of method must be a path @ t.rs:1:43"},
      {"", "extern \"C\" { #[korvex(method)] fn f(this: &Fn(u8)); }",
       "error: parenthesized paths are not supported yet @ t.rs:1:43"},
      {"", "extern \"C\" { #[korvex(static_method_of = <A as B>::C)] fn f(); }",
       "error: static_method_of does not support qualified-self projections @ t.rs:1:41"},
      {"", "extern \"C\" { #[korvex(constructor)] fn new(); }",
       "error: constructor returns must be bare types @ t.rs:1:36"},
      {"", "extern \"C\" { #[korvex(constructor)] fn new() -> &Foo; }",
       "error: return value of constructor must be a bare path @ t.rs:1:36"},
      {"", "extern \"C\" { #[korvex(constructor, catch)] fn new() -> Result<(), JsValue>; }",
       "error: constructor returns must be bare types @ t.rs:1:43"},
      // The class identifier is taken even with `js_class`.
      {"", "extern \"C\" { #[korvex(constructor, js_class = \"F\")] fn new() -> Fn(u8); }",
       "error: parenthesized paths are not supported yet @ t.rs:1:64"},
      // `reexport` on a member fails at the identifier, before the monomorphisation checks.
      {"experimental_generic_mono", "extern \"C\" { #[korvex(method, reexport, assert_no_shim)] fn f<T>(this: &A); }",
       "error: `reexport` cannot be used on methods, constructors, or static methods. Use `reexport` on the type "
       "import instead. @ t.rs:1:60"},
  };
  check(cases);
}

// Under `catch` the script's return type is the first generic argument of the declared one, and
// the wrapper's own name is not compared: `Option<u32>` gives `js_ret=u32`. A first argument of
// `()` leaves no `js_ret`, and a function with no return type is accepted as it is. Only the first
// argument is looked at, so `Result<'a, E>` fails at `'a` in column 47 although a type follows it.
TEST_F(ImportTest, CatchReturnType) {
  const Case cases[] = {
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> Option<u32>; }",
       "fn f => f() -> Option < u32 > js_ret=u32 catch"},
      {"", "extern \"C\" { #[korvex(catch)] fn f(); }", "fn f => f() catch"},
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> Result<(), JsValue>; }",
       "fn f => f() -> Result < () , JsValue > catch"},
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> u32; }", "error: must be Result<...> @ t.rs:1:40"},
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> &u32; }", "error: must be Result<...> @ t.rs:1:40"},
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> Result<>; }",
       "error: must have at least one generic parameter @ t.rs:1:40"},
      {"", "extern \"C\" { #[korvex(catch)] fn f() -> Result<'a, E>; }", "error: must be a type parameter @ t.rs:1:47"},
  };
  check(cases);
}

// Some cases break several rules at once, and the one message expected fixes the order of the
// checks. A change that swaps two checks still rejects the same input but reports another message,
// which only these cases notice. Options that are allowed together, such as `assert_no_shim` with
// `suspending`, are listed too, so that a check cannot become too broad. `structural` leaves no
// mark in the description, but the missing `unused:` tail shows that it was read.
TEST_F(ImportTest, OptionChecksInOrder) {
  // Shared by two cases that differ only in position: column 49 when `assert_no_shim` follows the
  // flag in the function's own arguments, column 22 when the flag comes from the block.
  const char* mono_msg =
      "`assert_no_shim` cannot be used with `experimental_generic_mono`, which always generates one shim per "
      "monomorphisation";
  // Each of the three cases with the function's own `experimental_generic_mono` and a conflict
  // drops the option reported before it, which gives the order `assert_no_shim`, `suspending`,
  // `reexport`. The first two are reported at the option itself, here column 49, while `reexport`
  // is reported at the function's name: `f` stands in column 63.
  const Case cases[] = {
      {"", "extern \"C\" { #[korvex(variadic, r#final)] fn f(xs: &[u32]); }", "fn f => f(xs: & [u32]) variadic final"},
      {"", "extern \"C\" { #[korvex(structural)] fn f(); }", "fn f => f()"},
      {"", "extern \"C\" { #[korvex(structural, final)] fn f(); }",
       "error: cannot specify both `structural` and `final` @ t.rs:1:34"},
      {"", "extern \"C\" { #[korvex(suspending)] async fn f(); }",
       "error: `suspending` cannot be combined with `async`: a suspending import returns the settled value directly, "
       "so declare a plain `fn` with the resolved type as its return type @ t.rs:1:22"},
      {"", "extern \"C\" { #[korvex(jspi)] fn f(); }",
       "error: `jspi` can only be used on exported functions, not imports @ t.rs:1:22"},
      {"", "extern \"C\" { #[korvex(assert_no_shim, suspending)] fn f(); }", "fn f => f() assert_no_shim suspending"},
      // All three conflicts with the monomorphisation path: only the first is reported.
      {"", "extern \"C\" { #[korvex(experimental_generic_mono, assert_no_shim, suspending, reexport)] fn f(); }",
       std::string("error: ") + mono_msg + " @ t.rs:1:49"},
      {"", "extern \"C\" { #[korvex(experimental_generic_mono, suspending, reexport)] fn f(); }",
       "error: `suspending` cannot be used with `experimental_generic_mono`; use the type-erasure generic path for "
       "suspending imports @ t.rs:1:49"},
      {"", "extern \"C\" { #[korvex(experimental_generic_mono, reexport)] fn f(); }",
       "error: `reexport` cannot be used with `experimental_generic_mono`, because one binding is manufactured per "
       "monomorphisation and there is no single shim to reexport; remove the reexport or use the type-erasure "
       "generic path @ t.rs:1:63"},
      // Inherited from the block, the flag only reaches generic functions.
      {"experimental_generic_mono", "extern \"C\" { #[korvex(assert_no_shim)] fn f(x: u32); }",
       "fn f => f(x: u32) assert_no_shim"},
      {"experimental_generic_mono", "extern \"C\" { #[korvex(assert_no_shim)] fn f<T>(x: T); }",
       std::string("error: ") + mono_msg + " @ t.rs:1:22"},
  };
  check(cases);
}

// The `mono` mark depends on where the flag is written. On the function itself it holds even for
// `f(x: u32)`. Taken from the block, it needs a type parameter or an `impl Trait` within a
// parameter's type; a lifetime alone, as in `h<'a>`, is not enough. Without the flag a generic
// function is still accepted and keeps its `generics`, but has no `mono`.
TEST_F(ImportTest, MonomorphisationPath) {
  const Case cases[] = {
      {"", "extern \"C\" { fn f<T>(x: T); }", "fn f => f(x: T) generics=< T >"},
      {"", "extern \"C\" { #[korvex(experimental_generic_mono)] fn f(x: u32); }", "fn f => f(x: u32) mono"},
      {"experimental_generic_mono", "extern \"C\" { fn f<T>(x: T); fn g(x: impl Into<u32>); fn h<'a>(x: &'a u8); }",
       "fn f => f(x: T) generics=< T > mono; fn g => g(x: impl Into < u32 >) mono; "
       "fn h => h(x: & 'a u8) generics=< 'a >"},
      // `impl Trait` deep inside a parameter's type counts; in the return type it does not.
      {"experimental_generic_mono", "extern \"C\" { fn f(x: Vec<Box<impl Fn()>>); fn g() -> impl Sized; }",
       "fn f => f(x: Vec < Box < impl Fn () >>) mono; fn g => g() -> impl Sized js_ret=impl Sized"},
  };
  check(cases);
}

// Lifetimes, trait bounds, lifetime bounds and `where` clauses pass, though the description prints
// only the part in angle brackets. A `?Sized` bound is refused both inline and in a `where`
// clause, with the position at the `?` itself: column 21 in the first error, 45 in the second,
// where `Clone +` comes before it. A const parameter is refused at its start, column 18.
TEST_F(ImportTest, Generics) {
  const Case cases[] = {
      {"", "extern \"C\" { fn f<'a, T: Clone + 'a>(x: &'a T) where T: 'a, u8: Copy; }",
       "fn f => f(x: & 'a T) generics=< 'a , T : Clone + 'a >"},
      {"", "extern \"C\" { fn f<T: ?Sized>(x: &T); }", "error: unsupported in korvex generics @ t.rs:1:21"},
      {"", "extern \"C\" { fn f<T>(x: &T) where T: Clone + ?Sized; }",
       "error: unsupported in korvex generics @ t.rs:1:45"},
      {"", "extern \"C\" { fn f<const N: usize>(); }", "error: unsupported in korvex generics @ t.rs:1:18"},
  };
  check(cases);
}

// Doc lines are joined with a newline: `a`, an empty line and `b` give `a\n\nb`. An empty first
// line leaves no newline in front, so `""` and `a` give just `a`. The blank after `///` belongs to
// the text, hence ` one`. A value that is a macro call, such as `concat!("x")`, adds nothing to
// the comment.
TEST_F(ImportTest, DocComment) {
  const Case cases[] = {
      {"", "extern \"C\" { #[doc = \"a\"] #[doc = \"\"] #[doc = \"b\"] fn f(); }", "fn f => f() doc=[a\n\nb]"},
      {"", "extern \"C\" { #[doc = \"\"] #[doc = \"a\"] fn f(); }", "fn f => f() doc=[a]"},
      // Only `#[doc = "..."]` itself; the other attributes stay on the function.
      {"", "extern \"C\" { /// one\n#[doc(hidden)] #[doc = concat!(\"x\")] fn f(); }", "fn f => f() doc=[ one]"},
  };
  check(cases);
  // `check` compares only the description, which does not print the attributes, so this part reads
  // the record directly. The result is held in `c` because `f` below is a reference into its
  // program and must not outlive it.
  testing::Converted c = testing::convert("", "extern \"C\" { /// one\n#[doc(hidden)] #[cfg(test)] fn f(); }");
  const auto& f = syntax::get<ast::ImportFunction>(c.program.imports[0].kind.value);
  std::string attrs;
  // The attributes are joined in stored order, each followed by a blank, so the expected text ends
  // in one. The `/// one` line is absent from it: text taken into the doc comment does not stay
  // among the attributes as well.
  for (const syntax::Attribute& a : f.function.rust_attrs) attrs += testing::text(a) + " ";
  EXPECT_EQ(attrs, "# [doc (hidden)] # [cfg (test)] ");
}

// Where the flag is written decides what it marks. On the function or the block it reaches every
// parameter, even `b: u32`, which is no slice; on one parameter it marks that one and leaves its
// neighbour alone.
TEST_F(ImportTest, SliceToArrayParameters) {
  // Only the start of the message, so that the wording after it can change without touching the
  // test.
  const std::string mut_msg = "`slice_to_array` cannot be applied to a `&mut` slice";
  const Case cases[] = {
      {"", "extern \"C\" { #[korvex(slice_to_array)] fn f(a: Option<&[u16]>, b: u32); }",
       "fn f => f(a: Option <& [u16] > {slice}, b: u32 {slice})"},
      // From the block: the item's own flag is then never read.
      {"slice_to_array", "extern \"C\" { #[korvex(slice_to_array)] fn f(a: &[u8]); }",
       "fn f => f(a: & [u8] {slice}) | unused: slice_to_array"},
      {"", "extern \"C\" { fn f(#[korvex(slice_to_array)] a: &[u8], b: &[u8]); }",
       "fn f => f(a: & [u8] {slice}, b: & [u8])"},
  };
  check(cases);
  // The two errors below are not in the table because it compares whole strings, and here just the
  // beginning and the position are pinned.
  const std::string bad_mut = imports("slice_to_array", "extern \"C\" { fn f(a: &mut [u8]); }");
  // The 7 is the length of `error: `, which `imports` puts before the message.
  EXPECT_EQ(bad_mut.substr(0, 7 + mut_msg.size()), "error: " + mut_msg);
  // Column 21 is the `&` of the parameter's type, not the parameter's name in column 18.
  EXPECT_NE(bad_mut.find("@ t.rs:1:21"), std::string::npos) << bad_mut;
  const std::string bad_generic = imports("", "extern \"C\" { #[korvex(slice_to_array)] fn f<T>(a: &[T]); }");
  // `rfind` with a start of 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(bad_generic.rfind("error: `slice_to_array` requires a concrete slice element type", 0), 0u) << bad_generic;
  EXPECT_NE(bad_generic.find("@ t.rs:1:50"), std::string::npos) << bad_generic;
}

// The hash keeps apart imports that share a name, so both directions matter here: what must change
// the symbol, and what must leave it alone.
TEST_F(ImportTest, ShimName) {
  // The name part keeps only ASCII letters, digits and `_`.
  const std::vector<std::string> named = shims("", "extern \"C\" { #[korvex(js_name = \"my-fn\")] fn f(); }");
  // Fatal on purpose, since the next lines index `named[0]`.
  ASSERT_EQ(named.size(), 1u);
  // The JS name is used, not the Rust one, and its dash is dropped: `my-fn` becomes `myfn`.
  EXPECT_EQ(named[0].rfind("__kvx_myfn_", 0), 0u) << named[0];
  // After the prefix come exactly 16 characters of hash.
  EXPECT_EQ(named[0].size(), std::string("__kvx_myfn_").size() + 16);

  // The whole declaration, its doc comment included, its module and its namespace enter the hash;
  // its own `korvex` attributes do not.
  const std::string plain = shims("", "extern \"C\" { fn f(); }")[0];
  EXPECT_NE(shims("", "extern \"C\" { /// d\nfn f(); }")[0], plain);
  EXPECT_NE(shims("", "extern \"C\" { fn f(x: u8); }")[0], plain);
  EXPECT_EQ(shims("", "extern \"C\" { #[korvex(structural)] fn f(); }")[0], plain);
  // The ABI string belongs to the block, not to the declaration, so leaving it out gives the same
  // symbol.
  EXPECT_EQ(shims("", "extern { fn f(); }")[0], plain);
  EXPECT_NE(shims("module = \"a\"", "extern \"C\" { fn f(); }")[0],
            shims("module = \"b\"", "extern \"C\" { fn f(); }")[0]);
  // The same text under `module` and `raw_module` names two different modules, so the kind of
  // module has to be hashed as well.
  EXPECT_NE(shims("module = \"a\"", "extern \"C\" { fn f(); }")[0],
            shims("raw_module = \"a\"", "extern \"C\" { fn f(); }")[0]);
  EXPECT_NE(shims("js_namespace = a", "extern \"C\" { fn f(); }")[0], plain);
  // Members hash their class: the same text as a method of another `js_class` gets another shim.
  EXPECT_NE(shims("", "extern \"C\" { #[korvex(method, js_class = \"A\")] fn f(this: &X); }")[0],
            shims("", "extern \"C\" { #[korvex(method, js_class = \"B\")] fn f(this: &X); }")[0]);

  // The value hashed: (kind pair, item text, module, cfg text), paired with the namespace if any.
  const std::optional<ast::ImportModule> module =
      ast::ImportModule{ast::ImportModule::Named{"m", syntax::Span::call_site()}};
  // The declaration as printed tokens, with the blanks the printer puts between them. Both
  // `korvex` attributes of the input are gone, the one on the function and the one on parameter
  // `x`, while `#[cfg(test)]` stays.
  const std::string item = "# [cfg (test)] fn f (x : u8) ;";
  const std::string cfg = "# [cfg (test)]";
  // The hash covers a typed value, so the order and the types of the elements count as much as
  // their contents. The conditions enter twice, inside the item text and again on their own.
  // Changing the layout here or in the converter alone breaks the equality below.
  const auto key = std::tuple(std::pair<int32_t, std::string>(0, "n"), item, module, cfg);
  EXPECT_EQ(
      shims("module = \"m\"", "extern \"C\" { #[cfg(test)] #[korvex(catch)] fn f(#[korvex(js_name = y)] x: u8); }")[0],
      "__kvx_f_" + hash::ShortHash(key).to_string());
  // With a namespace the key is wrapped in a pair with it; without one the bare key is hashed, not
  // a pair with an empty list.
  const ast::Strings ns = {"a", "b"};
  EXPECT_EQ(shims("module = \"m\", js_namespace = [\"a\", \"b\"]", "extern \"C\" { #[cfg(test)] fn f(x: u8); }")[0],
            "__kvx_f_" + hash::ShortHash(std::pair(key, ns)).to_string());
  // A member puts 1 and its class in the first pair, where a free function has 0 and `n`. A
  // missing module is an empty optional and missing conditions an empty string; neither element is
  // left out. The strings are built explicitly because the tuple would otherwise deduce `const
  // char*` from the literals.
  const auto member_key = std::tuple(std::pair<int32_t, std::string>(1, "Date"), std::string("fn now () ;"),
                                     std::optional<ast::ImportModule>(), std::string());
  EXPECT_EQ(shims("", "extern \"C\" { #[korvex(static_method_of = Date)] fn now(); }")[0],
            "__kvx_now_" + hash::ShortHash(member_key).to_string());
}

}  // namespace
}  // namespace parser
