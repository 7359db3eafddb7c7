// The parse infrastructure: peeking (keywords, joint punctuation, invisible groups), forks, group
// sub-streams, lookahead messages, leftovers, the depth limit, Punctuated and identifier maps.
#include "syntax/parse.h"

#include <gtest/gtest.h>

#include "syntax/ident_map.h"
#include "syntax/punctuated.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of_with;
using testing::toks;

struct PeekCase {
  const char* text;
  Tok tok;
  bool expected;
};

// Punctuation matches only when its characters are joint, so a space between two colons stops them
// from being a path separator. A shorter token still matches the start of a longer one: Colon is
// true on a double colon. Reserved words do not count as identifiers unless written raw, while
// union, a keyword only in context, does.
TEST(ParsePeek, KindsKeywordsAndJointPunctuation) {
  const PeekCase cases[] = {
      {"::", Tok::PathSep, true},     {": :", Tok::PathSep, false},  {"::", Tok::Colon, true},
      {"..=", Tok::DotDotEq, true},   {".. =", Tok::DotDotEq, false}, {"..", Tok::DotDotEq, false},
      {"<<=", Tok::ShlEq, true},      {"<< =", Tok::ShlEq, false},   {"->", Tok::RArrow, true},
      {"- >", Tok::RArrow, false},    {"=>", Tok::FatArrow, true},   {"...", Tok::DotDotDot, true},
      {"fn", Tok::Fn, true},          {"r#fn", Tok::Fn, false},      {"r#fn", Tok::Ident, true},
      {"fn", Tok::Ident, false},      {"_", Tok::Ident, false},      {"_", Tok::Underscore, true},
      {"union", Tok::Ident, true},    {"Self", Tok::SelfType, true}, {"self", Tok::SelfType, false},
      {"'a", Tok::Lifetime, true},    {"'a", Tok::Ident, false},     {"\"x\"", Tok::Literal, true},
      {"true", Tok::Literal, true},   {"(a)", Tok::Paren, true},     {"[a]", Tok::Paren, false},
      {"{}", Tok::Brace, true},       {"", Tok::Ident, false},       {"", Tok::Comma, false},
  };
  for (const auto& c : cases) {
    // Each row gets its own stream, and the empty text checks that peeking at the end answers
    // false instead of throwing.
    ParseStream input(toks(c.text));
    EXPECT_EQ(input.peek(c.tok), c.expected) << "`" << c.text << "` as " << tok_display(c.tok);
  }
}

TEST(ParsePeek, SecondAndThirdTokenCountLifetimesAndGroupsAsOne) {
  // A lifetime is one position and so is a whole parenthesised group, whatever it contains, which
  // puts b third.
  ParseStream input(toks("'a (x y) b"));
  EXPECT_TRUE(input.peek(Tok::Lifetime));
  EXPECT_TRUE(input.peek2(Tok::Paren));
  EXPECT_TRUE(input.peek3(Tok::Ident));
  ParseStream path(toks("a::b"));
  // Positions count single punctuation characters, yet the match at a position may span several.
  // The tokens are a, two colons and b, so the separator starts at position two and b is at
  // position four.
  EXPECT_TRUE(path.peek2(Tok::PathSep));
  EXPECT_FALSE(path.peek3(Tok::Ident));  // the second `:`
}

TEST(ParsePeek, InvisibleGroupsAreEnteredTransparentlyAndSeenAsGroups) {
  // ⟦x⟧ , ⟦⟧   (⟦⟧: invisible groups)
  TokenStream stream{Group(Delimiter::None, toks("x")), toks(",")[0], Group(Delimiter::None, TokenStream())};
  ParseStream input(stream);
  // Both peeks hold at the same position: the group can be seen as such, or looked through to its
  // first token. Neither moves the stream.
  EXPECT_TRUE(input.peek(Tok::NoneGroup));
  EXPECT_TRUE(input.peek(Tok::Ident));
  EXPECT_EQ(input.parse<Ident>(), "x");
  // Taking the last token of the group also leaves it, so the comma outside is next without any
  // explicit step.
  EXPECT_TRUE(input.peek(Tok::Comma));
  input.parse<Token<Tok::Comma>>();
  EXPECT_TRUE(input.is_empty());  // only an empty invisible group is left

  // A path whose first segment came in an invisible group: ⟦a⟧::b
  TokenStream path{Group(Delimiter::None, toks("a"))};
  path.extend(toks("::b"));
  ParseStream p(path);
  p.parse<Ident>();
  // The separator lies outside the group that held the first segment, so the peek has to continue
  // past the group's end.
  EXPECT_TRUE(p.peek(Tok::PathSep));

  ParseStream grouped(stream);
  // The starting value differs from the expected one, so the check below also fails if the
  // callback is not run.
  Ident inside = Ident("y", Span::call_site());
  // This takes the group explicitly: the callback gets a stream of its content, and afterwards the
  // outer stream stands behind the group.
  grouped.none_grouped([&](ParseStream& content) { inside = content.parse<Ident>(); });
  EXPECT_EQ(inside, "x");
  EXPECT_TRUE(grouped.peek(Tok::Comma));
}

TEST(ParseStream, ForkMovesIndependentlyUntilAdvanced) {
  ParseStream input(toks("a b c"));
  // The fork starts at the same position, and its two parses leave input where it was, which is
  // why input still yields a below.
  ParseStream ahead = input.fork();
  ahead.parse<Ident>();
  ahead.parse<Ident>();
  EXPECT_EQ(input.parse<Ident>(), "a");
  // The jump goes to the fork's position, not by its distance: input has read a, the fork a and b,
  // so c comes next and b is never parsed through input.
  input.advance_to(ahead);
  EXPECT_EQ(input.parse<Ident>(), "c");
  EXPECT_TRUE(input.is_empty());
}

TEST(ParseStream, MultiCharacterTokensKeepTheirSpacingAndSpans) {
  TokenStream input = toks("::");
  auto sep = parse_all<Token<Tok::PathSep>>(input);
  TokenStream printed = to_token_stream(sep);
  // The exact comparison also covers spacing and spans, which a parsed separator must keep from
  // its source. The default-built token below has no source, so its characters must be made joint,
  // or it would print with gaps.
  EXPECT_EQ(testing::diff_exact(input, printed), "");
  TokenStream canonical = to_token_stream(Token<Tok::ShlEq>());
  EXPECT_EQ(print(canonical), "<<=");
}

TEST(ParseStream, RestAndTokenRangesKeepGroupsWhole) {
  ParseStream input(toks("a (b c) [d] e"));
  input.parse<Ident>();
  // The cursor marks a position and stays usable while the stream moves on, so the tokens between
  // it and a later cursor can be collected.
  Cursor start = input.cursor();
  input.parse_token_tree();
  input.parse_token_tree();
  EXPECT_EQ(print(start.tokens_until(input.cursor())), "(b c) [d]");
  EXPECT_EQ(print(input.parse_rest()), "e");
  EXPECT_TRUE(input.is_empty());
}

// A tiny grammar for the error cases: `ident`, `( list )` or `[ list ]`, where a list is
// comma-separated terms; nesting is depth-limited.
struct Term {
  // Returns 1 for an identifier and the number of direct items for a list, so (a, (b, c)) gives 2:
  // the inner list counts once.
  static int parse(ParseStream& input) {
    // The guard lives until the function returns, so nested calls add up while neighbouring terms
    // do not.
    ParseStream::DepthGuard guard(input);
    // The lookahead records each kind it is asked about. The order of the peeks below is therefore
    // the order of the alternatives in the error message.
    Lookahead la = input.lookahead();
    if (la.peek(Tok::Ident)) {
      input.parse<Ident>();
      return 1;
    }
    int n = 0;
    auto list = [&](ParseStream& content) {
      // The list calls back into parse for each item, which is where the recursion comes from. The
      // count goes out through n because the callback itself returns nothing.
      n = static_cast<int>(Punctuated<int, Token<Tok::Comma>>::parse_terminated_with(content, &Term::parse).size());
    };
    if (la.peek(Tok::Paren)) {
      input.parenthesized(list);
      return n;
    }
    if (la.peek(Tok::Bracket)) {
      input.bracketed(list);
      return n;
    }
    // Thrown only after all three peeks have failed, so the message names all three; throwing
    // earlier would shorten it.
    throw la.error();
  }
};

// Positions are line and column, with lines counted from 1 and columns from 0: in (a, +) the plus
// sign is at column 4. With no token left at the top level there is no position to name, and the
// error falls back to call_site. Leftover tokens are reported at the first one not consumed.
TEST(ParseErrors, SpannedWithCompilerWording) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"+", "expected one of: identifier, `(`, `[` @ 1:0"},
      {"(a, +)", "expected one of: identifier, `(`, `[` @ 1:4"},
      {"(a b)", "expected `,` @ 1:3"},
      {"a b", "unexpected token @ 1:2"},
      {"(a,) x", "unexpected token @ 1:5"},
      {"", "unexpected end of input, expected one of: identifier, `(`, `[` @ call_site"},
      {"fn", "expected one of: identifier, `(`, `[` @ 1:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of_with<int>(c.text, &Term::parse), c.error) << c.text;
  }
  EXPECT_EQ(error_of_with<Ident>("fn", [](ParseStream& in) { return in.parse<Ident>(); }),
            "expected identifier, found keyword `fn` @ 1:0");
  EXPECT_EQ(error_of_with<Ident>("_", [](ParseStream& in) { return in.parse<Ident>(); }),
            "expected identifier, found `_` @ 1:0");
  EXPECT_EQ(error_of_with<Ident>("x", [](ParseStream& in) { return in.parse<Token<Tok::PathSep>>(); }),
            "expected `::` @ 1:0");
  // Errors at the end of a group point at the group.
  EXPECT_EQ(error_of_with<int>("a ( )", [](ParseStream& in) {
              in.parse<Ident>();
              return in.parenthesized([](ParseStream& content) { content.parse<Ident>(); });
            }),
            "unexpected end of input, expected identifier @ 1:2");
}

TEST(ParseErrors, TwoAlternativesReadAsOr) {
  auto parse = [](ParseStream& in) {
    Lookahead la = in.lookahead();
    // For x the first peek fails and so the second runs too, which gets both keywords into the
    // message. Two alternatives are joined by or; three or more use the one of form, as Term
    // shows.
    if (la.peek(Tok::Const) || la.peek(Tok::Mut)) return 0;
    throw la.error();
  };
  EXPECT_EQ(error_of_with<int>("x", parse), "expected `const` or `mut` @ 1:0");
}

TEST(ParseErrors, NestingDepthIsLimited) {
  std::string deep(kMaxParseDepth + 5, '[');
  deep += "a";
  deep += std::string(kMaxParseDepth + 5, ']');
  // Only the first 23 characters, the length of the expected phrase, are compared, which keeps the
  // rest of the message out of the test.
  EXPECT_EQ(error_of_with<int>(deep, &Term::parse).substr(0, 23), "recursion limit reached");
  // Two levels per bracket: the group and the term.
  std::string ok(kMaxParseDepth / 2 - 1, '(');
  ok += "a";
  ok += std::string(kMaxParseDepth / 2 - 1, ')');
  EXPECT_EQ(error_of_with<int>(ok, &Term::parse), "no error");
}

TEST(Punctuated, TerminatedAndSeparatedForms) {
  // The terminated form runs to the end of its input, may be empty and may end in a separator,
  // which is remembered but does not count as an item.
  auto terminated = [](std::string_view text) {
    return parse_all_with(toks(text), [](ParseStream& in) {
      return Punctuated<Ident, Token<Tok::Comma>>::parse_terminated(in);
    });
  };
  auto list = terminated("a , b ,");
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(list.trailing_punct());
  EXPECT_FALSE(terminated("a, b").trailing_punct());
  EXPECT_TRUE(terminated("").empty());
  EXPECT_EQ(print(to_token_stream(list)), "a , b ,");

  // The separated form needs at least one item and another after each separator. It stops where no
  // separator follows, so in a b the b is left over and reported by the caller.
  auto separated = [](ParseStream& in) { return Punctuated<Ident, Token<Tok::Plus>>::parse_separated_nonempty(in); };
  EXPECT_EQ(parse_all_with(toks("a + b + c"), separated).size(), 3u);
  EXPECT_EQ(error_of_with<int>("a +", separated), "unexpected end of input, expected identifier @ call_site");
  EXPECT_EQ(error_of_with<int>("", separated), "unexpected end of input, expected identifier @ call_site");
  EXPECT_EQ(error_of_with<int>("a b", separated), "unexpected token @ 1:2");

  Punctuated<Ident, Token<Tok::Comma>> built;
  // Pushing a second item supplies the missing comma between the two; a comma after the last item
  // appears only through push_trailing.
  built.push(Ident("x", Span::call_site()));
  built.push(Ident("y", Span::call_site()));
  EXPECT_EQ(print(to_token_stream(built)), "x , y");
  built.push_trailing();
  EXPECT_EQ(print(to_token_stream(built)), "x , y ,");
}

TEST(IdentMap, OrdersByTextBytesAndTreatsRawAsSameName) {
  IdentMap<int> map;
  for (const char* name : {"b", "a", "B", "_z", "r#type", "type", "\xC3\xA9"}) {
    // Seven names make six entries, because type has the same key as r#type. emplace keeps the
    // entry already there, so the raw spelling, inserted first, is the one printed.
    map.emplace(Ident(name, Span::call_site()), 0);
  }
  std::string order;
  for (const auto& [ident, v] : map) order += ident.to_string() + " ";
  // Byte order puts capitals before the underscore, the underscore before small letters, and the
  // non-ASCII name last, since its first byte is 0xC3.
  EXPECT_EQ(order, "B _z a b r#type \xC3\xA9 ");
  EXPECT_EQ(map.count("type"), 1u);
  IdentSet set{Ident("x", Span::call_site())};
  EXPECT_TRUE(set.count(std::string_view("x")));
}

TEST(TokenKinds, MultiCharacterPunctuationLongestFirst) {
  const auto& list = multi_char_punctuation();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().size(), 3u);
  // With longer spellings first, a scan that takes the first match finds ..= before the .. it
  // begins with.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].size(), list[i].size());
  EXPECT_TRUE(is_reserved_keyword("fn"));
  EXPECT_FALSE(is_reserved_keyword("union"));
}

// An interned text knows the keyword it spells, which peeking and the reserved-word check read in
// place of the text (ParsePeek has the peeks): every row of the table, and texts that only look like
// keywords.
TEST(TokenKinds, SymbolsCarryTheirKeywordCode) {
  for (size_t row = 0; row < std::size(detail::kTokInfo); ++row) {
    // The row number is used directly as the token kind, so the table must list its rows in the
    // order of the enumeration.
    const Tok t = static_cast<Tok>(row);
    if (!tok_is_keyword(t)) continue;
    const std::string_view spelling = tok_spelling(t);
    EXPECT_EQ(Symbol(spelling).keyword(), tok_keyword_code(t)) << spelling;
    // The check exists for interned symbols and for plain text, and the two must agree on each
    // keyword, reserved or not.
    EXPECT_EQ(is_reserved_keyword(Symbol(spelling)), is_reserved_keyword(spelling)) << spelling;
    EXPECT_TRUE(is_keyword(Ident(spelling, Span::call_site()), t)) << spelling;
    // Some keywords, such as self and crate, cannot be written raw, so the raw form is built only
    // where it is valid. A raw identifier is never the keyword it spells.
    if (is_valid_ident_text(spelling, /*raw=*/true)) {
      EXPECT_FALSE(is_keyword(Ident::raw(spelling, Span::call_site()), t)) << spelling;
    }
  }
  // Near misses: wrong case, one letter too many or too few, and the empty text. Code 0 means no
  // keyword.
  for (std::string_view text : {"", "x", "Fn", "fnx", "selff", "Union", "r", "macro_rule", "unio"}) {
    EXPECT_EQ(Symbol(text).keyword(), 0) << text;
    EXPECT_FALSE(is_reserved_keyword(Symbol(text))) << text;
  }
}

}  // namespace
}  // namespace syntax
