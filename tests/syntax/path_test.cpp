// Paths: type-style, module-style and expression-style (turbofish) forms round-trip; generic arguments
// are told apart (types, consts, bindings, constraints); malformed paths give spanned errors.
#include "syntax/path.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "syntax/expr.h"
#include "syntax/ty.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::error_of_with;
using testing::parse_text;
using testing::roundtrip;
using testing::roundtrip_with;
using testing::toks;

TEST(PathParse, RoundTripsTypeStyle) {
  const char* cases[] = {
      "a", "::a::b", "a::<T>::b", "Vec<T>", "Fn(A, B) -> C", "FnMut()", "Fn(&u8,)",
      "a::B<'a, 'static, T>", "Iterator<Item = u8>", "Tr<Item<'a> = &'a T>", "Tr<Item: Clone + Send>",
      "Tr<Item<T>: Clone>", "A<3>", "A<-3>", "A<{ N }>", "A<'c', true, \"s\">", "A<N = 3>", "A<N = { 1 }>",
      "A<B<C<D>>>", "A<B<C<D<E>>>>", "A<>", "A<T,>", "self::x", "super::super::x", "crate::x", "Self::X",
  };
  // Rows that end in several closing angle brackets check that these are taken one at a time, each
  // closing its own list, and not as a shift operator.
  for (const char* text : cases) EXPECT_EQ(roundtrip<Path>(text), "") << text;
}

TEST(PathParse, ExpressionStyleNeedsTurbofish) {
  auto expr_path = [](ParseStream& in) { return Path::parse_expr_style(in); };
  for (const char* text : {"Vec::<u8>::new", "a::b", "::a::<T, U>", "f::<'a>"}) {
    EXPECT_EQ(roundtrip_with<Path>(text, expr_path), "") << text;
  }
  // `a < b` in an expression is a comparison: the path stops at `a`.
  EXPECT_EQ(error_of_with<Path>("a<b>", expr_path), "unexpected token @ 1:1");
  auto qpath = [](ParseStream& in) {
    // The qualified form yields two parts, the self type with its trait and the path. Both go into
    // a TypePath because the path alone could not print the angle-bracketed start.
    auto [qself, path] = parse_qpath(in, /*expr_style=*/true);
    return TypePath{std::move(qself), std::move(path)};
  };
  EXPECT_EQ(roundtrip_with<TypePath>("<T as Default>::default::<u8>", qpath), "");
}

TEST(PathParse, ModStyleAcceptsKeywordSegmentsAndNoArguments) {
  // This style takes keywords such as type as segments but never generic arguments, so an opening
  // angle bracket is left over.
  auto mod_path = [](ParseStream& in) { return Path::parse_mod_style(in); };
  EXPECT_EQ(roundtrip_with<Path>("a::type::r#fn", mod_path), "");
  EXPECT_EQ(error_of_with<Path>("a<b>", mod_path), "unexpected token @ 1:1");
}

TEST(PathParse, GenericArgumentKinds) {
  auto args_of = [](const char* text) {
    Path p = parse_text<Path>(text);
    std::string kinds;
    const auto& args = syntax::get<AngleBracketedGenericArguments>(p.segments[0].arguments.value).args;
    // The variant index picks the letter, so the string must list the kinds in the order of the
    // alternatives.
    for (const auto& a : args) kinds += "LTCBKR"[a.value.index()];
    return kinds;
  };
  // Lifetime, Type, Const, Binding (assoc type), K (assoc const), R (constraint)
  EXPECT_EQ(args_of("A<'a, T, N, 3, -3, {N}, X = u8, X = 3, X: Y, X<'a> = T>"), "LTTCCCBKRB");
}

TEST(PathParse, DollarCrateIsAFirstSegment) {
  // `$crate` reaches a macro as an identifier that no macro can make.
  TokenStream tokens{make_unchecked_ident(Symbol("$crate"), /*raw=*/false, Span::input(0))};
  tokens.extend(toks("::a::B<T>"));
  Type ty = parse_all<Type>(tokens);
  EXPECT_EQ(testing::diff_exact(tokens, to_token_stream(ty)), "");
  EXPECT_EQ(syntax::get<TypePath>(ty.value).path.segments.size(), 3u);
}

TEST(PathParse, AccessorsAndConstruction) {
  EXPECT_TRUE(parse_text<Path>("serde").is_ident("serde"));
  // A path is a plain identifier only if it has neither a leading separator nor arguments;
  // otherwise get_ident returns null, which callers must test for.
  EXPECT_EQ(parse_text<Path>("::serde").get_ident(), nullptr);
  EXPECT_EQ(parse_text<Path>("a<T>").get_ident(), nullptr);
  EXPECT_EQ(print(to_token_stream(Path::from_ident(Ident("x", Span::call_site())))), "x");
}

TEST(PathParse, MalformedPathsGiveSpannedErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "unexpected end of input, expected identifier @ call_site"},
      {"::", "unexpected end of input, expected identifier @ call_site"},
      {"fn", "expected identifier, found keyword `fn` @ 1:0"},
      {"a::", "unexpected token @ 1:1"},
      {"A<T", "unexpected end of input, expected `,` or `>` @ call_site"},
      {"A<,>", "expected type @ 1:2"},
      {"Fn(A) ->", "unexpected end of input, expected type @ call_site"},
      {"A<X: >", "no error"},
  };
  // error_of gives the text no error when parsing succeeds, as for A<X: >, where an empty bound
  // list is allowed. For a:: the path ends at a, so the separator is the leftover token, at column
  // 1.
  for (const auto& c : cases) EXPECT_EQ(error_of<Path>(c.text), c.error) << c.text;
}

TEST(PathEq, IgnoresSpansAndNothingElse) {
  // The second text has other spacing and thus other spans, but the same tokens.
  EXPECT_TRUE(parse_text<Path>("a::b<T>") == parse_all<Path>(lex("a :: b < T >", "x.rs")));
  EXPECT_FALSE(parse_text<Path>("a::b") == parse_text<Path>("a::c"));
  // Optional punctuation is part of the comparison: the double colon before arguments here and the
  // trailing comma below make paths unequal, though they mean the same.
  EXPECT_FALSE(parse_text<Path>("a<T>") == parse_text<Path>("a::<T>"));
  EXPECT_FALSE(parse_text<Path>("a<T>") == parse_text<Path>("a<T,>"));
  EXPECT_FALSE(parse_text<Path>("a<X = T>") == parse_text<Path>("a<X: T>"));
  EXPECT_FALSE(parse_text<Path>("a<{1}>") == parse_text<Path>("a<{2}>"));
}

}  // namespace
}  // namespace syntax
