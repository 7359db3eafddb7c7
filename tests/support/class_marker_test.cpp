// Tests of the class-marker argument grammar.
#include "support/class_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using support::ClassMarker;

// The record as one line: "class js_class [ns|-] korvex korvex_futures ecmacore", or the error.
std::string marker(std::string_view text) {
  // Only syntax::Error becomes text. Another kind of exception escapes and fails the test that
  // called.
  try {
    ClassMarker m = syntax::testing::parse_text<ClassMarker>(text);
    // "-" stands for an absent namespace and "[]" for one that is present but empty, so the table
    // can tell the two apart.
    std::string ns = "-";
    if (m.js_namespace) {
      ns = "[";
      // The length exceeds 1 once something follows the opening bracket, which is when a comma is
      // due: "[" becomes "[a", then "[a,b".
      for (const auto& part : *m.js_namespace) ns += (ns.size() > 1 ? "," : "") + part;
      ns += "]";
    }
    auto path = [](const syntax::Path& p) { return syntax::print(syntax::to_token_stream(p)); };
    return m.class_.to_string() + " " + m.js_class + " " + ns + " " + path(m.korvex) + " " +
           path(m.korvex_futures) + " " + path(m.ecmacore);
  } catch (const syntax::Error& e) {
    // The position is part of the text, so each error row also pins the place reported.
    return std::string("error: ") + e.what() + " @ " + syntax::testing::where(e.span());
  }
}

// Options may come in any order, and each path left out falls back to its default. One `r#` is
// removed from the class string, so "r#r#x" gives "r#x"; namespace strings and the class
// identifier keep theirs.
TEST(ClassMarker, Grammar) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A duplicate is reported at the second key: in the first such row `korvex` appears at columns
  // 13 and 28, and the error names 28. The check comes before the value is read, since `korvex =`
  // with nothing after it still reports the duplicate. A raw `r#korvex` counts as an unknown key.
  const Case cases[] = {
      {R"(Foo = "Foo")", "Foo Foo - korvex korvex_futures ecmacore"},
      {R"(Foo = "Bar", js_namespace = ["a", "b"], korvex = ::k, korvex_futures = f::g, ecmacore = e)",
       "Foo Bar [a,b] :: k f :: g e"},
      {R"(Foo = "Foo", ecmacore = e, js_namespace = ["x",], korvex = crate::k)", "Foo Foo [x] crate :: k korvex_futures e"},
      {R"(Foo = "r#type")", "Foo type - korvex korvex_futures ecmacore"},
      {R"(Foo = "r#r#x")", "Foo r#x - korvex korvex_futures ecmacore"},
      {R"(Foo = "Foo", js_namespace = [])", "Foo Foo [] korvex korvex_futures ecmacore"},
      {R"(Foo = "Foo", js_namespace = ["r#a"])", "Foo Foo [r#a] korvex korvex_futures ecmacore"},
      {R"(r#Foo = "Foo")", "r#Foo Foo - korvex korvex_futures ecmacore"},
      {R"(Foo = "Foo", korvex = a::b<T>)", "Foo Foo - a :: b < T > korvex_futures ecmacore"},
      // Errors of the grammar, spanned at the key.
      {R"(Foo = "Foo", korvex = a::b, korvex = c)", "error: found duplicate `korvex` @ 1:28"},
      {R"(Foo = "Foo", korvex = a, korvex =)", "error: found duplicate `korvex` @ 1:25"},
      {R"(Foo = "Foo", js_namespace = [], js_namespace = ["a"])", "error: found duplicate `js_namespace` @ 1:32"},
      {R"(Foo = "Foo", korvex_futures = a, korvex_futures = b)", "error: found duplicate `korvex_futures` @ 1:33"},
      {R"(Foo = "Foo", ecmacore = a, ecmacore = b)", "error: found duplicate `ecmacore` @ 1:27"},
      {R"(Foo = "Foo", wasm = x)", "error: expected `js_namespace`, `korvex`, `korvex_futures`, or `ecmacore` @ 1:13"},
      {R"(Foo = "Foo", r#korvex = x)",
       "error: expected `js_namespace`, `korvex`, `korvex_futures`, or `ecmacore` @ 1:13"},
  };
  for (const auto& c : cases) EXPECT_EQ(marker(c.text), c.expected) << c.text;
}

// The wording of these errors belongs to the parser, so it isn't pinned. The test asks only that
// there is an error and that it is neither of the grammar's own two messages. A trailing comma is
// refused here after the last option, though the namespace list accepts one, as in `["x",]`.
TEST(ClassMarker, MalformedInputIsTheParsersError) {
  const char* cases[] = {
      R"(Foo = "Foo",)",                      // trailing comma
      R"(a::Foo = "Foo")",                     // more than one segment
      R"(Foo "Foo")",                          // missing `=`
      R"(Foo = Foo)",                          // not a string
      R"(Foo = "Foo", korvex = )",             // missing path
      R"(Foo = "Foo", korvex x)",              // missing `=`
      R"(Foo = "Foo", js_namespace = "a")",    // not a list
      R"(Foo = "Foo", js_namespace = [a])",    // not a string in the list
      R"(Foo = "Foo", "k" = x)",               // key not an identifier
      R"(Foo = "Foo" korvex = x)",             // missing comma
      "",
  };
  for (const char* text : cases) {
    std::string got = marker(text);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << text << " gave " << got;
    EXPECT_EQ(got.find("duplicate"), std::string::npos) << text;
    EXPECT_EQ(got.find("expected `js_namespace`"), std::string::npos) << text;
  }
}

// Defaults have no source text to point at, so their identifiers are at the call site, while the
// class name keeps its place in the input.
TEST(ClassMarker, DefaultPathsAreBareAtTheCallSite) {
  ClassMarker m = syntax::testing::parse_text<ClassMarker>(R"(Foo = "Foo")");
  for (const syntax::Path* p : {&m.korvex, &m.korvex_futures, &m.ecmacore}) {
    // Has to stop the test on null, because the next line dereferences the result.
    ASSERT_NE(p->get_ident(), nullptr);
    EXPECT_TRUE(p->get_ident()->span().is_call_site());
  }
  EXPECT_EQ(syntax::testing::where(m.class_.span()), "1:0");
}

}  // namespace
