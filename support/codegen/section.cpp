// The pieces of the section block: chunk expressions, included files and the imported-types lookup.
#include "support/codegen/section.h"

#include <string>

#include "shared/utf8.h"
#include "syntax/abort.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;

// A byte chunk is answered at once. What is left must be a string expression, since a chunk holds
// one of two alternatives, so `as_str_expr()` is dereferenced without a null check.
TokenStream chunk_tokens(const encode::EncodeChunk& chunk, const syntax::Path& korvex) {
  if (const auto* bytes = chunk.as_bytes()) {
    return TokenStream{syntax::Literal::byte_string(bytes->bytes)};
  }
  const auto& expr = chunk.as_str_expr()->expr;
  // The text is known only when the user's crate compiles, so its length is worked out there in
  // constants. The array needs the five length bytes plus the text: for `abc` that is 3 + 5 = 8.
  // The braces keep the constant names local, so several such chunks can stand side by side.
  return syntax::quote(R"({
    use #kx::__rt::{encode_u32_to_fixed_len_bytes};
    const _STR_EXPR: &str = #expr;
    const _STR_EXPR_BYTES: &[u8] = _STR_EXPR.as_bytes();
    const _STR_EXPR_BYTES_LEN: usize = _STR_EXPR_BYTES.len() + 5;
    const _ENCODED_BYTES: [u8; _STR_EXPR_BYTES_LEN] = flat_byte_slices([
      &encode_u32_to_fixed_len_bytes(_STR_EXPR_BYTES.len() as u32),
      _STR_EXPR_BYTES,
    ]);
    &_ENCODED_BYTES
  })",
                       {{"kx", korvex}, {"expr", expr}});
}

namespace {

// The path with every byte that is not UTF-8 shown as U+FFFD, for the message.
std::string lossy(std::string_view bytes) {
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) {
    shared::utf8::Decoded d = shared::utf8::decode(bytes, pos);
    shared::utf8::append(out, d.cp);
    pos += d.len;
  }
  return out;
}

}  // namespace

TokenStream included_file_tokens(std::string_view text) {
  // A Rust string literal must be UTF-8, so the check comes before the literal is built.
  if (!shared::utf8::is_valid(text)) {
    throw syntax::Abort("the path of an included script file is not valid UTF-8: `" + lossy(text) + "`");
  }
  const syntax::Literal literal = syntax::Literal::string(text);
  return syntax::quote("include_str!(#path)", {{"path", literal}});
}

ImportedTypes imported_types_by_name(const ast::Program& program) {
  ImportedTypes types;
  for (const ast::Import& import : program.imports) {
    if (const auto* type = syntax::get_if<ast::ImportType>(&import.kind.value)) {
      // `[]` creates the list on the first hit, so a list in the map is never empty. The stored
      // pointer leads into `program.imports`, which must outlive the map and stay unchanged.
      types[std::string(type->rust_name.text())].push_back(type);
    }
  }
  return types;
}

const std::vector<const ast::ImportType*>* imported_types_named(const ImportedTypes& types, std::string_view name) {
  // `std::less<>` lets the map compare a `string_view` key directly, without building a string.
  auto it = types.find(name);
  return it == types.end() ? nullptr : &it->second;
}

}  // namespace codegen
