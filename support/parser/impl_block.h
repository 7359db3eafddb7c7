// Impl blocks and their methods. The attribute pass on the block checks it and puts a class marker
// on every method (called by the item dispatch); the class-marker pass converts one method into an
// `Export` with its class in hand (called by the class-marker driver, support/expand.h).
#pragma once

#include <optional>

#include "support/ast/ast.h"
#include "support/class_marker.h"
#include "support/parser/attrs.h"
#include "support/parser/item.h"
#include "syntax/item.h"
#include "syntax/path.h"

namespace parser {

// Checks the block (no `default`, `unsafe`, trait or generics; a path self type), replaces the
// program's crate paths by the block's `korvex`, `ecmacore` and `korvex_futures` arguments, marks
// every method, and consumes the set. Item errors are gathered over the whole block; an item kept
// as unparsed tokens ends the invocation (`syntax::Abort`). Adds nothing to `program`.
template <>
struct MacroParse<syntax::ItemImpl> {
  using Context = KorvexAttrs;
  static void macro_parse(syntax::ItemImpl& block, ast::Program& program, Context attrs);
};

// Copies the marker's crate paths into `program`; a plain `pub` method becomes one `Export` and
// loses its `#[korvex(...)]` attributes and those of its parameters. Any other method is left alone.
template <>
struct MacroParse<syntax::ImplItemFn> {
  using Context = const support::ClassMarker&;
  static void macro_parse(syntax::ImplItemFn& method, ast::Program& program, Context marker);
};

// Puts `#[<korvex>::prelude::__korvex_class_marker(Class = "JsClass", ...)]` first on a method of the
// block; rejects associated constants, types and macro calls. `attrs` (the block's set) gives
// `js_class` and `js_namespace`. The marker is the same for every method of the block: the first
// method that needs it makes it in `marker`, the others copy it. Throws `error::Diagnostic`.
void prepare_for_impl_recursion(syntax::ImplItem& item, const syntax::Path& self_path, const ast::Program& program,
                                const KorvexAttrs& attrs, std::optional<syntax::Attribute>& marker);

// The class-marker driver's entry: `MacroParse<syntax::ImplItemFn>::macro_parse`.
void macro_parse_impl_method(syntax::ImplItemFn& method, ast::Program& program, const support::ClassMarker& marker);

}  // namespace parser
