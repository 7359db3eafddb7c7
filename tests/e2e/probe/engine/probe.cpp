// The probe engine of the compile tests: drivers that exercise each part of the bridge (splices,
// tokens rebuilt with their spans, text runs, derived spans, errors, aborts, exceptions) through the
// same `run_entry` as the product.
#include "probe.h"

#include <new>
#include <stdexcept>
#include <string>

#include "syntax/abort.h"
#include "syntax/error.h"
#include "syntax/print.h"

namespace {

using namespace syntax;

// Attribute arguments (when there are two streams) followed by the item.
TokenStream args_then_item(std::span<const TokenStream> streams) {
  TokenStream out;
  // Streams are joined in order with no separator, so the arguments run straight into the item's
  // first token.
  for (const TokenStream& s : streams) out.extend(s);
  return out;
}

// The item is the last stream whether or not arguments precede it. `streams` must not be empty,
// since `back()` on an empty span is undefined.
const TokenStream& item_of(std::span<const TokenStream> streams) { return streams.back(); }
TokenStream args_of(std::span<const TokenStream> streams) { return streams.size() == 2 ? streams[0] : TokenStream{}; }

// Every token made anew (so without its input origin) with span `respan(old span)`. `$crate` is
// kept as it came: no macro can make it.
template <typename Respan>
TokenStream rebuild(const TokenStream& stream, const Respan& respan) {
  TokenStream out;
  // Each tree yields exactly one tree at this level, so the reservation is exact; nested streams
  // reserve their own.
  out.reserve(stream.size());
  for (const TokenTree& t : stream) {
    switch (t.kind()) {
      case TokenTree::Kind::Group: {
        const Group& g = t.group();
        // The delimiter is kept, `None` included, so invisible groups survive, and the contents
        // are rebuilt recursively with the same `respan`.
        out.push(Group(g.delimiter(), rebuild(g.stream(), respan), respan(g.span())));
        break;
      }
      case TokenTree::Kind::Ident: {
        const Ident& i = t.ident();
        if (i.text() == "$crate") {
          out.push(t);
        } else if (i.is_raw()) {
          out.push(Ident::raw(i.text(), respan(i.span())));
        } else {
          out.push(Ident(i.text(), respan(i.span())));
        }
        break;
      }
      case TokenTree::Kind::Punct:
        // Spacing is carried over because it decides whether neighbours join: the first `:` of
        // `::` must stay joint.
        out.push(Punct(t.punct().as_char(), t.punct().spacing(), respan(t.span())));
        break;
      case TokenTree::Kind::Literal:
        out.push(Literal::from_source(t.literal().text(), respan(t.span())));
        break;
    }
  }
  return out;
}

TokenStream splice(std::span<const TokenStream> streams) { return args_then_item(streams); }

TokenStream rebuilt(std::span<const TokenStream> streams) {
  // The identity keeps each span, so the tokens differ from those of `splice` only in having lost
  // their input origin.
  return rebuild(args_then_item(streams), [](Span s) { return s; });
}

TokenStream text(std::span<const TokenStream> streams) {
  return rebuild(args_then_item(streams), [](Span) { return Span::call_site(); });
}

TokenStream derived(std::span<const TokenStream> streams) {
  // As in `proc_macro`, the result resolves names like the call site but points at the location of
  // `s`.
  return rebuild(args_then_item(streams), [](Span s) { return Span::call_site().located_at(s); });
}

// Depth-first search in source order: in `(a HERE) HERE` the one inside the parentheses wins. The
// result points into `stream`, which must outlive it.
const Ident* find_here(const TokenStream& stream) {
  for (const TokenTree& t : stream) {
    if (t.is_ident("HERE")) return &t.ident();
    if (const Group* g = t.as_group()) {
      if (const Ident* found = find_here(g->stream())) return found;
    }
  }
  return nullptr;
}

TokenStream error_here(std::span<const TokenStream> streams) {
  // Only the item is searched, so a `HERE` among the arguments doesn't count.
  const Ident* here = find_here(item_of(streams));
  if (!here) throw Abort("probe: no `HERE` in the input");
  constexpr std::string_view kMessage = "probe: found `HERE`";
  if (!args_of(streams).empty() && args_of(streams)[0].is_ident("throw")) throw Error(here->span(), std::string(kMessage));
  // The item is copied without the arguments, and the error goes after it. `here` points into the
  // input, not into `out`, so appending can't invalidate it.
  TokenStream out = item_of(streams);
  append_compile_error(out, here->span(), here->span(), kMessage);
  return out;
}

TokenStream aborts(std::span<const TokenStream> streams) {
  throw Abort("probe abort: " + print(args_of(streams)));
}

TokenStream throws(std::span<const TokenStream> streams) {
  TokenStream args = args_of(streams);
  if (!args.empty() && args[0].is_ident("runtime")) throw std::runtime_error("probe failure");
  if (!args.empty() && args[0].is_ident("bad_alloc")) throw std::bad_alloc();
  // An `int` doesn't derive from `std::exception`, so only a handler for `int` or `catch (...)`
  // can take it.
  throw 42;
}

size_t count_none_groups(const TokenStream& stream) {
  size_t n = 0;
  for (const TokenTree& t : stream) {
    // Groups with visible delimiters add nothing themselves but are still searched: an invisible
    // group holding `(..)` that holds another invisible group gives 1 + 0 + 1 = 2.
    if (const Group* g = t.as_group()) n += (g->delimiter() == Delimiter::None ? 1 : 0) + count_none_groups(g->stream());
  }
  return n;
}

// `#[count_none(NAME)] item`, or `count_none_items!(NAME, items)`.
TokenStream count_none(std::span<const TokenStream> streams) {
  TokenStream name = args_of(streams);
  TokenStream item = item_of(streams);
  // With a single stream, the name and items must be split here. For `N, struct S;` index 0
  // becomes the name, the comma at index 1 is dropped and the rest is the item. A second token
  // other than a comma stays in the item.
  if (streams.size() == 1) {
    name = TokenStream{};
    item = TokenStream{};
    const TokenStream& in = streams[0];
    for (size_t i = 0; i < in.size(); ++i) {
      if (i == 0) name.push(in[0]);
      if (i >= 2 || (i == 1 && !in[1].is_punct(','))) item.push(in[i]);
    }
  }
  // Empty input also ends here, because `name` is then empty.
  if (name.size() != 1 || !name[0].is_ident()) throw Abort("probe: `count_none` takes the name of a constant");
  TokenStream out = item;
  // `name[0]` goes in as it came, with its input span, while the tokens around it are made at the
  // call site. The count is taken from `item`, so it doesn't depend on what is appended to `out`.
  out.extend(TokenStream{Ident("pub", Span::call_site()), Ident("const", Span::call_site()), name[0],
                         Punct(':', Spacing::Alone), Ident("usize", Span::call_site()), Punct('=', Spacing::Alone),
                         Literal::uint_unsuffixed(count_none_groups(item)), Punct(';', Spacing::Alone)});
  return out;
}

constexpr support::ffi::Entry kEntries[] = {
    {PROBE_SPLICE, "splice", 0, &splice},
    {PROBE_REBUILD, "rebuild", 0, &rebuilt},
    {PROBE_TEXT, "text", 0, &text},
    {PROBE_DERIVED, "derived", 0, &derived},
    {PROBE_ERROR_HERE, "error_here", 0, &error_here},
    {PROBE_ABORT, "abort", 0, &aborts},
    {PROBE_THROW, "throw", 0, &throws},
    {PROBE_COUNT_NONE, "count_none", 0, &count_none},
};

}  // namespace

extern "C" int korvex_probe_expand(const uint8_t* input, size_t len, KorvexBuffer* out) noexcept {
  // The function is `noexcept`, so an exception from a driver must be caught inside `run_entry`;
  // one that escaped would call `std::terminate`.
  return support::ffi::run_entry(input, len, out, kEntries);
}
