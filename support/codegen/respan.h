// Span helpers of code generation: move generated tokens onto the user's source so that the compiler
// reports errors in them there. Used by the export shim, the field getters and the import wrappers.
#pragma once

#include "syntax/quote.h"
#include "syntax/token.h"

namespace codegen {

// The tokens of `input` with their top-level spans replaced: the first tree is located at the first
// top-level tree that `node` writes, every later tree at the last one; names keep the call-site
// resolution. A group's delimiters move, its contents keep their spans. A node that writes nothing
// leaves every tree at the call site.
syntax::TokenStream respan_to_tokens(syntax::TokenStream input, const syntax::TokenStream& node);

template <syntax::ToTokens T>
syntax::TokenStream respan(syntax::TokenStream input, const T& node) {
  return respan_to_tokens(std::move(input), syntax::to_token_stream(node));
}

// The tokens of `tokens` with every span, at every depth and of every group's delimiters, set to
// `span` unchanged (its name resolution included).
syntax::TokenStream respan_all(syntax::TokenStream tokens, syntax::Span span);

}  // namespace codegen
