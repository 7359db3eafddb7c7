// Class generics of imported methods: which of an imported function's type parameters, lifetimes and
// bounds the `impl` block of its class must declare, and which stay on the wrapper. The wrapper
// generators of imported functions (type-erasure and monomorphised paths) and the import describe
// functions use it.
#pragma once

#include <vector>

#include "support/ast/ast.h"
#include "support/generics/generics.h"
#include "syntax/generics.h"
#include "syntax/path.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

// The split of one imported function's generics between the `impl` header of its class and the
// wrapper. Built per emitted wrapper by `get_fn_generics` and dropped with it; it holds copies, so it
// may outlive the `ImportFunction`. Partitions after `get_fn_generics`:
// `class_params`/`fn_params` the type parameters, `class_lifetimes`/`class_arg_lifetimes`/
// `fn_lifetimes` the lifetimes, `class_bounds`/`fn_bounds` the function's bounds.
struct FnClassGenerics {
  // Type parameters the class determines, sorted ascending by text (byte order), no duplicates.
  std::vector<syntax::Ident> class_params;
  // Type arguments of the class path, as written.
  std::vector<syntax::Type> class_type_args;
  // Bounds for the `impl` header: those moved from the function, then the class declaration's own
  // bounds with the actual arguments substituted (`add_class_bounds`).
  std::vector<syntax::WherePredicate> class_bounds;
  // Type parameters not in `class_params`, in declaration order.
  std::vector<syntax::Ident> fn_params;
  // Bounds that stay on the wrapper (copies of the function's, plus `add_fn_bound`).
  std::vector<syntax::WherePredicate> fn_bounds;
  // Every type parameter of the function to a copy of its declared default, none where it has none:
  // what `generics::generic_to_concrete` takes (none becomes `JsValue`).
  generics::Replacements param_defaults;
  // Function lifetimes written directly as lifetime arguments of the class path, declaration order.
  std::vector<syntax::Lifetime> class_lifetimes;
  // Every lifetime argument of the class path as written (`'static` and undeclared ones included).
  std::vector<syntax::Lifetime> class_lifetime_args;
  // Function lifetimes inside the class type arguments or tied to the class side by lifetime bounds,
  // not in `class_lifetimes`; declaration order.
  std::vector<syntax::Lifetime> class_arg_lifetimes;
  // Function lifetimes in neither class list, declaration order.
  std::vector<syntax::Lifetime> fn_lifetimes;

  // Copies the bounds of the class declaration `class_generics` onto `class_bounds`, its parameters
  // replaced by the arguments of `class_ty` (defaults filling missing ones); equal bounds are not
  // repeated. `fn_lifetimes` are the lifetimes a `for<…>` binder of such a bound must not capture.
  // Throws `error::Diagnostic` (lifetime parameter without lifetime argument, unsubstitutable default
  // or bound, binder clash); bounds added before the failure stay.
  void add_class_bounds(const syntax::Generics& class_generics, const syntax::Type& class_ty,
                        const std::vector<syntax::Lifetime>& fn_lifetimes);

  // Appends `predicate` to `fn_bounds` unless an equal one (spans ignored) is there.
  void add_fn_bound(syntax::WherePredicate predicate);

  // The `impl` header: `impl #class` when not `hoisted` (or with nothing to declare or pass), else
  // `impl<#class_lifetimes, #class_arg_lifetimes, #class_params> #class<#lifetime args, #type args>
  // where #class_bounds`. `class` is the class type without the argument list of its last segment.
  syntax::TokenStream class_impl_def(const syntax::TokenStream& class_, bool hoisted) const;

  // Whether the header declares parameters: `class_params`, `class_lifetimes` or
  // `class_arg_lifetimes` non-empty.
  bool has_class_generics() const;
};

// Splits the generics of `function` between its class and the wrapper. The class path is the method's
// class type when it carries arguments, else `class_return_path`. Throws `error::Diagnostic`
// ("Functions must provide generic arguments" at a const or binding argument of the class path);
// a non-constructor method whose class type is not a path type is a `syntax::Abort`.
FnClassGenerics get_fn_generics(const ast::ImportFunction& function);

// The class of a constructor, or of a static method returning its own class, read from
// `ImportFunction.js_ret`: its path when it is a plain path type (groups removed) whose arguments
// determine all the function's type parameters; null otherwise and for every other function.
const syntax::Path* class_return_path(const ast::ImportFunction& function);

// Rejects class-type arguments that an `impl` header cannot declare: an undeclared lifetime (`'static`
// exempt), elided lifetimes, `_`, `impl Trait`; with `must_constrain`, arguments that do not determine
// every type parameter of the function. `class_ty` is the type whose class block the wrapper stands in.
// Throws `error::Diagnostic`.
void validate_class_shape(const ast::ImportFunction& function, const syntax::Type& class_ty, bool must_constrain);

}  // namespace codegen
