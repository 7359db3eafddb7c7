// Visibility nodes of the syntax trees: inherited (nothing), `pub`, `pub(crate)`, `pub(self)`,
// `pub(super)` and `pub(in path)`. Parsing and printing are in vis.cpp.
#pragma once


#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/path.h"

namespace syntax {

// No visibility written.
struct VisInherited {
  // (nothing)
};

// `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in some::module)`.
struct VisRestricted {
  Token<Tok::Pub> pub_token;
  Paren paren;
  Optional<Token<Tok::In>> in_token;
  Path path;

  void to_tokens(TokenStream& out) const;
};

// A visibility. Alternatives: VisInherited (nothing), Public (`Token<Tok::Pub>`) `pub`,
// VisRestricted `pub(crate)`.
struct Visibility {
  OneOf<VisInherited, Token<Tok::Pub>, VisRestricted> value;

  bool is_inherited() const { return value.index() == 0; }
  void to_tokens(TokenStream& out) const;
  // Never fails: no `pub` is `VisInherited`. `pub (A, B)` in a tuple struct field stays `pub`
  // followed by the tuple type.
  static Visibility parse(ParseStream& input);
};

}  // namespace syntax
