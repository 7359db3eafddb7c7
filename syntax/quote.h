// Quasi-quoting: Rust text with holes, compiled once per thread and instantiated with tokens or syntax
// nodes; the token-emission interface (`to_tokens`) that every emitted value implements; and
// `format_ident`, the one way code generation makes identifiers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/span.h"
#include "syntax/token.h"

namespace syntax {

// ---- Token emission --------------------------------------------------------------------------------
//
// A value "writes itself as tokens" when `to_tokens(value, out)` appends it to `out`. Tokens and
// streams do; `std::optional<T>` writes its value or nothing; any type with a member
// `void to_tokens(TokenStream&) const` does (syntax-tree nodes, program records); a type of another
// namespace may also provide a free `to_tokens` found by argument-dependent lookup. Strings and
// integers deliberately do not: make a `Literal` or an `Ident` explicitly.

void to_tokens(const TokenStream& stream, TokenStream& out);
void to_tokens(const TokenTree& tree, TokenStream& out);
void to_tokens(const Group& group, TokenStream& out);
void to_tokens(const Ident& ident, TokenStream& out);
void to_tokens(const Punct& punct, TokenStream& out);
void to_tokens(const Literal& literal, TokenStream& out);

template <class T>
concept HasToTokensMember = requires(const T& value, TokenStream& out) {
  { value.to_tokens(out) } -> std::same_as<void>;
};

template <HasToTokensMember T>
void to_tokens(const T& value, TokenStream& out) {
  value.to_tokens(out);
}

template <class T>
  requires requires(const T& value, TokenStream& out) { to_tokens(value, out); }
void to_tokens(const std::optional<T>& value, TokenStream& out) {
  if (value) to_tokens(*value, out);
}

template <class T>
concept ToTokens = requires(const T& value, TokenStream& out) { to_tokens(value, out); };

template <ToTokens T>
TokenStream to_token_stream(const T& value) {
  TokenStream out;
  to_tokens(value, out);
  return out;
}

// ---- Bindings --------------------------------------------------------------------------------------

namespace detail {

// How the template engine reads a bound value without knowing its type. Depth 0 is a value that
// writes tokens; depth n is a `std::vector` of values of depth n - 1.
struct ValueOps {
  uint32_t depth;
  void (*emit)(const void* value, TokenStream& out);
  size_t (*size)(const void* list);
  const void* (*at)(const void* list, size_t index);
  const ValueOps* element;
  bool is_stream = false;  // the value is a `TokenStream`
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::bool_constant<ToTokens<T> || IsList<T>::value> {};

template <class T>
concept Bindable = ToTokens<T> || IsList<T>::value;

template <class T>
inline constexpr ValueOps kValueOps = {
    0, [](const void* value, TokenStream& out) { to_tokens(*static_cast<const T*>(value), out); }, nullptr,
    nullptr, nullptr, std::is_same_v<T, TokenStream>};

template <class T>
inline constexpr ValueOps kValueOps<std::vector<T>> = {
    kValueOps<T>.depth + 1, nullptr,
    [](const void* list) { return static_cast<const std::vector<T>*>(list)->size(); },
    [](const void* list, size_t index) -> const void* { return &(*static_cast<const std::vector<T>*>(list))[index]; },
    &kValueOps<T>};

}  // namespace detail

// One `#name` of a template and its value: anything that writes itself as tokens, or a
// `std::vector` of such values (nested vectors for nested repetition). A binding refers to its value
// and lives only for the call it is written in.
class Binding {
 public:
  template <detail::Bindable T>
  Binding(std::string_view name, const T& value) : name_(name), value_(&value), ops_(&detail::kValueOps<T>) {}

  std::string_view name() const { return name_; }
  const void* value() const { return value_; }
  const detail::ValueOps& ops() const { return *ops_; }

 private:
  std::string_view name_;
  const void* value_;
  const detail::ValueOps* ops_;
};

// ---- Templates -------------------------------------------------------------------------------------
//
// A template is Rust source text with holes:
//   #name        the value bound to `name`
//   #( ... )*    the body once per element of the lists used inside it
//   #( ... ),*   the same with `,` between the repetitions; any punctuation character or joint sequence
//                of them separates (`;`, `|`, `+`, `::`, `=>`)
// Any other `#` is a literal `#` (`#[derive(Debug)]`, `#![allow(unused)]`).
//
// Inside a repetition, every list used in the body is walked in lockstep and a non-list value is
// repeated unchanged. A list of lists needs two nested repetitions: each enclosing repetition peels one
// level, outermost first.
//
// These are programmer errors and throw `Abort` naming the template: text that does not lex, an
// unbound `#name`, a binding that the template never uses, a name bound twice, `#(...)` without `*`,
// a repetition with no list to walk, lists of unequal length in one repetition, and a list used
// inside fewer repetitions than it has levels (a list outside any repetition).
//
// Template tokens get the call-site span (`quote`) or the given span, group delimiters and separators
// included (`quote_spanned`, which at the call site writes exactly what `quote` does, printed-run marks
// included); interpolated tokens keep their own. Template spacing is as lexed, except that punctuation
// written right before a hole (`&#x`) is alone, not joint with the value. A template is lexed once per
// thread; later uses copy its token runs.

TokenStream quote(std::string_view tmpl, std::initializer_list<Binding> bindings = {});
TokenStream quote_spanned(Span span, std::string_view tmpl, std::initializer_list<Binding> bindings = {});
// The same, appending to `out`.
void quote_into(TokenStream& out, std::string_view tmpl, std::initializer_list<Binding> bindings = {});
void quote_spanned_into(TokenStream& out, Span span, std::string_view tmpl,
                        std::initializer_list<Binding> bindings = {});

// ---- Printed template runs -------------------------------------------------------------------------
//
// A cached template's literal runs are printed once, when it is compiled. Each top-level tree of such
// a run carries a template origin (token.h) naming the run and its place in it, and every copy that
// instantiation makes keeps it until the copy is changed, so the bridge's encoder copies that text
// instead of printing the trees again.

namespace detail {

// A template origin holds the run's number, then the tree's index in the run in this many bits.
inline constexpr uint32_t kTemplateRunIndexBits = 12;

struct TemplateRun {
  std::string text;              // the run's trees as `print` writes them
  std::vector<uint32_t> begin;   // per tree: where its text starts in `text`
  std::vector<uint32_t> end;     // per tree: where it ends
  // Per tree, filled by the encoder as it learns them: 0 not yet known, else 1 + the tokens that the
  // tree adds to a text run (so 1 for a tree that cannot be text).
  mutable std::vector<uint32_t> text_tokens;
};

// The printed runs of this thread, numbered as their origins name them.
std::span<const std::unique_ptr<TemplateRun>> template_runs();

// The run and the tree's index in it that `origin` names among `runs`; nullptr for any other origin.
inline const TemplateRun* template_run(std::span<const std::unique_ptr<TemplateRun>> runs, uint32_t origin,
                                       uint32_t& index) {
  if (origin < kTemplateOrigin || origin == kNoOrigin) return nullptr;
  const uint32_t id = (origin & ~kTemplateOrigin) >> kTemplateRunIndexBits;
  if (id >= runs.size()) return nullptr;
  index = origin & ((1u << kTemplateRunIndexBits) - 1);
  return index < runs[id]->begin.size() ? runs[id].get() : nullptr;
}

}  // namespace detail

// ---- Identifiers -----------------------------------------------------------------------------------

namespace detail {

template <class T>
concept CharType = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
                   std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// One argument of `format_ident`: text, an identifier's text (without `r#`) or an integer.
class FormatArg {
 public:
  FormatArg(std::string_view text) : text_(text) {}
  FormatArg(const std::string& text) : text_(text) {}
  FormatArg(const char* text) : text_(text) {}
  FormatArg(const Ident& ident) : text_(ident.text()) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !CharType<T>)
  FormatArg(T value)
      : is_number_(true),
        negative_(value < 0),
        magnitude_(value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value)) {}

  void append_to(std::string& out) const;
  size_t size() const;  // of what `append_to` appends

 private:
  std::string_view text_;
  bool is_number_ = false;
  bool negative_ = false;
  uint64_t magnitude_ = 0;
};

Ident format_ident_impl(Span span, std::string_view fmt, std::span<const FormatArg> args);

}  // namespace detail

// An identifier from `fmt` with each `{}` replaced by the next argument: text (`std::string`,
// `std::string_view`, `const char*`), an `Ident` (its text without `r#`) or an integer (decimal).
// A result starting with `r#` is a raw identifier. A count of `{}` other than the number of arguments,
// another `{` or `}`, or a result that is not an identifier is an `Abort`.
template <class... Args>
Ident format_ident(Span span, std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return detail::format_ident_impl(span, fmt, {});
  } else {
    const detail::FormatArg parts[] = {detail::FormatArg(args)...};
    return detail::format_ident_impl(span, fmt, parts);
  }
}

}  // namespace syntax
