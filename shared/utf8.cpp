// Strict UTF-8 decoding and encoding (the well-formed byte sequences of Unicode, table 3-7).
#include "shared/utf8.h"

#include <cstring>

namespace shared::utf8 {
namespace {

// Length 1 even when more bytes were looked at, so that a good character after a broken lead is
// not swallowed: in C3 41 the 41 is decoded next.
constexpr Decoded kInvalid{kReplacement, 1, /*valid=*/false};

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decode(std::string_view s, size_t pos) {
  // Length 0 means no progress, so a loop that advances by len has to test the position against
  // the size itself.
  if (pos >= s.size()) return {kReplacement, 0, /*valid=*/false};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t avail = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, /*valid=*/true};

  // The second byte's allowed range is what excludes overlongs, surrogates and values > U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  size_t len;
  char32_t cp;
  // Leads C0 and C1 are left out because two bytes starting with them could only spell values
  // below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // E0 followed by less than A0 would spell a value below U+0800, and ED followed by more than
    // 9F a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    // F0 followed by less than 90 would spell a value below U+10000, and F4 followed by more than
    // 8F one above U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;  // continuation byte, C0, C1 or F5..FF
  }
  // The length test comes first and covers the reads of p[1] and of the loop below.
  if (avail < len || p[1] < lo || p[1] > hi) return kInvalid;
  cp = (cp << 6) | (p[1] & 0x3F);
  for (size_t i = 2; i < len; ++i) {
    if (!is_cont(p[i])) return kInvalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return {cp, static_cast<uint8_t>(len), /*valid=*/true};
}

void append(std::string& out, char32_t cp) {
  // Replaced before the size is chosen, so the substitute takes the three-byte branch.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char buf[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(buf, 2);
  } else if (cp < 0x10000) {
    const char buf[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(buf, 3);
  } else {
    const char buf[4] = {static_cast<char>(0xF0 | (cp >> 18)),
                         static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(buf, 4);
  }
}

bool is_valid(std::string_view s) {
  size_t pos = 0;
  const size_t n = s.size();
  while (pos < n) {
    // Skip ASCII eight bytes at a time.
    if (n - pos >= 8) {
      uint64_t word;
      // Copied with memcpy because pos need not be aligned for a 64-bit read.
      std::memcpy(&word, s.data() + pos, 8);
      // A byte is ASCII when its top bit is clear, so the test holds for either byte order. One
      // set bit sends the loop to the single-character steps below.
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode(s, pos);
    if (!d.valid) return false;
    pos += d.len;
  }
  return true;
}

}  // namespace shared::utf8
