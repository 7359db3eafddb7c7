// Strict UTF-8 decoding and encoding. Used by the identifier checks, the lower-case mapping and
// everywhere the engine walks identifier or literal text code point by code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shared::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One decoded code point. On an invalid sequence `valid` is false, `cp` is U+FFFD and `len` is 1, so
// a caller that resumes at `pos + len` replaces each bad byte with one U+FFFD.
struct Decoded {
  char32_t cp;
  uint8_t len;
  bool valid;
};

// Decodes the sequence starting at byte `pos` of `s`. Strict: overlong forms, surrogates, values
// above U+10FFFF, stray continuation bytes and sequences cut off by the end of `s` are invalid.
// At or past the end of `s` gives {U+FFFD, 0, false}.
Decoded decode(std::string_view s, size_t pos);

// Appends the encoding of `cp`; a surrogate or a value above U+10FFFF appends U+FFFD instead, so the
// output is always valid UTF-8.
void append(std::string& out, char32_t cp);

// True when the whole of `s` is valid UTF-8 in the sense of `decode`.
bool is_valid(std::string_view s);

}  // namespace shared::utf8
