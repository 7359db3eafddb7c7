// Lookups over the generated Unicode tables (unicode_tables.inc): binary search over sorted ranges,
// with ASCII answered without touching the tables.
#include "shared/unicode.h"

#include <algorithm>
#include <iterator>

#include "shared/utf8.h"

namespace shared::unicode {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Every `first + k * stride` up to `last` maps to itself plus `delta`; the code points between two
// stride steps have no mapping.
struct LowerRun {
  char32_t first;
  char32_t last;
  uint8_t stride;
  int32_t delta;
};

struct LowerMulti {
  char32_t cp;
  char32_t chars[3];
  uint8_t size;
};

#include "shared/unicode_tables.inc"

// Bit c of the mask is set when ASCII character c has the property.
constexpr uint64_t kDigitMask = 0x03FF000000000000ULL;  // '0'..'9'
constexpr uint64_t kUpperMask = 0x07FFFFFEULL;          // 'A'..'Z' at bit 65
constexpr uint64_t kLowerMask = 0x07FFFFFEULL;          // 'a'..'z' at bit 97
constexpr uint64_t kUnderscoreMask = 1ULL << ('_' - 64);

constexpr bool ascii_start(char32_t c) {
  return c >= 64 && (((kUpperMask | (kLowerMask << 32)) >> (c - 64)) & 1);
}

constexpr bool ascii_continue(char32_t c) {
  return c < 64 ? ((kDigitMask >> c) & 1)
                : (((kUpperMask | (kLowerMask << 32) | kUnderscoreMask) >> (c - 64)) & 1);
}

template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t c) {
  // The first range that ends at or after c is the only one that can hold it.
  const auto it = std::lower_bound(std::begin(table), std::end(table), c,
                                   [](const CodeRange& r, char32_t v) { return r.last < v; });
  return it != std::end(table) && it->first <= c;
}

}  // namespace

std::string_view unicode_version() { return kTableVersion; }

bool is_xid_start(char32_t c) {
  if (c < 0x80) return ascii_start(c);
  return in_ranges(kXidStart, c);
}

bool is_xid_continue(char32_t c) {
  if (c < 0x80) return ascii_continue(c);
  return in_ranges(kXidContinue, c);
}

LowerMapping to_lower(char32_t c) {
  if (c < 0x80) return {{c >= 'A' && c <= 'Z' ? c + 32 : c}, 1};
  const auto run = std::lower_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                                    [](const LowerRun& r, char32_t v) { return r.last < v; });
  if (run != std::end(kLowerRuns) && run->first <= c && (c - run->first) % run->stride == 0) {
    return {{static_cast<char32_t>(static_cast<int32_t>(c) + run->delta)}, 1};
  }
  for (const LowerMulti& m : kLowerMulti) {
    if (m.cp == c) return {{m.chars[0], m.chars[1], m.chars[2]}, m.size};
  }
  return {{c}, 1};
}

std::string to_lower_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
      continue;
    }
    const utf8::Decoded d = utf8::decode(utf8, pos);
    pos += d.len;
    const LowerMapping m = to_lower(d.cp);
    for (uint8_t i = 0; i < m.size; ++i) utf8::append(out, m.chars[i]);
  }
  return out;
}

}  // namespace shared::unicode
