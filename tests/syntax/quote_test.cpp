// Tests of quasi-quoting: interpolation, repetition, spans, template errors, the template cache and
// identifier formatting. Outputs are compared as printed tokens.
#include "syntax/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "shared/utf8.h"
#include "syntax/abort.h"
#include "syntax/lex.h"
#include "syntax/print.h"

namespace syntax {
namespace {

// What the output should print as: the expected Rust text, lexed and printed.
std::string rust(std::string_view text) { return print(lex(text)); }

// The span defaults to the call site; tests that follow spans pass `Span::input(n)` to tell bound
// values from template tokens.
Ident id(std::string_view text, Span span = Span::call_site()) { return Ident(text, span); }

std::vector<Ident> ids(std::initializer_list<std::string_view> texts) {
  std::vector<Ident> out;
  for (auto t : texts) out.push_back(id(t));
  return out;
}

::testing::AssertionResult contains(const std::string& text, std::string_view part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "`" << text << "` does not contain `" << part << "`";
}

::testing::AssertionResult starts_with(const std::string& text, std::string_view prefix) {
  if (text.starts_with(prefix)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "`" << text << "` does not start with `" << prefix << "`";
}

// The message of the `Abort` that `f` throws, or "" when it throws none.
std::string abort_message(const std::function<void()>& f) {
  // Only `Abort` is caught, so any other exception escapes and fails the test. The empty result
  // for "nothing thrown" fails the later `contains` checks, because the parts they look for are
  // not empty.
  try {
    f();
  } catch (const Abort& e) {
    return e.what();
  }
  return "";
}

// A record that writes itself with a template of its own, as syntax nodes will.
struct Field {
  Ident name;
  Ident ty;
  // Appends to `out` rather than replacing it, so a list of fields can be written one after
  // another into the same stream.
  void to_tokens(TokenStream& out) const { quote_into(out, "#name: #ty", {{"name", name}, {"ty", ty}}); }
};

}  // namespace
}  // namespace syntax

// A type of another namespace whose free `to_tokens` is found by argument-dependent lookup.
namespace other {
struct Path {
  std::vector<syntax::Ident> segments;
};
// The separator goes between segments only: `std` and `mem` give `std::mem`, with no trailing
// `::`.
void to_tokens(const Path& p, syntax::TokenStream& out) {
  syntax::quote_into(out, "#(#segments)::*", {{"segments", p.segments}});
}
}  // namespace other

namespace syntax {
namespace {

// ---- Interpolation ---------------------------------------------------------------------------------

// Text and numbers are never pasted as tokens: callers make a `Literal` or an `Ident`.
static_assert(!std::is_constructible_v<Binding, const char*, std::string>);
// These are compile-time checks: a wrongly accepted type breaks the build of this test rather than
// a run of it.
static_assert(!std::is_constructible_v<Binding, const char*, const char*>);
static_assert(!std::is_constructible_v<Binding, const char*, int>);
static_assert(!std::is_constructible_v<Binding, const char*, std::vector<std::string>>);
// Lists nest, and the innermost element only needs a way to write itself, here the member
// `to_tokens` of `Field`.
static_assert(std::is_constructible_v<Binding, const char*, std::vector<std::vector<Field>>>);
// `char` and `bool` convert implicitly to integers, so without an explicit refusal they could end
// up in an identifier as numbers.
static_assert(!std::is_constructible_v<detail::FormatArg, char>);
static_assert(!std::is_constructible_v<detail::FormatArg, bool>);

TEST(Quote, InterpolatesEveryValueKind) {
  struct Case {
    const char* kind;
    std::function<TokenStream()> run;
    const char* expected;
  };
  // All kinds go through one template text, so a difference in output can only come from the bound
  // value. Absent and empty values leave the parentheses in place and write nothing between them.
  const char* tmpl = "f(#v);";
  const Case cases[] = {
      {"stream", [&] { return quote(tmpl, {{"v", lex("a + 1")}}); }, "f(a + 1);"},
      {"empty stream", [&] { return quote(tmpl, {{"v", TokenStream()}}); }, "f();"},
      {"tree", [&] { return quote(tmpl, {{"v", TokenTree(id("x"))}}); }, "f(x);"},
      {"ident", [&] { return quote(tmpl, {{"v", id("x")}}); }, "f(x);"},
      {"raw ident", [&] { return quote(tmpl, {{"v", id("r#type")}}); }, "f(r#type);"},
      {"punct", [&] { return quote(tmpl, {{"v", Punct('*', Spacing::Alone)}}); }, "f(*);"},
      {"literal", [&] { return quote(tmpl, {{"v", Literal::string("hi")}}); }, R"(f("hi");)"},
      {"group", [&] { return quote(tmpl, {{"v", Group(Delimiter::Bracket, lex("1, 2"))}}); }, "f([1, 2]);"},
      {"optional present", [&] { return quote(tmpl, {{"v", std::optional<Ident>(id("x"))}}); }, "f(x);"},
      {"optional absent", [&] { return quote(tmpl, {{"v", std::optional<Ident>()}}); }, "f();"},
      {"member to_tokens", [&] { return quote(tmpl, {{"v", Field{id("a"), id("u8")}}}); }, "f(a: u8);"},
      {"free to_tokens", [&] { return quote(tmpl, {{"v", other::Path{ids({"std", "mem"})}}}); }, "f(std::mem);"},
  };
  // The expected text goes through the lexer and printer too, so the comparison ignores how the
  // Rust text in the table is spaced.
  for (const auto& c : cases) EXPECT_EQ(print(c.run()), rust(c.expected)) << c.kind;
}

TEST(Quote, ReadsLikeTheRustItEmits) {
  std::vector<TokenStream> methods = {lex("fn a(&self) {}"), lex("fn b(&self) {}")};
  auto out = quote(R"(impl #trait_ for #name { #(#methods)* })",
                   {{"trait_", id("Show")}, {"name", id("Point")}, {"methods", methods}});
  EXPECT_EQ(print(out), rust("impl Show for Point { fn a(&self) {} fn b(&self) {} }"));
}

// Bindings are matched by name whatever their order, and a template's second use, which reserves
// what the first wrote, writes its own values whole, longer or shorter.
TEST(Quote, BindsByNameInAnyOrderAndAgain) {
  const char* tmpl = "#a(#b, [#(#c),*]) #d";
  // Passes the same four values in two different orders; neither is the order in which the
  // template uses them.
  const auto run = [&](const std::vector<Ident>& c, bool reversed) {
    const Ident a = id("f"), b = id("x"), d = id("end");
    return reversed ? quote(tmpl, {{"d", d}, {"c", c}, {"b", b}, {"a", a}})
                    : quote(tmpl, {{"b", b}, {"a", a}, {"d", d}, {"c", c}});
  };
  // The list lengths go 6, 1, 9, so the second use writes less than the one before it and the
  // third writes more than either.
  EXPECT_EQ(print(run(ids({"p", "q", "r", "s", "t", "u"}), /*reversed=*/false)), rust("f(x, [p, q, r, s, t, u]) end"));
  EXPECT_EQ(print(run(ids({"p"}), /*reversed=*/true)), rust("f(x, [p]) end"));
  EXPECT_EQ(print(run(ids({"p", "q", "r", "s", "t", "u", "v", "w", "y"}), /*reversed=*/false)),
            rust("f(x, [p, q, r, s, t, u, v, w, y]) end"));
}

TEST(Quote, ToTokenStreamWritesOneValue) {
  EXPECT_EQ(print(to_token_stream(Field{id("a"), id("u8")})), rust("a: u8"));
  // An absent optional is a value that writes nothing, not an error.
  EXPECT_EQ(print(to_token_stream(std::optional<Ident>())), "");
}

TEST(Quote, IntoAppends) {
  TokenStream out = lex("a");
  // Both calls must leave the tokens already in `out` untouched. The span given to the second has
  // no effect on the printed text.
  quote_into(out, "b #c", {{"c", id("c")}});
  quote_spanned_into(out, Span::input(1), "d");
  EXPECT_EQ(print(out), rust("a b c d"));
}

// ---- Repetition ------------------------------------------------------------------------------------

TEST(Quote, RepeatsWithEachSeparator) {
  struct Case {
    const char* tmpl;
    std::vector<Ident> items;
    const char* expected;
  };
  // The separator is whatever stands between the closing parenthesis and the `*`, and may be
  // several joined characters such as `=>`. It is written between elements, so one element gives
  // `[a]` and none gives `[]`. A comma inside the body is repeated with it, hence the last row's
  // `b,`.
  const Case cases[] = {
      {"[#(#xs),*]", ids({"a", "b", "c"}), "[a, b, c]"},
      {"[#(#xs);*]", ids({"a", "b", "c"}), "[a; b; c]"},
      {"[#(#xs)|*]", ids({"a", "b", "c"}), "[a | b | c]"},
      {"[#(#xs)*]", ids({"a", "b", "c"}), "[a b c]"},
      {"[#(#xs)::*]", ids({"a", "b", "c"}), "[a::b::c]"},
      {"[#(#xs) => *]", ids({"a", "b"}), "[a => b]"},
      {"[#(#xs),*]", ids({"a"}), "[a]"},
      {"[#(#xs),*]", {}, "[]"},
      {"[#(#xs,)*]", ids({"a", "b"}), "[a, b,]"},  // a trailing separator is written in the body
  };
  for (const auto& c : cases) EXPECT_EQ(print(quote(c.tmpl, {{"xs", c.items}})), rust(c.expected)) << c.tmpl;
}

TEST(Quote, SeparatorEndsAlone) {
  // The lexer marks the separator joint with the `*` after it; between repetitions it must not glue
  // to the next value.
  std::vector<Punct> stars = {Punct('*', Spacing::Alone), Punct('*', Spacing::Alone)};
  // Three trees: `*`, `,`, `*`. If the comma kept its joint mark from the template, it would print
  // glued to the second star.
  auto comma = quote("#(#s),*", {{"s", stars}});
  ASSERT_EQ(comma.size(), 3u);
  EXPECT_EQ(comma[1].punct(), Punct(',', Spacing::Alone));
  auto path = quote("#(#s)::*", {{"s", stars}});
  // Four trees, as `::` is two characters. The first stays joint so the pair holds together; only
  // the last is made alone.
  ASSERT_EQ(path.size(), 4u);
  EXPECT_EQ(path[1].punct(), Punct(':', Spacing::Joint));
  EXPECT_EQ(path[2].punct(), Punct(':', Spacing::Alone));
}

TEST(Quote, WalksListsInLockstep) {
  auto names = ids({"a", "b"});
  auto types = ids({"u8", "u16"});
  // One pass takes the element at the same index from each list: `a` with `u8`, then `b` with
  // `u16`.
  auto out = quote("struct S { #(pub #names: #types),* }", {{"names", names}, {"types", types}});
  EXPECT_EQ(print(out), rust("struct S { pub a: u8, pub b: u16 }"));
}

TEST(Quote, RepeatsNonListValuesInsideRepetition) {
  // Only `fields` is a list, so it alone sets the number of passes, two here; `recv` and `zero`
  // are written again in each.
  auto out = quote("#(#recv.#fields = #zero;)*",
                   {{"recv", id("self")}, {"fields", ids({"x", "y"})}, {"zero", Literal::int_unsuffixed(0)}});
  EXPECT_EQ(print(out), rust("self.x = 0; self.y = 0;"));
}

TEST(Quote, NestsRepetitionOverListsOfLists) {
  std::vector<Ident> fns = ids({"f", "g", "h"});
  // The outer pass picks one function and one row, and the inner repetition walks that row. The
  // empty middle row gives `g()` while the function around it is still written.
  std::vector<std::vector<Ident>> args = {ids({"a", "b"}), {}, ids({"c"})};
  auto out = quote("#(fn #fns(#(#args: u8),*) {})*", {{"fns", fns}, {"args", args}});
  EXPECT_EQ(print(out), rust("fn f(a: u8, b: u8) {} fn g() {} fn h(c: u8) {}"));
}

TEST(Quote, InnerRepetitionSeesOuterElementsAsValues) {
  // `outer` has one level, so the inner repetition repeats its element and walks `inner`'s.
  std::vector<Ident> outer = ids({"m", "n"});
  // For `m` the inner repetition runs over `a, b` and writes `m::a(); m::b();`. For `n` it has the
  // single element `c`.
  std::vector<std::vector<Ident>> inner = {ids({"a", "b"}), ids({"c"})};
  auto out = quote("#( #(#outer::#inner();)* )*", {{"outer", outer}, {"inner", inner}});
  EXPECT_EQ(print(out), rust("m::a(); m::b(); n::c();"));
}

TEST(Quote, EmptyListsWriteNothing) {
  std::vector<Ident> none;
  // With no rows there is no inner list to look at, yet the value is still accepted as nested two
  // deep: the depth comes from its type, not from its contents.
  std::vector<std::vector<Ident>> no_rows;
  EXPECT_EQ(print(quote("a #(#xs #ys),* b", {{"xs", none}, {"ys", none}})), rust("a b"));
  EXPECT_EQ(print(quote("a #(#(#rows)*)* b", {{"rows", no_rows}})), rust("a b"));
  EXPECT_EQ(print(quote("a {#(#xs)*} b", {{"xs", none}})), rust("a {} b"));
}

TEST(Quote, HolesInsideNestedGroups) {
  // Holes are filled at whatever depth of groups they stand, here two and three levels down.
  auto out = quote("fn f() { let x = (#a, [#b]); }", {{"a", id("p")}, {"b", Literal::int_unsuffixed(1)}});
  EXPECT_EQ(print(out), rust("fn f() { let x = (p, [1]); }"));
}

TEST(Quote, LongRepetitionsOfUnevenElements) {
  // A long repetition reserves after its first element from that element's size: later ones may be
  // larger or smaller, and the separator goes only between them.
  for (const bool first_small : {true, false}) {
    std::vector<TokenStream> parts;
    std::string expected;
    for (size_t i = 0; i < 40; ++i) {
      // Widths cycle through 1 to 7 tokens, or 7 down to 1, so the first element is once the
      // smallest and once the largest of the forty.
      const size_t width = first_small ? 1 + i % 7 : 7 - i % 7;
      TokenStream part;
      for (size_t k = 0; k < width; ++k) part.push(id("x" + std::to_string(k)));
      // The part is printed before it is moved into the list; afterwards its contents would be
      // gone.
      expected += (i ? ", " : "") + print(part);
      parts.push_back(std::move(part));
    }
    EXPECT_EQ(print(quote("[#(#parts),*]", {{"parts", parts}})), rust("[" + expected + "]")) << first_small;
  }
}

// ---- Literal `#` and spacing -----------------------------------------------------------------------

TEST(Quote, HashNotStartingAHoleIsLiteral) {
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  // A `#` before `[`, `!`, another `#`, a closing delimiter or the end of the text stays an
  // ordinary token. In `##n` the first one is therefore literal and the second starts the hole,
  // giving `# S`.
  const Case cases[] = {
      {"#[derive(Debug)] struct #n;", "#[derive(Debug)] struct S;"},
      {"#![allow(dead_code)] #n", "#![allow(dead_code)] S"},
      {"/// docs\nstruct #n;", "/// docs\nstruct S;"},
      {"#n #", "S #"},
      {"(#) #n", "(#) S"},
      {"##n", "# S"},
  };
  for (const auto& c : cases) EXPECT_EQ(print(quote(c.tmpl, {{"n", id("S")}})), rust(c.expected)) << c.tmpl;
}

TEST(Quote, PunctBeforeHoleNoLongerJoinsTheHash) {
  // `&#r` lexes `&` joint with `#`; with `&` bound it must print `& &`, not `&&`.
  EXPECT_EQ(print(quote("&#r x", {{"r", Punct('&', Spacing::Alone)}})), rust("& & x"));
  // The same must hold when the hash opened a repetition, where the next token comes from the
  // first element instead of a single value.
  EXPECT_EQ(print(quote("&#(#r)*x", {{"r", std::vector<Punct>{Punct('&', Spacing::Alone)}}})), rust("& & x"));
}

// ---- Spans -----------------------------------------------------------------------------------------

// Each token's text and span in pre-order, a group as its opening delimiter.
std::vector<std::string> spans(const TokenStream& stream) {
  std::vector<std::string> out;
  for (const TokenTree& t : stream) {
    if (const Group* g = t.as_group()) {
      // Indexed by the numeric value of the delimiter, so the order of these entries must match
      // the declaration order of the `Delimiter` enumerators.
      const char* open[] = {"(", "{", "[", "none"};
      out.push_back(std::string(open[static_cast<int>(g->delimiter())]) + "@" + g->span().debug_string());
      // The group is pushed before its contents, which gives the pre-order the expected lists are
      // written in. Closing delimiters do not appear.
      auto inner = spans(g->stream());
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(print(t) + "@" + t.span().debug_string());
    }
  }
  return out;
}

TEST(Quote, TemplateTokensAreCallSiteAndValuesKeepTheirSpans) {
  Span v = Span::input(3);
  // The comma between `p` and `q` is a template token, so it takes the call-site span although it
  // stands between two values with span 3.
  auto out = quote("a (b #x) #(#xs),*", {{"x", id("x", v)}, {"xs", std::vector<Ident>{id("p", v), id("q", v)}}});
  std::vector<std::string> expected = {"a@call_site", "(@call_site", "b@call_site", "x@input#3",
                                       "p@input#3",   ",@call_site", "q@input#3"};
  EXPECT_EQ(spans(out), expected);
}

TEST(Quote, SpannedFormGivesItsSpanToEveryTemplateToken) {
  // Different numbers for the template and the values show at once which side each token's span
  // came from.
  Span s = Span::input(7);
  Span v = Span::input(3);
  auto out = quote_spanned(s, "a (b [c] #x) {d} #(#xs),*",
                           {{"x", id("x", v)}, {"xs", std::vector<Ident>{id("p", v), id("q", v)}}});
  // Delimiters at every depth and the separator take span 7; `x`, `p` and `q` keep 3.
  std::vector<std::string> expected = {"a@input#7", "(@input#7", "b@input#7", "[@input#7", "c@input#7",
                                       "x@input#3", "{@input#7", "d@input#7", "p@input#3", ",@input#7",
                                       "q@input#3"};
  EXPECT_EQ(spans(out), expected);
  // The call-site form of the same template afterwards is unaffected by the spanned one.
  auto plain = quote("a (b [c] #x) {d} #(#xs),*", {{"x", id("x", v)}, {"xs", std::vector<Ident>{}}});
  // Index 3 is the inner bracket, after `a`, `(` and `b`. A spanned use that wrote its span into
  // the cached template would show up here as `[@input#7`.
  EXPECT_EQ(spans(plain)[3], "[@call_site");
}

TEST(Quote, SpannedFormAtTheCallSiteKeepsThePrintedRunMarks) {
  // Each tree's origin in pre-order: the marks that let the encoder copy a run's printed text.
  std::function<void(const TokenStream&, std::vector<uint32_t>&)> origins = [&](const TokenStream& s,
                                                                               std::vector<uint32_t>& out) {
    for (const TokenTree& t : s) {
      out.push_back(t.origin());
      if (const Group* g = t.as_group()) origins(g->stream(), out);
    }
  };
  const Ident x = id("x", Span::input(3));
  const std::vector<Ident> xs = {id("p"), id("q")};
  const char* holes = "a :: b (c [d] #x) {e} #(#xs),* ;";
  const char* whole = "const _ : () = { } ;";
  struct Case {
    const char* what;
    TokenStream plain, spanned;
  };
  // Each row quotes the plain form first and the spanned one second, since braced initialisers run
  // left to right. One template mixes in bound values, the other has none, so both ways of writing
  // the output are compared.
  const Case cases[] = {
      {"holes", quote(holes, {{"x", x}, {"xs", xs}}), quote_spanned(Span::call_site(), holes, {{"x", x}, {"xs", xs}})},
      {"no holes", quote(whole), quote_spanned(Span::call_site(), whole)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans(c.spanned), spans(c.plain)) << c.what;
    std::vector<uint32_t> want, got;
    origins(c.plain, want);
    origins(c.spanned, got);
    EXPECT_EQ(got, want) << c.what;
    // The first tree is a template token in both rows, `a` and `const`, so it must carry a
    // template mark. Without these two checks the comparison above would also pass if both forms
    // had lost their marks.
    EXPECT_GE(want.front(), kTemplateOrigin) << c.what;
    EXPECT_NE(want.front(), kNoOrigin) << c.what;
  }
  // Another span still drops them: the tokens are no longer the template's.
  EXPECT_EQ(quote_spanned(Span::input(7), "a :: b").begin()->origin(), kNoOrigin);
}

TEST(Quote, InterpolatedGroupsKeepTheirInnerSpans) {
  Span v = Span::input(3);
  TokenStream inner{id("y", v)};
  // The group is bound with span 3 for its delimiters as well, so only `f` comes from the template
  // and takes span 7.
  auto out = quote_spanned(Span::input(7), "f #g", {{"g", Group(Delimiter::Parenthesis, inner, v)}});
  std::vector<std::string> expected = {"f@input#7", "(@input#3", "y@input#3"};
  EXPECT_EQ(spans(out), expected);
}

TEST(Quote, GroupOfOneBoundStreamIsItsOwnCopy) {
  // `(#s)` takes the bound stream's trees as they are at the call, whatever either side does later;
  // the delimiters are the template's and the trees keep their spans.
  const Span v = Span::input(3);
  // The trailing comma is part of the bound stream and must come out as it went in, with its own
  // span.
  TokenStream s{id("a", v), Punct(',', Spacing::Alone, v)};
  TokenStream out = quote_spanned(Span::input(7), "f(#s) {#s}", {{"s", s}});
  // Pushing after the call must not reach `out`, not even through storage the two streams might
  // share.
  s.push(id("later"));
  EXPECT_EQ(print(out), rust("f(a,) {a,}"));
  EXPECT_EQ(spans(out), (std::vector<std::string>{"f@input#7", "(@input#7", "a@input#3", ",@input#3", "{@input#7",
                                                  "a@input#3", ",@input#3"}));
  // An empty bound stream still leaves the template's parentheses in the output.
  EXPECT_EQ(print(quote("f(#s)", {{"s", TokenStream()}})), rust("f()"));
}

// ---- Template errors -------------------------------------------------------------------------------

TEST(Quote, TemplateErrorsAbortWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  // One value, lists of two and three, and a list of lists: the depths and lengths the cases below
  // need to go wrong in one way each.
  auto x = id("x");
  auto two = ids({"a", "b"});
  auto three = ids({"a", "b", "c"});
  std::vector<std::vector<Ident>> rows = {ids({"a"})};
  // Messages are matched as parts, so a row may leave out the template text. Depth is checked both
  // ways: a list one level too shallow for its repetition and one nested too deep for it are
  // separate errors. In `#(#xs): :*` the space leaves the first colon alone, so the two do not
  // form one separator. The last row pins only the start, because the lexer's own reason follows.
  const Case cases[] = {
      {"unbound", [&] { quote("f(#x)"); }, "template `f(#x)`: `#x` is not bound"},
      {"unused", [&] { quote("f()", {{"x", x}}); }, "template `f()`: binding `x` is not used"},
      {"bound twice", [&] { quote("#x", {{"x", x}, {"x", x}}); }, "`x` is bound twice"},
      {"no hole in repetition", [&] { quote("#(a),*"); }, "`#(...)` holds no `#name` to repeat over"},
      {"no list in repetition", [&] { quote("#(#x),*", {{"x", x}}); },
       "`#(...)` has no list to repeat over; it uses `#x`"},
      {"no list deep enough", [&] { quote("#(#(#xs)*)*", {{"xs", two}}); },
       "`#(...)` has no list nested 2 deep to repeat over; it uses `#xs`"},
      {"unequal lengths", [&] { quote("#(#a #b)*", {{"a", two}, {"b", three}}); },
       "lists of unequal length in one repetition: `#a` has 2, `#b` has 3"},
      {"list outside repetition", [&] { quote("f(#xs)", {{"xs", two}}); },
       "list `#xs` is used outside a repetition"},
      {"list too deep", [&] { quote("#(#rows)*", {{"rows", rows}}); },
       "`#rows` is a list nested 2 deep but is used inside 1 repetition"},
      {"no star", [&] { quote("#(#xs)", {{"xs", two}}); }, "`#(...)` must be followed by `*`"},
      {"separator not punctuation", [&] { quote("#(#xs) and *", {{"xs", two}}); }, "must be followed by `*`"},
      {"separator not joint", [&] { quote("#(#xs): :*", {{"xs", two}}); }, "must be followed by `*`"},
      {"does not lex", [&] { quote("f(#x"); }, "template `f(#x`: "},
  };
  for (const auto& c : cases) {
    std::string message = abort_message(c.run);
    EXPECT_TRUE(contains(message, c.message)) << c.what;
    // Whatever the reason, the message must open by naming the template, so the failing `quote`
    // call can be found from it.
    EXPECT_TRUE(starts_with(message, "template `")) << c.what;
  }
}

TEST(Quote, KindErrorsDoNotDependOnListContents) {
  // Even with nothing to repeat, a repetition without a list or a misplaced list is an error.
  std::vector<Ident> none;
  // The outer list is empty, so its body would run zero times. The inner repetition holds only
  // `y`, which is no list, and that must be reported all the same, before any element is looked
  // at.
  std::string message = abort_message([&] { quote("#(#x #(#y)*)*", {{"x", none}, {"y", id("y")}}); });
  EXPECT_TRUE(contains(message, "has no list nested 2 deep"));
}

TEST(Quote, UnequalInnerListsAbortInTheRowWhereTheyDiffer) {
  // The outer lists both have two rows and the first rows match in length. Only the second row
  // differs, 2 against 1, so the check has to run for each row and report that row's counts.
  std::vector<std::vector<Ident>> a = {ids({"a"}), ids({"b", "c"})};
  std::vector<std::vector<Ident>> b = {ids({"x"}), ids({"y"})};
  std::string message = abort_message([&] { quote("#(#(#a #b)*)*", {{"a", a}, {"b", b}}); });
  EXPECT_TRUE(contains(message, "`#a` has 2, `#b` has 1"));
}

TEST(Quote, LongTemplatesAreShortenedInMessages) {
  // The line breaks and indentation of the raw string are folded into single spaces before the
  // text is cut, which keeps the message on one line.
  std::string message = abort_message([] {
    quote(R"(
      impl SomeLongTraitName for SomeLongTypeName {
        fn method(&self) -> u32 { #missing }
      })");
  });
  EXPECT_TRUE(starts_with(message, "template `impl SomeLongTraitName for SomeLongTypeName { fn..."));
  EXPECT_TRUE(contains(message, "`#missing` is not bound"));
  // Never cut inside a character: the message must stay UTF-8.
  std::string wide = abort_message([] { quote("aéééééééééééééééééééééééééééé #missing"); });
  // The leading `a` puts each two-byte `é` at an odd offset, so a cut after an even number of
  // bytes would land in the middle of one and leave invalid UTF-8.
  EXPECT_TRUE(shared::utf8::is_valid(wide)) << wide;
  EXPECT_TRUE(contains(wide, "é...`"));
}

// ---- Cache -----------------------------------------------------------------------------------------

TEST(Quote, CachedTemplateGivesTheSameOutputAgain) {
  const char* tmpl = "struct #name { #(#fields),* }";
  std::vector<Field> fields = {{id("a"), id("u8")}, {id("b"), id("u16")}};
  // The first call has to build the template and the second can reuse it; filling the holes the
  // first time must not change what is kept.
  auto first = quote(tmpl, {{"name", id("S")}, {"fields", fields}});
  auto second = quote(tmpl, {{"name", id("S")}, {"fields", fields}});
  EXPECT_EQ(print(first), rust("struct S { a: u8, b: u16 }"));
  EXPECT_EQ(print(second), print(first));
  // Other bindings on the same template.
  auto third = quote(tmpl, {{"name", id("T")}, {"fields", std::vector<Field>{}}});
  // The same text now meets an empty list, so nothing of the earlier two fields may remain.
  EXPECT_EQ(print(third), rust("struct T { }"));
}

TEST(Quote, TemplateTextKeysTheCacheNotItsAddress) {
  std::string tmpl = "a #x";
  EXPECT_EQ(print(quote(tmpl, {{"x", id("b")}})), rust("a b"));
  // Changes the text in place, so the buffer keeps its address while its contents differ. A cache
  // keyed by pointer would return `a b` again.
  tmpl[0] = 'c';
  EXPECT_EQ(print(quote(tmpl, {{"x", id("b")}})), rust("c b"));
}

TEST(Quote, ManyDistinctTemplatesStillInstantiate) {
  // Runs on its own thread, whose cache starts empty and is filled past its cap.
  std::vector<std::string> failures;
  // The thread is joined before `failures` is read, so the vector needs no lock.
  std::thread([&] {
    for (int i = 0; i < 5000; ++i) {
      // The number makes each text distinct, so no iteration can be served by an earlier one's
      // entry.
      std::string tmpl = "f" + std::to_string(i) + "(#x)";
      std::string expected = rust("f" + std::to_string(i) + "(y)");
      // The second use asks for the text just built, so it must give the same output whether or
      // not the entry was kept.
      for (int use = 0; use < 2; ++use) {
        if (print(quote(tmpl, {{"x", id("y")}})) != expected) failures.push_back(tmpl);
      }
    }
  }).join();
  // The message is only evaluated when the check fails, so `front()` is never called on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
}

// ---- format_ident ----------------------------------------------------------------------------------

TEST(FormatIdent, FormatsIdentifiers) {
  struct Case {
    const char* what;
    std::function<Ident()> run;
    const char* written;
  };
  Span s = Span::input(2);
  // An identifier argument drops its `r#`, so `r#type` gives `type_ref`; a raw result comes only
  // from an `r#` written in the format. The integers cover the largest unsigned 64-bit value, and
  // an `int8_t`, which must come out as the digit 7 and not as a character.
  const Case cases[] = {
      {"no placeholder", [&] { return format_ident(s, "plain"); }, "plain"},
      {"text", [&] { return format_ident(s, "__wbg_{}_{}", std::string("get"), std::string_view("x")); },
       "__wbg_get_x"},
      {"c string", [&] { return format_ident(s, "{}Ref", "Foo"); }, "FooRef"},
      {"ident without r#", [&] { return format_ident(s, "{}_ref", id("r#type")); }, "type_ref"},
      {"raw result", [&] { return format_ident(s, "r#{}", "match"); }, "r#match"},
      {"integers", [&] { return format_ident(s, "f{}_{}_{}", 0, uint64_t(18446744073709551615u), int8_t(7)); },
       "f0_18446744073709551615_7"},
      {"unicode", [&] { return format_ident(s, "{}é", "caf"); }, "café"},
  };
  for (const auto& c : cases) {
    Ident i = c.run();
    EXPECT_EQ(i.to_string(), c.written) << c.what;
    // The span is the one passed in, even when an argument is an identifier carrying a span of its
    // own.
    EXPECT_EQ(i.span(), s) << c.what;
  }
  EXPECT_TRUE(format_ident(s, "r#{}", "match").is_raw());
  // `match` is a keyword, yet the result is not made raw again by itself; a caller who needs that
  // has to write `r#` in the format.
  EXPECT_FALSE(format_ident(s, "{}", id("r#match")).is_raw());
}

TEST(FormatIdent, InvalidResultsAbort) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  Span s = Span::call_site();
  // The finished text is checked, not the parts: `1` is a fine argument, but not at the start of
  // `1x`. The minus sign makes negative numbers invalid, and `INT64_MIN` must still print
  // correctly although its magnitude does not fit in an `int64_t`. Placeholders and arguments must
  // match in number, and only `{}` is understood, so `{0}` is refused.
  const Case cases[] = {
      {"starts with a digit", [&] { format_ident(s, "{}x", 1); }, "`1x` is not a valid identifier"},
      {"negative number", [&] { format_ident(s, "a{}", -1); }, "`a-1` is not a valid identifier"},
      {"most negative", [&] { format_ident(s, "a{}", INT64_MIN); }, "`a-9223372036854775808`"},
      {"empty", [&] { format_ident(s, "{}", ""); }, "`` is not a valid identifier"},
      {"raw self", [&] { format_ident(s, "r#{}", "self"); }, "`r#self` is not a valid identifier"},
      {"too few arguments", [&] { format_ident(s, "{}_{}", "a"); }, "has 2 placeholders but is given 1 arguments"},
      {"too many arguments", [&] { format_ident(s, "a", "b"); }, "has 0 placeholders but is given 1 arguments"},
      {"stray brace", [&] { format_ident(s, "a{0}", 1); }, "has a `{` that is not part of `{}`"},
  };
  for (const auto& c : cases) EXPECT_TRUE(contains(abort_message(c.run), c.message)) << c.what;
}

}  // namespace
}  // namespace syntax
