// korvex_sweep: runs every macro entry of the product over every top-level item of Rust source files
// that nobody here wrote, as written and with every visibility in it made `pub` (so that conversion
// gets past its visibility checks), through the C entry point as the compiler calls it. The derive
// and the class marker also get what the attribute pass emits for them: the re-emitted struct, and
// each method of an exported impl block with its marker. Prints the outcome counts; exits non-zero
// on any defect (internal error, abort not about the input, output that the compiler side refuses or
// that does not lex again).
//
//     korvex_sweep < file-list      (one path a line; tests/robustness/sweep.sh feeds it)
//
// With KORVEX_SWEEP_DIGESTS=path it also writes, for every invocation in order, the entry, the output
// buffer's length and its 64-bit FNV-1a digest: two builds whose files are equal returned the same
// bytes for every input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/item.h"
#include "syntax/lex.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/rewrite.h"
#include "tests/robustness/invocation.h"

namespace {

using namespace syntax;
using robustness::Outcome;

const char* const kEntryNames[] = {"korvex", "link_to", "__korvex_class_marker", "KorvexedStruct"};

struct Counts {
  size_t expanded = 0;
  size_t at_call_site = 0;  // user errors not at an input token
  std::map<std::string, size_t> user_errors;  // by message
  std::map<std::string, size_t> user_aborts;
  std::vector<std::string> defects;
};

class Sweep {
 public:
  explicit Sweep(std::FILE* digests) : digests_(digests) {}

  void item(const std::string& where, const Item& item) {
    ++items_;
    run_item(where, item);
    Item pub = item;
    MakePublic().rewrite_item(pub);
    if (!(to_token_stream(pub) == to_token_stream(item))) run_item(where + " (pub)", pub);
  }

  // Prints the counts; false when any defect was found.
  bool report() const {
    std::printf("sweep: %zu items, %zu invocations\n", items_, invocations_);
    bool ok = true;
    for (uint32_t e = 0; e < 4; ++e) {
      const Counts& c = counts_[e];
      size_t errors = 0, aborts = 0;
      for (const auto& [m, n] : c.user_errors) errors += n;
      for (const auto& [m, n] : c.user_aborts) aborts += n;
      std::printf("  %-22s expanded %zu, user errors %zu (%zu at the call site), user aborts %zu, internal %zu\n",
                  kEntryNames[e], c.expanded, errors, c.at_call_site, aborts, c.defects.size());
      print_top("user error", c.user_errors);
      print_top("user abort", c.user_aborts);
      for (const std::string& d : c.defects) std::printf("    DEFECT %s\n", d.c_str());
      ok = ok && c.defects.empty();
    }
    return ok;
  }

 private:
  // Every visibility `pub`: the item's, its fields', its methods' and its foreign items'.
  struct MakePublic : Rewriter {
    void rewrite_visibility(Visibility& v) override { v.value = Token<Tok::Pub>(); }
  };

  static void print_top(const char* what, const std::map<std::string, size_t>& by_message) {
    std::vector<std::pair<size_t, std::string>> sorted;
    for (const auto& [m, n] : by_message) sorted.emplace_back(n, m);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    constexpr size_t kShown = 8;
    for (size_t i = 0; i < sorted.size() && i < kShown; ++i) {
      std::printf("    %6zu %s %s\n", sorted[i].first, what, sorted[i].second.substr(0, 110).c_str());
    }
    if (sorted.size() > kShown) std::printf("    %6s ... %zu more %s messages\n", "", sorted.size() - kShown, what);
  }

  Outcome run(const std::string& where, uint32_t entry, std::vector<TokenStream> streams) {
    ++invocations_;
    std::vector<uint8_t> raw;
    Outcome o = robustness::invoke(entry, streams, digests_ ? &raw : nullptr);
    if (digests_) {
      uint64_t h = 14695981039346656037ull;
      for (uint8_t b : raw) h = (h ^ b) * 1099511628211ull;
      std::fprintf(digests_, "%u %zu %016llx\n", entry, raw.size(), static_cast<unsigned long long>(h));
    }
    Counts& c = counts_[entry];
    switch (o.kind) {
      case Outcome::Kind::Expanded: ++c.expanded; break;
      case Outcome::Kind::UserError:
        ++c.user_errors[o.message];
        if (!o.spanned) ++c.at_call_site;
        break;
      case Outcome::Kind::UserAbort: ++c.user_aborts[o.message]; break;
      case Outcome::Kind::Defect: c.defects.push_back(where + ": " + o.message); break;
    }
    return o;
  }

  void run_item(const std::string& where, const Item& item) {
    const TokenStream tokens = to_token_stream(item);
    const Outcome attribute = run(where, KORVEX_ENTRY_KORVEX, {TokenStream(), tokens});
    run(where, KORVEX_ENTRY_LINK_TO, {tokens});
    run(where, KORVEX_ENTRY_KORVEXED_STRUCT, {tokens});
    if (syntax::holds_alternative<ItemFn>(item.value)) run(where, KORVEX_ENTRY_CLASS_MARKER, {lex(kMarker), tokens});
    if (const auto* impl = syntax::get_if<ItemImpl>(&item.value)) {
      for (const ImplItem& member : impl->items) {
        if (syntax::holds_alternative<ImplItemFn>(member.value)) {
          run(where, KORVEX_ENTRY_CLASS_MARKER, {lex(kMarker), to_token_stream(member)});
        }
      }
    }
    if (attribute.kind == Outcome::Kind::Expanded) passes_after(where, attribute.output);
  }

  // What the compiler hands on after the attribute pass: the re-emitted struct to the derive (without
  // the derive attribute), each marked method of an exported impl block to the class marker.
  void passes_after(const std::string& where, const TokenStream& output) {
    File file;
    try {
      file = parse_all<File>(output);
    } catch (const Error& e) {
      counts_[KORVEX_ENTRY_KORVEX].defects.push_back(where + ": the output does not parse: " + e.text());
      return;
    }
    for (const Item& out : file.items) {
      if (const auto* s = syntax::get_if<ItemStruct>(&out.value)) {
        ItemStruct derived = *s;
        std::erase_if(derived.attrs, [](const Attribute& a) { return a.path().is_ident("derive"); });
        run(where + " (derive pass)", KORVEX_ENTRY_KORVEXED_STRUCT, {to_token_stream(derived)});
      }
      const auto* impl = syntax::get_if<ItemImpl>(&out.value);
      if (!impl) continue;
      for (const ImplItem& member : impl->items) {
        const auto* method = syntax::get_if<ImplItemFn>(&member.value);
        if (!method) continue;
        ImplItemFn bare = *method;
        std::optional<TokenStream> marker;
        std::erase_if(bare.attrs, [&](const Attribute& a) {
          const auto* list = syntax::get_if<MetaList>(&a.meta.value);
          if (marker || !list || a.path().segments.empty() ||
              a.path().segments.back().ident.text() != "__korvex_class_marker") {
            return false;
          }
          marker = list->tokens;
          return true;
        });
        if (marker) run(where + " (class-marker pass)", KORVEX_ENTRY_CLASS_MARKER, {*marker, to_token_stream(bare)});
      }
    }
  }

  static constexpr std::string_view kMarker = "Sweep = \"Sweep\"";
  std::FILE* digests_ = nullptr;
  Counts counts_[4];
  size_t items_ = 0;
  size_t invocations_ = 0;
};

std::string location(const std::string& file, const Item& item) {
  const TokenStream tokens = to_token_stream(item);
  if (tokens.empty()) return file;
  auto loc = tokens[0].span().source_location();
  return loc ? file + ":" + std::to_string(loc->line) : file;
}

// The variables cargo gives a compiling crate; the manifest directory is an empty one of our own.
void crate_environment() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvex-sweep";
  std::filesystem::create_directories(dir);
  ::setenv("CARGO_PKG_NAME", "swept", 1);
  ::setenv("CARGO_PKG_VERSION", "0.1.0", 1);
  ::setenv("CARGO_MANIFEST_DIR", dir.c_str(), 1);
}

}  // namespace

int main() {
  crate_environment();
  const char* digest_path = std::getenv("KORVEX_SWEEP_DIGESTS");
  std::FILE* digests = digest_path ? std::fopen(digest_path, "w") : nullptr;
  if (digest_path && !digests) {
    std::fprintf(stderr, "cannot write %s\n", digest_path);
    return 2;
  }
  Sweep sweep(digests);
  size_t files = 0, unparsed = 0;
  for (std::string path; std::getline(std::cin, path);) {
    if (path.empty()) continue;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    reset_span_table();
    File file;
    try {
      file = parse_all<File>(lex(text.str(), path));
    } catch (const Error& e) {
      std::printf("%s: does not parse: %s\n", path.c_str(), e.text().c_str());
      ++unparsed;
      continue;
    }
    std::vector<std::pair<std::string, const Item*>> items;
    for (const Item& item : file.items) items.emplace_back(location(path, item), &item);
    for (const auto& [where, item] : items) sweep.item(where, *item);
  }
  std::printf("sweep: %zu files (%zu that do not parse)\n", files, unparsed);
  const bool ok = sweep.report() && unparsed == 0 && files > 0;
  std::printf("sweep: %s\n", ok ? "no defect" : "FAILED");
  if (digests && std::fclose(digests) != 0) return 2;
  return ok ? 0 : 1;
}
