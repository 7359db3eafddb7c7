// The engine's C entry points, called by macro/ (src/bridge.rs) once per macro invocation: decode the
// input buffer, run the driver of the entry, encode its output. No C++ exception leaves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "syntax/error.h"
#include "syntax/token.h"

extern "C" {

// A buffer allocated by the engine; macro/ hands it back to `korvex_free_buffer`.
struct KorvexBuffer {
  uint8_t* data;
  size_t len;
};

// The product's entry ids; macro/src/lib.rs passes the same numbers.
enum KorvexEntry : uint32_t {
  KORVEX_ENTRY_KORVEX = 0,          // #[korvex(...)]: attribute arguments, item
  KORVEX_ENTRY_LINK_TO = 1,         // link_to!(...): one stream
  KORVEX_ENTRY_CLASS_MARKER = 2,    // #[__korvex_class_marker(...)]: attribute arguments, item
  KORVEX_ENTRY_KORVEXED_STRUCT = 3, // #[derive(KorvexedStruct)]: the item
};

// Runs one invocation. `input` holds the input buffer of syntax/bridge.h; on return `*out` holds the
// output buffer (an ok output or an abort) and the result is 0. Only when not even an abort buffer
// could be allocated is the result non-zero and `*out` empty.
int korvex_expand(const uint8_t* input, size_t len, KorvexBuffer* out) noexcept;

// Frees a buffer returned by `korvex_expand` (or any entry point built on `run_entry`) and empties it.
void korvex_free_buffer(KorvexBuffer* buffer) noexcept;

}  // extern "C"

namespace support::ffi {

// A driver gets the invocation's streams (attribute arguments first) and returns the output tokens.
// It reports through exceptions: `syntax::Abort` ends the invocation with its message,
// `syntax::Error` becomes the entry's rendering of it, anything else an internal-error abort.
using Driver = syntax::TokenStream (*)(std::span<const syntax::TokenStream> streams);
// Renders an error in the user's input as the entry's whole output.
using ErrorRenderer = syntax::TokenStream (*)(const syntax::Error& error);

struct Entry {
  uint32_t id;
  std::string_view name;  // as the user writes it, for messages
  uint32_t streams;       // the number of streams it takes; 0 accepts 1 or 2
  Driver driver;
  // For a `syntax::Error` that leaves the driver, and for input that the bridge refuses before the
  // driver runs (groups nested past its limit); null renders `compile_error!` alone.
  ErrorRenderer render_error = nullptr;
};

// The generic part of an entry point: resets the per-thread span table, decodes `input`, dispatches
// on the entry id to `table`, encodes the result or the failure into `*out`. Same contract as
// `korvex_expand`, whose table holds the product's four entries.
int run_entry(const uint8_t* input, size_t len, KorvexBuffer* out, std::span<const Entry> table) noexcept;

// The product's entries.
std::span<const Entry> product_entries();

}  // namespace support::ffi
