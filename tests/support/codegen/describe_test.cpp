// Tests of describe functions: the emitted items, that a name is written once per thread across
// invocations when the later requests describe the same, and that one describing something else is an
// error naming both owners.
#include "support/codegen/describe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ast/ast.h"
#include "support/error/diagnostic.h"
#include "tests/support/parser/convert_fixture.h"
#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::Ident;
using syntax::TokenStream;
using syntax::testing::toks;

// Checks the items that a `Descriptor` writes and the per-thread record that decides whether it
// writes at all. For a given name there are three outcomes: the first request emits the function,
// a later one with the same description emits nothing, and one with a different description
// throws. The record outlives a single test, and the tests of one process share a thread, so each
// test uses names of its own. Reusing one elsewhere would turn its first emission into an empty
// result or an error.
static_assert(syntax::ToTokens<codegen::Descriptor<>>, "a descriptor is interpolated like any emitted value");

std::string rust(std::string_view text) { return syntax::print(syntax::lex(text)); }

std::vector<syntax::Attribute> attrs_of(std::string_view text) {
  return syntax::parse_all_with(toks(text), [](syntax::ParseStream& in) { return syntax::Attribute::parse_outer(in); });
}

// Builds one request from text and returns the printed output. An empty string means that the
// request was skipped because the name is already recorded with the same description. A collision
// is not caught here and reaches the caller as a Diagnostic.
std::string emit(const Ident& name, std::string_view body, std::string_view attrs = "", std::string_view owner = "item",
                 std::string_view kx_path = "kx") {
  const syntax::Path kx = syntax::parse_all<syntax::Path>(toks(kx_path));
  TokenStream out;
  codegen::Descriptor{name, toks(body), attrs_of(attrs), kx, {std::string(owner), syntax::Span::call_site()}}
      .to_tokens(out);
  return syntax::print(out);
}

// The prefix is put before the identifier as it stands, so `describe_new_name` yields a symbol
// with "describe" in it twice. The caller's attributes go inside the macro call, directly on the
// function, while the target condition stays outside around the whole constant.
TEST(Descriptor, NewNameEmitsTheGatedExportedFunction) {
  const Ident name("describe_new_name", toks("describe_new_name")[0].span());
  EXPECT_EQ(emit(name, "inform(FUNCTION);", "#[allow(x)] #[cfg(y)]"), rust(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      kx::__zorvex_coverage! {
        #[allow(x)] #[cfg(y)]
        #[no_mangle]
        #[doc(hidden)]
        pub extern "C-unwind" fn __zorvex_describe_describe_new_name() {
          use kx::describe::*;
          kx::__rt::link_mem_intrinsics();
          inform(FUNCTION);
        }
      }
    };
  )"));
}

// `#[no_mangle]` is refused on a name that is not ASCII; the symbol is named instead.
TEST(Descriptor, NonAsciiNameIsExportedByName) {
  const Ident name("größe_x", syntax::Span::call_site());
  const std::string out = emit(name, "");
  EXPECT_EQ(out.find("no_mangle"), std::string::npos) << out;
  // The fragment stops after the parameter list, so the check doesn't depend on the function's
  // body.
  EXPECT_NE(out.find(rust(R"(#[export_name = "__zorvex_describe_größe_x"] #[doc(hidden)] pub extern "C-unwind" fn __zorvex_describe_größe_x())")),
            std::string::npos)
      << out;
}

// Without a body the function still imports the describe items and links the intrinsics; only the
// part supplied by the caller is gone.
TEST(Descriptor, EmptyBodyAndNoAttributesKeepThePrelude) {
  const Ident name("describe_empty_body", syntax::Span::call_site());
  EXPECT_EQ(emit(name, ""), rust(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      kx::__zorvex_coverage! {
        #[no_mangle]
        #[doc(hidden)]
        pub extern "C-unwind" fn __zorvex_describe_describe_empty_body() {
          use kx::describe::*;
          kx::__rt::link_mem_intrinsics();
        }
      }
    };
  )"));
}

TEST(Descriptor, NameCarriesTheIdentsSpanAndTheTemplateTheCallSite) {
  const Ident name("describe_spanned", toks("describe_spanned")[0].span());
  const syntax::Path kx = ast::bare_path("kx");
  TokenStream out;
  codegen::Descriptor{name, TokenStream(), {}, kx, {"item", syntax::Span::call_site()}}.to_tokens(out);
  // Every index below counts from this layout, so a different number of trees has to stop the test
  // here.
  ASSERT_EQ(out.size(), 11u);  // # [..] # [..] const _ : () = {..} ;
  EXPECT_TRUE(out[0].span().is_call_site());
  EXPECT_TRUE(out[9].span().is_call_site());
  // `::` is two trees, which puts the macro's brace group at index 5: kx, two colons, the macro
  // name, `!`, then the group.
  const TokenStream& coverage = out[9].group().stream()[5].group().stream();  // kx :: __zorvex_coverage ! {..}
  // # [no_mangle] # [doc (hidden)] pub extern "C-unwind" fn NAME () {..}
  ASSERT_TRUE(coverage[8].is_ident());
  EXPECT_EQ(coverage[8].ident().text(), "__zorvex_describe_describe_spanned");
  EXPECT_EQ(syntax::testing::where(coverage[8].span()), "1:0");
  EXPECT_TRUE(coverage[7].span().is_call_site());  // `fn`
}

// What is compared is the description, not the request as a whole: other spacing, other attributes
// or another owner still count as the same and write nothing. Only the first request's attributes
// reach the output.
TEST(Descriptor, ANameIsWrittenOncePerThreadAcrossInvocations) {
  const Ident name("describe_once", syntax::Span::call_site());
  EXPECT_NE(emit(name, "inform(1u32);"), "");
  // The same body, spaced or spanned otherwise, under other attributes and another owner: skipped.
  EXPECT_EQ(emit(name, "inform ( 1u32 ) ;", "#[allow(x)]", "other"), "");
  EXPECT_EQ(emit(name, "\n  inform(1u32);"), "");
  // The bridge resets the span table between invocations; the record outlives it.
  syntax::reset_span_table();
  EXPECT_EQ(emit(Ident("describe_once", syntax::Span::call_site()), "inform(1u32);"), "");
  // Another name is new.
  EXPECT_NE(emit(Ident("describe_once_2", syntax::Span::call_site()), ""), "");
}

// A request that would describe something else under a name already emitted is an error at its
// owner's name that names both owners; the first record stays, whatever fails after it.
TEST(Descriptor, AnotherDescriptionUnderOneNameIsAnError) {
  const Ident name("describe_collision", syntax::Span::call_site());
  EXPECT_NE(emit(name, "inform(1u32);", "", "Pet"), "");
  struct Later {
    const char* body;
    const char* kx;
  };
  // The body is the same in the last row and only the crate path differs. That is a collision too,
  // because the path is part of what the function would contain.
  const Later later[] = {{"inform(2u32);", "kx"}, {"", "kx"}, {"inform(1u32); inform(1u32);", "kx"},
                         {"inform(1u32);", "other::kx"}};
  for (const Later& l : later) {
    const syntax::Span at = toks("PET")[0].span();
    const syntax::Path kx = syntax::parse_all<syntax::Path>(toks(l.kx));
    TokenStream out;
    try {
      codegen::Descriptor{name, toks(l.body), {}, kx, {"PET", at}}.to_tokens(out);
      ADD_FAILURE() << "no error for " << l.body << " under " << l.kx;
    } catch (const error::Diagnostic& d) {
      // The new owner `PET` comes first in the message and the recorded `Pet` second, and the
      // position is that of the new one, the request that can still be changed.
      EXPECT_EQ(parser::testing::describe_at(d),
                "the describe function `__zorvex_describe_describe_collision` of `PET` was already emitted for "
                "`Pet` with a different description; rename one of them @ t.rs:1:0");
    }
    // The conflict has to be found before a token is written; otherwise the caller would be left
    // with half an item next to the error.
    EXPECT_TRUE(out.empty());
  }
  // The original body is still accepted in silence, this time for a third owner, so the four
  // failed requests did not replace the record.
  EXPECT_EQ(emit(name, "inform(1u32);", "", "Pet again"), "");
}

// Two bodies describe the same exactly when the printer writes them alike: invisible groups, the
// jointness of a last character and a negative literal's sign do not change the text; anything that
// moves a space, a delimiter or a text does.
TEST(Descriptor, BodiesDescribeTheSameExactlyWhenTheyPrintAlike) {
  using syntax::Delimiter;
  using syntax::Group;
  using syntax::Literal;
  using syntax::Punct;
  using syntax::Spacing;
  // These trees are built by hand because source text can't express an invisible group or choose
  // the jointness of a character freely.
  const auto ident = [](const char* text) { return Ident(text, syntax::Span::call_site()); };
  const auto punct = [](char ch, Spacing spacing) { return Punct(ch, spacing); };
  const auto group = [](Delimiter d, TokenStream s) { return Group(d, std::move(s)); };
  struct Case {
    const char* what;
    TokenStream first, second;
    bool same;
  };
  // The literal -3 and a joint `-` followed by 3 both print as `-3`, so they describe the same. A
  // joint `+` before x prints without the space that a lone one leaves, so those two differ
  // although their tokens have the same characters.
  const Case cases[] = {
      {"an invisible group", toks("a + b ;"), {group(Delimiter::None, toks("a + b")), punct(';', Spacing::Alone)}, true},
      {"a joint character before a close",
       {ident("f"), group(Delimiter::Parenthesis, {ident("x"), punct('+', Spacing::Joint)})},
       {ident("f"), group(Delimiter::Parenthesis, {ident("x"), punct('+', Spacing::Alone)})}, true},
      {"a negative literal", {ident("x"), Literal::int_unsuffixed(-3)},
       {ident("x"), punct('-', Spacing::Joint), Literal::int_unsuffixed(3)}, true},
      {"a joint `/` before `/`", {punct('/', Spacing::Joint), punct('/', Spacing::Alone)},
       {punct('/', Spacing::Alone), punct('/', Spacing::Alone)}, true},
      {"a joint character before an identifier", {punct('+', Spacing::Joint), ident("x")},
       {punct('+', Spacing::Alone), ident("x")}, false},
      {"an invisible group for parentheses", {group(Delimiter::None, toks("a"))},
       {group(Delimiter::Parenthesis, toks("a"))}, false},
      {"a raw identifier", toks("a"), toks("r#a"), false},
      {"a literal's text", toks("\"a\""), toks("\"b\""), false},
      {"the parts of a group", toks("(a b)"), toks("(a) b"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Checks the table against the printer first. If the printer changes, this line fails and
    // shows that the row is out of date, not the descriptor.
    EXPECT_EQ(syntax::print(c.first) == syntax::print(c.second), c.same) << c.what;
    // Each case gets a fresh name; with a shared one the first request of the second row would
    // already meet a recorded description.
    const Ident name("describe_alike_" + std::to_string(n++), syntax::Span::call_site());
    const syntax::Path kx = ast::bare_path("kx");
    TokenStream out;
    codegen::Descriptor{name, c.first, {}, kx, {"first", syntax::Span::call_site()}}.to_tokens(out);
    EXPECT_FALSE(out.empty()) << c.what;
    // Emptied so that the last check sees only what the second request wrote.
    out = TokenStream();
    bool collided = false;
    try {
      codegen::Descriptor{name, c.second, {}, kx, {"second", syntax::Span::call_site()}}.to_tokens(out);
    } catch (const error::Diagnostic&) {
      collided = true;
    }
    EXPECT_EQ(collided, !c.same) << c.what;
    // Holds for both outcomes: an equal description is skipped and a different one throws before
    // writing.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

// The name is already recorded on this thread, yet the new thread emits it once more and only then
// skips it. A record shared between threads would leave the first result empty.
TEST(Descriptor, EachThreadHasItsOwnSet) {
  EXPECT_NE(emit(Ident("describe_threads", syntax::Span::call_site()), ""), "");
  std::string first_on_other;
  std::string second_on_other;
  // The join has to come before the strings are read, as the other thread writes them through
  // references.
  std::thread([&] {
    first_on_other = emit(Ident("describe_threads", syntax::Span::call_site()), "");
    second_on_other = emit(Ident("describe_threads", syntax::Span::call_site()), "");
  }).join();
  EXPECT_NE(first_on_other, "");
  EXPECT_EQ(second_on_other, "");
}

// The four characters take one, two, three and four bytes in UTF-8, and each still gives one code.
// A byte that is not valid UTF-8 becomes the replacement character U+FFFD, so "a\xff" gives two
// codes and no error.
TEST(CharCodes, OneScalarValuePerCharacter) {
  EXPECT_EQ(codegen::char_code(U'\U0001F600'), 0x1F600u);
  EXPECT_EQ(codegen::char_codes("aé€😀"), (std::vector<uint32_t>{0x61, 0xE9, 0x20AC, 0x1F600}));
  EXPECT_EQ(codegen::char_codes("a\xff"), (std::vector<uint32_t>{0x61, 0xFFFD}));
  EXPECT_TRUE(codegen::char_codes("").empty());
}

}  // namespace
