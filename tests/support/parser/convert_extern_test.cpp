// Tests of marked extern blocks: the module forms and their conflicts, the options the items inherit,
// the namespace, computed-key and keyword rules, the errors gathered over a block in their order, the
// item shapes that end the invocation, the shim renaming of classes declared under `cfg`, and the
// arguments of `link_to!` up to the driver.
#include <gtest/gtest.h>

#include <string>

#include "support/expand.h"
#include "support/parser/extern_block.h"
#include "support/parser/link_to.h"
#include "syntax/abort.h"
#include "syntax/print.h"
#include "tests/support/parser/convert_import_describe.h"

namespace parser {
namespace {

using testing::Case;
using testing::check;
using testing::imports;
using testing::ImportTest;
using testing::shims;

// Each row gives the macro arguments, the block and the expected text, with records in block order
// and joined by "; ". The conflict row expects 1:38 because `extern "C" { ` takes 13 columns,
// `#[korvex(` 9, `js_namespace` 12 and ` = ` 3, so `[` stands at 37 and the item's first path
// string at 38. The error therefore points at the item's value and not at the block's.
TEST_F(ImportTest, ModulesAndNamespaces) {
  const Case cases[] = {
      {"module = \"/local.js\"", "extern \"C\" { fn f(); static X: u8; }",
       "fn f => f() | module=/local.js; static X: u8 js=X | module=/local.js"},
      {"module = \"pkg\"", "extern { fn f(); }", "fn f => f() | module=pkg"},
      {"raw_module = \"./x.js\"", "extern \"C\" { fn f(); }", "fn f => f() | raw_module=./x.js"},
      {"js_namespace = [\"a\", \"b\"]", "extern \"C\" { fn f(); type T; }",
       "fn f => f() | ns=a.b; type T js=T | ns=a.b"},
      // The item's namespace is used where given, else the block's reaches every item.
      {"", "extern \"C\" { #[korvex(js_namespace = x)] fn f(); fn g(); }", "fn f => f() | ns=x; fn g => g()"},
      {"js_namespace = a", "extern \"C\" { #[korvex(js_namespace = [\"x\", \"y\"])] fn f(); fn g(); }",
       "error: `js_namespace` cannot be set on both an `extern` block and an item inside it; write the full path on "
       "one of them, e.g. `js_namespace = [\"a\", \"b\"]` @ t.rs:1:38"},
      {"", "extern \"C\" { #[korvex(reexport)] fn f(); #[korvex(reexport = \"g2\")] static G: u8; }",
       "fn f => f() | reexport; static G: u8 js=G | reexport=g2"},
      // The block's options are read whether or not an item needs them; others are reported.
      {"slice_to_array, experimental_generic_mono, catch", "extern \"C\" { }", " | unused: catch"},
      {"js_name = x", "extern \"C\" { }", " | unused: js_name"},
  };
  check(cases);
}

// Calls `macro_parse_item` directly, since the `convert` helper starts from an empty `Program` and
// could not show what happens to snippets that are already there.
TEST_F(ImportTest, InlineSnippetsAreAppended) {
  ast::Program program;
  // The existing entry takes index 0, so the block's own snippet must land at index 1 and its
  // record must refer to it as `inline_js#1`. With an empty list, a hard-coded index 0 would pass
  // unnoticed.
  program.inline_js.push_back("first");
  syntax::Item item = syntax::parse_all<syntax::Item>(testing::toks("extern \"C\" { fn f(); }"));
  syntax::TokenStream out;
  reset_attrs_used();
  macro_parse_item(std::move(item), program,
                   syntax::parse_all<KorvexAttrs>(testing::attr_toks("inline_js = \"export function f() {}\"")), out);
  // ASSERT leaves the test on a wrong size, which keeps the index 1 on the next line within
  // bounds.
  ASSERT_EQ(program.inline_js.size(), 2u);
  EXPECT_EQ(program.inline_js[1], "export function f() {}");
  EXPECT_EQ(testing::describe(program.imports.at(0)), "fn f => f() | inline_js#1");
  // An extern block yields records only; no tokens are written back for it at this stage.
  EXPECT_TRUE(out.empty());
}

// The paths are written as `::k` but print with a space between tokens, hence `:: k` in the
// expected text. The function record is checked for all three paths, the static and the type for
// the `korvex` path only.
TEST_F(ImportTest, CratePathsReachEveryRecord) {
  testing::Converted c = testing::convert("korvex = ::k, ecmacore = e::c, korvex_futures = f",
                                          "extern \"C\" { fn f(); static X: u8; type T; }");
  // Records keep the order of the block, so index 0 is the function, 1 the static and 2 the type.
  // `f` refers into `c.program`, so `c` has to stay alive while it is used.
  const auto& f = syntax::get<ast::ImportFunction>(c.program.imports[0].kind.value);
  EXPECT_EQ(testing::text(f.korvex) + " " + testing::text(f.ecmacore) + " " + testing::text(f.korvex_futures),
            ":: k e :: c f");
  EXPECT_EQ(testing::text(syntax::get<ast::ImportStatic>(c.program.imports[1].kind.value).korvex), ":: k");
  EXPECT_EQ(testing::text(syntax::get<ast::ImportType>(c.program.imports[2].kind.value).korvex), ":: k");
  EXPECT_EQ(testing::text(c.program.korvex), ":: k");
}

// All messages of a row come from one diagnostic. In the first row the columns are those of the
// ABI string (7), the `module` value (9), the name `delete` (19) and the word `mut` (45); `fn
// ok()` adds nothing. When all three module forms are given, `module` is reported against each of
// the other two, and no third message pairs `raw_module` with `inline_js`.
TEST_F(ImportTest, BlockErrorsInOrder) {
  const Case cases[] = {
      // The ABI, the module conflicts, then each item's error in item order; the items are still
      // converted, without module, so the keyword rule applies to them.
      {"module = \"m\", inline_js = \"x\"", "extern \"Rust\" { fn delete(); fn ok(); static mut X: u8; }",
       "error: only foreign mods with the `C` ABI are allowed @ t.rs:1:7; "
       "cannot specify both `module` and `inline_js` @ attr.rs:1:9; "
       "Imported function cannot use the JS keyword `delete` as its name. @ t.rs:1:19; "
       "cannot import mutable globals yet @ t.rs:1:45"},
      {"module = \"m\", raw_module = \"r\", inline_js = \"x\"", "extern \"C\" { }",
       "error: cannot specify both `module` and `inline_js` @ attr.rs:1:9; "
       "cannot specify both `module` and `raw_module` @ attr.rs:1:9"},
      {"raw_module = \"r\", inline_js = \"x\"", "extern \"C\" { }",
       "error: cannot specify both `raw_module` and `inline_js` @ attr.rs:1:13"},
  };
  check(cases);
}

// The two rules point at different places. For `js_name = "class"` the keyword error is at 1:45,
// the item's identifier `f`, although the word came from the attribute. The computed-key error is
// at 1:32, the `js_name` value itself. The `getter` row has no parameter and no class, yet it
// still counts as a member for the computed-key rule.
TEST_F(ImportTest, KeywordAndComputedKeyRules) {
  const Case cases[] = {
      // Value words may name a free import; other reserved words only inside a module or namespace.
      {"", "extern \"C\" { fn new(); }", "fn new => new()"},
      {"", "extern \"C\" { fn delete(); }",
       "error: Imported function cannot use the JS keyword `delete` as its name. @ t.rs:1:16"},
      {"", "extern \"C\" { #[korvex(js_name = \"class\")] fn f(); }",
       "error: Imported function cannot use the JS keyword `class` as its name. @ t.rs:1:45"},
      {"", "extern \"C\" { static delete: u8; }",
       "error: Imported static cannot use the JS keyword `delete` as its name. @ t.rs:1:20"},
      {"", "extern \"C\" { #[korvex(js_name = \"void\")] type T; }",
       "error: Imported type cannot use the JS keyword `void` as its name. @ t.rs:1:46"},
      {"", "extern \"C\" { #[korvex(js_namespace = a)] fn delete(); }", "fn delete => delete() | ns=a"},
      {"js_namespace = a", "extern \"C\" { static delete: u8; }", "static delete: u8 js=delete | ns=a"},
      {"module = \"m\"", "extern \"C\" { type delete; }", "type delete js=delete | module=m"},
      // A computed key names a free import only inside a namespace; members take it anywhere.
      {"", "extern \"C\" { #[korvex(js_name = \"[Symbol.iterator]\")] fn f(); }",
       "error: free imported functions do not support symbols in js_name unless a js_namespace is specified @ "
       "t.rs:1:32"},
      {"js_namespace = a", "extern \"C\" { #[korvex(js_name = \"[Symbol.iterator]\")] fn f(); }",
       "fn f => [Symbol.iterator]() | ns=a"},
      {"", "extern \"C\" { #[korvex(method, js_name = \"[Symbol.iterator]\")] fn f(this: &A); }",
       "fn f => [Symbol.iterator](_this: & A) class=A ty=A op=regular"},
      {"", "extern \"C\" { #[korvex(getter, js_name = \"[Symbol.iterator]\")] fn f(); }",
       "fn f => [Symbol.iterator]()"},
  };
  check(cases);
}

TEST_F(ImportTest, ItemShapesThatEndTheInvocation) {
  // The explicit return type matters: without it the lambda would return a `const char*` into the
  // exception, which is gone once the handler ends. Only `Abort` is caught, so an ordinary
  // diagnostic escapes and fails the test instead of passing for an abort.
  auto abort_message = [](const char* block) -> std::string {
    try {
      testing::convert("", block);
    } catch (const syntax::Abort& e) {
      return e.what();
    }
    return "no abort";
  };
  // The valid `fn f()` ahead of the macro call shows that an earlier good item does not keep the
  // block from aborting.
  EXPECT_EQ(abort_message("extern \"C\" { fn f(); m!(); }"), "only foreign functions/types allowed for now");
}

TEST_F(ImportTest, RawItemsOtherThanStaticsEndTheInvocation) {
  reset_attrs_used();
  auto block = syntax::parse_all<syntax::Item>(testing::toks("extern \"C\" { }"));
  // The foreign item is built by hand from plain tokens and added to an empty parsed block, so the
  // conversion meets the `const` as raw tokens.
  syntax::get<syntax::ItemForeignMod>(block.value).items.push_back(syntax::ForeignItem{testing::toks("const X: u8 = 1;")});
  ast::Program program;
  syntax::TokenStream out;
  try {
    macro_parse_item(std::move(block), program, KorvexAttrs(), out);
    // Reached only when the call returns normally, so a conversion that accepts the item fails
    // here.
    ADD_FAILURE() << "no abort";
  } catch (const syntax::Abort& e) {
    // `rfind(prefix, 0) == 0` tests for a prefix, because position 0 is the only place where a
    // match may start. What follows the colon is left open, and the whole message is shown on
    // failure.
    EXPECT_EQ(std::string(e.what()).rfind("only foreign functions/types allowed for now: ", 0), 0u) << e.what();
  }
}

// The shims of `block`'s functions as "same" or "renamed" against the block without `cfg`.
std::string renamed(const char* block, const char* ungated) {
  // The two lists are compared by index, so both blocks must declare the same classes and
  // functions in the same order. A shorter `ungated` block would make `plain[i]` run past its end.
  std::vector<std::string> gated = shims("", block);
  std::vector<std::string> plain = shims("", ungated);
  std::string out;
  for (size_t i = 0; i < gated.size(); ++i) {
    // Entries for the class declarations are passed over, so the result has one word per function.
    if (gated[i].rfind("__kvx_instanceof_", 0) == 0) continue;
    out += (out.empty() ? "" : " ") + std::string(gated[i] == plain[i] ? "same" : "renamed");
    if (gated[i] != plain[i]) {
      // A renamed shim must be the plain name followed by `_` and a suffix, not some unrelated
      // name. EXPECT is used since ASSERT does not compile in a function that returns a value.
      EXPECT_EQ(gated[i].rfind(plain[i] + "_", 0), 0u) << gated[i];
    }
  }
  return out;
}

// The words of a result follow the functions `new`, `get`, `other`, `make`, `mine` and `free`.
// With both declarations gated, `get` and `mine` are renamed but `other`, a method on
// `other::Foo`, is not. Among constructors both `new` and `make` are renamed, while `free` keeps
// its shim because returning `Foo` does not make it a member.
TEST_F(ImportTest, ClassMembersUnderCfgGetRenamedShims) {
  // The string ends with the brace that closes the block, so each prefix below opens `extern "C"
  // {` and leaves it open.
  const char* members =
      "#[korvex(constructor)] fn new() -> Foo; #[korvex(method)] fn get(this: &Foo); "
      "#[korvex(method)] fn other(this: &other::Foo); #[korvex(constructor)] fn make() -> other::Foo; "
      "#[korvex(method)] fn mine(this: &crate::Foo); fn free() -> Foo; }";
  const std::string both = std::string("extern \"C\" { #[cfg(a)] type Foo; #[cfg(not(a))] type Foo; ") + members;
  // One declaration without `cfg` is enough to keep every plain shim name.
  const std::string one = std::string("extern \"C\" { #[cfg(a)] type Foo; type Foo; ") + members;
  // The baseline also declares `Foo` twice, which keeps its indices in step with the gated blocks.
  const std::string none = std::string("extern \"C\" { type Foo; type Foo; ") + members;
  EXPECT_EQ(renamed(both.c_str(), none.c_str()), "renamed renamed same renamed renamed same");
  EXPECT_EQ(renamed(one.c_str(), none.c_str()), "same same same same same same");
  // The suffix depends on the set of conditions, not on the order of the declarations.
  const std::string swapped = std::string("extern \"C\" { #[cfg(not(a))] type Foo; #[cfg(a)] type Foo; ") + members;
  // The two `Foo` declarations come first, so index 2 is the shim of `new`.
  EXPECT_EQ(shims("", both)[2], shims("", swapped)[2]);
  const std::string other = std::string("extern \"C\" { #[cfg(b)] type Foo; #[cfg(not(b))] type Foo; ") + members;
  // The same members under conditions on `b` must get another suffix, so the text of the
  // conditions counts and not merely their number.
  EXPECT_NE(shims("", both)[2], shims("", other)[2]);
}

// Runs `link_to` on the arguments and gives the linked modules, the first inline snippet if there
// is one, and the `korvex` path as one string. A thrown diagnostic becomes "error: ..." through
// `run_at`.
std::string link(const char* args) {
  return testing::run_at([&] {
    reset_attrs_used();
    ast::LinkToModule m = link_to(syntax::parse_all<KorvexAttrs>(testing::attr_toks(args)));
    std::string out;
    for (const ast::ImportModule& module : m.program.linked_modules) out += testing::describe(module);
    // No expected text contains this marker, so a stray import or export record fails the row.
    if (!m.program.imports.empty() || !m.program.exports.empty()) out += " (records!)";
    if (!m.program.inline_js.empty()) out += " js=[" + m.program.inline_js[0] + "]";
    return out + " " + testing::text(m.program.korvex);
  });
}

// The item field of `Case` stays empty because `link_to!` takes arguments only. Values starting
// with `./`, `../` or `/` are accepted, whereas `.a` is refused, so a leading dot alone does not
// make a path. With no module there is no argument to point at, and the error falls on the call
// site. In the row with unused arguments, `js_name` starts at column 0 and `catch` at 32, and the
// valid module between them is not reported.
TEST_F(ImportTest, LinkToArguments) {
  const Case cases[] = {
      {"module = \"./a.js\"", "", "module=./a.js korvex"},
      {"module = \"../a.js\"", "", "module=../a.js korvex"},
      {"module = \"/a.js\", korvex = ::k", "", "module=/a.js :: k"},
      {"raw_module = \"./a.js\"", "", "raw_module=./a.js korvex"},
      {"inline_js = \"anything\"", "", "inline_js#0 js=[anything] korvex"},
      {"module = \"pkg\"", "", "error: `link_to!` does not support module paths. @ attr.rs:1:9"},
      {"raw_module = \".a\"", "", "error: `link_to!` does not support module paths. @ attr.rs:1:13"},
      {"", "", "error: `link_to!` requires a module. @ call_site"},
      {"korvex = ::k", "", "error: `link_to!` requires a module. @ call_site"},
      // Unused arguments are errors at once, all of them.
      {"js_name = x, module = \"./a.js\", catch", "",
       "error: unused korvex attribute @ attr.rs:1:0; unused korvex attribute @ attr.rs:1:32"},
      {"module = \"./a\", inline_js = \"x\"", "", "error: cannot specify both `module` and `inline_js` @ attr.rs:1:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(link(c.args), c.expected) << c.args;
}

TEST_F(ImportTest, LinkToReachesCodeGeneration) {
  support::testing::CrateEnv env;
  env.set("CARGO_MANIFEST_DIR", ::testing::TempDir());
  // The expression asks the host for the text of the module that conversion linked.
  const char* args = "raw_module = \"./a.js\"";
  reset_attrs_used();
  // The name is computed by a separate `link_to` call on the same arguments, so the test also
  // needs that name to come out the same in both runs. Index 0 is the one linked module.
  const std::string link_name =
      link_to(syntax::parse_all<KorvexAttrs>(testing::attr_toks(args))).program.link_function_name(0);
  const std::string text = syntax::print(support::expand_link_to(testing::attr_toks(args)));
  // The printer puts a space between a name and its parentheses, so the call is searched for as
  // `name ()`.
  EXPECT_NE(text.find(link_name + " ()"), std::string::npos) << link_name << " in " << text;
  // A refused argument must leave `expand_link_to` as a thrown diagnostic that still carries its
  // span, not as returned tokens.
  try {
    support::expand_link_to(testing::attr_toks("module = \"pkg\""));
    ADD_FAILURE() << "no error";
  } catch (const error::Diagnostic& d) {
    EXPECT_EQ(testing::describe_at(d), "`link_to!` does not support module paths. @ attr.rs:1:9");
  }
}

}  // namespace
}  // namespace parser
