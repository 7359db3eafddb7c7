// Tests of the export shim's helpers: nested types, method-kind checks at the method's name, shim
// attributes and argument descriptions.
#include "support/codegen/export/shim_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::Ident;
using syntax::Span;
using syntax::TokenStream;
using syntax::Type;
using syntax::testing::parse_text;
using syntax::testing::toks;

// The expected Rust text, lexed and printed as the output is.
std::string rust(std::string_view text) { return text.empty() ? "" : syntax::print(syntax::lex(text)); }

// Feeds Rust source text to the helpers of the export shim and compares the tokens they return as
// printed text. Input is lexed or parsed by the syntax fixture, passes through one helper and is
// printed; most expected texts take the same lex-and-print route through `rust`, so their spacing
// in the tables does not matter. Where text cannot show a difference, the tests read token spans
// instead, which count columns from zero. `method` and `operation` build the export records that
// the method-kind test needs.
template <class T>
std::string text(const T& node) {
  return syntax::print(syntax::to_token_stream(node));
}

TEST(UnwrapNestedTypes, LooksThroughOuterParenthesesAndInvisibleGroups) {
  struct Case {
    const char* ty;
    const char* expected;
  };
  // Only outer layers come off: `((&T))` loses both pairs, while the parentheses inside `Vec<(T)>`
  // stay. `(T,)` is a tuple of one element, not a parenthesised type. These expected texts are
  // compared directly, so they carry the printer's own spacing.
  const Case cases[] = {
      {"((&T))", "& T"}, {"(&mut T)", "& mut T"}, {"Vec<(T)>", "Vec < (T) >"}, {"T", "T"}, {"(T,)", "(T ,)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(codegen::unwrap_nested_types(parse_text<Type>(c.ty))), c.expected) << c.ty;

  // `$t:ty` of a macro: an invisible group around `(&T)`.
  const Type grouped = syntax::parse_all<Type>(TokenStream{syntax::Group(syntax::Delimiter::None, toks("(&T)"))});
  // Makes sure that the parser kept the invisible group as a node; without it the next check would
  // not show that groups are looked through.
  ASSERT_TRUE(syntax::holds_alternative<syntax::TypeGroup>(grouped.value));
  const Type& inner = codegen::unwrap_nested_types(grouped);
  EXPECT_TRUE(syntax::holds_alternative<syntax::TypeReference>(inner.value));
}

// Without a kind the record has no `rust_class`, which makes it a free function, and `method_kind`
// merely holds a default operation. The two spaces before `value` put the method name at column 2
// while the class sits at column 0, so a span tells which of the two it came from.
ast::Export method(std::optional<ast::MethodKind> kind) {
  ast::Export e{.method_kind = kind.value_or(ast::MethodKind{ast::Operation{}}),
                .rust_class = kind ? std::optional<Ident>(Ident("Counter", toks("Counter")[0].span())) : std::nullopt,
                .rust_name = Ident("value", toks("  value")[0].span()),
                .korvex = ast::bare_path("kx")};
  return e;
}

ast::MethodKind operation(ast::OperationKind kind, bool is_static) {
  return ast::MethodKind{ast::Operation{std::move(kind), is_static}};
}

TEST(MethodKindCheck, OneCheckPerMethodKindRespannedToTheMethodName) {
  struct Case {
    const char* label;
    ast::Export export_;
    const char* check;  // empty: none
  };
  // Getters and setters share one marker, and `is_static` picks its static or instance form. A
  // setter gives the same kind of check with or without an explicit name.
  const Case cases[] = {
      {"constructor", method(ast::MethodKind{ast::MethodKind::Constructor{}}),
       "let _: kx::__rt::marker::CheckSupportsConstructor<Counter>;"},
      {"static getter", method(operation({ast::OperationKind::Getter{}}, /*is_static=*/true)),
       "let _: kx::__rt::marker::CheckSupportsStaticProperty<Counter>;"},
      {"static setter", method(operation({ast::OperationKind::Setter{"x"}}, /*is_static=*/true)),
       "let _: kx::__rt::marker::CheckSupportsStaticProperty<Counter>;"},
      {"instance setter", method(operation({ast::OperationKind::Setter{}}, /*is_static=*/false)),
       "let _: kx::__rt::marker::CheckSupportsInstanceProperty<Counter>;"},
      {"regular method", method(operation({ast::OperationKind::Regular{}}, /*is_static=*/false)), ""},
      {"indexing getter", method(operation({ast::OperationKind::IndexingGetter{}}, /*is_static=*/false)), ""},
      {"free function", method(std::nullopt), ""},
  };
  for (const auto& c : cases) {
    std::optional<TokenStream> check = codegen::method_kind_check(c.export_);
    EXPECT_EQ(check ? syntax::print(*check) : "", rust(c.check)) << c.label;
    if (!check) continue;
    std::vector<TokenStream> checks;
    codegen::push_respanned_check(c.export_, checks, *check);
    ASSERT_EQ(checks.size(), 1u);
    // Respanning may change spans only, so the text must equal that of the original check.
    EXPECT_EQ(syntax::print(checks[0]), rust(c.check)) << c.label;
    // The check contains no delimited group, so its top-level trees are all of its tokens. Column
    // 2 is the method name's; a span taken from the class would show `1:0`.
    for (const auto& tree : checks[0]) {
      EXPECT_EQ(tree.span().debug_string(), "call_site@t.rs:1:2") << c.label << ": `" << syntax::print(tree) << "`";
    }
  }
}

// Reads attributes until the input is used up, so one text may hold several, outer or inner.
std::vector<syntax::Attribute> attrs_of(std::string_view text) {
  return syntax::parse_all_with(toks(text), [](syntax::ParseStream& in) {
    std::vector<syntax::Attribute> list;
    while (!in.is_empty()) list.push_back(syntax::Attribute::parse(in));
    return list;
  });
}

TEST(ShimAttribute, ExpectBecomesAllowTrackCallerIsLeftOut) {
  struct Case {
    const char* attr;
    const char* expected;  // empty: left out
  };
  // Only the plain one-segment path `expect` with delimited arguments is rewritten, whatever the
  // delimiter. In the nested case `cfg_attr(b, ...)` loses its sole attribute and goes, while
  // `cfg_attr(c, ...)` keeps `inline`, so the outer one stays too. `#[cfg_attr(a)]` had nothing to
  // lose and is kept.
  const Case cases[] = {
      {"#[expect(dead_code)]", "#[allow(dead_code)]"},
      {R"(#[expect(dead_code, reason = "x")])", R"(#[allow(dead_code, reason = "x")])"},
      {"#![expect(unused)]", "#![allow(unused)]"},
      {"#[expect[unused]]", "#[allow[unused]]"},
      {"#[expect]", "#[expect]"},
      {R"(#[expect = "x"])", R"(#[expect = "x"])"},
      {"#[clippy::expect(x)]", "#[clippy::expect(x)]"},
      {"#[::expect(x)]", "#[::expect(x)]"},
      {"#[r#expect(x)]", "#[r#expect(x)]"},
      {"#[inline]", "#[inline]"},
      {"#[allow(x)]", "#[allow(x)]"},
      {"#[track_caller]", ""},
      {"#[cfg_attr(debug_assertions, inline)]", "#[cfg_attr(debug_assertions, inline)]"},
      // Under a condition `track_caller` is refused just the same, so it goes there too.
      {"#[cfg_attr(debug_assertions, track_caller)]", ""},
      {"#[cfg_attr(a, inline, track_caller, cold,)]", "#[cfg_attr(a, inline, cold)]"},
      {"#[cfg_attr(a, cfg_attr(b, track_caller), cfg_attr(c, inline, track_caller))]",
       "#[cfg_attr(a, cfg_attr(c, inline))]"},
      {"#[cfg_attr(a)]", "#[cfg_attr(a)]"},
  };
  for (const auto& c : cases) {
    // The vector from `attrs_of` is a temporary that lives until the end of this statement; `out`
    // holds its own attribute and may be used after it.
    std::optional<syntax::Attribute> out = codegen::shim_attribute(attrs_of(c.attr)[0]);
    EXPECT_EQ(out ? text(*out) : "", rust(c.expected)) << c.attr;
  }
}

TEST(ShimAttribute, AllowIsAtTheCallSiteTheRestKeepsItsSpans) {
  const TokenStream out = syntax::to_token_stream(*codegen::shim_attribute(attrs_of("#[expect(dead_code)]")[0]));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(syntax::testing::where(out[0].span()), "1:0");  // `#`
  EXPECT_EQ(syntax::testing::where(out[1].span()), "1:1");  // `[...]`
  const TokenStream& meta = out[1].group().stream();
  // `allow` replaces a word that stood at column 2, yet it takes the call site's span. The
  // arguments keep their places: `#[expect` fills columns 0 to 7, so the parenthesis is at 8 and
  // `dead_code` at 9.
  EXPECT_TRUE(meta[0].span().is_call_site());                                 // `allow`
  EXPECT_EQ(syntax::testing::where(meta[1].span()), "1:8");                    // `(...)`
  EXPECT_EQ(syntax::testing::where(meta[1].group().stream()[0].span()), "1:9");  // `dead_code`
}

TEST(ShimAttributes, MapsInOrderAndDropsTrackCaller) {
  const auto attrs = attrs_of("#[inline] #[track_caller] #[expect(x)] #[doc = \"d\"]");
  std::string out;
  // Four attributes go in and three come out. The space added after each one separates them, hence
  // the trailing space in the expected text.
  for (const auto& attr : codegen::shim_attributes(attrs)) out += text(attr) + " ";
  EXPECT_EQ(out, rust("#[inline]") + " " + rust("#[allow(x)]") + " " + rust("#[doc = \"d\"]") + " ");
}

TEST(DescribeArgument, SharedReferenceOfAnAsyncExportIsALongRef) {
  struct Case {
    const char* ty;
    bool is_async;
    const char* expected;
  };
  // The long form needs an async export and a type that is itself a shared reference; the
  // reference and its lifetime are then dropped and the referent is described. `(&Foo)` shows that
  // parentheses are not looked through here, and `&mut Foo` is described whole.
  const Case cases[] = {
      {"&Foo", true, "inform(LONGREF); <Foo as WasmDescribe>::describe();"},
      {"&'a [u8]", true, "inform(LONGREF); <[u8] as WasmDescribe>::describe();"},
      {"&mut Foo", true, "< &mut Foo as WasmDescribe>::describe();"},
      {"Foo", true, "<Foo as WasmDescribe>::describe();"},
      {"(&Foo)", true, "<(&Foo) as WasmDescribe>::describe();"},
      {"&Foo", false, "< &Foo as WasmDescribe>::describe();"},
      {"Option<&str>", false, "<Option<&str> as WasmDescribe>::describe();"},
  };
  for (const auto& c : cases) {
    ast::Function function;
    function.is_async = c.is_async;
    syntax::TokenStream out;
    codegen::describe_argument(function, parse_text<Type>(c.ty), out);
    EXPECT_EQ(syntax::print(out), rust(c.expected)) << c.ty << (c.is_async ? " async" : "");
  }
}

}  // namespace
