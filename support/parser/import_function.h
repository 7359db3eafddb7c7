// Imported functions: one function of a marked `extern` block into an `ImportFunction` (member kind,
// script return type, option checks, shim name), and the checks of the generics that an import may
// declare. Called by the extern-block conversion (extern_block.h); the generics checks also serve
// imported types.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/ast/ast.h"
#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "support/parser/item.h"
#include "syntax/item.h"

namespace parser {

// A foreign function: its `ImportKind::Function`. The set is consumed on success only; the first
// error ends the conversion. Throws `error::Diagnostic`.
template <>
struct ConvertToAst<syntax::ForeignItemFn> {
  using Result = ast::ImportKind;
  struct Context {
    const ast::Program& program;
    KorvexAttrs attrs;                                // the item's own arguments
    const std::optional<ast::ImportModule>& module;   // the block's
    bool slice_to_array = false;                      // the block carries `slice_to_array`
    bool experimental_generic_mono = false;           // the block carries `experimental_generic_mono`
    const std::optional<ast::Strings>& js_namespace;  // the one chosen for the item
  };
  static Result convert(syntax::ForeignItemFn item, Context ctx);

  // The text of `#[doc = "..."]` exactly (path `doc`, a string literal as value); none otherwise.
  static std::optional<std::string> get_docs(const syntax::Attribute& attr);
};

// The `Ok` type of a `catch` import's return type: the first type argument of its last segment
// (any path type, not only `Result`); none without a type or when that argument is `()`. Throws
// `error::Diagnostic`.
std::optional<syntax::Type> extract_first_ty_param(const std::optional<syntax::Type>& ty);

// Imports take lifetimes and bounded type parameters, but no const parameters and no `?` bounds:
// "unsupported in korvex generics". The where clause is checked before the parameters. Throws
// `error::Diagnostic`.
void validate_generics(const syntax::Generics& generics);
void validate_generic_type_param_bound(const syntax::TypeParamBound& bound);

// The printed text of each `cfg` gate of `attrs` (`support::cfg_gate_attrs`), in order: what the
// symbols of imports hash, so that declarations under other conditions get other symbols.
std::vector<std::string> cfg_gate_texts(const std::vector<syntax::Attribute>& attrs);

// "unsupported in korvex generics" over `node` (a bound's `?`, or a generic parameter).
template <syntax::ToTokens T>
error::Diagnostic bail_generic_unsupported(const T& node) {
  return error::Diagnostic::spanned_error(node, "unsupported in korvex generics");
}

}  // namespace parser
