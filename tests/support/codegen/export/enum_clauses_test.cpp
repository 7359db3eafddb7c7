// Tests of the numeric-enum pieces: the value clauses (compiled and run where `rustc` is available)
// and the character codes of the description.
#include "support/codegen/export/enum_clauses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/print.h"
#include "syntax/quote.h"
#include "tests/support/codegen/rustc_fixture.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using syntax::Ident;
using syntax::TokenStream;
using syntax::testing::toks;

// Checks the if-clauses that turn an integer named js back into an enum variant: first as text,
// then by the span of each token, and last by compiling and running them. Expected text passes
// through the same lexer and printer as the generated tokens, so a comparison depends on tokens
// and not on how the test spaces them. The enums are small trees built by enum_of, which sets only
// names and sign.
std::string rust(std::string_view text) { return syntax::print(syntax::lex(text)); }

// An enum whose identifiers are lexed from `E A B`-style text, so their spans show.
ast::Enum enum_of(std::string_view names, bool is_signed) {
  // The first word names the enum and the rest its variants, so "Empty" gives an enum without
  // variants. At least one word is required because words[0] is read unchecked.
  const TokenStream words = toks(names);
  ast::Enum e{.rust_name = words[0].ident(), .is_signed = is_signed};
  for (size_t i = 1; i < words.size(); ++i) e.variants.push_back(ast::Variant{.rust_name = words[i].ident()});
  return e;
}

TEST(VariantCastClause, ComparesWithTheDiscriminantCastToTheRepr) {
  const auto signed_clauses = codegen::variant_cast_clauses(enum_of("E A B", /*is_signed=*/true));
  ASSERT_EQ(signed_clauses.size(), 2u);
  EXPECT_EQ(syntax::print(signed_clauses[0]), rust("if js == E::A as i32 { E::A }"));
  EXPECT_EQ(syntax::print(signed_clauses[1]), rust("if js == E::B as i32 { E::B }"));
  const auto unsigned_clauses = codegen::variant_cast_clauses(enum_of("r#U r#X", /*is_signed=*/false));
  EXPECT_EQ(syntax::print(unsigned_clauses[0]), rust("if js == r#U::r#X as u32 { r#U::r#X }"));
  EXPECT_TRUE(codegen::variant_cast_clauses(enum_of("Empty", /*is_signed=*/false)).empty());
}

TEST(VariantCastClause, IdentifiersKeepTheirSpansTheRestIsAtTheCallSite) {
  // In "E A" the enum name sits at column 0 and the variant at column 2, which tells the two apart
  // by position.
  const TokenStream clause = codegen::variant_cast_clauses(enum_of("E A", /*is_signed=*/true))[0];
  // if js = = E : : A as i32 {..}
  ASSERT_EQ(clause.size(), 11u);
  EXPECT_EQ(syntax::testing::where(clause[4].span()), "1:0");  // E
  EXPECT_EQ(syntax::testing::where(clause[7].span()), "1:2");  // A
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 10}) EXPECT_TRUE(clause[i].span().is_call_site()) << i;
  // The braces and their content are one token, so inside them E, two colons and A are numbered
  // from 0 again.
  const TokenStream& body = clause[10].group().stream();
  EXPECT_EQ(syntax::testing::where(body[0].span()), "1:0");
  EXPECT_EQ(syntax::testing::where(body[3].span()), "1:2");
}

// The clauses as `from_abi` and `try_from_js_value_ref` write them; the first matching variant wins.
TEST(VariantCastClause, CompiledClausesSelectTheVariant) {
  if (!codegen::testing::have_rustc()) GTEST_SKIP() << "no rustc";
  const ast::Enum signed_enum = enum_of("E A B C D", /*is_signed=*/true);
  const ast::Enum unsigned_enum = enum_of("U X Y", /*is_signed=*/false);
  const std::vector<TokenStream> signed_clauses = codegen::variant_cast_clauses(signed_enum);
  const std::vector<TokenStream> unsigned_clauses = codegen::variant_cast_clauses(unsigned_enum);
  // The repetition writes else after each clause, so the closing block ends the chain. Its return
  // leaves the whole function, and Some never wraps it. C follows B = 2 and is therefore 3.
  const TokenStream program = syntax::quote(R"(
    #[derive(Debug)]
    enum E { A = -1, B = 2, C, D = -2147483648 }
    #[derive(Debug)]
    enum U { X = 0, Y = 4294967295 }
    fn from_i32(js: i32) -> Option<E> {
      Some(#(#signed_clauses else)* { return None; })
    }
    fn from_u32(js: u32) -> Option<U> {
      Some(#(#unsigned_clauses else)* { return None; })
    }
    fn main() {
      for v in [-1, 2, 3, 0, i32::MIN] { println!("{:?}", from_i32(v)); }
      for v in [0, u32::MAX, 1] { println!("{:?}", from_u32(v)); }
    }
  )",
                                            {{"signed_clauses", signed_clauses}, {"unsigned_clauses", unsigned_clauses}});
  const auto run = codegen::testing::compile_and_run(syntax::print(program));
  ASSERT_TRUE(run.compiled) << run.output;
  // In input order: -1 is A, 2 is B, 3 is C, 0 matches nothing, i32::MIN is D; then 0 is X,
  // u32::MAX is Y, and 1 matches nothing.
  EXPECT_EQ(run.output, "Some(A)\nSome(B)\nSome(C)\nNone\nSome(D)\nSome(X)\nSome(Y)\nNone\n");
}

}  // namespace
