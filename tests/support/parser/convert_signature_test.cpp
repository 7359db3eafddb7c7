// Tests of signature conversion in the method and import positions (the free position is covered
// through the free-function path): receivers, `Self` replacement, generics per position, parameter
// attribute pairing, and that the caller's signature is left as written.
#include "support/parser/function.h"

#include <gtest/gtest.h>

#include "tests/support/parser/convert_describe.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::run_at;
using testing::toks;

// The receiver is returned apart from the function, so it gets its own text. An empty optional
// reads "none", which keeps a function without a receiver distinct from one that takes `self` by
// value; the final "?" is reached only by a value outside the three enumerators.
const char* receiver_text(const std::optional<ast::SelfKind>& kind) {
  if (!kind) return "none";
  switch (*kind) {
    case ast::SelfKind::ByValue: return "by_value";
    case ast::SelfKind::ByRef: return "by_ref";
    case ast::SelfKind::ByMutRef: return "by_mut_ref";
  }
  return "?";
}

// The function and the receiver kind, or the error. `Foo` is the class in the impl position.
std::string convert_sig(const char* sig_text, FunctionPosition::Kind kind, const char* args = "",
                        std::optional<std::vector<FnArgAttrs>> arg_attrs = std::nullopt) {
  // Clears the argument bookkeeping that calls share. When function_from_decl throws, check_used
  // below is skipped, so the next call must not start from what the failed one left behind.
  reset_attrs_used();
  return run_at([&] {
    const syntax::Ident class_ident("Foo", syntax::Span::call_site());
    // Only the impl position is given the class, the name that replaces `Self`. The extern
    // position has none, so `Self` stays as written there.
    FunctionPosition position = kind == FunctionPosition::Kind::Impl   ? FunctionPosition::impl(class_ident)
                                : kind == FunctionPosition::Kind::Free ? FunctionPosition::free()
                                                                       : FunctionPosition::extern_();
    KorvexAttrs attrs = syntax::parse_all<KorvexAttrs>(testing::attr_toks(args));
    auto sig = syntax::parse_all<syntax::Signature>(toks(sig_text));
    auto [function, receiver] = function_from_decl(sig.ident, attrs, sig, {}, {}, position, std::move(arg_attrs));
    KorvexAttrs::check_used(std::move(attrs));
    return testing::describe(function) + " self=" + receiver_text(receiver);
  });
}

using K = FunctionPosition::Kind;

TEST(FunctionFromDecl, MethodsAndImports) {
  struct Case {
    const char* sig;
    K kind;
    const char* expected;
  };
  // The receiver kind follows the written type: `&self` and `self: &Self` are both by_ref, while
  // `Box<Self>` and the parenthesised `(&Self)` count as by_value. Error positions are checked
  // too: in `fn f(&self)` the `&` is at column 5 and the message points at column 6, the `self`
  // itself.
  const Case cases[] = {
      {"fn f(&self, other: Self) -> Option<Self>", K::Impl, "f(other: Foo) -> Option < Foo > self=by_ref"},
      {"fn f(self: &mut Self)", K::Impl, "f() self=by_mut_ref"},
      {"fn f(&'a mut self)", K::Impl, "f() self=by_mut_ref"},
      {"fn f(self: &'a Self)", K::Impl, "f() self=by_ref"},
      {"fn f(mut self)", K::Impl, "f() self=by_value"},
      {"fn f(self: Box<Self>)", K::Impl, "f() self=by_value"},
      {"fn f(self: (&Self))", K::Impl, "f() self=by_value"},
      {"fn new() -> Self", K::Impl, "new() -> Foo self=none"},
      // Everywhere in the type, but not inside a macro's tokens.
      {"fn f(a: &[(Self, fn(Self) -> Vec<Self>)], b: m!(Self))", K::Impl,
       "f(a: & [(Foo , fn (Foo) -> Vec < Foo >)], b: m ! (Self)) self=none"},
      {"fn f(a: Self) -> Self", K::Extern, "f(a: Self) -> Self self=none"},
      {"fn f<T>(a: T)", K::Extern, "f(a: T) self=none"},
      {"fn f<'a>(&'a self)", K::Impl, "error: can't #[korvex] functions with lifetime or type parameters @ t.rs:1:4"},
      {"fn f(&self)", K::Extern,
       "error: the `self` argument is not allowed for `extern` functions.\n\nDid you perhaps mean `this`? For more "
       "information on importing JavaScript functions, see:\n @ t.rs:1:6"},
      {"fn f(a: u8, ...)", K::Extern, "error: can't #[korvex] variadic functions @ t.rs:1:12"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_sig(c.sig, c.kind), c.expected) << c.sig;
}

TEST(FunctionFromDecl, NamesInOtherPositions) {
  // Computed keys pass outside the free position; `setter` prefixes a `js_name` value.
  EXPECT_EQ(convert_sig("fn f()", K::Impl, "js_name = \"[Symbol.iterator]\""), "[Symbol.iterator]() self=none");
  EXPECT_EQ(convert_sig("fn f()", K::Extern, "setter, js_name = x"), "set_x() self=none");
  // The prefix is not doubled: without a js_name, `setter` leaves the Rust name `set_x` as it is,
  // whereas the case above turns `x` into `set_x`.
  EXPECT_EQ(convert_sig("fn set_x()", K::Impl, "setter"), "set_x() self=none");
  // The raw prefix is Rust syntax only and must not reach the JavaScript name.
  EXPECT_EQ(convert_sig("fn r#type()", K::Impl), "type() self=none");
}

TEST(FunctionFromDecl, ParameterAttributesPairing) {
  FnArgAttrs named;
  named.js_name = "x";
  named.slice_to_array = true;
  // Receivers take no entry; missing entries are defaults, extra ones ignored.
  EXPECT_EQ(convert_sig("fn f(&self, a: u8, b: u8)", K::Impl, "", std::vector<FnArgAttrs>{named}),
            "f(a: u8 {name=x slice}, b: u8) self=by_ref");
  // Pairing goes by index: the default entry belongs to `a`, and `named` at index 1 has no
  // parameter left, so neither its name nor its slice flag shows up.
  EXPECT_EQ(convert_sig("fn f(a: u8)", K::Extern, "", std::vector<FnArgAttrs>{FnArgAttrs{}, named}),
            "f(a: u8) self=none");
}

TEST(FunctionFromDecl, CallerSignatureUnchanged) {
  reset_attrs_used();
  const syntax::Ident class_ident("Foo", syntax::Span::call_site());
  KorvexAttrs attrs;
  const auto sig = syntax::parse_all<syntax::Signature>(toks("fn f(&self, class: Self) -> Self"));
  auto [function, receiver] = function_from_decl(sig.ident, attrs, sig, {}, {}, FunctionPosition::impl(class_ident), {});
  KorvexAttrs::check_used(std::move(attrs));
  EXPECT_EQ(testing::text(sig), "fn f (& self , class : Self) -> Self");
  // The receiver is not among the arguments, so `class` is argument 0. As a JavaScript reserved
  // word it gains an underscore, and `Self` becomes `Foo`, both in the returned function only.
  EXPECT_EQ(testing::describe(function), "f(_class: Foo) -> Foo");
  // The renamed parameter keeps the old identifier's span.
  const auto& pat = syntax::get<syntax::PatIdent>(function.arguments.at(0).pat_type.pat->value);
  EXPECT_EQ(testing::at(pat.ident.span()), "t.rs:1:12");
}

TEST(OperationKind, LastPresentInFixedOrderWins) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // Written order has no say: `setter, getter` gives setter, and the deleter wins although it is
  // written first.
  const Case cases[] = {
      {"", "regular"},
      {"getter = x", "getter(x)"},
      {"setter, getter", "setter()"},
      {"indexing_deleter, indexing_setter, indexing_getter, this", "indexing_deleter"},
      {"r#this", "this"},
  };
  for (const Case& c : cases) {
    reset_attrs_used();
    KorvexAttrs attrs = syntax::parse_all<KorvexAttrs>(toks(c.args));
    EXPECT_EQ(testing::describe(operation_kind(attrs)), c.expected) << c.args;
    // Arguments that lose must be marked as used too, or a valid combination would leave entries
    // that look unread.
    for (const auto& entry : attrs.attrs) EXPECT_TRUE(entry.used) << c.args;
    KorvexAttrs::check_used(std::move(attrs));
  }
}

}  // namespace
}  // namespace parser
