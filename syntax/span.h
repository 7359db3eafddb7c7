// Span: a 32-bit handle naming a source location and its name resolution. Input spans index the
// invocation's span table on the Rust side; call site and mixed site are fixed handles; lexed text and
// derived spans (`located_at`, `resolved_at`) live in a per-thread table that the bridge resets per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace syntax {

struct SourceLocation {
  std::string_view file;
  uint32_t line = 0;    // 1-based
  uint32_t column = 0;  // 0-based, in characters, as the compiler reports columns minus one
};

class Span {
 public:
  // Handle layout: values below kTableBit are fixed (0 call site, 1 mixed site) or input spans
  // (2 + index into the input span table); values with kTableBit set index the per-thread table.
  static constexpr uint32_t kTableBit = 1u << 31;

  constexpr Span() = default;
  static constexpr Span call_site() { return Span(0); }
  static constexpr Span mixed_site() { return Span(1); }
  static constexpr Span input(uint32_t index) { return Span(index + 2); }
  // A span for lexed text (templates, tests, code held in string literals).
  static Span lexed(std::string_view file, uint32_t line, uint32_t column);
  static constexpr Span from_raw(uint32_t raw) { return Span(raw); }

  // The name resolution of `*this` at the source location of `other`.
  Span located_at(Span other) const;
  // The source location of `*this` with the name resolution of `other`.
  Span resolved_at(Span other) const { return other.located_at(*this); }

  constexpr uint32_t raw() const { return id_; }
  constexpr bool is_call_site() const { return id_ == 0; }
  bool is_input() const { return id_ >= 2 && (id_ & kTableBit) == 0; }
  uint32_t input_index() const { return id_ - 2; }
  bool is_derived() const;
  // For derived spans: the base spans of resolution and location (never themselves derived).
  Span resolution() const;
  Span location() const;

  // File, line and column of lexed text, following a derived span to its location.
  std::optional<SourceLocation> source_location() const;
  // "call_site", "mixed_site", "input#3", "file:1:4", "call_site@file:1:4": for tests and dumps.
  std::string debug_string() const;

  constexpr bool operator==(const Span&) const = default;

 private:
  explicit constexpr Span(uint32_t id) : id_(id) {}
  uint32_t id_ = 0;
};

// Drops the per-thread table of lexed and derived spans. The bridge calls it at the start of every
// invocation; spans made before are invalid afterwards.
void reset_span_table();
// Number of entries in the per-thread span table (for the bridge's output encoder).
uint32_t span_table_size();

}  // namespace syntax
