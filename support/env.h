// The build tool's variables that an invocation reads. A crate's environment often holds a hundred
// variables or more, and every lookup walks all of it: an `Invocation` takes the few that the
// expansion reads in one walk as it starts, and lookups during it read those. Outside an invocation
// (the unit tests call the libraries directly), and on a platform whose environment cannot be
// walked, each lookup reads the environment itself.
#pragma once

namespace env {

enum class Var {
  PkgName,      // CARGO_PKG_NAME
  PkgVersion,   // CARGO_PKG_VERSION
  ManifestDir,  // CARGO_MANIFEST_DIR
  UseEcmacore,  // KORVEX_USE_ECMACORE, the last
};
inline constexpr int kVars = static_cast<int>(Var::UseEcmacore) + 1;

// The variable's value as `std::getenv` gives it, or null when it is unset.
const char* get(Var var);

// The variables as they are when it is made, for the lookups of this thread until it ends. It is
// made where an invocation starts: the environment does not change during one, while it may
// between two (a long-lived process that expands the macros of several crates sets each crate's).
class Invocation {
 public:
  Invocation();
  ~Invocation();
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

 private:
  const char* const* outer_;  // the values of an enclosing invocation, restored at the end
  const char* values_[kVars];
};

}  // namespace env
