// Mentions of type parameters and `impl Trait` in a type, found with the syntax-tree visitor.
#include "support/generics/uses_params.h"

#include "syntax/visit.h"

namespace generics {

namespace {

class GenericNameVisitor : public syntax::Visitor {
 public:
  explicit GenericNameVisitor(const std::vector<syntax::Ident>& params) : params_(params) {}
  bool found() const { return found_; }

  void visit_path(const syntax::Path& path) override {
    if (!path.segments.empty()) note(path.segments[0].ident);
    syntax::Visitor::visit_path(path);
  }

  void visit_type_reference(const syntax::TypeReference& ref) override {
    auto* path = std::get_if<syntax::TypePath>(&ref.elem->value);
    if (path && path->qself && !path->path.segments.empty()) {
      // `&<Q as Trait>::Name`: `Q`, then the segments without looking up the trait's name.
      if (ref.lifetime) visit_lifetime(*ref.lifetime);
      visit_type(*path->qself->ty);
      for (const syntax::PathSegment& segment : path->path.segments) visit_path_segment(segment);
      return;
    }
    syntax::Visitor::visit_type_reference(ref);
  }

 private:
  void note(const syntax::Ident& ident) {
    for (const syntax::Ident& p : params_) found_ = found_ || p == ident;
  }
  const std::vector<syntax::Ident>& params_;
  bool found_ = false;
};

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

}  // namespace

bool uses_generic_params(const syntax::Type& ty, const std::vector<syntax::Ident>& params) {
  if (params.empty()) return false;
  GenericNameVisitor visitor(params);
  visitor.visit_type(ty);
  return visitor.found();
}

bool has_impl_trait(const syntax::Type& ty) {
  ImplTraitPresenceVisitor visitor;
  visitor.visit_type(ty);
  return visitor.found();
}

}  // namespace generics
