// Parameter lists drawn from a generics list (names, defaults, parameters with their bounds, the
// predicates the list imposes) and the two edits of a generics list that the imported-type glue makes:
// lifetime bounds moved into the where clause, and a lifetime name no parameter declares.
#include <string>

#include "support/generics/generics.h"
#include "syntax/quote.h"

namespace generics {

using syntax::GenericParam;
using syntax::LifetimeParam;
using syntax::TokenStream;
using syntax::TypeParam;
using Colon = syntax::Token<syntax::Tok::Colon>;

// Reads a generics list in declared order, picking parameters by kind, so const parameters drop
// out of the results. The list functions return copies, apart from the default types, which
// `generic_params` gives as pointers into the list. Bounds come out in two forms: as tokens beside
// the name, through `with_bounds`, or as where-predicates from `generic_bounds`. Of the last two
// functions only `move_lifetime_bounds_to_where` changes the list; `fresh_lifetime` just finds a
// free name and leaves declaring it to the caller.
std::vector<syntax::Lifetime> lifetime_args(const syntax::Generics& g) {
  std::vector<syntax::Lifetime> out;
  for (const GenericParam& param : g.params) {
    if (auto* l = syntax::get_if<LifetimeParam>(&param.value)) out.push_back(l->lifetime);
  }
  return out;
}

std::vector<syntax::Ident> generic_param_names(const syntax::Generics& g) {
  std::vector<syntax::Ident> out;
  for (const GenericParam& param : g.params) {
    if (auto* t = syntax::get_if<TypeParam>(&param.value)) out.push_back(t->ident);
  }
  return out;
}

std::pair<std::vector<syntax::Lifetime>, std::vector<syntax::Ident>> all_param_names(const syntax::Generics& g) {
  return {lifetime_args(g), generic_param_names(g)};
}

std::vector<std::pair<syntax::Ident, const syntax::Type*>> generic_params(const syntax::Generics& g) {
  std::vector<std::pair<syntax::Ident, const syntax::Type*>> out;
  for (const GenericParam& param : g.params) {
    if (auto* t = syntax::get_if<TypeParam>(&param.value)) {
      // The first `*` opens the optional, the second the box, and `&` takes the address of the
      // type inside. The pointer holds only while `g` lives and this default is not replaced.
      out.emplace_back(t->ident, t->default_type ? &**t->default_type : nullptr);
    }
  }
  return out;
}

namespace {

// `name`, or `name: bounds` as written when there are bounds.
template <class Name, class Bounds>
TokenStream with_bounds(const Name& name, const syntax::Optional<Colon>& colon, const Bounds& bounds) {
  TokenStream tokens = syntax::to_token_stream(name);
  // An empty bound list also drops the colon, so a parameter written `T:` comes out as `T`.
  if (!bounds.empty()) {
    // A colon from the source keeps its span; a parameter assembled without one gets a default
    // colon, as the bounds could not follow the name otherwise.
    syntax::to_tokens(colon.value_or(Colon()), tokens);
    syntax::to_tokens(bounds, tokens);
  }
  return tokens;
}

}  // namespace

std::vector<TokenStream> type_params_with_bounds(const syntax::Generics& g) {
  std::vector<TokenStream> out;
  for (const GenericParam& param : g.params) {
    // The default is left out: `T: Clone = u8` gives `T: Clone`.
    if (auto* t = syntax::get_if<TypeParam>(&param.value)) out.push_back(with_bounds(t->ident, t->colon_token, t->bounds));
  }
  return out;
}

std::vector<TokenStream> lifetime_params_with_bounds(const syntax::Generics& g) {
  std::vector<TokenStream> out;
  for (const GenericParam& param : g.params) {
    if (auto* l = syntax::get_if<LifetimeParam>(&param.value)) {
      out.push_back(with_bounds(l->lifetime, l->colon_token, l->bounds));
    }
  }
  return out;
}

std::vector<syntax::WherePredicate> generic_bounds(const syntax::Generics& g) {
  std::vector<syntax::WherePredicate> out;
  for (const GenericParam& param : g.params) {
    // `<'a: 'b, T: Clone, U> where U: Copy` gives `'a: 'b`, `T: Clone`, `U: Copy`. The bare `U`
    // adds nothing, because a predicate without bounds would impose nothing.
    if (auto* l = syntax::get_if<LifetimeParam>(&param.value); l && !l->bounds.empty()) {
      out.push_back(syntax::WherePredicate{syntax::PredicateLifetime{l->lifetime, Colon(), l->bounds}});
    } else if (auto* t = syntax::get_if<TypeParam>(&param.value); t && !t->bounds.empty()) {
      // A predicate bounds a type, not a name, so the identifier is wrapped in a one-segment path
      // without a self type.
      syntax::Type bounded{syntax::TypePath{std::nullopt, syntax::Path::from_ident(t->ident)}};
      out.push_back(syntax::WherePredicate{syntax::PredicateType{std::nullopt, bounded, Colon(), t->bounds}});
    }
  }
  if (g.where_clause) {
    for (const syntax::WherePredicate& predicate : g.where_clause->predicates) out.push_back(predicate);
  }
  return out;
}

void move_lifetime_bounds_to_where(syntax::Generics& g) {
  std::vector<syntax::WherePredicate> moved;
  for (GenericParam& param : g.params) {
    auto* l = syntax::get_if<LifetimeParam>(&param.value);
    if (!l || l->bounds.empty()) continue;
    // `<'a: 'b, 'b>` becomes `<'a, 'b> where 'a: 'b`. The name is copied because the parameter
    // stays in the list, while its bounds are moved out.
    moved.push_back(syntax::WherePredicate{syntax::PredicateLifetime{l->lifetime, Colon(), std::move(l->bounds)}});
    // A moved-from list has no promised content, so it is set to empty explicitly; a second call
    // then finds no bounds and changes nothing.
    l->bounds = {};
    l->colon_token.reset();
  }
  if (moved.empty()) return;
  if (!g.where_clause) g.where_clause = syntax::WhereClause{};
  // Appended after the predicates already there, in the order of the parameters.
  for (syntax::WherePredicate& predicate : moved) g.where_clause->predicates.push(std::move(predicate));
}

syntax::Lifetime fresh_lifetime(const syntax::Generics& g, std::string_view base) {
  // Ends after at most one more try than there are parameters, since the candidates all differ.
  // With `'a` and `'a_1` declared and base `a`, tries 0 and 1 are taken and `a_2` is returned.
  for (size_t i = 0;; ++i) {
    const std::string candidate = i == 0 ? std::string(base) : std::string(base) + "_" + std::to_string(i);
    bool taken = false;
    for (const GenericParam& param : g.params) {
      auto* l = syntax::get_if<LifetimeParam>(&param.value);
      // `base` must come without the apostrophe, as it is compared with the bare name. Lifetimes
      // declared by `for<…>` binders inside bounds are not considered.
      if (l && l->lifetime.ident.text() == candidate) taken = true;
    }
    if (!taken) return syntax::Lifetime(candidate, syntax::Span::call_site());
  }
}

}  // namespace generics
