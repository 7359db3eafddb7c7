// The token model: interning, identifier checks, literal construction and stream storage.
#include "syntax/token.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "shared/unicode.h"
#include "shared/utf8.h"
#include "syntax/abort.h"

namespace syntax {

// ---- Symbol ----------------------------------------------------------------------------------------

namespace {

// Eight bytes at a time: most texts are short identifiers, and the long ones (encoded metadata in
// byte strings) are hashed once each.
size_t text_hash(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w) * 0x94D049BB133111EBull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// The codes that `Symbol::keyword` gives: one more than a keyword's row in the token-kind table, 0 for
// any other text. Asked once per fresh text, of which an expansion makes a few dozen (its names,
// hashes and metadata), and by the reserved-word check of a text: an open-addressed table of the
// keywords, built at compile time, so that a text that is none costs a few loads and at most one
// short comparison.
class KeywordCodes {
 public:
  constexpr KeywordCodes() {
    constexpr std::string_view kRows[] = {
#define KORVEX_TOKEN_CLASS(name, display) {},
#define KORVEX_KEYWORD(name, spelling, reserved) spelling,
#define KORVEX_PUNCT(name, spelling) {},
#include "syntax/token_kind.def"
    };
    static_assert(std::size(kRows) < 255, "a keyword code takes one byte");
    for (size_t row = 0; row < std::size(kRows); ++row) {
      if (kRows[row].empty()) continue;
      size_t h = slot(kRows[row]);
      while (slots_[h].code != 0) h = (h + 1) % kSlots;
      slots_[h] = {kRows[row], static_cast<uint8_t>(row + 1)};
      if (kRows[row].size() > longest_) longest_ = kRows[row].size();
    }
  }
  uint8_t code(std::string_view text) const {
    if (text.empty() || text.size() > longest_) return 0;
    for (size_t h = slot(text); slots_[h].code != 0; h = (h + 1) % kSlots) {
      if (slots_[h].spelling == text) return slots_[h].code;
    }
    return 0;
  }

 private:
  struct Slot {
    std::string_view spelling;
    uint8_t code = 0;  // 0: empty
  };
  static constexpr size_t kSlots = 256;
  static constexpr size_t slot(std::string_view text) {
    return (text.size() * 37 + static_cast<unsigned char>(text[0]) * 5 + static_cast<unsigned char>(text.back())) %
           kSlots;
  }
  Slot slots_[kSlots] = {};
  size_t longest_ = 0;
};

// One flat table per thread: open addressing over slots of (hash, text), at most three quarters
// full, probed linearly from the hash's high bits; the texts in large chunks that never move, each
// after its header (syntax/token.h). In the compiler, whose own work between two expansions evicts
// the table, a lookup costs about one cache miss on its slot and, for a text already there, a read of
// the text, where the set of strings it replaces followed a bucket, a node and, past 15 bytes, the
// node's heap text, all scattered over the heap. The texts of one expansion lie together, and those
// that every expansion asks for (interned by the first) in the first chunk. An exported function's
// expansion adds about six fresh texts (its names, hashed names, metadata bytes), so a crate of 2,000
// of them fills 32,768 slots of 16 bytes.
class Interner {
 public:
  Interner() = default;
  Interner(const Interner&) = delete;
  Interner& operator=(const Interner&) = delete;
  ~Interner() {
    for (char* chunk : chunks_) ::operator delete(chunk);
  }

  const char* intern(std::string_view text) {
    if (text.empty()) return detail::kEmptyText + detail::kSymbolHeader;
    const uint64_t hash = text_hash(text);
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash >> shift_;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.text) {
        slot = Slot{hash, store(text)};
        ++count_;
        return slot.text;
      }
      if (slot.hash == hash && detail::interned_text(slot.text) == text) return slot.text;
    }
  }

 private:
  struct Slot {
    uint64_t hash;
    const char* text;  // null: empty slot
  };
  static constexpr size_t kFirstSlots = 1024;
  static constexpr size_t kChunkBytes = 64 * 1024;

  // Twice the slots (a failed allocation leaves the table as it was).
  void grow() {
    const size_t size = slots_.empty() ? kFirstSlots : 2 * slots_.size();
    std::vector<Slot> grown(size, Slot{0, nullptr});
    const unsigned shift = 64 - static_cast<unsigned>(__builtin_ctzll(size));
    for (const Slot& slot : slots_) {
      if (!slot.text) continue;
      size_t i = slot.hash >> shift;
      while (grown[i].text) i = (i + 1) & (size - 1);
      grown[i] = slot;
    }
    slots_.swap(grown);
    shift_ = shift;
  }

  // A copy of `text` after its header and before a terminating zero, in the current chunk, or in a
  // chunk of its own when it would take more than a quarter of one.
  const char* store(std::string_view text) {
    if (text.size() > UINT32_MAX - 8) throw std::length_error("a token text of 4 GB or more");
    const uint32_t size = static_cast<uint32_t>(text.size());
    const size_t bytes = (detail::kSymbolHeader + size + 1 + 3) & ~size_t{3};  // keeps the lengths aligned
    char* at;
    if (bytes > kChunkBytes / 4) {
      at = new_chunk(bytes);
    } else {
      if (bytes > left_) {
        next_ = new_chunk(kChunkBytes);
        left_ = kChunkBytes;
      }
      at = next_;
      next_ += bytes;
      left_ -= bytes;
    }
    const char header[4] = {static_cast<char>(detail::keyword_code(text)), 0, 0, 0};
    std::memcpy(at, header, sizeof header);
    std::memcpy(at + sizeof header, &size, sizeof size);
    std::memcpy(at + detail::kSymbolHeader, text.data(), size);
    at[detail::kSymbolHeader + size] = '\0';
    return at + detail::kSymbolHeader;
  }

  char* new_chunk(size_t bytes) {
    // Room first, so that a chunk, once allocated, is always recorded.
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(2 * chunks_.size() + 8);
    char* chunk = static_cast<char*>(::operator new(bytes));
    chunks_.push_back(chunk);
    return chunk;
  }

  std::vector<Slot> slots_;
  unsigned shift_ = 64;
  size_t count_ = 0;
  std::vector<char*> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

Interner& interner() {
  thread_local Interner i;
  return i;
}

}  // namespace

Symbol::Symbol(std::string_view text) : text_(interner().intern(text)) {}

uint8_t detail::keyword_code(std::string_view text) {
  static constexpr KeywordCodes kCodes;
  return kCodes.code(text);
}

// ---- Ident -----------------------------------------------------------------------------------------

bool is_valid_ident_text(std::string_view text, bool raw) {
  if (text.empty()) return false;
  if (text == "_") return !raw;
  if (raw && (text == "crate" || text == "self" || text == "super" || text == "Self")) return false;
  // Nearly every identifier is ASCII: letters, digits and `_`, not starting with a digit.
  static constexpr std::array<bool, 256> kAsciiContinue = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    return table;
  }();
  size_t ascii = 0;
  while (ascii < text.size() && kAsciiContinue[static_cast<unsigned char>(text[ascii])]) ++ascii;
  if (ascii == text.size()) return !(text[0] >= '0' && text[0] <= '9');
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    auto d = shared::utf8::decode(text, pos);
    if (!d.valid) return false;
    bool ok = first ? (d.cp == U'_' || shared::unicode::is_xid_start(d.cp))
                    : shared::unicode::is_xid_continue(d.cp);
    if (!ok) return false;
    first = false;
    pos += d.len;
  }
  return true;
}

Ident::Ident(std::string_view text, Span span) : span_(span) {
  std::string_view body = text;
  if (body.size() > 2 && body.substr(0, 2) == "r#") {
    body.remove_prefix(2);
    raw_ = true;
  }
  if (!is_valid_ident_text(body, raw_)) throw Abort("`" + std::string(text) + "` is not a valid identifier");
  sym_ = Symbol(body);
}

Ident Ident::raw(std::string_view text, Span span) {
  if (!is_valid_ident_text(text, /*raw=*/true)) {
    throw Abort("`r#" + std::string(text) + "` is not a valid identifier");
  }
  return Ident(Unchecked{}, Symbol(text), /*raw=*/true, span);
}

Ident make_unchecked_ident(Symbol text, bool raw, Span span) { return Ident(Ident::Unchecked{}, text, raw, span); }

std::string Ident::to_string() const {
  return raw_ ? "r#" + std::string(text()) : std::string(text());
}

bool Ident::operator==(std::string_view written) const {
  if (raw_) return written.size() > 2 && written.substr(0, 2) == "r#" && written.substr(2) == text();
  return written == text();
}

// ---- Punct -----------------------------------------------------------------------------------------

Punct::Punct(char ch, Spacing spacing, Span span) : ch_(ch), spacing_(spacing), span_(span) {
  static constexpr std::string_view kPunctuation = "=<>!~+-*/%^&|@.,;:#$?'";
  if (kPunctuation.find(ch) == std::string_view::npos) {
    throw Abort("unsupported character `" + std::string(1, ch) + "` for a punctuation token");
  }
}

// ---- Literal ---------------------------------------------------------------------------------------

Literal Literal::from_source(std::string_view text, Span span) { return Literal(Symbol(text), span); }

namespace {

void append_hex_escape(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  out += buf;
}

// A byte that a string literal holds as it is: printable ASCII other than `"` and `\`.
bool is_plain_in_string(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

// Escapes one character of a string or char literal; `quote` is the delimiter that must be escaped.
void append_escaped(std::string& out, char32_t cp, char quote) {
  switch (cp) {
    case U'\\': out += "\\\\"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (cp < 0x20 || cp == 0x7f) {
    append_hex_escape(out, cp);
  } else {
    shared::utf8::append(out, cp);
  }
}

}  // namespace

Literal Literal::string(std::string_view value, Span span) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (size_t pos = 0; pos < value.size();) {
    // Printable ASCII other than the quote and the backslash is written as it is, a run at a time:
    // names and messages are nearly all of it.
    const size_t plain = pos;
    while (pos < value.size() && is_plain_in_string(value[pos])) ++pos;
    out.append(value.data() + plain, pos - plain);
    if (pos == value.size()) break;
    auto d = shared::utf8::decode(value, pos);
    append_escaped(out, d.valid ? d.cp : U'\uFFFD', '"');
    pos += d.len;
  }
  out += '"';
  return Literal(Symbol(out), span);
}

namespace {

// How a byte is written inside a byte string literal: as itself, as a two-character escape (`second`
// after the backslash) or as `\xHH`.
struct ByteSpelling {
  uint8_t width;
  char second;
};

constexpr std::array<ByteSpelling, 256> kByteSpellings = [] {
  std::array<ByteSpelling, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = b >= 0x20 && b < 0x7f ? ByteSpelling{1, 0} : ByteSpelling{4, 'x'};
  table['\\'] = {2, '\\'};
  table['"'] = {2, '"'};
  table['\n'] = {2, 'n'};
  table['\r'] = {2, 'r'};
  table['\t'] = {2, 't'};
  table[0] = {2, '0'};
  return table;
}();

}  // namespace

Literal Literal::byte_string(std::span<const uint8_t> bytes, Span span) {
  // Sized first and then written in place: section data runs to hundreds of bytes.
  size_t length = 3;  // b""
  for (uint8_t b : bytes) length += kByteSpellings[b].width;
  std::string out(length, '"');
  char* p = out.data();
  *p++ = 'b';
  ++p;
  for (uint8_t b : bytes) {
    const ByteSpelling spelling = kByteSpellings[b];
    if (spelling.width == 1) {
      *p++ = static_cast<char>(b);
      continue;
    }
    *p++ = '\\';
    *p++ = spelling.second;
    if (spelling.width == 4) {
      static constexpr char kHex[] = "0123456789abcdef";
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 0xF];
    }
  }
  return Literal(Symbol(out), span);
}

Literal Literal::character(char32_t ch, Span span) {
  std::string out = "'";
  bool valid = ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
  append_escaped(out, valid ? ch : U'\uFFFD', '\'');
  out += '\'';
  return Literal(Symbol(out), span);
}

Literal Literal::int_unsuffixed(int64_t value, Span span) { return Literal(Symbol(std::to_string(value)), span); }
Literal Literal::uint_unsuffixed(uint64_t value, Span span) { return Literal(Symbol(std::to_string(value)), span); }
Literal Literal::int_suffixed(int64_t value, std::string_view suffix, Span span) {
  return Literal(Symbol(std::to_string(value) + std::string(suffix)), span);
}
Literal Literal::uint_suffixed(uint64_t value, std::string_view suffix, Span span) {
  return Literal(Symbol(std::to_string(value) + std::string(suffix)), span);
}

// ---- TokenStream -----------------------------------------------------------------------------------

namespace detail {

namespace {

constexpr size_t kPoolGranule = 16;
constexpr size_t kPooledBytes = 16384;

// Larger blocks (the storage of long streams) in classes of a quarter of a power of two each, kept
// up to this many bytes per thread: a large output's streams would otherwise be given back to the
// system at the end of each expansion and faulted in again, page by page, for the next one.
constexpr unsigned kLargeClassesPerDoubling = 4;
constexpr unsigned kLargeClasses = (48 - 14) * kLargeClassesPerDoubling;
constexpr size_t kMaxKeptLargeBytes = size_t{32} << 20;

struct FreeBlock {
  FreeBlock* next;
};

// Blocks of up to kPagedBytes (syntax nodes, short streams) come from pages of kPageBytes, each
// serving one class. A page hands out its blocks in address order until it has none left, then the
// blocks given back to it; once all its blocks are back it starts again from its first. An expansion
// gives back nearly everything it took, so the next one takes its blocks in address order again,
// as from fresh memory, rather than in the order the last one happened to free them: over a large
// item that order scatters consecutive blocks across megabytes, and every one of them misses the
// caches. A thread keeps its pages while it runs.
constexpr size_t kPagedBytes = 1024;
constexpr size_t kPageBytes = 64 * 1024;
constexpr size_t kPagedClasses = kPagedBytes / kPoolGranule;
// Pages are cut from chunks of this many, taken from the general allocator one at a time: an aligned
// allocation of a page alone would leave an unaligned fragment beside every page.
constexpr size_t kPagesPerChunk = 16;

struct Page {
  FreeBlock* free;  // blocks given back since the page last started again
  char* bump;       // the first block not handed out since then
  char* end;        // past the page's last whole block
  Page* next;       // in the class's list of pages with room
  Page* chain;      // in the list of all the thread's pages, the latest first
  Page* chunk;      // the first page of its chunk, which holds the chunk's allocation
  uint32_t used;    // blocks handed out and not given back
  uint32_t owner;   // the id of the thread whose pool the page belongs to
  uint32_t block;   // the class's block size
  bool listed;      // the class's current page, or in its list of pages with room
  bool pinned;      // (first pages) a page of the chunk holds blocks in use as the thread ends
};
constexpr size_t kPageHeader = 64;
static_assert(sizeof(Page) <= kPageHeader && kPageHeader % kPoolGranule == 0);

// Trivially destructible, so that blocks freed while other thread-local objects are destroyed still
// find their pages and lists; what the lists hold when a thread ends stays allocated, and so do the
// pages that still hold blocks in use. A block that another thread's page holds joins this thread's
// list of its class (`heads`), as blocks of more than kPagedBytes always do. The chunks of empty
// pages and the large blocks are given back when the thread ends (a thread per invocation would
// otherwise leave megabytes behind each time); large blocks freed after that go straight to the
// general allocator.
struct Pool {
  Page* current[kPagedClasses];
  Page* with_room[kPagedClasses];
  Page* pages;  // all of them, through `chain`
  char* chunk_rest;    // the pages of the latest chunk not handed out yet
  size_t chunk_left;   // how many
  FreeBlock* heads[kPooledBytes / kPoolGranule];
  FreeBlock* large_heads[kLargeClasses];
  size_t kept_large_bytes;
  uint32_t id;  // 0 until the thread makes its first page
  bool large_closed;
};

thread_local Pool pool;

Page* page_of(void* block) {
  return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kPageBytes} - 1));
}

char* first_block(Page* page) { return reinterpret_cast<char*>(page) + kPageHeader; }

// Gives back, when the thread ends, the chunks whose pages hold no block in use. A block taken after
// that (by another thread-local object's destructor) comes from a new chunk, which stays.
struct PagesAtExit {
  ~PagesAtExit() {
    for (Page* page = pool.pages; page; page = page->chain) {
      if (page->used) page->chunk->pinned = true;
    }
    Page* page = pool.pages;
    pool.pages = nullptr;
    pool.chunk_rest = nullptr;
    pool.chunk_left = 0;
    for (size_t c = 0; c < kPagedClasses; ++c) pool.current[c] = pool.with_room[c] = nullptr;
    // A chunk's pages come one after another in the list, its first page last: once that is reached,
    // nothing later in the list lies in the chunk.
    while (page) {
      Page* next = page->chain;
      if (page == page->chunk && !page->pinned) {
        ::operator delete(page, std::align_val_t{kPageBytes});
      } else if (page->used) {
        // Its blocks in use come back to it; it is no one's current page, nor in any list.
        page->listed = true;
      }
      page = next;
    }
  }
};

// A page for blocks of class `c`, the next of the latest chunk.
Page* new_page(size_t c) {
  if (pool.chunk_left == 0) {
    pool.chunk_rest = static_cast<char*>(::operator new(kPagesPerChunk * kPageBytes, std::align_val_t{kPageBytes}));
    pool.chunk_left = kPagesPerChunk;
  }
  auto* page = reinterpret_cast<Page*>(pool.chunk_rest);
  Page* chunk = pool.chunk_left == kPagesPerChunk ? page : pool.pages->chunk;
  pool.chunk_rest += kPageBytes;
  --pool.chunk_left;
  const uint32_t block = static_cast<uint32_t>((c + 1) * kPoolGranule);
  *page = Page{nullptr, first_block(page), nullptr, nullptr, pool.pages, chunk, 0, pool.id, block, true, false};
  page->end = page->bump + (kPageBytes - kPageHeader) / block * block;
  pool.pages = page;
  return page;
}

// A block of `page`, given back or never handed out since the page last started again; null when it
// has none.
void* take_block(Page* page) {
  if (FreeBlock* block = page->free) {
    page->free = block->next;
    ++page->used;
    return block;
  }
  if (page->bump == page->end) return nullptr;
  void* block = page->bump;
  page->bump += page->block;
  ++page->used;
  return block;
}

// The current page of class `c` has no block left: a block of another thread's page, the next page
// with room, or a new one. The current page is let go of only once another is had, so that a failed
// allocation leaves it current (and so listed).
[[gnu::noinline]] void* allocate_paged_slow(size_t c) {
  if (FreeBlock* block = pool.heads[c]) {
    pool.heads[c] = block->next;
    return block;
  }
  Page* page = pool.with_room[c];
  if (page) {
    pool.with_room[c] = page->next;
  } else {
    static std::atomic<uint32_t> threads{0};
    if (pool.id == 0) {
      pool.id = threads.fetch_add(1, std::memory_order_relaxed) + 1;
      thread_local PagesAtExit at_exit;
      (void)at_exit;
    }
    page = new_page(c);
  }
  if (Page* full = pool.current[c]) full->listed = false;  // listed again when a block comes back
  pool.current[c] = page;
  return take_block(page);  // a page with room, or a new one
}

void* allocate_paged(size_t c) {
  if (Page* page = pool.current[c]) {
    if (void* block = take_block(page)) return block;
  }
  return allocate_paged_slow(c);
}

void free_paged(void* block, size_t c) noexcept {
  auto* freed = static_cast<FreeBlock*>(block);
  Page* page = page_of(block);
  if (page->owner != pool.id) {
    freed->next = pool.heads[c];
    pool.heads[c] = freed;
    return;
  }
  if (--page->used == 0) {
    page->free = nullptr;
    page->bump = first_block(page);
  } else {
    freed->next = page->free;
    page->free = freed;
  }
  if (!page->listed) {
    page->listed = true;
    page->next = pool.with_room[c];
    pool.with_room[c] = page;
  }
}

struct LargeBlocksAtExit {
  ~LargeBlocksAtExit() {
    for (FreeBlock*& head : pool.large_heads) {
      while (FreeBlock* block = head) {
        head = block->next;
        ::operator delete(block);
      }
    }
    pool.kept_large_bytes = 0;
    pool.large_closed = true;
  }
};

// Arranges, once per thread, for the large blocks to be given back when it ends.
void keep_large_blocks_until_exit() {
  thread_local LargeBlocksAtExit at_exit;
  (void)at_exit;
}

size_t size_class(size_t bytes) { return (bytes + kPoolGranule - 1) / kPoolGranule - 1; }

// For `bytes` above kPooledBytes: the class and the size of its blocks, or false past the classes.
bool large_class(size_t bytes, unsigned& index, size_t& rounded) {
  const unsigned k = 63 - static_cast<unsigned>(__builtin_clzll(bytes - 1));  // 2^k < bytes <= 2^(k+1)
  const size_t step = size_t{1} << (k - 2);  // a quarter of 2^k
  rounded = (bytes + step - 1) & ~(step - 1);
  index = (k - 14) * kLargeClassesPerDoubling + static_cast<unsigned>(rounded / step) - 5;
  return index < kLargeClasses;
}

}  // namespace

void* pool_allocate(size_t bytes) {
  if (!kPoolAllocator || bytes == 0) return ::operator new(bytes);
  if (bytes > kPooledBytes) {
    unsigned index;
    size_t rounded;
    if (!large_class(bytes, index, rounded)) return ::operator new(bytes);
    FreeBlock*& head = pool.large_heads[index];
    if (FreeBlock* block = head) {
      head = block->next;
      pool.kept_large_bytes -= rounded;
      return block;
    }
    return ::operator new(rounded);
  }
  if (bytes <= kPagedBytes) return allocate_paged(size_class(bytes));
  FreeBlock*& head = pool.heads[size_class(bytes)];
  if (FreeBlock* block = head) {
    head = block->next;
    return block;
  }
  return ::operator new((size_class(bytes) + 1) * kPoolGranule);
}

void pool_free(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (!kPoolAllocator || bytes == 0) {
    ::operator delete(block);
    return;
  }
  FreeBlock** head;
  if (bytes > kPooledBytes) {
    unsigned index;
    size_t rounded;
    if (pool.large_closed || !large_class(bytes, index, rounded) ||
        pool.kept_large_bytes + rounded > kMaxKeptLargeBytes) {
      ::operator delete(block);
      return;
    }
    keep_large_blocks_until_exit();
    pool.kept_large_bytes += rounded;
    head = &pool.large_heads[index];
  } else if (bytes <= kPagedBytes) {
    free_paged(block, size_class(bytes));
    return;
  } else {
    head = &pool.heads[size_class(bytes)];
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = *head;
  *head = freed;
}

}  // namespace detail

void TokenStream::copy_trees(TokenTree* to, const TokenTree* from, size_t n) noexcept {
  // Tree by tree rather than one `memcpy`: most runs are a few trees long, and a fixed-size copy is
  // a few moves.
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(from + i), sizeof(TokenTree));
    if (const Group* g = from[i].as_group(); g && g->stream().rep_) ++g->stream().rep_->owners;
  }
}

TokenStream::Rep* TokenStream::allocate(size_t capacity) {
  static_assert(sizeof(Rep) % alignof(TokenTree) == 0, "the trees follow the header, aligned");
  return new (detail::pool_allocate(sizeof(Rep) + capacity * sizeof(TokenTree))) Rep{1, 0, capacity};
}

void TokenStream::deallocate(Rep* rep) noexcept {
  detail::pool_free(rep, sizeof(Rep) + rep->capacity * sizeof(TokenTree));
}

template <class Write>
void TokenStream::regrow(size_t capacity, size_t n, Write&& write) {
  Rep* old = rep_;
  const size_t size = old ? old->size : 0;
  Rep* rep = allocate(capacity);  // the one step that may throw
  write(rep->trees() + size);
  if (old && old->owners == 1) {
    if (size) {
      std::memcpy(static_cast<void*>(rep->trees()), static_cast<const void*>(old->trees()), size * sizeof(TokenTree));
    }
    deallocate(old);
  } else if (old) {
    copy_trees(rep->trees(), old->trees(), size);
    --old->owners;  // shared, so never the last
  }
  rep->size = size + n;
  rep_ = rep;
}

template <class Write>
void TokenStream::write_at_end(size_t n, Write&& write) {
  if (Rep* rep = rep_; rep && rep->owners == 1 && rep->capacity - rep->size >= n) {
    write(rep->trees() + rep->size);
    rep->size += n;
    return;
  }
  // A stream's first block holds four trees: most streams are built tree by tree, and blocks for one
  // and then two trees would each be copied and freed on the way.
  constexpr size_t kFirstCapacity = 4;
  const size_t size = this->size();
  regrow(std::max(size + std::max(size, n), kFirstCapacity), n, write);
}

TokenStream::TokenStream(std::initializer_list<TokenTree> trees) {
  regrow(trees.size(), trees.size(), [&](TokenTree* at) { copy_trees(at, trees.begin(), trees.size()); });
}

namespace {

// Last first: a stream is mostly read front to back just before it is let go (the encoder's walk),
// so its last trees, and the groups in them, are the likeliest still in the cache.
void destroy_trees(TokenTree* trees, size_t n) noexcept {
  for (size_t i = n; i-- > 0;) trees[i].~TokenTree();
}

}  // namespace

void TokenStream::destroy(Rep* rep) noexcept {
  destroy_trees(rep->trees(), rep->size);
  deallocate(rep);
}

void TokenStream::erase_front(size_t n) {
  if (n == 0) return;
  if (n > size()) throw std::out_of_range("TokenStream::erase_front past the end");
  Rep& rep = own();
  TokenTree* trees = rep.trees();
  destroy_trees(trees, n);
  const size_t rest = rep.size - n;
  if (rest) std::memmove(static_cast<void*>(trees), static_cast<const void*>(trees + n), rest * sizeof(TokenTree));
  rep.size = rest;
}

void TokenStream::push_slow(TokenTree&& tree) {
  write_at_end(1, [&](TokenTree* at) { move_tree(at, tree); });
}

void TokenStream::push(const TokenTree& tree) {
  write_at_end(1, [&](TokenTree* at) { copy_trees(at, &tree, 1); });
}

TokenStream::Rep& TokenStream::own_slow() {
  // A new stream gets an empty block; a shared one copies its trees, with no spare room.
  regrow(size(), 0, [](TokenTree*) {});
  return *rep_;
}

void TokenStream::extend(const TokenStream& other) {
  if (other.empty()) return;
  // An empty stream shares the other's storage until one side changes, unless it has reserved room
  // for it: it is being built, and the trees that come next would copy them anyway.
  const bool room = rep_ && rep_->owners == 1 && rep_->capacity >= other.size();
  if (empty() && !room) {
    *this = other;
    return;
  }
  append(other.begin(), other.end());
}

void TokenStream::append(const TokenTree* begin, const TokenTree* end) {
  if (begin == end) return;
  const size_t n = static_cast<size_t>(end - begin);
  write_at_end(n, [&](TokenTree* at) { copy_trees(at, begin, n); });
}

void TokenStream::reserve(size_t n) {
  // Geometric: builders reserve before every piece they append, so an exact reservation would copy
  // the whole stream each time.
  const size_t capacity = own_capacity();
  if (n > capacity) {
    regrow(std::max(n, 2 * capacity), 0, [](TokenTree*) {});
  } else {
    own();
  }
}

void TokenStream::reserve_like_first(size_t first, size_t count, size_t between) {
  if (count < kLongList) return;
  const size_t n = size() + (count - 1) * (size() - first + between);
  if (n > own_capacity()) {
    regrow(n + n / 16, 0, [](TokenTree*) {});
  } else {
    own();
  }
}

TokenTree& TokenStream::at_mut(size_t i) { return own().trees()[i]; }

bool TokenStream::operator==(const TokenStream& other) const {
  if (rep_ == other.rep_) return true;
  if (size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    if (!((*this)[i] == other[i])) return false;
  }
  return true;
}

// ---- TokenTree -------------------------------------------------------------------------------------

bool TokenTree::is_punct(char ch) const {
  const Punct* p = as_punct();
  return p && p->as_char() == ch;
}

bool TokenTree::is_ident(std::string_view written) const {
  const Ident* i = as_ident();
  return i && *i == written;
}

void TokenTree::set_origin(uint32_t origin) {
  switch (kind()) {
    case Kind::Group: group_.set_origin(origin); break;
    case Kind::Ident: ident_.set_origin(origin); break;
    case Kind::Punct: punct_.set_origin(origin); break;
    default: literal_.set_origin(origin); break;
  }
}

void TokenTree::set_span(Span span) {
  switch (kind()) {
    case Kind::Group: group_.set_span(span); break;
    case Kind::Ident: ident_.set_span(span); break;
    case Kind::Punct: punct_.set_span(span); break;
    default: literal_.set_span(span); break;
  }
}

}  // namespace syntax
