// The token model: the trees that the compiler hands to a macro and takes back. Every layer of the
// engine reads and writes these. Copies are cheap: texts are interned per thread and streams are
// shared copy-on-write vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "syntax/span.h"

namespace syntax {

namespace detail {
// Every interned text follows a header of eight bytes: its keyword code (one byte, then three of
// padding), then its length (four bytes). The empty text, the same for every thread, is this: no
// keyword, the length 0, then the text's terminating zero.
alignas(4) inline constexpr char kEmptyText[12] = {};
inline constexpr size_t kSymbolHeader = 8;
inline std::string_view interned_text(const char* text) {
  uint32_t size;
  std::memcpy(&size, text - sizeof size, sizeof size);
  return {text, size};
}
// The keyword code of `text` (see `Symbol::keyword`), looked up without interning it.
uint8_t keyword_code(std::string_view text);
}  // namespace detail

// An interned text. Equal texts interned on one thread share one address, so comparing two symbols
// compares two pointers. Symbols live as long as their thread. The text lies in the thread's
// arena, after its keyword code and its length.
class Symbol {
 public:
  constexpr Symbol() : text_(detail::kEmptyText + detail::kSymbolHeader) {}
  explicit Symbol(std::string_view text);
  std::string_view str() const { return detail::interned_text(text_); }
  // For the spelling of a keyword of syntax/token_kind.def, one more than its row in that table
  // (its `Tok`, syntax/parse.h); 0 for any other text. Set once, when the text is first interned, so
  // that the parser tells keywords apart by one byte rather than by their texts.
  uint8_t keyword() const { return static_cast<uint8_t>(text_[-static_cast<ptrdiff_t>(detail::kSymbolHeader)]); }
  bool operator==(const Symbol& other) const { return text_ == other.text_; }
  bool operator==(std::string_view other) const { return str() == other; }

 private:
  const char* text_;
};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// Marks a token that came unchanged from the macro's input, so the bridge can hand the compiler its
// original tree. Any change to the token (a new span, a new stream) drops the mark. Origins with
// `kTemplateOrigin` set mark instead a tree copied unchanged from a compiled template's literal run
// (syntax/quote.h), whose text the bridge has printed once; all below it are input tree indices.
inline constexpr uint32_t kNoOrigin = UINT32_MAX;
inline constexpr uint32_t kTemplateOrigin = 1u << 31;
inline constexpr bool is_input_origin(uint32_t origin) { return origin < kTemplateOrigin; }

class TokenStream;

namespace detail {
// The kind of a token tree. Each of the four kinds keeps it as its first member, so that a tree (a
// union of the four) reads its kind from whichever one it holds, in what would otherwise be padding:
// a tree takes 24 bytes, not the 32 of a variant's separate index.
enum class TreeKind : uint8_t { Group, Ident, Punct, Literal };
}  // namespace detail

class Ident {
 public:
  // `text` must be a valid identifier; a leading `r#` makes it raw. Anything else is an `Abort`
  // whose message names the text.
  Ident(std::string_view text, Span span);
  static Ident raw(std::string_view text, Span span);

  std::string_view text() const { return sym_.str(); }  // without `r#`
  Symbol symbol() const { return sym_; }
  bool is_raw() const { return raw_; }
  std::string to_string() const;  // with `r#` when raw
  Span span() const { return span_; }
  void set_span(Span span) {
    span_ = span;
    origin_ = kNoOrigin;
  }
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }

  // Same text and rawness; spans are ignored.
  bool operator==(const Ident& other) const { return sym_ == other.sym_ && raw_ == other.raw_; }
  // Compares the text as written, `r#` included.
  bool operator==(std::string_view written) const;

 private:
  struct Unchecked {};
  Ident(Unchecked, Symbol sym, bool raw, Span span) : raw_(raw), span_(span), sym_(sym) {}
  friend Ident make_unchecked_ident(Symbol, bool, Span);
  friend class TokenTree;
  detail::TreeKind kind_ = detail::TreeKind::Ident;
  bool raw_ = false;
  Span span_;
  uint32_t origin_ = kNoOrigin;
  Symbol sym_;
};

// Only for the lexer and the bridge decoder, which have checked the text already.
Ident make_unchecked_ident(Symbol text, bool raw, Span span);

class Punct {
 public:
  // `ch` must be one of the compiler's punctuation characters (`=<>!~+-*/%^&|@.,;:#$?'`).
  Punct(char ch, Spacing spacing, Span span = Span::call_site());
  char as_char() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  Span span() const { return span_; }
  void set_span(Span span) {
    span_ = span;
    origin_ = kNoOrigin;
  }
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }
  bool operator==(const Punct& o) const { return ch_ == o.ch_ && spacing_ == o.spacing_; }

 private:
  friend class TokenTree;
  detail::TreeKind kind_ = detail::TreeKind::Punct;
  char ch_;
  Spacing spacing_;
  Span span_;
  uint32_t origin_ = kNoOrigin;
};

class Literal {
 public:
  // A literal from its source text (`"a\n"`, `0x1Fu8`, `b'x'`, `r#"..."#`); the text is trusted to
  // be one literal token, as the lexer and the compiler produce it.
  static Literal from_source(std::string_view text, Span span = Span::call_site());
  // A string literal whose value is `value` (UTF-8), escaped as a Rust string literal needs.
  static Literal string(std::string_view value, Span span = Span::call_site());
  // A byte string literal holding exactly `bytes`.
  static Literal byte_string(std::span<const uint8_t> bytes, Span span = Span::call_site());
  static Literal character(char32_t ch, Span span = Span::call_site());
  // Integers: `3`, `-3`, or with a suffix such as `3u32`, `3usize`.
  static Literal int_unsuffixed(int64_t value, Span span = Span::call_site());
  static Literal uint_unsuffixed(uint64_t value, Span span = Span::call_site());
  static Literal int_suffixed(int64_t value, std::string_view suffix, Span span = Span::call_site());
  static Literal uint_suffixed(uint64_t value, std::string_view suffix, Span span = Span::call_site());
  static Literal u32_suffixed(uint32_t v, Span span = Span::call_site()) { return uint_suffixed(v, "u32", span); }
  static Literal usize_suffixed(uint64_t v, Span span = Span::call_site()) { return uint_suffixed(v, "usize", span); }
  static Literal u8_suffixed(uint8_t v, Span span = Span::call_site()) { return uint_suffixed(v, "u8", span); }

  std::string_view text() const { return sym_.str(); }
  Span span() const { return span_; }
  void set_span(Span span) {
    span_ = span;
    origin_ = kNoOrigin;
  }
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }
  bool operator==(const Literal& o) const { return sym_ == o.sym_; }

 private:
  Literal(Symbol sym, Span span) : span_(span), sym_(sym) {}
  friend class TokenTree;
  detail::TreeKind kind_ = detail::TreeKind::Literal;
  Span span_;
  uint32_t origin_ = kNoOrigin;
  Symbol sym_;
};

class TokenTree;

namespace detail {

// Storage of token streams and syntax nodes: blocks of up to 16 kB come from pages and free lists
// kept per thread (a block freed on another thread joins that thread's lists), because an expansion
// allocates and frees a few hundred small vectors and control blocks, and the general allocator's
// slow paths took a fifth of its time; larger blocks too, up to 32 MB of them per thread, so that a
// large output's storage is not faulted in afresh for every expansion. Builds with
// AddressSanitizer use the general allocator, so that it sees every block.
#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_POOL_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_POOL_ALLOCATOR 0
#endif
#endif
#ifndef KORVEX_POOL_ALLOCATOR
#define KORVEX_POOL_ALLOCATOR 1
#endif
inline constexpr bool kPoolAllocator = KORVEX_POOL_ALLOCATOR;
void* pool_allocate(size_t bytes);
void pool_free(void* block, size_t bytes) noexcept;

}  // namespace detail

// An ordered sequence of token trees. Copying shares the storage; the first change after a copy
// takes a private copy. The storage's count of owners is a plain integer: like the symbols they
// hold, streams belong to the thread that made them, and two threads never share one.
class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(std::initializer_list<TokenTree> trees);
  TokenStream(const TokenStream& other) noexcept : rep_(other.rep_) {
    if (rep_) ++rep_->owners;
  }
  TokenStream(TokenStream&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  // The other stream may live inside this one's trees: it is read before this one lets go.
  TokenStream& operator=(const TokenStream& other) noexcept {
    Rep* rep = other.rep_;
    if (rep) ++rep->owners;
    release();
    rep_ = rep;
    return *this;
  }
  TokenStream& operator=(TokenStream&& other) noexcept {
    Rep* rep = other.rep_;
    other.rep_ = nullptr;
    release();
    rep_ = rep;
    return *this;
  }
  ~TokenStream() { release(); }

  bool empty() const;
  size_t size() const;
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;
  const TokenTree& front() const;
  const TokenTree& back() const;

  // Inline while the block has room; the rest in `push_slow`.
  inline void push(TokenTree&& tree);
  void push(const TokenTree& tree);
  void extend(const TokenStream& other);
  // Copies the trees `[begin, end)` of another stream, or of this one, in, never sharing storage.
  void append(const TokenTree* begin, const TokenTree* end);
  // Room for at least `n` trees; grows geometrically, so repeated calls stay linear.
  void reserve(size_t n);
  // Called after the first of `count` like elements, written from tree `first` on: room for the
  // other `count - 1` at once, each after `between` trees, and a sixteenth more (an estimate a little
  // short would otherwise double the stream at its end), rather than doubling the stream and copying
  // it on the way. A list of fewer than kLongList elements is left to the stream's own growth.
  void reserve_like_first(size_t first, size_t count, size_t between);
  static constexpr size_t kLongList = 16;
  // Mutable access to one tree (takes a private copy first when shared).
  TokenTree& at_mut(size_t i);
  // Drops the first `n` trees (at most all of them); the storage stays for the trees that follow.
  void erase_front(size_t n);
  void clear() {
    release();
    rep_ = nullptr;
  }

  // Same trees in the same order; spans are ignored.
  bool operator==(const TokenStream& other) const;

 private:
  // One block from the pool holds the count of owners, the size, the capacity and then the trees.
  // Trees change blocks as plain bytes: no tree holds its own address, and a group holds only a
  // counted pointer to its stream's block, so the bytes moved are the same tree, and the bytes copied
  // are a copy once each group's block counts one more owner. Growing, copying and appending thus cost
  // a block copy, not a constructor and a destructor per tree.
  struct Rep {
    size_t owners;
    size_t size;
    size_t capacity;
    TokenTree* trees() { return reinterpret_cast<TokenTree*>(this + 1); }
  };
  static Rep* allocate(size_t capacity);
  static void deallocate(Rep* rep) noexcept;
  void release() noexcept {
    if (rep_ && --rep_->owners == 0) destroy(rep_);
  }
  static void destroy(Rep* rep) noexcept;
  // Copies the bytes of `n` trees into uninitialized storage and counts the new owners.
  static void copy_trees(TokenTree* to, const TokenTree* from, size_t n) noexcept;
  // Moves the bytes of `tree` into uninitialized storage at `at`; a group left behind lets go of
  // nothing.
  static inline void move_tree(TokenTree* at, TokenTree& tree) noexcept;
  Rep& own() {
    if (rep_ && rep_->owners == 1) return *rep_;
    return own_slow();
  }
  Rep& own_slow();
  // The trees this stream holds room for without a new block (a shared block has none to spare).
  size_t own_capacity() const { return rep_ && rep_->owners == 1 ? rep_->capacity : size(); }
  void push_slow(TokenTree&& tree);
  // Gives this stream a private block of `capacity` trees holding its trees and, after them, the `n`
  // trees that `write` constructs at the address it is given. `write` runs before the old block is let
  // go, so it may read trees from it.
  template <class Write>
  void regrow(size_t capacity, size_t n, Write&& write);
  // Appends the `n` trees that `write` constructs, growing geometrically.
  template <class Write>
  void write_at_end(size_t n, Write&& write);
  Rep* rep_ = nullptr;
};

class Group {
 public:
  Group(Delimiter delimiter, TokenStream stream, Span span = Span::call_site())
      : delimiter_(delimiter), span_(span), stream_(std::move(stream)) {}
  Delimiter delimiter() const { return delimiter_; }
  const TokenStream& stream() const { return stream_; }
  // The span of both delimiters.
  Span span() const { return span_; }
  void set_span(Span span) {
    span_ = span;
    origin_ = kNoOrigin;
  }
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }
  bool operator==(const Group& o) const { return delimiter_ == o.delimiter_ && stream_ == o.stream_; }

 private:
  friend class TokenTree;
  detail::TreeKind kind_ = detail::TreeKind::Group;
  Delimiter delimiter_;
  Span span_;
  uint32_t origin_ = kNoOrigin;
  // Last, so that a copy assigned from a group inside this one's own stream reads the other members
  // before the stream lets go of it.
  TokenStream stream_;
};

class TokenTree {
 public:
  using Kind = detail::TreeKind;

  TokenTree(Group g) : group_(std::move(g)) {}
  TokenTree(Ident i) : ident_(i) {}
  TokenTree(Punct p) : punct_(p) {}
  TokenTree(Literal l) : literal_(l) {}
  // Copies and moves switch on the kind inline (streams copy trees by the thousand); only a group
  // holds anything beyond plain bytes.
  TokenTree(const TokenTree& o) { construct(o); }
  TokenTree(TokenTree&& o) noexcept { construct(std::move(o)); }
  // Either side may live inside the other's stream: the source is taken before this tree lets go of
  // what it holds.
  TokenTree& operator=(const TokenTree& o) {
    if (this == &o) return *this;
    if (!is_group()) {
      construct(o);
      return *this;
    }
    TokenTree taken(o);
    destroy();
    construct(std::move(taken));
    return *this;
  }
  TokenTree& operator=(TokenTree&& o) noexcept {
    if (this == &o) return *this;
    if (!is_group()) {
      construct(std::move(o));
      return *this;
    }
    TokenTree taken(std::move(o));
    destroy();
    construct(std::move(taken));
    return *this;
  }
  ~TokenTree() { destroy(); }

  // Every kind keeps its kind first: reading it through any one of them is reading the common
  // initial sequence of the union's members.
  Kind kind() const { return punct_.kind_; }
  bool is_group() const { return kind() == Kind::Group; }
  bool is_ident() const { return kind() == Kind::Ident; }
  bool is_punct() const { return kind() == Kind::Punct; }
  bool is_literal() const { return kind() == Kind::Literal; }
  const Group& group() const { return is_group() ? group_ : wrong_kind<Group>(); }
  const Ident& ident() const { return is_ident() ? ident_ : wrong_kind<Ident>(); }
  const Punct& punct() const { return is_punct() ? punct_ : wrong_kind<Punct>(); }
  const Literal& literal() const { return is_literal() ? literal_ : wrong_kind<Literal>(); }
  const Group* as_group() const { return is_group() ? &group_ : nullptr; }
  const Ident* as_ident() const { return is_ident() ? &ident_ : nullptr; }
  const Punct* as_punct() const { return is_punct() ? &punct_ : nullptr; }
  const Literal* as_literal() const { return is_literal() ? &literal_ : nullptr; }
  // True for punctuation `ch`, and for an identifier written `text` (raw prefix included).
  bool is_punct(char ch) const;
  bool is_ident(std::string_view written) const;

  inline Span span() const;
  // For a group, only its delimiters move; the trees inside keep their spans.
  void set_span(Span span);
  inline uint32_t origin() const;
  void set_origin(uint32_t origin);

  bool operator==(const TokenTree& o) const {
    if (kind() != o.kind()) return false;
    switch (kind()) {
      case Kind::Group: return group_ == o.group_;
      case Kind::Ident: return ident_ == o.ident_;
      case Kind::Punct: return punct_ == o.punct_;
      default: return literal_ == o.literal_;
    }
  }

 private:
  // Begins the lifetime of the member that `o` holds; this tree holds nothing before.
  void construct(const TokenTree& o) {
    switch (o.kind()) {
      case Kind::Group: new (&group_) Group(o.group_); break;
      case Kind::Ident: new (&ident_) Ident(o.ident_); break;
      case Kind::Punct: new (&punct_) Punct(o.punct_); break;
      default: new (&literal_) Literal(o.literal_); break;
    }
  }
  void construct(TokenTree&& o) noexcept {
    switch (o.kind()) {
      case Kind::Group: new (&group_) Group(std::move(o.group_)); break;
      case Kind::Ident: new (&ident_) Ident(o.ident_); break;
      case Kind::Punct: new (&punct_) Punct(o.punct_); break;
      default: new (&literal_) Literal(o.literal_); break;
    }
  }
  void destroy() noexcept {
    if (is_group()) group_.~Group();
  }
  // A tree asked for a kind it does not hold: throws what `std::get` on a variant would.
  template <class T>
  [[noreturn]] static const T& wrong_kind() {
    throw std::bad_variant_access();
  }
  union {
    Group group_;
    Ident ident_;
    Punct punct_;
    Literal literal_;
  };
};

static_assert(sizeof(TokenTree) == 24);
static_assert(std::is_standard_layout_v<Group> && std::is_standard_layout_v<Ident> &&
              std::is_standard_layout_v<Punct> && std::is_standard_layout_v<Literal>);
static_assert(std::is_trivially_copyable_v<Ident> && std::is_trivially_copyable_v<Punct> &&
              std::is_trivially_copyable_v<Literal>);

inline Span TokenTree::span() const {
  switch (kind()) {
    case Kind::Group: return group_.span();
    case Kind::Ident: return ident_.span();
    case Kind::Punct: return punct_.span();
    default: return literal_.span();
  }
}

inline uint32_t TokenTree::origin() const {
  switch (kind()) {
    case Kind::Group: return group_.origin();
    case Kind::Ident: return ident_.origin();
    case Kind::Punct: return punct_.origin();
    default: return literal_.origin();
  }
}

inline void TokenStream::move_tree(TokenTree* at, TokenTree& tree) noexcept {
  std::memcpy(static_cast<void*>(at), static_cast<const void*>(&tree), sizeof(TokenTree));
  if (const Group* g = tree.as_group()) const_cast<TokenStream&>(g->stream()).rep_ = nullptr;
}

inline void TokenStream::push(TokenTree&& tree) {
  Rep* rep = rep_;
  if (!rep || rep->owners != 1 || rep->size == rep->capacity) return push_slow(std::move(tree));
  move_tree(rep->trees() + rep->size, tree);
  ++rep->size;
}

inline bool TokenStream::empty() const { return !rep_ || rep_->size == 0; }
inline size_t TokenStream::size() const { return rep_ ? rep_->size : 0; }
inline const TokenTree& TokenStream::operator[](size_t i) const { return rep_->trees()[i]; }
inline const TokenTree& TokenStream::front() const { return rep_->trees()[0]; }
inline const TokenTree& TokenStream::back() const { return rep_->trees()[rep_->size - 1]; }
inline const TokenTree* TokenStream::begin() const { return rep_ ? rep_->trees() : nullptr; }
inline const TokenTree* TokenStream::end() const { return rep_ ? rep_->trees() + rep_->size : nullptr; }

// Checks whether `text` (no `r#` prefix) may be an identifier: XID_Start or `_` first, then
// XID_Continue. `_` alone is an identifier; as a raw identifier it and `crate`, `self`, `super`,
// `Self` are not.
bool is_valid_ident_text(std::string_view text, bool raw);

}  // namespace syntax
