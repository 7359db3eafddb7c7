// Tests of the token model: identifier checks, literal factories, copy-on-write streams, spans and
// what `set_span` changes.
#include "syntax/token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "syntax/abort.h"
#include "syntax/lex.h"
#include "syntax/print.h"

namespace syntax {
namespace {

// ---- Symbol ----------------------------------------------------------------------------------------

// On a thread of its own, so that its table starts small and grows several times (and its texts
// fill several chunks, long ones taking chunks of their own): symbols taken before the growth keep
// their texts and their addresses, and interning a text again gives the same symbol. Texts that
// share a prefix, or differ only in a trailing zero byte, stay apart; the empty text is the
// default symbol.
TEST(Symbol, EqualTextsStayOneSymbolAsTheTableGrows) {
  std::thread([] {
    std::vector<std::string> texts = {"x", std::string("x\0", 2), std::string("\0", 1), "xy", std::string(20000, 'l'),
                                      std::string(19999, 'l'), "ident_with_a_longer_name_than_sixteen"};
    for (int i = 0; i < 20000; ++i) texts.push_back("t" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), '_'));
    std::vector<Symbol> symbols;
    for (const std::string& text : texts) symbols.emplace_back(text);
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(symbols[i].str(), texts[i]) << i;
      const Symbol again(texts[i]);
      ASSERT_TRUE(again == symbols[i]) << i;
      ASSERT_EQ(again.str().data(), symbols[i].str().data()) << i;
      if (i > 0) {
        ASSERT_FALSE(symbols[i] == symbols[i - 1]) << i;
      }
    }
    EXPECT_TRUE(Symbol("") == Symbol());
    EXPECT_EQ(Symbol().str(), "");
  }).join();
}

// ---- Ident -----------------------------------------------------------------------------------------

TEST(Ident, ValidTexts) {
  struct Case {
    std::string_view written;
    std::string_view text;
    bool raw;
  };
  const Case cases[] = {
      {"a", "a", false},         {"_a", "_a", false},           {"a1_b", "a1_b", false},
      {"_", "_", false},         {"fn", "fn", false},           {"self", "self", false},
      {"r#fn", "fn", true},      {"r#match", "match", true},    {"r#a", "a", true},
      {"Москва", "Москва", false}, {"東京", "東京", false},         {"éa", "éa", false},
      {"r#東京", "東京", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Ident ident(c.written, Span::call_site());
    EXPECT_EQ(ident.text(), c.text);
    EXPECT_EQ(ident.is_raw(), c.raw);
    EXPECT_EQ(ident.to_string(), c.written);
    EXPECT_TRUE(ident == c.written);
  }
}

TEST(Ident, InvalidTextsAbortNamingTheText) {
  const std::string_view cases[] = {
      "", "1a", "a-b", "a b", "€", "a€", "r#", "r#_", "r#crate", "r#self", "r#super", "r#Self", "r#1", "'a",
      "\xff", "a\xc3",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    try {
      Ident ident(text, Span::call_site());
      ADD_FAILURE() << "accepted";
    } catch (const Abort& e) {
      EXPECT_NE(std::string(e.what()).find("`" + std::string(text) + "`"), std::string::npos) << e.what();
    }
  }
}

TEST(Ident, RawFactory) {
  EXPECT_EQ(Ident::raw("fn", Span::call_site()).to_string(), "r#fn");
  for (std::string_view text : {"_", "crate", "self", "super", "Self", "1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Ident::raw(text, Span::call_site()), Abort);
  }
}

TEST(Ident, EqualityIgnoresSpanButNotRawness) {
  EXPECT_EQ(Ident("a", Span::call_site()), Ident("a", Span::input(4)));
  EXPECT_FALSE(Ident("fn", Span::call_site()) == Ident("r#fn", Span::call_site()));
  EXPECT_FALSE(Ident("r#fn", Span::call_site()) == std::string_view("fn"));
}

TEST(Punct, OnlyPunctuationCharacters) {
  for (char c : std::string_view("=<>!~+-*/%^&|@.,;:#$?'")) {
    EXPECT_EQ(Punct(c, Spacing::Alone).as_char(), c);
  }
  for (char c : std::string_view("()[]{}a1_\"\\` ")) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_THROW(Punct(c, Spacing::Alone), Abort);
  }
}

// ---- Literal ---------------------------------------------------------------------------------------

// Each literal a factory makes must lex back as that one literal.
void expect_lexes_as_itself(const Literal& literal) {
  TokenStream ts = lex(literal.text());
  ASSERT_EQ(ts.size(), 1u) << literal.text();
  ASSERT_TRUE(ts[0].is_literal()) << literal.text();
  EXPECT_EQ(ts[0].literal().text(), literal.text());
}

TEST(Literal, StringEscapes) {
  struct Case {
    std::string_view value;
    std::string_view text;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
      {std::string_view("nul\0", 4), R"("nul\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"it's", R"("it's")"},
      {"é 東 😀", "\"é 東 😀\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},  // invalid UTF-8 becomes U+FFFD
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Literal literal = Literal::string(c.value);
    EXPECT_EQ(literal.text(), c.text);
    expect_lexes_as_itself(literal);
  }
}

TEST(Literal, ByteStringHoldsAnyByte) {
  const std::vector<uint8_t> bytes = {0, 0xFF, '"', '\\', 'a', '\n', '\r', '\t', 0x7F, 0x80, ' ', '\''};
  Literal literal = Literal::byte_string(bytes);
  EXPECT_EQ(literal.text(), R"(b"\0\xff\"\\a\n\r\t\x7f\x80 '")");
  expect_lexes_as_itself(literal);
  EXPECT_EQ(Literal::byte_string({}).text(), R"(b"")");
}

TEST(Literal, Character) {
  struct Case {
    char32_t ch;
    std::string_view text;
  };
  const Case cases[] = {
      {U'a', "'a'"},    {U'\'', R"('\'')"}, {U'"', R"('"')"},    {U'\\', R"('\\')"},
      {U'\n', R"('\n')"}, {U'\0', R"('\0')"}, {U'é', "'é'"},      {0x1F600, "'😀'"},
      {0x110000, "'\xEF\xBF\xBD'"},       {0xD800, "'\xEF\xBF\xBD'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Literal literal = Literal::character(c.ch);
    EXPECT_EQ(literal.text(), c.text);
    expect_lexes_as_itself(literal);
  }
}

TEST(Literal, Integers) {
  EXPECT_EQ(Literal::int_unsuffixed(-3).text(), "-3");
  EXPECT_EQ(Literal::int_unsuffixed(INT64_MIN).text(), "-9223372036854775808");
  EXPECT_EQ(Literal::int_suffixed(-5, "i8").text(), "-5i8");
  const std::pair<Literal, std::string_view> lexable[] = {
      {Literal::int_unsuffixed(0), "0"},
      {Literal::uint_unsuffixed(UINT64_MAX), "18446744073709551615"},
      {Literal::uint_suffixed(3, "u32"), "3u32"},
      {Literal::u32_suffixed(7), "7u32"},
      {Literal::usize_suffixed(0), "0usize"},
      {Literal::u8_suffixed(255), "255u8"},
      {Literal::int_suffixed(12, "i128"), "12i128"},
  };
  for (const auto& [literal, text] : lexable) {
    EXPECT_EQ(literal.text(), text);
    expect_lexes_as_itself(literal);
  }
}

// ---- TokenStream -----------------------------------------------------------------------------------

TEST(TokenStream, CopiesAreIndependent) {
  const TokenStream original = lex("x y");
  const Ident z("z", Span::call_site());

  TokenStream pushed = original;
  pushed.push(z);
  TokenStream replaced = original;
  replaced.at_mut(0) = TokenTree(z);
  TokenStream extended;
  extended.extend(original);  // shares the storage until one side changes
  extended.push(z);
  TokenStream cleared = original;
  cleared.clear();

  EXPECT_EQ(print(original), "x y");
  EXPECT_EQ(print(pushed), "x y z");
  EXPECT_EQ(print(replaced), "z y");
  EXPECT_EQ(print(extended), "x y z");
  EXPECT_TRUE(cleared.empty());

  TokenStream target = lex("a");
  TokenStream source = lex("b");
  target.extend(source);
  EXPECT_EQ(print(target), "a b");
  EXPECT_EQ(print(source), "b");
}

// Streams past the pool's small blocks get their storage from per-thread lists of large blocks,
// which are reused by later streams of nearby sizes and given back when the thread ends: long streams
// alive together keep their own trees, on a thread that ends and on the one that stays.
TEST(TokenStream, LongStreamsKeepTheirTreesInReusedStorage) {
  const auto numbered = [](size_t n, uint64_t base) {
    TokenStream s;
    for (size_t i = 0; i < n; ++i) s.push(Literal::uint_unsuffixed(base + i));
    return s;
  };
  const auto intact = [](const TokenStream& s, size_t n, uint64_t base) {
    if (s.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (s[i].literal().text() != std::to_string(base + i)) return false;
    }
    return true;
  };
  const auto rounds = [&] {
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
      std::vector<TokenStream> alive;
      const size_t sizes[] = {600, 601, 5000, 20000, 20001, 300};
      for (size_t k = 0; k < std::size(sizes); ++k) alive.push_back(numbered(sizes[k], 1000000 * k));
      for (size_t k = 0; k < std::size(sizes); ++k) ok = ok && intact(alive[k], sizes[k], 1000000 * k);
    }
    return ok;
  };
  bool on_thread = false;
  std::thread([&] { on_thread = rounds(); }).join();
  EXPECT_TRUE(on_thread);
  EXPECT_TRUE(rounds());
}

// Small blocks, freed in any order, are handed out again in address order once all of them are
// back, as the first time: an expansion's syntax nodes and short streams stay together in memory
// however the last expansion happened to free them. Blocks in use at the same time never overlap,
// whatever the order of taking and giving back.
TEST(Pool, SmallBlocksComeBackInAddressOrder) {
  std::thread([] {
    constexpr size_t kBytes = 48, kBlocks = 3000;  // several pages
    std::vector<void*> first(kBlocks);
    for (void*& block : first) block = detail::pool_allocate(kBytes);
    std::vector<void*> scrambled = first;
    for (size_t i = 0; i < kBlocks; ++i) std::swap(scrambled[i], scrambled[(i * 7919) % kBlocks]);
    for (void* block : scrambled) detail::pool_free(block, kBytes);

    std::vector<void*> again(kBlocks);
    for (void*& block : again) block = detail::pool_allocate(kBytes);
    if (detail::kPoolAllocator) {  // builds with AddressSanitizer take every block from the general allocator
      size_t ascending = 0;
      for (size_t i = 1; i < kBlocks; ++i) ascending += static_cast<char*>(again[i]) == static_cast<char*>(again[i - 1]) + kBytes;
      EXPECT_GT(ascending, kBlocks * 9 / 10);
    }

    // Every third block back, then as many taken again: each block in use keeps what was written.
    for (size_t i = 0; i < kBlocks; ++i) std::memset(again[i], static_cast<int>(i % 251), kBytes);
    for (size_t i = 0; i < kBlocks; i += 3) detail::pool_free(again[i], kBytes);
    for (size_t i = 0; i < kBlocks; i += 3) {
      again[i] = detail::pool_allocate(kBytes);
      std::memset(again[i], static_cast<int>(i % 251), kBytes);
    }
    for (size_t i = 0; i < kBlocks; ++i) {
      const auto* bytes = static_cast<const unsigned char*>(again[i]);
      ASSERT_TRUE(std::all_of(bytes, bytes + kBytes, [&](unsigned char b) { return b == i % 251; })) << i;
    }
    for (void* block : again) detail::pool_free(block, kBytes);
  }).join();
}

// A block taken on a thread that has ended, given back on another, is that thread's to take again;
// streams that a finished thread made stay whole on the thread that holds them (punctuation and
// groups only: identifiers and literals hold the symbols of the thread that made them).
TEST(Pool, BlocksOutliveTheThreadThatTookThem) {
  constexpr size_t kBytes = 96, kBlocks = 500;
  std::vector<void*> blocks;
  TokenStream kept;
  std::thread([&] {
    for (size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(detail::pool_allocate(kBytes));
      std::memset(blocks.back(), 0x5a, kBytes);
    }
    kept = lex("; ([#] {}) ,");
  }).join();
  EXPECT_EQ(print(kept), "; ([#] {}) ,");
  for (void* block : blocks) detail::pool_free(block, kBytes);
  std::vector<void*> taken;
  for (size_t i = 0; i < kBlocks; ++i) {
    taken.push_back(detail::pool_allocate(kBytes));
    std::memset(taken.back(), 0xa5, kBytes);
  }
  for (void* block : taken) detail::pool_free(block, kBytes);
  kept = lex("e");
  EXPECT_EQ(print(kept), "e");
}

// Storage moves as bytes when it grows, and copies count the owners of the groups' streams: a
// stream full to capacity that appends its own trees (which the old storage still holds while they
// are read) or a copy sharing its storage keeps every tree whole, and so do the groups taken out of
// it after it is gone (the sanitizer build sees any storage read after it was let go).
TEST(TokenStream, GrowsFromItsOwnTrees) {
  struct Case {
    const char* what;
    void (*grow)(TokenStream&);
    const char* expected;
  };
  const Case cases[] = {
      {"push a copy of its own group", [](TokenStream& s) { s.push(s[0]); }, "(a [b]) c (a [b])"},
      {"extend with itself", [](TokenStream& s) { s.extend(s); }, "(a [b]) c (a [b]) c"},
      {"append its own range", [](TokenStream& s) { s.append(s.begin(), s.end()); }, "(a [b]) c (a [b]) c"},
      {"extend with a copy sharing its storage",
       [](TokenStream& s) {
         const TokenStream copy = s;
         s.extend(copy);
       },
       "(a [b]) c (a [b]) c"},
      {"push into a copy, then drop the original",
       [](TokenStream& s) {
         TokenStream copy = s;
         copy.push(Ident("d", Span::call_site()));
         s = std::move(copy);
       },
       "(a [b]) c d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TokenStream s;
    for (const TokenTree& tree : lex("(a [b]) c")) s.push(tree);  // two trees: full at capacity two
    c.grow(s);
    EXPECT_EQ(print(s), c.expected);
    const TokenTree group = s[0];
    const TokenStream inner = s[0].group().stream();
    s.clear();
    EXPECT_EQ(print(group), "(a [b])");
    EXPECT_EQ(print(inner), "a [b]");
  }
}

TEST(TokenStream, EraseFrontKeepsTheRestAndTheCopiesThatShareIt) {
  const TokenStream inner = lex("x y");
  TokenStream s{Ident("a", Span::call_site()), Group(Delimiter::Parenthesis, inner), Ident("b", Span::call_site()),
                Punct(';', Spacing::Alone)};
  const TokenStream copy = s;
  s.erase_front(2);
  EXPECT_EQ(print(s), "b ;");
  EXPECT_EQ(print(copy), "a (x y) b ;");
  s.erase_front(0);
  EXPECT_EQ(print(s), "b ;");
  EXPECT_THROW(s.erase_front(3), std::out_of_range);
  s.erase_front(2);
  EXPECT_TRUE(s.empty());
  s.push(Ident("c", Span::call_site()));
  EXPECT_EQ(print(s), "c");
  // The group's stream outlives the erased tree that held it.
  EXPECT_EQ(print(inner), "x y");
}

TEST(TokenStream, EqualityIgnoresSpansOnly) {
  EXPECT_EQ(lex("f(a, 'b) + 1", "one"), lex("f ( a ,\n 'b )+1", "two"));
  EXPECT_FALSE(lex("a::b") == lex("a: :b"));    // spacing
  EXPECT_FALSE(lex("(a)") == lex("[a]"));       // delimiter
  EXPECT_FALSE(lex("r#a") == lex("a"));         // rawness
  EXPECT_FALSE(lex("1u8") == lex("1"));         // literal text
  EXPECT_FALSE(lex("a b") == lex("a"));         // length
  EXPECT_EQ(TokenStream(), lex(""));
}

// ---- Span ------------------------------------------------------------------------------------------

TEST(Span, DebugStrings) {
  const Span lexed = Span::lexed("f.rs", 2, 4);
  EXPECT_EQ(Span::call_site().debug_string(), "call_site");
  EXPECT_EQ(Span::mixed_site().debug_string(), "mixed_site");
  EXPECT_EQ(Span::input(3).debug_string(), "input#3");
  EXPECT_EQ(lexed.debug_string(), "f.rs:2:4");
  EXPECT_EQ(Span::call_site().located_at(lexed).debug_string(), "call_site@f.rs:2:4");
}

TEST(Span, LocatedAtAndResolvedAt) {
  const Span lexed = Span::lexed("f.rs", 2, 4);
  const Span derived = Span::call_site().located_at(lexed);
  EXPECT_TRUE(derived.is_derived());
  EXPECT_EQ(derived.resolution(), Span::call_site());
  EXPECT_EQ(derived.location(), lexed);
  ASSERT_TRUE(derived.source_location().has_value());
  EXPECT_EQ(derived.source_location()->line, 2u);
  EXPECT_EQ(derived.source_location()->column, 4u);

  EXPECT_EQ(lexed.resolved_at(Span::mixed_site()).debug_string(), "mixed_site@f.rs:2:4");
  // A derived span is never a base of another: its location or resolution is taken.
  EXPECT_EQ(Span::mixed_site().located_at(derived).location(), lexed);
  EXPECT_EQ(derived.located_at(Span::input(1)).debug_string(), "call_site@input#1");
  EXPECT_EQ(Span::input(1).resolved_at(derived).debug_string(), "call_site@input#1");

  // Nothing to derive when resolution and location already agree.
  const uint32_t before = span_table_size();
  EXPECT_EQ(lexed.located_at(lexed), lexed);
  EXPECT_EQ(Span::call_site().located_at(Span::call_site()), Span::call_site());
  EXPECT_EQ(derived.located_at(derived).location(), lexed);
  EXPECT_EQ(span_table_size(), before + 1);  // only the last call derived a span
}

TEST(Span, ResetMakesTableSpansStale) {
  const Span lexed = Span::lexed("f.rs", 1, 0);
  reset_span_table();
  EXPECT_EQ(span_table_size(), 0u);
  EXPECT_EQ(lexed.debug_string().rfind("stale#", 0), 0u) << lexed.debug_string();
  EXPECT_FALSE(lexed.source_location().has_value());
  EXPECT_EQ(Span::input(2).debug_string(), "input#2");
}

// ---- set_span and origins --------------------------------------------------------------------------

TEST(TokenTree, SetSpanOnGroupMovesOnlyItsDelimiters) {
  TokenTree group = lex("(a [b])", "f")[0];
  group.set_span(Span::input(9));
  EXPECT_EQ(group.span(), Span::input(9));
  const TokenStream& inner = group.group().stream();
  EXPECT_EQ(inner[0].span().debug_string(), "f:1:1");
  EXPECT_EQ(inner[1].span().debug_string(), "f:1:3");
  EXPECT_EQ(inner[1].group().stream()[0].span().debug_string(), "f:1:4");
}

TEST(TokenTree, SetSpanDropsTheOriginMark) {
  Ident ident("a", Span::call_site());
  Punct punct('+', Spacing::Alone);
  Literal literal = Literal::from_source("1");
  Group group(Delimiter::Parenthesis, TokenStream{});
  ident.set_origin(1);
  punct.set_origin(2);
  literal.set_origin(3);
  group.set_origin(4);
  const TokenTree trees[] = {ident, punct, literal, group};
  for (uint32_t i = 0; i < 4; ++i) {
    TokenTree tree = trees[i];
    SCOPED_TRACE(print(tree));
    EXPECT_EQ(tree.origin(), i + 1);
    tree.set_span(Span::mixed_site());
    EXPECT_EQ(tree.origin(), kNoOrigin);
    EXPECT_EQ(tree.span(), Span::mixed_site());
  }
}

// A tree holds one of four kinds in the same bytes: assigning any kind over any other, by copy and by
// move, leaves the new kind whole (and a group's stream owned once); so does assigning a tree from
// inside the target's own group, which the target must read before it lets go of its stream.
TEST(TokenTree, AssignsAcrossKindsAndFromItsOwnStream) {
  const TokenStream kinds = lex("(a (b) c) x + 1");
  for (const TokenTree& from : kinds) {
    for (const TokenTree& to : kinds) {
      SCOPED_TRACE(print(from) + " over " + print(to));
      TokenTree copied = to;
      copied = from;
      EXPECT_EQ(copied.kind(), from.kind());
      EXPECT_EQ(print(copied), print(from));
      TokenTree moved = to;
      TokenTree source = from;
      moved = std::move(source);
      EXPECT_EQ(print(moved), print(from));
    }
  }
  // The outer trees are the only owners of their streams.
  TokenTree outer = lex("(a (b c) d)")[0];
  outer = outer.group().stream()[1];
  EXPECT_EQ(print(outer), "(b c)");
  outer = outer.group().stream()[0];
  EXPECT_EQ(print(outer), "b");
  TokenTree inner = lex("((a))")[0];
  TokenTree& self = inner;
  inner = std::move(self);
  EXPECT_EQ(print(inner), "((a))");
  EXPECT_EQ(print(kinds), "(a (b) c) x + 1");
}

}  // namespace
}  // namespace syntax
