// The plug-in's output as source text, for the peers of the expansion benchmark (bench/run.py): reads
// `#[korvex]` items from standard input, one per block, blocks separated by a line `//--`, expands
// each through the engine's C entry point as the attribute entry, rebuilds the output stream as the
// compiler would (splices, text runs) and prints it, blocks separated the same way. Exits 1 when an
// expansion aborts or is a `compile_error!`.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "support/ffi.h"
#include "syntax/bridge.h"
#include "syntax/lex.h"
#include "syntax/print.h"

namespace {

constexpr std::string_view kSeparator = "\n//--\n";

bool expand(const std::string& item, std::string& text) {
  const std::vector<syntax::TokenStream> streams = {syntax::TokenStream(), syntax::lex(item)};
  const std::vector<uint8_t> input = syntax::bridge::encode_input(KORVEX_ENTRY_KORVEX, streams);
  KorvexBuffer out{};
  if (korvex_expand(input.data(), input.size(), &out) != 0) {
    text = "no output buffer";
    return false;
  }
  const std::vector<syntax::TokenTree> trees = syntax::bridge::preorder_trees(streams);
  const syntax::bridge::Output output = syntax::bridge::decode_output(
      std::span<const uint8_t>(out.data, out.len), static_cast<uint32_t>(trees.size()));
  korvex_free_buffer(&out);
  if (!output.ok) {
    text = output.abort_message;
    return false;
  }
  text = syntax::print(syntax::bridge::rebuild_output(output, trees));
  return text.rfind("compile_error", 0) != 0;
}

}  // namespace

int main() {
  const std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  bool first = true;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(kSeparator, at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    at = end + kSeparator.size();
    if (item.find_first_not_of(" \n") == std::string::npos) continue;
    std::string text;
    if (!expand(item, text)) {
      std::fprintf(stderr, "expand_text: the expansion of\n%s\nfailed: %s\n", item.c_str(), text.c_str());
      return 1;
    }
    std::fputs(first ? "" : kSeparator.data(), stdout);
    std::fputs(text.c_str(), stdout);
    first = false;
  }
  std::fputs("\n", stdout);
  return 0;
}
