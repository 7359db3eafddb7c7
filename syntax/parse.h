// The parse infrastructure of the syntax trees: token kinds, token values kept by nodes, a cheap
// copyable cursor over a token stream, the `ParseStream` with peeking, forks, group sub-streams,
// `Lookahead` and a nesting-depth limit, and `parse_all`. Every node parser builds on this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/error.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/pool.h"
#include "syntax/token.h"

// How a node is written (see ty.h / ty.cpp for the pattern):
//   - A struct per syntax form with every token in source order: `Token<Tok::Fn> fn_token`, `Paren
//     paren`, `Box<Type> elem` for recursion, `Punctuated<T, Token<Tok::Comma>>` for lists,
//     `Optional` for optional parts. A sum node is `struct X { OneOf<...> value; }` with a comment
//     naming each alternative and an example; a `TokenStream` alternative is its Verbatim. (`OneOf`
//     and `Optional` stand in for `std::variant` and `std::optional`, which cost several times more
//     to compile over this many node types.)
//   - `static X parse(ParseStream& input)` parses the usual form (`input.parse<X>()` calls it); other
//     forms are named functions (`Type::parse_without_plus`). Recursive parsers start with
//     `ParseStream::DepthGuard guard(input);`. Groups: `Paren p = input.parenthesized([&](ParseStream&
//     content) { ... });` (leftovers are "unexpected token"). Choices go through a `Lookahead` so that
//     the error lists what was expected; plain failures use `input.expected("type")`.
//   - `void to_tokens(TokenStream& out) const` prints the stored tokens (lossless for parsed nodes) and
//     canonical tokens where an optional one is absent but needed.
//   - Every node is entered in syntax/gen/nodes.table; `python3 syntax/gen/gen_visit.py` regenerates
//     the visitor, rewriter and equality (its `--check` runs with the tests).

namespace syntax {

// ---- Token kinds -----------------------------------------------------------------------------------

enum class Tok : uint8_t {
#define KORVEX_TOKEN_CLASS(name, display) name,
#define KORVEX_KEYWORD(name, spelling, reserved) name,
#define KORVEX_PUNCT(name, spelling) name,
#include "syntax/token_kind.def"
};

namespace detail {

enum class TokGroup : uint8_t { Class, Keyword, Punct };

struct TokInfo {
  TokGroup group;
  std::string_view spelling;  // empty for classes
  std::string_view display;   // as messages name it: "identifier", "`fn`", "`::`"
  bool reserved;              // keywords that are never identifiers
};

inline constexpr TokInfo kTokInfo[] = {
#define KORVEX_TOKEN_CLASS(name, display) {TokGroup::Class, "", display, false},
#define KORVEX_KEYWORD(name, spelling, reserved) {TokGroup::Keyword, spelling, "`" spelling "`", reserved},
#define KORVEX_PUNCT(name, spelling) {TokGroup::Punct, spelling, "`" spelling "`", false},
#include "syntax/token_kind.def"
};

}  // namespace detail

constexpr std::string_view tok_spelling(Tok t) { return detail::kTokInfo[static_cast<size_t>(t)].spelling; }
constexpr std::string_view tok_display(Tok t) { return detail::kTokInfo[static_cast<size_t>(t)].display; }
constexpr bool tok_is_keyword(Tok t) {
  return detail::kTokInfo[static_cast<size_t>(t)].group == detail::TokGroup::Keyword;
}
constexpr bool tok_is_punct(Tok t) {
  return detail::kTokInfo[static_cast<size_t>(t)].group == detail::TokGroup::Punct;
}
namespace detail {
// Whether a keyword code (`Symbol::keyword`) names a reserved keyword.
inline bool is_reserved_code(uint8_t code) { return code != 0 && kTokInfo[code - 1].reserved; }
}  // namespace detail
// True for the text of a reserved keyword (`fn`, `self`, `_`): such an identifier is no `Ident` node.
inline bool is_reserved_keyword(std::string_view text) { return detail::is_reserved_code(detail::keyword_code(text)); }
// The same for an interned text, read from its keyword code.
inline bool is_reserved_keyword(Symbol symbol) { return detail::is_reserved_code(symbol.keyword()); }
// The keyword code (`Symbol::keyword`) of the keyword `t`'s spelling.
constexpr uint8_t tok_keyword_code(Tok t) { return static_cast<uint8_t>(static_cast<uint8_t>(t) + 1); }
// True when `ident` is the keyword `t`, not raw.
inline bool is_keyword(const Ident& ident, Tok t) {
  return !ident.is_raw() && ident.symbol().keyword() == tok_keyword_code(t);
}
// The multi-character punctuation spellings, longest first (for matching characters greedily).
const std::vector<std::string_view>& multi_char_punctuation();

// ---- Token values kept by nodes --------------------------------------------------------------------

class ParseStream;

namespace detail {
// What `Token<K>::parse` calls (the stream is incomplete here).
Ident parse_keyword_token(ParseStream& input, std::string_view spelling);
// Points `out[i]` at the source tokens of punctuation `spelling` (they live as long as the stream).
void parse_punct_token(ParseStream& input, std::string_view spelling, const Punct** out);

template <size_t N, size_t... I>
std::array<Punct, N> make_puncts(std::string_view spelling, Span span, std::index_sequence<I...>) {
  return {Punct(spelling[I], I + 1 < N ? Spacing::Joint : Spacing::Alone, span)...};
}
}  // namespace detail

// A keyword or punctuation token as written: `Token<Tok::Fn>`, `Token<Tok::PathSep>`. A parsed token
// keeps its source tokens (spans, spacing, origin) so that printing gives them back; a constructed one
// has the canonical form at the given span. Tokens are equal whenever their kinds are.
template <Tok K>
struct Token;

template <Tok K>
  requires(tok_is_keyword(K))
struct Token<K> {
  static constexpr Tok kind = K;
  Ident ident = Ident(tok_spelling(K), Span::call_site());

  Token() = default;
  explicit Token(Span span) : ident(tok_spelling(K), span) {}
  explicit Token(Ident written) : ident(std::move(written)) {}
  Span span() const { return ident.span(); }
  void to_tokens(TokenStream& out) const { out.push(ident); }
  static Token parse(ParseStream& input) { return Token(detail::parse_keyword_token(input, tok_spelling(K))); }
};

template <Tok K>
  requires(tok_is_punct(K))
struct Token<K> {
  static constexpr Tok kind = K;
  static constexpr size_t kLength = tok_spelling(K).size();
  std::array<Punct, kLength> chars;

  Token() : Token(Span::call_site()) {}
  explicit Token(Span span)
      : chars(detail::make_puncts<kLength>(tok_spelling(K), span, std::make_index_sequence<kLength>())) {}
  explicit Token(const std::array<Punct, kLength>& written) : chars(written) {}
  Span span() const { return chars[0].span(); }
  void to_tokens(TokenStream& out) const {
    for (const Punct& p : chars) out.push(p);
  }
  static Token parse(ParseStream& input) {
    const Punct* written[kLength];
    detail::parse_punct_token(input, tok_spelling(K), written);
    return Token(copy_puncts(written, std::make_index_sequence<kLength>()));
  }

 private:
  // The parsed characters, copied as they are (a default token would build canonical ones first).
  template <size_t... I>
  static std::array<Punct, kLength> copy_puncts(const Punct* const* written, std::index_sequence<I...>) {
    return {*written[I]...};
  }
};

template <Tok K>
constexpr bool operator==(const Token<K>&, const Token<K>&) {
  return true;
}

// The delimiters of a group: one span for both, as the token model keeps it.
template <Delimiter D>
struct Delim {
  Span span = Span::call_site();
  // Appends `D`-delimited group holding what `inner` writes.
  template <class F>
  void surround(TokenStream& out, F&& inner) const {
    TokenStream content;
    inner(content);
    out.push(Group(D, std::move(content), span));
  }
};
template <Delimiter D>
constexpr bool operator==(const Delim<D>&, const Delim<D>&) {
  return true;
}
using Paren = Delim<Delimiter::Parenthesis>;
using Bracket = Delim<Delimiter::Bracket>;
using Brace = Delim<Delimiter::Brace>;
using NoneGroup = Delim<Delimiter::None>;

// A lifetime or label: `'a`, `'static`, `'_`: a joint `'` and an identifier.
struct Lifetime {
  Punct apostrophe = Punct('\'', Spacing::Joint);
  Ident ident;

  Lifetime(std::string_view name, Span span);  // `name` without the `'`: `Lifetime("a", span)`
  Lifetime(Punct apostrophe_token, Ident name) : apostrophe(apostrophe_token), ident(std::move(name)) {}
  Span span() const { return apostrophe.span(); }
  void to_tokens(TokenStream& out) const;
  static Lifetime parse(ParseStream& input);
};

template <class T, class Sum>
inline constexpr bool kIsAlternative = false;
template <class T, class... Alternatives>
inline constexpr bool kIsAlternative<T, OneOf<Alternatives...>> = (std::is_same_v<T, Alternatives> || ...);

// What the converting constructor of a sum node (a struct over `OneOf` named `value`) takes:
// one of its alternatives, exactly. A test this plain keeps overload resolution cheap: every call of
// an overloaded function (each `==` of the structural equality among them) asks it of every node
// type that a parameter names.
//
// A sum node's copy assignment copies, then moves the copy in, as `OneOf`'s own does.
template <class T, class Node>
concept AlternativeOf = kIsAlternative<std::remove_cvref_t<T>, decltype(std::declval<Node&>().value)>;

// An owning pointer with value semantics, for recursive nodes (`Box<Type>`). Copying copies the
// value. The pointee may be an incomplete type where a `Box` is copied or destroyed: the operations
// are captured when the box is made. Never null, except after being moved from. The values live in
// blocks of the thread's token-stream pool (syntax/token.h): a parse makes and drops a box for nearly
// every path segment, pattern and type, and the general allocator's round trip cost several times
// the pool's.
template <class T>
class Box {
 public:
  // A default `T` (for nodes filled in member by member).
  Box() : Box(T()) {}
  Box(T&& value) : ptr_(make(std::move(value))), ops_(&kOps) {}
  Box(const T& value) : ptr_(make(value)), ops_(&kOps) {}
  Box(const Box& other) : ptr_(other.ptr_ ? static_cast<T*>(other.ops_->clone(other.ptr_)) : nullptr), ops_(other.ops_) {}
  Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), ops_(other.ops_) {}
  Box& operator=(const Box& other) {
    if (this != &other) *this = Box(other);
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(ops_, other.ops_);
    return *this;
  }
  ~Box() {
    if (ptr_) ops_->destroy(ptr_);
  }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }

 private:
  struct Ops {
    void* (*clone)(const void*);
    void (*destroy)(void*);
  };
  // A `T` made from `value` in a pool block; the block goes back if making it throws.
  template <class U>
  static T* make(U&& value) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "pool blocks align as `operator new` does");
    void* block = detail::pool_allocate(sizeof(T));
    try {
      return ::new (block) T(std::forward<U>(value));
    } catch (...) {
      detail::pool_free(block, sizeof(T));
      throw;
    }
  }
  static constexpr Ops kOps = {[](const void* p) -> void* { return make(*static_cast<const T*>(p)); },
                               [](void* p) {
                                 static_cast<T*>(p)->~T();
                                 detail::pool_free(p, sizeof(T));
                               }};
  T* ptr_;
  const Ops* ops_;
};

// ---- Cursor ----------------------------------------------------------------------------------------

namespace detail {
// One entry of a flattened token stream: a tree, or the end of a group (or of the whole stream).
struct BufferEntry {
  const TokenTree* tree;  // null at an end
  uint32_t link;          // a group: index of its end; an end: index of its group (UINT32_MAX: outermost)
  Span end_span;          // an end: the span errors at the end of this scope point at
};
}  // namespace detail

// A position in a token stream being parsed. Copying is free; a cursor is valid while the
// `ParseStream` (or `TokenBuffer`) it came from lives. Invisible (`None`) groups are entered
// transparently by `ident`, `punct`, `literal`, `lifetime` and by `group` of a visible delimiter, as
// the compiler's parser does; `group(Delimiter::None)` and `token_tree` see them as groups.
class Cursor {
 public:
  template <class T>
  struct Step {
    const T* token = nullptr;
    const detail::BufferEntry* rest = nullptr;
    const detail::BufferEntry* scope = nullptr;
    explicit operator bool() const { return token != nullptr; }
    Cursor next() const { return Cursor(rest, scope); }
  };
  struct GroupStep;

  Cursor() = default;
  Cursor(const detail::BufferEntry* ptr, const detail::BufferEntry* scope) : ptr_(ptr), scope_(scope) {}

  // No token is left before the end of this cursor's scope.
  bool eof() const;
  Step<Ident> ident() const;
  Step<Punct> punct() const;
  Step<Literal> literal() const;
  std::optional<std::pair<Lifetime, Cursor>> lifetime() const;
  GroupStep group(Delimiter delimiter) const;
  // The next tree; an invisible group is one tree here.
  Step<TokenTree> token_tree() const;
  // The cursor after the next tree (a lifetime counts as one); `*this` at the end.
  Cursor skip() const;
  // The next token's span, or the span of the scope's end when nothing is left.
  Span span() const;
  // The end of this cursor's scope.
  Cursor end() const;
  // The trees from here up to `end` (a later cursor of the same stream).
  TokenStream tokens_until(Cursor end) const;

  bool operator==(const Cursor& other) const { return ptr_ == other.ptr_; }
  const detail::BufferEntry* entry() const { return ptr_; }

 private:
  friend class ParseStream;
  Cursor skip_ends() const;  // past ends of transparently entered groups
  // Also into invisible groups: where the next token is (`scope_` when none is left).
  const detail::BufferEntry* first_token() const {
    const auto* p = ptr_;
    while (p != scope_ && (p->tree == nullptr || is_none_group(*p->tree))) ++p;
    return p;
  }
  Cursor ignore_none() const { return Cursor(first_token(), scope_); }
  // Whether `p` (a `first_token`) opens a lifetime: a joint `'` and, right after it, an identifier.
  bool opens_lifetime(const detail::BufferEntry* p) const {
    if (p == scope_) return false;
    const Punct* quote = p->tree->as_punct();
    if (!quote || quote->as_char() != '\'' || quote->spacing() != Spacing::Joint) return false;
    return p + 1 != scope_ && p[1].tree && p[1].tree->is_ident();
  }
  static bool is_none_group(const TokenTree& tree) {
    return tree.is_group() && tree.group().delimiter() == Delimiter::None;
  }
  const detail::BufferEntry* ptr_ = nullptr;
  const detail::BufferEntry* scope_ = nullptr;
};
static_assert(sizeof(Cursor) == 2 * sizeof(void*), "cursors are copied at every peek");
static_assert(sizeof(detail::BufferEntry) <= 16, "one entry per token tree");

struct Cursor::GroupStep {
  const Group* group = nullptr;
  Cursor inside;  // the group's contents; its end is the scope
  Cursor rest;    // after the group
  explicit operator bool() const { return group != nullptr; }
};

// A token stream flattened for cursors. Holds a share of the stream, so the trees stay put.
class TokenBuffer {
 public:
  // `end_span`: where errors at the end of the stream point.
  explicit TokenBuffer(TokenStream stream, Span end_span = Span::call_site());
  ~TokenBuffer();
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;
  Cursor begin() const;

 private:
  TokenStream stream_;
  std::vector<detail::BufferEntry> entries_;
};

// ---- ParseStream -----------------------------------------------------------------------------------

// How deep parsers may nest before the input is refused. Entering a group counts one level, and so
// does each recursive parser (a type, a generic argument, a bound): `Vec<Vec<T>>` is four levels deep
// at `T`, `[[T]]` also four.
inline constexpr uint32_t kMaxParseDepth = 256;
// Loops that build one node per link (`a + b + c`, `x.f().g()`, `if .. else if ..`) nest the tree
// without nesting the parser, while the printer, the visitors and the destructors recurse through
// it: every `kLinksPerLevel` links count as one more level, so a chain of about 4000 is refused.
inline constexpr uint32_t kLinksPerLevel = 16;

class Lookahead;

// How `ParseStream::parse<T>()` parses a `T`: `T::parse(input)` unless specialized below.
template <class T>
struct Parser {
  static T parse(ParseStream& input) { return T::parse(input); }
};

// The input of a parser: a cursor plus what all cursors of one parse share (the token buffer and the
// nesting depth). Copying a stream is a fork: it moves independently, and `advance_to` moves the
// original to where a successful fork ended.
class ParseStream {
 public:
  explicit ParseStream(TokenStream tokens, Span end_span = Span::call_site());

  Cursor cursor() const { return cursor_; }
  bool is_empty() const { return cursor_.eof(); }
  // The next token's span; at the end, the span of the enclosing group (or of the whole input).
  Span span() const { return cursor_.span(); }
  // An error at the next token, or "unexpected end of input" wording when nothing is left is the
  // caller's choice: this one says exactly `message`.
  Error error(std::string message) const { return Error(span(), std::move(message)); }
  // "expected X" at the next token; "unexpected end of input, expected X" at the end.
  Error expected(std::string_view what) const;

  ParseStream fork() const { return *this; }
  void advance_to(const ParseStream& fork) { cursor_ = fork.cursor_; }
  void advance_to(Cursor cursor) { cursor_ = cursor; }

  // Whether the next token (the one after it, the third one) is of kind `t`. Identifiers exclude
  // reserved keywords; multi-character punctuation needs its characters joint.
  bool peek(Tok t) const { return peek_at(cursor_, t); }
  bool peek2(Tok t) const { return peek_at(cursor_.skip(), t); }
  bool peek3(Tok t) const { return peek_at(cursor_.skip().skip(), t); }
  // The next token is the identifier `text` (weak keywords: `union`, `auto`, ...); raw ones excluded.
  bool peek_ident(std::string_view text) const;
  static bool peek_at(Cursor cursor, Tok t);
  Lookahead lookahead() const;

  template <class T>
  T parse() {
    return Parser<T>::parse(*this);
  }
  // Parses the token `K` if it is next.
  template <Tok K>
  Optional<Token<K>> parse_if() {
    if (!peek(K)) return std::nullopt;
    return Token<K>::parse(*this);
  }
  // Any identifier, keywords included (`Ident` parsing refuses reserved keywords).
  Ident parse_any_ident();
  TokenTree parse_token_tree();
  // All remaining tokens of this scope.
  TokenStream parse_rest();
  // Points `out` at the characters of punctuation `spelling`; "expected `::`" otherwise.
  void parse_punct_chars(std::string_view spelling, const Punct** out);
  Ident parse_keyword(std::string_view spelling);

  // Parses the contents of the next `(...)` / `[...]` / `{...}` with `inner(content)`; tokens that
  // `inner` leaves are "unexpected token". Invisible groups around the group are entered.
  template <class F>
  Paren parenthesized(F&& inner) {
    return Paren{in_group(Delimiter::Parenthesis, inner)};
  }
  template <class F>
  Bracket bracketed(F&& inner) {
    return Bracket{in_group(Delimiter::Bracket, inner)};
  }
  template <class F>
  Brace braced(F&& inner) {
    return Brace{in_group(Delimiter::Brace, inner)};
  }
  // The same for an invisible group that is next (not entered transparently here).
  template <class F>
  NoneGroup none_grouped(F&& inner) {
    return NoneGroup{in_group(Delimiter::None, inner)};
  }

  // "unexpected token" unless the stream is empty.
  void expect_end() const;

  // Counts one level of nesting while it lives; past `kMaxParseDepth` levels its constructor throws
  // "recursion limit reached" at the next token. Recursive parsers hold one.
  class DepthGuard {
   public:
    explicit DepthGuard(const ParseStream& input);
    ~DepthGuard() { --*depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    uint32_t* depth_;
  };

  // Counts one link of a chain (see `kLinksPerLevel`); the links stay counted after the chain ends,
  // as they stay in the tree, until a `Siblings` scope gives them back.
  void count_link() const;
  // The links counted so far: a parse ahead that counted none leaves the count as it found it.
  uint32_t link_count() const { return shared_->links; }

  // The values of a list (statements, items, elements) are siblings in the tree: each one's links
  // are given back when `next()` starts the following one, and only the most of any one is kept.
  class Siblings {
   public:
    explicit Siblings(const ParseStream& input);
    void next();
    ~Siblings();
    Siblings(const Siblings&) = delete;
    Siblings& operator=(const Siblings&) = delete;

   private:
    uint32_t* links_;
    uint32_t start_;
    uint32_t most_ = 0;
  };

 private:
  struct Shared {
    Shared(TokenStream tokens, Span end_span) : buffer(std::move(tokens), end_span) {}
    TokenBuffer buffer;
    uint32_t depth = 0;
    uint32_t links = 0;
  };
  bool too_deep() const { return shared_->depth + shared_->links / kLinksPerLevel >= kMaxParseDepth; }
  ParseStream(std::shared_ptr<Shared> shared, Cursor cursor) : shared_(std::move(shared)), cursor_(cursor) {}
  // Enters the group, runs `inner`, checks its end; returns the group's span.
  template <class F>
  Span in_group(Delimiter delimiter, F& inner) {
    Cursor::GroupStep step = enter_group(delimiter);
    ParseStream content(shared_, step.inside);
    DepthGuard guard(content);
    inner(content);
    content.expect_end();
    cursor_ = step.rest;
    return step.group->span();
  }
  Cursor::GroupStep enter_group(Delimiter delimiter) const;

  std::shared_ptr<Shared> shared_;
  Cursor cursor_;
};

// Gathers the kinds peeked at one position, so that the error names them all:
// "expected one of: identifier, `(`, `[`".
class Lookahead {
 public:
  explicit Lookahead(Cursor cursor) : cursor_(cursor) {}
  bool peek(Tok t);
  bool peek_ident(std::string_view text);
  // Records a description for the message without peeking ("type", "expression").
  void note(std::string_view what) { expected_.emplace_back(what); }
  Error error() const;

 private:
  Cursor cursor_;
  std::vector<std::string> expected_;
};

template <>
struct Parser<Ident> {
  static Ident parse(ParseStream& input);  // non-keyword identifier
};
template <>
struct Parser<Literal> {
  static Literal parse(ParseStream& input);
};
template <>
struct Parser<TokenTree> {
  static TokenTree parse(ParseStream& input) { return input.parse_token_tree(); }
};
template <>
struct Parser<TokenStream> {
  static TokenStream parse(ParseStream& input) { return input.parse_rest(); }
};

// Parses all of `tokens` with `parse(input)`; tokens left over are "unexpected token". Errors at the
// end of input point at `end_span`.
template <class F>
auto parse_all_with(const TokenStream& tokens, F&& parse, Span end_span = Span::call_site()) {
  ParseStream input(tokens, end_span);
  auto result = parse(input);
  input.expect_end();
  return result;
}

template <class T>
T parse_all(const TokenStream& tokens, Span end_span = Span::call_site()) {
  return parse_all_with(
      tokens, [](ParseStream& input) { return Parser<T>::parse(input); }, end_span);
}

}  // namespace syntax
