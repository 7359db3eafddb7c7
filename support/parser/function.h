// Function signatures into the program model: the one conversion of exported free functions, methods
// of exported impl blocks and imported functions (`function_from_decl`), the member kind read from
// the arguments, receivers, `Self` replacement, and the rewrite of a `main` function.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/fn_arg_attrs.h"
#include "syntax/item.h"
#include "syntax/rewrite.h"

namespace parser {

// Where a converted signature stands: imported (`Extern`), an exported free function (`Free`), or a
// method of an exported impl block (`Impl`, whose class identifier replaces `Self`).
struct FunctionPosition {
  enum class Kind : uint8_t { Extern, Free, Impl };

  Kind kind;
  const syntax::Ident* class_ident = nullptr;  // `Impl` only; must outlive the conversion

  static FunctionPosition extern_() { return {Kind::Extern}; }
  static FunctionPosition free() { return {Kind::Free}; }
  static FunctionPosition impl(const syntax::Ident& class_ident) { return {Kind::Impl, &class_ident}; }
};

// The `Function` of one signature and, for a method with a receiver, how it takes `self`. `sig` is the
// caller's copy: renamed parameters and `Self` replacement reach the model only. Reads the accessors
// `unchecked_return_type`, `return_description`, `js_name` (and the six of `operation_kind` when
// `js_name` is given), `jspi`, `skip_typescript`, `skip_jsdoc`, `variadic`; the set is not consumed.
// Throws `error::Diagnostic`.
std::pair<ast::Function, std::optional<ast::SelfKind>> function_from_decl(
    const syntax::Ident& ident, const KorvexAttrs& attrs, syntax::Signature sig, std::vector<syntax::Attribute> rust_attrs,
    syntax::Visibility rust_vis, FunctionPosition position, std::optional<std::vector<FnArgAttrs>> arg_attrs);

// `Regular`, replaced by each present one of `this`, `getter`, `setter`, `indexing_getter`,
// `indexing_setter`, `indexing_deleter` in this order (all six are read).
ast::OperationKind operation_kind(const KorvexAttrs& attrs);

// `self`, `mut self`, `self: Box<Self>`: by value; `&self`, `self: &Self`: by reference; `&mut self`,
// `self: &mut Self`: by mutable reference. An explicit type is taken as written.
ast::SelfKind get_self_method(const syntax::Receiver& receiver);

// Replaces every identifier `Self` of a type (not inside macro bodies) by the class identifier.
class SelfReplace : public syntax::Rewriter {
 public:
  explicit SelfReplace(const syntax::Ident& class_ident) : class_ident_(class_ident) {}
  void rewrite_ident(syntax::Ident& ident) override;

 private:
  const syntax::Ident& class_ident_;
};

// A `#[korvex(main)]` function re-emitted as a synchronous `fn main()` that hands the user's body,
// moved into `__korvex_generated_main`, to the runtime's main wrapper (through `spawn_local` when the
// function is `async`). Writes the function to `out`; adds nothing to `program`. Throws
// `error::Diagnostic`.
void main(const ast::Program& program, syntax::ItemFn fn, syntax::TokenStream& out);

// The tokens of `generics` followed by its where clause: what "spanned over the generics" covers.
syntax::TokenStream generics_tokens(const syntax::Generics& generics);

}  // namespace parser
