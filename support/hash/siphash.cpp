// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
#include "support/hash/siphash.h"

#include <algorithm>
#include <bit>

namespace hash {
namespace {

// Holds references, so that one `round` serves both the hasher's own words in `compress` and the
// local copies in `finish`.
struct State {
  uint64_t& v0;
  uint64_t& v1;
  uint64_t& v2;
  uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

// Reads `n` bytes, at most 8, lowest first: the bytes 01 02 give 0x0201. With `n` 0 it reads
// nothing and returns 0.
uint64_t load_le(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

SipHasher13::SipHasher13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(uint64_t m) {
  v3_ ^= m;
  State{v0_, v1_, v2_, v3_}.round();
  v0_ ^= m;
}

void SipHasher13::write(std::span<const uint8_t> bytes) {
  length_ += bytes.size();
  size_t i = 0;
  // An unfinished block is filled first. With 3 bytes held and 10 arriving, 5 complete the block
  // and the other 5 become the new tail.
  if (ntail_ != 0) {
    const size_t fill = std::min(8 - ntail_, bytes.size());
    tail_ |= load_le(bytes.data(), fill) << (8 * ntail_);
    ntail_ += fill;
    i = fill;
    // The input ran out before the block was full, so there is nothing left to read.
    if (ntail_ < 8) return;
    compress(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  for (; i + 8 <= bytes.size(); i += 8) compress(load_le(bytes.data() + i, 8));
  ntail_ = bytes.size() - i;
  tail_ = load_le(bytes.data() + i, ntail_);
}

void SipHasher13::write_le(uint64_t v, int width) {
  uint8_t bytes[8];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  write(std::span<const uint8_t>(bytes, static_cast<size_t>(width)));
}

uint64_t SipHasher13::finish() const {
  // Works on copies, so more can be written afterwards.
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State s{v0, v1, v2, v3};
  // The tail holds at most 7 bytes here, which leaves the top byte free for the length modulo 256.
  const uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  s.round();
  v0 ^= b;
  v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace hash
