// Fuzz target of the bridge decoders: any bytes must decode or give a `DecodeError`, never a crash.
// Input nested past the depth limit decodes with its deep groups left out and the first one named.
// Input: one byte choosing the direction (bit 0: output buffer, else input buffer; for output the
// other bits give the number of input trees), then the buffer. A decoded input must encode back to
// the same bytes, and its streams must survive the output encoder, spliced and as call-site text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "syntax/bridge.h"
#include "syntax/error.h"

namespace {

using namespace syntax;
using namespace syntax::bridge;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

TokenStream at_call_site(const TokenStream& stream) {
  TokenStream out;
  for (const TokenTree& t : stream) {
    if (const Group* g = t.as_group()) {
      out.push(Group(g->delimiter(), at_call_site(g->stream()), Span::call_site()));
    } else {
      TokenTree copy = t;
      copy.set_span(Span::call_site());
      out.push(copy);
    }
  }
  return out;
}

void fuzz_input(std::span<const uint8_t> bytes) {
  Inputs in;
  try {
    in = decode_input(bytes);
  } catch (const DecodeError&) {
    return;
  }
  std::vector<TokenTree> trees = preorder_trees(in.streams);
  if (in.too_deep) {
    // The groups past the limit were read but left out, so the streams hold fewer trees.
    check(*in.too_deep < in.trees && trees.size() < in.trees);
    return;
  }
  std::vector<uint8_t> again = encode_input(in.entry, in.streams);
  check(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
  check(trees.size() == in.trees);

  TokenStream all;
  for (const TokenStream& s : in.streams) all.extend(s);
  // Unchanged input is all splices, and what the encoder writes the decoder accepts.
  Output spliced = decode_output(encode_output(all, in.trees), in.trees);
  check(rebuild_output(spliced, trees) == all);

  std::vector<uint8_t> text;
  try {
    text = encode_output(at_call_site(all), in.trees);
  } catch (const std::logic_error&) {
    return;  // a re-spanned `$crate`
  }
  Output o = decode_output(text, in.trees);
  try {
    (void)rebuild_output(o, trees);
  } catch (const Error&) {
    // The fuzzer's literal texts need not lex back as one literal.
  }
}

void fuzz_output(std::span<const uint8_t> bytes, uint32_t input_trees) {
  std::vector<TokenTree> trees(input_trees, TokenTree(Punct('+', Spacing::Alone)));
  try {
    Output o = decode_output(bytes, input_trees);
    (void)rebuild_output(o, trees);
  } catch (const DecodeError&) {
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_span_table();
  std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] & 1) {
    fuzz_output(bytes, data[0] >> 1);
  } else {
    fuzz_input(bytes);
  }
  return 0;
}
