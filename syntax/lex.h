// The lexer: Rust source text to tokens, as the compiler would hand them to a macro (doc comments
// become `#[doc = "..."]` attributes, lifetimes a joint `'` and an identifier). Used for templates,
// tests and code held in string literals.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/error.h"
#include "syntax/token.h"

namespace syntax {

// Groups nested deeper than this are an `Error`: the layers that walk the trees (and destroying or
// comparing a tree) recurse once per level, and no input may exhaust the stack.
inline constexpr size_t kMaxGroupNesting = 512;

// Lexes `source`; every token gets a lexed span naming `file` and its line and column. Malformed text
// (an unterminated literal, an unbalanced delimiter, a stray character) throws `Error` at its span.
TokenStream lex(std::string_view source, std::string_view file = "<text>");

// Lexes `source`; every token and every error gets `span`.
TokenStream lex_with_span(std::string_view source, Span span);

}  // namespace syntax
