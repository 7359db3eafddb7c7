// Tests of imported types, statics and static strings: the records, the generics defaults of types,
// the counting of repeated `extends` and `vendor_prefix`, the errors of each converter, and what each
// generated symbol depends on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/hash/hash.h"
#include "support/parser/attrs_used.h"
#include "support/parser/extern_block.h"
#include "syntax/parse.h"
#include "tests/support/parser/convert_import_describe.h"

namespace parser {
namespace {

using testing::Case;
using testing::check;
using testing::imports;
using testing::ImportTest;
using testing::shims;

// `block` (an extern block) with the raw item `raw` appended as its last item, as the syntax tree
// holds an item that is no foreign item; converted under `#[korvex(args)]`.
std::string with_raw_item(const char* args, const char* block, const char* raw) {
  return testing::run_at([&] {
    reset_attrs_used();
    auto mod = syntax::parse_all<syntax::Item>(testing::toks(block));
    syntax::get<syntax::ItemForeignMod>(mod.value).items.push_back(syntax::ForeignItem{testing::toks(raw)});
    testing::Converted c;
    macro_parse_item(std::move(mod), c.program, syntax::parse_all<KorvexAttrs>(testing::attr_toks(args)), c.out);
    std::string out;
    for (const ast::Import& import : c.program.imports) {
      out += (out.empty() ? "" : "; ") + testing::describe(import) + " " + testing::shim(import);
    }
    syntax::TokenStream report;
    check_unused_attrs(report);
    for (const UnusedState& u : attrs_state().unused_attrs) out += " unused:" + u.ident.to_string();
    return out;
  });
}

// Two items, each under its block's arguments, and whether they must name one symbol.
struct ShimPair {
  const char* args_a;
  const char* item_a;
  const char* args_b;
  const char* item_b;
  bool same;
};

template <size_t N, class ShimOf>
void expect_pairs(const ShimPair (&pairs)[N], ShimOf shim_of) {
  for (const ShimPair& p : pairs) {
    const std::string a = shim_of(p.args_a, p.item_a);
    const std::string b = shim_of(p.args_b, p.item_b);
    EXPECT_EQ(a == b, p.same) << p.args_a << " " << p.item_a << " / " << p.args_b << " " << p.item_b;
  }
}

TEST_F(ImportTest, Types) {
  const Case cases[] = {
      {"", "extern \"C\" { pub type Foo; type r#Bar; }", "type Foo js=Foo; type r#Bar js=Bar"},
      {"",
       "extern \"C\" { #[korvex(js_name = \"B\", typescript_type = \"B | null\", is_type_of = |v| v.is_b())] type A; }",
       "type A js=B ts=B | null is_type_of=| v | v . is_b ()"},
      // Every `extends` and `vendor_prefix` counts, in written order; none is left unused.
      {"",
       "extern \"C\" { #[korvex(extends = A, extends = b::B, vendor_prefix = webkit, vendor_prefix = moz)] type T; }",
       "type T js=T extends=A extends=b :: B vendor=webkit vendor=moz"},
      {"", "extern \"C\" { #[korvex(no_deref, no_upcast, no_promising, no_into_js_generic)] #[cfg(x)] type T; }",
       "type T js=T attrs=1 no_deref no_upcast no_promising no_into_js_generic"},
      {"", "extern \"C\" { type A<T>; type B<T, U = u8>; type C<'a>; type D<'a, T: Clone = u8, U: Copy>; }",
       "type A js=A generics=< T = JsValue >; type B js=B generics=< T = JsValue , U = u8 >; "
       "type C js=C generics=< 'a >; type D js=D generics=< 'a , T : Clone = u8 , U : Copy = JsValue >"},
      // Neither the block's module nor its namespace reach the type record, only the import.
      {"module = \"m\", js_namespace = n", "extern \"C\" { type T; }", "type T js=T | module=m | ns=n"},
      {"", "extern \"C\" { #[korvex(reexport = Other)] type T; }", "type T js=T | reexport=Other"},
      {"", "extern \"C\" { #[korvex(js_name = \"[Symbol.x]\")] type T; }",
       "error: extern types with #[korvex] do not support symbols in js_name @ t.rs:1:32"},
      {"", "extern \"C\" { type T<const N: usize>; }", "error: unsupported in korvex generics @ t.rs:1:20"},
      {"", "extern \"C\" { type T<U: ?Sized>; }", "error: unsupported in korvex generics @ t.rs:1:23"},
  };
  check(cases);
}

TEST_F(ImportTest, TypeSetIsConsumedBeforeTheGenericsCheck) {
  reset_attrs_used();
  syntax::Item item =
      syntax::parse_all<syntax::Item>(testing::toks("extern \"C\" { #[korvex(catch)] type T<const N: u8>; }"));
  ast::Program program;
  syntax::TokenStream out;
  EXPECT_THROW(macro_parse_item(std::move(item), program, KorvexAttrs(), out), error::Diagnostic);
  // The block's set is dropped with the error; the type's was checked and its `catch` recorded.
  EXPECT_EQ(attrs_state().parsed - attrs_state().checked, 1u);
  ASSERT_EQ(attrs_state().unused_attrs.size(), 1u);
  EXPECT_EQ(attrs_state().unused_attrs[0].ident.to_string(), "catch");
}

TEST_F(ImportTest, InstanceofShim) {
  const std::vector<std::string> foo = shims("", "extern \"C\" { type Foo; type r#Foo; }");
  EXPECT_EQ(foo[0].rfind("__kvx_instanceof_Foo_", 0), 0u) << foo[0];
  EXPECT_EQ(foo[0], foo[1]);
  const std::optional<ast::Strings> none;
  EXPECT_EQ(foo[0], "__kvx_instanceof_Foo_" + hash::ShortHash(std::tuple(none, std::string("Foo"))).to_string());
  const std::optional<ast::Strings> ab = ast::Strings{"a", "b"};
  const std::string in_ns = shims("", "extern \"C\" { #[korvex(js_namespace = [\"a\", \"b\"])] type Foo; }")[0];
  EXPECT_EQ(in_ns, "__kvx_instanceof_Foo_" + hash::ShortHash(std::tuple(ab, std::string("Foo"))).to_string());
  // A module follows the name (after the conditions, when there are some).
  const ast::ImportModule pkg_a{ast::ImportModule::Named{"pkg-a", syntax::Span::call_site()}};
  EXPECT_EQ(shims("module = \"pkg-a\", js_namespace = [\"a\", \"b\"]", "extern \"C\" { type Foo; }")[0],
            "__kvx_instanceof_Foo_" + hash::ShortHash(std::tuple(ab, std::string("Foo"), pkg_a)).to_string());
  EXPECT_EQ(shims("module = \"pkg-a\"", "extern \"C\" { #[cfg(a)] type Foo; }")[0],
            "__kvx_instanceof_Foo_" +
                hash::ShortHash(std::tuple(none, std::string("Foo"), std::string("# [cfg (a)]"), pkg_a)).to_string());
  // Two declarations under different conditions get different checks.
  const std::vector<std::string> gated = shims("", "extern \"C\" { #[cfg(a)] type Foo; #[cfg(not(a))] type Foo; }");
  EXPECT_NE(gated[0], gated[1]);
  EXPECT_EQ(gated[0],
            "__kvx_instanceof_Foo_" +
                hash::ShortHash(std::tuple(none, std::string("Foo"), std::string("# [cfg (a)]"))).to_string());
}

// What names the host's class: a check per module and namespace, one for the same class written in
// two places.
TEST_F(ImportTest, InstanceofShimInputs) {
  const ShimPair pairs[] = {
      {"module = \"pkg-a\"", "type Twin;", "module = \"pkg-a\"", "type Twin;", true},
      {"module = \"pkg-a\"", "type Twin;", "module = \"pkg-b\"", "type Twin;", false},
      {"module = \"pkg-a\"", "type Twin;", "raw_module = \"pkg-a\"", "type Twin;", false},
      {"module = \"pkg-a\"", "type Twin;", "", "type Twin;", false},
      {"inline_js = \"export class Twin {}\"", "type Twin;", "inline_js = \"export class Twin {}\"", "type Twin;", true},
      {"inline_js = \"export class Twin {}\"", "type Twin;", "inline_js = \"export class Twin { x }\"", "type Twin;",
       false},
      // The namespace counts wherever it is written.
      {"js_namespace = a", "type Twin;", "", "#[korvex(js_namespace = a)] type Twin;", true},
      {"js_namespace = a", "type Twin;", "js_namespace = b", "type Twin;", false},
      {"js_namespace = a", "type Twin;", "", "type Twin;", false},
      {"module = \"pkg-a\"", "#[cfg(x)] type Twin;", "module = \"pkg-a\"", "type Twin;", false},
      // Only what names the class: the generics, other arguments and the visibility do not.
      {"module = \"pkg-a\"", "pub type Twin<T>;", "module = \"pkg-a\"", "#[korvex(no_deref)] type Twin;", true},
  };
  expect_pairs(pairs, [](const char* args, const char* item) {
    return shims(args, std::string("extern \"C\" { ") + item + " }")[0];
  });
}

TEST_F(ImportTest, Statics) {
  const Case cases[] = {
      {"", "extern \"C\" { pub static X: u32; #[korvex(js_name = y)] static Y: JsValue; }",
       "static X: u32 js=X; static Y: JsValue js=y"},
      {"", "extern \"C\" { #[korvex(thread_local)] static A: u32; #[korvex(thread_local_v2)] static B: u32; }",
       "static A: u32 js=A thread_local; static B: u32 js=B thread_local_v2"},
      {"module = \"m\"", "extern \"C\" { #[korvex(js_namespace = a)] static X: u32; }",
       "static X: u32 js=X | module=m | ns=a"},
      // `mut` fails before any argument is read: the `thread_local` below is not reported.
      {"", "extern \"C\" { #[korvex(thread_local, thread_local_v2)] static mut X: u32; }",
       "error: cannot import mutable globals yet @ t.rs:1:61"},
      {"", "extern \"C\" { #[korvex(static_string)] static X: u32; }",
       "error: static strings require a string literal @ t.rs:1:22"},
      {"", "extern \"C\" { #[korvex(js_name = \"[Symbol.x]\")] static X: u32; }",
       "error: statics with #[korvex] do not support symbols in js_name @ t.rs:1:32"},
      {"", "extern \"C\" { #[korvex(thread_local_v2, thread_local)] static X: u32; }",
       "error: `thread_local` can't be used with `thread_local_v2` @ t.rs:1:39"},
  };
  check(cases);
}

TEST_F(ImportTest, StaticAccessorShim) {
  const std::string plain = shims("", "extern \"C\" { static X: u32; }")[0];
  const std::optional<ast::ImportModule> none;
  EXPECT_EQ(plain, "__kvx_static_accessor_X_" +
                       hash::ShortHash(std::tuple(std::string("X"), none, std::string("X"))).to_string());
  EXPECT_NE(shims("module = \"a\"", "extern \"C\" { static X: u32; }")[0],
            shims("module = \"b\"", "extern \"C\" { static X: u32; }")[0]);
  EXPECT_NE(shims("", "extern \"C\" { #[korvex(js_name = y)] static X: u32; }")[0], plain);
  const std::optional<ast::ImportModule> m = ast::ImportModule{ast::ImportModule::Inline{0, "x"}};
  EXPECT_EQ(shims("inline_js = \"x\", js_namespace = n", "extern \"C\" { static r#X: u32; }")[0],
            "__kvx_static_accessor_X_" +
                hash::ShortHash(std::tuple(std::string("X"), m, std::string("X"), ast::Strings{"n"})).to_string());
  // The declared type is no part of the symbol.
  EXPECT_EQ(shims("", "extern \"C\" { static X: f64; }")[0], plain);
}

TEST_F(ImportTest, StaticStrings) {
  const char* block = "extern \"C\" { }";
  const std::optional<ast::ImportModule> m =
      ast::ImportModule{ast::ImportModule::Named{"m", syntax::Span::call_site()}};
  const auto shim_of = [&](const char* text) {
    return "__kvx_string_S_" + hash::ShortHash(std::tuple(m, std::string("S"), std::string(text))).to_string();
  };
  // The import has neither module nor namespace; the module and the text (escapes resolved) still
  // name the shim.
  EXPECT_EQ(with_raw_item("module = \"m\", js_namespace = n", block,
                          "#[korvex(static_string, thread_local_v2)] pub static S: JsString = \"a\\tb\";"),
            "string S: JsString = [a\tb] thread_local_v2 " + shim_of("a\tb"));
  EXPECT_EQ(
      with_raw_item("module = \"m\"", block, "#[korvex(static_string, thread_local)] static S: JsString = \"other\";"),
      "string S: JsString = [other] thread_local " + shim_of("other"));
  // The item's own arguments are gone when the whole item is spanned.
  const Case errors[] = {
      {"", "#[korvex(static_string)] static S: JsString = \"a\";",
       "error: static strings require `#[korvex(thread_local_v2)]` @ t.rs:1:25"},
      {"", "#[korvex(thread_local_v2)] static S: JsString = \"a\";",
       "error: static strings require `#[korvex(static_string)]` @ t.rs:1:27"},
      // The value is checked before the arguments.
      {"", "static S: u32 = 5;", "error: statics with a value can only be string literals @ t.rs:1:16"},
      {"", "#[korvex(static_string, thread_local_v2)] static mut S: JsString = \"a\";",
       "error: cannot import mutable globals yet @ t.rs:1:49"},
      {"", "#[korvex(static_string, thread_local, thread_local_v2)] static S: JsString = \"a\";",
       "error: `thread_local` can't be used with `thread_local_v2` @ t.rs:1:24"},
  };
  for (const Case& c : errors) EXPECT_EQ(with_raw_item(c.args, block, c.block), c.expected) << c.block;
}

// A static string names one value of the host: its module, its name and its text.
TEST_F(ImportTest, StaticStringShimInputs) {
  const ShimPair pairs[] = {
      {"", "static DUP: JsString = \"first\";", "", "static DUP: JsString = \"first\";", true},
      {"", "static DUP: JsString = \"first\";", "", "static DUP: JsString = \"second\";", false},
      {"", "static DUP: JsString = \"a\\x62\";", "", "static DUP: JsString = \"ab\";", true},
      {"", "static DUP: JsString = \"first\";", "module = \"m\"", "static DUP: JsString = \"first\";", false},
      {"", "static DUP: JsString = \"first\";", "", "static DUQ: JsString = \"first\";", false},
      {"inline_js = \"a\"", "static DUP: JsString = \"first\";", "inline_js = \"b\"",
       "static DUP: JsString = \"first\";", false},
      // The type, the visibility and the mode are no part of it.
      {"", "static DUP: JsString = \"first\";", "", "pub static DUP: ecmacore::JsString = \"first\";", true},
  };
  const auto shim_of = [](const char* args, const char* item) {
    const std::string raw = std::string("#[korvex(static_string, thread_local_v2)] ") + item;
    const std::string out = with_raw_item(args, "extern \"C\" { }", raw.c_str());
    const std::string shim = out.substr(out.rfind(' ') + 1);
    EXPECT_EQ(shim.rfind("__kvx_string_DU", 0), 0u) << out;
    return shim;
  };
  expect_pairs(pairs, shim_of);
}

// An inline snippet enters every symbol of its block by its text: the same declarations under two
// snippets (each the first of its invocation) are two imports; under one snippet they are one.
TEST_F(ImportTest, InlineSnippetNamesEveryKind) {
  const char* block =
      "extern \"C\" { fn hello() -> u32; static X: u32; type T; #[korvex(method)] fn m(this: &T); }";
  const std::vector<std::string> a = shims("inline_js = \"export function hello() { return 1; }\"", block);
  const std::vector<std::string> a_again = shims("inline_js = \"export function hello() { return 1; }\"", block);
  const std::vector<std::string> b = shims("inline_js = \"export function hello() { return 2; }\"", block);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a, a_again);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NE(a[i], b[i]) << a[i];
  const std::string raw = "#[korvex(static_string, thread_local_v2)] static S: JsString = \"s\";";
  EXPECT_NE(with_raw_item("inline_js = \"a\"", "extern \"C\" { }", raw.c_str()),
            with_raw_item("inline_js = \"b\"", "extern \"C\" { }", raw.c_str()));
}

}  // namespace
}  // namespace parser
