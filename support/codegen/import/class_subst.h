// The small operations under the class generics of imported methods: rewriting a type or bound written
// against a class declaration's own parameters into the actual class arguments, spotting binders that
// would capture a substituted lifetime, class-argument shapes an impl header cannot declare, and
// comparing class paths. The cfg union of a class's declarations (`cfg_union_attrs`) is declared in
// import.h and written in class_subst.cpp. Pure: failures are answered with a flag or none.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "syntax/generics.h"
#include "syntax/ident_map.h"
#include "syntax/path.h"
#include "syntax/rewrite.h"
#include "syntax/ty.h"

namespace codegen {

// A class type parameter by name to the actual type; a class lifetime parameter by name (no
// apostrophe) to the actual lifetime.
using ClassTypeMap = syntax::IdentMap<syntax::Type>;
using ClassLifetimeMap = syntax::IdentMap<syntax::Lifetime>;

// Rewrites in place: a path type whose first segment (no qualified self, no leading `::`) is a key of
// the type map becomes its replacement (`T` → R, left untouched when already equal to R; `T::Assoc` →
// `R::Assoc` when R is a plain path without leading `::`, else `failed` is set); a qualified self is
// rewritten first; segment identifiers are never replaced, only the types in their arguments; a
// lifetime named in the lifetime map (binders and bounds too) becomes the mapped one, with its span.
class ClassGenericSubstituter : public syntax::Rewriter {
 public:
  ClassGenericSubstituter(const ClassTypeMap& type_map, const ClassLifetimeMap& lifetime_map)
      : type_map_(type_map), lifetime_map_(lifetime_map) {}
  bool failed() const { return failed_; }

  void rewrite_type(syntax::Type& ty) override;
  void rewrite_lifetime(syntax::Lifetime& lifetime) override;

 private:
  const ClassTypeMap& type_map_;
  const ClassLifetimeMap& lifetime_map_;
  bool failed_ = false;  // never cleared once set
};

ClassGenericSubstituter class_generic_substituter(const ClassTypeMap& type_map, const ClassLifetimeMap& lifetime_map);

// Runs a fresh substituter over `ty` / `predicate`; true when no projection failed. On false the value
// is partly rewritten and the caller discards it.
bool substitute_class_type(syntax::Type& ty, const ClassTypeMap& type_map, const ClassLifetimeMap& lifetime_map);
bool substitute_class_predicate(syntax::WherePredicate& predicate, const ClassTypeMap& type_map,
                                const ClassLifetimeMap& lifetime_map);

// Whether a `for<…>` binder anywhere in `predicate` declares a lifetime named like one the
// substitution brings in: a value of the lifetime map, one of `function_lifetimes`, or a lifetime
// (other than `'static` and `'_`) inside a value of the type map.
bool predicate_binds_replacement_lifetime(const syntax::WherePredicate& predicate, const ClassTypeMap& type_map,
                                          const ClassLifetimeMap& lifetime_map,
                                          std::span<const syntax::Lifetime> function_lifetimes);

// Shapes of one class type argument that an impl header cannot declare: an `impl Trait` anywhere; `_`
// anywhere; `'_` or a reference without a lifetime anywhere (function-pointer types included).
bool class_argument_has_impl_trait(const syntax::Type& ty);
bool class_argument_has_inferred_type(const syntax::Type& ty);
bool class_argument_has_elided_lifetime(const syntax::Type& ty);

// Whether two paths name the same class: same leading `::`, a leading `self` dropped, same segments
// with the same arguments except on the last segment. Symmetric.
bool same_class_path(const syntax::Path& a, const syntax::Path& b);

// The generic arguments of the last segment of a plain path type (no group unwrapped): empty without
// arguments; none for another type, an empty path or parenthesized arguments.
std::optional<std::vector<syntax::GenericArgument>> class_path_arguments(const syntax::Type& ty);

}  // namespace codegen
