// Whether a type mentions one of a function's type parameters, or holds an `impl Trait`: the checks
// of imported functions and the import-side analyses of generic parameters ask them.
#pragma once

#include <vector>

#include "syntax/ty.h"

namespace generics {

// True when a path reached anywhere in `ty` (generic and parenthesised arguments, references, array
// lengths, bounds) has one of `params` as its first segment; `&<Q as Trait>::X` looks at `Q` but not
// at `Trait`. Always false for no parameters.
bool uses_generic_params(const syntax::Type& ty, const std::vector<syntax::Ident>& params);

// True when an `impl Trait` type occurs anywhere in `ty`, `ty` itself included.
bool has_impl_trait(const syntax::Type& ty);

}  // namespace generics
