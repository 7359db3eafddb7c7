// The engine's C entry points: one invocation from input buffer to output buffer, with every failure
// turned into an abort message, and the dispatch table of the product's drivers.
#include "support/ffi.h"

#include <cstdlib>
#include <new>
#include <string>

#include "support/env.h"
#include "support/expand.h"
#include "syntax/abort.h"
#include "syntax/bridge.h"
#include "syntax/error.h"

namespace support::ffi {
namespace {

// Hands the encoded bytes over as they are; macro/ frees them with `korvex_free_buffer`.
int give(syntax::bridge::OwnedBytes bytes, KorvexBuffer* out) {
  out->len = bytes.size();
  out->data = bytes.release();
  return 0;
}

// Encoding an abort allocates; a failure here leaves only the error result.
int give_abort(std::string_view message, KorvexBuffer* out) noexcept {
  try {
    return give(syntax::bridge::encode_abort_owned(message), out);
  } catch (...) {
    return 1;
  }
}

syntax::bridge::OwnedBytes run(std::span<const uint8_t> input, std::span<const Entry> table) {
  syntax::reset_span_table();
  syntax::bridge::Inputs in = syntax::bridge::decode_input(input);
  const Entry* entry = nullptr;
  for (const Entry& e : table) {
    if (e.id == in.entry) entry = &e;
  }
  if (!entry) throw syntax::Abort("internal error: unknown macro entry id " + std::to_string(in.entry));
  size_t got = in.streams.size();
  if (entry->streams != 0 && got != entry->streams) {
    throw syntax::Abort("internal error: `" + std::string(entry->name) + "` takes " +
                        std::to_string(entry->streams) + " token streams, got " + std::to_string(got));
  }
  // Made first, so that an entry writing a long output can hand over its front as it goes.
  syntax::bridge::StreamingOutput output(in.trees);
  syntax::TokenStream result;
  try {
    if (in.too_deep) throw syntax::bridge::nesting_error(*in.too_deep);
    result = entry->driver(in.streams);
  } catch (const syntax::Error& e) {
    result = entry->render_error ? entry->render_error(e) : e.to_compile_error();
  }
  return output.finish(result);
}

syntax::TokenStream korvex_driver(std::span<const syntax::TokenStream> s) { return support::korvex_entry(s[0], s[1]); }
syntax::TokenStream link_to_driver(std::span<const syntax::TokenStream> s) { return support::link_to_entry(s[0]); }
syntax::TokenStream class_marker_driver(std::span<const syntax::TokenStream> s) {
  return support::class_marker_entry(s[0], s[1]);
}
syntax::TokenStream korvexed_struct_driver(std::span<const syntax::TokenStream> s) {
  return support::struct_marker_entry(s[0]);
}

// Inside `String::clone(..)`, as every failing `link_to!`.
syntax::TokenStream link_to_error(const syntax::Error& e) { return support::render_link_to_error(e); }

constexpr Entry kProductEntries[] = {
    {KORVEX_ENTRY_KORVEX, "korvex", 2, &korvex_driver},
    {KORVEX_ENTRY_LINK_TO, "link_to", 1, &link_to_driver, &link_to_error},
    {KORVEX_ENTRY_CLASS_MARKER, "__korvex_class_marker", 2, &class_marker_driver},
    {KORVEX_ENTRY_KORVEXED_STRUCT, "KorvexedStruct", 1, &korvexed_struct_driver},
};

}  // namespace

int run_entry(const uint8_t* input, size_t len, KorvexBuffer* out, std::span<const Entry> table) noexcept {
  if (!out) return 1;
  out->data = nullptr;
  out->len = 0;
  try {
    const env::Invocation environment;
    std::span<const uint8_t> bytes(input, input ? len : 0);
    return give(run(bytes, table), out);
  } catch (const syntax::Abort& e) {
    return give_abort(e.what(), out);
  } catch (const syntax::bridge::DecodeError& e) {
    return give_abort(std::string("internal error: malformed bridge input: ") + e.what(), out);
  } catch (const std::bad_alloc&) {
    return give_abort("internal error: out of memory", out);
  } catch (const std::exception& e) {
    return give_abort(std::string("internal error: ") + e.what(), out);
  } catch (...) {
    return give_abort("internal error: unknown exception", out);
  }
}

std::span<const Entry> product_entries() { return kProductEntries; }

}  // namespace support::ffi

extern "C" int korvex_expand(const uint8_t* input, size_t len, KorvexBuffer* out) noexcept {
  return support::ffi::run_entry(input, len, out, support::ffi::product_entries());
}

extern "C" void korvex_free_buffer(KorvexBuffer* buffer) noexcept {
  if (!buffer) return;
  syntax::bridge::recycle_output(buffer->data, buffer->len);
  buffer->data = nullptr;
  buffer->len = 0;
}
