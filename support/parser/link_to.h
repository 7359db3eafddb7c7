// The arguments of `link_to!`: a fresh program holding the one linked module. Called by the
// `link_to!` driver (support/expand.h).
#pragma once

#include "support/ast/ast.h"
#include "support/parser/attrs.h"

namespace parser {

// Consumes `attrs` at once (unused arguments are errors). Throws `error::Diagnostic`.
ast::LinkToModule link_to(KorvexAttrs attrs);

}  // namespace parser
