// Per-variant pieces of the numeric-enum glue: value clauses and character codes.
#include "support/codegen/enum_clauses.h"

#include "shared/utf8.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;

// Turns an enum's variants into the Rust tests that map a received number back to a variant, and
// breaks UTF-8 text into scalar values, one per character.
syntax::Ident enum_repr(const ast::Enum& enum_) {
  return syntax::Ident(enum_.is_signed ? "i32" : "u32", syntax::Span::call_site());
}

TokenStream variant_cast_clause(const syntax::Ident& enum_name, const syntax::Ident& repr,
                                const ast::Variant& variant) {
  // The cast puts the variant in the same type as `js`. For `Color::Red` in an unsigned enum this
  // gives `if js == Color::Red as u32 { Color::Red }`.
  return syntax::quote("if js == #enum::#variant as #repr { #enum::#variant }",
                       {{"enum", enum_name}, {"variant", variant.rust_name}, {"repr", repr}});
}

std::vector<TokenStream> variant_cast_clauses(const ast::Enum& enum_) {
  const syntax::Ident repr = enum_repr(enum_);
  std::vector<TokenStream> clauses;
  clauses.reserve(enum_.variants.size());
  for (const ast::Variant& variant : enum_.variants) {
    clauses.push_back(variant_cast_clause(enum_.rust_name, repr, variant));
  }
  return clauses;
}

std::vector<uint32_t> char_codes(std::string_view utf8) {
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < utf8.size();) {
    const shared::utf8::Decoded d = shared::utf8::decode(utf8, pos);
    codes.push_back(char_code(d.cp));
    // Steps over the whole character: "é" is two bytes but one code, 233.
    pos += d.len;
  }
  return codes;
}

}  // namespace codegen
