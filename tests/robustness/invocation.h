// One macro invocation as the compiler makes it: token streams through the C entry point and back,
// with the output checked as the entry crate and the compiler would take it, and the outcome sorted
// into an expansion, an error at the user's input, or a defect. Used by the real-code sweep
// (sweep_main.cpp) and the whole-expansion fuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/ffi.h"
#include "syntax/bridge.h"
#include "syntax/error.h"
#include "syntax/lex.h"
#include "syntax/print.h"
#include "syntax/token.h"

namespace robustness {

struct Outcome {
  enum class Kind {
    Expanded,    // output without `compile_error!`
    UserError,   // `compile_error!` output; `message` is the first one
    UserAbort,   // the invocation ended with a message about the user's input
    Defect,      // an internal error, another abort, output the compiler side refuses, ...
  };
  Kind kind = Kind::Expanded;
  std::string message;
  bool spanned = false;        // UserError: the first `compile_error!` stands at an input token
  syntax::TokenStream output;  // as macro/ rebuilds it, when the invocation did not abort
};

// Aborts that answer the user's input (item shapes that conversion cannot take, identifiers that are
// none); every other abort is an internal check that failed.
inline bool is_user_abort(std::string_view message) {
  return message.starts_with("only foreign functions/types allowed for now") ||
         message == "default methods are not supported" || message.ends_with("` is not a valid identifier");
}

// The first `compile_error!` that an entry point put in `out`: at its top level, or for `link_to!`
// inside `String :: clone (..)`, in a block when there are several. Its position in `out`.
inline const syntax::TokenTree* first_compile_error(const syntax::TokenStream& out) {
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    if (out[i].is_ident("compile_error") && out[i + 1].is_punct('!') && out[i + 2].is_group()) return &out[i];
  }
  if (out.size() == 5 && out[0].is_ident("String") && out[3].is_ident("clone") && out[4].is_group()) {
    const syntax::TokenStream& arg = out[4].group().stream();
    return first_compile_error(arg.size() == 1 && arg[0].is_group() ? arg[0].group().stream() : arg);
  }
  return nullptr;
}

// Runs `entry` of the product on `streams` through `korvex_expand`, decodes and rebuilds the output as
// macro/ would (identifiers, punctuation, spans and splices checked; text runs lexed), and checks that
// the printed output lexes again. `raw`, when given, receives the output buffer as the entry point
// returned it.
inline Outcome invoke(uint32_t entry, std::span<const syntax::TokenStream> streams,
                      std::vector<uint8_t>* raw = nullptr) {
  const std::vector<uint8_t> input = syntax::bridge::encode_input(entry, streams);
  const std::vector<syntax::TokenTree> trees = syntax::bridge::preorder_trees(streams);
  KorvexBuffer buffer{nullptr, 0};
  if (korvex_expand(input.data(), input.size(), &buffer) != 0) return {Outcome::Kind::Defect, "no output buffer"};
  const std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.len);
  korvex_free_buffer(&buffer);
  if (raw) *raw = bytes;
  syntax::bridge::Output output;
  try {
    output = syntax::bridge::decode_output(bytes, static_cast<uint32_t>(trees.size()));
  } catch (const syntax::bridge::DecodeError& e) {
    return {Outcome::Kind::Defect, std::string("malformed output: ") + e.what()};
  }
  if (!output.ok) {
    const bool user = is_user_abort(output.abort_message);
    return {user ? Outcome::Kind::UserAbort : Outcome::Kind::Defect, output.abort_message};
  }
  syntax::TokenStream rebuilt;
  std::string printed;
  try {
    rebuilt = syntax::bridge::rebuild_output(output, trees);
    printed = syntax::print(rebuilt);
  } catch (const syntax::Error& e) {
    return {Outcome::Kind::Defect, std::string("a text run does not lex: ") + e.text()};
  }
  try {
    (void)syntax::lex(printed, "output");
  } catch (const syntax::Error& e) {
    return {Outcome::Kind::Defect, "the output does not lex again: " + e.text()};
  }
  if (const syntax::TokenTree* error = first_compile_error(rebuilt)) {
    // `compile_error`, `!`, then the braces with the message.
    std::string message = syntax::print((error + 2)->group().stream());
    const bool spanned = error->span().is_input();
    return {Outcome::Kind::UserError, std::move(message), spanned, std::move(rebuilt)};
  }
  return {Outcome::Kind::Expanded, {}, false, std::move(rebuilt)};
}

}  // namespace robustness
