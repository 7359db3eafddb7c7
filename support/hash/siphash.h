// SipHash-1-3 as a byte-stream hasher: how the input is split between writes does not change the
// result. With zero keys it is the compiler's standard default hasher, which the short hashes of
// generated symbol names must reproduce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace hash {

class SipHasher13 {
 public:
  SipHasher13() : SipHasher13(0, 0) {}
  SipHasher13(uint64_t k0, uint64_t k1);

  void write(std::span<const uint8_t> bytes);
  void write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  // Integers are written little-endian at their width.
  void write_u8(uint8_t v) { write(std::span(&v, 1)); }
  void write_i32(int32_t v) { write_le(static_cast<uint32_t>(v), 4); }
  void write_u64(uint64_t v) { write_le(v, 8); }
  // A pointer-sized integer of the 64-bit host: 8 bytes.
  void write_usize(uint64_t v) { write_le(v, 8); }
  // A text: its bytes, then 0xFF (which no UTF-8 text holds), so that "ab" and "a", "b" differ.
  void write_str(std::string_view s) {
    write(s);
    write_u8(0xFF);
  }

  // The hash of everything written so far; the hasher stays usable.
  uint64_t finish() const;

 private:
  void write_le(uint64_t v, int width);
  void compress(uint64_t m);

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;   // the bytes of an unfinished 8-byte block, little-endian
  size_t ntail_ = 0;    // how many bytes `tail_` holds
  uint64_t length_ = 0; // bytes written in all
};

}  // namespace hash
