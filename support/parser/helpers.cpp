// Doc texts and invisible-group stripping for the item converters.
#include "support/parser/helpers.h"


#include "support/parser/literal.h"
#include "syntax/quote.h"

namespace parser {

// A `doc` segment at any position of the path counts, and an attribute without one is skipped
// before its tokens are looked at.
std::vector<std::string> extract_doc_comments(const std::vector<syntax::Attribute>& attrs) {
  std::vector<std::string> texts;
  for (const syntax::Attribute& attr : attrs) {
    bool is_doc = false;
    for (const syntax::PathSegment& segment : attr.path().segments) {
      if (segment.ident == "doc") is_doc = true;
    }
    if (!is_doc) continue;
    syntax::TokenStream tokens;
    if (const auto* list = syntax::get_if<syntax::MetaList>(&attr.meta.value)) {
      tokens = list->tokens;
    } else if (const auto* name_value = syntax::get_if<syntax::MetaNameValue>(&attr.meta.value)) {
      // The value is an expression, so it is turned back into tokens and the loop below serves
      // both attribute forms. `#[doc = "a"]` gives one text, while `#[doc = concat!("a", "b")]`
      // gives none, because its literals sit inside a group.
      tokens = syntax::to_token_stream(*name_value->value);
    }
    for (const syntax::TokenTree& tree : tokens) {
      const syntax::Literal* literal = tree.as_literal();
      if (!literal) continue;
      std::optional<std::string> text = try_unescape(literal->text());
      texts.push_back(text ? std::move(*text) : std::string(literal->text()));
    }
  }
  return texts;
}

const syntax::Type& get_ty(const syntax::Type& ty) {
  // The walk moves a pointer and copies nothing, so the result lives exactly as long as the
  // caller's tree.
  const syntax::Type* current = &ty;
  while (const auto* group = syntax::get_if<syntax::TypeGroup>(&current->value)) current = &*group->elem;
  return *current;
}

const syntax::Expr& get_expr(const syntax::Expr& expr) {
  const syntax::Expr* current = &expr;
  while (const auto* group = syntax::get_if<syntax::ExprGroup>(&current->value)) current = &*group->expr;
  return *current;
}

}  // namespace parser
