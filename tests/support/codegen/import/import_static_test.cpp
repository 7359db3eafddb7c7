// Tests of the glue of imported statics and static strings: the deprecated `JsStatic` form in whole
// with the spans of its tokens, then the two thread-local forms of statics and strings.
#include "support/codegen/import/import_static.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/codegen/import/import_type_records.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using ast::ThreadLocalKind;
using codegen::testing::expect_fragments;
using codegen::testing::expect_no_fragments;
using codegen::testing::import_static;
using codegen::testing::import_string;
using codegen::testing::occurrences;
using codegen::testing::squash;
using codegen::testing::squashed;

// Renders either kind of record, since `to_tokens` is chosen by the record's type. The text comes
// back without blanks, and the spans are lost in it.
template <class Record>
std::string glue(const Record& record) {
  syntax::TokenStream out;
  codegen::to_tokens(record, out);
  return squashed(out);
}

// The accessor import of `shim` for `ty` and the expression that converts its value.
std::string init(const std::string& ty, const std::string& shim) {
  return squash(R"(
    #[link(wasm_import_module = "__zorvex_placeholder__")]
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    extern "C" { fn )" + shim + R"(() -> korvex::convert::WasmRet<<)" + ty + R"( as korvex::convert::FromWasmAbi>::Abi>; }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    unsafe fn )" + shim + R"(() -> korvex::convert::WasmRet<<)" + ty + R"( as korvex::convert::FromWasmAbi>::Abi> {
      panic!("cannot access imported statics on non-wasm targets")
    }
    unsafe { <)" + ty + R"( as korvex::convert::FromWasmAbi>::from_abi()" + shim + R"(().join()) })");
}

// Every identifier and punctuation of `tokens`, at any depth, with the location of its span.
void collect_spans(const syntax::TokenStream& tokens, std::vector<std::pair<std::string, std::string>>& out) {
  // A group adds no entry of its own; its contents are walked in place, so the list keeps the
  // order of the tokens.
  for (const syntax::TokenTree& tree : tokens) {
    if (const auto* group = tree.as_group()) {
      collect_spans(group->stream(), out);
    } else if (const auto* ident = tree.as_ident()) {
      out.emplace_back(ident->to_string(), parser::testing::at(ident->span()));
    }
  }
}

TEST(ImportStaticGlue, DeprecatedStaticFormAtTheDeclaration) {
  // No thread-local mode selects the deprecated `JsStatic` form.
  const ast::ImportStatic s = import_static("", "X", "JsValue", std::nullopt);
  const std::string shim = s.shim.to_string();
  const std::string text = glue(s);
  // Cuts the text where the describe function begins. The accessor's import carries the same wasm
  // condition, but `extern` follows it there, so the search includes `#[automatically_derived]` to
  // skip that one. If the marker is absent, the whole text stays and the comparison below fails.
  const std::string static_part =
      text.substr(0, text.find("#[cfg(all(target_family=\"wasm\",not(target_os=\"wasi\")))]#[automatically_derived]"));
  // The accessor sits in a nested `init`, which the thread-local `_VAL` calls on first use; the
  // static itself holds just a reference to `_VAL`.
  EXPECT_EQ(static_part, squash(R"(
    #[automatically_derived]
    #[deprecated = "use with `#[korvex(thread_local_v2)]` instead"]
    static X: korvex::JsStatic<JsValue> = {
      fn init() -> JsValue {)") + init("JsValue", shim) + squash(R"(}
      korvex::__rt::std::thread_local!(static _VAL: JsValue = init(););
      korvex::JsStatic { __inner: &_VAL, }
    };
  )"));
  // Then the describe function named after the accessor.
  expect_fragments(text, {"pub extern \"C-unwind\" fn __zorvex_describe_" + shim + "()",
                          "<JsValue as WasmDescribe>::describe();"},
                   "describe");

  // The form's own tokens stand at the declared name; the accessor's stay at the call site.
  syntax::TokenStream out;
  // Rendered again as tokens, because the text used above carries no locations.
  codegen::to_tokens(s, out);
  std::vector<std::pair<std::string, std::string>> spans;
  collect_spans(out, spans);
  const std::string name_at = parser::testing::at(s.rust_name.span());
  // The counters keep the loop from passing with nothing checked: if an identifier vanished from
  // the output, its comparison would simply not run.
  size_t at_name = 0;
  size_t at_call_site = 0;
  for (const auto& [ident, at] : spans) {
    // The `thread_local_v2` in the deprecation message is part of a string literal, not an
    // identifier, so it does not enter the count.
    if (ident == "JsStatic" || ident == "_VAL" || ident == "__inner" || ident == "thread_local") {
      EXPECT_EQ(at, name_at) << ident;
      ++at_name;
    }
    if (ident == "deprecated" || ident == "FromWasmAbi") {
      EXPECT_EQ(at, "call_site") << ident;
      ++at_call_site;
    }
  }
  EXPECT_EQ(at_name, 6u);       // JsStatic twice, _VAL twice, thread_local, __inner
  EXPECT_EQ(at_call_site, 4u);  // deprecated, FromWasmAbi in the import, the stand-in and the value
}

TEST(ImportStaticGlue, ThreadLocalForms) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // One static is public and the other private, so the expected texts show that the declared
  // visibility is carried over and not added.
  const ast::ImportStatic v1 = import_static("pub", "X1", "Foo", ThreadLocalKind::V1);
  const ast::ImportStatic v2 = import_static("", "Y", "Foo", ThreadLocalKind::V2);
  // The text has a blank in it, and the rendered glue has none, so the table looks for `hithere`
  // to show that the string itself stays out of the glue.
  const ast::ImportString s2 = import_string("S", "JsString", "hi there", ThreadLocalKind::V2);
  const ast::ImportString s1 = import_string("T", "JsString", "hi there", ThreadLocalKind::V1);
  // The two forms place the accessor differently: the standard one puts it straight into the
  // initializer block, while the runtime's wraps it in a nested `init` ahead of the macro. For
  // strings the value is converted through the declared `JsString`, yet the static has the type
  // `ecmacore::JsString`. Both names must therefore appear in the expected text.
  const Case cases[] = {
      {"static, thread_local: the deprecated standard thread-local, then the describe function",
       glue(v1),
       {R"(korvex::__rt::std::thread_local! { #[automatically_derived]
             #[deprecated = "use with `#[korvex(thread_local_v2)]` instead"]
             pub static X1: Foo = {)" + init("Foo", v1.shim.to_string()) + "}; }",
        "fn __zorvex_describe_" + v1.shim.to_string() + "()", "<Foo as WasmDescribe>::describe();"},
       {"JsStatic", "JsThreadLocal"}},
      {"static, thread_local_v2: the runtime's thread-local, not deprecated",
       glue(v2),
       {"static Y: korvex::JsThreadLocal<Foo> = { fn init() -> Foo {" + init("Foo", v2.shim.to_string()) +
            "} korvex::__zorvex_thread_local!(korvex, Foo) };",
        "fn __zorvex_describe_" + v2.shim.to_string() + "()"},
       {"deprecated", "pub static"}},
      {"string, thread_local_v2: an ecmacore string, converted from the declared type; no describe, no text",
       glue(s2),
       {"static S: korvex::JsThreadLocal<ecmacore::JsString> = { fn init() -> ecmacore::JsString {" +
            init("JsString", s2.shim.to_string()) + "} korvex::__zorvex_thread_local!(korvex, ecmacore::JsString) };"},
       {"__zorvex_describe", "hithere", "deprecated"}},
      {"string, thread_local: the deprecated standard form holding an ecmacore string",
       glue(s1),
       {R"(korvex::__rt::std::thread_local! { #[automatically_derived]
             #[deprecated = "use with `#[korvex(thread_local_v2)]` instead"]
             static T: ecmacore::JsString = {)" + init("JsString", s1.shim.to_string()) + "}; }"},
       {"__zorvex_describe", "hithere"}},
  };
  for (const Case& c : cases) {
    expect_fragments(c.text, c.present, c.label);
    expect_no_fragments(c.text, c.absent, c.label);
  }
}

}  // namespace
