// Span handles and the per-thread table of lexed and derived spans.
#include "syntax/span.h"

#include <deque>
#include <vector>

namespace syntax {
namespace {

// A derived entry holds two handles that `located_at` has already reduced to their resolution and
// location halves, so reading one half takes a single lookup, not a walk along a chain.
struct Entry {
  enum class Kind : uint8_t { Lexed, Derived } kind;
  uint32_t a;  // lexed: file index; derived: resolution handle
  uint32_t b;  // lexed: line; derived: location handle
  uint32_t c;  // lexed: column
};

struct Table {
  std::vector<Entry> entries;
  std::deque<std::string> files;  // deque: string_views into it stay valid as it grows
};

Table& table() {
  thread_local Table t;
  return t;
}

uint32_t file_index(Table& t, std::string_view file) {
  // Lexing usually repeats the last file; search from the back.
  for (size_t i = t.files.size(); i-- > 0;) {
    if (t.files[i] == file) return static_cast<uint32_t>(i);
  }
  t.files.emplace_back(file);
  return static_cast<uint32_t>(t.files.size() - 1);
}

// Null for a handle without the table bit or with an index past the end. The pointer goes into a
// vector, so it must not be held across a `push`.
const Entry* entry_of(uint32_t raw) {
  if ((raw & Span::kTableBit) == 0) return nullptr;
  auto& t = table();
  uint32_t index = raw & ~Span::kTableBit;
  return index < t.entries.size() ? &t.entries[index] : nullptr;
}

uint32_t push(Entry e) {
  auto& t = table();
  t.entries.push_back(e);
  return static_cast<uint32_t>(t.entries.size() - 1) | Span::kTableBit;
}

}  // namespace

Span Span::lexed(std::string_view file, uint32_t line, uint32_t column) {
  auto& t = table();
  return Span(push({Entry::Kind::Lexed, file_index(t, file), line, column}));
}

bool Span::is_derived() const {
  const Entry* e = entry_of(id_);
  return e && e->kind == Entry::Kind::Derived;
}

Span Span::resolution() const {
  const Entry* e = entry_of(id_);
  return e && e->kind == Entry::Kind::Derived ? Span(e->a) : *this;
}

Span Span::location() const {
  const Entry* e = entry_of(id_);
  return e && e->kind == Entry::Kind::Derived ? Span(e->b) : *this;
}

// Equal halves need no entry: a lexed span located at itself comes back as the same handle and the
// table does not grow.
Span Span::located_at(Span other) const {
  Span res = resolution();
  Span loc = other.location();
  if (res == loc) return res;
  return Span(push({Entry::Kind::Derived, res.id_, loc.id_, 0}));
}

// Goes through `location()` first, so a derived span reports where its location half was lexed.
std::optional<SourceLocation> Span::source_location() const {
  const Entry* e = entry_of(location().id_);
  if (!e || e->kind != Entry::Kind::Lexed) return std::nullopt;
  return SourceLocation{table().files[e->a], e->b, e->c};
}

std::string Span::debug_string() const {
  if (is_derived()) return resolution().debug_string() + "@" + location().debug_string();
  if (id_ == 0) return "call_site";
  if (id_ == 1) return "mixed_site";
  if (is_input()) return "input#" + std::to_string(input_index());
  if (auto loc = source_location()) {
    return std::string(loc->file) + ":" + std::to_string(loc->line) + ":" + std::to_string(loc->column);
  }
  return "stale#" + std::to_string(id_ & ~kTableBit);
}

// Entries hold indexes into `files`, so both are cleared together. Numbering restarts at 0, so
// handles from before the reset must not be used after it.
void reset_span_table() {
  auto& t = table();
  t.entries.clear();
  t.files.clear();
}

uint32_t span_table_size() { return static_cast<uint32_t>(table().entries.size()); }

}  // namespace syntax
