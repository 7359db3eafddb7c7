// Uses of lifetimes outside the `for<…>` binders that redeclare them, and the rewrite of lifetimes to
// `'static`: the wrappers of imported functions and the class-generics split ask which of a function's
// or class's lifetimes a type or bound uses.
#include <string_view>

#include "support/generics/generics.h"
#include "syntax/rewrite.h"

namespace generics {

namespace {

// Two walkers over syntax trees do the work here: one collects the tracked lifetimes that occur
// free, the other overwrites lifetimes in place. `LifetimeVisitor` keeps a stack of the names
// declared by the `for<…>` binders around the current node, and a lifetime counts only if its name
// is not on that stack. Each hook that opens a binder notes the stack's length, pushes, walks the
// children and cuts the stack back, so sibling nodes do not see each other's names. The free
// functions build a fresh walker per call; the tracked lifetimes are borrowed and must outlive it.
class LifetimeVisitor : public syntax::Visitor {
 public:
  explicit LifetimeVisitor(std::span<const syntax::Lifetime> tracked) : tracked_(tracked) {}

  // Callable only on an rvalue, since it moves the set out and leaves the visitor spent.
  LifetimeSet into_found() && { return std::move(found_); }

  // With `'a` and `'b` tracked, `for<'a> fn(&'a u8, &'b u8)` yields only `'b`: `'a` is found on
  // the stack and returns early.
  void visit_lifetime(const syntax::Lifetime& lifetime) override {
    const std::string_view name = lifetime.ident.text();
    for (auto it = bound_stack_.rbegin(); it != bound_stack_.rend(); ++it) {
      if (*it == name) return;
    }
    for (const syntax::Lifetime& t : tracked_) {
      if (t.ident.text() == name) {
        // The set orders by name, so a second use of the same lifetime is dropped and the entry
        // keeps the span of the first one met.
        found_.insert(lifetime);
        return;
      }
    }
  }

  void visit_trait_bound(const syntax::TraitBound& node) override {
    // The names have to be on the stack before the base walk, which visits what the binder covers.
    // Should that walk also reach the binder itself, its names are pushed twice, which is harmless
    // because the lookup only asks whether a name is present.
    const size_t depth = push_bound_lifetimes(node.lifetimes);
    syntax::Visitor::visit_trait_bound(node);
    // Cuts off this binder's names and whatever was pushed after them; an outer binder's names lie
    // below `depth` and stay.
    bound_stack_.resize(depth);
  }
  void visit_type_bare_fn(const syntax::TypeBareFn& node) override {
    const size_t depth = push_bound_lifetimes(node.lifetimes);
    syntax::Visitor::visit_type_bare_fn(node);
    bound_stack_.resize(depth);
  }
  void visit_predicate_type(const syntax::PredicateType& node) override {
    const size_t depth = push_bound_lifetimes(node.lifetimes);
    syntax::Visitor::visit_predicate_type(node);
    bound_stack_.resize(depth);
  }
  void visit_bound_lifetimes(const syntax::BoundLifetimes& node) override {
    const size_t depth = push_bound_lifetimes(node);
    syntax::Visitor::visit_bound_lifetimes(node);
    bound_stack_.resize(depth);
  }

 private:
  // The stack's length before, then the binder's lifetime names (type and const parameters skipped).
  size_t push_bound_lifetimes(const syntax::Optional<syntax::BoundLifetimes>& binder) {
    // Without a binder nothing is pushed, and the returned length makes the caller's later
    // `resize` a no-op.
    return binder ? push_bound_lifetimes(*binder) : bound_stack_.size();
  }
  size_t push_bound_lifetimes(const syntax::BoundLifetimes& binder) {
    const size_t depth = bound_stack_.size();
    for (const syntax::GenericParam& param : binder.lifetimes) {
      if (auto* l = syntax::get_if<syntax::LifetimeParam>(&param.value)) bound_stack_.push_back(l->lifetime.ident.text());
    }
    return depth;
  }

  std::span<const syntax::Lifetime> tracked_;
  LifetimeSet found_;
  std::vector<std::string_view> bound_stack_;  // views into the node being walked
};

class LifetimeStaticizer : public syntax::Rewriter {
 public:
  explicit LifetimeStaticizer(std::span<const syntax::Lifetime> lifetimes) : lifetimes_(lifetimes) {}
  // Matches by name alone and keeps no binder stack, unlike `LifetimeVisitor`.
  void rewrite_lifetime(syntax::Lifetime& lifetime) override {
    for (const syntax::Lifetime& l : lifetimes_) {
      if (l.ident.text() == lifetime.ident.text()) {
        lifetime = syntax::Lifetime("static", lifetime.span());
        return;
      }
    }
  }

 private:
  std::span<const syntax::Lifetime> lifetimes_;
};

}  // namespace

LifetimeSet used_lifetimes_in_type(const syntax::Type& ty, std::span<const syntax::Lifetime> tracked) {
  LifetimeVisitor visitor(tracked);
  visitor.visit_type(ty);
  return std::move(visitor).into_found();
}

LifetimeSet used_lifetimes_in_predicate(const syntax::WherePredicate& predicate,
                                        std::span<const syntax::Lifetime> tracked) {
  LifetimeVisitor visitor(tracked);
  // For `for<'a> T: Tr<'a, 'b>` with both tracked, the result is `'b` alone.
  visitor.visit_where_predicate(predicate);
  return std::move(visitor).into_found();
}

bool uses_lifetime_params(const syntax::Type& ty, std::span<const syntax::Lifetime> tracked) {
  return !used_lifetimes_in_type(ty, tracked).empty();
}

syntax::Type staticize_lifetimes(syntax::Type ty, std::span<const syntax::Lifetime> lifetimes) {
  // Nothing could match an empty list, so the type is returned without a walk.
  if (lifetimes.empty()) return ty;
  LifetimeStaticizer staticizer(lifetimes);
  staticizer.rewrite_type(ty);
  return ty;
}

}  // namespace generics
