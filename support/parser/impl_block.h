// Impl blocks and their methods: the method conversion of the class-marker pass. Called by the
// class-marker driver (support/expand.h).
#pragma once

#include "support/ast/ast.h"
#include "support/class_marker.h"
#include "syntax/item.h"

namespace parser {

// Copies the marker's crate paths into `program`, converts `method` into at most one `Export` and
// removes its `#[korvex(...)]` attributes and those of its parameters. Throws `error::Diagnostic`.
void macro_parse_impl_method(syntax::ImplItemFn& method, ast::Program& program, const support::ClassMarker& marker);

}  // namespace parser
