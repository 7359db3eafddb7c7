// Tests of the expansion drivers and their entry functions: the attribute pass of a struct, the order
// of parsing (item before arguments), the class-marker body, the rendering of failures (`link_to!` as
// one `String` expression, checked with rustc when it is on the path), and `strip_retry_marker`.
#include "support/expand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ffi.h"
#include "support/hash/hash.h"
#include "support/parser/attrs_used.h"
#include "syntax/abort.h"
#include "syntax/bridge.h"
#include "syntax/lex.h"
#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"
#include "tests/support/crate_env.h"

#ifndef KORVEX_RUSTC
#define KORVEX_RUSTC ""
#endif

namespace {

using error::Diagnostic;
using syntax::TokenStream;
using syntax::testing::toks;
using syntax::testing::where;

// Printing puts tokens in one canonical spacing, so expected texts do not depend on how the source
// was laid out.
std::string text(const TokenStream& tokens) { return syntax::print(tokens); }

// "message @ line:column" for each message of the diagnostic that `run` throws; "no error" else.
template <class F>
std::string failure_of(F&& run) {
  // Only a `Diagnostic` becomes text here. Another exception passes through to the test, which is
  // why the abort case further down uses EXPECT_THROW.
  try {
    run();
    return "no error";
  } catch (const Diagnostic& d) {
    TokenStream out;
    d.to_tokens(out);
    std::string result;
    // Each message is rendered as three trees: `compile_error`, `!` and a braced group holding the
    // string literal. The position is taken from the first of them, and the text keeps its quotes
    // because the literal is printed as a token.
    for (size_t i = 0; i + 2 < out.size(); i += 3) {
      if (!result.empty()) result += "; ";
      std::string lit = syntax::print(out[i + 2].group().stream());
      result += lit + " @ " + where(out[i].span());
    }
    return result;
  }
}

TEST(StripRetryMarker, RemovesEveryExactMarker) {
  struct Case {
    const char* attrs;
    bool changed;
    const char* left;
  };
  // Only a path of exactly one segment without a leading `::` is the marker, whether or not it has
  // arguments. Other attributes keep their order, and the flag is true when at least one was
  // removed.
  const Case cases[] = {
      {"#[__korvex_retried]", true, ""},
      {"#[a] #[__korvex_retried] #[b] #[__korvex_retried]", true, "# [a] # [b]"},
      {"#[__korvex_retried(x)] #[c]", true, "# [c]"},
      {"#[a::__korvex_retried] #[::__korvex_retried] #[korvex]", false,
       "# [a :: __korvex_retried] # [:: __korvex_retried] # [korvex]"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    auto attrs = syntax::parse_all_with(toks(c.attrs), [](syntax::ParseStream& in) {
      return syntax::Attribute::parse_outer(in);
    });
    EXPECT_EQ(support::strip_retry_marker(attrs), c.changed) << c.attrs;
    TokenStream left;
    syntax::print_outer_attrs(left, attrs);
    EXPECT_EQ(text(left), c.left) << c.attrs;
  }
}

TEST(ExpandStruct, AttributePassReEmitsUnderTheDerive) {
  struct Case {
    const char* attr;
    const char* item;
    const char* expected;
  };
  // The derive comes first, then the arguments put back as a `korvex` attribute, then the retry
  // marker, then the item with its own attributes. The `korvex = ...` argument also picks the root
  // of the derive path, which is `::korvex` without it. With `extends`, a `parent` field is put in
  // front of the others, while both arguments are passed on unchanged.
  const Case cases[] = {
      {"", "pub struct S { pub a: u8 }",
       "# [derive (:: korvex :: __rt :: KorvexedStruct)] # [korvex ()] # [__korvex_retried] pub struct S {pub a : u8}"},
      {R"(korvex = my::path, js_name = "X")", "#[derive(Clone)] #[korvex(skip_typescript)] struct S(u8);",
       R"(# [derive (my :: path :: __rt :: KorvexedStruct)] # [korvex (korvex = my :: path , js_name = "X")] )"
       R"(# [__korvex_retried] # [derive (Clone)] # [korvex (skip_typescript)] struct S (u8) ;)"},
      // The first `extends` is the parent.
      {"extends = A, extends = B", "struct S { a: u8 }",
       "# [derive (:: korvex :: __rt :: KorvexedStruct)] # [korvex (extends = A , extends = B)] # [__korvex_retried] "
       "struct S {parent : :: korvex :: Parent < A > , a : u8}"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(support::expand(toks(c.attr), toks(c.item))), c.expected) << c.item;
}

TEST(ExpandStruct, AddedTokensAtTheCallSiteArgumentsKeepTheirSpans) {
  TokenStream out = support::expand(toks("js_name = x"), toks("struct S;"));
  ASSERT_GE(out.size(), 6u);
  EXPECT_TRUE(out[0].span().is_call_site());
  EXPECT_TRUE(out[1].span().is_call_site());
  // Each attribute takes two trees, `#` and a bracket group. The derive is therefore at 0 and 1,
  // the `korvex` attribute at 2 and 3, the marker at 4 and 5, and the item starts at 6.
  const TokenStream& korvex_attr = out[3].group().stream();  // korvex ( js_name = x )
  EXPECT_TRUE(korvex_attr[0].span().is_call_site());
  // Arguments and item are lexed as separate texts, so the first token of each is at 1:0. Errors
  // in user code depend on these spans surviving the re-emission.
  EXPECT_EQ(where(korvex_attr[1].group().stream()[0].span()), "1:0");
  EXPECT_EQ(where(out[6].span()), "1:0");  // `struct`
}

TEST(ExpandStruct, Failures) {
  // Reported at the struct's name: the marker attribute takes 19 columns, `struct` starts at
  // column 20 and `S` at 27, counting from zero.
  const char* retried =
      R"("cannot resolve a path to the `korvex` crate: add `korvex` as a direct dependency, or specify an )"
      R"(explicit path with `#[korvex(korvex = path::to::korvex)]`" @ 1:27)";
  struct Case {
    const char* attr;
    const char* item;
    std::string expected;
  };
  // The rows pair two mistakes where the order of checks matters, and the expected message tells
  // which check ran first. A missing token at the end of a braced group is reported at the group's
  // opening, so `struct S { a }` fails at column 9.
  const Case cases[] = {
      {"", "#[__korvex_retried] struct S;", retried},
      {"", "#[__korvex_retried] #[a] #[__korvex_retried] struct S;", R"("cannot resolve)"},
      // The arguments are parsed before the marker is looked at.
      {"js_name = ", "#[__korvex_retried] struct S;", "unexpected end of input"},
      // The item is parsed before the arguments.
      {"js_name = ", "struct S { a }", R"("unexpected end of input, expected `:`" @ 1:9)"},
      // The parent field's checks run before the struct is re-emitted.
      {"", "struct S { p: Parent<X> }",
       R"("`Parent` looks like `korvex::Parent<T>`, which is reserved for the `#[korvex(extends = ...)]` macro. If )"
       R"(you intended a different `Parent` type, qualify it (e.g. `my_crate::tree::Parent`) so this check skips )"
       R"(it." @ 1:14)"},
  };
  for (const auto& c : cases) {
    std::string got = failure_of([&] { support::expand(toks(c.attr), toks(c.item)); });
    // Expected texts are fragments here, so a row may give only the start of a long message.
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.item << " gave " << got;
    // `failure_of` joins messages with a semicolon, so finding one means that a second message was
    // produced.
    EXPECT_EQ(got.find(';'), std::string::npos) << "one message only: " << got;
  }
}

TEST(Expand, ItemIsParsedBeforeArgumentsThenConverted) {
  support::testing::CrateEnv env;
  env.demo_package();
  struct Case {
    const char* attr;
    const char* item;
    const char* expected;
  };
  // In the first row the arguments are good and conversion fails at the `&` in column 14. In the
  // second, the arguments end too early, and with no enclosing group the error falls on the call
  // site. In the third both texts are broken, and the item's error wins.
  const Case cases[] = {
      {"js_name = x", "pub fn f() -> &'static str { \"\" }", R"("cannot return a borrowed ref with #[korvex]" @ 1:14)"},
      {"js_name = ", "pub fn f() {}", R"("unexpected end of input, expected an identifier" @ call_site)"},
      {"js_name = ", "pub fn f(x) {}", R"("unexpected end of input, expected `:`" @ 1:8)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { support::expand(toks(c.attr), toks(c.item)); }), c.expected) << c.attr << " / " << c.item;
  }
}

TEST(Expand, DerivePassAndClassMarkerPassOrder) {
  // The derive pass accepts the retry marker that the attribute pass refuses, so it gets as far as
  // the type parameters, whose `<` is at column 38.
  EXPECT_EQ(failure_of([] { support::expand_struct_marker(toks("#[korvex] #[__korvex_retried] struct S<T>;")); }),
            R"("structs with #[korvex] cannot have lifetime or type parameters currently" @ 1:38)");
  // An item that is not a struct is refused at its first token.
  EXPECT_NE(failure_of([] { support::expand_struct_marker(toks("fn f() {}")); }).find("@ 1:0"), std::string::npos);

  // The method before the marker's arguments, then the marker, then conversion.
  EXPECT_EQ(failure_of([] { support::expand_class_marker(toks("Foo = \"Foo\", wasm = 1"), toks("fn f(x) {}")); }),
            R"("unexpected end of input, expected `:`" @ 1:4)");
  // The method is well formed this time, so the unknown key `wasm` at column 13 is what gets
  // reported.
  EXPECT_EQ(failure_of([] { support::expand_class_marker(toks("Foo = \"Foo\", wasm = 1"), toks("fn f() {}")); }),
            R"("expected `js_namespace`, `korvex`, `korvex_futures`, or `ecmacore`" @ 1:13)");
  // Marker and method both parse here, so the error comes from the later step that looks at the
  // method's own `korvex` attribute; it points at the method name in column 23.
  EXPECT_EQ(failure_of([] {
              support::expand_class_marker(toks("Foo = \"Foo\""), toks("#[korvex(this)] pub fn f(&self) {}"));
            }),
            R"("#[korvex(this)] cannot be used on impl block methods; it is only valid on free functions" @ 1:23)");
}

syntax::ImplItemFn method_of(std::string_view source) { return syntax::testing::parse_text<syntax::ImplItemFn>(source); }

TEST(ClassMarkerBody, InnerAttributesThenGeneratedCodeThenStatements) {
  // The record of used attributes outlives a single call, so each of these tests clears it before
  // running.
  parser::reset_attrs_used();
  const char* source = R"(#[inline] #[doc = "d"] pub default fn f(&self) -> u8 { #![allow(unused)] let x = 1; x })";
  auto method = method_of(source);
  // The callback receives the body under construction, after the inner attributes were put in and
  // before the statements are. Whatever it appends lands between the two.
  TokenStream out = support::method_with_generated_code(method, [](TokenStream& body) {
    body.extend(syntax::quote("GEN();"));
  });
  // The `default` keyword of the source does not appear in the output, while visibility,
  // attributes and signature do.
  EXPECT_EQ(text(out),
            R"(# [inline] # [doc = "d"] pub fn f (& self) -> u8 {#! [allow (unused)] GEN () ; let x = 1 ; x})");
  // The rebuilt body group keeps the span of the braces in the source, so messages about the whole
  // body still point there.
  EXPECT_EQ(where(out.back().span()), where(toks(source)[toks(source).size() - 1].span()));
}

TEST(ClassMarkerBody, UnusedArgumentReportFollowsTheGeneratedCode) {
  parser::reset_attrs_used();
  // Planted by hand, so that the report appears without parsing a real attribute that nobody used.
  parser::attrs_state().unused_attrs.push_back({syntax::Ident("js_name", syntax::Span::call_site()), false});
  TokenStream out = support::method_with_generated_code(method_of("fn f() { body(); }"), [](TokenStream& body) {
    body.extend(syntax::quote("GEN();"));
  });
  std::string printed = text(out);
  size_t gen = printed.find("GEN");
  size_t report = printed.find("const _");
  size_t body = printed.find("body");
  // The position of the report is what matters: it is an item of its own, placed after the glue
  // and before the user's statements.
  EXPECT_TRUE(gen < report && report < body) << printed;
  // Otherwise the planted entry would still be there for a later test on the same thread.
  parser::reset_attrs_used();
}

TEST(ClassMarkerBody, GenerationErrorStillRunsTheUnusedCheck) {
  parser::reset_attrs_used();
  auto method = method_of("fn f() {}");
  // Throws before adding anything to the body, which stands for a generator that fails at once.
  auto failing = [](TokenStream&) { throw Diagnostic::error("generation failed"); };
  EXPECT_EQ(failure_of([&] { support::method_with_generated_code(method, failing); }),
            R"("generation failed" @ call_site)");
  // An unbalanced state makes the check end the invocation: so it ran although generation failed.
  parser::attrs_state().parsed = 1;
  // The abort replaces the generator's diagnostic, so the caller sees the stronger of the two
  // failures.
  EXPECT_THROW(support::method_with_generated_code(method, failing), syntax::Abort);
  // The counter set above would make the next unused check abort as well.
  parser::reset_attrs_used();
}

// The whole class-marker pass on one exported method: its own arguments are gone, and the body
// holds its inner attribute first (the compiler accepts it only there), then the method's glue, then
// its statements unchanged.
TEST(ClassMarkerPass, ExportedMethodBody) {
  support::testing::CrateEnv env;
  env.demo_package();
  env.set("CARGO_MANIFEST_DIR", ::testing::TempDir());
  const char* method = "#[korvex(getter)] #[inline] pub fn get(&self) -> u8 { #![allow(unused)] let x = 1; x }";
  const std::string printed = text(support::expand_class_marker(toks("Foo = \"Foo\""), toks(method)));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // fixes the inner attribute as the first thing in the braces.
  EXPECT_EQ(printed.rfind("# [inline] pub fn get (& self) -> u8 {#! [allow (unused)] ", 0), 0u) << printed;
  // The glue function's name joins the class from the marker arguments with the method's name.
  const size_t glue = printed.find("__korvex_generated_Foo_get");
  const std::string statements = "let x = 1 ; x}";
  ASSERT_NE(glue, std::string::npos) << printed;
  // Needed before the subtraction below, which would wrap around on a shorter text because sizes
  // are unsigned.
  ASSERT_GE(printed.size(), statements.size());
  EXPECT_EQ(printed.substr(printed.size() - statements.size()), statements);
  // The statements are known to be the tail of the output, so a glue name starting before the tail
  // proves that it precedes them.
  EXPECT_LT(glue, printed.size() - statements.size());
  EXPECT_EQ(printed.find("korvex (getter)"), std::string::npos) << printed;
}

// Every generator of describe functions passes the one check: a later item whose describe function
// has the name of an earlier one's but another body is refused at its own name, naming both; the
// same body again is no error.
TEST(Expand, DescribeCollisionsOfEveryEmitter) {
  support::testing::CrateEnv env;
  env.demo_package();
  env.set("CARGO_MANIFEST_DIR", ::testing::TempDir());
  struct Case {
    const char* attr;
    const char* first;
    const char* second;
    const char* same;  // the first item once more, or null
    const char* expected;
  };
  // Each row uses names of its own, because names recorded by one row remain known to the
  // following ones. In the `korvex = other` row the signature is the same and only the crate path
  // differs, which is enough to change the body. `DcPet` and `DCPET` are different types whose
  // describe names coincide, so the message has to name both.
  const Case cases[] = {
      {"", "pub fn dc_export(x: u32) {}", "pub fn dc_export(x: String) {}", "pub fn dc_export(x: u32) {}",
       "the describe function `__zorvex_describe_dc_export_{hash}` of `dc_export` was already emitted for "
       "`dc_export` with a different description; rename one of them\" @ 1:7"},
      {"", "#[korvex] #[__korvex_retried] pub struct DcPoint { pub x: u32 }",
       "#[korvex] #[__korvex_retried] pub struct DcPoint { pub x: f64 }", nullptr,
       "the describe function `__zorvex_describe___kvx_get_dcpoint_x_{hash}` of `DcPoint.x` was already emitted "
       "for `DcPoint.x` with a different description; rename one of them\" @ 1:55"},
      {"", "extern \"C\" { static DC_X: u32; }", "extern \"C\" { static DC_X: f64; }",
       "extern \"C\" { static DC_X: u32; }", "` of `DC_X` was already emitted for `DC_X` with a different"},
      {"korvex = other", "extern \"C\" { fn dc_f() -> u32; }", "extern \"C\" { fn dc_f() -> u32; }", nullptr,
       "` of `dc_f` was already emitted for `dc_f` with a different description; rename one of them\" @ 1:16"},
      {"", "pub enum DcPet { A(u32) }", "pub enum DCPET { A(u8) }", "pub enum DcPet { A(u32) }",
       "` of `DCPET` was already emitted for `DcPet` with a different description; rename one of them\" @ 1:9"},
  };
  // Computed after the environment is set, since the suffix depends on the crate being expanded.
  // The first character is dropped because the expected texts already contain the separator before
  // `{hash}`.
  const std::string hash = hash::crate_mangled_symbol("").substr(1);
  for (const auto& c : cases) {
    // A first item that already carries `#[korvex]` is in the form the derive pass receives, so
    // the row goes through that entry instead of the attribute one; its `attr` is then unused.
    const bool derive = std::string_view(c.first).starts_with("#[korvex]");
    const auto run = [&](const char* attr, const char* item) {
      return failure_of([&] {
        if (derive) {
          support::expand_struct_marker(toks(item));
        } else {
          support::expand(toks(attr), toks(item));
        }
      });
    };
    // The order of the three runs matters: the first records the description, the second must
    // clash with it, and the third repeats the first to show that an identical body is accepted
    // even after a refusal.
    EXPECT_EQ(run("", c.first), "no error") << c.first;
    std::string expected = c.expected;
    // Rows that begin in the middle of the message have no placeholder and are compared as
    // written.
    if (const size_t at = expected.find("{hash}"); at != std::string::npos) expected.replace(at, 6, hash);
    const std::string got = run(c.attr, c.second);
    EXPECT_NE(got.find(expected), std::string::npos) << c.second << " gave " << got;
    if (c.same) {
      EXPECT_EQ(run("", c.same), "no error") << c.same;
    }
  }
}

// The bytes for `input` on a thread of their own (describe functions are emitted once per name per
// thread): through the entry point, which drains a long output as it is written, or from the driver's
// result, encoded whole once it returned.
using Bytes = std::vector<uint8_t>;

Bytes on_fresh_thread(const std::function<Bytes()>& f) {
  Bytes out;
  // Joined at once, so the references captured by the lambda stay valid and the result is complete
  // when it is returned. An exception leaving `f` would end the whole process, since nothing on
  // the new thread catches it.
  std::thread([&] { out = f(); }).join();
  return out;
}

Bytes drained_output(const Bytes& input) {
  return on_fresh_thread([&] {
    KorvexBuffer buf{nullptr, 0};
    // A status of 0 means that the buffer was filled, including when the expansion itself produced
    // an error message.
    EXPECT_EQ(korvex_expand(input.data(), input.size(), &buf), 0);
    // Copied out first, because the buffer belongs to the library and is handed back on the next
    // line.
    Bytes out(buf.data, buf.data + buf.len);
    korvex_free_buffer(&buf);
    return out;
  });
}

// `top_trees`: how many trees the result holds at its top level, where it is drained.
Bytes whole_output(const Bytes& input, size_t& top_trees) {
  return on_fresh_thread([&] {
    // The steps of the entry point done one at a time: clear the span table, decode the input,
    // find the driver by its id, run it, and encode the finished result in one go.
    syntax::reset_span_table();
    const syntax::bridge::Inputs in = syntax::bridge::decode_input(input);
    for (const support::ffi::Entry& e : support::ffi::product_entries()) {
      if (e.id != in.entry) continue;
      const TokenStream result = e.driver(in.streams);
      // Written on the other thread and read by the caller after the join.
      top_trees = result.size();
      return syntax::bridge::encode_output(result, in.trees);
    }
    // An unknown id is recorded as a failure and gives no bytes, so the comparison in the caller
    // fails too.
    ADD_FAILURE() << "no entry " << in.entry;
    return Bytes{};
  });
}

// One stream per source, in the order the driver expects: the derive entry takes the item alone,
// the attribute entry takes the arguments and then the item.
Bytes entry_input(uint32_t entry, std::initializer_list<std::string> sources) {
  std::vector<TokenStream> streams;
  for (const std::string& s : sources) streams.push_back(syntax::lex(s));
  return syntax::bridge::encode_input(entry, streams);
}

// Outputs long enough to be drained many times give the bytes of the whole, and so does one that
// fails at its last item, after its front was drained: its output is the error alone.
TEST(Entries, DrainingLongOutputsGivesTheBytesOfTheWhole) {
  support::testing::CrateEnv env;
  env.demo_package();
  env.set("CARGO_MANIFEST_DIR", ::testing::TempDir());
  // 64 copies, so that the output is far longer than one drain; the index keeps the generated
  // names distinct.
  auto items = [](const std::function<std::string(size_t)>& item) {
    std::string out;
    for (size_t i = 0; i < 64; ++i) out += item(i);
    return out;
  };
  // The types alternate, `String` for even and `u32` for odd fields, so that neighbouring fields
  // do not produce the same code.
  const std::string fields =
      items([](size_t i) { return "pub f" + std::to_string(i) + (i % 2 ? ": u32, " : ": String, "); });
  const std::string imports = items([](size_t i) { return "pub fn g" + std::to_string(i) + "(a: u32, s: &str) -> u32; "; });
  struct Case {
    Bytes input;
    bool fails;
  };
  // The last row adds two statics of the same name with different types after all the imports.
  // Their describe functions clash, so the failure comes when most of the output has already been
  // produced.
  const Case cases[] = {
      {entry_input(KORVEX_ENTRY_KORVEXED_STRUCT, {"#[korvex] pub struct Wide { " + fields + "}"}), false},
      {entry_input(KORVEX_ENTRY_KORVEX, {"", "extern \"C\" { " + imports + "}"}), false},
      {entry_input(KORVEX_ENTRY_KORVEX, {"", "extern \"C\" { " + imports + "static DR_X: u32; static DR_X: f64; }"}),
       true},
  };
  for (const Case& c : cases) {
    const Bytes drained = drained_output(c.input);
    size_t top_trees = 0;
    // Both sides run on new threads. On a shared one, the second run would leave out describe
    // functions the first had emitted, and the bytes would differ for that reason alone.
    EXPECT_EQ(drained, whole_output(c.input, top_trees));
    const syntax::bridge::Output out = syntax::bridge::decode_output(drained, UINT32_MAX);
    // A failed expansion still decodes as a successful output, since a diagnostic is returned as
    // ordinary tokens and not as an abort.
    ASSERT_TRUE(out.ok) << out.abort_message;
    // The error replaces the whole output, so its first record is the `compile_error` identifier
    // and nothing of the drained front remains before it.
    const bool error = !out.records.empty() && out.records[0].text == "compile_error";
    EXPECT_EQ(error, c.fails);
    if (!c.fails) {
      // Guards the test itself: with fewer trees at the top level the output might never be
      // drained, and the comparison would pass without testing anything.
      EXPECT_GT(top_trees, 4 * syntax::bridge::StreamingOutput::kDrainTrees);
    }
  }
}

TEST(Entries, RenderTheDiagnosticAsTheWholeOutput) {
  // These calls return normally although the expansion fails, because the entry functions turn the
  // diagnostic into tokens where the drivers throw it.
  TokenStream out = support::korvex_entry(toks("js_name = x"), toks("fn f() {}"));
  EXPECT_EQ(text(out), R"(compile_error ! {"can only #[korvex] public functions"})");
  EXPECT_EQ(text(support::struct_marker_entry(toks("struct S<T>;"))),
            R"(compile_error ! {"structs with #[korvex] cannot have lifetime or type parameters currently"})");
  EXPECT_EQ(text(support::class_marker_entry(toks("Foo = \"Foo\""), toks("pub const fn f() {}"))),
            R"(compile_error ! {"can only #[korvex] non-const functions"})");
  // `link_to!` is used as an expression, so its error is wrapped in a call whose type is `String`.
  EXPECT_EQ(text(support::link_to_entry(toks("module = \"pkg\""))),
            R"(String :: clone (compile_error ! {"`link_to!` does not support module paths."}))");
  // The argument ends before its value. Only the start of the output is compared, since the
  // wrapping is the point here and not the wording.
  TokenStream bad = support::link_to_entry(toks("module = "));
  EXPECT_EQ(text(bad).rfind("String :: clone (compile_error ! {", 0), 0u) << text(bad);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(bad[i].span().is_call_site());
  EXPECT_TRUE(bad[3].span().is_call_site());  // the parentheses
}

// `from_vec` hands over its combined diagnostic by throwing it, so it has to be caught to get a
// value. The fallback text makes the comparison in the caller fail visibly if nothing was thrown.
Diagnostic list_of(std::vector<Diagnostic> list) {
  try {
    Diagnostic::from_vec(std::move(list));
  } catch (Diagnostic& d) {
    return d;
  }
  return Diagnostic::error("from_vec did not throw");
}

// The `error:` lines rustc prints for `source`, in order, or why it could not run.
std::vector<std::string> rustc_errors(const std::string& source) {
  const std::string dir = ::testing::TempDir();
  const std::string file = dir + "korvex_link_to_check.rs";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before rustc reads it.
  std::ofstream(file) << source;
  // Metadata output is enough to get the type errors without generating code. The redirection is
  // needed because rustc writes diagnostics to standard error, while the pipe carries standard
  // output.
  const std::string cmd = std::string(KORVEX_RUSTC) + " --edition 2021 --crate-type lib --emit=metadata -o " + dir +
                          "korvex_link_to_check.rmeta " + file + " 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(cmd.c_str(), "r");
  // Returned as if it were a line of output, so the comparison fails and shows the reason.
  if (!pipe) return {"cannot run rustc"};
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) {
    std::string line(buffer.data());
    // Keeps the headline of each error and drops source excerpts, notes and warnings. The newline
    // that `fgets` leaves at the end is cut off.
    if (line.rfind("error", 0) == 0) lines.push_back(line.substr(0, line.find_last_not_of('\n') + 1));
  }
  pclose(pipe);
  return lines;
}

TEST(LinkToFailure, IsOneStringExpressionWithExactlyItsMessages) {
  std::vector<Diagnostic> three;
  three.push_back(Diagnostic::error("first"));
  three.push_back(Diagnostic::error("second \"quoted\" \\ x"));
  // A list inside the list, which has to come out flattened as the third message.
  three.push_back(list_of({Diagnostic::error("third")}));
  struct Case {
    Diagnostic diagnostic;
    const char* expected;
    std::vector<std::string> messages;
  };
  // One message stands directly in the call's parentheses. Several are put into a block first,
  // because `String::clone` takes a single argument. A list of one is rendered like a plain
  // message.
  const Case cases[] = {
      {Diagnostic::error("only"), R"(String :: clone (compile_error ! {"only"}))", {"error: only"}},
      {list_of({Diagnostic::error("one of one")}), R"(String :: clone (compile_error ! {"one of one"}))",
       {"error: one of one"}},
      {list_of(std::move(three)),
       R"(String :: clone ({compile_error ! {"first"} compile_error ! {"second \"quoted\" \\ x"} compile_error ! {"third"}}))",
       {"error: first", R"(error: second "quoted" \ x)", "error: third"}},
  };
  for (const auto& c : cases) {
    TokenStream out = support::render_link_to_error(c.diagnostic);
    EXPECT_EQ(text(out), c.expected);
    // The token text was already compared, so without a configured rustc the rest of the row is
    // skipped.
    if (std::string(KORVEX_RUSTC).empty()) continue;
    std::vector<std::string> expected = c.messages;
    // rustc ends with a summary line that also starts with `error` and is therefore collected. It
    // counts the messages and uses the singular for one, so an extra error would show up here as
    // well.
    expected.push_back("error: aborting due to " +
                       (c.messages.size() == 1 ? std::string("1 previous error")
                                               : std::to_string(c.messages.size()) + " previous errors"));
    // The expression is assigned to a `String` and then used as one. If it had another type, rustc
    // would add a mismatch error to the expected messages.
    std::string source = "pub fn f() -> usize { let s: String = " + text(out) + "; s.len() }\n";
    EXPECT_EQ(rustc_errors(source), expected) << source;
  }
}

}  // namespace
