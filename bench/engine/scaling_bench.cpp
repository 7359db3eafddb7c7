// How the engine's time grows with each dimension a user can grow: one invocation through the C entry
// point at N and at 8N elements (fields, methods, variants, extern items, arguments, nesting), and the
// ratio of the time per element. A linear path gives a ratio near 1 (below it while the fixed cost of
// an invocation still shows); a ratio above the limit marks a path that copies or rescans what it built.
//
//     scaling_bench [--n N] [--limit 1.3] [--only NAME]
//     scaling_bench --single N --only NAME
//
// Exits 1 when an expansion fails or a ratio exceeds the limit. `--single` makes one untimed call
// at N elements after one that compiles the templates, inside `measured_call`, for instruction counts
// under callgrind (bench/scaling_instructions.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine/entry.h"
#include "support/ffi.h"
#include "syntax/bridge.h"
#include "syntax/lex.h"

namespace {

// One dimension: the entry, the attribute arguments, and the item with `n` elements whose names start
// with `prefix` (each sample gets its own prefix, so that every sample emits its describe functions:
// those are emitted once per name per thread).
struct Shape {
  const char* name;
  uint32_t entry;
  const char* attr;
  std::function<std::string(size_t n, const std::string& prefix)> item;
  size_t scale = 1;  // elements of this shape per unit of N (nesting stays below the parser's limit)
};

std::string repeat(size_t n, const std::function<std::string(size_t)>& part, std::string_view sep = "") {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += sep;
    out += part(i);
  }
  return out;
}

std::string nested(size_t n, std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < n; ++i) out += close;
  return out;
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"struct fields (attribute pass)", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub struct " + p + "S { " +
                repeat(n, [](size_t i) { return "pub f" + std::to_string(i) + (i % 2 ? ": u32" : ": f64"); }, ", ") +
                " }";
       }},
      {"struct fields (derive pass)", KORVEX_ENTRY_KORVEXED_STRUCT, nullptr,
       [](size_t n, const std::string& p) {
         return "#[korvex] pub struct " + p + "S { " +
                repeat(n, [](size_t i) { return "pub f" + std::to_string(i) + (i % 2 ? ": u32" : ": f64"); }, ", ") +
                " }";
       }},
      {"impl methods", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "impl " + p + "S { " + repeat(n, [](size_t i) {
                  return "pub fn m" + std::to_string(i) + "(&self, a: u32) -> u32 { a }";
                }) + " }";
       }},
      {"numeric enum variants", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub enum " + p + "E { " + repeat(n, [](size_t i) { return "V" + std::to_string(i); }, ", ") + " }";
       }},
      {"string enum variants", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub enum " + p + "E { " + repeat(n, [](size_t i) {
                  return "V" + std::to_string(i) + " = \"v" + std::to_string(i) + "\"";
                }, ", ") + " }";
       }},
      {"dynamic union variants", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub enum " + p + "U { " + repeat(n, [](size_t i) {
                  return i % 2 ? "T" + std::to_string(i) + "(u32)" : "S" + std::to_string(i) + " = \"s" +
                                                                        std::to_string(i) + "\"";
                }, ", ") + " }";
       }},
      {"extern block items", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "extern \"C\" { " + repeat(n, [&](size_t i) {
                  return "pub fn " + p + "g" + std::to_string(i) + "(a: u32, s: &str) -> u32;";
                }) + " }";
       }},
      {"function arguments", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub fn " + p + "f(" + repeat(n, [](size_t i) { return "a" + std::to_string(i) + ": u32"; }, ", ") +
                ") -> u32 { 0 }";
       }},
      {"nesting of types (generics)", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) {
         return "pub fn " + p + "f(a: " + nested(n, "Option<", "u32", ">") + ") {}";
       },
       /*scale=*/0},
      {"nesting of types (tuples)", KORVEX_ENTRY_KORVEX, "",
       [](size_t n, const std::string& p) { return "pub fn " + p + "f(a: " + nested(n, "(", "u32", ",)") + ") {}"; },
       /*scale=*/0},
  };
  return all;
}

// Nesting is bounded by the parser's depth limit: it runs at N / 16 and 8N / 16 levels.
size_t elements(const Shape& s, size_t n) { return s.scale == 0 ? std::max<size_t>(1, n / 16) : n * s.scale; }

std::vector<uint8_t> input(const Shape& s, size_t n, const std::string& prefix) {
  std::vector<syntax::TokenStream> streams;
  if (s.attr) streams.push_back(syntax::lex(s.attr));
  streams.push_back(syntax::lex(s.item(n, prefix)));
  return syntax::bridge::encode_input(s.entry, streams);
}

// The time of one invocation at a size: the fastest of several samples, each of enough calls to run
// for about 50 ms, every call on an input of its own names. Only the entry point is timed.
struct Timing {
  size_t elements;
  size_t calls = 1;
  double best = 1e30;

  void sample(const Shape& s, int& serial) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t k = 0; k < calls; ++k) inputs.push_back(input(s, elements, "r" + std::to_string(serial++) + "_"));
    auto start = Clock::now();
    for (const auto& in : inputs) {
      KorvexBuffer out{};
      korvex_expand(in.data(), in.size(), &out);
      korvex_free_buffer(&out);
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, elapsed / static_cast<double>(calls));
    if (elapsed < 0.05) calls = std::min<size_t>(calls * 4, 4096);
  }
};

// Seconds of one invocation at `small` and at `large` elements. The samples of the two sizes
// alternate, so that a change in the machine's speed while they run (a shared machine's load, a
// virtual machine's host) touches both alike rather than the ratio. The output of one untimed call
// of each size is checked first.
bool seconds_per_call(const Shape& s, size_t small, size_t large, int& serial, double& t_small, double& t_large,
                      std::string& why) {
  if (!bench::expands(input(s, small, "r" + std::to_string(serial++) + "_"), why)) return false;
  if (!bench::expands(input(s, large, "r" + std::to_string(serial++) + "_"), why)) return false;
  Timing a{small}, b{large};
  for (int round = 0; round < 9; ++round) {
    a.sample(s, serial);
    b.sample(s, serial);
  }
  t_small = a.best;
  t_large = b.best;
  return true;
}

// The call that `--single` makes, apart so that callgrind can count only it.
[[gnu::noinline]] void measured_call(const std::vector<uint8_t>& in) {
  KorvexBuffer out{};
  korvex_expand(in.data(), in.size(), &out);
  korvex_free_buffer(&out);
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 250;
  double limit = 1.3;
  std::string only;
  size_t single = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--n") == 0) n = std::strtoul(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--limit") == 0) limit = std::strtod(argv[i + 1], nullptr);
    else if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    else if (std::strcmp(argv[i], "--single") == 0) single = std::strtoul(argv[i + 1], nullptr, 10);
  }
  bench::crate_environment();

  if (single > 0) {
    for (const Shape& s : shapes()) {
      if (!only.empty() && std::string_view(s.name).find(only) == std::string_view::npos) continue;
      std::string why;
      if (!bench::expands(input(s, single, "warm_"), why)) {
        std::fprintf(stderr, "%s failed: %s\n", s.name, why.c_str());
        return 1;
      }
      measured_call(input(s, single, "single_"));
    }
    return 0;
  }

  std::printf("%-32s %6s %12s %6s %12s %7s\n", "dimension", "N", "us/element", "8N", "us/element", "ratio");
  bool ok = true;
  int sample = 0;
  for (const Shape& s : shapes()) {
    if (!only.empty() && std::string_view(s.name).find(only) == std::string_view::npos) continue;
    size_t small = elements(s, n), large = elements(s, 8 * n);
    std::string why;
    double t_small = 0, t_large = 0;
    if (!seconds_per_call(s, small, large, sample, t_small, t_large, why)) {
      std::printf("%-32s failed: %s\n", s.name, why.c_str());
      ok = false;
      continue;
    }
    double per_small = t_small / static_cast<double>(small) * 1e6;
    double per_large = t_large / static_cast<double>(large) * 1e6;
    double ratio = per_large / per_small;
    bool within = ratio <= limit;
    ok = ok && within;
    std::printf("%-32s %6zu %12.2f %6zu %12.2f %6.2fx%s\n", s.name, small, per_small, large, per_large, ratio,
                within ? "" : "  (over the limit)");
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}
