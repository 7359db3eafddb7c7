// The parse infrastructure: token-kind queries, the flattened token buffer and its cursor, peeking,
// group sub-streams, lookahead messages and the depth limit.
#include "syntax/parse.h"

#include <algorithm>

namespace syntax {

// ---- Token kinds -----------------------------------------------------------------------------------

const std::vector<std::string_view>& multi_char_punctuation() {
  // Built on the first call and shared from then on. The longest spellings come first, so a caller
  // that tries them in order meets a spelling before any shorter one that begins it; equal lengths
  // keep the order of the token table.
  static const std::vector<std::string_view> kList = [] {
    std::vector<std::string_view> list;
    for (const auto& info : detail::kTokInfo) {
      if (info.group == detail::TokGroup::Punct && info.spelling.size() > 1) list.push_back(info.spelling);
    }
    std::stable_sort(list.begin(), list.end(), [](auto a, auto b) { return a.size() > b.size(); });
    return list;
  }();
  return kList;
}

Lifetime::Lifetime(std::string_view name, Span span)
    : apostrophe('\'', Spacing::Joint, span), ident(name, span) {}

void Lifetime::to_tokens(TokenStream& out) const {
  out.push(apostrophe);
  out.push(ident);
}

Lifetime Lifetime::parse(ParseStream& input) {
  auto found = input.cursor().lifetime();
  if (!found) throw input.expected("lifetime");
  input.advance_to(found->second);
  return std::move(found->first);
}

// ---- TokenBuffer -----------------------------------------------------------------------------------

namespace {

// The entries' storage of the last buffer to go, kept for this thread's next one: an expansion parses
// a few streams one after another, and each buffer would otherwise grow its entries from nothing.
// Storage past this many entries is not kept.
constexpr size_t kInitialEntries = 64;
constexpr size_t kMaxSpareEntries = size_t{1} << 16;

// One vector per thread, so it is taken and given back without a lock.
std::vector<detail::BufferEntry>& spare_entries() {
  thread_local std::vector<detail::BufferEntry> spare;
  return spare;
}

}  // namespace

// `stream_` is kept for the buffer's lifetime because the entries hold pointers to its trees. The
// result is flat: `f(a)` becomes f, the group, a, the group's end and the outer end, at indexes 0
// to 4.
TokenBuffer::TokenBuffer(TokenStream stream, Span end_span)
    : stream_(std::move(stream)), entries_(std::move(spare_entries())) {
  // The storage still has the entries of the buffer that gave it back; clearing drops them and
  // keeps the capacity.
  entries_.clear();
  // Iterative, so that deeply nested input cannot exhaust the stack.
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
    size_t group_entry;  // index of the group's entry; SIZE_MAX for the outermost stream
  };
  // One entry per tree and per end. Room for an item's worth of tokens spares the first doublings
  // of the vector; a long flat stream gets exactly what its outermost level needs to begin with.
  entries_.reserve(std::max<size_t>(kInitialEntries, stream_.size() + 1));
  std::vector<Frame, detail::PoolAllocator<Frame>> stack;
  stack.reserve(16);
  stack.push_back(Frame{stream_.begin(), stream_.end(), SIZE_MAX});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      detail::BufferEntry end{nullptr, 0, end_span};
      if (top.group_entry != SIZE_MAX) {
        auto& group = entries_[top.group_entry];
        // The end entry is not pushed yet, so `size()` is the index it will get, and the link is
        // its distance from the group: 3 - 1 = 2 in `f(a)`. The cursor uses it to jump over a
        // group or to bound it.
        group.link = static_cast<uint32_t>(entries_.size() - top.group_entry);
        // Inside a group, running out of input is reported at the group; the outermost end keeps
        // `end_span`.
        end.end_span = group.tree->group().span();
      }
      entries_.push_back(end);
      stack.pop_back();
      continue;
    }
    // `next` is advanced before the push below, which can move the frames and leave `top`
    // dangling.
    const TokenTree& tree = *top.next++;
    entries_.push_back(detail::BufferEntry{&tree, 0, Span::call_site()});
    if (const Group* group = tree.as_group()) {
      stack.push_back(Frame{group->stream().begin(), group->stream().end(), entries_.size() - 1});
    }
  }
}

TokenBuffer::~TokenBuffer() {
  std::vector<detail::BufferEntry>& spare = spare_entries();
  // The larger of the two vectors is kept, unless it is over the limit, so one huge stream does
  // not tie up its memory for the rest of the thread.
  if (entries_.capacity() > spare.capacity() && entries_.capacity() <= kMaxSpareEntries) spare = std::move(entries_);
}

// The last entry is the outermost end, present even for an empty stream, so `back()` is valid.
// Cursors are plain pointers into `entries_` and must not outlive the buffer.
Cursor TokenBuffer::begin() const { return Cursor(entries_.data(), &entries_.back()); }

// ---- Cursor ----------------------------------------------------------------------------------------

Cursor Cursor::skip_ends() const {
  // Stops at the cursor's own scope, so it cannot leave the group being parsed. Afterwards the
  // cursor is at the scope or at an entry with a tree, so callers need to test just the scope
  // before using `tree`.
  const auto* p = ptr_;
  while (p != scope_ && p->tree == nullptr) ++p;
  return Cursor(p, scope_);
}

bool Cursor::eof() const { return first_token() == scope_; }

Cursor::Step<Ident> Cursor::ident() const {
  Cursor c = ignore_none();
  if (c.ptr_ == scope_ || !c.ptr_->tree->is_ident()) return {};
  return {&c.ptr_->tree->ident(), c.ptr_ + 1, scope_};
}

Cursor::Step<Punct> Cursor::punct() const {
  Cursor c = ignore_none();
  if (c.ptr_ == scope_ || !c.ptr_->tree->is_punct()) return {};
  return {&c.ptr_->tree->punct(), c.ptr_ + 1, scope_};
}

Cursor::Step<Literal> Cursor::literal() const {
  Cursor c = ignore_none();
  if (c.ptr_ == scope_ || !c.ptr_->tree->is_literal()) return {};
  return {&c.ptr_->tree->literal(), c.ptr_ + 1, scope_};
}

std::optional<std::pair<Lifetime, Cursor>> Cursor::lifetime() const {
  const detail::BufferEntry* quote = first_token();
  if (!opens_lifetime(quote)) return std::nullopt;
  // A lifetime is two entries, the quote and its name, so the rest starts at `quote + 2`. It is
  // returned by value, as no single token in the buffer stands for it.
  return std::make_pair(Lifetime(quote->tree->punct(), quote[1].tree->ident()), Cursor(quote + 2, scope_));
}

Cursor::GroupStep Cursor::group(Delimiter delimiter) const {
  // An undelimited group is sought with `skip_ends`, which stops at the group's own entry and
  // leaves it to be matched.
  Cursor c = delimiter == Delimiter::None ? skip_ends() : ignore_none();
  if (c.ptr_ == scope_ || !c.ptr_->tree->is_group() || c.ptr_->tree->group().delimiter() != delimiter) return {};
  // For `f(a)` the group is at 1 with link 2, so `end` is 3: the inner cursor starts at 2 with 3
  // as its scope, and the outer one goes on at 4.
  const auto* end = c.ptr_ + c.ptr_->link;
  return {&c.ptr_->tree->group(), Cursor(c.ptr_ + 1, end), Cursor(end + 1, scope_)};
}

Cursor::Step<TokenTree> Cursor::token_tree() const {
  Cursor c = skip_ends();
  if (c.ptr_ == scope_) return {};
  // A group counts as one tree, so the rest lies just past its end entry.
  const auto* rest = c.ptr_->tree->is_group() ? c.ptr_ + c.ptr_->link + 1 : c.ptr_ + 1;
  return {c.ptr_->tree, rest, scope_};
}

Cursor Cursor::skip() const {
  // A lifetime is tried first, since skipping one tree would stop between its quote and its name.
  if (auto lt = lifetime()) return lt->second;
  Cursor c = ignore_none();
  if (c.ptr_ == scope_) return c;
  return c.token_tree().next();
}

Span Cursor::span() const {
  Cursor c = ignore_none();
  if (c.ptr_ == scope_) return scope_->end_span;
  return c.ptr_->tree->span();
}

Cursor Cursor::end() const { return Cursor(scope_, scope_); }

// Collects whole trees where it can. With `end` inside a group, the group's delimiters are left
// out and its leading trees are pushed one by one. For `f(a)`, an `end` at index 3 gives f and a,
// and one at 4 gives f and the whole group. Both cursors must belong to one buffer, as their
// pointers are compared.
TokenStream Cursor::tokens_until(Cursor end) const {
  TokenStream out;
  const auto* p = ptr_;
  while (p < end.ptr_) {
    if (p->tree == nullptr) {
      ++p;  // the end of a group entered on the way
    } else if (p->tree->is_group() && p + p->link >= end.ptr_) {
      ++p;  // `end` lies inside this group
    } else {
      out.push(*p->tree);
      p = p->tree->is_group() ? p + p->link + 1 : p + 1;
    }
  }
  return out;
}

// ---- ParseStream -----------------------------------------------------------------------------------

ParseStream::ParseStream(TokenStream tokens, Span end_span)
    : shared_(std::allocate_shared<Shared>(detail::PoolAllocator<Shared>(), std::move(tokens), end_span)),
      cursor_(shared_->buffer.begin()) {}

Error ParseStream::expected(std::string_view what) const {
  std::string text = is_empty() ? "unexpected end of input, expected " : "expected ";
  text += what;
  return error(std::move(text));
}

bool ParseStream::peek_at(Cursor cursor, Tok t) {
  // The next token is found once; each kind then looks at it without walking the cursor again.
  const detail::BufferEntry* next = cursor.first_token();
  const TokenTree* tree = next == cursor.scope_ ? nullptr : next->tree;
  switch (t) {
    case Tok::Ident:
      return tree && tree->is_ident() && (tree->ident().is_raw() || !is_reserved_keyword(tree->ident().symbol()));
    case Tok::Lifetime: return cursor.opens_lifetime(next);
    case Tok::Literal:
      if (!tree) return false;
      if (tree->is_literal()) return true;
      // Booleans are identifiers in the token stream, but `Lit::parse` takes them as literals, so
      // the peek does too.
      return tree->is_ident() && (is_keyword(tree->ident(), Tok::True) || is_keyword(tree->ident(), Tok::False));
    case Tok::Paren: return tree && tree->is_group() && tree->group().delimiter() == Delimiter::Parenthesis;
    case Tok::Bracket: return tree && tree->is_group() && tree->group().delimiter() == Delimiter::Bracket;
    case Tok::Brace: return tree && tree->is_group() && tree->group().delimiter() == Delimiter::Brace;
    case Tok::NoneGroup: return bool(cursor.group(Delimiter::None));
    default: break;
  }
  if (!tree) return false;
  std::string_view spelling = tok_spelling(t);
  if (tok_is_keyword(t)) return tree->is_ident() && is_keyword(tree->ident(), t);
  if (!tree->is_punct() || tree->punct().as_char() != spelling[0]) return false;
  // One character is enough here whatever its spacing, so `=` is also found at the start of `==`.
  // Where both can occur, the longer spelling has to be tested first.
  if (spelling.size() == 1) return true;
  // The further characters of a multi-character spelling, each joint to the one before.
  for (size_t i = 1; i < spelling.size(); ++i) {
    if (tree->punct().spacing() != Spacing::Joint) return false;
    next = Cursor(next + 1, cursor.scope_).first_token();
    tree = next == cursor.scope_ ? nullptr : next->tree;
    if (!tree || !tree->is_punct() || tree->punct().as_char() != spelling[i]) return false;
  }
  return true;
}

bool ParseStream::peek_ident(std::string_view text) const {
  auto id = cursor_.ident();
  return id && !id.token->is_raw() && id.token->text() == text;
}

Lookahead ParseStream::lookahead() const { return Lookahead(cursor_); }

// Takes keywords as well, where `Parser<Ident>` refuses reserved ones.
Ident ParseStream::parse_any_ident() {
  auto id = cursor_.ident();
  if (!id) throw expected("identifier");
  cursor_ = id.next();
  return *id.token;
}

TokenTree ParseStream::parse_token_tree() {
  auto tree = cursor_.token_tree();
  if (!tree) throw error("unexpected end of input, expected token tree");
  cursor_ = tree.next();
  return *tree.token;
}

TokenStream ParseStream::parse_rest() {
  TokenStream rest = cursor_.tokens_until(cursor_.end());
  cursor_ = cursor_.end();
  return rest;
}

void ParseStream::parse_punct_chars(std::string_view spelling, const Punct** out) {
  // Works on a copy, so a spelling that fails halfway leaves the stream where it was, though `out`
  // may be partly filled. `out` needs room for one pointer per character, and these point into the
  // buffer.
  Cursor c = cursor_;
  for (size_t i = 0; i < spelling.size(); ++i) {
    auto p = c.punct();
    if (!p || p.token->as_char() != spelling[i] ||
        (i + 1 < spelling.size() && p.token->spacing() != Spacing::Joint)) {
      throw expected("`" + std::string(spelling) + "`");
    }
    out[i] = p.token;
    c = p.next();
  }
  cursor_ = c;
}

Ident ParseStream::parse_keyword(std::string_view spelling) {
  auto id = cursor_.ident();
  if (!id || id.token->is_raw() || id.token->text() != spelling) throw expected("`" + std::string(spelling) + "`");
  cursor_ = id.next();
  return *id.token;
}

Ident detail::parse_keyword_token(ParseStream& input, std::string_view spelling) {
  return input.parse_keyword(spelling);
}

void detail::parse_punct_token(ParseStream& input, std::string_view spelling, const Punct** out) {
  input.parse_punct_chars(spelling, out);
}

void ParseStream::expect_end() const {
  if (!is_empty()) throw error("unexpected token");
}

// The stream itself does not move; the step gives the caller a cursor inside the group and one
// after it.
Cursor::GroupStep ParseStream::enter_group(Delimiter delimiter) const {
  Cursor::GroupStep step = cursor_.group(delimiter);
  if (!step) {
    switch (delimiter) {
      case Delimiter::Parenthesis: throw expected(tok_display(Tok::Paren));
      case Delimiter::Bracket: throw expected(tok_display(Tok::Bracket));
      case Delimiter::Brace: throw expected(tok_display(Tok::Brace));
      case Delimiter::None: throw expected(tok_display(Tok::NoneGroup));
    }
  }
  return step;
}

ParseStream::DepthGuard::DepthGuard(const ParseStream& input) : depth_(&input.shared_->depth) {
  // Checked before the count is raised: a constructor that throws gets no destructor call, so
  // nothing would lower it again.
  if (input.too_deep()) throw input.error("recursion limit reached");
  ++*depth_;
}

// A link stays counted after this call; `Siblings` brings the number down between parts that lie
// side by side.
void ParseStream::count_link() const {
  if (too_deep()) throw error("recursion limit reached");
  ++shared_->links;
}

ParseStream::Siblings::Siblings(const ParseStream& input) : links_(&input.shared_->links), start_(*links_) {}

// Keeps the largest number of links one sibling added and starts the next from the same base. With
// a base of 5 and siblings adding 3, 7 and 2, the count ends at 12 and not at 17.
void ParseStream::Siblings::next() {
  most_ = std::max(most_, *links_ - start_);
  *links_ = start_;
}

// The last sibling is compared here, so it needs no closing `next()`.
ParseStream::Siblings::~Siblings() { *links_ = start_ + std::max(most_, *links_ - start_); }

Ident Parser<Ident>::parse(ParseStream& input) {
  auto id = input.cursor().ident();
  if (!id) throw input.expected("identifier");
  if (!id.token->is_raw() && is_reserved_keyword(id.token->symbol())) {
    std::string text = id.token->text() == "_" ? "expected identifier, found `_`"
                                               : "expected identifier, found keyword `" + id.token->to_string() + "`";
    throw input.error(std::move(text));
  }
  input.advance_to(id.next());
  return *id.token;
}

Literal Parser<Literal>::parse(ParseStream& input) {
  auto lit = input.cursor().literal();
  if (!lit) throw input.expected("literal");
  input.advance_to(lit.next());
  return *lit.token;
}

// ---- Lookahead -------------------------------------------------------------------------------------

bool Lookahead::peek(Tok t) {
  if (ParseStream::peek_at(cursor_, t)) return true;
  // Each failed peek leaves its name behind for `error` to list, so the peeks must go through the
  // same Lookahead that makes the error.
  note(tok_display(t));
  return false;
}

bool Lookahead::peek_ident(std::string_view text) {
  auto id = cursor_.ident();
  if (id && !id.token->is_raw() && id.token->text() == text) return true;
  note("`" + std::string(text) + "`");
  return false;
}

Error Lookahead::error() const {
  std::vector<std::string> names;
  for (const auto& e : expected_) {
    // A kind peeked more than once is named once, in the place where it was first tried.
    if (std::find(names.begin(), names.end(), e) == names.end()) names.push_back(e);
  }
  std::string text = cursor_.eof() ? "unexpected end of input, " : "";
  if (names.empty()) {
    // With no names the text is replaced as a whole, since the prefix set above ends in a comma.
    text = cursor_.eof() ? "unexpected end of input" : "unexpected token";
  } else if (names.size() == 1) {
    text += "expected " + names[0];
  } else if (names.size() == 2) {
    text += "expected " + names[0] + " or " + names[1];
  } else {
    text += "expected one of: ";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  }
  return Error(cursor_.span(), std::move(text));
}

}  // namespace syntax
