// Parsing of `#[korvex(...)]` arguments by the keyword table, gathering an item's `korvex`
// attributes into one set, and the typed accessors.
#include "support/parser/attrs.h"

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/parser/literal.h"
#include "syntax/lex.h"
#include "syntax/lit.h"
#include "syntax/punctuated.h"
#include "syntax/quote.h"

namespace parser {

using syntax::Error;
using syntax::ParseStream;
using syntax::Tok;
using syntax::Token;

namespace {

// The keyword whose text is `written` or `r#` followed by it.
std::optional<Keyword> lookup_keyword(std::string_view written) {
  // A word written as `x` finds a table entry `x` or `r#x`, but one written as `r#x` does not find
  // an entry `x`. The index found is cast to `Keyword`, so the table and the enumeration must keep
  // the same order.
  std::string raw = "r#" + std::string(written);
  for (size_t i = 0; i < kKeywordCount; ++i) {
    if (kKeywords[i].text == written || kKeywords[i].text == raw) return static_cast<Keyword>(i);
  }
  return std::nullopt;
}

// A string literal if one is next.
std::optional<syntax::LitStr> parse_lit_str_if(ParseStream& input) {
  // The input moves only once the literal is known to be a string. On any other token it stays
  // where it was, and the caller can try another form from the same place.
  auto lit = input.cursor().literal();
  if (!lit) return std::nullopt;
  syntax::Lit classified = syntax::Lit::from_literal(*lit.token);
  auto* str = syntax::get_if<syntax::LitStr>(&classified.value);
  if (!str) return std::nullopt;
  input.advance_to(lit.next());
  return *str;
}

// A string literal's value and span, or an identifier's text (`r#` kept) and span.
StrValue parse_str_or_ident(ParseStream& input) {
  if (auto str = parse_lit_str_if(input)) return StrValue{str->value(), str->span()};
  syntax::Ident id = AnyIdent::parse(input).ident;
  return StrValue{id.to_string(), id.span()};
}

// The value parsed with `parse` directly, or out of the text of a string literal; a failure inside
// the string becomes "expected {what}: {message}" at the literal.
template <class F>
auto parse_maybe_quoted(ParseStream& input, std::string_view what, F&& parse) -> decltype(parse(input)) {
  auto str = parse_lit_str_if(input);
  if (!str) return parse(input);
  try {
    // The tokens inside the string all get the literal's span, so whatever is built from them
    // points at the literal in the source.
    syntax::TokenStream tokens = syntax::lex_with_span(str->value(), str->span());
    return syntax::parse_all_with(tokens, parse, str->span());
  } catch (const Error& e) {
    throw Error(str->span(), "expected " + std::string(what) + ": " + e.text());
  }
}

// The first and the last span of a node, for errors over all of it.
template <class T>
Error error_over(const T& node, std::string text) {
  // A node that yields no spans is reported at the call site instead.
  auto spans = error::extract_spans(node);
  if (!spans) return Error(Span::call_site(), std::move(text));
  return Error(spans->first, spans->second, std::move(text));
}

// `["a", "b"]`, `"a"` or `a`.
NamespaceValue parse_namespace(ParseStream& input) {
  NamespaceValue out;
  // The list form is tried on a fork, so a failed attempt leaves `input` at the start of the value
  // for the string and identifier forms.
  ParseStream fork = input.fork();
  std::optional<syntax::Punctuated<syntax::Expr, Token<Tok::Comma>>> list;
  Span list_span;
  try {
    list_span = fork
                    .bracketed([&](ParseStream& content) {
                      list = syntax::Punctuated<syntax::Expr, Token<Tok::Comma>>::parse_terminated(content);
                    })
                    .span;
  } catch (const Error&) {
    list.reset();  // not a list of expressions: the string and identifier forms are tried instead
  }
  if (list) {
    // From here on the value is taken as a list, and a wrong element is an error rather than a
    // reason to try the other forms. `[a]` therefore fails with "expected string literals",
    // although a bare `a` is accepted.
    input.advance_to(fork);
    for (const syntax::Expr& elem : *list) {
      auto* lit = syntax::get_if<syntax::ExprLit>(&elem.value);
      auto* str = lit ? syntax::get_if<syntax::LitStr>(&lit->lit.value) : nullptr;
      if (!str) throw error_over(elem, "expected string literals");
      out.ns.segments.push_back(str->value());
      out.spans.push_back(str->span());
    }
    // Besides reporting `[]`, this guarantees that `front()` below has an element.
    if (out.ns.segments.empty()) throw Error(list_span, "Empty namespace lists are not allowed.");
  } else {
    StrValue part = parse_str_or_ident(input);
    out.ns.segments.push_back(std::move(part.text));
    out.spans.push_back(part.span);
  }
  const std::string& first = out.ns.segments.front();
  // Only the first segment is checked, and `default` is let through although it may be on the
  // keyword list. Later segments may be keywords.
  if (shared::identifier::is_non_value_js_keyword(first) && first != "default") {
    throw Error(out.spans.front(), "Namespace cannot start with the JS keyword `" + first + "`");
  }
  return out;
}

syntax::Ident parse_any_ident(ParseStream& input) { return AnyIdent::parse(input).ident; }

// Expects the `=` to be consumed already and reads just what follows it. `form` decides which
// alternative of `AttrValue` comes back, and `result_of` relies on that pairing when it reads the
// value.
AttrValue parse_value(ParseStream& input, AttrForm form) {
  switch (form) {
    case AttrForm::Flag: return std::monostate{};
    case AttrForm::StrOrIdent: return parse_str_or_ident(input);
    case AttrForm::OptStrOrIdent: {
      // The optional is filled on both paths here; the empty one, for a keyword without a value,
      // is made in `KorvexAttr::parse`.
      if (auto str = parse_lit_str_if(input)) return std::optional<std::string>(str->value());
      return std::optional<std::string>(AnyIdent::parse(input).ident.to_string());
    }
    case AttrForm::Namespace: return parse_namespace(input);
    case AttrForm::TypePath:
      return parse_maybe_quoted(input, "a type path", [](ParseStream& in) {
        auto [qself, path] = syntax::parse_qpath(in, /*expr_style=*/false);
        return syntax::TypePath{std::move(qself), std::move(path)};
      });
    case AttrForm::Path: return parse_maybe_quoted(input, "a path", syntax::Path::parse);
    case AttrForm::Ident: {
      if (auto str = parse_lit_str_if(input)) {
        // Inside a string the identifier follows the parser's rule, which refuses reserved words.
        try {
          return syntax::parse_all<syntax::Ident>(syntax::lex_with_span(str->value(), str->span()), str->span());
        } catch (const Error& e) {
          throw Error(str->span(), "expected an identifier: " + e.text());
        }
      }
      return parse_any_ident(input);
    }
    case AttrForm::Expr: return syntax::Expr::parse(input);
  }
  return std::monostate{};
}

// Turns the entry found by `take` into the accessor's result, with a null `entry` meaning that the
// keyword was not given. Text views and pointers refer into the entry, so they must not outlive
// the attribute set.
template <AttrForm F>
AttrResult<F> result_of(const KorvexAttrs::Entry* entry) {
  if constexpr (F == AttrForm::Flag) {
    return entry ? std::optional<Span>(entry->attr.span) : std::nullopt;
  } else if constexpr (F == AttrForm::StrOrIdent) {
    if (!entry) return std::nullopt;
    const auto& v = syntax::get<StrValue>(entry->attr.value);
    return std::pair<std::string_view, Span>(v.text, v.span);
  } else if constexpr (F == AttrForm::OptStrOrIdent) {
    if (!entry) return std::nullopt;
    const auto& v = syntax::get<std::optional<std::string>>(entry->attr.value);
    // Two cases stay apart: a missing keyword has already returned an empty result above, while a
    // keyword written without a value gives a present result holding an empty optional.
    return v ? std::optional<std::string_view>(*v) : std::optional<std::string_view>();
  } else if constexpr (F == AttrForm::Namespace) {
    if (!entry) return std::nullopt;
    const auto& v = syntax::get<NamespaceValue>(entry->attr.value);
    return std::pair(v.ns, v.spans);
  } else if constexpr (F == AttrForm::TypePath) {
    return entry ? &syntax::get<syntax::TypePath>(entry->attr.value) : nullptr;
  } else if constexpr (F == AttrForm::Path) {
    return entry ? &syntax::get<syntax::Path>(entry->attr.value) : nullptr;
  } else if constexpr (F == AttrForm::Ident) {
    return entry ? &syntax::get<syntax::Ident>(entry->attr.value) : nullptr;
  } else {
    return entry ? &syntax::get<syntax::Expr>(entry->attr.value) : nullptr;
  }
}

// Looks at the first segment only, so a longer path such as `korvex::x` counts as well.
bool is_korvex_attribute(const syntax::Attribute& attr) {
  const syntax::Path& path = attr.path();
  return !path.segments.empty() && path.segments[0].ident == "korvex";
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

AnyIdent AnyIdent::parse(ParseStream& input) {
  // Takes whatever identifier token is next without refusing reserved words, so names such as
  // `type` can be used as keywords or bare values. On failure the input has not moved.
  auto id = input.cursor().ident();
  if (!id) throw input.expected("an identifier");
  input.advance_to(id.next());
  return AnyIdent{*id.token};
}

KorvexAttr KorvexAttr::parse(ParseStream& input) {
  // Kept so that an unknown keyword is reported at the word itself; by then `input` has already
  // moved past it.
  ParseStream before = input.fork();
  syntax::Ident keyword_ident = AnyIdent::parse(input).ident;
  std::string written = keyword_ident.to_string();
  std::optional<Keyword> keyword = lookup_keyword(written);
  if (!keyword) {
    throw before.error(written.front() == '_' ? "unknown attribute: it's safe to remove unused attributes entirely."
                                              : "unknown attribute");
  }
  KorvexAttr attr{*keyword, keyword_ident.span(), std::monostate{}};
  AttrForm form = attr.form();
  // A flag never looks for `=`. If one follows, the comma expected by `KorvexAttrs::parse` is
  // missing and the error comes from there.
  if (form == AttrForm::Flag) return attr;
  if (form == AttrForm::OptStrOrIdent) {
    // This is the one form with a value in which `=` may be left out; the others fail below
    // without it.
    if (!input.peek(Tok::Eq)) {
      attr.value = std::optional<std::string>();
      return attr;
    }
  }
  input.parse<Token<Tok::Eq>>();
  attr.value = parse_value(input, form);
  return attr;
}

KorvexAttrs KorvexAttrs::parse(ParseStream& input) {
  KorvexAttrs set;
  std::vector<Entry> entries;
  // Accepts an empty list and a trailing comma: `a, b,` gives two entries, because the loop ends
  // when nothing follows the comma. Between two entries the comma is required.
  while (!input.is_empty()) {
    entries.push_back(Entry{false, KorvexAttr::parse(input)});
    if (input.is_empty()) break;
    input.parse<Token<Tok::Comma>>();
  }
  set.attrs = std::move(entries);
  return set;
}

// Takes the `korvex` attributes out of `item_attrs` and gathers their entries in source order,
// leaving the other attributes in place. If it throws, those already reached stay removed.
KorvexAttrs KorvexAttrs::find(std::vector<syntax::Attribute>& item_attrs) {
  KorvexAttrs set;
  for (size_t i = 0; i < item_attrs.size();) {
    if (!is_korvex_attribute(item_attrs[i])) {
      ++i;
      continue;
    }
    syntax::Attribute attr = std::move(item_attrs[i]);
    // After the erase the next attribute sits at index `i`, so `i` is not advanced; advancing it
    // would skip one of two adjacent `korvex` attributes.
    item_attrs.erase(item_attrs.begin() + static_cast<std::ptrdiff_t>(i));
    if (syntax::holds_alternative<syntax::Path>(attr.meta.value)) continue;  // `#[korvex]` adds nothing
    auto* list = syntax::get_if<syntax::MetaList>(&attr.meta.value);
    // Only the parenthesised form is accepted; `#[korvex = "x"]` and `#[korvex[x]]` end here.
    if (!list || !syntax::holds_alternative<syntax::Paren>(list->delimiter.value)) {
      throw error::Diagnostic::spanned_error(attr, "malformed #[korvex] attribute");
    }
    KorvexAttrs parsed = [&] {
      try {
        return syntax::parse_all<KorvexAttrs>(list->tokens, list->delimiter.span());
      } catch (Error& e) {
        // Parsing reports `syntax::Error`; it is wrapped here so that errors in the arguments
        // leave this function as a `Diagnostic`, like the malformed case above.
        throw error::Diagnostic(std::move(e));
      }
    }();
    for (Entry& entry : parsed.attrs) set.attrs.push_back(std::move(entry));
    // The moved-from entries would still be in the vector with `used` false. Clearing it hands
    // `check_used` an empty set; the real entries now belong to `set`.
    parsed.attrs.clear();
    check_used(std::move(parsed));
  }
  // Runs after all attributes are gathered, so a bad `js_name` is reported even if no accessor
  // ever asks for it, but only once every attribute has parsed.
  for (const Entry& entry : set.attrs) {
    if (entry.attr.keyword != Keyword::JsName) continue;
    const auto& value = syntax::get<StrValue>(entry.attr.value);
    validate_computed_key("js_name", value.text, value.span);
  }
  return set;
}

// ---- Accessors -------------------------------------------------------------------------------------

const KorvexAttrs::Entry* KorvexAttrs::take(Keyword keyword) const {
  // The first entry with the keyword wins. A repeated one is never returned and keeps `used` as it
  // was. The pointer refers into `attrs`, so it is valid only while that vector is unchanged.
  for (const Entry& entry : attrs) {
    if (entry.attr.keyword == keyword) {
      entry.used = true;
      return &entry;
    }
  }
  return nullptr;
}

// Each row of the included table becomes one accessor that looks up its keyword and converts the
// entry by its form. Calling an accessor also marks the entry as used, even if the caller ignores
// the result.
#define KORVEX_ATTR(name, text, form, accessor, unused)              \
  AttrResult<AttrForm::form> KorvexAttrs::accessor() const {         \
    return result_of<AttrForm::form>(take(Keyword::name));           \
  }
#include "support/parser/keywords.def"

std::optional<ast::ThreadLocalKind> KorvexAttrs::get_thread_local() const {
  // Both accessors are called before anything is decided, so whichever keywords were given are
  // marked as used. Given together, they are an error at the span of `thread_local`.
  auto v2 = thread_local_v2();
  auto v1 = thread_local_();
  if (v1 && v2) throw error::Diagnostic::span_error(*v1, "`thread_local` can't be used with `thread_local_v2`");
  if (v2) return ast::ThreadLocalKind::V2;
  if (v1) return ast::ThreadLocalKind::V1;
  return std::nullopt;
}

// For items whose name cannot be a computed key. `context` opens the error message, so it should
// be a plural noun that reads well before "do not support symbols in js_name". Without a `js_name`
// the result is empty.
std::optional<std::pair<std::string_view, Span>> KorvexAttrs::js_name_no_symbol(std::string_view context) const {
  auto name = js_name();
  if (!name) return std::nullopt;
  if (is_computed_key(name->first)) {
    throw error::Diagnostic::span_error(name->second, std::string(context) + " do not support symbols in js_name");
  }
  return name;
}

}  // namespace parser
