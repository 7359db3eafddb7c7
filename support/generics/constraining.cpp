// Whether a type determines the type parameters it mentions: a parameter the compiler can infer from
// the type (`Vec<T>`, `&[T]`) rather than one that only appears behind a projection, a trait object
// or `impl Trait`. The class-generics split uses it to decide which parameters an impl may declare.

#include "support/generics/generics.h"

namespace generics {

namespace {

// Answers by structural recursion whether a type pins down the tracked parameters it mentions.
// `type_is_constraining_for` picks a rule by the kind of type: wrappers and tuples recurse into
// their parts, paths go to `path_is_constraining`, and kinds without a rule pass only if they
// mention no tracked parameter. Generic arguments lead back through `args_constraining` into the
// same recursion, so a nested `T` is judged where it stands. `mentions` is the blunt test for
// positions that determine nothing: there a single mention fails the type. The functions keep no
// state, and the first failing part settles the answer.
bool mentions(const syntax::Type& ty, std::span<const syntax::Ident> params) { return type_mentions_any(ty, params); }

// Compares text only, so an identifier matches whatever its span.
bool is_tracked(const syntax::Ident& ident, std::span<const syntax::Ident> params) {
  for (const syntax::Ident& p : params) {
    if (p.text() == ident.text()) return true;
  }
  return false;
}

bool args_constraining(const auto& args, std::span<const syntax::Ident> params) {
  for (const syntax::GenericArgument& arg : args) {
    if (auto* ty = syntax::get_if<syntax::Box<syntax::Type>>(&arg.value)) {
      if (!type_is_constraining_for(**ty, params)) return false;
    } else if (auto* binding = syntax::get_if<syntax::AssocType>(&arg.value)) {
      // A binding such as `Item = T` fixes the value of a projection and does not help infer `T`,
      // so even a plain `T` fails here, while the argument in `Vec<T>` passes.
      if (mentions(*binding->ty, params)) return false;
    }
  }
  return true;
}

bool segment_passes(const syntax::PathSegment& segment, std::span<const syntax::Ident> params) {
  if (auto* angle = syntax::get_if<syntax::AngleBracketedGenericArguments>(&segment.arguments.value)) {
    return args_are_constraining_for(*angle, params);
  }
  // For `Fn(T) -> U` a mention in an input or in the output fails, at whatever depth. This is
  // stricter than the bare `fn(T) -> U` type, whose parts are recursed into.
  if (auto* paren = syntax::get_if<syntax::ParenthesizedGenericArguments>(&segment.arguments.value)) {
    for (const syntax::Type& input : paren->inputs) {
      if (mentions(input, params)) return false;
    }
    return !(paren->output.output && mentions(*paren->output.output->second, params));
  }
  return true;
}

bool path_is_constraining(const syntax::TypePath& path, const syntax::Type& ty, std::span<const syntax::Ident> params) {
  // With a self type, as in `<Vec<T> as Tr>::X`, the test takes the whole `ty`, because the self
  // type is held apart from `path.path`, which the segment loop below walks.
  if (path.qself) return !mentions(ty, params);
  const auto& segments = path.path.segments;
  // The base case of the recursion: a lone `T`. `Vec<T>` misses it, goes through the segment loop
  // to its argument `T`, and passes here on the second round.
  if (segments.size() == 1 && segments[0].arguments.is_none() && is_tracked(segments[0].ident, params)) return true;
  // `T::Assoc` is a projection from `T`. It has to be caught before the loop, which looks at the
  // arguments of segments and not at their names, and would let it through.
  if (segments.size() > 1 && is_tracked(segments[0].ident, params)) return !mentions(ty, params);
  for (const syntax::PathSegment& segment : segments) {
    if (!segment_passes(segment, params)) return false;
  }
  return true;
}

bool bound_passes(const syntax::TypeParamBound& bound, std::span<const syntax::Ident> params) {
  if (syntax::holds_alternative<syntax::Lifetime>(bound.value)) return true;
  auto* trait = syntax::get_if<syntax::TraitBound>(&bound.value);
  // A bound that is neither a lifetime nor a trait fails without a look at `params`, so the answer
  // is false even if no tracked parameter occurs in it.
  if (!trait) return false;
  for (const syntax::PathSegment& segment : trait->path.segments) {
    if (!segment_passes(segment, params)) return false;
  }
  return true;
}

}  // namespace

bool type_is_constraining_for(const syntax::Type& ty, std::span<const syntax::Ident> params) {
  return syntax::visit(
      [&](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        // These kinds wrap one `elem` and are as constraining as it is: `&[T]` goes from reference
        // to slice to the path `T`. An array's length is not examined.
        if constexpr (std::is_same_v<T, syntax::TypeArray> || std::is_same_v<T, syntax::TypeGroup> ||
                      std::is_same_v<T, syntax::TypeParen> || std::is_same_v<T, syntax::TypePtr> ||
                      std::is_same_v<T, syntax::TypeReference> || std::is_same_v<T, syntax::TypeSlice>) {
          return type_is_constraining_for(*node.elem, params);
        } else if constexpr (std::is_same_v<T, syntax::TypeBareFn>) {
          for (const syntax::BareFnArg& input : node.inputs) {
            if (!type_is_constraining_for(*input.ty, params)) return false;
          }
          return !node.output.output || type_is_constraining_for(*node.output.output->second, params);
        } else if constexpr (std::is_same_v<T, syntax::TypeTraitObject>) {
          // Each bound has to pass: `dyn Tr<T>` does through its type argument, `dyn Fn(T)` and
          // `dyn Tr<Item = T>` do not.
          for (const syntax::TypeParamBound& bound : node.bounds) {
            if (!bound_passes(bound, params)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, syntax::TypeTuple>) {
          for (const syntax::Type& elem : node.elems) {
            if (!type_is_constraining_for(elem, params)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, syntax::TypePath>) {
          // `ty` goes along with `node` because `mentions` takes a whole type.
          return path_is_constraining(node, ty, params);
        } else {
          // `impl Trait`, `_`, macros, `!` and unparsed tokens determine nothing.
          return !mentions(ty, params);
        }
      },
      ty.value);
}

bool args_are_constraining_for(const syntax::AngleBracketedGenericArguments& args,
                               std::span<const syntax::Ident> params) {
  return args_constraining(args.args, params);
}

bool args_are_constraining_for(const std::vector<syntax::GenericArgument>& args,
                               std::span<const syntax::Ident> params) {
  return args_constraining(args, params);
}

}  // namespace generics
