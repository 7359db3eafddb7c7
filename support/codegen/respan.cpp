// Span helpers of code generation: `respan` (top-level trees onto a node of the user's item) and
// `respan_all` (one span for every token of a stream).
#include "support/codegen/respan.h"

#include <utility>

namespace codegen {

using syntax::Group;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

TokenStream respan_to_tokens(TokenStream input, const TokenStream& node) {
  Span first = Span::call_site();
  Span last = Span::call_site();
  for (size_t i = 0; i < node.size(); ++i) {
    Span here = Span::call_site().located_at(node[i].span());
    if (i == 0) first = here;
    last = here;
  }
  TokenStream out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    TokenTree tree = input[i];
    tree.set_span(i == 0 ? first : last);
    out.push(std::move(tree));
  }
  return out;
}

TokenStream respan_all(TokenStream tokens, Span span) {
  TokenStream out;
  out.reserve(tokens.size());
  for (const TokenTree& tree : tokens) {
    if (const Group* group = tree.as_group()) {
      out.push(Group(group->delimiter(), respan_all(group->stream(), span), span));
    } else {
      TokenTree copy = tree;
      copy.set_span(span);
      out.push(std::move(copy));
    }
  }
  return out;
}

}  // namespace codegen
