// Script identifier checks over the Unicode identifier classes, and the reserved-word tables.
#include "shared/identifier.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "shared/unicode.h"
#include "shared/utf8.h"

namespace shared::identifier {

constexpr std::array<std::string_view, 47> JS_KEYWORDS = {
    "arguments", "break",   "case",       "catch",     "class",     "const",      "continue",
    "debugger",  "default", "delete",     "do",        "else",      "enum",       "eval",
    "export",    "extends", "false",      "finally",   "for",       "function",   "if",
    "implements", "import", "in",         "instanceof", "interface", "let",       "new",
    "null",      "package", "private",    "protected", "public",    "return",     "static",
    "super",     "switch",  "this",       "throw",     "true",      "try",        "typeof",
    "var",       "void",    "while",      "with",      "yield",
};

const std::array<std::string_view, 7> VALUE_JS_KEYWORDS = {
    "eval", "false", "import", "new", "super", "this", "true",
};

namespace {

// Characters that older script engines accepted in identifiers although they left the Unicode
// classes (their NFKC forms are not identifier characters).
bool is_compat_start(char32_t c) {
  switch (c) {
    case 0x037A: case 0x0E33: case 0x0EB3: case 0x309B: case 0x309C: case 0xFDFA: case 0xFDFB:
    case 0xFE70: case 0xFE72: case 0xFE74: case 0xFE76: case 0xFE78: case 0xFE7A: case 0xFE7C:
    case 0xFE7E: case 0xFF9E: case 0xFF9F:
      return true;
    default:
      return c >= 0xFC5E && c <= 0xFC63;
  }
}

bool is_compat_continue(char32_t c) {
  switch (c) {
    case 0x037A: case 0x309B: case 0x309C: case 0xFDFA: case 0xFDFB: case 0xFE70: case 0xFE72:
    case 0xFE74: case 0xFE76: case 0xFE78: case 0xFE7A: case 0xFE7C: case 0xFE7E:
      return true;
    default:
      return c >= 0xFC5E && c <= 0xFC63;
  }
}

// Walks `text` and reports each character's verdict to `visit` until it returns false.
template <class Visit>
void walk(std::string_view text, Visit visit) {
  if (text.empty()) {
    visit(std::optional<char32_t>());
    return;
  }
  for (size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const bool ok = d.valid && (pos == 0 ? is_id_start(d.cp) : is_id_continue(d.cp));
    pos += d.len;
    if (!visit(ok ? std::optional<char32_t>(d.cp) : std::nullopt)) return;
  }
}

}  // namespace

bool is_id_start(char32_t c) {
  return c == '$' || c == '_' || is_compat_start(c) || unicode::is_xid_start(c);
}

bool is_id_continue(char32_t c) {
  return c == '$' || c == 0x200C || c == 0x200D || is_compat_continue(c) ||
         unicode::is_xid_continue(c);
}

std::vector<std::optional<char32_t>> maybe_valid_chars(std::string_view text) {
  std::vector<std::optional<char32_t>> out;
  walk(text, [&](std::optional<char32_t> entry) {
    out.push_back(entry);
    return true;
  });
  return out;
}

bool is_valid_ident(std::string_view text) {
  bool valid = true;
  walk(text, [&](std::optional<char32_t> entry) {
    valid = entry.has_value();
    return valid;
  });
  return valid;
}

bool is_js_keyword(std::string_view text) {
  // The words that start with one letter are one run of the sorted table: a name is compared with
  // the few of its run (each name of a signature is asked, most of them no keyword).
  static constexpr auto kRuns = [] {
    std::array<std::pair<uint8_t, uint8_t>, 26> runs{};
    for (size_t i = 0; i < JS_KEYWORDS.size(); ++i) {
      const char first = JS_KEYWORDS[i][0];
      if (first < 'a' || first > 'z' || (i > 0 && JS_KEYWORDS[i - 1] >= JS_KEYWORDS[i])) {
        throw "the keywords are sorted and start with a lower-case letter";
      }
      auto& run = runs[first - 'a'];
      if (run.second == 0) run.first = static_cast<uint8_t>(i);
      run.second = static_cast<uint8_t>(i + 1);
    }
    return runs;
  }();
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
  const auto [begin, end] = kRuns[text[0] - 'a'];
  for (size_t i = begin; i < end; ++i) {
    if (JS_KEYWORDS[i] == text) return true;
  }
  return false;
}

bool is_non_value_js_keyword(std::string_view text) {
  return is_js_keyword(text) &&
         std::find(VALUE_JS_KEYWORDS.begin(), VALUE_JS_KEYWORDS.end(), text) ==
             VALUE_JS_KEYWORDS.end();
}

}  // namespace shared::identifier
