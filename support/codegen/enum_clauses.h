// Per-variant pieces of the numeric-enum glue: the clause that turns a received number back into a
// variant, and the scalar values of the characters that the enum's description informs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/token.h"

namespace codegen {

// The underlying type of the enum's values: `i32` for a signed enum, `u32` otherwise (call site).
syntax::Ident enum_repr(const ast::Enum& enum_);

// `if js == #enum::#variant as #repr { #enum::#variant }`; the generator writes the clauses, each
// followed by `else`, where `js` is a local of type `#repr`.
syntax::TokenStream variant_cast_clause(const syntax::Ident& enum_name, const syntax::Ident& repr,
                                        const ast::Variant& variant);
// The clause of every variant of `enum_`, in declared order.
std::vector<syntax::TokenStream> variant_cast_clauses(const ast::Enum& enum_);

// The Unicode scalar value of `ch`.
constexpr uint32_t char_code(char32_t ch) { return static_cast<uint32_t>(ch); }
// `char_code` of each character of the UTF-8 text, in order (an invalid byte counts as U+FFFD).
std::vector<uint32_t> char_codes(std::string_view utf8);

}  // namespace codegen
