// Mentions of type parameters and `impl Trait` in types and predicates, found with the syntax-tree
// visitor: the checks of imported functions and the class-generics split ask them.
#include "support/generics/uses_params.h"


#include "support/generics/generics.h"

namespace generics {

// The match is by text alone, so where the mention stands plays no part. The result points at the
// entry of `params_`, not at `ident`, and is null when no parameter has that text.
const syntax::Ident* GenericNameVisitor::generic_param(const syntax::Ident& ident) const {
  for (const syntax::Ident& p : params_) {
    if (p.text() == ident.text()) return &p;
  }
  return nullptr;
}

// Inserts the parameter as declared, not the identifier met in the type, so the set holds entries
// of `params_`. The result tells `visit_type_reference` whether a bare name was a parameter.
bool GenericNameVisitor::record_generic_param(const syntax::Ident& ident) {
  const syntax::Ident* param = generic_param(ident);
  if (!param) return false;
  found_.insert(*param);
  return true;
}

// The first segment counts; the later ones only through their arguments (`T::Assoc` mentions `T`,
// `a::T` does not).
void GenericNameVisitor::visit_path(const syntax::Path& path) {
  if (path.segments.empty()) return;
  record_generic_param(path.segments[0].ident);
  for (const syntax::PathSegment& segment : path.segments) {
    if (auto* angle = syntax::get_if<syntax::AngleBracketedGenericArguments>(&segment.arguments.value)) {
      for (const syntax::GenericArgument& arg : angle->args) {
        if (auto* ty = syntax::get_if<syntax::Box<syntax::Type>>(&arg.value)) {
          visit_type(**ty);
        } else if (auto* binding = syntax::get_if<syntax::AssocType>(&arg.value)) {
          // In `Iterator<Item = T>` only `T` is visited. The name `Item` is not looked up, so a
          // parameter that happens to be called `Item` is not recorded through the binding.
          visit_type(*binding->ty);
        } else {
          visit_generic_argument(arg);
        }
      }
    } else if (auto* paren = syntax::get_if<syntax::ParenthesizedGenericArguments>(&segment.arguments.value)) {
      for (const syntax::Type& input : paren->inputs) visit_type(input);
      // `Fn(A) -> B` reaches `B` here; `Fn(A)` has no output, and only its inputs are visited.
      if (paren->output.output) visit_type(*paren->output.output->second);
    }
  }
}

void GenericNameVisitor::visit_type_reference(const syntax::TypeReference& ref) {
  auto* path = syntax::get_if<syntax::TypePath>(&ref.elem->value);
  if (!path || path->path.segments.empty()) return syntax::Visitor::visit_type_reference(ref);
  const auto& segments = path->path.segments;
  if (path->qself) {
    // `&<Q as Trait>::Name`: `Q`, then the segments without looking up the trait's name.
    visit_type(*path->qself->ty);
    // Going through the path as a whole would look up its first segment, and a parameter sharing
    // the trait's name would be recorded by mistake. Segment by segment, the trait's arguments are
    // still reached.
    for (const syntax::PathSegment& segment : segments) visit_path_segment(segment);
    return;
  }
  if (segments.size() == 1 && segments[0].arguments.is_none()) {
    // For `&T` with `T` a parameter, nothing is left to look for once it is recorded. Any other
    // bare name takes the default walk.
    if (record_generic_param(segments[0].ident)) return;
    return syntax::Visitor::visit_type_reference(ref);
  }
  // In `&Vec<T>` the lookup of `Vec` finds nothing and `T` is found through the arguments; in
  // `&T::Assoc` the lookup itself finds `T`.
  record_generic_param(segments[0].ident);
  visit_path_arguments(segments[0].arguments);
  for (size_t i = 1; i < segments.size(); ++i) visit_path_segment(segments[i]);
}

namespace {

// `found_` is set and never cleared, so one visitor answers for one walk; `has_impl_trait` makes a
// new one for each type.
class ImplTraitPresenceVisitor : public syntax::Visitor {
 public:
  bool found() const { return found_; }
  void visit_type_impl_trait(const syntax::TypeImplTrait& node) override {
    found_ = true;
    syntax::Visitor::visit_type_impl_trait(node);
  }

 private:
  bool found_ = false;
};

class RefToGenericVisitor : public syntax::Visitor {
 public:
  explicit RefToGenericVisitor(std::span<const syntax::Ident> params) : params_(params) {}
  bool found() const { return found_; }
  void visit_type_reference(const syntax::TypeReference& ref) override {
    // The whole referent is searched, not just its outermost name, so `&Vec<T>` counts as well as
    // `&T`.
    if (type_mentions_any(*ref.elem, params_)) found_ = true;
    syntax::Visitor::visit_type_reference(ref);
  }

 private:
  // A view of the caller's list, which has to outlive the visitor.
  std::span<const syntax::Ident> params_;
  bool found_ = false;
};

}  // namespace

bool uses_generic_params(const syntax::Type& ty, const std::vector<syntax::Ident>& params) {
  return type_mentions_any(ty, params);
}

bool type_mentions_any(const syntax::Type& ty, std::span<const syntax::Ident> params) {
  if (params.empty()) return false;
  return !used_generic_params(ty, params, {}).empty();
}

// `found` comes in by value and is returned enlarged, so a caller can pass the result for one type
// into the call for the next and gather the parameters of several types.
syntax::IdentSet used_generic_params(const syntax::Type& ty, std::span<const syntax::Ident> params,
                                     syntax::IdentSet found) {
  GenericNameVisitor visitor(params, found);
  visitor.visit_type(ty);
  return found;
}

bool generics_predicate_uses(const syntax::WherePredicate& predicate, std::span<const syntax::Ident> params) {
  syntax::IdentSet found;
  GenericNameVisitor visitor(params, found);
  visitor.visit_where_predicate(predicate);
  return !found.empty();
}

// Stricter than `uses_generic_params`: with `T` a parameter, `Vec<T>` gives false and `Vec<&T>`
// gives true. With no parameters the answer is false, since `type_mentions_any` finds nothing.
bool references_generic_param(const syntax::Type& ty, std::span<const syntax::Ident> params) {
  RefToGenericVisitor visitor(params);
  visitor.visit_type(ty);
  return visitor.found();
}

bool has_impl_trait(const syntax::Type& ty) {
  ImplTraitPresenceVisitor visitor;
  visitor.visit_type(ty);
  return visitor.found();
}

}  // namespace generics
