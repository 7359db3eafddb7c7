// The naming scheme: the glue symbol names of exported functions, class glue and dynamic-union glue.
// The script-side tool derives the same names from the metadata, so every layer builds them here.
// All functions are pure; "lower" is the per-character full lower-case mapping of shared/unicode.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shared {

// A text that is either the caller's own (borrowed, not copied) or a new owned one.
class CowStr {
 public:
  static CowStr borrowed(std::string_view text) { return CowStr(text); }
  static CowStr owned(std::string text) { return CowStr(std::move(text)); }

  bool is_borrowed() const { return !is_owned_; }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  std::string into_string() && { return is_owned_ ? std::move(owned_) : std::string(borrowed_); }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  explicit CowStr(std::string_view text) : borrowed_(text) {}
  explicit CowStr(std::string text) : owned_(std::move(text)), is_owned_(true) {}
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

// "__kvx_" + lower(class) + "_new" / "_free" / "_unwrap".
std::string new_function(std::string_view class_name);
std::string free_function(std::string_view class_name);
std::string unwrap_function(std::string_view class_name);
// "__kvx_upcast_" + lower(class) + "_to_" + lower(parent).
std::string upcast_function(std::string_view class_name, std::string_view parent);
// "__kvx_get_" / "__kvx_set_" + lower(struct) + "_" + export_name_suffix(field).
std::string struct_field_get(std::string_view struct_name, std::string_view field);
std::string struct_field_set(std::string_view struct_name, std::string_view field);
// "__kvx_dynamic_union_" + lower(name) + "_" + index in decimal.
std::string dynamic_union_variant(std::string_view name, uint32_t index);
// name + "_" + hash, neither part changed.
std::string mangled_symbol(std::string_view name, std::string_view hash);
// export_name_suffix(function), always owned.
std::string free_function_export_name(std::string_view function);
// lower(struct) + "_" + export_name_suffix(function).
std::string struct_function_export_name(std::string_view struct_name, std::string_view function);

// The name made safe for a symbol: ASCII letters, digits and `_` are kept, `.` becomes `_`, `[` and
// `]` are dropped, every other character (whatever its byte length) becomes one `_`. A name that is
// already safe comes back borrowed.
CowStr export_name_suffix(std::string_view name);

// The namespace parts joined with "__", then "__", then the name; the bare name when there are no
// parts. Nothing is transformed.
std::string qualified_name(std::span<const std::string> js_namespace, std::string_view name);
std::string qualified_name(const std::optional<std::vector<std::string>>& js_namespace,
                           std::string_view name);

}  // namespace shared
