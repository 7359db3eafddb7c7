// The printer: token trees to text with one stable spacing, walked with an explicit stack so that deep
// nesting cannot overflow the call stack.
#include "syntax/print.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace syntax {
namespace {

char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return '(';
    case Delimiter::Brace: return '{';
    case Delimiter::Bracket: return '[';
    case Delimiter::None: break;
  }
  return 0;
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Brace: return '}';
    case Delimiter::Bracket: return ']';
    case Delimiter::None: break;
  }
  return 0;
}

// Appends to a string through a cursor: the string is grown ahead and cut to what was written at the
// end, so that a token costs a bounds check and a short copy.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out), used_(out.size()) { grow(64); }
  ~Sink() { out_.resize(used_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(char c) {
    if (used_ == out_.size()) grow(1);
    out_[used_++] = c;
  }
  void put(std::string_view text) {
    if (out_.size() - used_ < text.size()) grow(text.size());
    char* at = out_.data() + used_;
    if (text.size() <= 16) {
      for (char c : text) *at++ = c;
    } else {
      std::memcpy(at, text.data(), text.size());
    }
    used_ += text.size();
  }

 private:
  void grow(size_t n) { out_.resize(std::max(used_ + n, 2 * out_.size())); }
  std::string& out_;
  size_t used_;
};

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  void trees(const TokenTree* begin, const TokenTree* end) {
    struct Level {
      const TokenTree* next;
      const TokenTree* end;
      Delimiter delimiter;
    };
    // The open groups: the first few in place, deeper ones on the heap.
    constexpr size_t kInPlace = 32;
    Level in_place[kInPlace];
    std::vector<Level> deeper;
    size_t depth = 0;
    auto level = [&](size_t i) -> Level& { return i < kInPlace ? in_place[i] : deeper[i - kInPlace]; };
    auto push = [&](Level l) {
      if (depth < kInPlace) {
        in_place[depth] = l;
      } else if (depth - kInPlace < deeper.size()) {
        deeper[depth - kInPlace] = l;
      } else {
        deeper.push_back(l);
      }
      ++depth;
    };
    push(Level{begin, end, Delimiter::None});
    while (depth > 0) {
      Level& top = level(depth - 1);
      if (top.next == top.end) {
        const Delimiter d = top.delimiter;
        --depth;
        if (d != Delimiter::None) close(close_char(d));
        continue;
      }
      const TokenTree& tree = *top.next++;
      switch (tree.kind()) {
        case TokenTree::Kind::Group: {
          const Group& g = tree.group();
          if (g.delimiter() != Delimiter::None) open(open_char(g.delimiter()));
          push(Level{g.stream().begin(), g.stream().end(), g.delimiter()});  // `top` may dangle now
          break;
        }
        case TokenTree::Kind::Ident: {
          const Ident& i = tree.ident();
          begin_token(i.is_raw() || i.text().empty() ? 'r' : i.text().front());
          if (i.is_raw()) out_.put("r#");
          out_.put(i.text());
          space_ = true;
          break;
        }
        case TokenTree::Kind::Punct: {
          const Punct& p = tree.punct();
          begin_token(p.as_char());
          out_.put(p.as_char());
          const bool joint = p.spacing() == Spacing::Joint;
          space_ = !joint;
          joint_slash_ = joint && p.as_char() == '/';
          break;
        }
        case TokenTree::Kind::Literal: {
          const std::string_view text = tree.literal().text();
          begin_token(text.empty() ? ' ' : text.front());
          out_.put(text);
          space_ = true;
          break;
        }
      }
    }
  }

 private:
  // Writes the space owed before a token that starts with `first`. A joint `/` still gets one before
  // `/` or `*`, which would otherwise start a comment.
  void begin_token(char first) {
    if (space_ || (joint_slash_ && (first == '/' || first == '*'))) out_.put(' ');
    space_ = false;
    joint_slash_ = false;
  }

  void open(char c) {
    begin_token(c);
    out_.put(c);
  }

  void close(char c) {
    out_.put(c);
    space_ = true;
    joint_slash_ = false;
  }

  Sink out_;
  bool space_ = false;        // the next token is preceded by a space
  bool joint_slash_ = false;  // the last token was a joint `/`
};

}  // namespace

void print_to(std::string& out, const TokenStream& stream) { Printer(out).trees(stream.begin(), stream.end()); }

void print_to(std::string& out, const TokenTree* begin, const TokenTree* end) { Printer(out).trees(begin, end); }

std::string print(const TokenStream& stream) {
  std::string out;
  print_to(out, stream);
  return out;
}

std::string print(const TokenTree& tree) {
  std::string out;
  Printer(out).trees(&tree, &tree + 1);
  return out;
}

}  // namespace syntax
