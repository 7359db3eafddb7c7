// Configuration gating of generated items.
#include "support/cfg.h"

#include "syntax/quote.h"

namespace support {

namespace {

// Gathers the conditions of one attribute by recursion, appending them to a list that is returned
// bare or rebuilt as `#[cfg(...)]` attributes. Conditions stay separate because stacked `cfg`
// attributes must all hold.
void collect_conditions(const syntax::Meta& meta, std::vector<syntax::TokenStream>& out) {
  const auto* list = syntax::get_if<syntax::MetaList>(&meta.value);
  if (!list) return;
  if (list->path.is_ident("cfg")) {
    out.push_back(list->tokens);
    return;
  }
  if (!list->path.is_ident("cfg_attr")) return;
  syntax::Punctuated<syntax::Meta, syntax::Token<syntax::Tok::Comma>> nested;
  try {
    nested = list->parse_nested();
  } catch (const syntax::Error&) {
    return;  // not a list of metas: the compiler reports it; no condition here
  }
  // `cfg_attr()` has no predicate, so `nested[0]` below would be out of range.
  if (nested.empty()) return;
  const syntax::TokenStream predicate = syntax::to_token_stream(nested[0]);
  for (size_t i = 1; i < nested.size(); ++i) {
    // A fresh list per meta keeps the wrapping off conditions `out` already holds. `cfg_attr(a,
    // cfg(b), cfg_attr(c, cfg(d)))` gives `any(not(a), b)`, then `any(not(a), any(not(c), d))`.
    std::vector<syntax::TokenStream> inner;
    collect_conditions(nested[i], inner);
    for (const auto& x : inner) out.push_back(syntax::quote("any(not(#c), #x)", {{"c", predicate}, {"x", x}}));
  }
}

}  // namespace

std::vector<syntax::TokenStream> cfg_gate_conditions(const syntax::Meta& meta) {
  std::vector<syntax::TokenStream> out;
  collect_conditions(meta, out);
  return out;
}

std::vector<syntax::Attribute> cfg_gate_attrs(const std::vector<syntax::Attribute>& attrs) {
  std::vector<syntax::Attribute> out;
  for (const auto& attr : attrs) {
    // An attribute without conditions adds nothing, so an ungated item yields an empty list.
    for (auto& condition : cfg_gate_conditions(attr.meta)) {
      syntax::MetaList cfg{syntax::Path::from_ident(syntax::Ident("cfg", syntax::Span::call_site())), syntax::MacroDelimiter{syntax::Paren{}}, std::move(condition)};
      out.push_back(syntax::Attribute{{}, std::nullopt, syntax::Bracket{}, syntax::Meta{std::move(cfg)}});
    }
  }
  return out;
}

}  // namespace support
