// Tests of the lexer: tricky inputs as printed tokens and token kinds, errors with their locations,
// spans, deep nesting, and the round trip through the printer.
#include "syntax/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/print.h"

namespace syntax {
namespace {

// Token kinds in pre-order: I identifier, L literal, P punctuation alone, J punctuation joint; groups
// as their delimiters, invisible ones as `<>`.
void append_kinds(std::string& out, const TokenStream& stream) {
  // Reads the trees in source order and goes into a group where it stands, so `f(a)` gives `I(I)`.
  for (const TokenTree& tree : stream) {
    switch (tree.kind()) {
      case TokenTree::Kind::Ident: out += 'I'; break;
      case TokenTree::Kind::Literal: out += 'L'; break;
      // Joint means that the next character continues the run: in `::` the first colon is J and
      // the last one P. The quote of a lifetime is J as well, although an identifier follows it.
      case TokenTree::Kind::Punct: out += tree.punct().spacing() == Spacing::Joint ? 'J' : 'P'; break;
      case TokenTree::Kind::Group: {
        // Indexed by the numeric value of the delimiter, so the order has to match the enum:
        // parentheses, braces, brackets, invisible. Reordering the enum would silently swap the
        // letters.
        static constexpr const char* kDelimiters[] = {"()", "{}", "[]", "<>"};
        const char* d = kDelimiters[static_cast<int>(tree.group().delimiter())];
        out += d[0];
        // The recursion goes as deep as the groups are nested, which the lexer limits.
        append_kinds(out, tree.group().stream());
        out += d[1];
        break;
      }
    }
  }
}

std::string kinds(const TokenStream& stream) {
  std::string out;
  append_kinds(out, stream);
  return out;
}

// Spans of all trees in pre-order, as debug strings.
void append_spans(std::vector<std::string>& out, const TokenStream& stream) {
  for (const TokenTree& tree : stream) {
    // The span of a group is pushed before those of its contents. The expected lists in the tests
    // below rely on this order.
    out.push_back(tree.span().debug_string());
    if (tree.is_group()) append_spans(out, tree.group().stream());
  }
}

std::vector<std::string> spans(const TokenStream& stream) {
  std::vector<std::string> out;
  append_spans(out, stream);
  return out;
}

// The views point to string literals, which live as long as the program, so the tables can be
// static and hold no copies.
struct Case {
  std::string_view source;
  // What the printer makes of the tokens, with its own spacing: `a::b` becomes `a :: b`.
  std::string_view printed;
  std::string_view kinds;
};

// As a worked case, `a+=b..=c` gives IJPIJJPI: `+` is joint because `=` follows, that `=` stands
// alone because `b` follows, and `..=` is two joint characters and a last one alone. A dot after a
// digit belongs to the number unless another dot or an identifier comes next, so `1.2.3` is `1.2`,
// `.` and `3`.
const Case kCases[] = {
    // Punctuation: joint before punctuation only; a comment, a lifetime or a literal breaks the run.
    {"a::b", "a :: b", "IJPI"},
    {"x->y=>z", "x -> y => z", "IJPIJPI"},
    {"a+=b..=c", "a += b ..= c", "IJPIJJPI"},
    {"&&x ||| !!=", "&& x ||| !!=", "JPIJJPJJP"},
    {"&'a T", "& 'a T", "PJII"},
    {"a/b /=c", "a / b /= c", "IPIJPI"},
    {"+// c\n-", "+ -", "PP"},
    {"+/* c */- +/**/-", "+ - + -", "PPPP"},
    {"*/", "*/", "JP"},
    {"#[x] #![y] $x @~? ;,.", "# [x] #! [y] $ x @~? ;,.", "P[I]JP[I]PIJJPJJP"},
    {"=\"s\" +'c'", "= \"s\" + 'c'", "PLPL"},
    // Groups.
    {"f(a, [b; {c}])", "f (a , [b ; {c}])", "I(IP[IP{I}])"},
    {"( )[ ]{ }", "() [] {}", "()[]{}"},
    // Lifetimes and character literals.
    {"'a 'static '_ 'r#fn", "'a 'static '_ 'r#fn", "JIJIJIJI"},
    {"'a: 'b", "'a : 'b", "JIPJI"},
    {"'a' '\\n' '\\u{1F600}' '\\'' '\"' '\\\\' '\\x7f' '\\0'",
     "'a' '\\n' '\\u{1F600}' '\\'' '\"' '\\\\' '\\x7f' '\\0'", "LLLLLLLL"},
    {"'é' 'é '東' '😀'", "'é' 'é '東' '😀'", "LJILL"},
    {"'a'b '\\n'suffix", "'a'b '\\n'suffix", "LL"},
    {"b'x' b'\\xff' b'\\''", "b'x' b'\\xff' b'\\''", "LLL"},
    // Strings, raw strings, byte and C strings, with suffixes.
    {R"("a\"b\\\n\t\x41\u{10FFFF}\u{1_F6_00}")", R"("a\"b\\\n\t\x41\u{10FFFF}\u{1_F6_00}")", "L"},
    {"\"line\\\n   continued\" \"two\nlines\"", "\"line\\\n   continued\" \"two\nlines\"", "LL"},
    {"\"a\\\n\r b\"", "\"a\\\n\r b\"", "L"},
    {R"(r"raw" r#"a"b"# r##"x"#y"## r"\")", R"(r"raw" r#"a"b"# r##"x"#y"## r"\")", "LLLL"},
    {R"(r#"a"## x)", R"(r#"a"# # x)", "LPI"},
    {R"(b"\xff\n" br"raw" br#"a"b"#)", R"(b"\xff\n" br"raw" br#"a"b"#)", "LLL"},
    {R"(c"\xff\u{1F600}" cr"raw" cr#"a"#)", R"(c"\xff\u{1F600}" cr"raw" cr#"a"#)", "LLL"},
    {R"("a"suffix b"x"y r"z"w1 'c'_d)", R"("a"suffix b"x"y r"z"w1 'c'_d)", "LLLL"},
    // Integers and floats; where a `.` belongs.
    {"0x1F 0o77 0b1010 1_000 0xffu8 3u32 3usize 1foo 0x_1 1_", "0x1F 0o77 0b1010 1_000 0xffu8 3u32 3usize 1foo 0x_1 1_",
     "LLLLLLLLLL"},
    {"1.0 1e10 1.5E-3f64 1e+5 1E_5 1.0_f32 12E+99_f64 0.", "1.0 1e10 1.5E-3f64 1e+5 1E_5 1.0_f32 12E+99_f64 0.",
     "LLLLLLLL"},
    {"(1.)", "(1.)", "(L)"},
    {"1..2", "1 .. 2", "LJPL"},
    {"1...2", "1 ... 2", "LJJPL"},
    {"1.foo", "1 . foo", "LPI"},
    {"x.0.1", "x . 0.1", "IPL"},
    {"1.2.3", "1.2 . 3", "LPL"},
    {"1._a 1.e5 2.f64", "1 . _a 1 . e5 2 . f64", "LPILPILPI"},
    {"0x1.foo", "0x1 . foo", "LPI"},
    // Doc comments become attributes holding the text as an escaped string literal.
    {"/// outer\nx", "# [doc = \" outer\"] x", "P[IPL]I"},
    {"//! inner", "# ! [doc = \" inner\"]", "PP[IPL]"},
    {"/** block */ /*! inner */", "# [doc = \" block \"] # ! [doc = \" inner \"]", "P[IPL]PP[IPL]"},
    {"/// say \"hi\"", "# [doc = \" say \\\"hi\\\"\"]", "P[IPL]"},
    {"/// a \"# b\\", "# [doc = \" a \\\"# b\\\\\"]", "P[IPL]"},
    {"/// tab\there", "# [doc = \" tab\\there\"]", "P[IPL]"},
    {"/// #\"", "# [doc = \" #\\\"\"]", "P[IPL]"},
    {"///", "# [doc = \"\"]", "P[IPL]"},
    {"/*!*/ /**x*/", "# ! [doc = \"\"] # [doc = \"x\"]", "PP[IPL]P[IPL]"},
    {"/** a\n * b\n */", "# [doc = \" a\\n * b\\n \"]", "P[IPL]"},
    {"//!! bang", "# ! [doc = \"! bang\"]", "PP[IPL]"},
    {"x/// d", "x # [doc = \" d\"]", "IP[IPL]"},
    // Plain comments, nested block comments.
    {"//// no\n/*** no */ /**/ /***/ // no\nz", "z", "I"},
    {"/* a /* nested */ b */ x /* /** */ /*! */ */ y", "x y", "II"},
    {"/** outer /* nested */ */", "# [doc = \" outer /* nested */ \"]", "P[IPL]"},
    // Identifiers: raw, keywords, non-ASCII; a raw identifier may be followed by `#`.
    {"r#fn r#match r#a r#let#foo", "r#fn r#match r#a r#let # foo", "IIIIPI"},
    {"fn self Self crate super _ __", "fn self Self crate super _ __", "IIIIIII"},
    {"Москва 東京 éa _ö", "Москва 東京 éa _ö", "IIII"},
    // Whitespace: Pattern_White_Space, a byte order mark at the start, CRLF read as LF.
    {"a\u2028b\u2029c\u200Ed\u200Fe\u0085f\vg\fh\ri", "a b c d e f g h i", "IIIIIIIII"},
    {"\uFEFFa", "a", "I"},
    {"a\r\n\"s\r\nt\" /// x\r\ny", "a \"s\nt\" # [doc = \" x\"] y", "ILP[IPL]I"},
    // Edition 2021: `#` before a string and `##` are plain punctuation.
    {"#\"foo\"# ##", "# \"foo\" # ##", "PLPJP"},
};

TEST(Lex, Table) {
  // The trace adds the source to each failure message, as the two comparisons alone would not tell
  // which row they came from.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    TokenStream ts = lex(c.source);
    EXPECT_EQ(print(ts), c.printed);
    // The printed text can hide where a token ends. `'a'b` counts as one L here, which shows that
    // the suffix is part of the literal.
    EXPECT_EQ(kinds(ts), c.kinds);
  }
}

// A raw identifier or lifetime keeps `r#` out of its text; a lifetime is a joint `'` and an identifier.
TEST(Lex, IdentifierTexts) {
  TokenStream ts = lex("r#fn 'r#a 'b");
  // Five trees, since each of the two lifetimes takes two: `fn`, then `'` and `a`, then `'` and
  // `b`.
  ASSERT_EQ(ts.size(), 5u);
  EXPECT_EQ(ts[0].ident().text(), "fn");
  EXPECT_TRUE(ts[0].ident().is_raw());
  EXPECT_TRUE(ts[1].is_punct('\''));
  // The `r#` of a raw lifetime is recorded on the identifier and not on the quote, just as for a
  // plain raw identifier.
  EXPECT_EQ(ts[2].ident().text(), "a");
  EXPECT_TRUE(ts[2].ident().is_raw());
  EXPECT_EQ(ts[4].ident().text(), "b");
  EXPECT_FALSE(ts[4].ident().is_raw());
}

// Longer sources without an expected text. They are checked for stability alone, so new ones can
// be added without working out how they print.
const char* const kMoreRoundTrips[] = {
    "#[derive(Debug, Clone)]\npub struct S<'a, T: ?Sized + 'a> where T: Fn(&'a str) -> u8 {\n"
    "    /// The field.\n    pub x: &'a T, y: [u8; 0x10], z: Option<Vec<Box<dyn Tr<A = B>>>>,\n}\n"
    "impl<'a> S<'a> { fn f(&mut self) -> Result<(), ()> { let r = 1..=2; 'l: loop { break 'l; } \n"
    "  match x { Some(0 | 1) => {}, _ if a <<= b >> c => (), } x.0.1 ; s.1e3 ; 1.0e-3 ; Ok(()) } }",
    "macro_rules! m { ($($t:tt)*) => { $($t)* }; }",
    "/* comment */ a /*! inner */ b //! line\n c",
};

TEST(Lex, RoundTripThroughPrinter) {
  std::vector<std::string_view> sources;
  for (const Case& c : kCases) sources.push_back(c.source);
  for (const char* s : kMoreRoundTrips) sources.push_back(s);
  for (std::string_view source : sources) {
    SCOPED_TRACE(source);
    TokenStream once = lex(source);
    std::string printed = print(once);
    // Lexing the printed text must find the same tokens again. A doc comment comes back as an
    // ordinary attribute, and a number followed by a dot must not merge into a float: `1.foo` is
    // printed as `1 . foo`.
    TokenStream twice = lex(printed);
    // Printing moves the tokens, so their positions differ between the two streams. Equality here
    // covers the tokens and leaves the spans out.
    EXPECT_EQ(twice, once) << printed;
    // Printing a second time must change nothing more, so the first print is already the settled
    // form.
    EXPECT_EQ(print(twice), printed);
  }
}

struct ErrorCase {
  std::string_view source;
  std::string_view message;
  // Lines are counted from 1.
  uint32_t line;
  // Columns are counted from 0 and in characters, not bytes. In the row with two three-byte
  // characters and a space before the bad one, the column is 3 and not 7.
  uint32_t column;
};

// Rows with a null character give the length explicitly, because a view made from a bare literal
// would end at that null. For unclosed delimiters the innermost one is reported: in `f(a, {b` it
// is the `{` at column 5, not the `(`. A mismatched closing delimiter is reported where it stands.
const ErrorCase kErrors[] = {
    // Unterminated tokens, reported at their start.
    {"\"abc", "unterminated double quote string", 1, 0},
    {"x\n  b\"abc", "unterminated double quote byte string", 2, 2},
    {"c\"abc", "unterminated C string", 1, 0},
    {"a '", "unterminated character literal", 1, 2},
    {"'\\n", "unterminated character literal", 1, 0},
    {"b'a", "unterminated byte constant", 1, 0},
    {"r#\"abc\"", "unterminated raw string", 1, 0},
    {"br##\"abc\"#", "unterminated raw string", 1, 0},
    {"/* abc", "unterminated block comment", 1, 0},
    {"/* /* */", "unterminated block comment", 1, 0},
    {"x /** abc", "unterminated block doc-comment", 1, 2},
    // Character literals.
    {"'ab'", "character literal may only contain one codepoint", 1, 0},
    {"''", "empty character literal", 1, 0},
    {"'''", "character constant must be escaped: `'`", 1, 1},
    {"'\t'", "character constant must be escaped: `\\t`", 1, 1},
    {"b'é'", "non-ASCII character in byte literal", 1, 2},
    // Escapes, reported at the backslash or the offending character.
    {R"('\q')", "unknown character escape: `q`", 1, 1},
    {R"("ab\q")", "unknown character escape: `q`", 1, 3},
    {R"(b"\q")", "unknown byte escape: `q`", 1, 2},
    {R"('\x80')", "out of range hex escape", 1, 1},
    {R"("\x80")", "out of range hex escape", 1, 1},
    {R"("\x4")", "numeric character escape is too short", 1, 1},
    {R"("\xg0")", "invalid character in numeric character escape: `g`", 1, 3},
    {R"(b"\u{41}")", "unicode escape in byte string", 1, 2},
    {R"("\u{110000}")", "invalid unicode character escape", 1, 1},
    {R"("\u{D800}")", "invalid unicode character escape", 1, 1},
    {R"("\u{1234567}")", "overlong unicode escape", 1, 1},
    {R"("\u{}")", "empty unicode escape", 1, 1},
    {R"("\u{_1}")", "invalid start of unicode escape: `_`", 1, 4},
    {R"("\u{4x}")", "invalid character in unicode escape: `x`", 1, 5},
    {R"("\u41")", "incorrect unicode escape sequence", 1, 1},
    {R"("\u{41")", "unterminated unicode escape", 1, 1},
    {"b\"é\"", "non-ASCII character in byte string literal", 1, 2},
    {"br\"é\"", "non-ASCII character in raw byte string literal", 1, 3},
    {R"(c"\0")", "null characters in C string literals are not supported", 1, 2},
    {R"(c"\x00")", "null characters in C string literals are not supported", 1, 2},
    {R"(c"\u{0}")", "null characters in C string literals are not supported", 1, 2},
    {std::string_view("cr\"a\0\"", 6), "null characters in C string literals are not supported", 1, 4},
    {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 1, 2},
    // CR LF after a line continuation would read as LF once printed and lexed again.
    {"\"a\\\n \r\r\nb\"", "bare CR not allowed in string, use `\\r` instead", 2, 1},
    {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 3},
    {"/// a\rb", "bare CR not allowed in doc-comment", 1, 5},
    {"/** a\rb */", "bare CR not allowed in block doc-comment", 1, 5},
    {"\"a\"_", "underscore literal suffix is not allowed", 1, 3},
    // Raw string delimiters.
    {"r##x\"\"##", "found invalid character; only `#` is allowed in raw string delimitation: x", 1, 3},
    // Numbers.
    {"0x", "no valid digits found for number", 1, 0},
    {"0b_", "no valid digits found for number", 1, 0},
    {"0b102", "invalid digit for a base 2 literal", 1, 4},
    {"0o8", "invalid digit for a base 8 literal", 1, 2},
    {"0x1.0", "hexadecimal float literal is not supported", 1, 0},
    {"0b1e3", "binary float literal is not supported", 1, 0},
    {"1e", "expected at least one digit in exponent", 1, 0},
    {"2.0em", "expected at least one digit in exponent", 1, 0},
    {"1e+", "expected at least one digit in exponent", 1, 0},
    // Delimiters.
    {"a\n(]", "mismatched closing delimiter: `]`", 2, 1},
    {"x )", "unexpected closing delimiter: `)`", 1, 2},
    {"f(a, {b", "this file contains an unclosed delimiter", 1, 5},
    // Identifiers, lifetimes and reserved prefixes.
    {"r#_", "`_` cannot be a raw identifier", 1, 0},
    {"r#crate", "`crate` cannot be a raw identifier", 1, 0},
    {"r#self", "`self` cannot be a raw identifier", 1, 0},
    {"r#Self", "`Self` cannot be a raw identifier", 1, 0},
    {"r#super", "`super` cannot be a raw identifier", 1, 0},
    {"'r#_", "`_` cannot be a raw lifetime", 1, 0},
    {"'1a", "lifetimes cannot start with a number", 1, 0},
    {"'a#", "prefix `'a` is unknown", 1, 0},
    {"a#b", "prefix `a` is unknown", 1, 0},
    {"foo\"x\"", "prefix `foo` is unknown", 1, 0},
    {"rb\"x\"", "prefix `rb` is unknown", 1, 0},
    {"c'x'", "prefix `c` is unknown", 1, 0},
    // Characters that start no token, columns counted in characters.
    {"`", "unknown start of token: `", 1, 0},
    {"\\", "unknown start of token: \\", 1, 0},
    {"日本 \u00A0", "unknown start of token: \\u{a0}", 1, 3},
    {"é €", "unknown start of token: \\u{20ac}", 1, 2},
    {std::string_view("a\0", 2), "unknown start of token: \\u{0}", 1, 1},
    {"a\u200Db", "unknown start of token: \\u{200d}", 1, 1},
    // Invalid UTF-8.
    {"ab\xff", "stream did not contain valid UTF-8", 1, 2},
    {"é\n é\xc3", "stream did not contain valid UTF-8", 2, 2},
};

TEST(Lex, Errors) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.source);
    // Each row has its own handler, so one wrong message does not hide the rows after it.
    try {
      TokenStream ts = lex(c.source, "e.rs");
      // Reached only if the lexer accepts the source. Without it, a row that raises no error would
      // pass unnoticed.
      ADD_FAILURE() << "lexed as " << print(ts);
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), c.message);
      auto loc = e.span().source_location();
      // The location is optional and is dereferenced below. This check ends the whole test on
      // failure, and the remaining rows are then not tried.
      ASSERT_TRUE(loc.has_value());
      // The name given to `lex` has to come out again in the error's location.
      EXPECT_EQ(loc->file, "e.rs");
      EXPECT_EQ(loc->line, c.line);
      EXPECT_EQ(loc->column, c.column);
    }
  }
}

TEST(Lex, TooManyRawStringHashes) {
  // One more than the limit of 255. The opening and closing runs are equally long, so the string
  // is well formed apart from their length.
  const std::string hashes(256, '#');
  try {
    lex("r" + hashes + "\"a\"" + hashes);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found 256");
  }
  const std::string most(255, '#');
  // The longest allowed run still gives a single literal, which fixes the limit from both sides.
  EXPECT_EQ(lex("r" + most + "\"a\"" + most).size(), 1u);
}

TEST(Lex, Spans) {
  TokenStream ts = lex("fn é(x: 'a) {\n  /// d\n\t'b \"s\n\" c\n}", "f.rs");
  const std::vector<std::string> expected = {
      "f.rs:1:0",  // fn
      "f.rs:1:3",  // é
      "f.rs:1:4",  // ( ... )
      "f.rs:1:5",  // x
      "f.rs:1:6",  // :
      "f.rs:1:8",  // '
      "f.rs:1:8",  // a: the lifetime's span
      "f.rs:1:12",  // { ... }
      "f.rs:2:2",  // #: every token of a doc comment gets the comment's span
      "f.rs:2:2",  // [ ... ]
      "f.rs:2:2",  // doc
      "f.rs:2:2",  // =
      "f.rs:2:2",  // r" d"
      "f.rs:3:1",  // '
      "f.rs:3:1",  // b
      "f.rs:3:4",  // "s\n"
      "f.rs:4:2",  // c, after a line break inside the literal
  };
  // A group is listed at its opening delimiter, ahead of what it contains.
  EXPECT_EQ(spans(ts), expected);
}

TEST(Lex, WithSpanGivesEveryTokenAndErrorThatSpan) {
  const Span span = Span::input(5);
  TokenStream ts = lex_with_span("a (b /// c\n 'd) 1", span);
  // The given span replaces the positions in the text altogether, also for trees inside groups and
  // for the tokens made from the doc comment.
  for (const std::string& s : spans(ts)) EXPECT_EQ(s, "input#5");
  // Eleven trees: `a`, the parenthesised group, `b`, five from the doc comment (`#`, the brackets,
  // `doc`, `=` and the text), the two of the lifetime, and `1`. The count shows that the loop
  // above did not run over an empty list.
  EXPECT_EQ(spans(ts).size(), 11u);
  try {
    lex_with_span("a\n\n b )", span);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    // The stray parenthesis is on the third line, yet the error carries the span passed in.
    EXPECT_EQ(e.span(), span);
    EXPECT_EQ(e.text(), "unexpected closing delimiter: `)`");
  }
}

// Nesting is limited well below what could exhaust the stack in the layers that walk the trees.
TEST(Lex, DeepNestingFailsCleanly) {
  const std::string open(100000, '(');
  std::string mixed;
  // Makes 90000 openers of three kinds, so the depth must be counted over all delimiters together.
  for (int i = 0; i < 30000; ++i) mixed += "([{";
  // Two of the sources are never closed, yet they too must fail for their depth. The limit
  // therefore has to act while groups are being opened, before the end of the text could raise the
  // unclosed delimiter error.
  for (const std::string& source : {open, open + std::string(100000, ')'), mixed}) {
    try {
      lex(source);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.text()).find("nested too deeply"), std::string::npos) << e.text();
    }
  }
  // Builds balanced brackets around one identifier: a depth of 2 gives `[[x]]`.
  auto nested = [](size_t depth) { return std::string(depth, '[') + "x" + std::string(depth, ']'); };
  const std::string deepest = nested(kMaxGroupNesting);
  // The greatest allowed depth must also get through the printer. Brackets are printed without
  // inner blanks, so the result equals the source.
  EXPECT_EQ(print(lex(deepest)), deepest);
  // One level more is refused, so the limit is exact and counts the innermost group too.
  EXPECT_THROW(lex(nested(kMaxGroupNesting + 1)), Error);
}

// Plain comments, blanks and a leading byte order mark leave no token behind, and a source made of
// nothing else gives an empty stream instead of an error.
TEST(Lex, EmptyAndBlankSources) {
  for (std::string_view source : {"", " \n\t", "// only a comment", "/* block */", "\uFEFF"}) {
    SCOPED_TRACE(source);
    EXPECT_TRUE(lex(source).empty());
  }
}

}  // namespace
}  // namespace syntax
