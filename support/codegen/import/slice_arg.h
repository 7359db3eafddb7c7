// Recognising slice parameters, `&[T]`, `&mut [T]` and `Option` of either: the `slice_to_array`
// check of imported functions and the import-side rewrites of such parameters use it.
#pragma once

#include <optional>

#include "syntax/ty.h"

namespace codegen {

struct SliceArg {
  syntax::Type elem;  // the slice's element type (a copy)
  bool optional;      // the reference stood inside `Option<...>`
  bool mutable_;      // `&mut [T]`
};

// `&[T]` / `&mut [T]` (any lifetime), or a path type whose last segment is `Option` with exactly one
// angle-bracketed type argument that is such a reference; none for anything else (nested options,
// `&Vec<T>`, `&[T; N]`, a slice inside parentheses or an invisible group).
std::optional<SliceArg> detect_slice_or_option_slice(const syntax::Type& ty);

}  // namespace codegen
