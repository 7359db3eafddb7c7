// The chunking encoder, the primitive wire forms and the frame header.
#include "support/encode/encode.h"

#include <limits>

#include "shared/version.h"
#include "syntax/abort.h"

namespace encode {

// The pointer is taken after `push_back`, which may move the chunks. The new chunk is empty here,
// so the caller must write at least one byte to it.
std::vector<uint8_t>& Encoder::new_bytes() {
  chunks_.push_back(EncodeChunk{EncodeChunk::Bytes{}});
  bytes_ = &syntax::get<EncodeChunk::Bytes>(chunks_.back().value).bytes;
  return *bytes_;
}

void Encoder::extend_from_slice(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;  // a new chunk must not start empty
  std::vector<uint8_t>& out = last_bytes();
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void Encoder::push_str_expr(syntax::TokenStream expr) {
  chunks_.push_back(EncodeChunk{EncodeChunk::StrExpr{std::move(expr)}});
  // Without this reset the next byte would go into the chunk before the expression, or into
  // storage that `push_back` has moved.
  bytes_ = nullptr;
}

void Encode<uint32_t>::encode(uint32_t v, Encoder& e) {
  // Seven bits go out per round, lowest first, and the high bit says that more follow. 300 gives
  // AC (2C with the high bit), then 02; 0 skips the loop and gives a single 00.
  while ((v >> 7) != 0) {
    e.byte(static_cast<uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  e.byte(static_cast<uint8_t>(v));
}

void Encode<size_t>::encode(size_t n, Encoder& e) {
  // The check must precede the cast, which would drop the high bits and write a length that
  // disagrees with the data after it.
  if (n > std::numeric_limits<uint32_t>::max()) {
    throw syntax::Abort("assertion failed: *self <= u32::MAX as usize");
  }
  Encode<uint32_t>::encode(static_cast<uint32_t>(n), e);
}

void Encode<std::span<const uint8_t>>::encode(std::span<const uint8_t> bytes, Encoder& e) {
  Encode<size_t>::encode(bytes.size(), e);
  e.extend_from_slice(bytes);
}

void Encode<std::string_view>::encode(std::string_view text, Encoder& e) {
  Encode<size_t>::encode(text.size(), e);
  e.extend_from_slice(text);
}

std::vector<uint8_t> frame_header() {
  std::string header = "{\"schema_version\":\"";
  header += kSchemaVersion;
  header += "\",\"version\":\"";
  header += shared::version();
  header += "\"}";
  std::vector<uint8_t> out;
  out.reserve(4 + header.size());
  const auto len = static_cast<uint32_t>(header.size());
  // The lowest byte goes first: a length of 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  return out;
}

}  // namespace encode
