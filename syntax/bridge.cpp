// The bridge codec: decoding the compiler's token streams, encoding the engine's output with splices,
// text runs and the derived-span table, and the reverse directions for tests and the fuzzer.
#include "syntax/bridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>

#include "shared/utf8.h"
#include "syntax/lex.h"
#include "syntax/pool.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace syntax::bridge {
namespace {

constexpr std::string_view kPunctuation = "=<>!~+-*/%^&|@.,;:#$?'";
// Input span n is handle n + 2, which must stay below the table bit.
constexpr uint32_t kMaxInputTrees = Span::kTableBit - 2;

bool is_punct_char(uint8_t ch) { return ch != 0 && kPunctuation.find(static_cast<char>(ch)) != std::string_view::npos; }

// `$crate` reaches a macro as an identifier but cannot be made by one.
bool is_dollar_crate(std::string_view text) { return text == "$crate"; }

Delimiter delimiter_of(Tag open) { return static_cast<Delimiter>(static_cast<uint8_t>(open) - 0x06); }

Tag open_tag(Delimiter d) { return static_cast<Tag>(0x06 + static_cast<uint8_t>(d)); }

// ---- Bytes -----------------------------------------------------------------------------------------

// Bytes in memory from `std::malloc`, grown with `std::realloc` (which moves a large buffer by
// remapping its pages rather than copying them), so that a whole output is written once and handed
// over as it is.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { std::free(data_); }

  void byte(uint8_t b) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = b;
  }
  void tag(Tag t) { byte(static_cast<uint8_t>(t)); }
  void varint(uint32_t v) {
    room(kMaxVarint);
    put_varint(v);
  }
  void string(std::string_view s) {
    room(kMaxVarint + s.size());
    put_string(s);
  }
  // A record of a tag and a varint, then a byte or a string: one bounds check for the record.
  void tag_varint(Tag t, uint32_t v) {
    room(1 + kMaxVarint);
    data_[size_++] = static_cast<uint8_t>(t);
    put_varint(v);
  }
  void tag_varint_byte(Tag t, uint32_t v, uint8_t b) {
    room(2 + kMaxVarint);
    data_[size_++] = static_cast<uint8_t>(t);
    put_varint(v);
    data_[size_++] = b;
  }
  void tag_varint_string(Tag t, uint32_t v, std::string_view s) {
    room(1 + 2 * kMaxVarint + s.size());
    data_[size_++] = static_cast<uint8_t>(t);
    put_varint(v);
    put_string(s);
  }
  // Writes `head` in front of everything written so far.
  void prepend(const Writer& head) {
    if (capacity_ - size_ < head.size_) grow(head.size_);
    if (size_ != 0) std::memmove(data_ + head.size_, data_, size_);
    if (head.size_ != 0) std::memcpy(data_, head.data_, head.size_);
    size_ += head.size_;
  }
  // Takes over `data` (from `std::malloc`, `capacity` bytes) as its memory; only while empty.
  void adopt(uint8_t* data, size_t capacity) {
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
    size_ = 0;
  }
  // Forgets what was written; the memory stays.
  void clear() { size_ = 0; }
  // Gives up its memory (from `std::malloc`, `capacity` bytes), or null.
  uint8_t* take_memory(size_t& capacity) {
    uint8_t* data = data_;
    capacity = capacity_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return data;
  }
  std::vector<uint8_t> to_vector() const { return std::vector<uint8_t>(data_, data_ + size_); }
  OwnedBytes release() {
    OwnedBytes out(data_, size_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  static constexpr size_t kMaxVarint = 5;
  void room(size_t n) {
    if (capacity_ - size_ < n) grow(n);
  }
  // Within room made before.
  void put_varint(uint32_t v) {
    while (v >= 0x80) {
      data_[size_++] = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    data_[size_++] = static_cast<uint8_t>(v);
  }
  void put_string(std::string_view s) {
    put_varint(static_cast<uint32_t>(s.size()));
    if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  void grow(size_t n) {
    const size_t capacity = std::max<size_t>({size_ + n, 2 * capacity_, 64});
    auto* data = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (!data) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw DecodeError(what + " at byte " + std::to_string(pos_));
  }
  bool at_end() const { return pos_ == bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }

  uint8_t byte(const char* what) {
    if (at_end()) fail(std::string("truncated buffer, expected ") + what);
    return bytes_[pos_++];
  }
  uint32_t varint(const char* what) {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t b = byte(what);
      if (shift == 28 && (b & 0xF0) != 0) fail(std::string("oversized varint for ") + what);
      value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (b == 0 && shift != 0) fail(std::string("overlong varint for ") + what);
        return value;
      }
    }
    fail(std::string("oversized varint for ") + what);
  }
  std::string_view string(const char* what) {
    std::string_view s = unchecked_string(what);
    if (!shared::utf8::is_valid(s)) fail_utf8(s, what);
    return s;
  }
  // A string whose UTF-8 the caller checks (with `fail_utf8` for a failure), where another check of
  // the text answers that question too.
  std::string_view unchecked_string(const char* what) {
    uint32_t len = varint(what);
    if (len > remaining()) fail(std::string("length ") + std::to_string(len) + " of " + what + " past the end");
    std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    pos_ += len;
    return s;
  }
  // Invalid UTF-8 in `s`, the string just read, reported where its bytes start.
  [[noreturn]] void fail_utf8(std::string_view s, const char* what) {
    pos_ -= s.size();
    fail(std::string("invalid UTF-8 in ") + what);
  }
  size_t pos() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

std::string shown(std::string_view text) {
  constexpr size_t kMax = 40;
  std::string out(1, '`');
  out.append(text.substr(0, kMax));
  out.append(text.size() > kMax ? "...`" : "`");
  return out;
}

void check_version(Reader& r) {
  uint8_t v = r.byte("format version");
  if (v != kFormatVersion) {
    r.fail("bridge format version " + std::to_string(v) + ", expected " + std::to_string(kFormatVersion));
  }
}

// `text` as read by `Reader::unchecked_string`: a valid identifier is valid UTF-8, so its UTF-8 is
// checked only when it is not one, to tell the two faults apart as `Reader::string` would.
void check_ident(Reader& r, std::string_view text, bool raw) {
  bool ok = (!raw && is_dollar_crate(text)) || is_valid_ident_text(text, raw);
  if (ok) return;
  if (!shared::utf8::is_valid(text)) r.fail_utf8(text, "identifier");
  r.fail("invalid " + std::string(raw ? "raw " : "") + "identifier " + shown(text));
}

uint8_t read_punct(Reader& r) {
  uint8_t ch = r.byte("punctuation character");
  if (!is_punct_char(ch)) r.fail("invalid punctuation character " + std::to_string(ch));
  return ch;
}

std::string_view read_literal(Reader& r) {
  std::string_view text = r.string("literal");
  if (text.empty()) r.fail("empty literal");
  return text;
}

// The open groups of a stream being decoded, outermost first.
template <typename Level>
class Stack {
 public:
  TokenStream& current() { return levels_.empty() ? top_ : levels_.back().stream; }
  bool empty() const { return levels_.empty(); }
  size_t depth() const { return levels_.size(); }
  void open(Level level) { levels_.push_back(std::move(level)); }
  void reserve(size_t levels) { levels_.reserve(levels); }
  Level close() {
    Level l = std::move(levels_.back());
    levels_.pop_back();
    return l;
  }
  TokenStream take() { return std::move(top_); }

 private:
  std::vector<Level, detail::PoolAllocator<Level>> levels_;
  TokenStream top_;
};

}  // namespace

OwnedBytes::~OwnedBytes() { std::free(data_); }

namespace {

// The output buffer kept for this thread's next output (bytes of it known usable).
struct SpareOutput {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  ~SpareOutput() { std::free(data); }
};

SpareOutput& spare_output() {
  thread_local SpareOutput spare;
  return spare;
}

constexpr size_t kMaxSpareOutput = size_t{32} << 20;

}  // namespace

void recycle_output(uint8_t* data, size_t size) noexcept {
  SpareOutput& spare = spare_output();
  if (!data || spare.data || size > kMaxSpareOutput) {
    std::free(data);
    return;
  }
  spare.data = data;
  spare.capacity = size;
}

// ---- Input -----------------------------------------------------------------------------------------

Inputs decode_input(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  check_version(r);
  Inputs in;
  in.entry = r.varint("entry id");
  uint32_t count = r.varint("stream count");
  if (count < 1 || count > 2) r.fail("stream count " + std::to_string(count) + ", expected 1 or 2");

  struct Level {
    Delimiter delimiter;
    uint32_t index;
    TokenStream stream;
  };
  uint32_t next = 0;  // pre-order index of the next tree
  auto index = [&]() {
    if (next >= kMaxInputTrees) r.fail("too many input trees");
    return next++;
  };
  in.streams.reserve(count);
  // One stack for both streams, with room for the usual depth of an item.
  Stack<Level> stack;
  stack.reserve(8);
  for (uint32_t s = 0; s < count; ++s) {
    // Inside a group past the limit: the levels still open in it. Its trees are read, not kept.
    size_t dropped = 0;
    auto keep = [&](TokenTree tree) {
      if (dropped == 0) stack.current().push(std::move(tree));
    };
    for (bool done = false; !done;) {
      auto tag = static_cast<Tag>(r.byte("record tag"));
      switch (tag) {
        case Tag::End:
          if (!stack.empty() || dropped != 0) r.fail("end of stream inside an open group");
          done = true;
          break;
        case Tag::Ident:
        case Tag::IdentRaw: {
          bool raw = tag == Tag::IdentRaw;
          std::string_view text = r.unchecked_string("identifier");
          check_ident(r, text, raw);
          uint32_t k = index();
          Ident ident = make_unchecked_ident(Symbol(text), raw, Span::input(k));
          ident.set_origin(k);
          keep(std::move(ident));
          break;
        }
        case Tag::PunctAlone:
        case Tag::PunctJoint: {
          char ch = static_cast<char>(read_punct(r));
          uint32_t k = index();
          Punct punct(ch, tag == Tag::PunctJoint ? Spacing::Joint : Spacing::Alone, Span::input(k));
          punct.set_origin(k);
          keep(punct);
          break;
        }
        case Tag::Literal: {
          std::string_view text = read_literal(r);
          uint32_t k = index();
          Literal lit = Literal::from_source(text, Span::input(k));
          lit.set_origin(k);
          keep(lit);
          break;
        }
        case Tag::OpenParen:
        case Tag::OpenBrace:
        case Tag::OpenBracket:
        case Tag::OpenNone: {
          uint32_t k = index();
          if (dropped != 0 || stack.depth() >= kMaxDepth) {
            if (dropped++ == 0 && !in.too_deep) in.too_deep = k;
            break;
          }
          stack.open(Level{delimiter_of(tag), k, {}});
          break;
        }
        case Tag::Close: {
          if (dropped != 0) {
            --dropped;
            break;
          }
          if (stack.empty()) r.fail("group close without an open group");
          Level l = stack.close();
          Group g(l.delimiter, std::move(l.stream), Span::input(l.index));
          g.set_origin(l.index);
          stack.current().push(std::move(g));
          break;
        }
        default:
          r.fail("invalid input record tag " + std::to_string(static_cast<unsigned>(tag)));
      }
    }
    in.streams.push_back(stack.take());
  }
  if (!r.at_end()) r.fail("trailing bytes after the last stream");
  in.trees = next;
  return in;
}

Error nesting_error(uint32_t too_deep) {
  return Error(Span::input(too_deep),
               "delimiters nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)");
}

namespace {

void encode_input_stream(Writer& w, const TokenStream& stream) {
  for (const TokenTree& t : stream) {
    switch (t.kind()) {
      case TokenTree::Kind::Ident:
        w.tag(t.ident().is_raw() ? Tag::IdentRaw : Tag::Ident);
        w.string(t.ident().text());
        break;
      case TokenTree::Kind::Punct:
        w.tag(t.punct().spacing() == Spacing::Joint ? Tag::PunctJoint : Tag::PunctAlone);
        w.byte(static_cast<uint8_t>(t.punct().as_char()));
        break;
      case TokenTree::Kind::Literal:
        w.tag(Tag::Literal);
        w.string(t.literal().text());
        break;
      case TokenTree::Kind::Group:
        w.tag(open_tag(t.group().delimiter()));
        encode_input_stream(w, t.group().stream());
        w.tag(Tag::Close);
        break;
    }
  }
}

void collect_preorder(const TokenStream& stream, std::vector<TokenTree>& out) {
  for (const TokenTree& t : stream) {
    out.push_back(t);
    if (const Group* g = t.as_group()) collect_preorder(g->stream(), out);
  }
}

}  // namespace

std::vector<uint8_t> encode_input(uint32_t entry, std::span<const TokenStream> streams) {
  Writer w;
  w.byte(kFormatVersion);
  w.varint(entry);
  w.varint(static_cast<uint32_t>(streams.size()));
  for (const TokenStream& s : streams) {
    encode_input_stream(w, s);
    w.tag(Tag::End);
  }
  return w.to_vector();
}

std::vector<TokenTree> preorder_trees(std::span<const TokenStream> streams) {
  std::vector<TokenTree> out;
  for (const TokenStream& s : streams) collect_preorder(s, out);
  return out;
}

// ---- Output ----------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kWireCallSite = 0;
constexpr uint32_t kWireMixedSite = 1;

bool is_wire_derived(uint32_t w) { return w >= 3 && (w & 1) != 0; }

class OutputEncoder {
 public:
  explicit OutputEncoder(uint32_t input_trees) : input_trees_(input_trees) {
    infos_.swap(kept_infos());
    SpareOutput& spare = spare_output();
    if (spare.data) {
      body_.adopt(spare.data, spare.capacity);
      spare.data = nullptr;
      spare.capacity = 0;
    }
  }
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;
  // The infos' storage stays with the thread for the next output (up to 16 MB, four million trees), so that a
  // large output does not map and fault in fresh pages for it every time.
  ~OutputEncoder() {
    infos_.clear();
    if (infos_.capacity() <= kKeptInfos) infos_.swap(kept_infos());
    // An output abandoned (the entry aborted) leaves its buffer to the next one.
    size_t capacity = 0;
    if (uint8_t* data = body_.take_memory(capacity)) recycle_output(data, capacity);
  }

  void encode(const TokenStream& s) { top_level(s, /*whole=*/true); }

  // Encodes the front of `s` that the trees after it cannot change, as the front of an output whose
  // first trees are those of `s`, and returns how many trees that is.
  size_t encode_front(const TokenStream& s) { return top_level(s, /*whole=*/false); }

  // Forgets everything encoded so far.
  void discard() {
    body_.clear();
    infos_.clear();
    derived_.clear();
    derived_index_.clear();
    last_span_ = 0;
  }

  OwnedBytes finish() {
    Writer head;
    head.byte(kFormatVersion);
    head.byte(0);
    head.varint(static_cast<uint32_t>(derived_.size()));
    for (const DerivedSpan& d : derived_) {
      head.varint(d.resolution);
      head.varint(d.location);
    }
    body_.tag(Tag::End);
    body_.prepend(head);
    return body_.release();
  }

 private:
  // What the encoder learnt of one group: the tokens it adds to a text run (0 when it cannot be
  // text). A leaf's slot is left unknown: it is looked at again when asked.
  using Info = uint32_t;
  static constexpr size_t kKeptInfos = size_t{1} << 22;
  static std::vector<Info>& kept_infos() {
    thread_local std::vector<Info> kept;
    return kept;
  }
  // Not learnt yet; a group whose trees have no infos yet.
  static constexpr uint32_t kUnknown = UINT32_MAX;
  static constexpr uint32_t kNotAnalyzed = UINT32_MAX;

  static bool is_joint(const TokenTree& t) {
    const Punct* p = t.as_punct();
    return p && p->spacing() == Spacing::Joint;
  }

  // The handle of a span that is not derived: lexed (and stale) spans become call site.
  uint32_t base_wire(Span s) const {
    if (s.raw() == 0) return kWireCallSite;
    if (s.raw() == 1) return kWireMixedSite;
    if (s.is_input()) {
      check_input(s.input_index(), "span");
      return 2 + 2 * s.input_index();
    }
    return kWireCallSite;
  }

  void check_input(uint32_t index, const char* what) const {
    if (index >= input_trees_) {
      throw std::logic_error("output token names input " + std::string(what) + " #" + std::to_string(index) +
                             " of another invocation (this one has " + std::to_string(input_trees_) + ")");
    }
  }

  // Nearly every output token has the call site span, and a respanned stream gives a run of trees
  // one span: those cases stay inline, the second with the handle of the last other span asked for.
  uint32_t wire(Span s) {
    if (s.raw() == 0) return kWireCallSite;
    return s.raw() == last_span_ ? last_wire_ : wire_other(s);
  }

  [[gnu::noinline]] uint32_t wire_other(Span s) {
    last_wire_ = wire_of(s);
    last_span_ = s.raw();
    return last_wire_;
  }

  uint32_t wire_of(Span s) {
    if ((s.raw() & Span::kTableBit) == 0 || !s.is_derived()) return base_wire(s);
    DerivedSpan d{base_wire(s.resolution()), base_wire(s.location())};
    if (d.resolution == d.location) return d.resolution;
    uint64_t key = (static_cast<uint64_t>(d.resolution) << 32) | d.location;
    auto [it, inserted] = derived_index_.try_emplace(key, static_cast<uint32_t>(derived_.size()));
    if (inserted) derived_.push_back(d);
    return 3 + 2 * it->second;
  }

  // Room for the infos of the trees of `s`, none known yet; returns where they start.
  uint32_t slots(const TokenStream& s) {
    const uint32_t base = static_cast<uint32_t>(infos_.size());
    infos_.resize(base + s.size(), kUnknown);
    return base;
  }

  // What `s[i]` adds to a text run. A group's is learnt when first asked and kept, so that each
  // group is looked into once, and only as far as its first tree that cannot be text: the trees are
  // analysed just before they are sent, while they are still in the cache. A leaf costs less to look
  // at again than to look up.
  uint32_t tokens_of(std::span<const TokenTree> s, uint32_t base, size_t i) {
    if (!s[i].is_group()) return leaf_tokens(s, i);
    const uint32_t known = infos_[base + i];
    if (known != kUnknown) return known;
    return learn_group_tokens(s[i], base + i);
  }

  [[gnu::noinline]] uint32_t learn_group_tokens(const TokenTree& t, uint32_t at) {
    const Group* g = t.as_group();
    // A group of a printed template run is the same wherever it is copied: what it adds to a text
    // run is learnt once per thread.
    uint32_t k = 0;
    const syntax::detail::TemplateRun* run = syntax::detail::template_run(runs_, t.origin(), k);
    if (run && run->text_tokens[k] > 1) return infos_[at] = run->text_tokens[k] - 1;
    const uint32_t tokens = group_tokens(t, *g);
    if (run) run->text_tokens[k] = tokens + 1;
    return infos_[at] = tokens;
  }

  bool call_site_fresh(uint32_t origin, Span span) { return !is_input_origin(origin) && wire(span) == kWireCallSite; }
  bool call_site_fresh(const TokenTree& t) { return call_site_fresh(t.origin(), t.span()); }

  // The tokens that the leaf `s[i]` adds to a text run, or 0 when it cannot be text. Every kind
  // keeps its origin and span in the same place: they are tested before the kind.
  uint32_t leaf_tokens(std::span<const TokenTree> s, size_t i) {
    const TokenTree& t = s[i];
    if (!call_site_fresh(t)) return 0;
    if (const Punct* p = t.as_punct()) {
      const char ch = p->as_char();
      if (ch != '\'' && ch != '/') return 1;
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      if (ch == '\'') {
        // Only a lifetime can be written: a joint quote before an identifier.
        const Ident* id = next ? next->as_ident() : nullptr;
        return p->spacing() == Spacing::Joint && id && !id->is_raw() ? 1 : 0;
      }
      // `//` and `/*` would start a comment.
      return p->spacing() == Spacing::Joint && next && (next->is_punct('/') || next->is_punct('*')) ? 0 : 1;
    }
    // An identifier or a literal.
    const Ident* id = t.as_ident();
    return id && is_dollar_crate(id->text()) ? 0 : 1;
  }

  // A group is text when it is visible, fresh with the call site span, and all its trees are text.
  // Only a group that is not text keeps the infos of its trees, for `tree` to send them: a text
  // group is written by `write_text`, which needs none, or (when too short for a run of its own) sent
  // by `tree`, which learns its few trees again. A stream's trees are learnt in order and only up to
  // the first that is not text, which is sent before any tree after it is learnt; so the trees of
  // that group, the only one of its stream that keeps infos, have theirs just after those of the
  // stream, and `tree` drops them once the group is sent. The infos held at any time are thus those
  // of the streams open around the tree being sent, not those of the whole output.
  uint32_t group_tokens(const TokenTree& t, const Group& g) {
    const bool visible_fresh = call_site_fresh(t) && g.delimiter() != Delimiter::None;
    const uint32_t children = slots(g.stream());
    if (!visible_fresh) return 0;
    uint32_t total = 1;
    const std::span<const TokenTree> trees(g.stream().begin(), g.stream().size());
    for (size_t j = 0; j < trees.size(); ++j) {
      const uint32_t inner = tokens_of(trees, children, j);
      if (inner == 0) return 0;
      total += inner;
    }
    infos_.resize(children);
    return total;
  }

  // The top-level trees of the output, or (unless `whole`) the front of them that `stream` settles.
  size_t top_level(const TokenStream& s, bool whole) {
    // Templates compiled since the last call may have moved the table of runs.
    runs_ = syntax::detail::template_runs();
    infos_.clear();
    infos_.reserve(64);
    const size_t settled = stream(s, slots(s), whole);
    infos_.clear();
    return settled;
  }

  // Encodes the trees of `s`, whose infos start at `base`. Unless `whole`, `s` is the front of a longer
  // stream: it stops before the run that the trees after `s` could still change (one that reaches
  // the end of `s`, or ends at a last character whose reading depends on what follows it), and
  // returns where it stopped. The runs before are formed as they are in the whole stream: each
  // depends only on its own trees and the tree that ends it.
  size_t stream(const TokenStream& s, uint32_t base, bool whole) {
    const size_t n = s.size();
    const std::span<const TokenTree> trees(s.begin(), n);
    // A group learnt not to be text has the infos of its trees just after those of this stream.
    const auto send = [&](size_t i) {
      tree(trees[i], infos_[base + i] == 0 ? base + static_cast<uint32_t>(n) : kNotAnalyzed);
    };
    for (size_t i = 0; i < n;) {
      size_t end = i;
      size_t tokens = 0;
      for (uint32_t t = 0; end < n && (t = tokens_of(trees, base, end)) != 0; ++end) tokens += t;
      const size_t stop = end;  // the first tree that cannot be text, or n
      if (!whole && (stop == n || (stop + 1 == n && trees[stop].is_punct()))) return i;
      // A joint punctuation character ending the run would lose its jointness to the tree that
      // follows (at the end of a stream nothing follows it).
      while (end > i && end < n && is_joint(trees[end - 1])) {
        --end;
        --tokens;
      }
      if (end > i && tokens >= kMinTextRunTokens) {
        text(trees.data() + i, trees.data() + end);
        i = end;
      } else {
        // Too short for text: the run's trees one by one, at least one (the run may have given back
        // all its trees).
        for (const size_t last = std::max(end, i + 1); i < last; ++i) send(i);
      }
      // The tree that ended the run, unless the run gave back joint punctuation before it.
      if (i == stop && stop < n) send(i++);
    }
    return n;
  }

  // The trees as one TEXT record.
  void text(const TokenTree* begin, const TokenTree* end) {
    scratch_.clear();
    write_text(scratch_, begin, end);
    body_.tag(Tag::Text);
    body_.string(std::string_view(scratch_.data(), scratch_.size()));
  }

  // The trees of printed template runs as their text, consecutive trees of one run in one piece;
  // other trees token by token, a group's trees again the same way (a group that a template built
  // around its holes holds the template's runs). It recurses only into groups that `group_tokens`
  // has already recursed into to find them text.
  void write_text(TextWriter& writer, const TokenTree* t, const TokenTree* end) {
    // The printed template run that a tree belongs to (its place there in `k`), or null.
    uint32_t k = 0;
    const auto run_at = [&](const TokenTree* at) {
      return at < end ? syntax::detail::template_run(runs_, at->origin(), k) : nullptr;
    };
    const syntax::detail::TemplateRun* run = run_at(t);
    while (t < end) {
      if (!run) {
        if (const Group* g = t->as_group()) {
          writer.open(g->delimiter());
          write_text(writer, g->stream().begin(), g->stream().end());
          writer.close(g->delimiter());
        } else {
          writer.leaf(*t);
        }
        ++t;
        run = run_at(t);
        continue;
      }
      // The run's next tree has the next origin, while the run has one.
      const uint32_t first = k;
      const uint32_t origin = t->origin();
      const uint32_t room = static_cast<uint32_t>(run->begin.size()) - first;
      uint32_t count = 1;
      const TokenTree* next = t + 1;
      while (next < end && count < room && next->origin() == origin + count) {
        ++next;
        ++count;
      }
      const uint32_t last = first + count - 1;
      writer.printed(std::string_view(run->text).substr(run->begin[first], run->end[last] - run->begin[first]),
                     next[-1]);
      t = next;
      run = run_at(t);
    }
  }

  // `children`: where the infos of a group's trees start, or kNotAnalyzed.
  void tree(const TokenTree& t, uint32_t children) {
    if (is_input_origin(t.origin())) {
      check_input(t.origin(), "tree");
      body_.tag_varint(Tag::Splice, t.origin());
      return;
    }
    switch (t.kind()) {
      case TokenTree::Kind::Ident: {
        const Ident& id = t.ident();
        if (is_dollar_crate(id.text())) {
          throw std::logic_error("`$crate` can only be passed through unchanged (with its input span)");
        }
        body_.tag_varint_string(id.is_raw() ? Tag::IdentRaw : Tag::Ident, wire(id.span()), id.text());
        break;
      }
      case TokenTree::Kind::Punct: {
        const Punct& p = t.punct();
        body_.tag_varint_byte(p.spacing() == Spacing::Joint ? Tag::PunctJoint : Tag::PunctAlone, wire(p.span()),
                              static_cast<uint8_t>(p.as_char()));
        break;
      }
      case TokenTree::Kind::Literal:
        body_.tag_varint_string(Tag::Literal, wire(t.literal().span()), t.literal().text());
        break;
      case TokenTree::Kind::Group: {
        const Group& g = t.group();
        body_.tag_varint(open_tag(g.delimiter()), wire(g.span()));
        const uint32_t base = children == kNotAnalyzed ? slots(g.stream()) : children;
        stream(g.stream(), base, /*whole=*/true);
        infos_.resize(base);
        body_.tag(Tag::Close);
        break;
      }
    }
  }

  uint32_t input_trees_;
  std::span<const std::unique_ptr<syntax::detail::TemplateRun>> runs_;  // taken as each call begins
  Writer body_;
  std::vector<Info> infos_;  // per tree of the streams open, each stream's trees together
  std::string scratch_text_;
  TextWriter scratch_{scratch_text_};  // the text of one run
  std::vector<DerivedSpan> derived_;
  std::unordered_map<uint64_t, uint32_t> derived_index_;
  // The span that `wire_other` was last asked for (0, the call site's, never is) and its handle.
  uint32_t last_span_ = 0;
  uint32_t last_wire_ = 0;
};

}  // namespace

OwnedBytes encode_output_owned(const TokenStream& out, uint32_t input_trees) {
  OutputEncoder e(input_trees);
  e.encode(out);
  return e.finish();
}

struct StreamingOutput::State {
  State(uint32_t input_trees, size_t at) : encoder(input_trees), drain_at(at) {}
  OutputEncoder encoder;
  const size_t drain_at;
  TokenStream* top = nullptr;  // the stream that the entry will return, while a drain marks it
  size_t next_drain = 0;       // its size at which to drain next
  std::exception_ptr failed;   // an error of encoding met while draining
};

namespace {

// The streaming output open on this thread, if any.
thread_local StreamingOutput* open_output = nullptr;

}  // namespace

StreamingOutput::StreamingOutput(uint32_t input_trees, size_t drain_at)
    : state_(std::make_unique<State>(input_trees, std::max<size_t>(drain_at, 1))), outer_(open_output) {
  open_output = this;
}

StreamingOutput::~StreamingOutput() { open_output = outer_; }

OwnedBytes StreamingOutput::finish(const TokenStream& rest) {
  if (state_->failed) std::rethrow_exception(state_->failed);
  state_->encoder.encode(rest);
  return state_->encoder.finish();
}

OutputDrain::OutputDrain(TokenStream& out)
    : output_(open_output && !open_output->state_->top ? open_output : nullptr),
      exceptions_(std::uncaught_exceptions()) {
  if (!output_) return;
  output_->state_->top = &out;
  output_->state_->next_drain = output_->state_->drain_at;
}

OutputDrain::~OutputDrain() {
  if (!output_) return;
  StreamingOutput::State& state = *output_->state_;
  state.top = nullptr;
  // Left by an exception: the entry's output will be another.
  if (std::uncaught_exceptions() > exceptions_) {
    state.encoder.discard();
    state.failed = nullptr;
  }
}

void drain_output(TokenStream& out) {
  StreamingOutput* output = open_output;
  if (!output || output->state_->top != &out) return;
  StreamingOutput::State& state = *output->state_;
  if (out.size() < state.next_drain || state.failed) return;
  try {
    out.erase_front(state.encoder.encode_front(out));
  } catch (const std::logic_error&) {
    // Raised when the output is finished, unless the entry fails first and returns another.
    state.failed = std::current_exception();
    return;
  }
  state.next_drain = std::max(state.drain_at, 2 * out.size());
}

std::vector<uint8_t> encode_output(const TokenStream& out, uint32_t input_trees) {
  const OwnedBytes bytes = encode_output_owned(out, input_trees);
  return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

OwnedBytes encode_abort_owned(std::string_view message) {
  Writer w;
  w.byte(kFormatVersion);
  w.byte(1);
  w.string(message);
  return w.release();
}

std::vector<uint8_t> encode_abort(std::string_view message) {
  const OwnedBytes bytes = encode_abort_owned(message);
  return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

Output decode_output(std::span<const uint8_t> bytes, uint32_t input_trees) {
  Reader r(bytes);
  check_version(r);
  Output out;
  uint8_t status = r.byte("status");
  if (status == 1) {
    out.abort_message = std::string(r.string("abort message"));
    if (!r.at_end()) r.fail("trailing bytes after the abort message");
    return out;
  }
  if (status != 0) r.fail("invalid status " + std::to_string(status));
  out.ok = true;

  auto check_base = [&](uint32_t w) {
    if (w >= 2 && (w & 1) != 0) r.fail("derived span " + std::to_string(w) + " inside the derived-span table");
    if (w >= 2 && (w - 2) / 2 >= input_trees) r.fail("input span " + std::to_string((w - 2) / 2) + " out of range");
  };
  uint32_t count = r.varint("derived-span count");
  // Each entry takes at least two bytes: an impossible count is rejected before reserving.
  if (count > r.remaining() / 2) r.fail("derived-span count " + std::to_string(count) + " past the end");
  out.derived.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    DerivedSpan d;
    d.resolution = r.varint("derived-span resolution");
    check_base(d.resolution);
    d.location = r.varint("derived-span location");
    check_base(d.location);
    out.derived.push_back(d);
  }
  auto read_span = [&]() {
    uint32_t w = r.varint("span");
    if (is_wire_derived(w)) {
      if ((w - 3) / 2 >= out.derived.size()) r.fail("derived span " + std::to_string((w - 3) / 2) + " out of range");
    } else {
      check_base(w);
    }
    return w;
  };

  size_t depth = 0;
  for (;;) {
    OutputRecord rec;
    rec.tag = static_cast<Tag>(r.byte("record tag"));
    switch (rec.tag) {
      case Tag::End:
        if (depth != 0) r.fail("end of output inside an open group");
        if (!r.at_end()) r.fail("trailing bytes after the end of output");
        return out;
      case Tag::Ident:
      case Tag::IdentRaw:
        rec.span = read_span();
        rec.text = r.string("identifier");
        // The Rust side makes identifiers with `Ident::new`, which accepts no `$crate`.
        if (!is_valid_ident_text(rec.text, rec.tag == Tag::IdentRaw)) {
          r.fail("invalid identifier " + shown(rec.text));
        }
        break;
      case Tag::PunctAlone:
      case Tag::PunctJoint:
        rec.span = read_span();
        rec.ch = static_cast<char>(read_punct(r));
        break;
      case Tag::Literal:
        rec.span = read_span();
        rec.text = read_literal(r);
        break;
      case Tag::OpenParen:
      case Tag::OpenBrace:
      case Tag::OpenBracket:
      case Tag::OpenNone:
        if (depth >= kMaxDepth) r.fail("groups nested deeper than " + std::to_string(kMaxDepth));
        ++depth;
        rec.span = read_span();
        break;
      case Tag::Close:
        if (depth == 0) r.fail("group close without an open group");
        --depth;
        break;
      case Tag::Splice:
        rec.tree = r.varint("splice index");
        if (rec.tree >= input_trees) r.fail("splice of input tree " + std::to_string(rec.tree) + " out of range");
        break;
      case Tag::Text:
        rec.text = r.string("text run");
        break;
      default:
        r.fail("invalid output record tag " + std::to_string(static_cast<unsigned>(rec.tag)));
    }
    out.records.push_back(std::move(rec));
  }
}

TokenStream rebuild_output(const Output& output, std::span<const TokenTree> input_trees) {
  std::vector<Span> derived;
  derived.reserve(output.derived.size());
  auto base = [](uint32_t w) {
    if (w == kWireCallSite) return Span::call_site();
    if (w == kWireMixedSite) return Span::mixed_site();
    return Span::input((w - 2) / 2);
  };
  for (const DerivedSpan& d : output.derived) derived.push_back(base(d.resolution).located_at(base(d.location)));
  auto span = [&](uint32_t w) { return is_wire_derived(w) ? derived[(w - 3) / 2] : base(w); };

  struct Level {
    Delimiter delimiter;
    Span span;
    TokenStream stream;
  };
  Stack<Level> stack;
  for (const OutputRecord& rec : output.records) {
    switch (rec.tag) {
      case Tag::Ident:
      case Tag::IdentRaw:
        stack.current().push(make_unchecked_ident(Symbol(rec.text), rec.tag == Tag::IdentRaw, span(rec.span)));
        break;
      case Tag::PunctAlone:
      case Tag::PunctJoint:
        stack.current().push(Punct(rec.ch, rec.tag == Tag::PunctJoint ? Spacing::Joint : Spacing::Alone, span(rec.span)));
        break;
      case Tag::Literal:
        stack.current().push(Literal::from_source(rec.text, span(rec.span)));
        break;
      case Tag::OpenParen:
      case Tag::OpenBrace:
      case Tag::OpenBracket:
      case Tag::OpenNone:
        stack.open(Level{delimiter_of(rec.tag), span(rec.span), {}});
        break;
      case Tag::Close: {
        Level l = stack.close();
        stack.current().push(Group(l.delimiter, std::move(l.stream), l.span));
        break;
      }
      case Tag::Splice:
        stack.current().push(input_trees[rec.tree]);
        break;
      case Tag::Text:
        stack.current().extend(lex_with_span(rec.text, Span::call_site()));
        break;
      case Tag::End:
        break;
    }
  }
  return stack.take();
}

}  // namespace syntax::bridge
