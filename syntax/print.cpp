// The printer: token trees to text with one stable spacing, walked with an explicit stack so that deep
// nesting cannot overflow the call stack.
#include "syntax/print.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace syntax {

// The string is grown ahead and cut to what was written when the writer ends, so that a token costs a
// bounds check and a short copy.
TextWriter::TextWriter(std::string& out) : out_(out), used_(out.size()) { grow(64); }

TextWriter::~TextWriter() { out_.resize(used_); }

void TextWriter::grow(size_t n) { out_.resize(std::max(used_ + n, 2 * out_.size())); }

void TextWriter::copy(char* at, std::string_view text) { std::memcpy(at, text.data(), text.size()); }

void TextWriter::trees(const TokenTree* begin, const TokenTree* end) {
  struct Level {
    const TokenTree* next;
    const TokenTree* end;
    Delimiter delimiter;
  };
  // The open groups: the first few in place, deeper ones on the heap.
  constexpr size_t kInPlace = 32;
  Level in_place[kInPlace];
  std::vector<Level> deeper;
  size_t depth = 0;
  auto level = [&](size_t i) -> Level& { return i < kInPlace ? in_place[i] : deeper[i - kInPlace]; };
  auto push = [&](Level l) {
    if (depth < kInPlace) {
      in_place[depth] = l;
    } else if (depth - kInPlace < deeper.size()) {
      deeper[depth - kInPlace] = l;
    } else {
      deeper.push_back(l);
    }
    ++depth;
  };
  push(Level{begin, end, Delimiter::None});
  while (depth > 0) {
    Level& top = level(depth - 1);
    if (top.next == top.end) {
      const Delimiter d = top.delimiter;
      --depth;
      close(d);
      continue;
    }
    const TokenTree& tree = *top.next++;
    if (const Group* g = tree.as_group()) {
      open(g->delimiter());
      push(Level{g->stream().begin(), g->stream().end(), g->delimiter()});  // `top` may dangle now
    } else {
      leaf(tree);
    }
  }
}

void print_to(std::string& out, const TokenStream& stream) { TextWriter(out).trees(stream.begin(), stream.end()); }

void print_to(std::string& out, const TokenTree* begin, const TokenTree* end) { TextWriter(out).trees(begin, end); }

std::string print(const TokenStream& stream) {
  std::string out;
  print_to(out, stream);
  return out;
}

std::string print(const TokenTree& tree) {
  std::string out;
  TextWriter(out).trees(&tree, &tree + 1);
  return out;
}

}  // namespace syntax
