// Class generics of imported methods: the split of a function's generics between the `impl` header of
// its class and its wrapper, the class found in a return type, the checks of class-type arguments, the
// class declaration's bounds on the header, and the declarations a method is generated for.
#include "support/codegen/import/class_generics.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "support/cfg.h"
#include "support/codegen/import/class_subst.h"
#include "support/codegen/import/import.h"
#include "support/codegen/import/import_rewrite.h"
#include "support/error/diagnostic.h"
#include "syntax/abort.h"
#include "syntax/eq.h"
#include "syntax/quote.h"

namespace codegen {

using error::Diagnostic;
using syntax::GenericArgument;
using syntax::Ident;
using syntax::Lifetime;
using syntax::TokenStream;
using syntax::Type;
using syntax::WherePredicate;

namespace {

using Names = std::set<std::string, std::less<>>;  // lifetime names without the apostrophe

// Raised for a class argument that is neither a lifetime nor a type, since the split below has no
// list to put it in.
constexpr std::string_view kGenericArguments = "Functions must provide generic arguments";
constexpr std::string_view kUndeclaredLifetime =
    "korvex does not support a lifetime argument on the class type that the function does not itself declare; "
    "name it as a lifetime parameter of the function (e.g. `fn f<'a, T>(this: &'a Holder<'a, T>)`)";
constexpr std::string_view kElidedLifetime =
    "korvex does not support elided lifetimes in class type arguments; name the lifetime as a function parameter";
constexpr std::string_view kInferredType =
    "korvex does not support inferred (`_`) class type arguments; use a concrete type or named function type "
    "parameter";
constexpr std::string_view kImplTrait =
    "korvex does not support `impl Trait` in class type arguments; name it as a function type parameter (e.g. "
    "`fn f<T: Trait>(this: &Holder<T>)`)";
// Rust requires each type parameter of an `impl` to be determined by the type it is for, and a
// projection such as `T::Assoc` does not determine `T`.
constexpr std::string_view kNotConstraining =
    "korvex requires each generic argument of an impl class type to be either concrete or to determine a generic "
    "parameter of the function (e.g. `&Holder<u32>`, `&Holder<T>`, `&Holder<Option<T>>`); an argument like "
    "`&Holder<T::Assoc>` mentions `T` without determining it, so the generated `impl` block cannot constrain it";
constexpr std::string_view kLifetimeArgument =
    "imported classes with lifetime parameters require explicit lifetime arguments on generated impls; name the "
    "lifetime as a function parameter (e.g. `fn get<'a, T, U>(this: &'a Holder<'a, T>) -> U`)";
constexpr std::string_view kProjectedDefault =
    "korvex cannot substitute a projected imported-type default for a non-path class argument";
constexpr std::string_view kBinderConflict = "an imported-class bound conflicts with a function lifetime of the same name";
constexpr std::string_view kProjectedBound =
    "korvex cannot substitute an imported-type bound that projects a non-path class argument";

// Null when the segment has no angle-bracketed list, which callers treat as a class without
// arguments.
const syntax::AngleBracketedGenericArguments* angle_args(const syntax::PathSegment& segment) {
  return syntax::get_if<syntax::AngleBracketedGenericArguments>(&segment.arguments.value);
}

// The class type of a method with invisible groups removed; null for a free function.
const Type* class_type_of(const ast::ImportFunction& function) {
  const auto* method = function.kind.method();
  return method ? &get_ty(method->ty) : nullptr;
}

// The static flag belongs to the operation, so a constructor, which has none, gives false here.
bool is_static_method(const ast::ImportFunctionKind::Method& method) {
  const ast::Operation* op = method.kind.operation();
  return op && op->is_static;
}

// Keeps the order of `lifetimes`, so the lists written into the generated code follow the
// function's declaration and not the order of the name sets. `b` may be null, in which case `a`
// alone decides.
std::vector<Lifetime> lifetimes_named(const std::vector<Lifetime>& lifetimes, const Names& a, const Names* b) {
  std::vector<Lifetime> out;
  for (const Lifetime& lt : lifetimes) {
    const std::string name(lt.ident.text());
    if (a.count(name) || (b && b->count(name))) out.push_back(lt);
  }
  return out;
}

void insert_names(Names& into, const generics::LifetimeSet& lifetimes) {
  for (const Lifetime& lt : lifetimes) into.emplace(lt.ident.text());
}

// Compares whole predicates, so that a bound stated by both the class and the function is written
// once.
bool contains(const std::vector<WherePredicate>& list, const WherePredicate& predicate) {
  return std::any_of(list.begin(), list.end(), [&](const WherePredicate& p) { return p == predicate; });
}

// The open parameters that a bound `T: … Tr<Name = X> …` on the class parameter `T` determines through
// its associated-type bindings; empty for any other predicate.
syntax::IdentSet determined_by(const WherePredicate& predicate, const syntax::IdentSet& class_params,
                               const std::vector<Ident>& open, const std::vector<Lifetime>& open_lifetimes) {
  syntax::IdentSet determined;
  const auto* typed = syntax::get_if<syntax::PredicateType>(&predicate.value);
  if (!typed) return determined;
  const syntax::TypePath* bounded = plain_path_type(*typed->bounded_ty);
  // The bounded type must be the bare class parameter. `T: Tr<Name = U>` qualifies; `Option<T>:
  // Tr<Name = U>` and `T::Item: Tr<Name = U>` do not.
  if (!bounded || bounded->path.segments.size() != 1 || !class_params.count(bounded->path.segments[0].ident)) {
    return determined;
  }
  for (const syntax::TypeParamBound& bound : typed->bounds) {
    const auto* trait = syntax::get_if<syntax::TraitBound>(&bound.value);
    if (!trait) continue;
    for (const syntax::PathSegment& segment : trait->path.segments) {
      const auto* args = angle_args(segment);
      if (!args) continue;
      for (const GenericArgument& arg : args->args) {
        const auto* binding = syntax::get_if<syntax::AssocType>(&arg.value);
        if (!binding) continue;
        // `Name = Option<U>` determines `U`, while `Name = U::Item` only mentions it. A binding
        // that uses a lifetime still open is passed over too, because moving its parameter to the
        // header would leave that lifetime behind on the function.
        if (generics::type_is_constraining_for(*binding->ty, open) &&
            generics::used_lifetimes_in_type(*binding->ty, open_lifetimes).empty()) {
          // The set is moved in and handed back enlarged, so the results of several bindings and
          // bounds add up.
          determined = generics::used_generic_params(*binding->ty, open, std::move(determined));
        }
      }
    }
  }
  return determined;
}

// The open parameters that `predicate` mentions anywhere.
syntax::IdentSet mentioned_by(const WherePredicate& predicate, const std::vector<Ident>& open) {
  syntax::IdentSet mentioned;
  for (const Ident& param : open) {
    // The query answers for a whole list at once, so each parameter is asked about alone to learn
    // which ones occur.
    if (generics::generics_predicate_uses(predicate, std::span<const Ident>(&param, 1))) mentioned.insert(param);
  }
  return mentioned;
}

}  // namespace

// ---- The class found in a return type --------------------------------------------------------------

const syntax::Path* class_return_path(const ast::ImportFunction& function) {
  const auto* method = function.kind.method();
  if (!method) return nullptr;
  const bool constructor = method->kind.is_constructor();
  // For an instance method the return type says nothing about its own class, so only constructors
  // and static methods go on.
  if (!constructor && !is_static_method(*method)) return nullptr;
  if (!function.js_ret) return nullptr;
  const syntax::TypePath* ret = plain_path_type(get_ty(*function.js_ret));
  if (!ret || ret->path.segments.empty()) return nullptr;
  if (!constructor) {
    // A static method names its class in the return type only when that is the class it belongs to.
    const syntax::TypePath* class_ = plain_path_type(get_ty(method->ty));
    if (!class_ || !same_class_path(ret->path, class_->path)) return nullptr;
  }
  if (const auto* args = angle_args(ret->path.segments.back())) {
    // Arguments that do not determine the function's parameters, as in `-> Holder<T::Assoc>`,
    // cannot stand on an `impl` header. Null makes the split leave the generics on the function.
    if (!generics::args_are_constraining_for(*args, generics::generic_param_names(function.generics))) return nullptr;
  }
  return &ret->path;
}

// ---- The split -------------------------------------------------------------------------------------

FnClassGenerics get_fn_generics(const ast::ImportFunction& function) {
  // Sorts the function's generics into those the `impl` header declares and those the wrapper
  // keeps. Whatever the class path mentions seeds the class side, a fixed point adds what bounds
  // tie to it, and the rest stays with the function. Without class arguments there is no seed, and
  // everything stays with the function.
  FnClassGenerics out;
  std::vector<Ident> params;
  for (auto& [name, default_ty] : generics::generic_params(function.generics)) {
    params.push_back(name);
    // Each type parameter gets an entry, with an empty optional where it has no default.
    out.param_defaults.insert_or_assign(name, default_ty ? std::optional<Type>(*default_ty) : std::nullopt);
  }
  const std::vector<Lifetime> lifetimes = generics::lifetime_args(function.generics);
  const std::vector<WherePredicate> bounds = generics::generic_bounds(function.generics);

  const syntax::Path* class_path = nullptr;
  // A constructor is left out because its class comes from its return type, through
  // `class_return_path` below.
  if (const auto* method = function.kind.method(); method && !method->kind.is_constructor()) {
    const Type& class_ty = get_ty(method->ty);
    const auto* path = syntax::get_if<syntax::TypePath>(&class_ty.value);
    if (!path) throw syntax::Abort("internal error: entered unreachable code");
    const auto args = class_path_arguments(class_ty);
    // A class type without arguments leaves `class_path` null, so that a static method of `Holder`
    // returning `Holder<T>` can still take its arguments from the return type. For an instance
    // method that fallback gives null.
    if (args && !args->empty()) class_path = &path->path;
  }
  if (!class_path) class_path = class_return_path(function);
  const syntax::AngleBracketedGenericArguments* class_args =
      class_path && !class_path->segments.empty() ? angle_args(class_path->segments.back()) : nullptr;

  syntax::IdentSet class_params;
  // Two sets because they are written differently: in `Holder<'a, &'b T>`, `'a` is itself a class
  // argument, while `'b` only occurs inside one. The header has to declare both.
  Names class_lifetimes, class_arg_lifetimes;
  const auto declared_lifetime = [&](const Lifetime& lt) {
    return std::any_of(lifetimes.begin(), lifetimes.end(), [&](const Lifetime& l) { return l.ident == lt.ident; });
  };

  if (class_args) {
    // Seed: what the class path itself mentions.
    for (const GenericArgument& arg : class_args->args) {
      if (const auto* lt = syntax::get_if<Lifetime>(&arg.value)) {
        out.class_lifetime_args.push_back(*lt);
        // `'static` stays in the argument list but is not a declared lifetime, so it must not
        // reach the header's parameter list.
        if (declared_lifetime(*lt)) class_lifetimes.emplace(lt->ident.text());
      } else if (const auto* ty = syntax::get_if<syntax::Box<Type>>(&arg.value)) {
        out.class_type_args.push_back(**ty);
        class_params = generics::used_generic_params(**ty, params, std::move(class_params));
        for (const Lifetime& used : generics::used_lifetimes_in_type(**ty, lifetimes)) {
          const std::string name(used.ident.text());
          if (!class_lifetimes.count(name)) class_arg_lifetimes.insert(name);
        }
      } else {
        throw Diagnostic::spanned_error(arg, std::string(kGenericArguments));
      }
    }

    // Fixed point: bounds on class parameters that determine further parameters through associated-type
    // bindings pull those onto the class side, and lifetime bounds pull the lifetimes they tie to it.
    for (;;) {
      // Rebuilt in every round, because the names adopted in the round before are no longer open.
      std::vector<Ident> open;
      for (const Ident& p : params) {
        if (!class_params.count(p)) open.push_back(p);
      }
      std::vector<Lifetime> open_lifetimes, class_side_lifetimes;
      for (const Lifetime& lt : lifetimes) {
        const std::string name(lt.ident.text());
        (class_lifetimes.count(name) || class_arg_lifetimes.count(name) ? class_side_lifetimes : open_lifetimes)
            .push_back(lt);
      }
      // Adoptions are collected apart and applied after the loop, so all bounds of one round are
      // judged against the same sets, whatever their order.
      syntax::IdentSet adopted;
      Names adopted_lifetimes;
      for (const WherePredicate& bound : bounds) {
        const syntax::IdentSet determined = determined_by(bound, class_params, open, open_lifetimes);
        // The bound has to determine everything open that it mentions; otherwise it would still
        // tie the class side to the function. `T: Tr<Name = U>` adopts `U`, but `T: Tr<Name = U> +
        // Into<V>` adopts nothing, as `V` is mentioned without being determined.
        if (mentioned_by(bound, open) == determined &&
            generics::used_lifetimes_in_predicate(bound, open_lifetimes).empty()) {
          adopted.insert(determined.begin(), determined.end());
        }
        // An outlives bound works in both directions: with `'a` on the class side, `'a: 'b` and
        // `'b: 'a` each pull in `'b`.
        if (syntax::holds_alternative<syntax::PredicateLifetime>(bound.value) &&
            !generics::used_lifetimes_in_predicate(bound, class_side_lifetimes).empty()) {
          insert_names(adopted_lifetimes, generics::used_lifetimes_in_predicate(bound, open_lifetimes));
        }
      }
      // Each round that goes on removes at least one name from finite open sets, so the loop ends.
      // For `Holder<T>` with `T: Tr<Name = U>` and `U: Tr<Name = V>`, the first round adopts `U`,
      // the second `V`, and the third finds nothing.
      if (adopted.empty() && adopted_lifetimes.empty()) break;
      class_params.insert(adopted.begin(), adopted.end());
      // An adopted lifetime is not a direct class argument, so it joins the set that is declared
      // on the header without being listed among the arguments.
      class_arg_lifetimes.insert(adopted_lifetimes.begin(), adopted_lifetimes.end());
    }
  }

  // Distribution.
  for (const Ident& p : params) {
    if (!class_params.count(p)) out.fn_params.push_back(p);
  }
  for (const Lifetime& lt : lifetimes) {
    const std::string name(lt.ident.text());
    if (!class_lifetimes.count(name) && !class_arg_lifetimes.count(name)) out.fn_lifetimes.push_back(lt);
  }
  // The class parameters come out in the iteration order of the set, while `fn_params` keeps the
  // order of declaration.
  out.class_params.assign(class_params.begin(), class_params.end());
  const std::vector<Lifetime> class_side = lifetimes_named(lifetimes, class_lifetimes, &class_arg_lifetimes);
  for (const WherePredicate& bound : bounds) {
    // A bound moves to the header only when it concerns the class side alone. With `T` on the
    // class and `U` on the function, `T: Clone` moves, but `T: Into<U>` stays, since a header
    // cannot name a method's parameter while a method can name the header's. A bound that touches
    // neither side also stays with the function.
    const bool touches_class = generics::generics_predicate_uses(bound, out.class_params) ||
                               !generics::used_lifetimes_in_predicate(bound, class_side).empty();
    const bool touches_fn = generics::generics_predicate_uses(bound, out.fn_params) ||
                            !generics::used_lifetimes_in_predicate(bound, out.fn_lifetimes).empty();
    (touches_class && !touches_fn ? out.class_bounds : out.fn_bounds).push_back(bound);
  }

  // A lifetime that is both a direct argument and inside a type argument counts as a class lifetime.
  out.class_lifetimes = lifetimes_named(lifetimes, class_lifetimes, nullptr);
  for (const Lifetime& lt : lifetimes) {
    // The seed can put a name in both sets when the type argument comes first or a bound adds it,
    // so the overlap is removed here; a lifetime declared twice on the header would not compile.
    const std::string name(lt.ident.text());
    if (class_arg_lifetimes.count(name) && !class_lifetimes.count(name)) out.class_arg_lifetimes.push_back(lt);
  }
  return out;
}

// ---- Checks of the class type ----------------------------------------------------------------------

void validate_class_shape(const ast::ImportFunction& function, const Type& class_ty, bool must_constrain) {
  const syntax::TypePath* path = plain_path_type(get_ty(class_ty));
  if (!path || path->path.segments.empty()) return;
  const auto* args = angle_args(path->path.segments.back());
  if (!args) return;
  const std::vector<Lifetime> lifetimes = generics::lifetime_args(function.generics);
  for (const GenericArgument& arg : args->args) {
    if (const auto* lt = syntax::get_if<Lifetime>(&arg.value)) {
      const bool declared =
          std::any_of(lifetimes.begin(), lifetimes.end(), [&](const Lifetime& l) { return l.ident == lt->ident; });
      // `'static` exists everywhere; any other lifetime on the header must come from the
      // function's own list.
      if (lt->ident.text() != "static" && !declared) {
        throw Diagnostic::spanned_error(*lt, std::string(kUndeclaredLifetime));
      }
    } else if (const auto* ty = syntax::get_if<syntax::Box<Type>>(&arg.value)) {
      // The first check that matches decides the message, so an argument with both an elided
      // lifetime and `_` is reported for the lifetime.
      if (class_argument_has_elided_lifetime(**ty)) throw Diagnostic::spanned_error(**ty, std::string(kElidedLifetime));
      if (class_argument_has_inferred_type(**ty)) throw Diagnostic::spanned_error(**ty, std::string(kInferredType));
      if (class_argument_has_impl_trait(**ty)) throw Diagnostic::spanned_error(**ty, std::string(kImplTrait));
    }
  }
  // This concerns the argument list as a whole, so it is reported at the function's name and not
  // at one argument. It comes last, so that the more specific messages above win.
  if (must_constrain &&
      !generics::args_are_constraining_for(*args, generics::generic_param_names(function.generics))) {
    throw Diagnostic::spanned_error(function.rust_name, std::string(kNotConstraining));
  }
}

// ---- The impl header -------------------------------------------------------------------------------

void FnClassGenerics::add_class_bounds(const syntax::Generics& class_generics, const Type& class_ty,
                                       const std::vector<Lifetime>& fn_lifetimes_) {
  const std::optional<std::vector<GenericArgument>> args = class_path_arguments(get_ty(class_ty));
  if (!args) return;
  // The maps lead from the class declaration's parameter names to what this function wrote in
  // their place, so that the declaration's bounds can be restated in the function's terms.
  ClassTypeMap type_map;
  ClassLifetimeMap lifetime_map;
  size_t index = 0;
  for (const syntax::GenericParam& param : class_generics.params) {
    // Arguments pair with parameters by position. For `Holder<T, U = T>` used as `Holder<u32>`,
    // `T` maps to `u32`; `U` has no argument, so its default `T` is substituted and `U` maps to
    // `u32` as well.
    const GenericArgument* arg = index < args->size() ? &(*args)[index] : nullptr;
    ++index;
    if (const auto* lp = syntax::get_if<syntax::LifetimeParam>(&param.value)) {
      const auto* lt = arg ? syntax::get_if<Lifetime>(&arg->value) : nullptr;
      // Unlike a type parameter, a lifetime has no default to fall back on, so a missing one is an
      // error.
      if (!lt) {
        const auto& segments = syntax::get<syntax::TypePath>(get_ty(class_ty).value).path.segments;
        throw Diagnostic::spanned_error(segments.back(), std::string(kLifetimeArgument));
      }
      lifetime_map.insert_or_assign(lp->lifetime.ident, *lt);
    } else if (const auto* tp = syntax::get_if<syntax::TypeParam>(&param.value)) {
      if (arg) {
        const auto* ty = syntax::get_if<syntax::Box<Type>>(&arg->value);
        // An argument of the wrong kind leaves the mapping incomplete, so no class bounds are
        // added at all.
        if (!ty) return;
        type_map.insert_or_assign(tp->ident, **ty);
      } else if (tp->default_type) {
        Type default_ty = **tp->default_type;
        // Relies on parameters being visited in order: a default may refer only to earlier
        // parameters, and those are in the maps by now.
        if (!substitute_class_type(default_ty, type_map, lifetime_map)) {
          throw Diagnostic::spanned_error(class_ty, std::string(kProjectedDefault));
        }
        type_map.insert_or_assign(tp->ident, std::move(default_ty));
      } else {
        // With neither an argument nor a default the parameter has no replacement, and a bound
        // naming it could not be restated.
        return;
      }
    } else {
      return;  // a const parameter: its bounds could not be stated on the header
    }
  }
  // Taken by value because the substitution rewrites the predicate in place; the class declaration
  // stays as it was.
  for (WherePredicate bound : generics::generic_bounds(class_generics)) {
    // Has to look at the bound before substitution. Once a replacement containing the function's
    // `'a` stood under a `for<'a>` of the bound, the two lifetimes could no longer be told apart.
    if (predicate_binds_replacement_lifetime(bound, type_map, lifetime_map, fn_lifetimes_)) {
      throw Diagnostic::spanned_error(class_ty, std::string(kBinderConflict));
    }
    if (!substitute_class_predicate(bound, type_map, lifetime_map)) {
      throw Diagnostic::spanned_error(class_ty, std::string(kProjectedBound));
    }
    // Compared after substitution, so a class bound `X: Clone` with `X` mapped to `T` is dropped
    // when the function already put `T: Clone` on the header.
    if (!contains(class_bounds, bound)) class_bounds.push_back(std::move(bound));
  }
}

void FnClassGenerics::add_fn_bound(WherePredicate predicate) {
  if (!contains(fn_bounds, predicate)) fn_bounds.push_back(std::move(predicate));
}

// Asks whether the header must declare parameters, not whether the class has arguments: it is
// false for `Holder<u32>`, whose argument is concrete.
bool FnClassGenerics::has_class_generics() const {
  return !class_params.empty() || !class_lifetimes.empty() || !class_arg_lifetimes.empty();
}

TokenStream FnClassGenerics::class_impl_def(const TokenStream& class_, bool hoisted) const {
  // `Holder<'a, T>` with the bound `T: Clone` gives `impl<'a, T> Holder<'a, T> where T: Clone`.
  // Lifetimes are written ahead of types in both lists, as Rust requires.
  if (hoisted && has_class_generics()) {
    const TokenStream where_clause =
        class_bounds.empty() ? TokenStream{} : syntax::quote("where #(#bounds),*", {{"bounds", class_bounds}});
    return syntax::quote(R"(
      impl<#(#class_lifetimes,)* #(#class_arg_lifetimes,)* #(#class_params),*>
        #class<#(#class_lifetime_args,)* #(#class_type_args),*> #where_clause
    )",
                         {{"class_lifetimes", class_lifetimes},
                          {"class_arg_lifetimes", class_arg_lifetimes},
                          {"class_params", class_params},
                          {"class", class_},
                          {"class_lifetime_args", class_lifetime_args},
                          {"class_type_args", class_type_args},
                          {"where_clause", where_clause}});
  }
  // Arguments without parameters to declare: `Holder<u32>` gives `impl Holder<u32>`, with no list
  // after `impl`.
  if (hoisted && !(class_lifetime_args.empty() && class_type_args.empty())) {
    return syntax::quote("impl #class<#(#class_lifetime_args,)* #(#class_type_args),*>",
                         {{"class", class_},
                          {"class_lifetime_args", class_lifetime_args},
                          {"class_type_args", class_type_args}});
  }
  // Reached when nothing is hoisted or the class has no arguments; `class_` is then written
  // exactly as it was passed in.
  return syntax::quote("impl #class", {{"class", class_}});
}

// ---- The declarations a method is generated for ----------------------------------------------------

std::vector<ClassEntry> imported_class_generics(const ast::ImportFunction& function, const ImportedTypes& types) {
  // Holds one default entry rather than being empty, so a loop over the result still runs once for
  // a free function or an unknown class.
  const std::vector<ClassEntry> none{ClassEntry{}};
  const Type* class_ty = class_type_of(function);
  if (!class_ty) return none;
  const syntax::TypePath* path = plain_path_type(*class_ty);
  if (!path || path->path.segments.empty()) return none;
  const auto& segments = path->path.segments;
  // Only a class of this crate can be one of the program's imported types; a constructor names its
  // class by its return type, so any path is looked up for it.
  const bool local = !path->path.leading_colon &&
                     (segments.size() == 1 || segments[0].ident == "self" || segments[0].ident == "crate");
  if (!function.kind.method()->kind.is_constructor() && !local) return none;
  // Looked up by the last segment alone, so `crate::shapes::Holder` and `Holder` find the same
  // declarations.
  const auto* declarations = imported_types_named(types, segments.back().ident.text());
  if (!declarations) return none;
  std::vector<ClassEntry> entries;
  for (const ast::ImportType* type : *declarations) {
    // A name can be declared more than once under different `cfg` conditions, with different
    // generics. Each entry pairs one declaration's generics with its own gates, so the two must
    // stay together.
    entries.push_back(ClassEntry{type->generics, support::cfg_gate_attrs(type->attrs)});
  }
  return entries;
}

}  // namespace codegen
