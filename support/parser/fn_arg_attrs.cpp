// Reading, checking and removing the `korvex` attributes of function parameters.
#include "support/parser/fn_arg_attrs.h"

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "support/parser/literal.h"
#include "support/parser/param_checks.h"

namespace parser {

namespace {

using error::Diagnostic;

// The keyword span of whichever of the two type keywords is written last.
syntax::Span later_type_keyword(const KorvexAttrs& attrs) {
  // Both keywords must be present in `attrs`, because both optionals are dereferenced at the end
  // without a test; the caller checks that first. If a keyword occurs twice, its last position
  // counts.
  std::optional<std::pair<size_t, syntax::Span>> required, optional;
  for (size_t i = 0; i < attrs.attrs.size(); ++i) {
    const KorvexAttr& attr = attrs.attrs[i].attr;
    if (attr.keyword == Keyword::UncheckedParamType) required = std::pair(i, attr.span);
    if (attr.keyword == Keyword::UncheckedOptionalParamType) optional = std::pair(i, attr.span);
  }
  // With `unchecked_param_type` at index 0 and `unchecked_optional_param_type` at index 2, the
  // comparison 0 > 2 fails and the optional keyword's span is returned.
  return required->first > optional->first ? required->second : optional->second;
}

}  // namespace

// Walks the parameters once, building one record each and stripping the attributes as it goes.
// Slice errors wait until the loop is done, so a different error on a later parameter is thrown
// first and the gathered ones are lost.
std::vector<FnArgAttrs> extract_args_attrs(syntax::Signature& sig, std::optional<bool> slice_to_array) {
  std::vector<syntax::Ident> type_params;
  for (const syntax::GenericParam& param : sig.generics.params) {
    // Lifetime and const parameters are left out; the slice check is given just the names of the
    // type parameters.
    if (auto* tp = syntax::get_if<syntax::TypeParam>(&param.value)) type_params.push_back(tp->ident);
  }
  std::vector<FnArgAttrs> result;
  result.reserve(sig.inputs.size());
  std::vector<Diagnostic> slice_errors;
  std::optional<syntax::Span> latest_optional;  // value span of the last optional parameter's type

  for (syntax::FnArg& arg : sig.inputs) {
    auto* typed = syntax::get_if<syntax::PatType>(&arg.value);
    // Skipping receivers keeps the records aligned with the typed parameters, which is how
    // `function_from_decl` pairs them by index.
    if (!typed) continue;
    KorvexAttrs attrs = KorvexAttrs::find(typed->attrs);
    FnArgAttrs record;

    auto required = attrs.unchecked_param_type();
    auto optional = attrs.unchecked_optional_param_type();
    if (required && optional) {
      throw Diagnostic::span_error(
          later_type_keyword(attrs),
          "cannot use both `unchecked_param_type` and `unchecked_optional_param_type` on the same parameter");
    }
    if (auto js_type = required ? required : optional) {
      check_invalid_type(js_type->first, js_type->second);
      record.js_type = std::string(js_type->first);
    }

    record.optional = optional.has_value();
    // For optional `a` followed by plain `b`, the error is raised while reading `b` but points at
    // the type given for `a`. Several optional parameters in a row are fine.
    if (latest_optional && !record.optional) {
      throw Diagnostic::span_error(*latest_optional, "a required parameter cannot follow an optional parameter");
    }
    if (optional) latest_optional = optional->second;

    if (auto name = attrs.js_name()) {
      if (is_computed_key(name->first)) {
        throw Diagnostic::span_error(name->second, "function arguments do not support symbols in js_name");
      }
      // Both tests are needed, since a reserved word such as `delete` is spelled like an ordinary
      // identifier.
      if (shared::identifier::is_js_keyword(name->first) || !shared::identifier::is_valid_ident(name->first)) {
        throw Diagnostic::span_error(name->second, "invalid JS identifier");
      }
      record.js_name = std::string(name->first);
    }

    if (auto desc = attrs.param_description()) {
      check_js_comment_close(desc->first, desc->second);
      record.desc = std::string(desc->first);
    }

    // A function-level `true` wins without reading the parameter's own flag, which then stays unused.
    record.slice_to_array = (slice_to_array && *slice_to_array) || attrs.slice_to_array().has_value();
    if (slice_to_array && record.slice_to_array) {
      try {
        check_slice_to_array_arg(*typed->ty, type_params);
      } catch (Diagnostic& e) {
        slice_errors.push_back(std::move(e));
      }
    }

    // Has to follow all the reads above, because an attribute counts as used once its accessor has
    // been called.
    KorvexAttrs::enforce_used(std::move(attrs));
    result.push_back(std::move(record));
  }
  Diagnostic::from_vec(std::move(slice_errors));
  return result;
}

}  // namespace parser
