// The interner of one encoding: text copies, module resolution and the local-file table.
#include "support/encode/interner.h"

#include <system_error>

#include "support/env.h"
#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "syntax/abort.h"

namespace encode {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whether the path after a local specifier's leading "/" stays inside the manifest directory: no
// root, no drive and no `..` component. Both separators count, so that a path means the same on
// every host.
bool stays_inside(std::string_view rest) {
  if (!rest.empty() && is_separator(rest.front())) return false;
  const bool drive =
      rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'));
  if (drive) return false;
  const std::filesystem::path as_path(rest);
  if (as_path.is_absolute() || as_path.has_root_path()) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (rest.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Interner::Interner() {
  const char* dir = env::get(env::Var::ManifestDir);
  if (dir == nullptr) throw syntax::Abort("should have CARGO_MANIFEST_DIR env var");
  dir_ = dir;
}

std::string_view Interner::intern_str(std::string_view text) { return bump_.emplace_back(text); }

std::string_view Interner::intern(const syntax::Ident& ident) { return intern_str(ident.to_string()); }

ImportModule Interner::resolve_import_module(std::string_view specifier, syntax::Span span, bool linked_module) {
  const std::string key(specifier);
  if (auto found = file_index_.find(key); found != file_index_.end()) {
    return ImportModule{ImportModule::Named{intern_str(files_[found->second].new_identifier)}};
  }
  check_for_package_json();
  if (specifier.starts_with("/")) {
    const std::string_view rest = specifier.substr(1);
    if (!stays_inside(rest)) {
      throw error::Diagnostic::span_error(
          span, "local module `" + key +
                    "` must name a file inside the crate directory: no `..`, root or drive after the leading `/`");
    }
    files_.push_back(LocalFile{
        .path = root() / std::filesystem::path(rest),
        .definition = span,
        .new_identifier = unique_crate_identifier() + key,
        .linked_module = linked_module,
    });
    file_index_.emplace(key, files_.size() - 1);
    return resolve_import_module(specifier, span, linked_module);
  }
  if (specifier.starts_with("./") || specifier.starts_with("../")) {
    throw error::Diagnostic::span_error(span, "relative module paths aren't supported yet");
  }
  return ImportModule{ImportModule::RawNamed{intern_str(specifier)}};
}

void Interner::check_for_package_json() {
  if (has_package_json_) return;
  std::error_code ec;  // an unreadable directory counts as "no such file"
  if (std::filesystem::exists(root() / "package.json", ec)) has_package_json_ = true;
}

std::string Interner::unique_crate_identifier() const { return hash::unique_crate_identifier(); }

}  // namespace encode
