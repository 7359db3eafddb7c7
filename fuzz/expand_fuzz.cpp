// libFuzzer entry for whole expansions: the first byte picks the macro (attribute, `link_to!`, class
// marker, struct derive), the first line of the rest is the attribute's arguments and the remainder
// the item. Any input either expands or fails with a syntax error, a diagnostic, or an `Abort` that
// names the user's input; an internal error, another exception, a crash or an output that the
// compiler side would refuse is a bug.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "support/error/diagnostic.h"
#include "support/expand.h"
#include "syntax/abort.h"
#include "syntax/bridge.h"

namespace {

// The variables cargo gives a compiling crate, with an empty manifest directory.
void crate_environment() {
  static const bool done = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvex-expand-fuzz";
    std::filesystem::create_directories(dir);
    ::setenv("CARGO_PKG_NAME", "fuzzed", 1);
    ::setenv("CARGO_PKG_VERSION", "0.1.0", 1);
    ::setenv("CARGO_MANIFEST_DIR", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

syntax::TokenStream expand(uint8_t entry, const syntax::TokenStream& attr, const syntax::TokenStream& item) {
  switch (entry % 4) {
    case 0:
      return support::expand(attr, item);
    case 1:
      return support::expand_link_to(item);
    case 2:
      return support::expand_class_marker(attr, item);
    default:
      return support::expand_struct_marker(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  crate_environment();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t line_end = text.find('\n');
  const std::string_view attr_text = line_end == std::string_view::npos ? std::string_view() : text.substr(0, line_end);
  const std::string_view item_text = line_end == std::string_view::npos ? text : text.substr(line_end + 1);
  syntax::reset_span_table();
  syntax::TokenStream attr;
  syntax::TokenStream item;
  try {
    attr = syntax::lex(attr_text, "attr");
    item = syntax::lex(item_text, "item");
  } catch (const syntax::Error&) {
    return 0;
  }
  try {
    const syntax::TokenStream out = expand(data[0], attr, item);
    // What the compiler side would receive must decode: valid identifiers and punctuation, balanced
    // groups, spans in range.
    const std::vector<uint8_t> bytes = syntax::bridge::encode_output(out);
    syntax::bridge::decode_output(bytes, UINT32_MAX);
  } catch (const syntax::Error&) {
  } catch (const error::Diagnostic& d) {
    syntax::TokenStream rendered;
    d.to_tokens(rendered);
  } catch (const syntax::Abort& a) {
    if (std::string_view(a.what()).starts_with("internal error")) {
      std::fprintf(stderr, "internal error: %s\n", a.what());
      std::abort();
    }
  }
  return 0;
}
