// Items: every kind printing back to its tokens (where clauses, inner attributes and qualifiers in
// place), signatures and receivers, methods and structs parsed on their own, files, Verbatim forms,
// and spanned errors on malformed input.
#include "syntax/item.h"

#include <gtest/gtest.h>

#include "syntax/print.h"
#include "syntax/visit.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::parse_text;
using testing::roundtrip;
using testing::toks;

// Printing has to give back the written form, not just an equivalent one. `type A<T> = B where T:
// C;` and `type A<T> where T: C = B;` mean the same, so the tree must record on which side of the
// `=` the where clause stood.
TEST(ItemParse, EveryKindPrintsBackToItsTokens) {
  const char* cases[] = {
      // functions
      "fn f() {}", "pub(crate) const async unsafe extern \"C\" fn f<'a, T: Copy>(x: &'a T) -> T where T: Clone { *x }",
      "extern fn f() {}", "#[inline] fn f(#[a] (x, y): (u8, u8), _: u8, mut z: u8) -> impl Iterator<Item = u8> + 'static { #![allow(x)] loop {} }",
      "unsafe extern \"C\" fn f(a: u8, ...) {}", "fn r#match() {}",
      // data types
      "struct S;", "pub struct S<T>(pub T, u8) where T: Copy;", "struct S<T> where T: Copy { #[serde(skip)] pub a: T, pub(crate) b: u8, }",
      "struct U<T>(T);", "enum E { A, B(u8), C { x: u8 }, D = 4, #[default] F }", "enum E<T> where T: X { A(T) }",
      "union U { a: u8, b: f32 }", "pub union U<T: Copy> { a: T }",
      // constants, statics, aliases
      "const N: usize = 3;", "pub const _: () = ();", "static mut X: &str = \"x\";", "type A<T> = B<T>;",
      "pub type R<T, E = Error> = Result<T, E>;",
      // impls and traits
      "impl S {}", "impl<T> Trait for S<T> where T: Copy { #![inner] type A = T; const C: u8 = 1; fn f(&self) {} m!(); }",
      "unsafe impl Send for S {}", "impl !Sync for S {}", "default impl<T> Tr for T {}", "impl<'a> dyn Tr + 'a {}",
      "impl<T> Fn(T) -> u8 for X {}", "impl S { default fn f() {} pub(crate) async fn g(self: Box<Self>) {} }",
      "trait T {}", "pub unsafe trait T<A>: Super + 'static where A: Copy { const C: u8; const D: u8 = 1; type Item: Clone = u8; fn f(&self) -> u8; fn g() {} m!{} }",
      "auto trait A {}", "unsafe auto trait A {}", "trait A = B + C;", "trait A<T> = B<T> where T: Copy;",
      // extern blocks
      "extern \"C\" { fn f(x: u8, ...) -> u8; static X: u8; static mut Y: u8; type T; m!(); }",
      "unsafe extern \"C\" { pub safe fn f(); pub unsafe fn g(); safe static A: u8; unsafe static B: u8; }",
      "extern { #![link(name = \"m\")] }",
      // modules, uses, macros
      "use a::b::{c, d as e, self, f::*};", "pub use ::std::io;", "use {a, b::c};", "use a as _;", "use super::*;",
      "mod m;", "pub mod m { #![allow(x)] fn f() {} mod n {} }", "unsafe mod m {}",
      "extern crate a;", "extern crate a as b;", "extern crate self as c;", "pub extern crate std;",
      "macro_rules! m { () => {}; }", "macro_rules! m ( () => {} );", "m!();", "m! { x }", "a::b![x];",
      "type A<T> = B where T: C;", "type A<T> where T: C = B;",
      "impl X for Y { type Item<'a> = &'a T where Self: 'a; }", "trait X { type Item<'a>: Clone where Self: 'a; type D = u8 where Self: Sized; }",
      // kept as written
      "macro m($x:expr) { $x }", "fn f();", "static X: u8;", "type A: B;",
  };
  // A failed comparison does not stop the loop, and the streamed text names the case, so one run
  // lists all the broken forms.
  for (const char* c : cases) EXPECT_EQ(roundtrip<Item>(c), "") << c;
}

// An item without a node of its own is held as a TokenStream alternative of the variant. These
// checks fix the border between the two, which a round trip cannot show because both print the
// same tokens.
TEST(ItemParse, VerbatimOnlyForFormsWithoutNodes) {
  EXPECT_TRUE(syntax::holds_alternative<TokenStream>(parse_text<Item>("fn f();").value));
  EXPECT_TRUE(syntax::holds_alternative<ItemFn>(parse_text<Item>("fn f() {}").value));
  EXPECT_TRUE(syntax::holds_alternative<ItemMacro>(parse_text<Item>("macro_rules! m {}").value));
  // `union` is a keyword by position only: followed by a name it starts a data type, while
  // `union!` is an ordinary macro call.
  EXPECT_TRUE(syntax::holds_alternative<ItemUnion>(parse_text<Item>("union U { a: u8 }").value));
  EXPECT_TRUE(syntax::holds_alternative<ItemMacro>(parse_text<Item>("union! {}").value));
  EXPECT_TRUE(syntax::holds_alternative<ItemTraitAlias>(parse_text<Item>("trait A = B;").value));
  // Edition 2015 trait methods may leave out parameter patterns.
  auto trait_ = syntax::get<ItemTrait>(parse_text<Item>("trait T { fn f(u8, &str) -> u8; fn g(&self, Vec<u8>) {} fn h(x: u8); }").value);
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(trait_.items.size(), 3u);
  EXPECT_TRUE(syntax::holds_alternative<TokenStream>(trait_.items[0].value));
  // One parameter without a pattern turns the whole method into tokens, even with a receiver and a
  // body. The third method names its parameter and gets a node, so the choice is made per method
  // and not per trait.
  EXPECT_TRUE(syntax::holds_alternative<TokenStream>(trait_.items[1].value));
  EXPECT_TRUE(syntax::holds_alternative<TraitItemFn>(trait_.items[2].value));
  EXPECT_EQ(roundtrip<Item>("trait T { fn f(u8, &str) -> u8; fn g(&self, Vec<u8>) {} }"), "");
  // Outside a trait the short form is an error: `u8` is read as a pattern and the parentheses end
  // where the `:` should follow. Running out of tokens inside a group is reported at the group,
  // here the `(` at column 4.
  EXPECT_EQ(error_of<Item>("fn f(u8) {}"), "unexpected end of input, expected `:` @ 1:4");
}

// The compiler accepts a static with a value and a function with a body inside an extern block and
// hands them to attribute macros (the block's converter reads static strings from them).
TEST(ItemParse, ForeignItemsWithValuesOrBodiesAreKeptAsWritten) {
  auto block = syntax::get<ItemForeignMod>(
      parse_text<Item>(R"(extern "C" { #[a] pub static S: JsString = "text"; fn f() { g() } static T: u8; fn h(); })").value);
  // Falling back to tokens must not swallow the items that follow, so the count is checked before
  // the kinds.
  ASSERT_EQ(block.items.size(), 4u);
  EXPECT_TRUE(syntax::holds_alternative<TokenStream>(block.items[0].value));
  EXPECT_TRUE(syntax::holds_alternative<TokenStream>(block.items[1].value));
  EXPECT_TRUE(syntax::holds_alternative<ForeignItemStatic>(block.items[2].value));
  EXPECT_TRUE(syntax::holds_alternative<ForeignItemFn>(block.items[3].value));
  // The kept tokens include the attribute and the visibility, which come before the point where
  // the `=` shows that no node fits. Both sides are printed, so differing blanks and spans play no
  // part.
  EXPECT_EQ(print(syntax::get<TokenStream>(block.items[0].value)), print(lex(R"(#[a] pub static S: JsString = "text";)")));
  EXPECT_EQ(roundtrip<Item>(R"(extern "C" { static S: u8 = 1 + 2; fn f() {} })"), "");
  // Although the value ends up as plain tokens, it still has to parse as an expression. Here the
  // `;` at column 28 stands where one should begin.
  EXPECT_EQ(error_of<Item>(R"(extern "C" { static S: u8 = ; })"), "expected expression @ 1:28");
}

struct ReceiverCase {
  const char* text;
  // Tells whether `&` stands before `self` itself. In `mut self: Pin<&mut Self>` the `&` belongs
  // to the type, so this is false.
  bool reference;
  // True for a `mut` in front of `self`, with or without a reference: both `mut self` and `&'a mut
  // self` count.
  bool mutability;
  bool typed;
};

TEST(ItemParse, Receivers) {
  const ReceiverCase cases[] = {
      {"fn f(self) {}", false, false, false},       {"fn f(mut self) {}", false, true, false},
      {"fn f(&self) {}", true, false, false},       {"fn f(&'a mut self) {}", true, true, false},
      {"fn f(self: Box<Self>) {}", false, false, true}, {"fn f(mut self: Pin<&mut Self>) {}", false, true, true},
  };
  for (const auto& c : cases) {
    ImplItemFn f = parse_text<ImplItemFn>(c.text);
    const Receiver* r = f.sig.receiver();
    // A null result means that no receiver was found. The test has to end here, because the next
    // checks dereference the pointer.
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(r->reference.has_value(), c.reference) << c.text;
    EXPECT_EQ(r->mutability.has_value(), c.mutability) << c.text;
    EXPECT_EQ(r->ty.has_value(), c.typed) << c.text;
  }
  // The name must be exactly `self`; `self_` is an ordinary parameter and gives null.
  EXPECT_EQ(parse_text<ImplItemFn>("fn f(self_: u8) {}").sig.receiver(), nullptr);
}

// A parameter's pattern is parsed once ahead (for the `pat: ...` and `pat:` checks) and then taken,
// or parsed anew where that parse counted chain links; each form must come out the same either way.
TEST(ItemParse, ParametersAndVariadics) {
  struct Case {
    const char* text;
    // Number of ordinary parameters. The variadic part is stored apart, so `a: u8, args: ...`
    // counts as 1.
    size_t inputs;
    bool variadic_pattern;  // `args: ...` rather than `...` or none
  };
  const Case cases[] = {
      {"fn f(a: u8, (b, c): (u8, u8), S { x, .. }: S, #[a] mut d: u8, &e: &u8) {}", 5, false},
      {"fn f(X::<{ a.b.c() }>: u8, y: [u8; a.b.c]) {}", 2, false},  // links counted ahead
      {"unsafe extern \"C\" fn f(a: u8, args: ...) {}", 1, true},
      {"unsafe extern \"C\" fn f(a: u8, ...) {}", 1, false},
      {"unsafe extern \"C\" fn f(a: u8, #[a] args: ...,) {}", 1, true},
      {"unsafe extern \"C\" fn f(X::<{ a.b }>: u8, x: ...) {}", 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<Item>(c.text), "") << c.text;
    Item item = parse_text<Item>(c.text);
    // A reference into `item`, which therefore has to stay a named local for as long as `sig` is
    // used.
    const auto& sig = syntax::get<ItemFn>(item.value).sig;
    EXPECT_EQ(sig.inputs.size(), c.inputs) << c.text;
    // A plain `...` sets `variadic` but leaves its pattern empty, and a function without one has
    // neither. Testing `variadic` first keeps the second access valid in that last case.
    EXPECT_EQ(sig.variadic && sig.variadic->pat, c.variadic_pattern) << c.text;
  }
  // Edition 2015 trait methods: parameters without patterns.
  EXPECT_EQ(roundtrip<Item>("trait T { fn f(u8, x: u16, &'a str, (a, b): P); }"), "");
  // The pattern `1` ends before the `+` at column 14, where the `:` was due. A type after `...` is
  // refused at its colon, column 15. In `fn f(a, b: u8)` the comma at column 6 takes the place of
  // the missing `:`.
  const struct {
    const char* text;
    const char* error;
  } errors[] = {
      {"fn f(x: u8, 1 + 2: u8) {}", "expected `:` @ 1:14"},
      {"fn f(x: u8, ...: u8) {}", "unexpected token @ 1:15"},
      {"fn f(a, b: u8) {}", "expected `:` @ 1:6"},
  };
  for (const auto& e : errors) EXPECT_EQ(error_of<Item>(e.text), e.error) << e.text;
}

TEST(ItemParse, MethodOnItsOwn) {
  const char* text = "#[korvex(js_name = x)] pub async unsafe fn method<T>(&mut self, a: T) -> Result<(), E> where T: Copy { #![inner] self.x = a; }";
  EXPECT_EQ(roundtrip<ImplItemFn>(text), "");
  ImplItemFn f = parse_text<ImplItemFn>(text);
  EXPECT_EQ(f.sig.ident, "method");
  // The receiver is one of the inputs, so `&mut self` and `a` make 2.
  EXPECT_EQ(f.sig.inputs.size(), 2u);
  ASSERT_TRUE(f.sig.generics.where_clause);
  // The inner attribute is moved out of the statements and into the block. That is why the printed
  // statements below begin at `self`.
  EXPECT_EQ(f.block->attrs.size(), 1u);
  EXPECT_EQ(print(f.block->stmts), "self . x = a ;");
  // The error points to the start of the method, not to the `;`, since it is raised about the item
  // as a whole.
  EXPECT_EQ(error_of<ImplItemFn>("fn f();"), "expected a method with a body @ 1:0");
}

TEST(ItemParse, StructAndFieldsOnTheirOwn) {
  ItemStruct s = parse_text<ItemStruct>("#[derive(Debug)] pub struct P { pub x: u8, #[a] y: String }");
  // Refers into `s` and is valid only while `s` lives.
  auto& named = syntax::get<FieldsNamed>(s.fields.value);
  ASSERT_EQ(named.named.size(), 2u);
  EXPECT_EQ(*named.named[1].ident, "y");
  EXPECT_EQ(named.named[1].attrs.size(), 1u);
  EXPECT_EQ(error_of<ItemStruct>("enum E {}"), "expected a struct @ 1:0");
  // Whether a name is required depends on the surrounding struct, so the caller chooses between
  // the two field parsers.
  EXPECT_EQ(testing::roundtrip_with<Field>("#[a] pub(crate) x: Vec<u8>", Field::parse_named), "");
  // The parentheses after `pub` are the tuple type of the field here, unlike those of
  // `pub(crate)`, which belong to the visibility.
  EXPECT_EQ(testing::roundtrip_with<Field>("pub (u8, u16)", Field::parse_unnamed), "");
}

TEST(ItemParse, WherePredicateOnItsOwn) { EXPECT_EQ(roundtrip<WherePredicate>("for<'a> T: Fn(&'a u8) + Send"), ""); }

TEST(ItemParse, FileWithInnerAttributesAndDocComments) {
  const char* text = "#![no_std]\n//! crate docs\n/// item docs\npub fn f() {}\nmod m;\n";
  EXPECT_EQ(roundtrip<File>(text), "");
  File f = parse_text<File>(text);
  // `#![no_std]` and the `//!` line both belong to the file. The `///` line after them is an outer
  // attribute and goes to `f`.
  EXPECT_EQ(f.attrs.size(), 2u);
  ASSERT_EQ(f.items.size(), 2u);
  EXPECT_EQ(syntax::get<ItemFn>(f.items[0].value).attrs.size(), 1u);
}

// The place of an end-of-input error depends on where the tokens ran out: `struct S { a }` runs
// out inside the braces and names the `{` at column 9, while `struct S` runs out at the top level
// and gets `call_site`.
TEST(ItemErrors, MalformedInputGivesSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected item @ call_site"},
      {"let x = 1;", "expected item @ 1:0"},
      {"fn () {}", "expected identifier @ 1:3"},
      {"fn f(x) {}", "unexpected end of input, expected `:` @ 1:4"},
      {"fn f() -> {}", "expected type @ 1:10"},
      {"struct S { a }", "unexpected end of input, expected `:` @ 1:9"},
      {"struct S", "unexpected end of input, expected one of: `where`, `{`, `(`, `;` @ call_site"},
      {"enum E { pub A }", "visibility is not permitted on an enum variant @ 1:9"},
      {"impl !S {}", "expected `for` @ 1:8"},
      {"pub impl S {}", "visibility is not permitted on an `impl` @ 1:4"},
      {"use a::;", "expected identifier @ 1:7"},
      {"mod m", "unexpected end of input, expected `{` @ call_site"},
      {"impl S { let x = 1; }", "expected `fn`, `const`, `type` or a macro invocation @ 1:9"},
      {"m!()", "unexpected end of input, expected `;` @ call_site"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Item>(c.text), c.error) << c.text;
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "mod m { ";
  // The closing braces are needed: without them the lexer would raise an unclosed delimiter error
  // before the item parser ever saw the nesting.
  deep += std::string(300, '}');
  EXPECT_NE(error_of<Item>(deep).find("recursion limit reached"), std::string::npos);
}

// Parses the statements of every block, as deeply as they go.
class StmtWalker : public Visitor {
 public:
  // A block holds its statements as tokens until `parse_stmts` is called, so parsing a file does
  // not yet find errors inside function bodies. Visiting each parsed statement leads back here for
  // nested blocks, and a syntax error leaves through the caller of the walk.
  void visit_block(const Block& block) override {
    Visitor::visit_block(block);
    for (const Stmt& s : block.parse_stmts()) visit_stmt(s);
  }
};

TEST(ItemErrors, DamagedSourceGivesErrorsNotCrashes) {
  // Every one-character deletion of this file either parses or raises a syntax error; nothing else
  // (an `Abort`, a standard exception, a crash) may come out.
  const std::string text = R"(#![allow(x)]
use a::{b as c, d::*};
pub(crate) struct S<'a, T: Copy = u8>(pub &'a T, [u8; 4]) where T: Clone;
enum E { A = 1 << 2, B(u8), C { x: S<'static> } }
impl<T> Tr for S<T> { type X = u8; fn f(&mut self, (a, b): (u8, u8), ...) -> Option<u8> {
  let v: Vec<_> = (0..a).map(|x| x * 2).collect::<Vec<_>>();
  match self.0.1 { Some(ref mut y @ 1..=9) | None if a > b => { y += 1; } _ => return None, }
  'o: for (i, x) in v.iter().enumerate() { if let [first, .., last] = &v[..] && i != 0 { break 'o; } }
  S { a, b: -1, ..s }.x?.await; unsafe { *p = &raw const q as usize; } m![1; 2]
} }
extern "C" { fn g(x: u8, ...); static mut Z: u8; }
)";
  // The undamaged text has to pass first. Otherwise the deletions below would mostly repeat one
  // error that was there from the start.
  ASSERT_NO_THROW(StmtWalker().visit_file(parse_all<File>(lex(text, "t.rs"))));
  size_t parsed = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string damaged = text;
    damaged.erase(i, 1);
    TokenStream tokens;
    // Lexing has its own handler because a deletion can already break the tokens, for example when
    // a closing brace goes. Such a position counts as handled and is skipped.
    try {
      tokens = lex(damaged, "t.rs");
    } catch (const Error&) {
      continue;
    }
    try {
      File file = parse_all<File>(tokens);
      StmtWalker().visit_file(file);
      // Reached only when both the file and the statements of its blocks were accepted.
      ++parsed;
    } catch (const Error&) {
    } catch (const std::exception& e) {
      // Recorded without leaving the loop, so one run reports each position that fails in this
      // way.
      ADD_FAILURE() << "deleting character " << i << ": " << e.what();
    }
  }
  // Guards against a parser that rejects everything, which would satisfy the loop without testing
  // much. Deleting one letter of `allow`, for instance, still leaves a valid file.
  EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace syntax
