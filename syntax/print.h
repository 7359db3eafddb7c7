// The printer: tokens to text with one stable spacing rule (one space between trees, none after a
// joint punctuation character that another follows). Lexing the text gives back the same tokens.
// Used for hashes, for the bridge's text runs and for test output.
#pragma once

#include <string>

#include "syntax/token.h"

namespace syntax {

std::string print(const TokenStream& stream);
std::string print(const TokenTree& tree);
void print_to(std::string& out, const TokenStream& stream);
// The trees `[begin, end)` of one stream, appended to `out`.
void print_to(std::string& out, const TokenTree* begin, const TokenTree* end);

}  // namespace syntax
