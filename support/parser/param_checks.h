// Checks on what a function's parameters and return value declare to the script side: script type
// texts (`unchecked_param_type`, `unchecked_return_type`) and `slice_to_array` parameters. Used by
// the parameter attributes and by the conversion of signatures and imported functions.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/span.h"
#include "syntax/ty.h"

namespace parser {

// "collides with JS keyword" when `text` is a script reserved word, "contains comment close syntax"
// when it holds `*/`; both at `span` (`error::Diagnostic`).
void check_invalid_type(std::string_view text, syntax::Span span);

// A `slice_to_array` parameter must not be a `&mut` slice nor a slice whose element type uses one of
// `type_params`; throws `error::Diagnostic` over the type. Types that are no slice pass.
void check_slice_to_array_arg(const syntax::Type& ty, const std::vector<syntax::Ident>& type_params);

}  // namespace parser
