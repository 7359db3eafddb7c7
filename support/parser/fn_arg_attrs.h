// Parameter attributes: the `#[korvex(...)]` values on each typed parameter of a function (JS name,
// JS type, optional flag, description, slice-to-array), read and removed from the signature before
// the conversion of exported and imported functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/item.h"

namespace parser {

struct FnArgAttrs {
  std::optional<std::string> js_name;  // a plain JS identifier
  std::optional<std::string> js_type;  // `unchecked_param_type` or `unchecked_optional_param_type`
  bool optional = false;               // the type came from `unchecked_optional_param_type`
  std::optional<std::string> desc;     // `param_description`
  bool slice_to_array = false;         // the function's flag is true, or the parameter's own flag

  bool operator==(const FnArgAttrs&) const = default;
};

// One record per typed parameter, in order (a receiver gets none and keeps its attributes); the
// parameters' `korvex` attributes are removed from `sig`. `slice_to_array` is the function-level flag
// of an imported function (absent for exported ones); its presence turns on the per-parameter slice
// check, whose errors are gathered over all parameters. Every other error is thrown at once
// (`error::Diagnostic`).
std::vector<FnArgAttrs> extract_args_attrs(syntax::Signature& sig, std::optional<bool> slice_to_array);

}  // namespace parser
