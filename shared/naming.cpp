// The naming scheme: glue symbol names, symbol-safe export names and qualified names.
#include "shared/naming.h"

#include "shared/unicode.h"
#include "shared/utf8.h"

namespace shared {
namespace {

bool is_symbol_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string lower(std::string_view text) { return unicode::to_lower_utf8(text); }

// Sums the sizes first so that the reserve covers every append. The parts are views: temporaries
// that a caller builds inside the braces, such as the result of lower, stay alive until the
// calling expression ends, which is after this returns.
std::string concat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out += p;
  return out;
}

}  // namespace

std::string new_function(std::string_view class_name) {
  return concat({"__kvx_", lower(class_name), "_new"});
}

std::string free_function(std::string_view class_name) {
  return concat({"__kvx_", lower(class_name), "_free"});
}

std::string unwrap_function(std::string_view class_name) {
  return concat({"__kvx_", lower(class_name), "_unwrap"});
}

std::string upcast_function(std::string_view class_name, std::string_view parent) {
  return concat({"__kvx_upcast_", lower(class_name), "_to_", lower(parent)});
}

std::string struct_field_get(std::string_view struct_name, std::string_view field) {
  // Only the struct name is lower-cased, the field keeps its case: "Foo" and "barBaz" give
  // "__kvx_get_foo_barBaz".
  return concat({"__kvx_get_", lower(struct_name), "_", export_name_suffix(field).view()});
}

std::string struct_field_set(std::string_view struct_name, std::string_view field) {
  return concat({"__kvx_set_", lower(struct_name), "_", export_name_suffix(field).view()});
}

std::string dynamic_union_variant(std::string_view name, uint32_t index) {
  return concat({"__kvx_dynamic_union_", lower(name), "_", std::to_string(index)});
}

std::string mangled_symbol(std::string_view name, std::string_view hash) {
  return concat({name, "_", hash});
}

std::string free_function_export_name(std::string_view function) {
  // A borrowed suffix is copied here, so the result does not depend on the storage behind the
  // argument.
  return std::move(export_name_suffix(function)).into_string();
}

std::string struct_function_export_name(std::string_view struct_name, std::string_view function) {
  return concat({lower(struct_name), "_", export_name_suffix(function).view()});
}

CowStr export_name_suffix(std::string_view name) {
  bool safe = true;
  for (char c : name) safe = safe && is_symbol_byte(c);
  // Still points into the caller's text, so the result must not outlive it. The empty name also
  // ends here.
  if (safe) return CowStr::borrowed(name);

  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    // An invalid byte decodes as U+FFFD with length 1, so each bad byte ends up as one "_" and the
    // loop moves on.
    const utf8::Decoded d = utf8::decode(name, pos);
    pos += d.len;
    // The range test has to come before the cast: U+0141 cut down to a char would be 0x41 and pass
    // as "A".
    if (d.cp < 0x80 && is_symbol_byte(static_cast<char>(d.cp))) {
      out += static_cast<char>(d.cp);
    } else if (d.cp == '.') {
      out += '_';
    } else if (d.cp != '[' && d.cp != ']') {
      out += '_';
    }
  }
  return CowStr::owned(std::move(out));
}

std::string qualified_name(std::span<const std::string> js_namespace, std::string_view name) {
  if (js_namespace.empty()) return std::string(name);
  std::string out;
  for (const std::string& part : js_namespace) {
    out += part;
    // The separator follows each part, the last one too, so the name can be appended directly:
    // {"a", "b"} and "c" give "a__b__c".
    out += "__";
  }
  out += name;
  return out;
}

std::string qualified_name(const std::optional<std::vector<std::string>>& js_namespace,
                           std::string_view name) {
  // An absent namespace and a present but empty one both give the bare name; the overload above
  // handles the empty one.
  if (!js_namespace) return std::string(name);
  return qualified_name(std::span<const std::string>(*js_namespace), name);
}

}  // namespace shared
