// The plug-in's output as source text, for the peers of the expansion benchmark (bench/run.py): reads
// `#[korvex]` items from standard input, one per block, blocks separated by a line `//--`, expands
// each through the engine's C entry point as the attribute entry, rebuilds the output stream as the
// compiler would (splices, text runs) and prints it, blocks separated the same way. Exits 1 when an
// expansion aborts or is a `compile_error!`.
//
// With `--wire FILE` it also writes the engine's output buffers to FILE as they are, each after its
// length (four bytes, little-endian), for the peer that runs the plug-in's bridge alone.
#include <cstdio>
#include <cstring>
#include <fstream>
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

bool expand(const std::string& item, std::string& text, std::ofstream* wire) {
  const std::vector<syntax::TokenStream> streams = {syntax::TokenStream(), syntax::lex(item)};
  const std::vector<uint8_t> input = syntax::bridge::encode_input(KORVEX_ENTRY_KORVEX, streams);
  KorvexBuffer out{};
  if (korvex_expand(input.data(), input.size(), &out) != 0) {
    text = "no output buffer";
    return false;
  }
  if (wire) {
    const uint32_t size = static_cast<uint32_t>(out.len);
    const unsigned char length[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    wire->write(reinterpret_cast<const char*>(length), sizeof length);
    wire->write(reinterpret_cast<const char*>(out.data), static_cast<std::streamsize>(out.len));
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

int main(int argc, char** argv) {
  std::ofstream wire_file;
  if (argc == 3 && std::strcmp(argv[1], "--wire") == 0) {
    wire_file.open(argv[2], std::ios::binary | std::ios::trunc);
    if (!wire_file) {
      std::fprintf(stderr, "expand_text: cannot write %s\n", argv[2]);
      return 1;
    }
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: expand_text [--wire FILE] < items\n");
    return 1;
  }
  std::ofstream* wire = wire_file.is_open() ? &wire_file : nullptr;
  const std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  bool first = true;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(kSeparator, at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    at = end + kSeparator.size();
    if (item.find_first_not_of(" \n") == std::string::npos) continue;
    std::string text;
    if (!expand(item, text, wire)) {
      std::fprintf(stderr, "expand_text: the expansion of\n%s\nfailed: %s\n", item.c_str(), text.c_str());
      return 1;
    }
    std::fputs(first ? "" : kSeparator.data(), stdout);
    std::fputs(text.c_str(), stdout);
    first = false;
  }
  std::fputs("\n", stdout);
  if (wire && !wire->flush()) {
    std::fprintf(stderr, "expand_text: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
