// Visibility nodes: parsing `pub` and its restricted forms; printing them back.
#include "syntax/vis.h"

namespace syntax {

Visibility Visibility::parse(ParseStream& input) {
  if (!input.peek(Tok::Pub)) return Visibility{VisInherited{}};
  auto pub = input.parse<Token<Tok::Pub>>();
  if (!input.peek(Tok::Paren)) return Visibility{pub};
  // `pub(crate)`, `pub(self)`, `pub(super)` and `pub(in path)`; anything else in the parentheses is
  // not ours (`pub (u8, u16)` in a tuple struct).
  ParseStream ahead = input.fork();
  bool restricted = false;
  Optional<Token<Tok::In>> in_token;
  Path path;
  Paren paren = ahead.parenthesized([&](ParseStream& content) {
    if (content.peek(Tok::In)) {
      in_token = content.parse<Token<Tok::In>>();
      path = Path::parse_mod_style(content);
      restricted = true;
    } else if ((content.peek(Tok::Crate) || content.peek(Tok::SelfValue) || content.peek(Tok::Super)) &&
               content.cursor().skip().eof()) {
      path = Path::parse_mod_style(content);
      restricted = true;
    } else {
      content.parse_rest();
    }
  });
  if (!restricted) return Visibility{pub};
  input.advance_to(ahead);
  return Visibility{VisRestricted{pub, paren, in_token, std::move(path)}};
}

void VisRestricted::to_tokens(TokenStream& out) const {
  pub_token.to_tokens(out);
  paren.surround(out, [&](TokenStream& inner) {
    syntax::to_tokens(in_token, inner);
    path.to_tokens(inner);
  });
}

void Visibility::to_tokens(TokenStream& out) const {
  if (auto* pub = syntax::get_if<Token<Tok::Pub>>(&value)) pub->to_tokens(out);
  if (auto* r = syntax::get_if<VisRestricted>(&value)) r->to_tokens(out);
}

}  // namespace syntax
