// The bridge codec: the byte buffers that carry token streams between the Rust entry crate (macro/)
// and the engine. The C entry points (support/ffi.h) decode an invocation's input with `decode_input`
// and hand back the bytes of `encode_output` (written by a `StreamingOutput` as the output is made) or
// of `encode_abort`; the reverse directions serve tests and the fuzzer.
#pragma once

// Wire format, version 1
// ======================
//
// Integers are unsigned LEB128 varints (little-endian groups of 7 bits, at most 5 bytes for 32 bits;
// overlong or oversized forms are rejected). A string is a varint byte length and that many bytes of
// UTF-8. Single bytes are written as they are.
//
// Input buffer (macro/ -> engine)
//
//   u8      format version (1)
//   varint  entry id
//   varint  number of streams, 1 or 2 (attribute arguments first, then the item)
//   per stream: records in pre-order, then END
//
//   Input records carry no span field: the n-th tree of the invocation in pre-order (counting ident,
//   punct, literal and group-open records across all streams, from 0) has input span n and input tree
//   index n. The Rust side keeps its trees in a table in the same order; input span n is that tree's
//   span, and splicing tree n clones it.
//
//   0x01 IDENT        string text (without `r#`)
//   0x02 IDENT_RAW    string text (without `r#`)
//   0x03 PUNCT_ALONE  u8 char
//   0x04 PUNCT_JOINT  u8 char
//   0x05 LITERAL      string source text
//   0x06 OPEN_PAREN   0x07 OPEN_BRACE   0x08 OPEN_BRACKET   0x09 OPEN_NONE (invisible group)
//   0x0A CLOSE        closes the innermost open group
//   0x00 END          ends a stream; only at depth 0
//
// Output buffer (engine -> macro/)
//
//   u8      format version (1)
//   u8      status: 0 ok, 1 abort
//   abort:  string message; nothing follows
//   ok:     varint number of derived spans D, then D pairs (varint resolution, varint location),
//           then records until END; nothing follows END
//
//   A span field is a varint wire handle:
//     0        call site (lexed spans of the engine become call site too)
//     1        mixed site
//     2 + 2k   input span k
//     3 + 2j   derived span j of this buffer's table: `resolution.located_at(location)`
//   The two handles of a derived entry are themselves 0, 1 or 2 + 2k, never derived; the table holds
//   only the pairs that output tokens use, each once.
//
//   0x01 IDENT        span, string text        0x02 IDENT_RAW   span, string text
//   0x03 PUNCT_ALONE  span, u8 char            0x04 PUNCT_JOINT span, u8 char
//   0x05 LITERAL      span, string source text
//   0x06..0x09 OPEN   span (of the group; delimiter as for input)
//   0x0A CLOSE        0x00 END (depth 0 only)
//   0x0B SPLICE       varint input tree index: the Rust side clones its kept tree, a whole group
//                     with its contents for a group
//   0x0C TEXT         string source text: parsed by the compiler in one `TokenStream::from_str`
//                     call; every token of it gets the call site span
//
//   The encoder splices every tree that still carries its input origin. It sends as one TEXT record
//   a run of consecutive sibling trees that would all reach the compiler with the call site span:
//   no origin, wire span 0, groups only with such contents and never invisible ones, no `$crate`
//   identifier, and no joint punctuation as the last tree of a run that another tree follows (the
//   compiler would parse it alone). A run becomes text only when it holds at least `kMinTextRunTokens` tokens (group
//   delimiters counted once per group): a token made by its own compiler calls costs about 0.3 µs
//   (rustc 1.95) to 0.8 µs (1.63), one parse call about 0.8 to 1.7 µs plus 0.06 to 0.2 µs per token,
//   so from three tokens on the text is cheaper.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace syntax::bridge {

inline constexpr uint8_t kFormatVersion = 1;
inline constexpr size_t kMinTextRunTokens = 3;
// How deep input groups may nest. The token model and the layers that walk it (destructors,
// comparison, printing, visitors) recurse once per level, so a deeper group is not built: the
// invocation is refused with `nesting_error` at that group. The compiler itself gets no further than
// some thousand levels of real code; deeper trees reach a macro only through token-tree matchers.
inline constexpr size_t kMaxDepth = 2048;

enum class Tag : uint8_t {
  End = 0x00,
  Ident = 0x01,
  IdentRaw = 0x02,
  PunctAlone = 0x03,
  PunctJoint = 0x04,
  Literal = 0x05,
  OpenParen = 0x06,
  OpenBrace = 0x07,
  OpenBracket = 0x08,
  OpenNone = 0x09,
  Close = 0x0A,
  Splice = 0x0B,  // output only
  Text = 0x0C,    // output only
};

// A buffer that breaks the format: truncated, an unknown tag, a bad length, unbalanced groups, an
// index out of range, invalid text. The message says what and at which byte.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Engine side -----------------------------------------------------------------------------------

struct Inputs {
  uint32_t entry = 0;
  std::vector<TokenStream> streams;
  uint32_t trees = 0;  // number of input trees, groups included
  // The pre-order index of the first group that opens past `kMaxDepth`. That group and every tree
  // in it are read and checked but left out of `streams`, as is any later group past the limit.
  std::optional<uint32_t> too_deep;
};

// Every tree gets span `Span::input(n)` and origin n, n its pre-order index. Throws `DecodeError`.
Inputs decode_input(std::span<const uint8_t> bytes);

// The user's error for input nested past `kMaxDepth`, at the first group too deep (input tree
// `too_deep`).
Error nesting_error(uint32_t too_deep);

// Encodes `out` as an ok output. Uses the per-thread span table for derived and lexed spans, so it
// must run before the table is reset. A token that names an input tree or span at or past
// `input_trees` (left over from another invocation) is a `std::logic_error`, and so is a `$crate`
// identifier that lost its input origin (no macro can make one).
std::vector<uint8_t> encode_output(const TokenStream& out, uint32_t input_trees = UINT32_MAX);
std::vector<uint8_t> encode_abort(std::string_view message);

// Bytes in memory from `std::malloc`, owned until `release` hands them on (to be freed with
// `std::free`).
class OwnedBytes {
 public:
  OwnedBytes(uint8_t* data, size_t size) : data_(data), size_(size) {}
  OwnedBytes(OwnedBytes&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
  OwnedBytes(const OwnedBytes&) = delete;
  OwnedBytes& operator=(const OwnedBytes&) = delete;
  OwnedBytes& operator=(OwnedBytes&&) = delete;
  ~OwnedBytes();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t* release() {
    uint8_t* data = data_;
    data_ = nullptr;
    return data;
  }

 private:
  uint8_t* data_;
  size_t size_;
};

// The same bytes as `encode_output` and `encode_abort`, written once into memory that the C entry
// point hands over as it is: a large output is neither copied nor allocated again.
OwnedBytes encode_output_owned(const TokenStream& out, uint32_t input_trees = UINT32_MAX);
OwnedBytes encode_abort_owned(std::string_view message);

// The same bytes, written while the output is being made: an entry that writes a long run of items
// one after another hands the front of its output to the encoder between two of them, so that the
// trees of a large output never all exist at once (they would outgrow the caches several times
// over). While a `StreamingOutput` is open on this thread, an `OutputDrain` marks the stream that
// its entry will return, and `drain_output` on that stream encodes and erases the trees at its front
// that nothing written after them can change: everything up to its last tree that cannot be text,
// once it holds `drain_at` trees (and twice as many as were left the last time). On any other stream,
// or with none open, `drain_output` does nothing. An entry that fails after its front was taken
// returns another output: the drain's scope, left by the exception, forgets what was taken. An
// error of encoding met while draining is raised by `finish`, as encoding the whole would raise it.
class StreamingOutput {
 public:
  static constexpr size_t kDrainTrees = 256;
  explicit StreamingOutput(uint32_t input_trees = UINT32_MAX, size_t drain_at = kDrainTrees);
  StreamingOutput(const StreamingOutput&) = delete;
  StreamingOutput& operator=(const StreamingOutput&) = delete;
  ~StreamingOutput();
  // Encodes `rest`, what the entry returned after the fronts already taken, and hands on the bytes.
  OwnedBytes finish(const TokenStream& rest);

 private:
  friend class OutputDrain;
  friend void drain_output(TokenStream& out);
  struct State;
  std::unique_ptr<State> state_;
  StreamingOutput* outer_;
};

class OutputDrain {
 public:
  explicit OutputDrain(TokenStream& out);
  OutputDrain(const OutputDrain&) = delete;
  OutputDrain& operator=(const OutputDrain&) = delete;
  ~OutputDrain();

 private:
  StreamingOutput* output_;  // null when another drain is open, or no streaming output
  int exceptions_;
};

void drain_output(TokenStream& out);

// Takes back a buffer that `encode_output_owned` or `encode_abort_owned` handed on (`size` its
// length): this thread keeps one of them, up to 32 MB, for its next output to be written into, so
// that a large output does not fault in fresh pages every time; any other is freed.
void recycle_output(uint8_t* data, size_t size) noexcept;

// ---- Rust side, for tests and the fuzzer ------------------------------------------------------------

// The input buffer that macro/ would send for `streams` (spans are implicit and ignored).
std::vector<uint8_t> encode_input(uint32_t entry, std::span<const TokenStream> streams);

// All trees of `streams` in pre-order, groups before their contents: the table that macro/ keeps.
std::vector<TokenTree> preorder_trees(std::span<const TokenStream> streams);

struct OutputRecord {
  Tag tag = Tag::End;
  uint32_t span = 0;   // wire handle (IDENT .. OPEN)
  std::string text;    // IDENT, LITERAL, TEXT
  char ch = 0;         // PUNCT
  uint32_t tree = 0;   // SPLICE
};

struct DerivedSpan {
  uint32_t resolution = 0;  // wire handles
  uint32_t location = 0;
};

struct Output {
  bool ok = false;
  std::string abort_message;
  std::vector<DerivedSpan> derived;
  std::vector<OutputRecord> records;  // without the final END
};

// Decodes and checks an output buffer as macro/ does: tags, lengths, balance, identifier and
// punctuation validity, and every index (input spans and splices below `input_trees`, derived spans
// below the table size). Throws `DecodeError`.
Output decode_output(std::span<const uint8_t> bytes, uint32_t input_trees);

// Builds the stream that macro/ would build from `output`: splices copy `input_trees[i]`, input
// span k is `Span::input(k)`, derived spans are rebuilt with `located_at`, text runs are lexed with
// the call site span. `output` must have come from `decode_output` with the same tree count.
TokenStream rebuild_output(const Output& output, std::span<const TokenTree> input_trees);

}  // namespace syntax::bridge
