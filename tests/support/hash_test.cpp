// Tests of the hasher, the feeding rules, the per-process crate hash and the short hashes, checked
// against the compiler's standard library: the oracle (tests/oracle/hash_oracle.rs, built by CMake)
// prints what its default hasher gives for the same values.
#include "support/env.h"
#include "support/hash/hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "syntax/abort.h"
#include "syntax/token.h"

namespace {

using hash::ImportModuleKey;
using hash::SipHasher13;
using Strings = std::vector<std::string>;

// Feeds the value to a new hasher, so the digits depend on this value alone and can be compared as
// text with the oracle's.
template <class T>
std::string raw_hash(const T& value) {
  SipHasher13 h;
  hash::feed(h, value);
  return hash::hex16(h.finish());
}

// Sets the build-tool variables for one test and forgets the crate hash before and after it.
class CrateEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"CARGO_PKG_NAME", "CARGO_PKG_VERSION"}) {
      const char* v = std::getenv(name);
      // The value is copied into a string because the pointer from `getenv` may stop being valid
      // once the variable is set again. An unset variable is saved as empty, which keeps it apart
      // from one set to an empty string.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // The crate hash is kept for the whole process, so without this a test would see the package
    // of whichever test ran before it.
    hash::testing::forget_crate_hash();
  }
  void TearDown() override {
    // `set` with no value unsets the variable, so one that was missing before the test is missing
    // again afterwards.
    for (const auto& [name, value] : saved_) set(name, value);
    hash::testing::forget_crate_hash();
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), /*overwrite=*/1);
    } else {
      ::unsetenv(name);
    }
  }
  // A null pointer means that the variable is to be unset.
  static void set_package(const char* name, const char* version) {
    set("CARGO_PKG_NAME", name ? std::optional<std::string>(name) : std::nullopt);
    set("CARGO_PKG_VERSION", version ? std::optional<std::string>(version) : std::nullopt);
  }
  // Returns a marker text when nothing is thrown, so a missing abort shows up as a failed
  // comparison. Exceptions of other types pass through to the test framework.
  static std::string abort_message(const std::function<void()>& f) {
    try {
      f();
    } catch (const syntax::Abort& e) {
      return e.what();
    }
    return "(no abort)";
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The oracle and our side must both run under this package, because cases such as `mangled_foo`
// and `unique_crate_identifier` depend on the environment.
constexpr const char* kOracleName = "oracle-crate";
constexpr const char* kOracleVersion = "0.4.2-beta.1";
// Not UTF-8, with characters that the lookup error escapes.
constexpr const char* kBadText = "a\"\\\t\n\x01\x7f\xff\xe2\x82z\xc3\xa9";

// Our value of each oracle case, computed from the same inputs.
std::map<std::string, std::function<std::string()>> our_cases() {
  // The keys must equal the oracle's case names, as results are paired by name. The values are
  // functions, so nothing is hashed until a case is called; the short hashes need the package
  // variables to be set by then.
  std::map<std::string, std::function<std::string()>> cases = {
      {"nothing", [] { return hash::hex16(SipHasher13().finish()); }},
      {"text_empty", [] { return raw_hash(std::string_view("")); }},
      {"text_abc", [] { return raw_hash("abc"); }},
      {"text_ab", [] { return raw_hash(std::string("ab")); }},
      {"texts_a_b", [] { return raw_hash(std::make_tuple("a", "b")); }},
      {"text_unicode", [] { return raw_hash("\u00e9\u20ac\U0001F600"); }},
      {"owned_text", [] { return raw_hash(std::string("owned")); }},
      {"i32_0", [] { return raw_hash(int32_t{0}); }},
      {"i32_neg1", [] { return raw_hash(int32_t{-1}); }},
      {"i32_big", [] { return raw_hash(int32_t{0x12345678}); }},
      {"u8_255", [] { return raw_hash(uint8_t{255}); }},
      {"usize_big", [] { return raw_hash(uint64_t{0x0123456789abcdef}); }},
      {"opt_list_none", [] { return raw_hash(std::optional<Strings>()); }},
      {"opt_list_empty", [] { return raw_hash(std::optional<Strings>(Strings{})); }},
      {"opt_list_ab", [] { return raw_hash(std::optional<Strings>(Strings{"a", "b"})); }},
      {"list_of_lists",
       [] { return raw_hash(std::vector<Strings>{Strings{"x"}, Strings{}, Strings{"y", "z"}}); }},
      {"module_named", [] { return raw_hash(ImportModuleKey::named("x")); }},
      {"module_raw", [] { return raw_hash(ImportModuleKey::raw_named("x")); }},
      {"module_inline", [] { return raw_hash(ImportModuleKey::inline_js(3, "export const x = 1;")); }},
      {"ident_raw",
       [] { return raw_hash(syntax::Ident::raw("type", syntax::Span::call_site())); }},
      {"instanceof_plain",
       [] {
         // `std::tie` holds references, so both values are named locals that live until the hash
         // has been computed.
         const std::optional<Strings> ns(Strings{"ns"});
         const syntax::Ident foo("Foo", syntax::Span::call_site());
         return raw_hash(std::tie(ns, foo));
       }},
      {"instanceof_extra",
       [] { return raw_hash(std::make_tuple(std::optional<Strings>(), "Foo", std::string("x"))); }},
      {"instanceof_module",
       [] { return raw_hash(std::make_tuple(std::optional<Strings>(Strings{"ns"}), "Foo", ImportModuleKey::named("pkg-a"))); }},
      {"instanceof_module_extra",
       [] {
         return raw_hash(std::make_tuple(std::optional<Strings>(), "Foo", std::string("x"), ImportModuleKey::raw_named("pkg-b")));
       }},
      {"static_string",
       [] {
         return raw_hash(
             std::make_tuple(std::optional<ImportModuleKey>(ImportModuleKey::inline_js(0, "s")), "S", "text"));
       }},
      {"static_accessor",
       [] { return raw_hash(std::make_tuple("jsName", std::optional<ImportModuleKey>(), "S")); }},
      {"static_namespace",
       [] {
         return raw_hash(std::make_tuple("jsName", std::optional(ImportModuleKey::named("m")), "S",
                                         Strings{"a", "b"}));
       }},
      {"import_fn",
       [] {
         return raw_hash(std::make_tuple(std::make_tuple(int32_t{0}, "f"), "g",
                                         std::optional(ImportModuleKey::raw_named("m")), "h"));
       }},
      {"import_fn_ns",
       [] {
         // The shim key is built first and then nested as the first element of the outer tuple,
         // with the namespace list after it.
         const auto shim = std::make_tuple(std::make_tuple(int32_t{0}, "f"), "g",
                                           std::optional<ImportModuleKey>(), "h");
         return raw_hash(std::make_tuple(shim, Strings{"ns"}));
       }},
      {"class_rename",
       [] { return raw_hash(std::make_tuple("C", std::vector<Strings>{{"a"}, {"b", "c"}})); }},
      {"link_inline", [] { return raw_hash(std::make_tuple(int32_t{1}, "export function f() {}")); }},
      {"link_module",
       [] { return raw_hash(std::make_tuple(int32_t{0}, ImportModuleKey::named("./m.js"))); }},
      {"crate_hash", [] { return hash::hex16(hash::crate_hash_of("my-crate", "1.2.3")); }},
      {"crate_hash_other_version",
       [] { return hash::hex16(hash::crate_hash_of("my-crate", "1.2.4")); }},
      {"short_0", [] { return hash::ShortHash(int32_t{0}).to_string(); }},
      {"short_import_fn",
       [] {
         return hash::ShortHash(std::make_tuple(std::make_tuple(int32_t{0}, "f"), "g",
                                                std::optional(ImportModuleKey::named("m")), "h"))
             .to_string();
       }},
      {"mangled_foo", [] { return hash::crate_mangled_symbol("foo"); }},
      {"unique_crate_identifier", [] { return hash::unique_crate_identifier(); }},
  };
  // The hasher works on blocks of eight bytes. Lengths 0 to 24 cover every possible remainder with
  // none, one and two full blocks of text before it, and end at exactly three.
  for (int n = 0; n < 25; ++n) {
    cases["text_len_" + std::to_string(n)] = [n] { return raw_hash(std::string(n, 'x')); };
  }
  return cases;
}

// Runs the oracle once per process with the variables its cases read.
const std::map<std::string, std::string>& oracle_output(std::string* error) {
  // The results live in statics shared by all callers, the failure text included. Each test can
  // thus report the failure itself, whichever one made the first call.
  static std::map<std::string, std::string> lines;
  static std::string failure;
  static bool ran = false;
  if (!ran) {
    // Set before the attempt, so a failed run is not tried again by the next test.
    ran = true;
    const std::string exe = KORVEX_HASH_ORACLE;
    // An empty path means that the build found no `rustc`. That is reported as a failure with a
    // hint, so the comparison is not silently skipped.
    if (exe.empty()) {
      failure = "no `rustc` was found when the build was configured; the hash oracle needs one "
                "(put a Rust toolchain on PATH and configure again)";
    } else {
      ::setenv("CARGO_PKG_NAME", kOracleName, /*overwrite=*/1);
      ::setenv("CARGO_PKG_VERSION", kOracleVersion, /*overwrite=*/1);
      ::setenv("KORVEX_ORACLE_BAD", kBadText, /*overwrite=*/1);
      ::unsetenv("KORVEX_ORACLE_UNSET");
      // The child inherits the environment as it is now, so the variables have to be set before
      // this call. The quotes keep a path with spaces together in the shell.
      FILE* pipe = ::popen(("'" + exe + "'").c_str(), "r");
      if (pipe == nullptr) {
        failure = "cannot run the hash oracle `" + exe + "`";
      } else {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
          std::string line(buf);
          if (!line.empty() && line.back() == '\n') line.pop_back();
          // Splits at the first space only: the name has none, but a value may, as the error
          // messages do. Lines without a space are ignored.
          const size_t space = line.find(' ');
          if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
        }
        const int status = ::pclose(pipe);
        // A nonzero status counts as a failure even if some lines were read, and so does a clean
        // exit without results. The number is the wait status from `pclose`, so on Linux an exit
        // code of 1 is shown as 256.
        if (status != 0 || lines.empty()) {
          failure = "the hash oracle `" + exe + "` failed (status " + std::to_string(status) + ")";
        }
      }
    }
  }
  *error = failure;
  return lines;
}

// Adds nothing to the fixture; it gives the oracle tests a suite name of their own.
class HashOracle : public CrateEnv {};

TEST_F(HashOracle, EveryCaseAgrees) {
  std::string error;
  const auto& oracle = oracle_output(&error);
  ASSERT_TRUE(error.empty()) << error;
  // Set here as well because `oracle_output` sets the variables only on its first call. If another
  // test made that call, its teardown has already put the old values back.
  set_package(kOracleName, kOracleVersion);
  const auto ours = our_cases();
  for (const auto& [name, compute] : ours) {
    const auto it = oracle.find(name);
    if (it == oracle.end()) {
      ADD_FAILURE() << "the oracle has no case `" << name << "`";
      // Skips the comparison, which would dereference the end iterator, and goes on so that one
      // run reports all the missing names.
      continue;
    }
    EXPECT_EQ(compute(), it->second) << name;
  }
  for (const auto& [name, value] : oracle) {
    // The `err_` lines hold abort messages, not hashes; `LookupErrorsReadAsTheStandardLibrarys`
    // compares those. The loop itself catches cases that exist on the oracle's side alone.
    if (name.rfind("err_", 0) == 0) continue;
    EXPECT_TRUE(ours.count(name)) << "no C++ counterpart for the oracle case `" << name << "`";
  }
}

TEST_F(HashOracle, LookupErrorsReadAsTheStandardLibrarys) {
  std::string error;
  const auto& oracle = oracle_output(&error);
  ASSERT_TRUE(error.empty()) << error;
  // The name is missing while the version is valid, so the message can only be about the name. The
  // second half gives a valid name and a version that is not UTF-8. It needs no reset in between,
  // since a failed lookup leaves no hash behind.
  set_package(nullptr, "1.0.0");
  EXPECT_EQ(abort_message([] { hash::crate_hash(); }), oracle.at("err_not_present"));
  set_package("x", kBadText);
  EXPECT_EQ(abort_message([] { hash::crate_hash(); }), oracle.at("err_not_unicode"));
}

TEST(SipHasher13, SplitsDoNotChangeTheHash) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  SipHasher13 whole;
  whole.write(text);
  // The steps lie on and around the multiples of the eight-byte block, so pieces end before, at
  // and after a block boundary. A step of 7 makes 14 full pieces and a last one of 2 bytes, which
  // `substr` cuts short by itself.
  for (size_t step : {1, 3, 7, 8, 9, 15, 16, 17}) {
    SipHasher13 pieces;
    for (size_t pos = 0; pos < text.size(); pos += step) pieces.write(text.substr(pos, step));
    EXPECT_EQ(pieces.finish(), whole.finish()) << "step " << step;
  }
  // Integer writes are their little-endian bytes in the same stream.
  SipHasher13 bytes, ints;
  // The length is given explicitly because the text contains zero bytes, at which a plain
  // conversion would stop. The 13 bytes are four for the `i32`, one for the `u8` and eight for the
  // `usize`.
  bytes.write(std::string_view("\x78\x56\x34\x12\xff\x01\0\0\0\0\0\0\0", 13));
  ints.write_i32(0x12345678);
  ints.write_u8(0xFF);
  ints.write_usize(1);
  EXPECT_EQ(ints.finish(), bytes.finish());
  // `finish` leaves the hasher usable.
  SipHasher13 h;
  h.write(std::string_view("abc"));
  // Calling `finish` twice must give the same value, so it may not alter the state. The later
  // write then has to continue the stream and change the result.
  const uint64_t first = h.finish();
  EXPECT_EQ(h.finish(), first);
  h.write(std::string_view("d"));
  EXPECT_NE(h.finish(), first);
}

TEST(ShortHashText, SixteenLowerCaseDigits) {
  EXPECT_EQ(hash::hex16(0), "0000000000000000");
  // Short values are padded with zeros on the left, which keeps the text at 16 digits whatever the
  // value.
  EXPECT_EQ(hash::hex16(0xabc), "0000000000000abc");
  EXPECT_EQ(hash::hex16(0xFEDCBA9876543210ULL), "fedcba9876543210");
}

TEST_F(CrateEnv, CrateHashIsKeptForTheProcess) {
  set_package("first", "1.0.0");
  const std::string a = hash::crate_mangled_symbol("foo");
  EXPECT_EQ(a.substr(0, 4), "foo_");
  EXPECT_EQ(a.size(), 4u + 16u);
  // `substr(4)` drops `foo_` and leaves the 16 digits. The identifier ends in those same digits,
  // so they do not depend on the symbol's name.
  EXPECT_EQ(hash::unique_crate_identifier(), "first-" + a.substr(4));
  // Changed variables are not read again once the hash is known.
  set_package("second", "2.0.0");
  EXPECT_EQ(hash::crate_mangled_symbol("foo"), a);
  EXPECT_EQ(hash::crate_hash(), hash::crate_hash_of("first", "1.0.0"));
  // The identifier reads the name afresh: new name, old hash.
  EXPECT_EQ(hash::unique_crate_identifier(), "second-" + a.substr(4));
  hash::testing::forget_crate_hash();
  // After the reset the variables are read again, so the digits now come from `second` and
  // `2.0.0`.
  EXPECT_NE(hash::crate_mangled_symbol("foo"), a);
}

TEST_F(CrateEnv, MissingVariablesAbortAndCacheNothing) {
  set_package(nullptr, nullptr);
  // With both variables missing, the name is the one reported, so it is looked up before the
  // version. Making the hash text is enough to need the crate hash.
  EXPECT_EQ(abort_message([] { hash::ShortHash(int32_t{0}).to_string(); }),
            "should have CARGO_PKG_NAME env var: NotPresent");
  set_package("c", nullptr);
  EXPECT_EQ(abort_message([] { hash::crate_mangled_symbol("foo"); }),
            "should have CARGO_PKG_VERSION env var: NotPresent");
  // A second try fails again rather than using a partial hash.
  EXPECT_EQ(abort_message([] { hash::crate_hash(); }),
            "should have CARGO_PKG_VERSION env var: NotPresent");
  set_package(nullptr, "1.0.0");
  EXPECT_EQ(abort_message([] { hash::unique_crate_identifier(); }),
            "should have CARGO_PKG_NAME env var: NotPresent");
  set_package("c", "1.0.0");
  // The earlier failures must leave nothing behind: the first complete lookup gives the same hash
  // as computing it directly from name and version.
  EXPECT_EQ(hash::crate_hash(), hash::crate_hash_of("c", "1.0.0"));
  // Once the hash is known, only the identifier still needs the name.
  set_package(nullptr, nullptr);
  EXPECT_NO_THROW(hash::crate_mangled_symbol("foo"));
  EXPECT_EQ(abort_message([] { hash::unique_crate_identifier(); }),
            "should have CARGO_PKG_NAME env var: NotPresent");
}

// An invocation reads the variables as it starts; between invocations (a process that expands the
// macros of several crates) they may change, and outside one every lookup reads the environment.
TEST_F(CrateEnv, AnInvocationReadsTheVariablesAsItStarts) {
  // The fixture saves only the two package variables, so this test has to save and restore the
  // manifest directory itself.
  const char* dir = std::getenv("CARGO_MANIFEST_DIR");
  const std::optional<std::string> saved_dir = dir ? std::optional<std::string>(dir) : std::nullopt;
  set_package("first", "1.0.0");
  ::setenv("CARGO_MANIFEST_DIR", "/crates/first", 1);
  ::unsetenv("KORVEX_USE_ECMACORE");
  {
    // The object takes its copy of the variables when constructed and holds it until the end of
    // the block. The changes below therefore stay invisible to `env::get` inside.
    const env::Invocation invocation;
    set_package("second", nullptr);
    ::setenv("KORVEX_USE_ECMACORE", "", 1);
    EXPECT_STREQ(env::get(env::Var::PkgName), "first");
    EXPECT_STREQ(env::get(env::Var::PkgVersion), "1.0.0");
    EXPECT_STREQ(env::get(env::Var::ManifestDir), "/crates/first");
    // Null means unset at the start of the invocation, although the variable has since been set to
    // an empty string. The inner invocation sees that empty string, so the two states must stay
    // distinct.
    EXPECT_EQ(env::get(env::Var::UseEcmacore), nullptr);
    EXPECT_EQ(hash::unique_crate_identifier().substr(0, 6), "first-");
    {
      // A nested invocation takes its own copy of the current environment and does not inherit the
      // outer one: it sees `second` and no version.
      const env::Invocation inner;
      EXPECT_STREQ(env::get(env::Var::PkgName), "second");
      EXPECT_EQ(env::get(env::Var::PkgVersion), nullptr);
      EXPECT_STREQ(env::get(env::Var::UseEcmacore), "");
      // The identifier above has already cached the hash for `first`. Without this reset
      // `crate_hash` would return it and never look for the missing version.
      hash::testing::forget_crate_hash();
      EXPECT_EQ(abort_message([] { hash::crate_hash(); }), "should have CARGO_PKG_VERSION env var: NotPresent");
    }
    // The end of the inner invocation brings the outer copy back; the lookup does not fall through
    // to the environment, which says `second` by now.
    EXPECT_STREQ(env::get(env::Var::PkgName), "first");
  }
  EXPECT_STREQ(env::get(env::Var::PkgName), "second");
  EXPECT_STREQ(env::get(env::Var::UseEcmacore), "");
  // Only the whole name matches: a longer one, or one that ends early, is another variable.
  set_package(nullptr, nullptr);
  ::unsetenv("KORVEX_USE_ECMACORE");
  ::setenv("CARGO_PKG_NAMES", "x", 1);
  ::setenv("CARGO_PKG_VERSIO", "x", 1);
  ::setenv("KORVEX_USE_ECMACORE_NOT", "x", 1);
  ::unsetenv("CARGO_MANIFEST_DIR");
  ::setenv("CARGO_MANIFEST_DIRS", "x", 1);
  {
    const env::Invocation invocation;
    for (const env::Var var : {env::Var::PkgName, env::Var::PkgVersion, env::Var::ManifestDir, env::Var::UseEcmacore}) {
      // The enum value is printed to tell which variable matched, as the same check runs for all
      // four.
      EXPECT_EQ(env::get(var), nullptr) << static_cast<int>(var);
    }
  }
  // The fixture does not know these names, so they are removed here to keep them out of later
  // tests.
  for (const char* name : {"CARGO_PKG_NAMES", "CARGO_PKG_VERSIO", "KORVEX_USE_ECMACORE_NOT", "CARGO_MANIFEST_DIRS"}) {
    ::unsetenv(name);
  }
  // If the variable was not set at the start, nothing is left to do, since it was unset above.
  if (saved_dir) ::setenv("CARGO_MANIFEST_DIR", saved_dir->c_str(), 1);
}

}  // namespace
