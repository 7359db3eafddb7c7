// Boxed slices of an exported struct or a numeric enum cross the boundary as boxed slices of script
// values: the three implementations that say so.
#pragma once
#include "syntax/path.h"
#include "syntax/token.h"

namespace codegen {

// Appends `WasmDescribeVector`, `VectorIntoWasmAbi` and `VectorFromWasmAbi` for `name`.
void boxed_slice_glue(const syntax::Path& korvex, const syntax::Ident& name, syntax::TokenStream& out);

}  // namespace codegen
