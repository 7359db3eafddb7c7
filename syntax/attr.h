// Attribute nodes of the syntax trees: outer `#[...]` and inner `#![...]` attributes, their `Meta`
// (path, list, name-value), and the delimited token bodies of macro invocations. Parsing and printing
// are in attr.cpp.
#pragma once

#include <vector>

#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"

namespace syntax {

struct Meta;

// The delimiter of a macro body or meta list. Alternatives: Paren `m!(..)`, Brace `m!{..}`,
// Bracket `m![..]`.
struct MacroDelimiter {
  OneOf<Paren, Brace, Bracket> value;

  Span span() const;
  // Appends the group of this delimiter around `tokens`.
  void surround(TokenStream& out, const TokenStream& tokens) const;
};

// `path(tokens)`: `derive(Debug, Clone)`, `korvex(js_name = "x")`.
struct MetaList {
  Path path;
  MacroDelimiter delimiter;
  TokenStream tokens;

  void to_tokens(TokenStream& out) const;
  // A mod-style path and a delimited group; "expected one of: `(`, `[`, `{`" after a bare path.
  static MetaList parse(ParseStream& input);
  // The tokens as comma-separated metas: `a, b = 1, c(d)`; a trailing comma is allowed.
  Punctuated<Meta, Token<Tok::Comma>> parse_nested() const;
};

// `path = value`: `doc = "text"`, `since = 1`.
struct MetaNameValue {
  Path path;
  Token<Tok::Eq> eq_token;
  Box<Expr> value;

  void to_tokens(TokenStream& out) const;
};

// The contents of an attribute. Alternatives: Path `test`, MetaList `derive(Debug)`,
// MetaNameValue `doc = "x"`.
struct Meta {
  OneOf<Path, MetaList, MetaNameValue> value;

  // Copy, move and destruction are out of line (attr.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  Meta() = default;
  template <AlternativeOf<Meta> Alternative>
  Meta(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Meta(const Meta& other);
  Meta(Meta&& other) noexcept;
  Meta& operator=(const Meta& other);
  Meta& operator=(Meta&& other) noexcept;
  ~Meta();

  const Path& path() const;
  void to_tokens(TokenStream& out) const;
  static Meta parse(ParseStream& input);
};

// `#[meta]` (outer) or `#![meta]` (inner, `bang_token` present).
struct Attribute {
  Token<Tok::Pound> pound_token;
  Optional<Token<Tok::Not>> bang_token;
  Bracket bracket;
  Meta meta;

  bool is_inner() const { return bang_token.has_value(); }
  const Path& path() const { return meta.path(); }
  void to_tokens(TokenStream& out) const;
  // Zero or more outer attributes (`#[a] #[b]`).
  static std::vector<Attribute> parse_outer(ParseStream& input);
  // Zero or more inner attributes (`#![a]`).
  static std::vector<Attribute> parse_inner(ParseStream& input);
  // One attribute of either kind.
  static Attribute parse(ParseStream& input);
};

// A macro invocation: `path!(tokens)`; used by macro types, expressions, statements and items.
struct Macro {
  Path path;
  Token<Tok::Not> bang_token;
  MacroDelimiter delimiter;
  TokenStream tokens;

  void to_tokens(TokenStream& out) const;
  // `path` has been parsed; parses `!` and the delimited body.
  static Macro parse_after_path(ParseStream& input, Path path);
};

// Parses the next `(..)`, `[..]` or `{..}` as a delimiter and its tokens.
std::pair<MacroDelimiter, TokenStream> parse_delimited(ParseStream& input);

// Prints the outer (the inner) attributes of `attrs`, in order.
void print_outer_attrs(TokenStream& out, const std::vector<Attribute>& attrs);
void print_inner_attrs(TokenStream& out, const std::vector<Attribute>& attrs);

}  // namespace syntax
