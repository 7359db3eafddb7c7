// Imported function wrappers, type-erasure path: the Rust wrapper of one imported function, method or
// constructor, with its extern declaration, argument conversions and result conversion. The program
// output and the import dispatch call it through `codegen::try_to_tokens_with_class_generics`
// (support/codegen/import/import.h), which is defined here.
#pragma once

#include <optional>
#include <type_traits>
#include <vector>

#include "support/ast/ast.h"
#include "support/codegen/import/class_generics.h"
#include "syntax/attr.h"
#include "syntax/pat.h"
#include "syntax/quote.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

// What kind of member of its class an imported function is, and the type whose `impl` block its
// wrapper stands in. Both generator paths classify the same way; everything is false and `class_ty`
// is absent for a free function.
struct ImportShape {
  bool is_constructor = false;
  bool is_instance = false;          // called on a value: the first argument is the receiver
  bool has_explicit_args = false;    // a static method whose class path carries generic arguments
  bool returns_self_static = false;  // a static method returning its own class
  bool hoisted = false;              // the `impl` header declares the class's generics
  std::optional<syntax::Type> class_ty;  // group wrappers removed
};

// Classifies `function`; a method whose class is found in its return type gets that return type as
// its class type.
ImportShape import_shape(const ast::ImportFunction& function);

// `ImportFunction::try_to_tokens`: the glue of a function import without class generics or extra
// gates (the same as `try_to_tokens_with_class_generics(function, out, std::nullopt, {})`). Throws
// `error::Diagnostic`.
void try_to_tokens(const ast::ImportFunction& function, syntax::TokenStream& out);

// The constant that makes the compiler warn, at the function's name, that `suspending` is
// experimental; appended by both paths before anything else.
void suspending_deprecation(const ast::ImportFunction& function, syntax::TokenStream& out);

// Pieces both generator paths share.

// The identifier an argument is passed under: its plain identifier pattern (`mut` dropped), or
// `__genarg_{index}` (call site) for `_`. Any other pattern (`ref x`, `x @ p`, tuples, ...) throws
// `error::Diagnostic` with `message` at the pattern.
syntax::Ident import_argument_name(const syntax::Pat& pat, size_t index, const char* message);

// `#ecmacore::futures` and `#ecmacore::Promise` when the crate uses the library's own futures,
// else `#korvex_futures` and `#korvex_futures::ecmacore::Promise`.
struct FuturesPaths {
  syntax::TokenStream futures;
  syntax::TokenStream promise;
};
FuturesPaths futures_paths(const ast::ImportFunction& function);

// What every wrapper starts with, up to its generics: the two `#[allow]` attributes, the function's
// attributes, its `#[doc]` (when the doc text is not empty) and `#vis async unsafe fn #rust_name`.
syntax::TokenStream wrapper_head(const ast::ImportFunction& function);

// `-> #ty` of the declared return type, or nothing.
syntax::TokenStream declared_ret(const ast::ImportFunction& function);

// `ty` without the generic arguments of its last path segment when it is a path type without a
// qualified self (`Array<T>` gives `Array`, `a::B<T>` gives `a::B`); other types unchanged.
syntax::Type without_last_segment_args(syntax::Type ty);

// Appends `wrapper` to `out`: alone for a free function, else inside the class `impl` that
// `fn_generics` heads, behind the function's cfg gates and `extra_cfgs`:
// `#(#cfgs)* #(#extra_cfgs)* #[automatically_derived] #impl_header { #wrapper }`.
void place_wrapper(const ast::ImportFunction& function, const ImportShape& shape, const FnClassGenerics& fn_generics,
                   const syntax::TokenStream& wrapper, const std::vector<syntax::Attribute>& extra_cfgs,
                   syntax::TokenStream& out);

// Each element of a list of nodes (or of pointers to nodes) as its own tokens.
template <class List>
std::vector<syntax::TokenStream> tokens_of(const List& list) {
  std::vector<syntax::TokenStream> out;
  for (const auto& item : list) {
    if constexpr (std::is_pointer_v<std::decay_t<decltype(item)>>) {
      out.push_back(syntax::to_token_stream(*item));
    } else {
      out.push_back(syntax::to_token_stream(item));
    }
  }
  return out;
}

}  // namespace codegen
