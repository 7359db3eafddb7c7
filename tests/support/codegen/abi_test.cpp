// Tests of extern declarations and ABI splatting: the printed items, the spans of the parameters, and
// (where `rustc` is available) the off-target stub compiled for the host with its panic message.
#include "support/codegen/abi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "tests/support/codegen/rustc_fixture.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::Ident;
using syntax::Span;
using syntax::TokenStream;
using syntax::testing::toks;

// Pins the text and the spans of the items that `extern_fn`, `splat` and `splat_into` emit.
// Expected Rust is written as ordinary source and put through the same lexer and printer as the
// output, so its layout doesn't matter. What splat returns feeds extern_fn: the declarations
// become the parameter list, and the names are what the off-target stub drops. Printed text hides
// spans, so other tests walk the token trees. The last test compiles the output and runs it where
// `rustc` is available.
std::string rust(std::string_view text) { return syntax::print(syntax::lex(text)); }

// The stub's message as the template writes it: a line continuation and twenty spaces.
constexpr std::string_view kMessage =
    "\"cannot call korvex imported functions on \\\n                    non-wasm targets\"";

std::vector<syntax::Attribute> attrs_of(std::string_view text) {
  return syntax::parse_all_with(toks(text), [](syntax::ParseStream& in) { return syntax::Attribute::parse_outer(in); });
}

// The template must contain MESSAGE: without it find returns npos and replace throws. The text
// goes in before lexing, so the quoted message, line continuation included, is read as one string
// literal.
std::string expected(std::string_view tmpl) {
  std::string text(tmpl);
  text.replace(text.find("MESSAGE"), 7, kMessage);
  return rust(text);
}

// The two items carry opposite conditions, so exactly one of them exists on a given target. Both
// have the same name and signature and are unsafe to call, which lets the calling code stay the
// same. Without parameters the stub has nothing to drop and only panics.
TEST(ExternFn, NoAttributesNoParameters) {
  const TokenStream out = codegen::extern_fn(Ident("f", Span::call_site()), {}, {}, {}, toks("R"));
  EXPECT_EQ(syntax::print(out), expected(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[link(wasm_import_module = "__zorvex_placeholder__")]
    extern "C" { fn f() -> R; }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    unsafe fn f() -> R { panic!(MESSAGE); }
  )"));
}

// The caller's attributes come after the target condition and before `#[link]` on the declaration,
// and they are repeated on the stub. A `cfg` among them therefore gates both items alike.
TEST(ExternFn, AttributesBeforeLinkParametersDroppedInOrder) {
  const syntax::Path kx = ast::bare_path("kx");
  const codegen::SplatParams a = codegen::splat(kx, Ident("a", Span::call_site()), toks("A"), Span::call_site());
  const codegen::SplatParams b = codegen::splat(kx, Ident("b", Span::call_site()), toks("B"), Span::call_site());
  // extern_fn takes declarations and names as two parallel lists, so both are joined in the same
  // order, all of a before all of b. The drops in the expected text follow that order.
  std::vector<TokenStream> params = a.declarations;
  params.insert(params.end(), b.declarations.begin(), b.declarations.end());
  std::vector<Ident> names = a.names;
  names.insert(names.end(), b.names.begin(), b.names.end());
  const TokenStream out =
      codegen::extern_fn(Ident("g", Span::call_site()), attrs_of("#[doc = \"x\"] #[cfg(feature = \"y\")]"), params,
                         names, toks("()"));
  const char* decls =
      "a_1: < A as kx::convert::WasmAbi>::Prim1, a_2: < A as kx::convert::WasmAbi>::Prim2, "
      "a_3: < A as kx::convert::WasmAbi>::Prim3, a_4: < A as kx::convert::WasmAbi>::Prim4, "
      "b_1: < B as kx::convert::WasmAbi>::Prim1, b_2: < B as kx::convert::WasmAbi>::Prim2, "
      "b_3: < B as kx::convert::WasmAbi>::Prim3, b_4: < B as kx::convert::WasmAbi>::Prim4";
  std::string tmpl = R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[doc = "x"] #[cfg(feature = "y")]
    #[link(wasm_import_module = "__zorvex_placeholder__")]
    extern "C" { fn g(DECLS) -> (); }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    unsafe fn g(DECLS) -> () {
      drop(a_1); drop(a_2); drop(a_3); drop(a_4); drop(b_1); drop(b_2); drop(b_3); drop(b_4);
      panic!(MESSAGE);
    }
  )";
  // Fills in both signatures of the template. The loop ends because the inserted text doesn't
  // contain the word it searches for.
  for (size_t at; (at = tmpl.find("DECLS")) != std::string::npos;) tmpl.replace(at, 5, decls);
  EXPECT_EQ(syntax::print(out), expected(tmpl));
}

// Every token not at the call site, at every depth, printed.
void located_tokens(const TokenStream& tokens, std::vector<std::string>& out) {
  for (const auto& tree : tokens) {
    if (!tree.span().is_call_site()) out.push_back(syntax::print(tree) + "@" + syntax::testing::where(tree.span()));
    // A group's own span says nothing about its contents, so the recursion happens whether or not
    // the group itself was reported.
    if (tree.is_group()) located_tokens(tree.group().stream(), out);
  }
}

TEST(ExternFn, CreatedTokensAreAtTheCallSite) {
  // The name and the return type are the only inputs with a source location, and the other lists
  // are empty. A further entry in the result would have to come from the template itself.
  const Ident name("f", toks("f")[0].span());
  const TokenStream ret = syntax::lex("R", "ret.rs");
  const TokenStream out = codegen::extern_fn(name, {}, {}, {}, ret);
  std::vector<std::string> located;
  located_tokens(out, located);
  // Only the caller's name and return type keep their spans, in the declaration and in the stub.
  EXPECT_EQ(located, (std::vector<std::string>{"f@1:0", "R@1:0", "f@1:0", "R@1:0"}));
}

// Three kinds of span meet here. The argument's identifier is at the call site, yet the generated
// names must carry arg_span, which proves that they take the span passed in and not the
// identifier's own. The type keeps the location it had in abi.rs.
TEST(Splat, FourParametersNamedAfterTheArgument) {
  const Span arg_span = toks("value")[0].span();
  const TokenStream abi = syntax::lex("u32", "abi.rs");
  const syntax::Path kx = ast::bare_path("kx");
  const codegen::SplatParams params = codegen::splat(kx, Ident("value", Span::call_site()), abi, arg_span);
  ASSERT_EQ(params.declarations.size(), 4u);
  ASSERT_EQ(params.names.size(), 4u);
  // The suffixes count from 1 and the vectors from 0, hence the n - 1.
  for (int n = 1; n <= 4; ++n) {
    const std::string k = std::to_string(n);
    EXPECT_EQ(syntax::print(params.declarations[n - 1]),
              rust("value_" + k + ": < u32 as kx::convert::WasmAbi>::Prim" + k));
    EXPECT_EQ(params.names[n - 1].to_string(), "value_" + k);
    EXPECT_EQ(params.names[n - 1].span(), arg_span);
  }
  // value_1 : < u32 as kx : : convert : : WasmAbi > : : Prim1
  const TokenStream& decl = params.declarations[0];
  // Each `::` is two punctuation trees, which gives sixteen in all: value_1 at 0, u32 at 3, kx at
  // 5 and Prim1 at 15.
  ASSERT_EQ(decl.size(), 16u);
  EXPECT_EQ(syntax::testing::where(decl[3].span()), "1:0");  // u32 keeps its span
  EXPECT_EQ(decl[3].span().source_location()->file, "abi.rs");
  EXPECT_TRUE(decl[5].span().is_call_site());    // kx keeps its (call-site) span
  EXPECT_TRUE(decl[15].span().is_call_site());   // Prim1
  // The other thirteen trees are written by the template and take the argument's span, so that a
  // type error about the declaration points at the argument.
  for (size_t i : {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(decl[i].span(), arg_span) << i;
}

// The per-tree origin, span and text, at every depth: what the encoder reads of a stream.
void trees_as_read(const TokenStream& tokens, std::vector<std::string>& out) {
  for (const auto& tree : tokens) {
    // Text alone would not be enough: two streams can print alike and still differ in span or
    // origin, and this comparison has to notice that.
    out.push_back(syntax::print(tree) + "@" + tree.span().debug_string() + "#" + std::to_string(tree.origin()));
    if (tree.is_group()) trees_as_read(tree.group().stream(), out);
  }
}

// splat_into appends straight to an existing list, while splat returns separate pieces that a
// quote repetition joins. The two routes have to give identical trees, commas included, or the
// same parameter would come out differently depending on the route.
TEST(Splat, IntoAListWritesWhatTheRepetitionOfTheDeclarationsWrites) {
  const syntax::Path kx = ast::bare_path("kx");
  // The type contains nested groups, so the comparison also reaches trees below the top level.
  const TokenStream abi = syntax::lex("<(u32, [u8; 2]) as X>::Abi", "abi.rs");
  const Ident value("value", Span::call_site());
  struct Case {
    const char* what;
    const char* before;  // the list before the four are added
    Span span;
  };
  const Case cases[] = {
      {"first in the list, at the call site", "", Span::call_site()},
      {"after another, at the call site", "me: M", Span::call_site()},
      {"after another, spanned", "me: M", toks("value")[0].span()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TokenStream before = syntax::quote(c.before);
    const codegen::SplatParams split = codegen::splat(kx, value, abi, c.span);
    std::vector<TokenStream> items;
    // An empty list must not become an item, because the repetition would then put a comma before
    // the first parameter.
    if (!before.empty()) items.push_back(before);
    items.insert(items.end(), split.declarations.begin(), split.declarations.end());
    const TokenStream want = syntax::quote("#(#items),*", {{"items", items}});

    // Starts from the same tokens as the expected side. splat_into has to add the separator
    // itself: none when the list is empty, one after `me: M`.
    TokenStream list = before;
    const std::vector<Ident> names = codegen::splat_into(list, kx, value, abi, c.span);
    std::vector<std::string> got_trees, want_trees;
    trees_as_read(list, got_trees);
    trees_as_read(want, want_trees);
    EXPECT_EQ(got_trees, want_trees);
    ASSERT_EQ(names, split.names);
    // The trees compared above cover the list only, so the spans of the returned names are checked
    // separately.
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k].span(), split.names[k].span()) << k;
  }
}

// On the host the stub compiles beside the gated-out declaration and panics with the joined message.
TEST(ExternFn, HostStubPanicsWithTheMessage) {
  if (!codegen::testing::have_rustc()) GTEST_SKIP() << "no rustc";
  const syntax::Path kx = ast::bare_path("kx");
  const Ident value("value", Span::call_site());
  const codegen::SplatParams params = codegen::splat(kx, value, toks("u32"), Span::call_site());
  const TokenStream decl =
      codegen::extern_fn(Ident("imported", Span::call_site()), attrs_of("#[allow(dead_code)]"), params.declarations,
                         params.names, toks("u8"));
  // A small `kx` module stands in for the runtime, with u32 split into itself and three unit
  // values. With value = 7 the call passes (7, (), (), ()); the stub drops all four and panics.
  // The hook silences the default panic report so that only the caught message is printed. The
  // payload is tried as `&str` and then as `String`, the two types a Rust panic message can have.
  const TokenStream program = syntax::quote(R"(
    mod kx {
      pub mod convert {
        pub trait WasmAbi {
          type Prim1; type Prim2; type Prim3; type Prim4;
          fn split(self) -> (Self::Prim1, Self::Prim2, Self::Prim3, Self::Prim4);
        }
        impl WasmAbi for u32 {
          type Prim1 = u32; type Prim2 = (); type Prim3 = (); type Prim4 = ();
          fn split(self) -> (u32, (), (), ()) { (self, (), (), ()) }
        }
      }
    }
    #[allow(dropping_copy_types, unreachable_code)]
    fn main() {
      #decl
      std::panic::set_hook(Box::new(|_| {}));
      let value: u32 = 7;
      let (#(#names),*) = <u32 as kx::convert::WasmAbi>::split(value);
      let payload = std::panic::catch_unwind(|| unsafe { imported(#(#names),*) }).unwrap_err();
      let message = payload.downcast_ref::<&str>().map(|s| s.to_string())
          .or_else(|| payload.downcast_ref::<String>().cloned()).unwrap();
      println!("{}", message);
    }
  )",
                                            {{"decl", decl}, {"names", params.names}});
  const auto run = codegen::testing::compile_and_run(syntax::print(program));
  ASSERT_TRUE(run.compiled) << run.output;
  // In a Rust string literal a backslash at the end of a line removes the newline and the leading
  // spaces of the next line, so the message arrives as one line with a single space after "on".
  EXPECT_EQ(run.output, "cannot call korvex imported functions on non-wasm targets\n");
}

}  // namespace
