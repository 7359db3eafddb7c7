// Per-variant pieces of the numeric-enum glue: value clauses.
#include "support/codegen/export/enum_clauses.h"

#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;

// Writes the comparisons by which generated code recognises an enum's variant from its number; the
// sign flag alone selects the integer type, which each comparison then casts to.
syntax::Ident enum_repr(const ast::Enum& enum_) {
  return syntax::Ident(enum_.is_signed ? "i32" : "u32", syntax::Span::call_site());
}

TokenStream variant_cast_clause(const syntax::Ident& enum_name, const syntax::Ident& repr,
                                const ast::Variant& variant) {
  // An `if` without its `else` cannot yield a variant as a value, so the clause is only usable
  // once the caller has chained it to a final block.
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

}  // namespace codegen
