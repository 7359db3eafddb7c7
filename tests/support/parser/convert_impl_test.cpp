// Tests of exported impl blocks. The attribute pass: the checks on the block and their spans, the
// class marker written first on every method (and read back by the class-marker grammar), the item
// errors gathered over the block. The class-marker pass: the `Export` of one method, the methods left
// alone, and the exact messages with their spans.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/class_marker.h"
#include "support/parser/impl_block.h"
#include "syntax/abort.h"
#include "tests/support/parser/convert_describe.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using syntax::TokenStream;
using testing::at;
using testing::run_at;
using testing::text;

struct Case {
  const char* args;
  const char* item;
  std::string expected;
};

// The marker that a block `impl Foo` under no arguments writes, with `inner` as its arguments.
std::string marker(const std::string& inner) {
  return "# [korvex :: prelude :: __korvex_class_marker (" + inner + ")]";
}
const std::string kPaths = "korvex = korvex , korvex_futures = korvex_futures , ecmacore = ecmacore";
const std::string kFoo = marker("Foo = \"Foo\" , " + kPaths);

// The tokens written for the block, then " | unused: ..." when arguments went unread. `args` null:
// the driver passed no set.
std::string impl_pass(const char* args, const char* item) {
  return run_at([&] {
    testing::Converted c = testing::convert(args ? std::optional<std::string_view>(args) : std::nullopt, item);
    std::string out = syntax::print(c.out);
    if (!c.program.exports.empty()) out += " | exports!";
    if (!c.unused.empty()) out += " | unused: " + c.unused;
    return out;
  });
}

TEST(ImplBlock, EveryMethodGetsTheMarkerFirst) {
  const Case cases[] = {
      // Static, `&self` and private methods alike; other attributes and bodies stay as written.
      {"", "impl Foo { pub fn new() -> Foo { Foo } #[inline] pub fn get(&self) -> u8 { 0 } fn hidden(&self) {} }",
       "impl Foo {" + kFoo + " pub fn new () -> Foo {Foo} " + kFoo + " # [inline] pub fn get (& self) -> u8 {0} " +
           kFoo + " fn hidden (& self) {}}"},
      // The method's own arguments stay for its own pass.
      {"", "impl Foo { #[korvex(getter)] pub fn x(&self, #[korvex(js_name = a)] b: u8) {} }",
       "impl Foo {" + kFoo + " # [korvex (getter)] pub fn x (& self , # [korvex (js_name = a)] b : u8) {}}"},
      {"js_class = \"Bar\", js_namespace = [\"a\", \"b\"]", "impl Foo { pub fn f() {} }",
       "impl Foo {" + marker("Foo = \"Bar\" , js_namespace = [\"a\" , \"b\"] , " + kPaths) + " pub fn f () {}}"},
      {"js_class = Bar, js_namespace = a", "impl Foo { pub fn f() {} }",
       "impl Foo {" + marker("Foo = \"Bar\" , js_namespace = [\"a\"] , " + kPaths) + " pub fn f () {}}"},
      // A raw class identifier is the key as written; its script name has no `r#`.
      {"", "impl r#Foo { pub fn f() {} }", "impl r#Foo {" + marker("r#Foo = \"Foo\" , " + kPaths) + " pub fn f () {}}"},
      // The block's crate paths name the marker and travel in it.
      {"korvex = my::kv, ecmacore = e, korvex_futures = ::f", "impl Foo { pub fn f() {} }",
       "impl Foo {# [my :: kv :: prelude :: __korvex_class_marker (Foo = \"Foo\" , korvex = my :: kv , "
       "korvex_futures = :: f , ecmacore = e)] pub fn f () {}}"},
      // A where clause without parameters is no generic impl; inner attributes of the block stay.
      {"", "impl Foo where u8: Copy { #![allow(unused)] pub fn f() {} }",
       "impl Foo where u8 : Copy {#! [allow (unused)] " + kFoo + " pub fn f () {}}"},
      // Without methods the block is written as it was and the class arguments are never read.
      {"js_class = \"Bar\", js_namespace = [\"a\"]", "impl Foo {}", "impl Foo {} | unused: js_class js_namespace"},
      {"catch", "impl Foo { pub fn f() {} }", "impl Foo {" + kFoo + " pub fn f () {}} | unused: catch"},
      // Through the dispatch without a set from the driver: the block's own attributes stay on it.
      {nullptr, "#[derive(Debug)] impl Foo {}", "# [derive (Debug)] impl Foo {}"},
  };
  for (const Case& c : cases) EXPECT_EQ(impl_pass(c.args, c.item), c.expected) << c.item;
}

TEST(ImplBlock, MarkerTokensAtTheCallSiteClassAtItsSource) {
  testing::Converted c = testing::convert("", "impl Foo { fn f() {} }");
  const TokenStream& body = c.out[2].group().stream();
  ASSERT_GE(body.size(), 2u);
  EXPECT_TRUE(body[0].span().is_call_site());  // #
  EXPECT_TRUE(body[1].span().is_call_site());  // [...]
  const TokenStream& meta = body[1].group().stream();
  const TokenStream& args = meta.back().group().stream();
  EXPECT_TRUE(meta.back().span().is_call_site());
  EXPECT_EQ(at(args[0].span()), "t.rs:1:5");  // Foo
  for (size_t i = 1; i < args.size(); ++i) EXPECT_TRUE(args[i].span().is_call_site()) << i;
}

// The marker's arguments as the class-marker pass reads them back.
std::string read_back(const char* args) {
  testing::Converted c = testing::convert(args, "impl Foo { pub fn f() {} }");
  const TokenStream& meta = c.out[2].group().stream()[1].group().stream();
  support::ClassMarker m = syntax::parse_all<support::ClassMarker>(meta.back().group().stream());
  std::string out = m.class_.to_string() + " js=" + m.js_class;
  if (m.js_namespace) out += " ns=" + testing::join(*m.js_namespace, ".");
  return out + " " + text(m.korvex) + " / " + text(m.korvex_futures) + " / " + text(m.ecmacore);
}

TEST(ImplBlock, TheMarkerReadsBackAsWritten) {
  EXPECT_EQ(read_back(""), "Foo js=Foo korvex / korvex_futures / ecmacore");
  EXPECT_EQ(read_back("js_class = \"r#type\", js_namespace = [\"a\", \"b\"], korvex = ::k, ecmacore = c::e"),
            "Foo js=type ns=a.b :: k / korvex_futures / c :: e");
}

TEST(ImplBlock, Errors) {
  const std::string type_params = "paths with type parameters are not supported in this position @ t.rs:1:5";
  const std::string one_ident = "the self type of a #[korvex] impl must be one identifier: bring `Foo` into scope "
                                "with `use` and write `impl Foo` @ t.rs:1:5";
  const Case cases[] = {
      {"", "default unsafe impl Foo {}", "error: #[korvex] default impls are not supported @ t.rs:1:0"},
      {"", "unsafe impl<T> Tr for Foo {}", "error: #[korvex] unsafe impls are not supported @ t.rs:1:0"},
      {"", "impl<T> Tr for Foo<T> {}", "error: #[korvex] trait impls are not supported @ t.rs:1:8"},
      {"", "impl !Send for Foo {}", "error: #[korvex] trait impls are not supported @ t.rs:1:6"},
      {"", "impl<'a> Foo<'a> { pub fn f() {} }", "error: #[korvex] generic impls aren't supported @ t.rs:1:4"},
      {"", "impl <Foo as Tr>::Out { pub fn f() {} }", "error: unsupported self type in #[korvex] impl @ t.rs:1:5"},
      {"", "impl (Foo) {}", "error: unsupported self type in #[korvex] impl @ t.rs:1:5"},
      {"", "impl &'static Foo {}", "error: unsupported self type in #[korvex] impl @ t.rs:1:5"},
      // Item errors, all of them in item order; the methods between them do not stop the walk.
      {"", "impl Foo { pub fn a() {} const X: u8 = 1; #[doc = \"t\"] type T = u8; fn b() {} m!(); }",
       "error: const definitions aren't supported with #[korvex] @ t.rs:1:25; "
       "type definitions in impls aren't supported with #[korvex] @ t.rs:1:42; "
       "macros in impls aren't supported @ t.rs:1:78"},
      // The class identifier is asked for once per method.
      {"", "impl Foo<u32> { pub fn a() {} const X: u8 = 1; fn b() {} }",
       "error: " + type_params + "; const definitions aren't supported with #[korvex] @ t.rs:1:30; " + type_params},
      {"", "impl Foo<u32> {}", "impl Foo < u32 > {}"},
      {"", "impl Fn(u8) { fn f() {} }", "error: parenthesized paths are not supported yet @ t.rs:1:5"},
      {"", "impl a::Foo { fn f() {} }", "error: " + one_ident},
      {"", "impl ::Foo { fn f() {} }", "error: " + one_ident},
  };
  for (const Case& c : cases) EXPECT_EQ(impl_pass(c.args, c.item), c.expected) << c.item;
}

TEST(ImplBlock, FailingBlockStillMarksEveryMethodItWalked) {
  reset_attrs_used();
  auto item = syntax::parse_all<syntax::Item>(testing::toks("impl Foo { fn a() {} const X: u8 = 1; fn b() {} }"));
  auto& block = syntax::get<syntax::ItemImpl>(item.value);
  ast::Program program;
  EXPECT_THROW(macro_parse_impl_block(block, program, KorvexAttrs()), error::Diagnostic);
  EXPECT_EQ(text(block), "impl Foo {" + kFoo + " fn a () {} const X : u8 = 1 ; " + kFoo + " fn b () {}}");
  reset_attrs_used();
}

TEST(ImplBlock, MethodWithoutBodyEndsTheInvocation) {
  reset_attrs_used();
  try {
    testing::convert("", "impl Foo { pub fn f() {} fn g(); }");
    ADD_FAILURE() << "no abort";
  } catch (const syntax::Abort& e) {
    EXPECT_STREQ(e.what(), "unparsed impl item?");
  }
  reset_attrs_used();
}

TEST(ImplBlock, SelfTypeInsideInvisibleGroupsIsLookedThrough) {
  TokenStream item = testing::toks("impl");
  item.push(syntax::Group(syntax::Delimiter::None, {syntax::Group(syntax::Delimiter::None, testing::toks("Foo"))}));
  item.extend(testing::toks("{ pub fn f() {} }"));
  testing::Converted c = testing::convert_tokens("", std::move(item));
  const TokenStream& meta = c.out[2].group().stream()[1].group().stream();
  EXPECT_EQ(syntax::print(meta.back().group().stream()), "Foo = \"Foo\" , " + kPaths);
}

// ---- The class-marker pass of one method ----------------------------------------------------------

struct MethodPass {
  ast::Program program;
  syntax::ImplItemFn method;
  std::string unused;
};

// Converts `method` under `#[__korvex_class_marker(marker)]` (the marker lexes as "attr.rs"), then
// runs the balance check of the argument sets.
MethodPass method_pass(std::string_view marker_args, std::string_view method) {
  reset_attrs_used();
  MethodPass r{{}, syntax::parse_all<syntax::ImplItemFn>(testing::toks(method)), ""};
  const auto marker = syntax::parse_all<support::ClassMarker>(testing::attr_toks(marker_args));
  macro_parse_impl_method(r.method, r.program, marker);
  TokenStream report;
  check_unused_attrs(report);
  for (const UnusedState& u : attrs_state().unused_attrs) r.unused += " " + u.ident.to_string() + (u.error ? "!" : "");
  return r;
}

std::string describe_method(const ast::Export& e) {
  static const char* const kReceivers[] = {"value", "mut", "ref"};
  std::string out = testing::describe(e);
  out += " class=" + (e.rust_class ? e.rust_class->to_string() : "-") + "/" + e.js_class.value_or("-");
  if (e.receiver) out += " self=" + std::string(kReceivers[static_cast<int>(*e.receiver)]);
  if (e.start != ast::StartKind::None) out += " start!";
  return out;
}

// The method's export (nothing when it has none), then " | unused:..." when arguments went unread.
std::string method(const char* marker_args, const char* item) {
  return run_at([&] {
    MethodPass r = method_pass(marker_args, item);
    std::string out;
    for (const ast::Export& e : r.program.exports) out += describe_method(e);
    if (!r.unused.empty()) out += " | unused:" + r.unused;
    return out;
  });
}

TEST(ImplMethod, Records) {
  const char* foo = "Foo = \"Foo\"";
  const Case cases[] = {
      {foo, "#[korvex(constructor)] pub fn new(a: u8) -> Self { Foo }",
       "new => new(a: u8) -> Foo constructor (class fields set) class=Foo/Foo"},
      {foo, "pub fn get(&self) -> u8 { 0 }",
       "get => get() -> u8 kind=regular non-static (class fields set) class=Foo/Foo self=ref"},
      {foo, "pub fn set(&mut self, other: Self, v: Vec<Self>) {}",
       "set => set(other: Foo, v: Vec < Foo >) kind=regular non-static (class fields set) class=Foo/Foo self=mut"},
      {foo, "pub fn take(self) {}",
       "take => take() kind=regular non-static (class fields set) class=Foo/Foo self=value"},
      {foo, "pub fn boxed(self: Box<Self>) {}",
       "boxed => boxed() kind=regular non-static (class fields set) class=Foo/Foo self=value"},
      {foo, "pub fn by_ref(self: &Self) {}",
       "by_ref => by_ref() kind=regular non-static (class fields set) class=Foo/Foo self=ref"},
      {foo, "pub fn make(a: u8) -> Option<Self> { None }",
       "make => make(a: u8) -> Option < Foo > kind=regular (class fields set) class=Foo/Foo"},
      // Member kinds; a computed key is a valid method name.
      {foo, "#[korvex(getter)] pub fn x(&self) -> u8 { 0 }",
       "x => x() -> u8 kind=getter() non-static (class fields set) class=Foo/Foo self=ref"},
      {foo, "#[korvex(getter = y)] pub fn counter() -> u8 { 0 }",
       "counter => counter() -> u8 kind=getter(y) (class fields set) class=Foo/Foo"},
      {foo, "#[korvex(setter, js_name = y)] pub fn set_x(&mut self, v: u8) {}",
       "set_x => set_y(v: u8) kind=setter() non-static (class fields set) class=Foo/Foo self=mut"},
      {foo, "#[korvex(js_name = \"[Symbol.iterator]\")] pub fn iter(&self) {}",
       "iter => [Symbol.iterator]() kind=regular non-static (class fields set) class=Foo/Foo self=ref"},
      {foo, "#[korvex(indexing_getter)] pub fn at(&self, i: u32) -> u8 { 0 }",
       "at => at(i: u32) -> u8 kind=indexing_getter non-static (class fields set) class=Foo/Foo self=ref"},
      // `jspi` suspends regular calls, static or not.
      {foo, "#[korvex(jspi)] pub fn s() {}", "s => s() jspi kind=regular (class fields set) class=Foo/Foo"},
      {foo, "#[korvex(jspi)] pub async fn f(&self) {}",
       "f => f() async jspi kind=regular non-static (class fields set) class=Foo/Foo self=ref"},
      // A constructor does not read the member keywords.
      {foo, "#[korvex(constructor, getter)] pub fn new() -> Foo { Foo }",
       "new => new() -> Foo constructor (class fields set) class=Foo/Foo | unused: getter"},
      // Docs, parameter attributes, the class from the marker with its namespace.
      {"Foo = \"Bar\", js_namespace = [\"a\", \"b\"]",
       "/// One\n/// two\npub fn f(&self, #[korvex(js_name = first)] a: u8, new: u8) {}",
       "f => f(a: u8 {name=first}, _new: u8) kind=regular non-static ns=a.b docs=[ One| two] (class fields set) "
       "class=Foo/Bar self=ref"},
      {"r#Foo = \"r#Foo\"", "pub fn r#type() {}", "r#type => type() kind=regular (class fields set) class=r#Foo/Foo"},
      // Arguments a method does not read; position-bound ones are errors.
      {foo, "#[korvex(catch, module = \"m\")] pub fn f() {}",
       "f => f() kind=regular (class fields set) class=Foo/Foo | unused: catch module!"},
      // Only a plain `pub` method is exported; the others are left alone, `default` and arguments included.
      {foo, "fn hidden(&self) {}", ""},
      {foo, "#[korvex(constructor, jspi)] pub(crate) const fn hidden() {}", ""},
      {foo, "default fn hidden() {}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(method(c.args, c.item), c.expected) << c.item;
}

TEST(ImplMethod, Errors) {
  const char* foo = "Foo = \"Foo\"";
  const Case cases[] = {
      {foo, "pub const fn f() {}", "error: can only #[korvex] non-const functions @ t.rs:1:4"},
      {foo, "#[korvex(this)] pub fn f(&self, a: u8) {}",
       "error: #[korvex(this)] cannot be used on impl block methods; it is only valid on free functions @ t.rs:1:23"},
      {foo, "#[korvex(constructor, jspi)] pub fn new() -> Foo { Foo }",
       "error: `jspi` cannot be used on constructors @ t.rs:1:22"},
      {foo, "#[korvex(jspi, getter)] pub fn x(&self) -> u8 { 0 }",
       "error: `jspi` cannot be used on getters or setters @ t.rs:1:9"},
      {foo, "#[korvex(setter)] #[korvex(jspi)] pub fn set_x(v: u8) {}",
       "error: `jspi` cannot be used on getters or setters @ t.rs:1:27"},
      {foo, "#[korvex(indexing_deleter, jspi)] pub fn d(&mut self, i: u32) {}",
       "error: `jspi` cannot be used on getters or setters @ t.rs:1:27"},
      {"Foo = \"Foo\", js_namespace = [\"x\"]", "#[korvex(js_namespace = [\"a\", \"b\"])] pub fn f(&self) {}",
       "error: `js_namespace` cannot be used on methods, getters, setters, or static methods. Use `js_namespace` on "
       "the exported struct definition instead to put the entire class in a namespace. @ t.rs:1:25"},
      // The errors of the argument reading and the signature conversion pass through.
      {foo, "#[korvex = \"x\"] pub fn f() {}", "error: malformed #[korvex] attribute @ t.rs:1:0"},
      {foo, "pub fn f(&self, #[korvex(catch)] a: u8) {}", "error: unused korvex attribute @ t.rs:1:25"},
      {foo, "pub fn f<'a>(&'a self) {}",
       "error: can't #[korvex] functions with lifetime or type parameters @ t.rs:1:8"},
      {foo, "#[korvex(unchecked_return_type = \"T\")] pub fn f(&self) {}",
       "error: cannot specify return type for a function that doesn't return @ t.rs:1:33"},
  };
  for (const Case& c : cases) EXPECT_EQ(method(c.args, c.item), c.expected) << c.item;
}

TEST(ImplMethod, PublicDefaultMethodEndsTheInvocation) {
  try {
    method_pass("Foo = \"Foo\"", "pub default fn f() {}");
    ADD_FAILURE() << "no abort";
  } catch (const syntax::Abort& e) {
    EXPECT_STREQ(e.what(), "default methods are not supported");
  }
  reset_attrs_used();
}

TEST(ImplMethod, ArgumentsAreRemovedOnlyFromExportedMethods) {
  const char* exported = "#[inline] #[korvex(getter)] /// d\npub fn x(&self, #[korvex(js_name = a)] #[other] b: u8) {}";
  EXPECT_EQ(text(method_pass("Foo = \"Foo\"", exported).method),
            "# [inline] # [doc = \" d\"] pub fn x (& self , # [other] b : u8) {}");
  // A method that is not exported keeps its arguments: the unused ones are then not reported either.
  const char* hidden = "#[korvex(getter)] pub(crate) fn x(&self, #[korvex(js_name = a)] b: u8) {}";
  MethodPass r = method_pass("Foo = \"Foo\"", hidden);
  EXPECT_EQ(text(r.method), "# [korvex (getter)] pub (crate) fn x (& self , # [korvex (js_name = a)] b : u8) {}");
  EXPECT_EQ(r.unused, "");
}

TEST(ImplMethod, CratePathsComeFromTheMarker) {
  const char* args = "Foo = \"Foo\", ecmacore = e, korvex = a::k, korvex_futures = ::f";
  for (const char* item : {"pub fn f(&self) {}", "fn hidden() {}"}) {
    MethodPass r = method_pass(args, item);
    EXPECT_EQ(text(r.program.korvex) + " / " + text(r.program.korvex_futures) + " / " + text(r.program.ecmacore),
              "a :: k / :: f / e")
        << item;
    for (const ast::Export& e : r.program.exports) {
      EXPECT_EQ(text(e.korvex) + " / " + text(e.korvex_futures) + " / " + text(e.ecmacore), "a :: k / :: f / e");
    }
  }
}

TEST(ImplMethod, NamesKeepTheirSpans) {
  MethodPass r = method_pass("Foo = \"Bar\"", "pub fn f(&self, other: Self) {}");
  const ast::Export& e = r.program.exports.at(0);
  EXPECT_EQ(at(e.rust_name.span()), "t.rs:1:7");
  EXPECT_EQ(at(e.function.name_span), "t.rs:1:7");
  EXPECT_EQ(at(e.rust_class->span()), "attr.rs:1:0");
  // `Self` becomes the class identifier with the class identifier's span.
  EXPECT_EQ(at(syntax::to_token_stream(*e.function.arguments.at(0).pat_type.ty)[0].span()), "attr.rs:1:0");
}

}  // namespace
}  // namespace parser
