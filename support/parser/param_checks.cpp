// Script type text and `slice_to_array` parameter checks.
#include "support/parser/param_checks.h"

#include "shared/identifier.h"
#include "support/codegen/import/slice_arg.h"
#include "support/error/diagnostic.h"
#include "support/generics/uses_params.h"
#include "support/parser/literal.h"

namespace parser {

void check_invalid_type(std::string_view text, syntax::Span span) {
  if (shared::identifier::is_js_keyword(text)) throw error::Diagnostic::span_error(span, "collides with JS keyword");
  check_js_comment_close(text, span);
}

// Works on what `detect_slice_or_option_slice` finds, so a slice inside an `Option` is held to the
// same rules as a bare one. Mutability is tested first: a `&mut` slice of a type parameter gets
// the `&mut` message.
void check_slice_to_array_arg(const syntax::Type& ty, const std::vector<syntax::Ident>& type_params) {
  std::optional<codegen::SliceArg> slice = codegen::detect_slice_or_option_slice(ty);
  if (!slice) return;
  if (slice->mutable_) {
    throw error::Diagnostic::spanned_error(
        ty,
        "`slice_to_array` cannot be applied to a `&mut` slice: JS receives an owned `Array`, so its writes are never "
        "written back into the caller's slice — use a shared slice if JS only needs to read the elements, or remove "
        "`slice_to_array` (it may be inherited from the function or the enclosing `extern \"C\"` block) to keep the "
        "writable typed-array view");
  }
  // Without type parameters no element type can depend on one, so the search is skipped.
  if (!type_params.empty() && generics::uses_generic_params(slice->elem, type_params)) {
    throw error::Diagnostic::spanned_error(
        ty,
        "`slice_to_array` requires a concrete slice element type (e.g. `&[u16]`); a type parameter cannot work here "
        "because `VectorRefIntoWasmAbi` is implemented per concrete ABI shape — drop `slice_to_array`, or take the "
        "argument by value");
  }
}

}  // namespace parser
