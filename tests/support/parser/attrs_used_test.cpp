// Tests of attribute-use tracking: what consuming a set records or throws, the report block's tokens
// and spans, the balance check, and the reset between expansions.
#include "support/parser/attrs_used.h"

#include <gtest/gtest.h>

#include "support/parser/attrs.h"
#include "syntax/abort.h"
#include "tests/support/parser/fixture.h"

namespace parser {
namespace {

using testing::describe;
using testing::toks;

// Use counts and unused keywords are kept outside the sets and carry over from test to test. Each
// test therefore starts from a reset; a set left over from an earlier one would upset the balance
// check.
class AttrsUsedTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_attrs_used(); }
  // Every set made here adds one to the parsed count and needs a matching `check_used` or
  // `enforce_used` before the balance check.
  static KorvexAttrs parse(std::string_view text) { return syntax::parse_all<KorvexAttrs>(toks(text)); }
};

// "text@span" for every token, depth first, group delimiters as "(" ... ")".
void dump(const syntax::TokenStream& stream, std::string& out) {
  for (const syntax::TokenTree& tree : stream) {
    // Testing the shared output, not a loop index, keeps the separators right across recursive
    // calls.
    if (!out.empty()) out += ' ';
    std::string at = "@" + testing::where(tree.span());
    if (tree.is_group()) {
      // Only braces are told apart; any other delimiter prints as a parenthesis.
      const char* open = tree.group().delimiter() == syntax::Delimiter::Brace ? "{" : "(";
      const char* close = tree.group().delimiter() == syntax::Delimiter::Brace ? "}" : ")";
      out += open + at;
      dump(tree.group().stream(), out);
      // The closing delimiter has no position of its own here, since the group's span is already
      // printed at the opening one.
      out += std::string(" ") + close;
    } else {
      out += syntax::print(tree) + at;
    }
  }
}

TEST_F(AttrsUsedTest, ReportBlockTokensAndSpans) {
  // `js_name` read, `catch` unused (a warning), `module` unused (position-bound: an error).
  KorvexAttrs set = parse("js_name = a, catch, module = \"m\"");
  set.js_name();
  KorvexAttrs::check_used(std::move(set));
  syntax::TokenStream out;
  check_unused_attrs(out);

  // The unused flag becomes an unused `let` binding, which the Rust compiler warns about, and the
  // position-bound keyword becomes a `compile_error!`. Wrapping both in `const _` introduces no
  // name into the surrounding code.
  EXPECT_EQ(syntax::print(out),
            "const _ : () = {let catch : () ; :: core :: compile_error ! (\"invalid attribute module in this "
            "position\") ;} ;");
  std::string spans;
  dump(out, spans);
  // Only the tokens that must direct the compiler to the source carry a keyword's position:
  // `catch` at 13, and the `compile_error!` call at 20, where `module` starts. The scaffolding and
  // the message literal keep `call_site`.
  EXPECT_EQ(spans,
            "const@call_site _@call_site :@call_site (@call_site ) =@call_site {@call_site "
            "let@call_site catch@1:13 :@call_site (@call_site ) ;@call_site "
            ":@1:20 :@1:20 core@1:20 :@1:20 :@1:20 compile_error@1:20 !@1:20 (@1:20 "
            "\"invalid attribute module in this position\"@call_site ) ;@1:20 } ;@call_site");
}

TEST_F(AttrsUsedTest, RawKeywordsAndOrderAcrossSets) {
  KorvexAttrs block = parse("final");
  KorvexAttrs item = parse("this, experimental_generic_mono");
  // Records are appended as sets are consumed, so the order of these two calls gives `final`, then
  // `this`, then the mono keyword.
  KorvexAttrs::check_used(std::move(block));
  KorvexAttrs::check_used(std::move(item));
  const auto& unused = attrs_state().unused_attrs;
  ASSERT_EQ(unused.size(), 3u);
  EXPECT_EQ(unused[0].ident.to_string(), "r#final");
  // `final` is reserved in Rust, so the generated `let` needs the raw spelling even though the
  // argument was written plainly.
  EXPECT_TRUE(unused[0].ident.is_raw());
  EXPECT_EQ(unused[1].ident.to_string(), "r#this");
  EXPECT_FALSE(unused[1].error);
  EXPECT_TRUE(unused[2].error);
  syntax::TokenStream out;
  check_unused_attrs(out);
  EXPECT_EQ(syntax::print(out),
            "const _ : () = {let r#final : () ; let r#this : () ; :: core :: compile_error ! (\"invalid attribute "
            "experimental_generic_mono in this position\") ;} ;");
}

TEST_F(AttrsUsedTest, AllReadGivesNoBlock) {
  KorvexAttrs set = parse("catch");
  set.catch_();
  KorvexAttrs::check_used(std::move(set));
  syntax::TokenStream out;
  check_unused_attrs(out);
  // With nothing to report there must be no output at all, not an empty `const` block.
  EXPECT_TRUE(out.empty());
}

TEST_F(AttrsUsedTest, EnforceUsedThrowsAtEachUnreadKeyword) {
  KorvexAttrs set = parse("js_name = a, catch, js_name = b");
  // Marks the first `js_name` only; `catch` and the duplicate remain unread.
  set.js_name();
  try {
    KorvexAttrs::enforce_used(std::move(set));
    FAIL() << "no error";
  } catch (const error::Diagnostic& d) {
    // One exception carries both complaints, in source order, so the user sees them together.
    EXPECT_EQ(describe(d), "unused korvex attribute @ 1:13; unused korvex attribute @ 1:20");
  }
  EXPECT_TRUE(attrs_state().unused_attrs.empty());
  // The set counts as checked although the call threw, and nothing was added to the unused list:
  // `enforce_used` reports by throwing, not by recording.
  EXPECT_EQ(attrs_state().checked, 1u);
  KorvexAttrs all_read = parse("catch");
  all_read.catch_();
  // With every entry read this must return normally; an exception here would fail the test.
  KorvexAttrs::enforce_used(std::move(all_read));
}

TEST_F(AttrsUsedTest, SetLeftUncheckedFailsTheBalanceCheck) {
  KorvexAttrs checked = parse("catch");
  KorvexAttrs forgotten = parse("method");
  KorvexAttrs moved = std::move(checked);  // moving is not creating
  KorvexAttrs::check_used(std::move(moved));
  syntax::TokenStream out;
  try {
    // Two sets were created and one was checked. `moved` took over from `checked` and must not
    // raise the count to three.
    check_unused_attrs(out);
    FAIL() << "no abort";
  } catch (const syntax::Abort& a) {
    std::string what = a.what();
    EXPECT_NE(what.find("left: 2"), std::string::npos) << what;
    EXPECT_NE(what.find("right: 1"), std::string::npos) << what;
  }
  // The balance is tested before anything is written, so an abort leaves the output stream empty.
  EXPECT_TRUE(out.empty());
}

TEST_F(AttrsUsedTest, ResetStartsFromZero) {
  KorvexAttrs left_over = parse("catch");
  // `method` is unread, so this also leaves a record for the reset to clear, besides the two
  // counts.
  KorvexAttrs::check_used(parse("method"));
  reset_attrs_used();
  EXPECT_EQ(attrs_state().parsed, 0u);
  EXPECT_EQ(attrs_state().checked, 0u);
  EXPECT_TRUE(attrs_state().unused_attrs.empty());
  syntax::TokenStream out;
  // Passes because 0 equals 0: sets created before the reset no longer take part in the balance.
  check_unused_attrs(out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace parser
