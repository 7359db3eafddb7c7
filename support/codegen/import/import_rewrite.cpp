// Argument and return shapes of imported functions, and the `slice_to_array` rewrite that passes a
// slice as a script array: used by the wrappers of both import paths and the describe generator.
#include "support/codegen/import/import_rewrite.h"


#include "support/codegen/abi.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace codegen {

namespace {

// A path type without a qualified self, with at least one segment.
const syntax::PathSegment* last_plain_segment(const syntax::Type& ty) {
  // The match is on `ty` as it stands, so callers peel invisible groups first. A qualified path
  // such as `<T as Tr>::Out` is refused because its last segment names an associated item; the
  // empty check keeps `back()` defined.
  auto* path = syntax::get_if<syntax::TypePath>(&ty.value);
  if (!path || path->qself || path->path.segments.empty()) return nullptr;
  return &path->path.segments.back();
}

}  // namespace

const syntax::Type& get_ty(const syntax::Type& ty) {
  // Moves a pointer inward instead of copying, so the result refers into `ty` and lives no longer
  // than it.
  const syntax::Type* t = &ty;
  while (auto* group = syntax::get_if<syntax::TypeGroup>(&t->value)) t = &*group->elem;
  return *t;
}

const syntax::TypePath* plain_path_type(const syntax::Type& ty) {
  const auto* path = syntax::get_if<syntax::TypePath>(&get_ty(ty).value);
  return path && !path->qself ? path : nullptr;
}

const syntax::Type* result_err_ty(const syntax::Type& ty) {
  const syntax::PathSegment* last = last_plain_segment(get_ty(ty));
  if (!last) return nullptr;
  // Only the argument count and kind are tested: `io::Result<T>` has one argument and yields null,
  // even if the alias fixes an error type.
  auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&last->arguments.value);
  if (!args || args->args.size() != 2) return nullptr;
  auto* err = syntax::get_if<syntax::Box<syntax::Type>>(&args->args[1].value);
  return err ? &**err : nullptr;
}

bool is_spreadable_sequence(const syntax::Type& ty) {
  const syntax::Type* t = &ty;
  // Peels in whatever order the wrappers nest, so `&(&[u8])` ends at the slice `[u8]`. `get_ty`
  // would stop at the first parenthesis or reference.
  for (;;) {
    if (auto* group = syntax::get_if<syntax::TypeGroup>(&t->value)) {
      t = &*group->elem;
    } else if (auto* paren = syntax::get_if<syntax::TypeParen>(&t->value)) {
      t = &*paren->elem;
    } else if (auto* ref = syntax::get_if<syntax::TypeReference>(&t->value)) {
      t = &*ref->elem;
    } else {
      break;
    }
  }
  if (syntax::holds_alternative<syntax::TypeArray>(t->value) || syntax::holds_alternative<syntax::TypeSlice>(t->value)) {
    return true;
  }
  const syntax::PathSegment* last = last_plain_segment(*t);
  if (!last) return false;
  // `Vec` is accepted on its name alone, with its arguments unread, whereas `Box` depends on its
  // content: `Box<[u8]>` passes and `Box<u8>` does not.
  if (last->ident.text() == "Vec") return true;
  if (last->ident.text() != "Box") return false;
  auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&last->arguments.value);
  if (!args || args->args.empty()) return false;
  auto* first = syntax::get_if<syntax::Box<syntax::Type>>(&args->args[0].value);
  return first && syntax::holds_alternative<syntax::TypeSlice>(get_ty(**first).value);
}

std::optional<std::pair<bool, const Bounds*>> detect_raw_fn_trait_obj(const syntax::Type& ty) {
  // The outer type is not unwrapped, so a group around the whole reference gives none; a group
  // between `&` and `dyn` is peeled below.
  auto* ref = syntax::get_if<syntax::TypeReference>(&ty.value);
  if (!ref) return std::nullopt;
  const bool mutable_ = ref->mutability.has_value();
  auto* object = syntax::get_if<syntax::TypeTraitObject>(&get_ty(*ref->elem).value);
  if (!object) return std::nullopt;
  // The trait name must match the reference's mutability exactly: `&mut dyn Fn()` and `&dyn
  // FnMut()` both give none.
  const std::string_view wanted = mutable_ ? "FnMut" : "Fn";
  for (const syntax::TypeParamBound& bound : object->bounds) {
    auto* trait = syntax::get_if<syntax::TraitBound>(&bound.value);
    if (!trait || trait->path.segments.empty()) continue;
    if (trait->path.segments.back().ident.text() == wanted) {
      return std::pair<bool, const Bounds*>{mutable_, &object->bounds};
    }
  }
  return std::nullopt;
}

std::optional<FnTraitSig> fn_trait_bound_sig(const Bounds& bounds) {
  for (const syntax::TypeParamBound& bound : bounds) {
    auto* trait = syntax::get_if<syntax::TraitBound>(&bound.value);
    if (!trait || trait->path.segments.empty()) continue;
    // The signature is recognised by its parentheses, not by the trait's name. In `Send + Fn(u32)
    // -> u8`, `Send` has none and is passed over, and the result is inputs `[u32]` with output
    // `u8`.
    auto* paren = syntax::get_if<syntax::ParenthesizedGenericArguments>(&trait->path.segments.back().arguments.value);
    if (!paren) continue;
    FnTraitSig sig;
    for (const syntax::Type& input : paren->inputs) sig.inputs.push_back(input);
    sig.output = paren->output.output ? *paren->output.output->second : syntax::Type{syntax::TypeTuple{}};
    sig.has_binder = trait->lifetimes.has_value();
    return sig;
  }
  return std::nullopt;
}

std::optional<syntax::Type> slice_to_array_describe_ty(const syntax::Path& korvex, const syntax::Type& ty) {
  std::optional<SliceArg> slice = detect_slice_or_option_slice(ty);
  if (!slice) return std::nullopt;
  // Only the element type and the optional flag are carried over, so `&mut [T]` is described
  // exactly like `&[T]`.
  const syntax::TokenStream tokens =
      slice->optional
          ? syntax::quote("#kx::__rt::core::option::Option<&#kx::__rt::alloc::vec::Vec<#elem>>",
                          {{"kx", korvex}, {"elem", slice->elem}})
          : syntax::quote("&#kx::__rt::alloc::vec::Vec<#elem>", {{"kx", korvex}, {"elem", slice->elem}});
  return syntax::parse_all<syntax::Type>(tokens);
}

std::optional<SliceToArray> slice_to_array_rewrite(const syntax::Path& korvex, const syntax::Ident& name,
                                                   const syntax::TokenStream& value, const syntax::Type& ty) {
  std::optional<SliceArg> slice = detect_slice_or_option_slice(ty);
  if (!slice) return std::nullopt;
  const syntax::TokenStream abi = syntax::quote("#kx::convert::WasmSlice", {{"kx", korvex}});
  SplatParams split = splat(korvex, name, abi, syntax::Span::call_site());

  // Both match arms yield the same ABI value type, so one `#abi` binding serves a present slice
  // and `None` alike.
  const syntax::TokenStream conv =
      slice->optional
          ? syntax::quote(R"(
                match #value {
                  #kx::__rt::core::option::Option::Some(s) =>
                    <#elem as #kx::convert::VectorRefIntoWasmAbi>::slice_into_abi(s),
                  #kx::__rt::core::option::Option::None =>
                    <#elem as #kx::convert::VectorRefIntoWasmAbi>::slice_none(),
                }
              )",
                          {{"value", value}, {"kx", korvex}, {"elem", slice->elem}})
          : syntax::quote("<#elem as #kx::convert::VectorRefIntoWasmAbi>::slice_into_abi(#value)",
                          {{"elem", slice->elem}, {"kx", korvex}, {"value", value}});
  SliceToArray out;
  // The initialiser is resolved before the new `#name` exists, so `#value` may itself mention a
  // variable of that name; the second statement then splits the shadowing ABI value.
  out.statements = syntax::quote(R"(
      let #name: #abi = #conv;
      let (#(#split),*) = <#abi as #kx::convert::WasmAbi>::split(#name);
    )",
                                 {{"name", name}, {"abi", abi}, {"conv", conv}, {"split", split.names}, {"kx", korvex}});
  // Moved out only after the template above has read `split.names`; the `let` pattern would
  // otherwise be empty.
  out.extern_params = std::move(split.declarations);
  out.names = std::move(split.names);
  // The dereference relies on this call repeating the detection that succeeded at the top for the
  // same `ty`.
  out.describe_ty = *slice_to_array_describe_ty(korvex, ty);
  return out;
}

}  // namespace codegen
