// Tests of configuration gating: the `#[cfg(...)]` attributes derived from an item's attributes.
#include "support/cfg.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::testing::toks;

// Checks which conditions `cfg_gate_attrs` extracts from an attribute list and how it rewrites
// them. Source text goes through attrs_of, which reads attributes until the stream is empty and
// takes inner ones such as `#![cfg(a)]` too, and then through the gate. The table compares printed
// results. Printing shows no spans, so a second test walks the resulting tokens by index, and a
// third nests the input a hundred levels deep.
std::vector<syntax::Attribute> attrs_of(std::string_view text) {
  return syntax::parse_all_with(toks(text), [](syntax::ParseStream& in) {
    std::vector<syntax::Attribute> list;
    while (!in.is_empty()) list.push_back(syntax::Attribute::parse(in));
    return list;
  });
}

// An empty result means that no attribute sets a condition. Several gates are joined by one space,
// in the order the function returns them.
std::string gated(std::string_view text) {
  std::string out;
  for (const auto& attr : support::cfg_gate_attrs(attrs_of(text))) {
    if (!out.empty()) out += " ";
    out += syntax::print(syntax::to_token_stream(attr));
  }
  return out;
}

// `cfg_attr(p, cfg(x))` demands x only where p holds, which as a plain condition is `any(not(p),
// x)`. Nesting applies the rule again from the inside: c under b becomes `any(not(b), c)`, and
// that under a becomes `any(not(a), any(not(b), c))`.
TEST(CfgGate, Conditions) {
  struct Case {
    const char* attrs;
    const char* expected;
  };
  // The contents of a plain `cfg` are copied without being checked, so even `any(, weird tokens)`
  // passes through. Malformed `cfg_attr` forms yield nothing and don't throw; an exception would
  // fail the test, as nothing here catches it.
  const Case cases[] = {
      {R"(#[cfg(feature = "a")])", R"(# [cfg (feature = "a")])"},
      {"#[cfg_attr(test, cfg(x))]", "# [cfg (any (not (test) , x))]"},
      {"#[cfg_attr(a, cfg(x), cfg(y))]", "# [cfg (any (not (a) , x))] # [cfg (any (not (a) , y))]"},
      {"#[cfg_attr(a, cfg_attr(b, cfg(c)))]", "# [cfg (any (not (a) , any (not (b) , c)))]"},
      {R"(#[cfg_attr(all(unix, feature = "f"), cfg(x),)])", R"(# [cfg (any (not (all (unix , feature = "f")) , x))])"},
      {"#[cfg_attr(a, derive(Debug), cfg(x))]", "# [cfg (any (not (a) , x))]"},
      {"#[cfg(a)] #[doc = \"x\"] #[cfg(b)]", "# [cfg (a)] # [cfg (b)]"},
      {"#![cfg(a)]", "# [cfg (a)]"},
      {"#[cfg(any(, weird tokens))]", "# [cfg (any (, weird tokens))]"},
      // No condition.
      {"#[cfg_attr(a, derive(Debug))]", ""},
      {"#[cfg_attr(a)]", ""},
      {"#[cfg_attr()]", ""},
      {"#[cfg_attr(a b, cfg(x))]", ""},
      {"#[cfg]", ""},
      {"#[cfg = \"x\"]", ""},
      {"#[doc = \"cfg(x)\"]", ""},
      {"#[a::cfg(x)] #[r#cfg(x)] #[cfg_attr = 1]", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gated(c.attrs), c.expected) << c.attrs;
}

TEST(CfgGate, SpansOfAddedAndCopiedTokens) {
  auto attrs = support::cfg_gate_attrs(attrs_of("#[cfg_attr(p, cfg(x))]"));
  // The indexing below relies on there being exactly one attribute.
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_FALSE(attrs[0].is_inner());
  syntax::TokenStream out = syntax::to_token_stream(attrs[0]);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].span().is_call_site());  // `#`
  EXPECT_TRUE(out[1].span().is_call_site());  // `[...]`
  // The input has a `cfg` token of its own at 1:14, but the one in the result is newly made and
  // sits at the call site. Only the condition p and the inner argument x are carried over.
  const auto& cfg = out[1].group().stream();  // cfg ( any ( not ( p ) , x ) )
  EXPECT_TRUE(cfg[0].span().is_call_site());
  const auto& any = cfg[1].group().stream();
  EXPECT_TRUE(any[0].span().is_call_site());
  const auto& any_args = any[1].group().stream();  // not ( p ) , x
  EXPECT_TRUE(any_args[0].span().is_call_site());
  EXPECT_EQ(syntax::testing::where(any_args[1].group().stream()[0].span()), "1:11");  // p keeps its span
  EXPECT_EQ(syntax::testing::where(any_args[3].span()), "1:18");                      // x keeps its span
}

// The loop wraps from the inside out, so the text ends as one attribute with a hundred predicates
// around a single `cfg(x)`. It has to collapse into one gate; the search then confirms the nested
// form on two adjacent levels.
TEST(CfgGate, DeepNestingStaysWithinLimits) {
  std::string text = "cfg(x)";
  for (int i = 0; i < 100; ++i) text = "cfg_attr(p, " + text + ")";
  auto attrs = support::cfg_gate_attrs(attrs_of("#[" + text + "]"));
  ASSERT_EQ(attrs.size(), 1u);
  std::string printed = syntax::print(syntax::to_token_stream(attrs[0]));
  EXPECT_NE(printed.find("any (not (p) , any (not (p) , "), std::string::npos);
}

}  // namespace
