// The `#[korvex(...)]` argument language: one argument (`KorvexAttr`, keyword and value), the set of
// an item's arguments with their used flags (`KorvexAttrs`) and its typed accessors. The driver and
// every item conversion read arguments through this header; the keywords come from keywords.def.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/one_of.h"
#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace parser {

using syntax::Span;

// The value forms of the argument language; `AttrValue` holds the payload of each at the same index.
enum class AttrForm : uint8_t {
  Flag,           // `catch`
  StrOrIdent,     // `js_name = "x"`, `js_name = x`
  OptStrOrIdent,  // `getter`, `getter = "x"`, `getter = x`
  Namespace,      // `js_namespace = ["a", "b"]`, `= "a"`, `= a`
  TypePath,       // `static_method_of = a::B<C>`, `= "a::B"`
  Path,           // `korvex = ::my::korvex`, `= "crate::korvex"`
  Ident,          // `vendor_prefix = webkit`, `= "webkit"`
  Expr,           // `is_type_of = |v| v.is_object()`
};

// What the unused-argument report makes of an argument that nothing read.
enum class UnusedReport : uint8_t { Warning, Error };

// One value per keyword, in table order.
enum class Keyword : uint8_t {
#define KORVEX_ATTR(name, text, form, accessor, unused) name,
#define KORVEX_ATTR_NO_ACCESSOR(name, text, form, unused) name,
#include "support/parser/keywords.def"
};

struct KeywordInfo {
  std::string_view text;  // as compared and reported: `r#this`, `js_name`
  AttrForm form;
  UnusedReport unused;
};

inline constexpr KeywordInfo kKeywords[] = {
#define KORVEX_ATTR(name, text, form, accessor, unused) {text, AttrForm::form, UnusedReport::unused},
#define KORVEX_ATTR_NO_ACCESSOR(name, text, form, unused) {text, AttrForm::form, UnusedReport::unused},
#include "support/parser/keywords.def"
};
inline constexpr size_t kKeywordCount = std::size(kKeywords);
static_assert(kKeywordCount == 57, "the argument language has 57 keywords");

constexpr const KeywordInfo& keyword_info(Keyword k) { return kKeywords[static_cast<size_t>(k)]; }

// Any identifier token: plain, reserved word of Rust, or raw.
struct AnyIdent {
  syntax::Ident ident;

  // "expected an identifier" at any other token.
  static AnyIdent parse(syntax::ParseStream& input);
};

// Namespace parts, outermost first; the parser never builds an empty one.
struct JsNamespace {
  std::vector<std::string> segments;

  bool operator==(const JsNamespace&) const = default;
};

// Payload of the string-or-identifier form: the value text (a raw identifier keeps `r#`) and the span
// of the literal or identifier.
struct StrValue {
  std::string text;
  Span span;
};

// Payload of the namespace form: the parts and their spans, in the same order.
struct NamespaceValue {
  JsNamespace ns;
  std::vector<Span> spans;
};

// The payload of each form, in `AttrForm` order (nothing for a flag; an optional text without span).
using AttrValue = syntax::OneOf<std::monostate, StrValue, std::optional<std::string>, NamespaceValue,
                               syntax::TypePath, syntax::Path, syntax::Ident, syntax::Expr>;

// One argument: its keyword, the keyword's span and the value that the keyword's form takes.
struct KorvexAttr {
  Keyword keyword;
  Span span;  // of the keyword identifier
  AttrValue value;

  std::string_view text() const { return keyword_info(keyword).text; }
  AttrForm form() const { return keyword_info(keyword).form; }
  // Consumes one argument; leaves the comma after it. Errors are spanned parse errors.
  static KorvexAttr parse(syntax::ParseStream& input);
};

// What an accessor returns, by value form. Views point into the set and live as long as it does.
template <AttrForm F>
struct AttrResultOf;
template <>
struct AttrResultOf<AttrForm::Flag> {
  using type = std::optional<Span>;  // the keyword's span
};
template <>
struct AttrResultOf<AttrForm::StrOrIdent> {
  using type = std::optional<std::pair<std::string_view, Span>>;  // value text and value span
};
template <>
struct AttrResultOf<AttrForm::OptStrOrIdent> {
  using type = std::optional<std::optional<std::string_view>>;  // inner none: keyword written alone
};
template <>
struct AttrResultOf<AttrForm::Namespace> {
  using type = std::optional<std::pair<JsNamespace, std::vector<Span>>>;  // a copy, parts' spans
};
template <>
struct AttrResultOf<AttrForm::TypePath> {
  using type = const syntax::TypePath*;
};
template <>
struct AttrResultOf<AttrForm::Path> {
  using type = const syntax::Path*;
};
template <>
struct AttrResultOf<AttrForm::Ident> {
  using type = const syntax::Ident*;
};
template <>
struct AttrResultOf<AttrForm::Expr> {
  using type = const syntax::Expr*;
};
template <AttrForm F>
using AttrResult = typename AttrResultOf<F>::type;

// The arguments given to one item, field, method or parameter, in written order, each with a used
// flag. Every set counts as created in the per-thread state (attrs_used.h) and must be consumed once
// by `check_used` or `enforce_used`; so a set is moved, never copied.
class KorvexAttrs {
 public:
  struct Entry {
    mutable bool used = false;  // set by the accessors through a read-only set
    KorvexAttr attr;
  };

  KorvexAttrs();  // empty; counts one created set
  KorvexAttrs(KorvexAttrs&&) noexcept = default;
  KorvexAttrs& operator=(KorvexAttrs&&) noexcept = default;
  KorvexAttrs(const KorvexAttrs&) = delete;
  KorvexAttrs& operator=(const KorvexAttrs&) = delete;
  ~KorvexAttrs() = default;

  std::vector<Entry> attrs;

  // A comma-separated argument list up to the end of `input` (a trailing comma allowed).
  static KorvexAttrs parse(syntax::ParseStream& input);
  // Removes the `korvex` attributes from `item_attrs` and returns their arguments as one set, in
  // attribute order; checks every `js_name` value as a computed key. Throws `error::Diagnostic`.
  static KorvexAttrs find(std::vector<syntax::Attribute>& item_attrs);

  // Consume the set (attrs_used.cpp). `check_used` records each unread argument for the report;
  // `enforce_used` throws "unused korvex attribute" at each unread keyword, all together.
  static void check_used(KorvexAttrs set);
  static void enforce_used(KorvexAttrs set);

  // One accessor per keyword but `extends` and `vendor_prefix`: the first argument of the keyword
  // in written order, marked used; none when the keyword is absent.
#define KORVEX_ATTR(name, text, form, accessor, unused) AttrResult<AttrForm::form> accessor() const;
#include "support/parser/keywords.def"

  // `thread_local` or `thread_local_v2` (both read); "`thread_local` can't be used with
  // `thread_local_v2`" at `thread_local` when both are given.
  std::optional<ast::ThreadLocalKind> get_thread_local() const;
  // `js_name` when it is no computed key; "{context} do not support symbols in js_name" at the
  // value otherwise.
  std::optional<std::pair<std::string_view, Span>> js_name_no_symbol(std::string_view context) const;

 private:
  // The first entry of `keyword`, marked used; null when there is none.
  const Entry* take(Keyword keyword) const;
};

}  // namespace parser

