// Tests of the strict UTF-8 decoder and encoder, against a textbook encoder written here.
#include "shared/utf8.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <string>

namespace shared::utf8 {
namespace {

// The plain bit-packing encoding of a scalar value, independent of `append`.
std::string reference_encode(char32_t cp) {
  // Takes scalar values only: a surrogate would be packed into three bytes without complaint, so
  // callers filter with `is_scalar` first.
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For 0x20AC: 0xE0 | 0x2 = 0xE2, 0x80 | 0x02 = 0x82, 0x80 | 0x2C = 0xAC.
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

bool is_scalar(char32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// `cp`, `len` and `valid` are what `decode` must return at `pos`. A malformed sequence has length
// 1 however many bytes it spans, so a caller can step over one byte and go on; length 0 is kept
// for a position at the end.
struct DecodeCase {
  const char* name;
  std::string bytes;
  size_t pos;
  char32_t cp;
  uint8_t len;
  bool valid;
};

// The rows sit on both sides of each limit: the smallest and largest values of a form, overlong
// forms, surrogates, and sequences broken at each byte. The nul row passes an explicit length,
// since a plain "\0" literal would make an empty string.
TEST(Utf8Decode, EdgeCases) {
  const DecodeCase cases[] = {
      {"ascii", "a", 0, 'a', 1, true},
      {"nul", std::string("\0", 1), 0, 0, 1, true},
      {"two bytes min", "\xC2\x80", 0, 0x80, 2, true},
      {"two bytes", "\xC3\xA9", 0, 0xE9, 2, true},
      {"three bytes min", "\xE0\xA0\x80", 0, 0x800, 3, true},
      {"euro", "\xE2\x82\xAC", 0, 0x20AC, 3, true},
      {"before surrogates", "\xED\x9F\xBF", 0, 0xD7FF, 3, true},
      {"after surrogates", "\xEE\x80\x80", 0, 0xE000, 3, true},
      {"four bytes min", "\xF0\x90\x80\x80", 0, 0x10000, 4, true},
      {"max code point", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},
      {"at offset", "ab\xC3\xA9", 2, 0xE9, 2, true},
      {"overlong nul", "\xC0\x80", 0, kReplacement, 1, false},
      {"overlong two bytes", "\xC1\xBF", 0, kReplacement, 1, false},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, kReplacement, 1, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, kReplacement, 1, false},
      {"high surrogate", "\xED\xA0\x80", 0, kReplacement, 1, false},
      {"low surrogate", "\xED\xBF\xBF", 0, kReplacement, 1, false},
      {"above max", "\xF4\x90\x80\x80", 0, kReplacement, 1, false},
      {"lead F5", "\xF5\x80\x80\x80", 0, kReplacement, 1, false},
      {"lead FF", "\xFF", 0, kReplacement, 1, false},
      {"lone continuation", "\x80", 0, kReplacement, 1, false},
      {"truncated two", "\xC3", 0, kReplacement, 1, false},
      {"truncated three", "\xE2\x82", 0, kReplacement, 1, false},
      {"truncated four", "\xF0\x9F\x98", 0, kReplacement, 1, false},
      {"bad second byte", "\xC3\x28", 0, kReplacement, 1, false},
      {"bad third byte", "\xE2\x82\x28", 0, kReplacement, 1, false},
      {"bad fourth byte", "\xF0\x9F\x98\xC0", 0, kReplacement, 1, false},
      {"past the end", "a", 1, kReplacement, 0, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.bytes, c.pos);
    EXPECT_EQ(d.cp, c.cp);
    EXPECT_EQ(d.len, c.len);
    EXPECT_EQ(d.valid, c.valid);
    // `is_valid` judges the whole string, so its answer matches the row only when decoding starts
    // at 0. In the last row the string "a" is valid although position 1 is not.
    if (c.pos == 0) {
      EXPECT_EQ(is_valid(c.bytes), c.valid);
    }
  }
}

// Every scalar value survives append + decode, with the reference's bytes.
TEST(Utf8Encode, RoundTripsEveryScalarValue) {
  std::string out;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (!is_scalar(cp)) continue;
    // `append` adds to what is there, so the reused string has to be emptied for each value.
    out.clear();
    append(out, cp);
    ASSERT_EQ(out, reference_encode(cp)) << std::hex << uint32_t(cp);
    const Decoded d = decode(out, 0);
    ASSERT_TRUE(d.valid && d.cp == cp && d.len == out.size()) << std::hex << uint32_t(cp);
  }
}

TEST(Utf8Encode, NonScalarValuesBecomeReplacement) {
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    append(out, cp);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << uint32_t(cp);
  }
}

// Exhaustive over short sequences: decode accepts exactly the encodings of scalar values.
TEST(Utf8Decode, AcceptsExactlyTheEncodingsOfScalarValues) {
  // All two- and three-byte encodings. ASCII is left out because `check` is only given strings
  // whose first byte is 0x80 or more.
  std::unordered_set<std::string> encodings;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (is_scalar(cp)) encodings.insert(reference_encode(cp));
  }
  // A failed ASSERT returns from the lambda only, so the loops below carry on with the next
  // string.
  auto check = [&](const std::string& s) {
    const Decoded d = decode(s, 0);
    const bool expected = encodings.count(s) > 0;
    ASSERT_EQ(d.valid && d.len == s.size(), expected)
        << std::hex << int(uint8_t(s[0])) << " " << int(uint8_t(s[1]));
    ASSERT_EQ(is_valid(s), expected);
  };
  std::string s(2, '\0');
  for (int a = 0x80; a < 0x100; ++a) {
    for (int b = 0; b < 0x100; ++b) {
      s[0] = char(a), s[1] = char(b);
      check(s);
    }
  }
  s.assign(3, '\0');
  // Starts at 0xE0 because a lower lead could make a string of several characters: C3 A9 41 is
  // valid as a whole but is not one encoding, and the two checks would disagree.
  for (int a = 0xE0; a < 0x100; ++a) {
    for (int b = 0; b < 0x100; ++b) {
      for (int c = 0; c < 0x100; ++c) {
        s[0] = char(a), s[1] = char(b), s[2] = char(c);
        check(s);
      }
    }
  }
  // Four bytes: every lead and second byte, with the continuation boundaries after them.
  s.assign(4, '\0');
  // The values on either side of the continuation range 0x80 to 0xBF, plus the extremes. That
  // makes 16 * 256 * 36 = 147456 strings instead of the 268 million of a full sweep.
  const int tails[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF};
  for (int a = 0xF0; a < 0x100; ++a) {
    for (int b = 0; b < 0x100; ++b) {
      for (int c : tails) {
        for (int d : tails) {
          s[0] = char(a), s[1] = char(b), s[2] = char(c), s[3] = char(d);
          // Computed from the byte limits instead of a set: F0 needs a second byte from 0x90
          // (U+10000, below it is overlong) and F4 one up to 0x8F (U+10FFFF).
          const bool expected = a <= 0xF4 && (c & 0xC0) == 0x80 && (d & 0xC0) == 0x80 &&
                                (b & 0xC0) == 0x80 && !(a == 0xF0 && b < 0x90) &&
                                !(a == 0xF4 && b > 0x8F);
          const Decoded dec = decode(s, 0);
          ASSERT_EQ(dec.valid && dec.len == 4, expected) << std::hex << a << " " << b;
          ASSERT_EQ(is_valid(s), expected);
          if (expected) {
            // Encoding the result again shows that the code point is right, not just the length.
            ASSERT_EQ(reference_encode(dec.cp), s);
          }
        }
      }
    }
  }
}

// The eight-byte ASCII skip must not step over a bad byte at any offset.
TEST(Utf8IsValid, FindsBadByteAtEveryOffset) {
  // Lengths up to 24 cover three full eight-byte blocks and every shorter remainder.
  for (size_t len = 1; len <= 24; ++len) {
    for (size_t bad = 0; bad < len; ++bad) {
      std::string s(len, 'x');
      EXPECT_TRUE(is_valid(s));
      s[bad] = '\xC3';  // truncated, or followed by ASCII
      EXPECT_FALSE(is_valid(s)) << "len " << len << " bad " << bad;
      // A9 after C3 completes a two-byte character, also where the pair straddles two blocks, as
      // at offsets 7 and 8. In the last position there is no room for it.
      if (bad + 1 < len) {
        s[bad + 1] = '\xA9';
        EXPECT_TRUE(is_valid(s)) << "len " << len << " at " << bad;
      }
    }
  }
}

}  // namespace
}  // namespace shared::utf8
