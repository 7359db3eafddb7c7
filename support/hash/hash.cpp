// The per-process crate hash and the names built on the short hash.
#include "support/hash/hash.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <utility>

#include "shared/naming.h"
#include "shared/utf8.h"
#include "support/env.h"
#include "syntax/abort.h"

namespace hash {
namespace {

// Set once per process (see `crate_hash`); `HASH` is stored before `HASHED`, so whoever sees
// `HASHED` true reads the stored hash.
std::atomic<bool> HASHED{false};
std::atomic<uint64_t> HASH{0};

// The text of a value that is not UTF-8 as the compiler's standard library shows it in an error:
// quoted, special characters escaped, every invalid byte as `\xHH`.
std::string debug_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t pos = 0; pos < bytes.size();) {
    const shared::utf8::Decoded d = shared::utf8::decode(bytes, pos);
    if (!d.valid) {
      const auto b = static_cast<uint8_t>(bytes[pos]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else if (d.cp == '\0') {
      out += "\\0";
    } else if (d.cp == '\t') {
      out += "\\t";
    } else if (d.cp == '\r') {
      out += "\\r";
    } else if (d.cp == '\n') {
      out += "\\n";
    } else if (d.cp == '\\' || d.cp == '"') {
      out += '\\';
      out += static_cast<char>(d.cp);
    } else if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp < 0xA0)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(d.cp));
      out += buf;
    } else {
      out.append(bytes.substr(pos, d.len));
    }
    pos += d.len;
  }
  out += '"';
  return out;
}

// Reads a build-tool variable; a missing or non-UTF-8 one ends the invocation with
// "<expectation>: <the lookup error>", the way the standard library reports a failed lookup.
std::string env_var(env::Var var, const char* expectation) {
  const char* value = env::get(var);
  if (value == nullptr) throw syntax::Abort(std::string(expectation) + ": NotPresent");
  std::string text(value);
  if (!shared::utf8::is_valid(text)) {
    throw syntax::Abort(std::string(expectation) + ": NotUnicode(" + debug_bytes(text) + ")");
  }
  return text;
}

}  // namespace

uint64_t crate_hash_of(std::string_view package_name, std::string_view package_version) {
  SipHasher13 h;
  h.write_str(package_name);
  h.write_str(package_version);
  return h.finish();
}

uint64_t crate_hash() {
  if (!HASHED.load(std::memory_order_seq_cst)) {
    const std::string name = env_var(env::Var::PkgName, "should have CARGO_PKG_NAME env var");
    const std::string version =
        env_var(env::Var::PkgVersion, "should have CARGO_PKG_VERSION env var");
    HASH.store(crate_hash_of(name, version), std::memory_order_seq_cst);
    HASHED.store(true, std::memory_order_seq_cst);
  }
  return HASH.load(std::memory_order_seq_cst);
}

std::string hex16(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return out;
}

namespace {

// `ShortHash` of the 32-bit integer 0, made once for each crate hash that the thread sees.
const std::string& crate_short_hash() {
  thread_local std::optional<std::pair<uint64_t, std::string>> made;
  const uint64_t crate = crate_hash();
  if (!made || made->first != crate) made.emplace(crate, ShortHash(int32_t{0}).to_string());
  return made->second;
}

}  // namespace

std::string crate_mangled_symbol(std::string_view name) { return shared::mangled_symbol(name, crate_short_hash()); }

std::string unique_crate_identifier() {
  const std::string name = env_var(env::Var::PkgName, "should have CARGO_PKG_NAME env var");
  return name + "-" + crate_short_hash();
}

namespace testing {
void forget_crate_hash() {
  HASHED.store(false, std::memory_order_seq_cst);
  HASH.store(0, std::memory_order_seq_cst);
}
}  // namespace testing

}  // namespace hash
