// Per-variant pieces of the numeric-enum glue: the clause that turns a received number back into a
// variant.
#pragma once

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

}  // namespace codegen
