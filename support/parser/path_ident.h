// The class identifier of a path: the last identifier of an impl block's self type, of an imported
// method's class type or constructor return type. Used by the impl-block and imported-function
// conversions.
#pragma once

#include "syntax/path.h"
#include "syntax/token.h"

namespace parser {

// A copy of the last segment's identifier. Angle-bracketed arguments on any segment fail unless
// `allow_generics` ("paths with type parameters are not supported in this position"), parenthesised
// ones always ("parenthesized paths are not supported yet"); a path without segments gives "empty
// idents are not supported". Every error is spanned over the whole path. Throws `error::Diagnostic`.
syntax::Ident extract_path_ident(const syntax::Path& path, bool allow_generics);

}  // namespace parser
