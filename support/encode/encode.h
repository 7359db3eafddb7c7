// The metadata encoder: the `Encoder` that collects the payload of a custom-section frame as chunks
// (fixed bytes and expressions the compiler evaluates), the `Encode` rules of the primitives and
// containers, and the frame header. The records of the payload are in records.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/one_of.h"
#include "syntax/token.h"

namespace encode {

// The schema version of the wire format, written into every frame header.
inline constexpr std::string_view kSchemaVersion = "0.2.128";

// One piece of the payload.
struct EncodeChunk {
  // Bytes fixed at expansion time, never empty: `00 01 03 61 62 63`.
  struct Bytes {
    std::vector<uint8_t> bytes;
  };
  // The tokens of an expression of the user's crate whose value is a `&str` (`MY_TS_TEXT`); in the
  // payload it stands for 5 length bytes and the text's bytes, both supplied when the crate compiles.
  struct StrExpr {
    syntax::TokenStream expr;
  };

  syntax::OneOf<Bytes, StrExpr> value;

  const Bytes* as_bytes() const { return syntax::get_if<Bytes>(&value); }
  const StrExpr* as_str_expr() const { return syntax::get_if<StrExpr>(&value); }
};

// The output of one encoding. Bytes go to the last chunk while it holds bytes, else to a new one;
// an expression always gets a new chunk. So two byte chunks are never adjacent, expression chunks
// may be, and no byte chunk is empty.
class Encoder {
 public:
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void byte(uint8_t b) { last_bytes().push_back(b); }
  void extend_from_slice(std::span<const uint8_t> bytes);
  void extend_from_slice(std::string_view bytes) {
    extend_from_slice(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  // Appends an expression chunk (used by `LitOrExpr`).
  void push_str_expr(syntax::TokenStream expr);

  const std::vector<EncodeChunk>& chunks() const { return chunks_; }
  std::vector<EncodeChunk> finish() && {
    bytes_ = nullptr;
    return std::move(chunks_);
  }

 private:
  std::vector<uint8_t>& last_bytes() { return bytes_ ? *bytes_ : new_bytes(); }
  std::vector<uint8_t>& new_bytes();
  std::vector<EncodeChunk> chunks_;
  // The bytes of the last chunk while it holds bytes, else null. Set right after each chunk is
  // added, so it never points into storage that a later addition moved.
  std::vector<uint8_t>* bytes_ = nullptr;
};

// The wire form of a value of type T. Records provide a member `void encode(Encoder&) const`;
// a type without a rule does not compile.
template <class T>
struct Encode;

template <class T>
void encode(const T& value, Encoder& e) {
  Encode<std::remove_cvref_t<T>>::encode(value, e);
}

// The fields of a record, in wire order, with nothing between them.
template <class... Ts>
void encode_all(Encoder& e, const Ts&... fields) {
  (encode::encode(fields, e), ...);
}

// Unsigned LEB128, 1 to 5 bytes.
template <>
struct Encode<uint32_t> {
  static void encode(uint32_t v, Encoder& e);
};
// A count or length: a value above 4294967295 ends the invocation (`syntax::Abort`); otherwise as a
// 32-bit value.
template <>
struct Encode<size_t> {
  static void encode(size_t n, Encoder& e);
};
template <>
struct Encode<bool> {
  static void encode(bool v, Encoder& e) { e.byte(v ? 1 : 0); }
};
// Texts and byte strings: the length in bytes, then the bytes.
template <>
struct Encode<std::span<const uint8_t>> {
  static void encode(std::span<const uint8_t> bytes, Encoder& e);
};
template <>
struct Encode<std::string_view> {
  static void encode(std::string_view text, Encoder& e);
};
template <>
struct Encode<std::string> {
  static void encode(const std::string& text, Encoder& e) {
    Encode<std::string_view>::encode(text, e);
  }
};
// A list: the element count, then each element.
template <class T>
struct Encode<std::vector<T>> {
  static void encode(const std::vector<T>& list, Encoder& e) {
    encode::encode(list.size(), e);
    for (const T& item : list) encode::encode(item, e);
  }
};
// An optional value: 00 when absent, 01 and the value when present.
template <class T>
struct Encode<std::optional<T>> {
  static void encode(const std::optional<T>& v, Encoder& e) {
    e.byte(v ? 1 : 0);
    if (v) encode::encode(*v, e);
  }
};
template <class T>
  requires requires(const T& v, Encoder& e) { v.encode(e); }
struct Encode<T> {
  static void encode(const T& v, Encoder& e) { v.encode(e); }
};

// The header of a frame: the byte length of the JSON header (4 bytes, little-endian), then the
// header `{"schema_version":"…","version":"…"}`.
std::vector<uint8_t> frame_header();

}  // namespace encode
