// The interner of one encoding: stable copies of the texts that the metadata records view, and the
// table of local script files (module specifiers that begin with "/") found while converting imports
// and linked modules. `encode::encode` (model.h) creates one per call and drops it at its end.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/encode/records.h"
#include "syntax/token.h"

namespace encode {

// A local script file of the user's package, named by a module specifier such as "/js/a.js".
struct LocalFile {
  std::filesystem::path path;  // the manifest directory joined with the specifier minus its "/"
  syntax::Span definition;     // of the specifier that first named the file
  std::string new_identifier;  // the crate identifier followed by the whole specifier
  bool linked_module = false;  // the first resolution came from a `link_to!` module
};

class Interner {
 public:
  // Reads `CARGO_MANIFEST_DIR` (as bytes; it need not be UTF-8). Missing, it ends the invocation
  // (`syntax::Abort` "should have CARGO_MANIFEST_DIR env var").
  Interner();
  Interner(const Interner&) = delete;
  Interner& operator=(const Interner&) = delete;

  // A copy of `text` that lives as long as the interner. Texts are never de-duplicated.
  std::string_view intern_str(std::string_view text);
  // The identifier's text as printed (`r#` kept).
  std::string_view intern(const syntax::Ident& ident);

  // The metadata form of a `module = "..."` specifier. One that begins with "/" is a local file:
  // it is entered into the file table at its first resolution (the file is not opened here) and
  // becomes `Named` with the file's crate-unique identifier. "./" and "../" are a `Diagnostic` at
  // `span`, as is a local path that could leave the manifest directory (absolute, rooted, with a
  // drive or a `..` component after the leading "/"). Any other specifier is `RawNamed` as written.
  // Every resolution of a specifier not yet in the table first tests for `package.json`.
  ImportModule resolve_import_module(std::string_view specifier, syntax::Span span, bool linked_module);

  // Sets `has_package_json` when it is not set yet and `package.json` exists directly in the root.
  void check_for_package_json();

  // `hash::unique_crate_identifier()`: "<CARGO_PKG_NAME>-<16 hex digits>".
  std::string unique_crate_identifier() const;

  // Made when asked for: most expansions name no local file.
  std::filesystem::path root() const { return std::filesystem::path(dir_); }
  bool has_package_json() const { return has_package_json_; }
  // The local files in the order in which their specifiers were first resolved.
  const std::vector<LocalFile>& files() const { return files_; }

 private:
  std::deque<std::string> bump_;  // a deque never moves its elements, so views stay valid
  std::vector<LocalFile> files_;
  std::unordered_map<std::string, size_t> file_index_;  // specifier as written -> index in files_
  std::string dir_;  // CARGO_MANIFEST_DIR
  bool has_package_json_ = false;
};

}  // namespace encode
