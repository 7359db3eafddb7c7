// Quasi-quoting: the template compiler (text to literal runs and holes), the per-thread template cache,
// instantiation with bindings, and identifier formatting.
#include "syntax/quote.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>

#include "syntax/abort.h"
#include "syntax/lex.h"
#include "syntax/print.h"

namespace syntax {

// ---- Token emission --------------------------------------------------------------------------------

void to_tokens(const TokenStream& stream, TokenStream& out) { out.extend(stream); }
void to_tokens(const TokenTree& tree, TokenStream& out) { out.push(tree); }
void to_tokens(const Group& group, TokenStream& out) { out.push(group); }
void to_tokens(const Ident& ident, TokenStream& out) { out.push(ident); }
void to_tokens(const Punct& punct, TokenStream& out) { out.push(punct); }
void to_tokens(const Literal& literal, TokenStream& out) { out.push(literal); }

namespace {

// ---- Compiled templates ----------------------------------------------------------------------------

struct Node {
  enum class Kind : uint8_t { Run, Hole, Group, Repeat };
  explicit Node(Kind k) : kind(k) {}
  Kind kind;
  TokenStream run;                 // Run: literal tokens, groups without holes included whole
  uint32_t slot = 0;               // Hole: index into Template::names; Group: the one hole's, if single_hole
  Delimiter delimiter{};           // Group
  bool single_hole = false;        // Group: the children are one hole
  TokenStream separator;           // Repeat: empty, or punctuation between repetitions
  uint32_t depth = 0;              // Repeat: 1 for an outermost repetition
  std::vector<uint32_t> slots;     // Repeat: the names used anywhere inside, each once
  std::vector<Node> children;      // Group, Repeat
  uint32_t size_hint = 0;          // Group: about how many trees the children write
  mutable uint32_t last_size = 0;  // Group: how many they wrote the last time
};

struct Template {
  std::string text;
  std::vector<Node> nodes;
  std::vector<std::string> names;      // each `#name`, in order of first use
  std::vector<uint32_t> min_use_depth;  // per name: the fewest repetitions around one of its uses
  uint32_t size_hint = 0;               // about how many trees the template writes
  mutable uint32_t last_size = 0;       // how many it wrote the last time
  // Every repetition, each before those inside it, in the order of the text. The nodes' storage moves
  // with the template, so a template is moved, never copied.
  std::vector<const Node*> repeats;

  Template() = default;
  Template(Template&&) = default;
  Template(const Template&) = delete;
};

void list_repeats(const std::vector<Node>& nodes, std::vector<const Node*>& out) {
  for (const Node& n : nodes) {
    if (n.kind == Node::Kind::Repeat) out.push_back(&n);
    if (n.kind == Node::Kind::Group || n.kind == Node::Kind::Repeat) list_repeats(n.children, out);
  }
}

// About how many trees `nodes` write: each value counts one, each repetition a few times its body.
// Sets the hints of the groups inside.
uint32_t compute_size_hints(std::vector<Node>& nodes) {
  uint32_t total = 0;
  for (Node& n : nodes) {
    switch (n.kind) {
      case Node::Kind::Run: total += static_cast<uint32_t>(n.run.size()); break;
      case Node::Kind::Hole: total += 1; break;
      case Node::Kind::Group:
        n.size_hint = compute_size_hints(n.children);
        total += 1;
        break;
      case Node::Kind::Repeat:
        total += 4 * (compute_size_hints(n.children) + static_cast<uint32_t>(n.separator.size()));
        break;
    }
  }
  return total;
}

// "template `impl #trait_ for ...`": the start of the text on one line, for messages.
std::string describe(std::string_view text) {
  constexpr size_t kMax = 48;
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (out.size() >= kMax && starts_char) {
      out += "...";
      break;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return "template `" + out + "`";
}

[[noreturn]] void fail(std::string_view text, const std::string& problem) {
  throw Abort(describe(text) + ": " + problem);
}

class Compiler {
 public:
  explicit Compiler(Template& t) : t_(t) {}

  void compile() {
    TokenStream tokens;
    try {
      tokens = lex_with_span(t_.text, Span::call_site());
    } catch (const Error& e) {
      fail(t_.text, e.text());
    }
    sequence(tokens, /*depth=*/0, t_.nodes, nullptr);
    t_.size_hint = compute_size_hints(t_.nodes);
    list_repeats(t_.nodes, t_.repeats);
  }

 private:
  // Compiles `tokens` at repetition depth `depth` into `nodes`; records the names used into `used`
  // (the innermost enclosing repetition's list) when given.
  void sequence(const TokenStream& tokens, uint32_t depth, std::vector<Node>& nodes, std::vector<uint32_t>* used) {
    TokenStream run;
    auto flush = [&](bool before_hole) {
      if (run.empty()) return;
      // A joint character before a hole was joint with the `#`; what follows now is the bound value.
      if (const Punct* p = run.back().as_punct(); before_hole && p && p->spacing() == Spacing::Joint) {
        run.at_mut(run.size() - 1) = Punct(p->as_char(), Spacing::Alone, p->span());
      }
      Node n(Node::Kind::Run);
      n.run = std::move(run);
      nodes.push_back(std::move(n));
      run = TokenStream();
    };

    const size_t size = tokens.size();
    for (size_t i = 0; i < size; ++i) {
      const TokenTree& tree = tokens[i];
      const TokenTree* next = i + 1 < size ? &tokens[i + 1] : nullptr;
      if (tree.is_punct('#') && next && next->is_ident()) {
        flush(/*before_hole=*/true);
        Node n(Node::Kind::Hole);
        n.slot = name_slot(next->ident().to_string(), depth);
        if (used) note_used(*used, n.slot);
        nodes.push_back(std::move(n));
        ++i;
        continue;
      }
      if (tree.is_punct('#') && next && next->is_group() && next->group().delimiter() == Delimiter::Parenthesis) {
        flush(/*before_hole=*/true);
        i = repetition(tokens, i, depth, nodes, used);
        continue;
      }
      if (const Group* g = tree.as_group()) {
        std::vector<Node> inner;
        sequence(g->stream(), depth, inner, used);
        bool literal = inner.empty() || (inner.size() == 1 && inner[0].kind == Node::Kind::Run);
        if (literal) {
          run.push(tree);
        } else {
          flush(/*before_hole=*/false);
          Node n(Node::Kind::Group);
          n.delimiter = g->delimiter();
          n.single_hole = inner.size() == 1 && inner[0].kind == Node::Kind::Hole;
          if (n.single_hole) n.slot = inner[0].slot;
          n.children = std::move(inner);
          nodes.push_back(std::move(n));
        }
        continue;
      }
      run.push(tree);
    }
    flush(/*before_hole=*/false);
  }

  // `#( ... )*` or `#( ... )<separator>*` starting at `tokens[hash]`; returns the index of the `*`.
  // The separator is one punctuation character or one joint sequence of them (`::`, `=>`).
  size_t repetition(const TokenStream& tokens, size_t hash, uint32_t depth, std::vector<Node>& nodes,
                    std::vector<uint32_t>* used) {
    Node n(Node::Kind::Repeat);
    n.depth = depth + 1;
    size_t star = hash + 2;
    while (star < tokens.size() && tokens[star].is_punct() && !tokens[star].is_punct('*') &&
           (star == hash + 2 || tokens[star - 1].punct().spacing() == Spacing::Joint)) {
      ++star;
    }
    if (star >= tokens.size() || !tokens[star].is_punct('*')) {
      fail(t_.text, "`#(...)` must be followed by `*` or by a separator and `*`");
    }
    for (size_t k = hash + 2; k < star; ++k) {
      Spacing spacing = k + 1 < star ? Spacing::Joint : Spacing::Alone;
      n.separator.push(Punct(tokens[k].punct().as_char(), spacing));
    }
    sequence(tokens[hash + 1].group().stream(), n.depth, n.children, &n.slots);
    if (n.slots.empty()) fail(t_.text, "`#(...)` holds no `#name` to repeat over");
    if (used) {
      for (uint32_t s : n.slots) note_used(*used, s);
    }
    nodes.push_back(std::move(n));
    return star;
  }

  uint32_t name_slot(const std::string& name, uint32_t depth) {
    auto it = std::find(t_.names.begin(), t_.names.end(), name);
    if (it != t_.names.end()) {
      uint32_t slot = static_cast<uint32_t>(it - t_.names.begin());
      t_.min_use_depth[slot] = std::min(t_.min_use_depth[slot], depth);
      return slot;
    }
    t_.names.push_back(name);
    t_.min_use_depth.push_back(depth);
    return static_cast<uint32_t>(t_.names.size() - 1);
  }

  static void note_used(std::vector<uint32_t>& used, uint32_t slot) {
    if (std::find(used.begin(), used.end(), slot) == used.end()) used.push_back(slot);
  }

  Template& t_;
};

// ---- Printed runs ----------------------------------------------------------------------------------

// A template origin: the run's number on this thread, then the tree's index in the run.
constexpr uint32_t kRunIndexBits = detail::kTemplateRunIndexBits;
constexpr uint32_t kMaxRunTrees = 1u << kRunIndexBits;
constexpr uint32_t kMaxRuns = (1u << (31 - kRunIndexBits)) - 1;  // keeps every origin below kNoOrigin

std::vector<std::unique_ptr<detail::TemplateRun>>& printed_runs() {
  thread_local std::vector<std::unique_ptr<detail::TemplateRun>> runs;
  return runs;
}

// Prints `run` once, tree by tree, and marks its trees with their place in the printed text.
void mark_run(TokenStream& run) {
  auto& runs = printed_runs();
  if (run.empty() || run.size() > kMaxRunTrees || runs.size() >= kMaxRuns) return;
  auto printed = std::make_unique<detail::TemplateRun>();
  {
    TextWriter writer(printed->text);
    for (const TokenTree& tree : run) {
      const size_t before = writer.size();
      writer.trees(&tree, &tree + 1);
      // No token starts with a space: one there is the space owed before this tree.
      const bool spaced = writer.size() > before && writer.data()[before] == ' ';
      printed->begin.push_back(static_cast<uint32_t>(before + (spaced ? 1 : 0)));
      printed->end.push_back(static_cast<uint32_t>(writer.size()));
    }
  }
  printed->text_tokens.assign(run.size(), 0);
  const uint32_t id = static_cast<uint32_t>(runs.size());
  for (size_t k = 0; k < run.size(); ++k) {
    run.at_mut(k).set_origin(kTemplateOrigin | (id << kRunIndexBits) | static_cast<uint32_t>(k));
  }
  runs.push_back(std::move(printed));
}

void mark_runs(std::vector<Node>& nodes) {
  for (Node& n : nodes) {
    if (n.kind == Node::Kind::Run) mark_run(n.run);
    if (n.kind == Node::Kind::Group || n.kind == Node::Kind::Repeat) mark_runs(n.children);
  }
}

// Templates are few and fixed (literals in the code generators); a text-keyed map per thread holds
// them, since their tokens hold this thread's symbols. Past the cap (only reachable by building
// template text at run time) templates are compiled per call instead.
constexpr size_t kMaxCached = 4096;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// In front of the map, a small table keyed by where the text lies: templates are string literals, so
// the same call site finds its template without hashing the text (the text is still compared, since
// a built text may reuse an address).
struct RecentTemplate {
  const char* data = nullptr;
  const Template* t = nullptr;
};
constexpr size_t kRecentTemplates = 512;

const Template& compiled(std::string_view text, std::optional<Template>& uncached) {
  thread_local std::unordered_map<std::string, Template, TextHash, std::equal_to<>> cache;
  thread_local RecentTemplate recent[kRecentTemplates];
  RecentTemplate& slot = recent[(reinterpret_cast<uintptr_t>(text.data()) >> 3) % kRecentTemplates];
  if (slot.data == text.data() && slot.t->text == text) return *slot.t;
  if (auto it = cache.find(text); it != cache.end()) {
    slot = RecentTemplate{text.data(), &it->second};
    return it->second;
  }
  Template t;
  t.text = std::string(text);
  Compiler(t).compile();
  if (cache.size() >= kMaxCached) return uncached.emplace(std::move(t));
  // Only cached templates are printed: their runs live as long as the thread.
  mark_runs(t.nodes);
  // References into an unordered_map stay valid as it grows, so a nested `quote` from a `to_tokens`
  // may add templates while an outer one is being instantiated.
  const Template& added = cache.emplace(t.text, std::move(t)).first->second;
  slot = RecentTemplate{text.data(), &added};
  return added;
}

// ---- Instantiation ---------------------------------------------------------------------------------

struct Value {
  const void* ptr = nullptr;
  const detail::ValueOps* ops = nullptr;
};

// `n` values on the stack when few, else on the heap.
template <class T, size_t N>
class SmallBuffer {
 public:
  explicit SmallBuffer(size_t n) : view_(local_, n <= N ? n : 0) {
    if (n > N) {
      heap_.resize(n);
      view_ = heap_;
    }
  }
  SmallBuffer(const SmallBuffer&) = delete;
  SmallBuffer& operator=(const SmallBuffer&) = delete;
  T& operator[](size_t i) { return view_[i]; }
  size_t size() const { return view_.size(); }
  std::span<T> span() { return view_; }

 private:
  T local_[N];
  std::vector<T> heap_;
  std::span<T> view_;
};

std::string hole_list(const Template& t, const std::vector<uint32_t>& slots) {
  std::string out;
  for (uint32_t s : slots) {
    if (!out.empty()) out += ", ";
    out += "`#" + t.names[s] + "`";
  }
  return out;
}

// The room to reserve for what a template (or a group of it) writes: the estimate from its text, or
// as many trees as it wrote the last time when more, since the values bound to its holes tend to be
// alike from one use to the next. Remembered up to 6 MB of trees (a shim of 800 arguments writes
// more than 65,536 into one group), so that one huge use does not make every later one reserve more.
constexpr uint32_t kMaxRememberedSize = 1u << 18;
size_t room(uint32_t size_hint, uint32_t last_size) { return std::max(size_hint, last_size); }
uint32_t observed(size_t size) { return static_cast<uint32_t>(std::min<size_t>(size, kMaxRememberedSize)); }

class Instantiation {
 public:
  Instantiation(const Template& t, std::optional<Span> span, std::span<Value> values)
      : t_(t), span_(span), values_(values) {}

  void emit(const std::vector<Node>& nodes, TokenStream& out) {
    for (const Node& n : nodes) {
      switch (n.kind) {
        case Node::Kind::Run:
          append_template(n.run, out);
          break;
        case Node::Kind::Hole: {
          const Value& v = values_[n.slot];
          v.ops->emit(v.ptr, out);
          break;
        }
        case Node::Kind::Group: {
          // A group holding nothing but one bound stream shares that stream's trees, as the stream's
          // copies do: nothing is copied until one side changes.
          if (n.single_hole && values_[n.slot].ops->is_stream) {
            const auto& only = *static_cast<const TokenStream*>(values_[n.slot].ptr);
            out.push(Group(n.delimiter, only, span_.value_or(Span::call_site())));
            break;
          }
          TokenStream inner;
          inner.reserve(room(n.size_hint, n.last_size));
          emit(n.children, inner);
          n.last_size = observed(inner.size());
          out.push(Group(n.delimiter, std::move(inner), span_.value_or(Span::call_site())));
          break;
        }
        case Node::Kind::Repeat:
          repeat(n, out);
          break;
      }
    }
  }

 private:
  void repeat(const Node& n, TokenStream& out) {
    // The values still lists at this depth are walked in lockstep; the rest repeat unchanged. The
    // checks before instantiation guarantee at least one list.
    SmallBuffer<Value, 8> saved(n.slots.size());
    std::optional<size_t> length;
    uint32_t first = 0;
    for (size_t k = 0; k < n.slots.size(); ++k) {
      uint32_t s = n.slots[k];
      const Value& v = saved[k] = values_[s];
      if (v.ops->depth == 0) continue;
      size_t len = v.ops->size(v.ptr);
      if (!length) {
        length = len;
        first = s;
      } else if (len != *length) {
        fail(t_.text, "lists of unequal length in one repetition: `#" + t_.names[first] + "` has " +
                          std::to_string(*length) + ", `#" + t_.names[s] + "` has " + std::to_string(len));
      }
    }
    const auto element = [&](size_t i) {
      for (size_t k = 0; k < n.slots.size(); ++k) {
        const Value& list = saved[k];
        if (list.ops->depth > 0) values_[n.slots[k]] = Value{list.ops->at(list.ptr, i), list.ops->element};
      }
      emit(n.children, out);
    };
    const size_t count = length.value_or(0);
    if (count > 0) {
      const size_t start = out.size();
      element(0);
      // The first element of a long list tells what the others will take. Short lists fit the room
      // reserved from the template's last use.
      out.reserve_like_first(start, count, n.separator.size());
    }
    for (size_t i = 1; i < count; ++i) {
      append_template(n.separator, out);
      element(i);
    }
    for (size_t k = 0; k < n.slots.size(); ++k) values_[n.slots[k]] = saved[k];
  }

  void append_template(const TokenStream& run, TokenStream& out) {
    if (span_) {
      append_respanned(run, out);
    } else {
      // Copied: `extend` would replace an empty `out`'s reserved storage by sharing `run`'s.
      out.append(run.begin(), run.end());
    }
  }

  // Template tokens in the spanned form: every token gets the span, down into groups.
  void append_respanned(const TokenStream& run, TokenStream& out) {
    for (const TokenTree& tree : run) {
      if (const Group* g = tree.as_group()) {
        TokenStream inner;
        inner.reserve(g->stream().size());
        append_respanned(g->stream(), inner);
        out.push(Group(g->delimiter(), std::move(inner), *span_));
      } else {
        TokenTree copy = tree;
        copy.set_span(*span_);
        out.push(std::move(copy));
      }
    }
  }

  const Template& t_;
  std::optional<Span> span_;
  std::span<Value> values_;
};

// Checks that depend only on the kinds of the bound values, so that they hold whatever the lists
// contain: each repetition has a list to walk at its depth.
void check_repetitions(const Template& t, std::span<const Value> values) {
  for (const Node* n : t.repeats) {
    const bool walks =
        std::any_of(n->slots.begin(), n->slots.end(), [&](uint32_t s) { return values[s].ops->depth >= n->depth; });
    if (!walks) {
      std::string what = n->depth == 1 ? "no list" : "no list nested " + std::to_string(n->depth) + " deep";
      fail(t.text, "`#(...)` has " + what + " to repeat over; it uses " + hole_list(t, n->slots));
    }
  }
}

void instantiate(TokenStream& out, std::optional<Span> span, std::string_view text,
                 std::initializer_list<Binding> bindings) {
  // Template tokens are lexed at the call site, so the spanned form at the call site writes the
  // plain form's tokens: it takes the plain path, which keeps their printed-run marks.
  if (span && span->is_call_site()) span = std::nullopt;
  std::optional<Template> uncached;
  const Template& t = compiled(text, uncached);

  SmallBuffer<Value, 16> values(t.names.size());

  // Bindings are mostly written in the order the template first uses them: the name after the last
  // one found is tried before the others.
  size_t guess = 0;
  for (const Binding& b : bindings) {
    size_t slot = guess;
    if (slot >= t.names.size() || t.names[slot] != b.name()) {
      auto it = std::find(t.names.begin(), t.names.end(), b.name());
      if (it == t.names.end()) fail(t.text, "binding `" + std::string(b.name()) + "` is not used");
      slot = static_cast<size_t>(it - t.names.begin());
    }
    guess = slot + 1;
    Value& v = values[slot];
    if (v.ops) fail(t.text, "`" + std::string(b.name()) + "` is bound twice");
    v = Value{b.value(), &b.ops()};
  }
  for (size_t s = 0; s < values.size(); ++s) {
    const std::string& name = t.names[s];
    if (!values[s].ops) fail(t.text, "`#" + name + "` is not bound");
    uint32_t levels = values[s].ops->depth;
    uint32_t around = t.min_use_depth[s];
    if (levels > around && around == 0) fail(t.text, "list `#" + name + "` is used outside a repetition");
    if (levels > around) {
      fail(t.text, "`#" + name + "` is a list nested " + std::to_string(levels) + " deep but is used inside " +
                       std::to_string(around) + (around == 1 ? " repetition" : " repetitions"));
    }
  }
  check_repetitions(t, values.span());

  if (!span && t.nodes.size() == 1 && t.nodes[0].kind == Node::Kind::Run) {
    out.extend(t.nodes[0].run);  // no holes: share the template's trees
    return;
  }
  const size_t before = out.size();
  out.reserve(before + room(t.size_hint, t.last_size));
  Instantiation(t, span, values.span()).emit(t.nodes, out);
  t.last_size = observed(out.size() - before);
}

}  // namespace

TokenStream quote(std::string_view tmpl, std::initializer_list<Binding> bindings) {
  TokenStream out;
  instantiate(out, std::nullopt, tmpl, bindings);
  return out;
}

TokenStream quote_spanned(Span span, std::string_view tmpl, std::initializer_list<Binding> bindings) {
  TokenStream out;
  instantiate(out, span, tmpl, bindings);
  return out;
}

void quote_into(TokenStream& out, std::string_view tmpl, std::initializer_list<Binding> bindings) {
  instantiate(out, std::nullopt, tmpl, bindings);
}

void quote_spanned_into(TokenStream& out, Span span, std::string_view tmpl, std::initializer_list<Binding> bindings) {
  instantiate(out, span, tmpl, bindings);
}

// ---- Printed template runs -------------------------------------------------------------------------

namespace detail {

std::span<const std::unique_ptr<TemplateRun>> template_runs() { return printed_runs(); }

}  // namespace detail

// ---- Identifiers -----------------------------------------------------------------------------------

namespace detail {

void FormatArg::append_to(std::string& out) const {
  if (!is_number_) {
    out += text_;
    return;
  }
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude_);
  if (negative_) out += '-';
  out.append(buf, res.ptr);
}

size_t FormatArg::size() const {
  if (!is_number_) return text_.size();
  size_t digits = 1;
  for (uint64_t rest = magnitude_; rest >= 10; rest /= 10) ++digits;
  return digits + (negative_ ? 1 : 0);
}

Ident format_ident_impl(Span span, std::string_view fmt, std::span<const FormatArg> args) {
  // The length when each argument fills one `{}`, so that a short name stays in the string's own
  // buffer.
  size_t length = fmt.size() - std::min(fmt.size(), 2 * args.size());
  for (const FormatArg& arg : args) length += arg.size();
  std::string text;
  text.reserve(length);
  size_t used = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '{' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
      if (used < args.size()) args[used].append_to(text);
      ++used;
      ++i;
    } else if (c == '{' || c == '}') {
      throw Abort("`format_ident` format `" + std::string(fmt) + "` has a `" + c + "` that is not part of `{}`");
    } else {
      text += c;
    }
  }
  if (used != args.size()) {
    throw Abort("`format_ident` format `" + std::string(fmt) + "` has " + std::to_string(used) +
                " placeholders but is given " + std::to_string(args.size()) + " arguments");
  }
  return Ident(text, span);
}

}  // namespace detail

}  // namespace syntax
