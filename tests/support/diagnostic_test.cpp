// Tests of `Diagnostic`: span extraction, the rendering of each form as `compile_error!` (text
// escaping, spans of the identifier and the braces), and the flattening of lists.
#include "support/error/diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lit.h"
#include "syntax/print.h"
#include "syntax/ty.h"
#include "syntax/vis.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using error::Diagnostic;
using syntax::Span;
using syntax::TokenStream;
using syntax::testing::toks;
using syntax::testing::where;

// Each `compile_error ! { "text" }` of a rendering as "text @ start..end" (positions of the identifier
// and of the brace group); checks the shape of every invocation on the way.
std::vector<std::string> invocations(const Diagnostic& d) {
  TokenStream out;
  d.to_tokens(out);
  std::vector<std::string> result;
  // One invocation is three trees: the identifier, the `!` and the brace group. The loop bound `i
  // + 2` keeps the indexing in range even when this check has failed.
  EXPECT_EQ(out.size() % 3, 0u) << syntax::print(out);
  for (size_t i = 0; i + 2 < out.size(); i += 3) {
    EXPECT_TRUE(out[i].is_ident("compile_error"));
    EXPECT_TRUE(out[i + 1].is_punct('!'));
    EXPECT_EQ(out[i + 1].punct().spacing(), syntax::Spacing::Alone);
    EXPECT_TRUE(out[i + 1].span().is_call_site());
    const syntax::Group& g = out[i + 2].group();
    EXPECT_EQ(g.delimiter(), syntax::Delimiter::Brace);
    EXPECT_EQ(g.stream().size(), 1u);
    // Parsing the literal undoes its escaping, so callers compare the message text itself and not
    // its spelling in the source.
    std::string text = syntax::parse_all<syntax::LitStr>(g.stream()).value();
    result.push_back(text + " @ " + where(out[i].span()) + ".." + where(g.span()));
  }
  // The count that the diagnostic reports must agree with the number of invocations it renders,
  // also for nested lists.
  EXPECT_EQ(d.message_count(), result.size());
  return result;
}

TEST(Diagnostic, SpannedErrorCoversFirstToLastTree) {
  struct Case {
    const char* name;
    TokenStream node;
    std::string expected;
  };
  // Both positions are the starts of trees. In `a::b::c` the first tree is at column 0 and the
  // last, `c`, at column 6. A parenthesized group is one tree, so alone it is both first and last
  // and gives 1:0 twice, while in `(u8, u16) x` the last tree is `x` at column 10. Without tokens
  // there is no position to take, and the call site stands in.
  const Case cases[] = {
      {"path", toks("a::b::c"), "m @ 1:0..1:6"},
      {"one identifier", toks("x"), "m @ 1:0..1:0"},
      {"group first", toks("(u8, u16) x"), "m @ 1:0..1:10"},
      {"group alone", toks("(u8, u16)"), "m @ 1:0..1:0"},
      {"nothing", TokenStream{}, "m @ call_site..call_site"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invocations(Diagnostic::spanned_error(c.node, "m")), std::vector<std::string>{c.expected}) << c.name;
  }
}

TEST(Diagnostic, SpannedErrorOnSyntaxNodes) {
  auto ty = syntax::testing::parse_text<syntax::Type>("(u8, Vec<u8>)");
  EXPECT_EQ(invocations(Diagnostic::spanned_error(ty, "t")), std::vector<std::string>{"t @ 1:0..1:0"});
  // Inherited visibility is the absence of a keyword, so it yields no tokens and its error falls
  // back to the call site, like the empty stream above.
  syntax::Visibility inherited{syntax::VisInherited{}};
  EXPECT_EQ(invocations(Diagnostic::spanned_error(inherited, "v")),
            std::vector<std::string>{"v @ call_site..call_site"});
}

TEST(Diagnostic, MessageTextReachesTheCompilerUnchanged) {
  // These texts hold the characters that a string literal has to escape, an empty message,
  // non-ASCII letters, and a backslash followed by `n` that must not turn into a line break.
  const std::string texts[] = {
      "plain", "say \"hi\"", "back\\slash", "two\nlines", "tab\tand \\\" mix", "", "ünïcödé ✓", "\\n literally",
  };
  Span at = toks("x")[0].span();
  for (const auto& text : texts) {
    EXPECT_EQ(invocations(Diagnostic::span_error(at, text)), std::vector<std::string>{text + " @ 1:0..1:0"});
  }
  TokenStream out;
  Diagnostic::error("a \"b\" \\ c\nd").to_tokens(out);
  // Here the printed form itself is fixed, which the round trip through `invocations` would not
  // show: quotes, the backslash and the line break each appear as an escape.
  EXPECT_EQ(syntax::print(out), R"(compile_error ! {"a \"b\" \\ c\nd"})");
}

TEST(Diagnostic, ListsRenderInOrderAndFlatten) {
  TokenStream src = toks("first second third");
  syntax::Error parse_error(src[0].span(), "expected `=`");
  // `combine` leaves one parse error that carries two messages, each with its own span, so this
  // single diagnostic must render as two invocations.
  parse_error.combine(syntax::Error(src[1].span(), "expected identifier"));
  std::vector<Diagnostic> inner;
  inner.push_back(Diagnostic::span_error(src[1].span(), "b"));
  inner.push_back(Diagnostic::error("c"));
  // `from_vec` hands over its list only by throwing, so the nested list is obtained by catching
  // it. If it returned instead, the fallback diagnostic would make the comparison below fail with
  // a readable text.
  Diagnostic nested = [&] {
    try {
      Diagnostic::from_vec(std::move(inner));
    } catch (Diagnostic& d) {
      return d;
    }
    return Diagnostic::error("from_vec did not throw");
  }();
  std::vector<Diagnostic> outer;
  outer.emplace_back(parse_error);
  outer.push_back(nested);
  outer.push_back(Diagnostic::span_error(src[2].span(), "d"));
  try {
    Diagnostic::from_vec(std::move(outer));
    FAIL() << "from_vec of a non-empty list must throw";
  } catch (const Diagnostic& d) {
    // The words of the source start at columns 0, 6 and 13. The nested list contributes its two
    // entries in place, between the parse errors and `d`.
    EXPECT_EQ(invocations(d), (std::vector<std::string>{"expected `=` @ 1:0..1:0", "expected identifier @ 1:6..1:6",
                                                         "b @ 1:6..1:6", "c @ call_site..call_site",
                                                         "d @ 1:13..1:13"}));
    // `what()` gives the text of the first message only.
    EXPECT_STREQ(d.what(), "expected `=`");
  }
}

TEST(Diagnostic, FromVec) {
  // An empty list means that there is nothing to report, so the call returns; any element makes it
  // throw.
  EXPECT_NO_THROW(Diagnostic::from_vec({}));
  Diagnostic only = Diagnostic::span_error(toks("x")[0].span(), "only");
  try {
    Diagnostic::from_vec({only});
    FAIL() << "from_vec of one element must throw";
  } catch (const Diagnostic& d) {
    // A single element is still wrapped in a list, but its rendering must be the same tokens,
    // spans included, as that of the element alone.
    ASSERT_TRUE(syntax::holds_alternative<std::vector<Diagnostic>>(d.inner()));
    EXPECT_EQ(syntax::get<std::vector<Diagnostic>>(d.inner()).size(), 1u);
    TokenStream a, b;
    d.to_tokens(a);
    only.to_tokens(b);
    EXPECT_EQ(syntax::testing::diff_exact(a, b), "");
  }
}

TEST(Diagnostic, ParseErrorsBecomeTheWrappedForm) {
  try {
    // The first `u8` is a complete type, so the second one, at column 3, is the unexpected token.
    // The error arrives as a `Diagnostic` that keeps the `syntax::Error` inside.
    error::wrap_parse_errors([] { return syntax::testing::parse_text<syntax::Type>("u8 u8"); });
    FAIL() << "expected a Diagnostic";
  } catch (const Diagnostic& d) {
    ASSERT_TRUE(syntax::holds_alternative<syntax::Error>(d.inner()));
    EXPECT_EQ(invocations(d), std::vector<std::string>{"unexpected token @ 1:3..1:3"});
  }
  // When nothing is thrown, the callable's result is passed through.
  EXPECT_EQ(error::wrap_parse_errors([] { return 7; }), 7);
}

}  // namespace
