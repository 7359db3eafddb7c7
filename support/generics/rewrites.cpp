// Rewrites of types for the import generators: `impl Trait` desugared into fresh type parameters (the
// monomorphisation path) and type parameters erased to concrete types with their lifetimes made
// `'static` (the type-erasure path and the describe functions).
#include <utility>

#include "support/generics/generics.h"
#include "syntax/quote.h"
#include "syntax/rewrite.h"

namespace generics {

namespace {

class ImplTraitDesugar : public syntax::Rewriter {
 public:
  explicit ImplTraitDesugar(std::vector<syntax::GenericParam>& params) : params_(params) {}

  void rewrite_type(syntax::Type& ty) override {
    auto* impl = syntax::get_if<syntax::TypeImplTrait>(&ty.value);
    if (!impl) return syntax::Rewriter::rewrite_type(ty);
    const syntax::Span span = impl->impl_token.ident.span();
    syntax::Ident name = syntax::format_ident(span, "__KorvexImplTrait{}", params_.size());
    params_.push_back(syntax::GenericParam{syntax::TypeParam{
        {}, name, syntax::Token<syntax::Tok::Colon>(), impl->bounds, std::nullopt, std::nullopt}});
    ty = syntax::Type{syntax::TypePath{std::nullopt, syntax::Path::from_ident(std::move(name))}};
  }

 private:
  std::vector<syntax::GenericParam>& params_;
};

class GenericRenameVisitor : public syntax::Rewriter {
 public:
  explicit GenericRenameVisitor(const Replacements& replacements) : replacements_(replacements) {}

  void rewrite_type(syntax::Type& ty) override {
    auto* path = syntax::get_if<syntax::TypePath>(&ty.value);
    if (!path) return syntax::Rewriter::rewrite_type(ty);
    if (path->qself) {
      // `<P as Trait>::Name`: `P` is replaced whole. The trait's arguments are rewritten too: left as
      // written, a parameter there (`<P as Tr<U>>::X`) would be named where it is not declared.
      auto* q = syntax::get_if<syntax::TypePath>(&path->qself->ty->value);
      if (q && !q->qself && q->path.segments.size() == 1) {
        if (auto it = replacements_.find(q->path.segments[0].ident); it != replacements_.end()) {
          *path->qself->ty = replacement(it->second);
          for (syntax::PathSegment& segment : path->path.segments) rewrite_path_arguments(segment.arguments);
          return;
        }
      }
      return syntax::Rewriter::rewrite_type(ty);
    }
    if (path->path.segments.empty()) return syntax::Rewriter::rewrite_type(ty);
    auto it = replacements_.find(path->path.segments[0].ident);
    if (it == replacements_.end()) return syntax::Rewriter::rewrite_type(ty);
    const std::optional<syntax::Type>& entry = it->second;
    if (!entry || path->path.segments.size() == 1) {
      ty = replacement(entry);
      return;
    }
    // `P::Assoc` with `P` mapped to a path: `a::B<C>::Assoc`. The replacement is not walked again, but
    // the projection's own arguments are, for the same reason as a trait's above (`P::Assoc<U>`).
    auto* with = syntax::get_if<syntax::TypePath>(&entry->value);
    if (!with) return;
    syntax::Punctuated<syntax::PathSegment, syntax::Token<syntax::Tok::PathSep>> segments;
    for (const syntax::PathSegment& segment : with->path.segments) segments.push(segment);
    const size_t first_own = segments.size();
    for (size_t i = 1; i < path->path.segments.size(); ++i) segments.push(path->path.segments[i]);
    for (size_t i = first_own; i < segments.size(); ++i) rewrite_path_arguments(segments[i].arguments);
    path->path.segments = std::move(segments);
  }

 private:
  static syntax::Type replacement(const std::optional<syntax::Type>& entry) {
    if (entry) return *entry;
    return syntax::Type{syntax::TypePath{
        std::nullopt, syntax::Path::from_ident(syntax::Ident("JsValue", syntax::Span::call_site()))}};
  }

  const Replacements& replacements_;
};

}  // namespace

void desugar_impl_trait(syntax::Type& ty, std::vector<syntax::GenericParam>& params) {
  ImplTraitDesugar desugar(params);
  desugar.rewrite_type(ty);
}

syntax::Type generic_to_concrete(syntax::Type ty, const Replacements& replacements,
                                 std::span<const syntax::Lifetime> lifetimes) {
  if (!replacements.empty()) {
    GenericRenameVisitor rename(replacements);
    rename.rewrite_type(ty);
  }
  return staticize_lifetimes(std::move(ty), lifetimes);
}

}  // namespace generics
