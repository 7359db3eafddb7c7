// The build-tool environment of one test: sets the variables that cargo gives a compiling crate and
// puts back, at the end of the test, what was there before, with a fresh crate hash on both sides.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/hash/hash.h"

namespace support::testing {

class CrateEnv {
 public:
  CrateEnv() = default;
  CrateEnv(const CrateEnv&) = delete;
  CrateEnv& operator=(const CrateEnv&) = delete;
  ~CrateEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), /*overwrite=*/1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    hash::testing::forget_crate_hash();
  }

  // Sets `name` to `value`, or removes it when `value` is none.
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), /*overwrite=*/1);
    } else {
      ::unsetenv(name.c_str());
    }
    hash::testing::forget_crate_hash();
  }

  // The package `demo` 1.0.0.
  void demo_package() {
    set("CARGO_PKG_NAME", "demo");
    set("CARGO_PKG_VERSION", "1.0.0");
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace support::testing
