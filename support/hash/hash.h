// Per-crate hashing of generated symbol names: the crate hash (from the package name and version,
// computed once per process), `ShortHash` (16 hex digits of a value mixed with the crate hash) and
// the two names built on them. Item conversion, encoding and code generation name glue with these.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/hash/siphash.h"
#include "syntax/token.h"

namespace hash {

// How a value of type T is fed to the hasher, byte for byte as the compiler's standard library
// feeds the same Rust value. A type without a rule does not compile. A type of our own gets a rule
// by a member `void hash(SipHasher13&) const` or by its own specialisation.
template <class T>
struct Feed;

template <class T>
void feed(SipHasher13& h, const T& value) {
  Feed<std::remove_cvref_t<T>>::feed(value, h);
}

// Texts: the bytes, then 0xFF.
template <>
struct Feed<std::string_view> {
  static void feed(std::string_view v, SipHasher13& h) { h.write_str(v); }
};
template <>
struct Feed<std::string> {
  static void feed(const std::string& v, SipHasher13& h) { h.write_str(v); }
};
template <>
struct Feed<const char*> {
  static void feed(const char* v, SipHasher13& h) { h.write_str(v); }
};
template <size_t N>
struct Feed<char[N]> {
  static void feed(const char (&v)[N], SipHasher13& h) { h.write_str(v); }
};
// An identifier: its printed text (`r#` kept), as a text.
template <>
struct Feed<syntax::Ident> {
  static void feed(const syntax::Ident& v, SipHasher13& h) { h.write_str(v.to_string()); }
};
template <>
struct Feed<int32_t> {
  static void feed(int32_t v, SipHasher13& h) { h.write_i32(v); }
};
template <>
struct Feed<uint8_t> {
  static void feed(uint8_t v, SipHasher13& h) { h.write_u8(v); }
};
// A pointer-sized unsigned integer (and any 64-bit unsigned one): 8 bytes.
template <>
struct Feed<uint64_t> {
  static void feed(uint64_t v, SipHasher13& h) { h.write_usize(v); }
};
// An optional value: its variant number as 8 bytes (0 absent, 1 present), then the value.
template <class T>
struct Feed<std::optional<T>> {
  static void feed(const std::optional<T>& v, SipHasher13& h) {
    h.write_usize(v.has_value() ? 1 : 0);
    if (v) hash::feed(h, *v);
  }
};
// A list: the element count as 8 bytes, then each element.
template <class T, size_t N>
struct Feed<std::span<T, N>> {
  static void feed(std::span<T, N> v, SipHasher13& h) {
    h.write_usize(v.size());
    for (const auto& e : v) hash::feed(h, e);
  }
};
template <class T>
struct Feed<std::vector<T>> {
  static void feed(const std::vector<T>& v, SipHasher13& h) {
    Feed<std::span<const T>>::feed(std::span<const T>(v), h);
  }
};
// A tuple: each element in order, nothing between them. Elements may be references (`std::tie`).
template <class... Ts>
struct Feed<std::tuple<Ts...>> {
  static void feed(const std::tuple<Ts...>& v, SipHasher13& h) {
    std::apply([&h](const auto&... e) { (hash::feed(h, e), ...); }, v);
  }
};
template <class A, class B>
struct Feed<std::pair<A, B>> {
  static void feed(const std::pair<A, B>& v, SipHasher13& h) {
    hash::feed(h, v.first);
    hash::feed(h, v.second);
  }
};
template <class T>
  requires requires(const T& v, SipHasher13& h) { v.hash(h); }
struct Feed<T> {
  static void feed(const T& v, SipHasher13& h) { v.hash(h); }
};

// An import module as it enters a hash: one tag byte, then the name (`Named`, `RawNamed`) as a text,
// or the index (`Inline`) as 8 bytes followed by the snippet as a text; never its span. The index
// alone is 0 in every invocation, so without the snippet two different snippets would name one
// symbol. The tag bytes are not the variants' positions and must not change: the generated names
// that hash a module depend on them. The program model's module record hashes itself through this.
struct ImportModuleKey {
  enum class Kind : uint8_t { Named = 1, Inline = 2, RawNamed = 3 };

  static ImportModuleKey named(std::string_view name) { return {Kind::Named, name, 0}; }
  static ImportModuleKey raw_named(std::string_view name) { return {Kind::RawNamed, name, 0}; }
  static ImportModuleKey inline_js(uint64_t index, std::string_view snippet) {
    return {Kind::Inline, snippet, index};
  }

  void hash(SipHasher13& h) const {
    h.write_u8(static_cast<uint8_t>(kind));
    if (kind == Kind::Inline) h.write_u64(index);
    h.write_str(name);
  }

  Kind kind;
  std::string_view name;  // the name (`Named`, `RawNamed`) or the snippet (`Inline`)
  uint64_t index;         // for `Inline`
};

// The crate hash of a package: SipHash-1-3 (zero keys) of the name, then the version, each fed as a
// text.
uint64_t crate_hash_of(std::string_view package_name, std::string_view package_version);

// The crate hash of the crate being compiled, from `CARGO_PKG_NAME` and `CARGO_PKG_VERSION`:
// computed at the first call in the process and kept for its life. A missing or non-UTF-8 variable
// throws `syntax::Abort` ("should have CARGO_PKG_NAME env var: NotPresent") and caches nothing, so
// the next call tries again.
uint64_t crate_hash();

// 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(uint64_t value);

// A value shown as 16 hex digits of SipHash-1-3 (zero keys) over the crate hash (8 bytes) and the
// value (by its `Feed` rule). Built around a value and turned into text on the spot.
template <class T>
class ShortHash {
 public:
  explicit ShortHash(T value) : value_(std::move(value)) {}

  // Throws `syntax::Abort` as `crate_hash` does.
  std::string to_string() const {
    const uint64_t crate = crate_hash();
    SipHasher13 h;
    h.write_usize(crate);
    hash::feed(h, value_);
    return hex16(h.finish());
  }

 private:
  T value_;
};

// The name, "_" and the crate's own short hash (`ShortHash` of the 32-bit integer 0).
std::string crate_mangled_symbol(std::string_view name);

// "<CARGO_PKG_NAME>-<the crate's own short hash>"; reads `CARGO_PKG_NAME` at every call (see
// support/env.h: during an invocation, its value as the invocation started).
std::string unique_crate_identifier();

namespace testing {
// Drops the cached crate hash, so that a test can watch the first computation again. The engine
// never calls it: in a compiler process the crate hash is never reset.
void forget_crate_hash();
}  // namespace testing

}  // namespace hash
