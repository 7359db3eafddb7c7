// Class substitution and class-argument checks for the class generics of imported methods, and the
// cfg union of a class's declarations that the program output puts on an import's describe function.
#include "support/codegen/import/class_subst.h"

#include <string_view>

#include "support/codegen/import/import.h"
#include "syntax/eq.h"
#include "syntax/quote.h"
#include "syntax/visit.h"

namespace codegen {

// --- Substitution -----------------------------------------------------------------------------------

void ClassGenericSubstituter::rewrite_type(syntax::Type& ty) {
  auto* path = syntax::get_if<syntax::TypePath>(&ty.value);
  // The call is qualified on purpose: an unqualified one would come straight back into this
  // override and recurse without end. References, tuples, slices and other non-path types take
  // this way.
  if (!path) return syntax::Rewriter::rewrite_type(ty);
  // In `<T as Trait>::Item` only the type before `as` can be a class parameter here. The segments
  // after it skip the lookup below, so a trait that shares a parameter's name is not replaced.
  if (path->qself) rewrite_type(*path->qself->ty);
  auto& segments = path->path.segments;
  if (!path->qself && !path->path.leading_colon && !segments.empty()) {
    if (auto it = type_map_.find(segments[0].ident); it != type_map_.end()) {
      const syntax::Type& replacement = it->second;
      if (segments.size() == 1) {
        // The replacement goes in whole and is not walked again. Its names belong to the caller's
        // scope, so with `T` → `Vec<T>` the result is `Vec<T>`, not `Vec<Vec<T>>`.
        if (!(ty == replacement)) ty = replacement;
        return;
      }
      // A projection `T::Assoc` can only be re-rooted on a plain relative path: `Vec<u8>::Assoc`.
      auto* with = syntax::get_if<syntax::TypePath>(&replacement.value);
      // With `T` → `[u8]`, `T::Item` has no path to hang `Item` on. The type is left as written
      // and only the flag tells the caller.
      if (!with || with->qself || with->path.leading_colon) {
        failed_ = true;
        return;
      }
      syntax::Punctuated<syntax::PathSegment, syntax::Token<syntax::Tok::PathSep>> rooted;
      for (const syntax::PathSegment& segment : with->path.segments) rooted.push(segment);
      // Marks where the replacement's segments end. For `T::Item<T>` with `T` → `Vec<u8>` the list
      // becomes `Vec<u8>`, `Item<T>` and this is 1.
      const size_t first_own = rooted.size();
      for (size_t i = 1; i < segments.size(); ++i) rooted.push(segments[i]);
      segments = std::move(rooted);
      // Only the segments written in the bound are rewritten, giving `Vec<u8>::Item<Vec<u8>>` in
      // that example. Starting at 0 would substitute a second time inside the replacement's own
      // arguments.
      for (size_t i = first_own; i < segments.size(); ++i) rewrite_path_arguments(segments[i].arguments);
      return;
    }
  }
  // Reached by qualified paths and by those whose first segment is no class parameter, so
  // `Option<T>` still becomes `Option<u8>` for `T` → `u8`.
  for (syntax::PathSegment& segment : segments) rewrite_path_arguments(segment.arguments);
}

void ClassGenericSubstituter::rewrite_lifetime(syntax::Lifetime& lifetime) {
  // A single lookup whose result is not looked up again, so a map that swaps `'a` and `'b` works
  // in one pass.
  if (auto it = lifetime_map_.find(lifetime.ident); it != lifetime_map_.end()) lifetime = it->second;
}

// The result keeps references to both maps, so they must outlive it; passing a temporary map
// leaves it dangling.
ClassGenericSubstituter class_generic_substituter(const ClassTypeMap& type_map, const ClassLifetimeMap& lifetime_map) {
  return ClassGenericSubstituter(type_map, lifetime_map);
}

bool substitute_class_type(syntax::Type& ty, const ClassTypeMap& type_map, const ClassLifetimeMap& lifetime_map) {
  ClassGenericSubstituter substituter(type_map, lifetime_map);
  substituter.rewrite_type(ty);
  return !substituter.failed();
}

bool substitute_class_predicate(syntax::WherePredicate& predicate, const ClassTypeMap& type_map,
                                const ClassLifetimeMap& lifetime_map) {
  ClassGenericSubstituter substituter(type_map, lifetime_map);
  substituter.rewrite_where_predicate(predicate);
  return !substituter.failed();
}

// --- Binders that would capture a substituted lifetime ---------------------------------------------

namespace predicate_binds_replacement_lifetime_detail {

// Every lifetime named in a replacement type, except `'static` and `'_`.
class ReplacementVisitor : public syntax::Visitor {
 public:
  explicit ReplacementVisitor(syntax::IdentSet& names) : names_(names) {}
  void visit_lifetime(const syntax::Lifetime& lifetime) override {
    const std::string_view name = lifetime.ident.text();
    // Neither name can be declared by a `for<…>` binder, so neither can be captured. Identifier
    // text carries no apostrophe.
    if (name != "static" && name != "_") names_.insert(lifetime.ident);
  }

 private:
  syntax::IdentSet& names_;
};

class Visitor : public syntax::Visitor {
 public:
  explicit Visitor(const syntax::IdentSet& names) : names_(names) {}
  bool found() const { return found_; }
  void visit_bound_lifetimes(const syntax::BoundLifetimes& binder) override {
    for (const syntax::GenericParam& param : binder.lifetimes) {
      auto* l = syntax::get_if<syntax::LifetimeParam>(&param.value);
      if (l && names_.contains(l->lifetime.ident)) found_ = true;
    }
    // The override replaces the default walk of this node, so the base is called to keep visiting
    // what lies inside the binder.
    syntax::Visitor::visit_bound_lifetimes(binder);
  }

 private:
  const syntax::IdentSet& names_;
  bool found_ = false;
};

}  // namespace predicate_binds_replacement_lifetime_detail

// Example: in `for<'a> T: Fn(&'a U)` with `U` → `&'a str`, the inserted `'a` would silently refer
// to the binder. Here `names` holds `a`, the binder declares `a`, and the answer is true.
bool predicate_binds_replacement_lifetime(const syntax::WherePredicate& predicate, const ClassTypeMap& type_map,
                                          const ClassLifetimeMap& lifetime_map,
                                          std::span<const syntax::Lifetime> function_lifetimes) {
  namespace detail = predicate_binds_replacement_lifetime_detail;
  // Names are gathered from every map entry, whether or not the predicate mentions that parameter,
  // so true means a clash of names and not a proven capture.
  syntax::IdentSet names;
  for (const auto& [name, lifetime] : lifetime_map) names.insert(lifetime.ident);
  for (const syntax::Lifetime& lifetime : function_lifetimes) names.insert(lifetime.ident);
  detail::ReplacementVisitor replacements(names);
  for (const auto& [name, ty] : type_map) replacements.visit_type(ty);
  detail::Visitor visitor(names);
  visitor.visit_where_predicate(predicate);
  return visitor.found();
}

// --- Class-argument shapes ---------------------------------------------------------------------------

namespace {

class ImplTraitVisitor : public syntax::Visitor {
 public:
  bool found = false;
  // One hit settles the answer, so the node's children are not visited.
  void visit_type_impl_trait(const syntax::TypeImplTrait&) override { found = true; }
};

class InferredTypeVisitor : public syntax::Visitor {
 public:
  bool found = false;
  void visit_type_infer(const syntax::TypeInfer&) override { found = true; }
};

class ElidedLifetimeVisitor : public syntax::Visitor {
 public:
  bool found = false;
  void visit_lifetime(const syntax::Lifetime& lifetime) override {
    if (lifetime.ident.text() == "_") found = true;
  }
  void visit_type_reference(const syntax::TypeReference& ref) override {
    // A plain `&T` has no lifetime node for `visit_lifetime` to see, so the absence is caught on
    // the reference itself.
    if (!ref.lifetime) found = true;
    // Needed for `&'a &u8`, where the outer reference is named and only the inner one is elided.
    syntax::Visitor::visit_type_reference(ref);
  }
};

// `V` must be default-constructible with a public `found`. Each call uses a fresh visitor, so no
// result carries over.
template <class V>
bool walk(const syntax::Type& ty) {
  V visitor;
  visitor.visit_type(ty);
  return visitor.found;
}

}  // namespace

bool class_argument_has_impl_trait(const syntax::Type& ty) { return walk<ImplTraitVisitor>(ty); }
bool class_argument_has_inferred_type(const syntax::Type& ty) { return walk<InferredTypeVisitor>(ty); }
bool class_argument_has_elided_lifetime(const syntax::Type& ty) { return walk<ElidedLifetimeVisitor>(ty); }

// --- Class paths -------------------------------------------------------------------------------------

bool same_class_path(const syntax::Path& a, const syntax::Path& b) {
  if (a.leading_colon.has_value() != b.leading_colon.has_value()) return false;
  // `self::Holder` and `Holder` name one class.
  auto start = [](const syntax::Path& p) -> size_t {
    // The size test keeps a lone `self` from shrinking to nothing, and it also means the
    // subtractions below cannot wrap.
    return !p.leading_colon && p.segments.size() >= 2 && p.segments[0].ident.text() == "self" ? 1 : 0;
  };
  const size_t i0 = start(a);
  const size_t j0 = start(b);
  // `self::shapes::Holder` and `shapes::Holder` both count two segments here and go on to be
  // compared pairwise.
  if (a.segments.size() - i0 != b.segments.size() - j0) return false;
  const size_t n = a.segments.size() - i0;
  for (size_t k = 0; k < n; ++k) {
    const syntax::PathSegment& x = a.segments[i0 + k];
    const syntax::PathSegment& y = b.segments[j0 + k];
    if (x.ident.text() != y.ident.text()) return false;
    // `Holder<u8>` and `Holder<T>` match because the last segment's arguments are skipped, while
    // `a::B<u8>::C` and `a::B<u16>::C` differ.
    if (k + 1 < n && !(x.arguments == y.arguments)) return false;
  }
  return true;
}

std::optional<std::vector<syntax::GenericArgument>> class_path_arguments(const syntax::Type& ty) {
  auto* path = syntax::get_if<syntax::TypePath>(&ty.value);
  if (!path || path->qself || path->path.segments.empty()) return std::nullopt;
  const syntax::PathArguments& arguments = path->path.segments.back().arguments;
  // An empty list means a class without arguments and must stay distinct from none, which means
  // the type has no readable argument list.
  if (arguments.is_none()) return std::vector<syntax::GenericArgument>{};
  auto* angle = syntax::get_if<syntax::AngleBracketedGenericArguments>(&arguments.value);
  if (!angle) return std::nullopt;
  return std::vector<syntax::GenericArgument>(angle->args.begin(), angle->args.end());
}

// --- Cfg union ---------------------------------------------------------------------------------------

std::vector<syntax::Attribute> cfg_union_attrs(const std::vector<ClassEntry>& entries) {
  // Without this the result would be `cfg(any())`, which is always false and would remove the
  // function.
  if (entries.empty()) return {};
  std::vector<syntax::TokenStream> clauses;
  for (const ClassEntry& entry : entries) {
    // One ungated declaration makes the function exist whatever the others say.
    if (entry.cfgs.empty()) return {};
    std::vector<syntax::TokenStream> conditions;
    for (const syntax::Attribute& attr : entry.cfgs) {
      auto* list = syntax::get_if<syntax::MetaList>(&attr.meta.value);
      if (list && list->path.is_ident("cfg")) conditions.push_back(list->tokens);
    }
    // Stacked `cfg` attributes must all hold, hence `all` within a declaration and `any` across
    // them: `#[cfg(a)] #[cfg(b)]` on one and `#[cfg(c)]` on another give `#[cfg(any(all(a, b),
    // all(c)))]`. If no attribute of an entry is a `cfg` list, its clause is `all()`, which is
    // true.
    clauses.push_back(syntax::quote("all(#(#conditions),*)", {{"conditions", conditions}}));
  }
  const syntax::TokenStream attr = syntax::quote("#[cfg(any(#(#clauses),*))]", {{"clauses", clauses}});
  return syntax::parse_all_with(attr, [](syntax::ParseStream& input) { return syntax::Attribute::parse_outer(input); });
}

}  // namespace codegen
