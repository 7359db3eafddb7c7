// Tests of the item dispatch, exported free functions and TypeScript constants: input item and
// arguments to the `Export` (or constant entry) recorded, or to the exact message and its span; and
// the tokens written for the function that stays.
#include <gtest/gtest.h>

#include "support/parser/item.h"
#include "tests/support/parser/convert_describe.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::at;
using testing::convert;
using testing::convert_tokens;
using testing::run_at;
using testing::text;

// `expected` is compared with the whole result, so an extra export or an unexpected unread
// argument fails a row.
struct Case {
  const char* args;
  const char* item;
  const char* expected;
};

// The one export, then " | unused: ..." when arguments went unread.
std::string free_fn(const char* args, const char* item) {
  return run_at([&] {
    // `convert` also runs the balance check of the argument sets, so each row covers that as well.
    testing::Converted c = convert(args, item);
    std::string out;
    // Descriptions are joined without a separator. An item that records no export gives an empty
    // string, which the dispatch test relies on.
    for (const ast::Export& e : c.program.exports) out += testing::describe(e);
    if (!c.unused.empty()) out += " | unused: " + c.unused;
    return out;
  });
}

// Renaming comes before the reserved-word rule: `js_name = "class"` on `f` gives `_class`. The
// `r#` prefix is dropped first too, so `r#in` becomes `_in`, while `r#type` becomes plain `type`.
// With `setter = x, js_name = y` the function is named `set_y` and the property `x`, so the two
// arguments feed different fields. A `where` clause without type parameters does not count as
// generics for a start function.
TEST(FreeFunction, Records) {
  const Case cases[] = {
      {"", "pub fn f(a: u8, b: &str) -> u8 { a }", "f => f(a: u8, b: & str) -> u8 kind=regular"},
      {"", "/// One\n/// two\npub async unsafe fn f() {}", "f => f() unsafe async kind=regular docs=[ One| two]"},
      {"js_name = g", "pub fn f() {}", "f => g() kind=regular"},
      {"js_name = \"g\", skip_typescript, skip_jsdoc, jspi", "pub fn f() {}", "f => g() jspi no_ts no_jsdoc kind=regular"},
      {"js_namespace = [\"a\", \"b\"]", "pub fn f() {}", "f => f() kind=regular ns=a.b"},
      {"", "pub fn f(#[korvex(js_name = x, param_description = \"d\")] a: u8, b: u8) {}",
       "f => f(a: u8 {name=x desc=d}, b: u8) kind=regular"},
      {"unchecked_return_type = \"T\", return_description = \"r\"", "pub fn f() -> u8 { 0 }",
       "f => f() -> u8 type=T desc=r kind=regular"},
      // Script reserved words: the function's name gets "_" (not `default`), parameters always.
      {"", "pub fn delete() {}", "delete => _delete() kind=regular"},
      {"", "pub fn default() {}", "default => default() kind=regular"},
      {"js_name = \"class\"", "pub fn f() {}", "f => _class() kind=regular"},
      {"", "pub fn r#in() {}", "r#in => _in() kind=regular"},
      {"", "pub fn r#type() {}", "r#type => type() kind=regular"},
      {"", "pub fn f(new: u8, default: u8, mut r#in: u8, (a, b): (u8, u8), _: u8) {}",
       "f => f(_new: u8, _default: u8, mut _in: u8, (a , b): (u8 , u8), _: u8) kind=regular"},
      // Member kinds: the last of this, getter, setter, indexing_* wins whatever the written order.
      {"getter, setter", "pub fn f() {}", "f => f() kind=setter()"},
      {"setter = x, js_name = y", "pub fn f() {}", "f => set_y() kind=setter(x)"},
      {"indexing_getter, this", "pub fn f(a: u8) {}", "f => f(a: u8) kind=indexing_getter"},
      {"this", "pub fn f(me: u8, b: u8) {}", "f => f(me: u8, b: u8) kind=this"},
      // Start functions: any visibility; `private` read only under `start`.
      {"start", "fn f() {}", "f => f() kind=regular start"},
      {"start, private", "pub(crate) fn f() {}", "f => f() kind=regular start(private)"},
      {"private", "pub fn f() {}", "f => f() kind=regular | unused: private"},
      {"start", "pub fn f() where u8: Copy {}", "f => f() kind=regular start"},
      // Arguments that a free function does not read are reported, position-bound ones as errors.
      {"catch, module = \"m\"", "pub fn f() {}", "f => f() kind=regular | unused: catch module!"},
  };
  // The arguments and the item are printed on failure, since the line number is the same for every
  // row.
  for (const Case& c : cases) EXPECT_EQ(free_fn(c.args, c.item), c.expected) << c.args << " / " << c.item;
}

// Several rows fix which error wins when more than one applies. `const fn f()` without `pub`
// reports visibility, so that check precedes the `const` one. `start` on `fn f<T>(x: T)` reports
// the generics and not the argument. With both return options on a function that returns nothing,
// the type is reported, at column 50, although the description is written first. An item-wide
// error starts at the first attribute, so `#[inline] pub(crate) fn f()` gives 1:0. In `&self` the
// span is that of `self` (1:10) and not of `&`.
TEST(FreeFunction, Errors) {
  const Case cases[] = {
      {"", "fn f() {}", "error: can only #[korvex] public functions @ t.rs:1:0"},
      {"", "#[inline] pub(crate) fn f() {}", "error: can only #[korvex] public functions @ t.rs:1:0"},
      {"", "pub(in a::b) fn f() {}", "error: can only #[korvex] public functions @ t.rs:1:0"},
      {"", "pub const fn f() {}", "error: can only #[korvex] non-const functions @ t.rs:1:4"},
      {"", "const fn f() {}", "error: can only #[korvex] public functions @ t.rs:1:0"},
      {"", "pub fn f<T>(x: T) {}", "error: can't #[korvex] functions with lifetime or type parameters @ t.rs:1:8"},
      {"", "pub fn f<'a>(x: &'a u8) {}",
       "error: can't #[korvex] functions with lifetime or type parameters @ t.rs:1:8"},
      {"", "pub fn f(&self) {}",
       "error: the `self` argument is only allowed for functions in `impl` blocks.\n\nIf the function is already "
       "in an `impl` block, did you perhaps forget to add `#[korvex]` to the `impl` block? @ t.rs:1:10"},
      {"js_name = \"[Symbol.iterator]\"", "pub fn f() {}",
       "error: free functions with #[korvex] do not support symbols in js_name @ attr.rs:1:10"},
      {"unchecked_return_type = \"void\"", "pub fn f() -> u8 { 0 }", "error: collides with JS keyword @ attr.rs:1:24"},
      {"return_description = \"a */\"", "pub fn f() -> u8 { 0 }",
       "error: contains comment close syntax @ attr.rs:1:21"},
      {"return_description = \"d\", unchecked_return_type = \"T\"", "pub fn f() {}",
       "error: cannot specify return type for a function that doesn't return @ attr.rs:1:50"},
      {"return_description = \"d\"", "pub fn f() {}",
       "error: cannot specify return description for a function that doesn't return @ attr.rs:1:21"},
      {"start", "fn f<T>(x: T) {}", "error: the start function cannot have generics @ t.rs:1:4"},
      {"start", "pub fn f(a: u8, b: u8) {}", "error: the start function cannot have arguments @ t.rs:1:9"},
      {"this", "pub fn f() {}",
       "error: functions taking a 'this' argument must have at least one parameter @ call_site"},
      {"", "pub fn f(#[korvex(catch)] a: u8) {}", "error: unused korvex attribute @ t.rs:1:18"},
  };
  // `catch` on a parameter is an error here, at 1:18, while `catch` on the function itself is only
  // listed as unread in the records test.
  for (const Case& c : cases) EXPECT_EQ(free_fn(c.args, c.item), c.expected) << c.args << " / " << c.item;
}

// Each expected text starts with the generated `#[allow(dead_code)]`, followed by the attributes
// that stay in their written order. The printer separates tokens with spaces, so `#[inline]`
// appears as `# [inline]`.
TEST(FreeFunction, ReEmittedTokens) {
  const Case cases[] = {
      // The first `#[no_mangle]` goes; a second stays. The edition-2024 spelling is removed the same
      // way, or the function and its export shim would claim one symbol.
      {"", "#[no_mangle] #[no_mangle] pub fn f() {}", "# [allow (dead_code)] # [no_mangle] pub fn f () {}"},
      {"", "#[unsafe(no_mangle)] #[inline] pub fn f() {}", "# [allow (dead_code)] # [inline] pub fn f () {}"},
      {"", "#[unsafe(no_mangle)] #[unsafe(no_mangle)] pub fn f() {}",
       "# [allow (dead_code)] # [unsafe (no_mangle)] pub fn f () {}"},
      // Only the bare one-identifier spelling counts.
      {"", "#[::no_mangle] #[no_mangle(x)] #[unsafe(no_mangle, x)] pub fn f() {}",
       "# [allow (dead_code)] # [:: no_mangle] # [no_mangle (x)] # [unsafe (no_mangle , x)] pub fn f () {}"},
      // Parameter attributes of ours go; others, the doc comment and the body stay.
      {"", "/// d\npub fn f(#[korvex(js_name = a)] #[other] x: u8) -> u8 { x + 1 }",
       "# [allow (dead_code)] # [doc = \" d\"] pub fn f (# [other] x : u8) -> u8 {x + 1}"},
  };
  for (const Case& c : cases) {
    // Only the tokens are compared here; the recorded export is covered by the tests above.
    testing::Converted conv = convert(c.args, c.item);
    EXPECT_EQ(syntax::print(conv.out), c.expected) << c.item;
  }
}

// Messages about the written function can point at the user's source only if its tokens keep their
// own spans, so each kind of token is checked by position.
TEST(FreeFunction, ReEmittedItemKeepsItsSpans) {
  testing::Converted c = convert("", "pub fn f(x: u8) {}");
  // The generated attribute gives trees 0 and 1, then `pub` is 2, `fn` 3, `f` 4, the parameter
  // group 5 and the body 6, which makes seven. ASSERT guards the indexing below.
  ASSERT_EQ(c.out.size(), 7u);  // `#`, `[...]`, then the function's six trees
  EXPECT_TRUE(c.out[0].span().is_call_site());
  EXPECT_TRUE(c.out[1].span().is_call_site());
  EXPECT_EQ(at(c.out[2].span()), "t.rs:1:0");   // pub
  EXPECT_EQ(at(c.out[4].span()), "t.rs:1:7");   // f
  EXPECT_EQ(at(c.out[5].span()), "t.rs:1:8");   // (x: u8)
  // The tokens inside a group need their spans too: `x` is the first one in the parentheses, at
  // column 9.
  EXPECT_EQ(at(c.out[5].group().stream()[0].span()), "t.rs:1:9");
  // The name's span is the identifier's, or the `js_name` value's.
  EXPECT_EQ(at(c.program.exports.at(0).function.name_span), "t.rs:1:7");
  // The temporary `Converted` lives to the end of the full expression, so reading the span out of
  // it here is fine; a reference kept past this statement would dangle.
  EXPECT_EQ(at(convert("js_name = g", "pub fn f() {}").program.exports.at(0).function.name_span), "attr.rs:1:10");
}

// The paths are stored both on the program and on each export, so both places are checked, in the
// order `korvex`, `korvex_futures`, `ecmacore`.
TEST(FreeFunction, CratePaths) {
  testing::Converted c = convert("korvex = a::k, korvex_futures = b::f, ecmacore = ::c", "pub fn f() {}");
  const ast::Export& e = c.program.exports.at(0);
  EXPECT_EQ(text(c.program.korvex) + " " + text(c.program.korvex_futures) + " " + text(c.program.ecmacore),
            "a :: k b :: f :: c");
  EXPECT_EQ(text(e.korvex) + " " + text(e.korvex_futures) + " " + text(e.ecmacore), "a :: k b :: f :: c");
  // Without a path option the export falls back to the bare name `korvex`.
  testing::Converted plain = convert("", "pub fn f() {}");
  EXPECT_EQ(text(plain.program.exports.at(0).korvex), "korvex");
}

// The tokens written and the constant entries recorded, or the error.
std::string constant(std::optional<std::string_view> args, syntax::TokenStream item) {
  return run_at([&] {
    // `item` is moved out of the enclosing function, so the lambda can give a result only once.
    testing::Converted c = convert_tokens(args, std::move(item));
    // The written tokens come first in the result. The expected texts begin directly with `lit[`
    // or `expr[`, which shows that the constant itself is not written back.
    std::string out = syntax::print(c.out);
    for (const ast::LitOrExpr& entry : c.program.typescript_custom_sections) {
      // An entry holds either a decoded string or an expression. The different prefixes keep the
      // literal `"x"` apart from an expression that prints alike.
      if (auto* lit = syntax::get_if<ast::LitOrExpr::Lit>(&entry.value)) {
        out += "lit[" + lit->value + "]";
      } else {
        out += "expr[" + text(syntax::get<syntax::Expr>(entry.value)) + "]";
      }
    }
    return out;
  });
}

// Only a plain or raw string literal standing alone becomes `lit`, with its escapes resolved and
// its raw-string marks removed. A macro call, a byte string, a name and even a string in
// parentheses stay expressions. An empty string still gives an entry, `lit[]`. The helper does not
// show unread arguments, so the `skip` row checks the entry alone.
TEST(Constant, Entries) {
  struct ConstCase {
    const char* args;
    const char* item;
    const char* expected;
  };
  const ConstCase cases[] = {
      {"typescript_custom_section", "const TS: &str = \"interface A { a: \\\"x\\\" }\";",
       "lit[interface A { a: \"x\" }]"},
      {"typescript_custom_section", "const TS: &str = r#\"type \"B\" = 1;\"#;", "lit[type \"B\" = 1;]"},
      {"typescript_custom_section", "const TS: &str = concat!(\"a\", \"b\");", "expr[concat ! (\"a\" , \"b\")]"},
      {"typescript_custom_section", "const TS: &[u8] = b\"x\";", "expr[b\"x\"]"},
      {"typescript_custom_section", "const TS: &str = OTHER;", "expr[OTHER]"},
      {"typescript_custom_section", "const TS: &str = (\"x\");", "expr[(\"x\")]"},
      {"typescript_custom_section, skip", "const TS: &str = \"\";", "lit[]"},
      {"", "const TS: &str = \"x\";",
       "error: #[korvex] will not work on constants unless you are defining a "
       "#[korvex(typescript_custom_section)]. @ t.rs:1:0"},
  };
  for (const ConstCase& c : cases) EXPECT_EQ(constant(c.args, testing::toks(c.item)), c.expected) << c.item;
  // Without a set from the driver, the item's own `korvex` attributes give it.
  EXPECT_EQ(constant(std::nullopt, testing::toks("#[korvex(typescript_custom_section)] const TS: &str = \"x\";")),
            "lit[x]");
}

// `macro_rules!` can wrap a captured fragment in a group without visible delimiters, so a literal
// passed through a macro arrives like this. It must still count as a literal, unlike `("x")` in
// the test above, whose parentheses are real.
TEST(Constant, InvisibleGroupsAreLookedThrough) {
  auto with_value = [](syntax::TokenStream value) {
    // Source text has no spelling for such a group, so the item is put together by hand: the
    // tokens up to `=`, the group, then the semicolon.
    syntax::TokenStream item = testing::toks("const TS: &str =");
    item.push(syntax::Group(syntax::Delimiter::None, std::move(value)));
    item.extend(testing::toks(";"));
    return item;
  };
  // `with_value` adds a group of its own, so this value ends up two levels deep, and looking
  // through a single level would not be enough.
  const syntax::TokenStream nested{syntax::Group(syntax::Delimiter::None, testing::toks("\"a\""))};
  EXPECT_EQ(constant("typescript_custom_section", with_value(testing::toks("\"a\""))), "lit[a]");
  EXPECT_EQ(constant("typescript_custom_section", with_value(nested)), "lit[a]");
  // Looking through the group must not turn everything into a literal: a name inside one stays an
  // expression.
  EXPECT_EQ(constant("typescript_custom_section", with_value(testing::toks("X"))), "expr[X]");
}

// The refusal points at 1:0, the start of the item with its attributes, as the `#[derive(Clone)]`
// row shows. `free_fn` gives only exports, unread arguments and errors, so the empty results of
// the last two rows mean that the item was accepted without an export; they say nothing about the
// tokens written.
TEST(Dispatch, OtherItems) {
  const Case cases[] = {
      {"", "use a::b;",
       "error: #[korvex] can only be applied to a function, struct, enum, impl, or extern block @ t.rs:1:0"},
      {"", "#[derive(Clone)] struct S;",
       "error: #[korvex] can only be applied to a function, struct, enum, impl, or extern block @ t.rs:1:0"},
      {"", "static X: u8 = 0;",
       "error: #[korvex] can only be applied to a function, struct, enum, impl, or extern block @ t.rs:1:0"},
      {"", "mod m {}",
       "error: #[korvex] can only be applied to a function, struct, enum, impl, or extern block @ t.rs:1:0"},
      {"", "m!();",
       "error: #[korvex] can only be applied to a function, struct, enum, impl, or extern block @ t.rs:1:0"},
      {"", "impl S { pub fn f() {} }", ""},  // marked and written back (convert_impl_test.cpp)
      {"", "extern \"C\" {}", ""},  // converted, nothing written (convert_extern_test.cpp)
  };
  for (const Case& c : cases) EXPECT_EQ(free_fn(c.args, c.item), c.expected) << c.item;
}

}  // namespace
}  // namespace parser
