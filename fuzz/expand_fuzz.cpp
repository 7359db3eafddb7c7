// libFuzzer entry for whole expansions: the first byte picks the macro (attribute, `link_to!`, class
// marker, struct derive), the first line of the rest is the attribute's arguments and the remainder
// the item. Each runs through the C entry point as the compiler calls it. Any input either expands or
// fails with a spanned error or an abort about the user's input; an internal error, another abort, a
// crash, or output that the compiler side would refuse or that does not lex again is a bug.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/ffi.h"
#include "syntax/error.h"
#include "syntax/lex.h"
#include "tests/robustness/invocation.h"

namespace {

// The variables cargo gives a compiling crate, with a manifest directory that holds one script,
// `js/inside.js`.
void crate_environment() {
  static const bool done = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvex-expand-fuzz";
    std::filesystem::create_directories(dir / "js");
    std::FILE* script = std::fopen((dir / "js" / "inside.js").c_str(), "w");
    if (script) {
      std::fputs("export function inside() {}\n", script);
      std::fclose(script);
    }
    ::setenv("CARGO_PKG_NAME", "fuzzed", 1);
    ::setenv("CARGO_PKG_VERSION", "0.1.0", 1);
    ::setenv("CARGO_MANIFEST_DIR", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

size_t depth(const syntax::TokenStream& s) {
  size_t most = 0;
  for (const syntax::TokenTree& t : s) {
    if (const syntax::Group* g = t.as_group()) most = std::max(most, 1 + depth(g->stream()));
  }
  return most;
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
  std::vector<syntax::TokenStream> streams;
  try {
    streams = {syntax::lex(attr_text, "attr"), syntax::lex(item_text, "item")};
  } catch (const syntax::Error&) {
    return 0;
  }
  // Past the parser's limit every input is refused alike; and the lexer that checks the output takes
  // no more than its own limit, which generated code around deep input could pass.
  if (depth(streams[0]) > 256 || depth(streams[1]) > 256) return 0;
  const uint32_t entry = data[0] % 4;
  if (entry == KORVEX_ENTRY_LINK_TO || entry == KORVEX_ENTRY_KORVEXED_STRUCT) streams.erase(streams.begin());
  const robustness::Outcome outcome = robustness::invoke(entry, streams);
  if (outcome.kind == robustness::Outcome::Kind::Defect) {
    std::fprintf(stderr, "defect: %s\n", outcome.message.c_str());
    std::abort();
  }
  return 0;
}
