// Tests of the span helpers: `respan` moves the top-level trees onto a node's first and last token,
// `respan_all` gives one span to every token at every depth.
#include "support/codegen/respan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/print.h"
#include "syntax/ty.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::Span;
using syntax::TokenStream;
using syntax::testing::toks;

// The generated check, lexed from another file so that a moved span shows.
TokenStream generated(std::string_view text) { return syntax::lex(text, "gen.rs"); }

// "span" of each top-level tree, space-separated.
std::string top_spans(const TokenStream& tokens) {
  std::string out;
  for (const auto& tree : tokens) {
    if (!out.empty()) out += ' ';
    out += tree.span().debug_string();
  }
  return out;
}

// Every span at every depth, a group's own span before its contents.
void all_spans(const TokenStream& tokens, std::vector<Span>& out) {
  for (const auto& tree : tokens) {
    out.push_back(tree.span());
    if (tree.is_group()) all_spans(tree.group().stream(), out);
  }
}

TEST(Respan, FirstTreeAtNodesFirstTokenTheRestAtItsLast) {
  struct Case {
    const char* node;   // lexed as t.rs; "" writes nothing
    const char* input;  // lexed as gen.rs
    const char* spans;  // of the output's top-level trees
  };
  const Case cases[] = {
      {"Vec<T>", "let _: X<Y>;",
       "call_site@t.rs:1:0 call_site@t.rs:1:5 call_site@t.rs:1:5 call_site@t.rs:1:5 call_site@t.rs:1:5 "
       "call_site@t.rs:1:5 call_site@t.rs:1:5 call_site@t.rs:1:5"},
      {"method", "a b c", "call_site@t.rs:1:0 call_site@t.rs:1:0 call_site@t.rs:1:0"},
      {"a (b c)", "x y", "call_site@t.rs:1:0 call_site@t.rs:1:2"},  // a group of the node counts as one tree
      {"", "a b", "call_site call_site"},
      {"Vec<T>", "", ""},
      {"Vec<T>", "{ a (b) }", "call_site@t.rs:1:0"},
  };
  for (const auto& c : cases) {
    const TokenStream input = generated(c.input);
    const TokenStream out = codegen::respan(input, toks(c.node));
    EXPECT_EQ(top_spans(out), c.spans) << c.node << " / " << c.input;
    // Only spans change: the same trees, in order, of the same kinds.
    EXPECT_EQ(out, input) << c.input;
    for (const auto& tree : out) EXPECT_TRUE(tree.span().resolution().is_call_site()) << c.input;
  }
}

TEST(Respan, TakesAnyNodeThatWritesTokens) {
  const auto ty = syntax::testing::parse_text<syntax::Type>("Option<u8>");
  EXPECT_EQ(top_spans(codegen::respan(generated("a b"), ty)), "call_site@t.rs:1:0 call_site@t.rs:1:9");
  const syntax::Ident name("method", toks("  method")[0].span());
  EXPECT_EQ(top_spans(codegen::respan(generated("a b"), name)), "call_site@t.rs:1:2 call_site@t.rs:1:2");
}

TEST(Respan, GroupMovesOnlyItsDelimiters) {
  TokenStream out = codegen::respan(generated("{ a (b) }"), toks("x y"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].span().debug_string(), "call_site@t.rs:1:0");
  EXPECT_EQ(top_spans(out[0].group().stream()), "gen.rs:1:2 gen.rs:1:4");
  EXPECT_EQ(top_spans(out[0].group().stream()[1].group().stream()), "gen.rs:1:5");
}

TEST(RespanAll, EverySpanAtEveryDepth) {
  const Span target = toks("target")[0].span();
  TokenStream out = codegen::respan_all(generated("a(b[c]) , 'x' ;"), target);
  EXPECT_EQ(syntax::print(out), syntax::print(syntax::lex("a(b[c]) , 'x' ;")));
  std::vector<Span> spans;
  all_spans(out, spans);
  ASSERT_EQ(spans.size(), 8u);  // a, (..), b, [..], c, `,`, 'x', `;`
  for (Span s : spans) EXPECT_EQ(s, target) << s.debug_string();
  EXPECT_EQ(out[1].group().delimiter(), syntax::Delimiter::Parenthesis);
  EXPECT_EQ(out[1].group().stream()[1].group().delimiter(), syntax::Delimiter::Bracket);
}

}  // namespace
