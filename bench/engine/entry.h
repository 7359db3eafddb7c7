// What the engine benchmarks share: the crate environment that cargo would set, and one call of the
// C entry point whose output is checked, so that a benchmark of a failing expansion measures nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/ffi.h"
#include "syntax/bridge.h"

namespace bench {

// The variables cargo sets for a compiling crate; the crate hash and the encoder read them.
inline void crate_environment() {
  ::setenv("CARGO_PKG_NAME", "bench", 1);
  ::setenv("CARGO_PKG_VERSION", "0.1.0", 1);
  ::setenv("CARGO_MANIFEST_DIR", std::filesystem::temp_directory_path().c_str(), 1);
}

// Runs `input` through the entry point; false, with `why`, when it aborts or expands to an error.
inline bool expands(const std::vector<uint8_t>& input, std::string& why) {
  KorvexBuffer out{};
  if (korvex_expand(input.data(), input.size(), &out) != 0) {
    why = "no output buffer";
    return false;
  }
  const syntax::bridge::Output output =
      syntax::bridge::decode_output(std::span<const uint8_t>(out.data, out.len), UINT32_MAX);
  korvex_free_buffer(&out);
  why = output.abort_message;
  if (output.ok && !output.records.empty() && output.records[0].tag == syntax::bridge::Tag::Ident &&
      output.records[0].text == "compile_error") {
    why = "the expansion is a `compile_error!`";
    return false;
  }
  return output.ok;
}

}  // namespace bench
