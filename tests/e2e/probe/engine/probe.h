// The probe engine's C entry point, called by the probe crate's copy of the bridge (src/lib.rs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/ffi.h"

// The probe's entries; src/lib.rs passes the same numbers.
enum ProbeEntry : uint32_t {
  PROBE_SPLICE = 0,      // the input as it came: all splices
  PROBE_REBUILD = 1,     // every token made anew with its input span
  PROBE_TEXT = 2,        // every token made anew at the call site: text runs
  PROBE_DERIVED = 3,     // every token at `call_site().located_at(its span)`
  PROBE_ERROR_HERE = 4,  // `compile_error!` at the first `HERE`; args `throw`: a `syntax::Error` there
  PROBE_ABORT = 5,       // an `Abort` naming the arguments
  PROBE_THROW = 6,       // args `runtime`, `bad_alloc` or anything else: that exception
  PROBE_COUNT_NONE = 7,  // the item, then `pub const NAME: usize = <its invisible groups>;`
};

extern "C" int korvex_probe_expand(const uint8_t* input, size_t len, KorvexBuffer* out) noexcept;
