#include "support/env.h"

#include <cstdlib>
#include <cstring>

// Where the environment's entries can be walked; elsewhere every lookup calls `getenv`.
#if defined(__APPLE__)
#include <crt_externs.h>
#define KORVEX_ENV_WALK 1
#elif defined(__unix__)
// Declared as POSIX asks of a program, rather than through <unistd.h>, whose many names would join
// every source compiled together with this one.
extern "C" char** environ;
#define KORVEX_ENV_WALK 1
#endif

namespace env {
namespace {

constexpr const char* kNames[kVars] = {"CARGO_PKG_NAME", "CARGO_PKG_VERSION", "CARGO_MANIFEST_DIR",
                                       "KORVEX_USE_ECMACORE"};

char** environment() {
#if defined(__APPLE__)
  return *_NSGetEnviron();
#elif defined(KORVEX_ENV_WALK)
  return environ;
#else
  return nullptr;
#endif
}

// The value in `entry` ("NAME=value") when its name is `rest` after `skip` characters already
// matched, else null.
template <size_t N>
const char* value_after(const char* entry, size_t skip, const char (&rest)[N]) {
  // `rest` ends with its `=`; N - 1 characters, all compared before any past a mismatch is read.
  return std::strncmp(entry + skip, rest, N - 1) == 0 ? entry + skip + N - 1 : nullptr;
}

thread_local const char* const* current = nullptr;

}  // namespace

const char* get(Var var) {
  const int i = static_cast<int>(var);
  return current ? current[i] : std::getenv(kNames[i]);
}

Invocation::Invocation() : outer_(current), values_{} {
  // One walk: an entry is read only as far as it can still match a name, and the first entry of a
  // name counts, as for `getenv`.
  const auto take = [this](Var var, const char* value) {
    const auto i = static_cast<size_t>(var);
    if (value && !values_[i]) values_[i] = value;
  };
  char** const entries = environment();
  if (entries == nullptr) return;  // lookups go on reading the environment
  for (char** entry = entries; *entry; ++entry) {
    const char* e = *entry;
    if (e[0] == 'C') {
      // Compared one character at a time: a shorter entry ends before any character past it.
      if (e[1] != 'A' || e[2] != 'R' || e[3] != 'G' || e[4] != 'O' || e[5] != '_') continue;
      if (e[6] == 'P') {
        take(Var::PkgName, value_after(e, 6, "PKG_NAME="));
        take(Var::PkgVersion, value_after(e, 6, "PKG_VERSION="));
      } else if (e[6] == 'M') {
        take(Var::ManifestDir, value_after(e, 6, "MANIFEST_DIR="));
      }
    } else if (e[0] == 'K') {
      take(Var::UseEcmacore, value_after(e, 0, "KORVEX_USE_ECMACORE="));
    }
  }
  current = values_;
}

Invocation::~Invocation() { current = outer_; }

}  // namespace env
