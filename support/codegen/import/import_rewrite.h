// Shapes of argument and return types that the imported-function generators and the describe
// generator of imports recognise (invisible groups, `Result` errors, spreadable sequences, callback
// trait objects, `Fn` bound signatures, slices), and the rewrite of a `slice_to_array` argument.
// Pure: no operation reports an error; only the last identifier of a path is looked at.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "support/codegen/import/slice_arg.h"
#include "syntax/generics.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

using Bounds = syntax::Punctuated<syntax::TypeParamBound, syntax::Token<syntax::Tok::Plus>>;

// The type inside any number of invisible groups (a parenthesized type is not unwrapped).
const syntax::Type& get_ty(const syntax::Type& ty);

// The path type (no qualified self) inside any number of invisible groups; null for any other type.
const syntax::TypePath* plain_path_type(const syntax::Type& ty);

// `E` of a path type (no qualified self) whose last segment has exactly two angle-bracketed arguments,
// the second a type: `Result<T, E>`, `io::Result<T, E>`, any name. None otherwise.
const syntax::Type* result_err_ty(const syntax::Type& ty);

// Through groups, parentheses and references: an array, a slice, a path ending in `Vec`, or `Box<[T]>`.
bool is_spreadable_sequence(const syntax::Type& ty);

// `&dyn … + Fn… + …` (first bound named `Fn`) or `&mut dyn … FnMut…` (first named `FnMut`): whether
// the reference is mutable, and the trait object's whole bound list (pointing into `ty`).
std::optional<std::pair<bool, const Bounds*>> detect_raw_fn_trait_obj(const syntax::Type& ty);

// The signature of the first trait bound whose last segment has parenthesized arguments.
struct FnTraitSig {
  std::vector<syntax::Type> inputs;  // copies, in order
  syntax::Type output;               // a copy, or `()` when the bound writes no `->`
  bool has_binder = false;           // the bound carries `for<…>`
};
std::optional<FnTraitSig> fn_trait_bound_sig(const Bounds& bounds);

// `&#kx::__rt::alloc::vec::Vec<T>` for `&[T]` / `&mut [T]`, or
// `#kx::__rt::core::option::Option<&#kx::__rt::alloc::vec::Vec<T>>` for `Option` of one; none otherwise.
std::optional<syntax::Type> slice_to_array_describe_ty(const syntax::Path& korvex, const syntax::Type& ty);

// How a `slice_to_array` argument crosses: the statements that convert `#value` into a `WasmSlice`
// named `#name` and split it into `#name_1` … `#name_4`, the four extern parameters, those four names,
// and the type that describes the argument.
struct SliceToArray {
  syntax::TokenStream statements;
  std::vector<syntax::TokenStream> extern_params;
  std::vector<syntax::Ident> names;
  syntax::Type describe_ty;
};
// None when `ty` is not a slice (or `Option` of one): the caller converts the argument as usual.
std::optional<SliceToArray> slice_to_array_rewrite(const syntax::Path& korvex, const syntax::Ident& name,
                                                   const syntax::TokenStream& value, const syntax::Type& ty);

}  // namespace codegen
