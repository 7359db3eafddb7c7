// Generics: parameter lists, bounds and where clauses round-trip; malformed ones give spanned errors.
#include "syntax/generics.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "syntax/expr.h"
#include "syntax/ty.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::parse_text;
using testing::roundtrip;

// `roundtrip` yields an empty string when the text survives parsing and printing. Cases such as
// `<T: A +>` and `<'a:>` need the tree to remember a written `+` or `:` that has nothing after it.
TEST(GenericsParse, RoundTripsParameterLists) {
  const char* cases[] = {
      "<>",
      "<T>",
      "<'a, 'b: 'a + 'c, T: 'a + Clone, U = u8, const N: usize, const M: u8 = 3>",
      "<T: ?Sized + for<'x> Fn(&'x u8) -> u8>",
      "<#[cfg(x)] T, #[a] 'a, #[b] const N: usize>",
      "<T: Iterator<Item = u8>,>",
      "<T: (Clone) + (?Sized)>",
      "<T: ~const Drop, U: const Tr + async Fn()>",
      "<const N: usize = { 1 + 2 }, const M: i8 = -1, const K: bool = true, const J: usize = L>",
      "<T: A +>",
      "<'a:>",
  };
  for (const char* text : cases) EXPECT_EQ(roundtrip<Generics>(text), "") << text;
}

TEST(GenericsParse, RoundTripsWhereClauses) {
  const char* cases[] = {
      "where",
      "where T: Clone",
      "where T: Clone, 'a: 'b + 'c,",
      "where for<'a> &'a T: IntoIterator<Item = &'a u8>, Vec<T>: Send",
      "where T::Assoc: Tr<'static> + 'static, <T as Tr>::X: ?Sized",
      "where Self: Sized",
      "where F: FnOnce() -> Result<(), E> + Send + 'static",
      "where T: use<'a>",
  };
  for (const char* text : cases) EXPECT_EQ(roundtrip<WhereClause>(text), "") << text;
  // A where clause ends before the body.
  auto parse = [](ParseStream& in) {
    // The clause must stop at the `{` after its trailing comma instead of trying another
    // predicate. Taking the group here shows that it was left in the stream.
    auto wc = WhereClause::parse(in);
    in.parse_token_tree();
    return wc;
  };
  EXPECT_EQ(parse_all_with(testing::toks("where T: A, {}"), parse).predicates.size(), 1u);
}

TEST(GenericsParse, BoundKinds) {
  Generics g = parse_text<Generics>("<T: 'a + Clone + use<T> + ~const D>");
  const auto& bounds = syntax::get<TypeParam>(g.params[0].value).bounds;
  std::string kinds;
  // Picks a letter by the number of the variant's alternative: 0 gives T, 1 gives L, 2 gives P and
  // 3 gives V. `'a` is alternative 1, `Clone` 0, `use<T>` 2 and `~const D` 3, hence LTPV.
  // Reordering the alternatives changes the letters.
  for (const auto& b : bounds) kinds += "TLPV"[b.value.index()];
  EXPECT_EQ(kinds, "LTPV");
}

TEST(GenericsParse, ConstDefaultsAreRestrictedExpressions) {
  // A literal, `-` literal, a block or an identifier; anything longer needs braces.
  Generics g = parse_text<Generics>("<const A: u8 = 3, const B: i8 = -1, const C: usize = { N + 1 }, const D: usize = L>");
  std::vector<bool> kinds;
  for (const auto& p : g.params) {
    const Expr& e = *syntax::get<ConstParam>(p.value).default_value.value();
    kinds.push_back(syntax::holds_alternative<ExprLit>(e.value) || syntax::holds_alternative<ExprUnary>(e.value) ||
                    syntax::holds_alternative<ExprBlock>(e.value) || syntax::holds_alternative<ExprPath>(e.value));
  }
  EXPECT_EQ(kinds, std::vector<bool>(4, true));
  EXPECT_TRUE(syntax::holds_alternative<ExprBlock>(syntax::get<ConstParam>(g.params[2].value).default_value.value()->value));
  // The default ends after the literal `1`, so the error sits on the `+` at column 20. In the next
  // case the identifier `a` is taken alone and column 19 is the `::` after it.
  EXPECT_EQ(error_of<Generics>("<const N: usize = 1 + 2>"), "expected `,` or `>` @ 1:20");
  EXPECT_EQ(error_of<Generics>("<const N: usize = a::B>"), "expected `,` or `>` @ 1:19");
}

// Where the top-level input simply ends, no token is left to point at and the error is placed at
// `call_site`. Otherwise the column, counted from 0, is that of the offending token: in `<T U>` it
// is `U` at 3.
TEST(GenericsParse, MalformedGenericsGiveSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<T", "unexpected end of input, expected `,` or `>` @ call_site"},
      {"<1>", "expected one of: lifetime, identifier, `const` @ 1:1"},
      {"<T U>", "expected `,` or `>` @ 1:3"},
      {"<const N>", "expected `:` @ 1:8"},
      {"<const N: usize = +>", "expected one of: literal, `{`, identifier, `-` @ 1:18"},
      {"<T: 3>", "expected one of: lifetime, identifier, `?`, `(` @ 1:4"},
      {"<'a: T>", "expected lifetime @ 1:5"},
      {"<fn>", "expected one of: lifetime, identifier, `const` @ 1:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Generics>(c.text), c.error) << c.text;
  EXPECT_EQ(error_of<WhereClause>("where T Clone"), "expected `:` @ 1:8");
}

TEST(GenericsEq, IgnoresSpansAndNothingElse) {
  // The two sides differ in blanks and in file name, so their spans differ while their tokens
  // agree.
  EXPECT_TRUE(parse_text<Generics>("<'a, T: Clone>") == parse_all<Generics>(lex(" < 'a ,  T : Clone > ", "x.rs")));
  EXPECT_FALSE(parse_text<Generics>("<T: A>") == parse_text<Generics>("<T: ?A>"));
  // A trailing comma makes two lists unequal, although both hold one parameter.
  EXPECT_FALSE(parse_text<Generics>("<T>") == parse_text<Generics>("<T,>"));
  EXPECT_FALSE(parse_text<Generics>("<T = u8>") == parse_text<Generics>("<T>"));
  EXPECT_FALSE(parse_text<Generics>("<#[a] T>") == parse_text<Generics>("<T>"));
  EXPECT_FALSE(parse_text<WhereClause>("where T: A") == parse_text<WhereClause>("where for<'a> T: A"));
}

}  // namespace
}  // namespace syntax
