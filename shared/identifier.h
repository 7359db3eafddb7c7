// Script identifier checks and the script language's reserved words. Attribute parsing and item
// conversion use them to decide whether a script name can be written as is.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace shared::identifier {

// The 47 reserved words of the script language, in alphabetical order.
extern const std::array<std::string_view, 47> JS_KEYWORDS;
// The reserved words that denote values or value-like forms.
extern const std::array<std::string_view, 7> VALUE_JS_KEYWORDS;

// `$`, `_`, XID_Start and a few compatibility characters.
bool is_id_start(char32_t c);
// `$`, U+200C, U+200D, XID_Continue and a few compatibility characters.
bool is_id_continue(char32_t c);

// One entry per character of `text`: the character when it may stand at its place (the first one
// checked by `is_id_start`, the others by `is_id_continue`), else nothing. The empty text gives one
// empty entry. A byte that is not valid UTF-8 counts as one character that is never valid.
std::vector<std::optional<char32_t>> maybe_valid_chars(std::string_view text);
// Every entry of `maybe_valid_chars` is present (stops at the first one that is not); so the empty
// text is not an identifier.
bool is_valid_ident(std::string_view text);

// Exact, case-sensitive lookups in the tables above.
bool is_js_keyword(std::string_view text);
bool is_non_value_js_keyword(std::string_view text);

}  // namespace shared::identifier
