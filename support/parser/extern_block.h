// Marked `extern` blocks: the block as a whole (ABI, module, options its items inherit, errors
// gathered over the items), each of its items into one `Import`, the choice of the import module
// (shared with `link_to!`) and the shim renaming of classes declared under `cfg`. Called by the item
// dispatch (item.h) and the `link_to!` conversion (link_to.h).
#pragma once

#include <optional>
#include <span>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/item.h"
#include "syntax/item.h"

namespace parser {

// What a block hands to each of its items; a fresh copy per item.
struct ForeignItemCtx {
  std::optional<ast::ImportModule> module;  // none: the block names none, or choosing it failed
  std::optional<JsNamespace> js_namespace;  // the block's
  bool slice_to_array = false;
  bool experimental_generic_mono = false;
};

// The block: one `Import` per accepted item, in item order; then the class-`cfg` renaming of the
// shims it appended. Every error of the block and its items is thrown together; the block's set is
// consumed only when there is none. Writes nothing to the output.
template <>
struct MacroParse<syntax::ItemForeignMod> {
  using Context = KorvexAttrs;
  static void macro_parse(syntax::ItemForeignMod block, ast::Program& program, Context attrs);
};

// One item: appends exactly one `Import` or throws `error::Diagnostic`. A macro invocation, or raw
// tokens that are no static item with a value, end the invocation (`syntax::Abort`).
template <>
struct MacroParse<syntax::ForeignItem> {
  using Context = ForeignItemCtx;
  static void macro_parse(syntax::ForeignItem item, ast::Program& program, Context ctx);
};

// The module of `module`, `raw_module` or `inline_js` (appended to `program.inline_js`); none
// without them. The crate-path arguments replace the program's paths first, even when the choice
// fails. Conflicting arguments are thrown together (`error::Diagnostic`).
std::optional<ast::ImportModule> module_from_opts(ast::Program& program, const KorvexAttrs& attrs);

// Gives every member of a class whose declarations in `imports` are all under `cfg` a shim that
// depends on those conditions, so that two gated declarations of one class never share a symbol.
void add_class_cfg_to_function_shims(std::span<ast::Import> imports);

}  // namespace parser
