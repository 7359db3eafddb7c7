// Slice parameter detection.
#include "support/codegen/import/slice_arg.h"

namespace codegen {

// Tells whether a parameter type is a slice reference, bare or wrapped in one `Option`, by looking
// at the syntax alone. A reference is settled at once; an `Option` path hands its sole type
// argument back to the same function and marks the result optional.
std::optional<SliceArg> detect_slice_or_option_slice(const syntax::Type& ty) {
  if (auto* ref = syntax::get_if<syntax::TypeReference>(&ty.value)) {
    auto* slice = syntax::get_if<syntax::TypeSlice>(&ref->elem->value);
    if (!slice) return std::nullopt;
    return SliceArg{*slice->elem, /*optional=*/false, /*mutable_=*/ref->mutability.has_value()};
  }
  auto* path = syntax::get_if<syntax::TypePath>(&ty.value);
  if (!path || path->qself || path->path.segments.empty()) return std::nullopt;
  const syntax::PathSegment& last = path->path.segments.back();
  if (!(last.ident == "Option")) return std::nullopt;
  auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&last.arguments.value);
  if (!args || args->args.size() != 1) return std::nullopt;
  auto* inner = syntax::get_if<syntax::Box<syntax::Type>>(&args->args[0].value);
  if (!inner) return std::nullopt;
  std::optional<SliceArg> arg = detect_slice_or_option_slice(**inner);
  // `Option<Option<&[u8]>>` comes back from the recursion already optional and is refused here.
  if (!arg || arg->optional) return std::nullopt;
  arg->optional = true;
  return arg;
}

}  // namespace codegen
