// Unicode character properties that the engine needs: identifier characters (XID_Start and
// XID_Continue, as the compiler checks them for `Ident::new`) and the per-character lower-case
// mapping used by the naming functions. Tables are generated from the UCD (see gen/).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shared::unicode {

// The Unicode version the tables were generated from, e.g. "15.0.0".
std::string_view unicode_version();

// Binary properties; any value that is not a Unicode scalar value (surrogates, > U+10FFFF) is false.
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// The lower case of one character: up to three characters (U+0130 gives U+0069 U+0307).
struct LowerMapping {
  char32_t chars[3];
  uint8_t size;
};

// The full per-character lower-case mapping, without context: no final-sigma rule and no
// language-specific rules (so U+03A3 always gives U+03C3). Characters without a lower case, and
// values that are not scalar values, map to themselves.
LowerMapping to_lower(char32_t c);

// Lower-cases each character of `utf8`; every invalid byte becomes one U+FFFD.
std::string to_lower_utf8(std::string_view utf8);

}  // namespace shared::unicode
