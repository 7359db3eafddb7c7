// Analyses and rewrites of generic parameters for the import generators: which type parameters and
// lifetimes a type or predicate uses, whether a type determines its parameters, the parameter lists of
// a generics list, and the rewrites (`impl Trait` to fresh parameters, parameters to concrete types,
// lifetimes to `'static`, lifetime bounds into the where clause). Pure functions of syntax trees.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "support/generics/uses_params.h"
#include "syntax/generics.h"
#include "syntax/ident_map.h"
#include "syntax/path.h"
#include "syntax/token.h"
#include "syntax/ty.h"
#include "syntax/visit.h"

namespace generics {

// Lifetimes are one when their names (without the apostrophe) are; sets order them by name.
struct LifetimeNameLess {
  bool operator()(const syntax::Lifetime& a, const syntax::Lifetime& b) const {
    return a.ident.text() < b.ident.text();
  }
};
using LifetimeSet = std::set<syntax::Lifetime, LifetimeNameLess>;

// Records the tracked type parameters that a node mentions: a parameter is mentioned when it is the
// first segment of a path the walk reaches (later segments never count); `&<Q as Trait>::X` looks at
// `Q` and not at `Trait`. Walk a node with the `visit_*` hook of its kind.
class GenericNameVisitor : public syntax::Visitor {
 public:
  GenericNameVisitor(std::span<const syntax::Ident> params, syntax::IdentSet& found)
      : params_(params), found_(found) {}

  // The tracked name equal to `ident` by text (first match), or null.
  const syntax::Ident* generic_param(const syntax::Ident& ident) const;
  // Inserts a copy of `ident` into the found set when it names a tracked parameter; says whether it did.
  bool record_generic_param(const syntax::Ident& ident);

  void visit_path(const syntax::Path& path) override;
  void visit_type_reference(const syntax::TypeReference& ref) override;

 private:
  std::span<const syntax::Ident> params_;
  syntax::IdentSet& found_;
};

// --- Type parameters (`params`: the tracked names) ---

// `uses_generic_params` of a borrowed slice of names.
bool type_mentions_any(const syntax::Type& ty, std::span<const syntax::Ident> params);

// `found` with every tracked parameter that `ty` mentions added.
syntax::IdentSet used_generic_params(const syntax::Type& ty, std::span<const syntax::Ident> params,
                                     syntax::IdentSet found);

// Whether a where-predicate (bounded type, bounds, binder) mentions a tracked parameter.
bool generics_predicate_uses(const syntax::WherePredicate& predicate, std::span<const syntax::Ident> params);

// Whether `ty` holds, at any depth, a reference `&X` / `&mut X` whose `X` mentions a tracked parameter.
bool references_generic_param(const syntax::Type& ty, std::span<const syntax::Ident> params);

// Whether `ty` determines the tracked parameters it mentions (`T`, `Vec<T>`, `&[T]`, `(T, u8)` do;
// `T::Assoc`, `<T as Tr>::X`, `impl Into<T>`, `Box<dyn Fn(T)>` do not).
bool type_is_constraining_for(const syntax::Type& ty, std::span<const syntax::Ident> params);

// The same for angle-bracketed arguments: every type argument constraining, every `Name = X` binding
// free of tracked parameters; lifetimes, consts and constraints ignored.
bool args_are_constraining_for(const syntax::AngleBracketedGenericArguments& args,
                               std::span<const syntax::Ident> params);
bool args_are_constraining_for(const std::vector<syntax::GenericArgument>& args,
                               std::span<const syntax::Ident> params);

// --- Lifetimes (`tracked`: the lifetimes asked about) ---

// The tracked lifetimes that `ty` / `predicate` uses outside the `for<…>` binders that redeclare them.
LifetimeSet used_lifetimes_in_type(const syntax::Type& ty, std::span<const syntax::Lifetime> tracked);
LifetimeSet used_lifetimes_in_predicate(const syntax::WherePredicate& predicate,
                                        std::span<const syntax::Lifetime> tracked);
// Whether `used_lifetimes_in_type` is not empty.
bool uses_lifetime_params(const syntax::Type& ty, std::span<const syntax::Lifetime> tracked);

// --- Lists drawn from a generics list, in declared order ---

// The lifetimes of all lifetime parameters.
std::vector<syntax::Lifetime> lifetime_args(const syntax::Generics& g);
// The names of all type parameters.
std::vector<syntax::Ident> generic_param_names(const syntax::Generics& g);
// (`lifetime_args(g)`, `generic_param_names(g)`).
std::pair<std::vector<syntax::Lifetime>, std::vector<syntax::Ident>> all_param_names(const syntax::Generics& g);
// Each type parameter's name and its default type (null without one); the defaults point into `g`.
std::vector<std::pair<syntax::Ident, const syntax::Type*>> generic_params(const syntax::Generics& g);
// `T` or `T: Bounds` per type parameter (no attributes, no default).
std::vector<syntax::TokenStream> type_params_with_bounds(const syntax::Generics& g);
// `'a` or `'a: 'b + 'c` per lifetime parameter.
std::vector<syntax::TokenStream> lifetime_params_with_bounds(const syntax::Generics& g);
// The predicates `g` imposes: `'a: bounds` and `T: bounds` built from the parameters in declared order
// (call-site `:`), then the where clause's predicates as written.
std::vector<syntax::WherePredicate> generic_bounds(const syntax::Generics& g);

// --- Rewrites ---

// Replaces each `impl Bounds` in `ty` (traversal order) by a new parameter `__KorvexImplTrait<n>`
// (n = its index in `params`, spanned at the `impl` type) appended to `params` with those bounds.
void desugar_impl_trait(syntax::Type& ty, std::vector<syntax::GenericParam>& params);

// A type parameter's replacement: no type means `JsValue`.
using Replacements = syntax::IdentMap<std::optional<syntax::Type>>;

// `ty` with the parameters named in `replacements` replaced (a path starting with one is replaced or,
// for `P::Assoc` with a path replacement, re-rooted; `<P as Tr>::X` replaces `P`; the arguments of the
// trait and of the projection are rewritten too, a replacement itself is not), then each of
// `lifetimes` turned into `'static`.
syntax::Type generic_to_concrete(syntax::Type ty, const Replacements& replacements,
                                 std::span<const syntax::Lifetime> lifetimes);

// `ty` with each lifetime named like one of `lifetimes` (binders included) replaced by `'static`, at
// the span of the lifetime it replaces.
syntax::Type staticize_lifetimes(syntax::Type ty, std::span<const syntax::Lifetime> lifetimes);

// `'a: 'b` parameters become bare `'a` and their bounds `'a: 'b` predicates appended to the where
// clause (created only when some lifetime had bounds); type-parameter bounds stay inline.
void move_lifetime_bounds_to_where(syntax::Generics& g);

// `'base`, else `'base_1`, `'base_2`, …: the first that no lifetime parameter of `g` declares
// (call-site span).
syntax::Lifetime fresh_lifetime(const syntax::Generics& g, std::string_view base);

}  // namespace generics
