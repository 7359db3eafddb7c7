// Types: every form parses and prints back to exactly its tokens; malformed types give spanned
// errors; constructed types print canonical tokens; deep nesting is refused, not a crash.
#include "syntax/ty.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::parse_text;
using testing::roundtrip;

// The helper catches any parse error and returns it as text, so one bad form is reported and the
// rest still run. An empty string means that the printed trees match the lexed ones in kind,
// delimiter, text and span, so a dropped trailing comma, as in `(A, B,)`, fails with a size
// mismatch.
TEST(TypeParse, RoundTripsEveryForm) {
  const char* cases[] = {
      "u8",
      "::std::vec::Vec<T>",
      "Vec<'a, T, 3, { N + 1 }, -1, Item = u8, Item<'b> = T, Item: Clone + 'a, N = 3>",
      "HashMap<K, Vec<Option<Box<V>>>>",
      "Self",
      "self::a::B",
      "super::B",
      "crate::B",
      "r#type",
      "<T as Trait>::Assoc",
      "<T as ::a::Trait<u8>>::Assoc::More",
      "<T>::Assoc",
      "<Vec<T> as IntoIterator>::Item",
      "&'a mut T",
      "&T",
      "&&T",
      "& 'static str",
      "*const T",
      "*mut [u8]",
      "[u8]",
      "[u8; 4]",
      "[[u8; N]; { N * 2 }]",
      "()",
      "(T,)",
      "(A, B)",
      "(A, B,)",
      "(T)",
      "!",
      "_",
      "fn()",
      "fn(u8) -> u8",
      "unsafe extern \"C\" fn(a: u8, _: u16, ...) -> !",
      "extern fn(#[attr] x: u8)",
      "extern \"C\" fn(u8, args: ...)",
      "for<'a> fn(&'a u8) -> &'a u8",
      "impl Trait",
      "impl Iterator<Item = u8> + Send + 'a",
      "impl Fn(u8) -> u8 + use<'a, T>",
      "impl ?Sized + for<'a> Tr<'a>",
      "dyn Trait",
      "dyn for<'a> Fn(&'a u8) + Send",
      "dyn (Trait) + Send",
      "dyn ~const Drop + Send",
      "Trait + Send",
      "Box<dyn Fn(u8) -> Box<dyn Fn()> + 'static>",
      "ty!(a b c)",
      "a::ty![]",
      "Option<fn(u8) -> u8>",
      "Foo<'_>",
  };
  for (const char* text : cases) EXPECT_EQ(roundtrip<Type>(text), "") << text;
}

// The numbers are positions in the list of alternatives of `Type::value`, so adding or reordering
// an alternative shifts them. The close calls are `(A)`, which is 7, against the tuples `()` and
// `(A,)`, which are 13, and a bare `A + B`, which shares 12 with `dyn A`, while `a::B` alone is a
// path, 8. Index 2 is checked in the invisible-group test.
TEST(TypeParse, ChoosesTheRightForm) {
  struct Case {
    const char* text;
    size_t alternative;
  } cases[] = {
      {"[u8; 4]", 0}, {"fn()", 1},  {"impl A", 3},  {"_", 4},      {"m!()", 5},     {"!", 6},
      {"(A)", 7},     {"a::B", 8},  {"*const T", 9}, {"&T", 10},    {"[T]", 11},     {"dyn A", 12},
      {"A + B", 12},  {"()", 13},   {"(A,)", 13},  {"for<'a> Fn(&'a u8)", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_text<Type>(c.text).value.index(), c.alternative) << c.text;
}

TEST(TypeParse, PlusBindsOnlyWhereAllowed) {
  // `&dyn A + B` is a reference to `dyn A` followed by `+ B`, which the whole-input parse refuses.
  EXPECT_EQ(error_of<Type>("&dyn A + B"), "unexpected token @ 1:7");
  // `fn() -> A + B`: the return type takes no bounds.
  EXPECT_EQ(error_of<Type>("fn() -> A + B"), "unexpected token @ 1:10");
  // Inside angle brackets the `+` belongs to the argument, so the one argument is a trait object
  // with two bounds. The references below point into `ty`, which must outlive them; each `get`
  // also checks the alternative, since it aborts on any other.
  auto ty = parse_text<Type>("Box<dyn A + B>");
  auto& seg = syntax::get<TypePath>(ty.value).path.segments[0];
  auto& args = syntax::get<AngleBracketedGenericArguments>(seg.arguments.value).args;
  auto& object = syntax::get<TypeTraitObject>(syntax::get<Box<Type>>(args[0].value)->value);
  EXPECT_EQ(object.bounds.size(), 2u);
}

TEST(TypeParse, InvisibleGroupIsATypeUnlessAPathContinues) {
  // The group is built by hand around lexed tokens. If the node forgot it and printed only its
  // contents, the comparison would see one tree against the four of `Vec<u8>`.
  TokenStream grouped{Group(Delimiter::None, testing::toks("Vec<u8>"))};
  Type ty = parse_all<Type>(grouped);
  EXPECT_EQ(ty.value.index(), 2u);  // TypeGroup
  EXPECT_EQ(testing::diff_exact(grouped, to_token_stream(ty)), "");

  TokenStream assoc{Group(Delimiter::None, testing::toks("T"))};
  assoc.extend(testing::toks("::Output"));
  // The group now stands for the first segment and `Output` is the second, hence two segments.
  Type path = parse_all<Type>(assoc);
  EXPECT_EQ(syntax::get<TypePath>(path.value).path.segments.size(), 2u);
}

// Lines count from 1 and columns from 0. Running out of input inside a delimited group is reported
// at its opening delimiter, as for `[u8; ]`; running out at the top level has no source position,
// so the span prints as `call_site`. In `a::fn` the path ends after `a`, and the leftover `::` at
// column 1 is what gets refused.
TEST(TypeParse, MalformedTypesGiveSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "unexpected end of input, expected type @ call_site"},
      {"+", "expected type @ 1:0"},
      {"*T", "expected `const` or `mut` @ 1:1"},
      {"[u8; ]", "unexpected end of input, expected expression @ 1:0"},
      {"[u8 4]", "unexpected token @ 1:4"},
      {"Vec<u8", "unexpected end of input, expected `,` or `>` @ call_site"},
      {"Vec<u8 u16>", "expected `,` or `>` @ 1:7"},
      {"(A B)", "expected `,` @ 1:3"},
      {"fn(u8", "this file contains an unclosed delimiter @ 1:2"},
      {"fn(..., u8)", "unexpected token @ 1:8"},
      {"&'a 'b T", "expected type @ 1:4"},
      {"<T as>::X", "expected identifier @ 1:5"},
      {"<T>", "unexpected end of input, expected `::` @ call_site"},
      {"a::fn", "unexpected token @ 1:1"},
      {"impl", "unexpected end of input, expected one of: lifetime, identifier, `?`, `(` @ call_site"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = error_of<Type>(c.text);
    } catch (const Error& e) {
      got = std::string(e.what()) + " @ " + testing::where(e.span());  // a lexer error
    }
    EXPECT_EQ(got, c.error) << c.text;
  }
}

TEST(TypeParse, DeepNestingIsRefused) {
  for (const char* open : {"&", "[", "(", "Vec<", "*const ", "fn() -> ", "dyn Fn() -> "}) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += open;
    text += "T";
    // Forms that open a bracket need their closers, otherwise the text would be refused for being
    // unbalanced and the test would pass without reaching the depth. Prefix forms such as `&` need
    // none.
    std::string close = std::string(open) == "[" ? "]" : std::string(open) == "(" ? ")" : std::string(open) == "Vec<" ? ">" : "";
    for (int i = 0; i < 2000; ++i) text += close;
    std::string got;
    try {
      got = error_of<Type>(text);
    } catch (const Error& e) {
      got = e.what();  // the lexer's own nesting limit
    }
    EXPECT_NE(got, "no error") << open;
  }
}

TEST(TypeParse, NestingCostsLinearTime) {
  // Forms that a parser could try twice per level (generic arguments that might be bindings, binders
  // that might start a function type) must not take exponential time.
  std::string args, binders, close;
  // Only the `=` after `C<D>` shows that it names a binding and is not a type argument. Parsing
  // each level twice would cost about 2^40 steps at this depth, so a regression shows as a test
  // that does not finish.
  for (int i = 0; i < 40; ++i) {
    args += "A<B, C<D> = ";
    binders += "for<T = ";
    close += "> fn()";
  }
  args += "u8";
  for (int i = 0; i < 40; ++i) args += ">";
  EXPECT_EQ(roundtrip<Type>(args), "");
  EXPECT_EQ(roundtrip<Type>(binders + "u8" + close), "");
}

TEST(TypePrint, ConstructedNodesPrintCanonicalTokens) {
  Span s = Span::call_site();
  Type inner{TypePath{std::nullopt, Path::from_ident(Ident("u8", s))}};
  Type slice{TypeSlice{Bracket{}, Box<Type>(inner)}};
  Type reference{TypeReference{Token<Tok::And>(), Lifetime("a", s), Token<Tok::Mut>(), Box<Type>(slice)}};
  EXPECT_EQ(print(to_token_stream(reference)), "& 'a mut [u8]");
  Punctuated<Type, Token<Tok::Comma>> one;
  one.push(inner);
  // The list was given no trailing comma, yet one is printed: without it `(u8)` would read back as
  // a parenthesized type, not a tuple.
  EXPECT_EQ(print(to_token_stream(Type{TypeTuple{Paren{}, one}})), "(u8 ,)");
  // With neither `const` nor `mut` set, the pointer prints `const`, because a bare `*` does not
  // parse as a type.
  EXPECT_EQ(print(to_token_stream(Type{TypePtr{Token<Tok::Star>(), std::nullopt, std::nullopt, Box<Type>(inner)}})),
            "* const u8");
  EXPECT_EQ(print(to_token_stream(parse_text<Type>("<T as Tr>::X"))), "< T as Tr >:: X");
}

TEST(TypeEq, IgnoresSpansAndNothingElse) {
  // The same text lexed at other columns: equal.
  EXPECT_TRUE(parse_text<Type>("&'a mut Vec<T>") == parse_all<Type>(lex("  &'a   mut  Vec < T >", "other.rs")));
  // Both texts of a pair must parse, and they differ in one respect, including ones that leave the
  // meaning alone, such as the trailing comma in `(A, B,)`.
  const char* differ[][2] = {
      {"&'a T", "&'b T"},         {"&T", "&mut T"},        {"Vec<T>", "Vec<U>"},       {"(A,)", "(A)"},
      {"(A, B)", "(A, B,)"},      {"[u8; 3]", "[u8; 4]"},  {"fn(u8)", "fn(u8, ...)"},  {"dyn A", "A"},
      {"a::B", "::a::B"},         {"<T as A>::X", "<T>::X"}, {"r#a", "a"},             {"*const T", "*mut T"},
      {"impl A + B", "impl A"},   {"m!(a)", "m![a]"},      {"Fn() -> u8", "Fn()"},
  };
  for (const auto& d : differ) EXPECT_FALSE(parse_text<Type>(d[0]) == parse_text<Type>(d[1])) << d[0] << " vs " << d[1];
}

// Types hold boxed types, so a default that filled its box with another default type would never
// end.
TEST(TypeDefault, IsEmptyAndDoesNotRecurse) {
  // Records keep types that conversion fills in later; a default one must be cheap and print nothing.
  Type t;
  EXPECT_EQ(print(to_token_stream(t)), "");
  EXPECT_TRUE(t == Type{});
}

}  // namespace
}  // namespace syntax
