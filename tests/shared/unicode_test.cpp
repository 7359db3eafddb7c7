// Tests of the identifier properties and the lower-case mapping, with a cross-check of the generated
// tables against the Rust standard library when a `rustc` is at hand.
#include "shared/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace shared::unicode {
namespace {

TEST(UnicodeVersion, IsRecorded) {
  const std::string_view v = unicode_version();
  // Two dots mean three components, as in "15.0.0".
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  // Only the part before the first dot is compared, and as text: "16" passes and "14" fails.
  EXPECT_GE(v.substr(0, v.find('.')), "15");
}

// ASCII goes through its own fast path: check all of it.
TEST(UnicodeXid, Ascii) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    EXPECT_EQ(is_xid_start(c), letter) << uint32_t(c);
    // Digits and the underscore continue an identifier without starting one, so the two properties
    // must differ for exactly these eleven ASCII characters.
    EXPECT_EQ(is_xid_continue(c), letter || digit || c == '_') << uint32_t(c);
  }
}

// One row pins both properties of a character separately, so a range placed in the wrong table
// fails even when the other table is right. `what` is printed on failure.
struct XidCase {
  char32_t c;
  bool start;
  bool cont;
  const char* what;
};

TEST(UnicodeXid, Table) {
  const XidCase cases[] = {
      {0x00AA, true, true, "feminine ordinal, first non-ASCII XID_Start"},
      {0x00B7, false, true, "middle dot: XID_Continue only"},
      {0x00D7, false, false, "multiplication sign between Latin-1 letter ranges"},
      {0x0300, false, true, "combining grave accent"},
      {0x036F, false, true, "last of the combining diacritical marks"},
      {0x037A, false, false, "ypogegrammeni: removed from both by NFKC"},
      {0x0660, false, true, "Arabic-Indic digit zero"},
      {0x0E33, false, true, "Thai sara am: removed from XID_Start only"},
      {0x200C, false, false, "ZWNJ: not XID_Continue in Unicode 15.0"},
      {0x203F, false, true, "undertie (connector punctuation)"},
      {0x2118, true, true, "script capital P (Other_ID_Start)"},
      {0x309B, false, false, "voiced sound mark: removed from both by NFKC"},
      {0x4E00, true, true, "CJK ideograph"},
      {0xD800, false, false, "surrogate"},
      {0xFF3F, false, true, "fullwidth low line"},
      {0x1D400, true, true, "mathematical bold capital A (non-BMP)"},
      {0x1D6C1, false, false, "mathematical bold nabla, inside a letter block"},
      {0x1F600, false, false, "emoji"},
      {0x30000, true, true, "CJK extension G"},
      {0xE0100, false, true, "variation selector 17"},
      {0xE01EF, false, true, "variation selector 256, last XID_Continue"},
      {0xE01F0, false, false, "after the last range"},
      {0x10FFFF, false, false, "max code point"},
      {0x110000, false, false, "not a code point"},
  };
  for (const XidCase& c : cases) {
    EXPECT_EQ(is_xid_start(c.c), c.start) << c.what;
    EXPECT_EQ(is_xid_continue(c.c), c.cont) << c.what;
  }
}

// Unicode guarantees XID_Start is a subset of XID_Continue; a broken merge of ranges shows up here.
TEST(UnicodeXid, StartImpliesContinue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_xid_start(c)) {
      // ASSERT rather than EXPECT: the first offender ends the test, since one bad range could
      // otherwise print thousands of failures.
      ASSERT_TRUE(is_xid_continue(c)) << std::hex << uint32_t(c);
    }
  }
}

// As plain integers, so that failures print as numbers.
std::vector<uint32_t> lower(char32_t c) {
  const LowerMapping m = to_lower(c);
  // Only the first `size` entries of the mapping count. Pointers do not convert to uint32_t, so
  // the braces pick the iterator-range constructor and not a two-element list.
  return {m.chars, m.chars + m.size};
}

// Each row holds the whole result, so a mapping that is cut short or has an extra character fails
// too. Input without a mapping, even a surrogate or a value above 0x10FFFF, has to come back
// unchanged as a single entry.
TEST(UnicodeLower, Table) {
  const struct {
    char32_t c;
    std::vector<uint32_t> lower;
    const char* what;
  } cases[] = {
      {'A', {'a'}, "ASCII"},
      {'a', {'a'}, "already lower"},
      {'[', {'['}, "after Z"},
      {0x00C0, {0x00E0}, "Latin-1"},
      {0x00D7, {0x00D7}, "multiplication sign between two runs"},
      {0x00DF, {0x00DF}, "sharp s has no lower case of its own"},
      {0x0100, {0x0101}, "alternating pair"},
      {0x0101, {0x0101}, "lower half of an alternating pair"},
      {0x0130, {0x0069, 0x0307}, "capital I with dot: two characters"},
      {0x0178, {0x00FF}, "Y with diaeresis: mapping backwards"},
      {0x03A3, {0x03C3}, "capital sigma: no final-sigma rule"},
      {0x03C2, {0x03C2}, "final sigma stays"},
      {0x1E9E, {0x00DF}, "capital sharp s"},
      {0x1F88, {0x1F80}, "Greek with prosgegrammeni"},
      {0x2126, {0x03C9}, "ohm sign"},
      {0x212A, {'k'}, "Kelvin sign to ASCII"},
      {0x13A0, {0xAB70}, "Cherokee"},
      {0x1C90, {0x10D0}, "Georgian Mtavruli"},
      {0x4E00, {0x4E00}, "unmapped"},
      {0x10400, {0x10428}, "Deseret (non-BMP)"},
      {0x1E921, {0x1E943}, "last Adlam capital"},
      {0xD800, {0xD800}, "surrogate"},
      {0x110000, {0x110000}, "not a code point"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower(c.c), c.lower) << c.what;
}

// The byte-level counterpart of the table above: output may be longer than input, and bytes that
// do not decode turn into U+FFFD one at a time. The split literal "A\xFF" "B" is needed because a
// hex escape takes in every hex digit after it, and B is one.
TEST(UnicodeLower, Utf8Strings) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Hello_World9", "hello_world9"},
      {"\xC3\x80GE", "\xC3\xA0ge"},                      // ÀGE
      {"\xC4\xB0x", "i\xCC\x87x"},                       // İx: grows by one byte
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // ΣΑΣ -> σασ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},          // Deseret
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},                // bad byte
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // truncated: one U+FFFD per byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_utf8(c.in), c.out) << c.in;
}

// Cross-check against the Rust standard library. Its Unicode version may be newer than ours, so only
// directions that hold across versions are checked: our mappings are kept by later versions (case
// pairs are stable), and characters in the oldest blocks map the same both ways.
class UnicodeOracle : public ::testing::Test {
 protected:
  // What one line of the oracle's listing says about a character.
  struct Entry {
    bool alphabetic;
    std::vector<uint32_t> lower;
  };

  // Runs once before the first test of the suite and leaves one of three results in the static
  // members: a non-empty skip reason, a build error, or the filled map. SetUp turns that into a
  // skip, a failure or a run. The members have to be static because googletest makes a new fixture
  // object for each test.
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("KORVEX_RUSTC");
    // A variable that is set but empty counts as unset.
    const std::string rustc = env != nullptr && *env != '\0' ? env : "rustc";
    // Allocated before the first return, because SetUp dereferences it on every path. An empty
    // string means "do not skip".
    skip_reason_ = new std::string;
    if (std::system((rustc + " --version >/dev/null 2>&1").c_str()) != 0) {
      *skip_reason_ = "no `" + rustc + "` to compare with";
      return;
    }
    // Found through the path this file was compiled under, so a test binary run without its source
    // tree skips instead of failing.
    const fs::path source = fs::path(__FILE__).parent_path() / "unicode_oracle.rs";
    if (!fs::exists(source)) {
      *skip_reason_ = "oracle source `" + source.string() + "` not found";
      return;
    }
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("korvex-unicode-oracle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path exe = dir / "oracle";
    const fs::path listing = dir / "listing.txt";
    const std::string build = rustc + " -O --edition 2021 -o '" + exe.string() + "' '" +
                              source.string() + "' 2>'" + (dir / "rustc.log").string() + "'";
    // The oracle is run only if it was built. From here on a failure is an error and not a reason
    // to skip, since a working compiler was found.
    const bool ok = std::system(build.c_str()) == 0 &&
                    std::system(("'" + exe.string() + "' >'" + listing.string() + "'").c_str()) == 0;
    if (ok) {
      entries_ = new std::map<char32_t, Entry>;
      std::ifstream in(listing);
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t cp = 0;
        char flag = 0;
        // A line is a hex code point, a flag and the lower-case mapping in hex: "130 A 69 307"
        // gives entry 0x130 with alphabetic true and lower {0x69, 0x307}. The space before the
        // flag matters, as 'A' would otherwise be read as one more hex digit. std::hex stays in
        // force for the loop below.
        fields >> std::hex >> cp >> flag;
        Entry e{flag == 'A', {}};
        for (uint32_t l; fields >> l;) e.lower.push_back(l);
        (*entries_)[cp] = std::move(e);
      }
    } else {
      // The log has to be read here, before the directory that holds it is removed.
      std::ifstream log(dir / "rustc.log");
      std::stringstream text;
      text << log.rdbuf();
      build_error_ = new std::string("building or running the oracle failed:\n" + text.str());
    }
    // With an error_code the removal does not throw on file system errors, so a failed clean-up
    // cannot spoil the comparison.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  static void TearDownTestSuite() {
    // Pointers that set-up never filled are null, which delete accepts. They are reset because
    // set-up assigns only what its outcome needs, and a repeated run must not see the last one's
    // results.
    delete entries_;
    delete skip_reason_;
    delete build_error_;
    entries_ = nullptr;
    skip_reason_ = build_error_ = nullptr;
  }

  void SetUp() override {
    // Has to come first: on the skip path `entries_` is still null, and the size check below would
    // dereference it.
    if (!skip_reason_->empty()) GTEST_SKIP() << *skip_reason_;
    // The message is evaluated only when the assertion fails, that is when the pointer is not
    // null.
    ASSERT_EQ(build_error_, nullptr) << *build_error_;
    // A listing cut short would otherwise go unnoticed, because `oracle` takes a missing character
    // for an unmapped one.
    ASSERT_GT(entries_->size(), 100000u);
  }

  // A character that is not listed is not alphabetic and maps to itself, so the listing may leave
  // such characters out.
  static Entry oracle(char32_t c) {
    const auto it = entries_->find(c);
    return it != entries_->end() ? it->second : Entry{false, {c}};
  }

  static inline std::map<char32_t, Entry>* entries_ = nullptr;
  static inline std::string* skip_reason_ = nullptr;
  static inline std::string* build_error_ = nullptr;
};

// Rust's `char` cannot hold a surrogate, so the oracle has nothing to say about those.
bool is_scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

TEST_F(UnicodeOracle, OurMappingsAgree) {
  int mapped = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!is_scalar(c)) continue;
    const std::vector<uint32_t> ours = lower(c);
    // Identity results are passed over: a newer Unicode version may have given the character a
    // lower case that our tables do not know.
    if (ours == std::vector<uint32_t>{c}) continue;
    ++mapped;
    EXPECT_EQ(ours, oracle(c).lower) << std::hex << "U+" << uint32_t(c);
  }
  // Keeps the loop from passing on an empty or badly truncated table, where nothing would be
  // compared.
  EXPECT_GT(mapped, 1400);
}

// Unlike the test above, this one compares unmapped characters as well, so a mapping missing from
// our tables fails here. For '[' both sides give {0x5B}, ours from `to_lower` and the oracle's
// from its listing or the default.
TEST_F(UnicodeOracle, OldBlocksAgreeBothWays) {
  // Latin, IPA, Greek, Cyrillic (with its supplement), Armenian; Latin Extended Additional, Greek
  // Extended; Deseret. Each got its last character long before 15.0.
  const std::pair<char32_t, char32_t> blocks[] = {
      {0x0000, 0x058F}, {0x1E00, 0x1FFF}, {0x10400, 0x1044F}};
  for (const auto& [first, last] : blocks) {
    for (char32_t c = first; c <= last; ++c) {
      EXPECT_EQ(lower(c), oracle(c).lower) << std::hex << "U+" << uint32_t(c);
    }
  }
}

// XID_Start is letters, letter numbers and a few Other_ID_Start symbols; all but those symbols are
// Alphabetic in every version.
TEST_F(UnicodeOracle, XidStartIsAlphabetic) {
  const std::vector<char32_t> symbols = {0x2118, 0x212E};  // script capital P, estimated symbol
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!is_xid_start(c)) continue;
    const bool is_symbol = std::find(symbols.begin(), symbols.end(), c) != symbols.end();
    // Unequal booleans mean exactly one is true: 'A' is alphabetic and not in the list, 0x2118 is
    // in the list and not alphabetic. A listed symbol that the oracle calls alphabetic fails too.
    EXPECT_NE(oracle(c).alphabetic, is_symbol) << std::hex << "U+" << uint32_t(c);
  }
}

}  // namespace
}  // namespace shared::unicode
