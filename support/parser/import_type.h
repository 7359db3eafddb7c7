// Imported types, statics and static strings: one item of a marked `extern` block into an
// `ImportType`, `ImportStatic` or `ImportString`, with the name of its generated symbol. Called by the
// extern-block conversion (extern_block.h).
#pragma once

#include <optional>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/item.h"
#include "syntax/item.h"

namespace parser {

// `type Foo<T>;`: its `ImportKind::Type`. The set is consumed before the generics check, the last one.
// The block's module and the namespace chosen for the item name its instance check only. Throws
// `error::Diagnostic`.
template <>
struct ConvertToAst<syntax::ForeignItemType> {
  using Result = ast::ImportKind;
  struct Context {
    const ast::Program& program;
    KorvexAttrs attrs;
    const std::optional<ast::ImportModule>& module;   // the block's
    const std::optional<ast::Strings>& js_namespace;  // the one chosen for the item
  };
  static Result convert(syntax::ForeignItemType item, Context ctx);
};

// `static X: T;`: its `ImportKind::Static`; the set is consumed on success only. Throws
// `error::Diagnostic`.
template <>
struct ConvertToAst<syntax::ForeignItemStatic> {
  using Result = ast::ImportKind;
  struct Context {
    const ast::Program& program;
    KorvexAttrs attrs;
    const std::optional<ast::ImportModule>& module;   // the block's
    const std::optional<ast::Strings>& js_namespace;  // the one chosen for the item
  };
  static Result convert(syntax::ForeignItemStatic item, Context ctx);
};

// `static S: T = "text";` inside an extern block: its `ImportKind::String`; the set is consumed on
// success only. Throws `error::Diagnostic`.
template <>
struct ConvertToAst<syntax::ItemStatic> {
  using Result = ast::ImportKind;
  struct Context {
    const ast::Program& program;
    KorvexAttrs attrs;
    const std::optional<ast::ImportModule>& module;  // the block's; enters the shim only, with the text
  };
  static Result convert(syntax::ItemStatic item, Context ctx);
};

}  // namespace parser
