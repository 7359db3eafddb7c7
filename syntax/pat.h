// Pattern nodes of the syntax trees: bindings, wildcards, rest, literals, ranges, paths, tuples,
// tuple structs, structs, slices, references, or-patterns, macros, invisible groups and typed
// patterns of parameters. Parsing and printing are in pat.cpp.
#pragma once

#include <utility>
#include <vector>

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/lit.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "syntax/ty.h"

namespace syntax {

// `x`, `mut x`, `ref mut x`, `x @ Some(_)`.
struct PatIdent {
  std::vector<Attribute> attrs;
  Optional<Token<Tok::Ref>> by_ref;
  Optional<Token<Tok::Mut>> mutability;
  Ident ident;
  Optional<std::pair<Token<Tok::At>, Box<Pat>>> subpat;

  void to_tokens(TokenStream& out) const;
};

// `_`.
struct PatWild {
  std::vector<Attribute> attrs;
  Token<Tok::Underscore> underscore_token;

  void to_tokens(TokenStream& out) const;
};

// `..` in a tuple, slice or tuple-struct pattern.
struct PatRest {
  std::vector<Attribute> attrs;
  Token<Tok::DotDot> dot2_token;

  void to_tokens(TokenStream& out) const;
};

// `1`, `-1`, `"a"`, `b'x'`, `true`.
struct PatLit {
  std::vector<Attribute> attrs;
  Optional<Token<Tok::Minus>> minus_token;
  Lit lit;

  void to_tokens(TokenStream& out) const;
};

// `None`, `Self::A`, `<T as Trait>::C`.
struct PatPath {
  std::vector<Attribute> attrs;
  Optional<QSelf> qself;
  Path path;

  void to_tokens(TokenStream& out) const;
};

// `..`, `..=` or the obsolete `...` of a range pattern. Alternatives: HalfOpen `a..b`,
// Closed `a..=b`, Legacy `a...b`.
struct PatRangeLimits {
  OneOf<Token<Tok::DotDot>, Token<Tok::DotDotEq>, Token<Tok::DotDotDot>> value;

  void to_tokens(TokenStream& out) const;
};

// `0..=9`, `'a'..='z'`, `X..`, `..=-1`; bounds are literal or path patterns.
struct PatRange {
  std::vector<Attribute> attrs;
  Optional<Box<Pat>> start;
  PatRangeLimits limits;
  Optional<Box<Pat>> end;

  void to_tokens(TokenStream& out) const;
};

// `(a, b)`, `(a,)`, `()`.
struct PatTuple {
  std::vector<Attribute> attrs;
  Paren paren;
  Punctuated<Pat, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// `Some(x)`, `S(a, ..)`.
struct PatTupleStruct {
  std::vector<Attribute> attrs;
  Optional<QSelf> qself;
  Path path;
  Paren paren;
  Punctuated<Pat, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// One field of a struct pattern: `x: p`, `ref mut x` (shorthand: no colon, `pat` binds the field),
// `0: p`.
struct FieldPat {
  std::vector<Attribute> attrs;
  Member member;
  Optional<Token<Tok::Colon>> colon_token;
  Box<Pat> pat;

  void to_tokens(TokenStream& out) const;
};

// `S { a, b: x, .. }`.
struct PatStruct {
  std::vector<Attribute> attrs;
  Optional<QSelf> qself;
  Path path;
  Brace brace;
  Punctuated<FieldPat, Token<Tok::Comma>> fields;
  Optional<PatRest> rest;

  void to_tokens(TokenStream& out) const;
};

// `[a, b @ .., c]`.
struct PatSlice {
  std::vector<Attribute> attrs;
  Bracket bracket;
  Punctuated<Pat, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// `&p`, `&mut p`.
struct PatReference {
  std::vector<Attribute> attrs;
  Token<Tok::And> and_token;
  Optional<Token<Tok::Mut>> mutability;
  Box<Pat> pat;

  void to_tokens(TokenStream& out) const;
};

// `A | B`, `| A | B` (leading `|`).
struct PatOr {
  std::vector<Attribute> attrs;
  Optional<Token<Tok::Or>> leading_vert;
  Punctuated<Pat, Token<Tok::Or>> cases;

  void to_tokens(TokenStream& out) const;
};

// `(p)`.
struct PatParen {
  std::vector<Attribute> attrs;
  Paren paren;
  Box<Pat> pat;

  void to_tokens(TokenStream& out) const;
};

// `m!(...)` in pattern position.
struct PatMacro {
  std::vector<Attribute> attrs;
  Macro mac;

  void to_tokens(TokenStream& out) const;
};

// A pattern in an invisible group, as a `$p:pat` fragment of `macro_rules!` arrives.
struct PatGroup {
  NoneGroup group;
  Box<Pat> pat;

  void to_tokens(TokenStream& out) const;
};

// `pat: Type` of a function parameter or a `let`.
struct PatType {
  std::vector<Attribute> attrs;
  Box<Pat> pat;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;

  void to_tokens(TokenStream& out) const;
};

// A pattern. Alternatives:
//   PatIdent `ref mut x @ p`, PatWild `_`, PatRest `..`, PatLit `-1`, PatPath `A::B`, PatRange `0..=9`,
//   PatTuple `(a, b)`, PatTupleStruct `S(a)`, PatStruct `S { a }`, PatSlice `[a, ..]`,
//   PatReference `&mut p`, PatOr `A | B`, PatParen `(p)`, PatMacro `m!()`, PatGroup (invisible group),
//   PatType `x: u8`, and Verbatim (`TokenStream`): `box p`, `const { N }`, `!`.
struct Pat {
  OneOf<PatIdent, PatWild, PatRest, PatLit, PatPath, PatRange, PatTuple, PatTupleStruct, PatStruct,
               PatSlice, PatReference, PatOr, PatParen, PatMacro, PatGroup, PatType, TokenStream>
      value;

  // Copy, move and destruction are out of line (pat.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<Pat> Alternative>
  Pat(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Pat(const Pat& other);
  Pat(Pat&& other) noexcept;
  Pat& operator=(const Pat& other);
  Pat& operator=(Pat&& other) noexcept;
  ~Pat();

  std::vector<Attribute>* attrs();
  void to_tokens(TokenStream& out) const;
  // One pattern without a top-level `|` (closure and function parameters).
  static Pat parse_single(ParseStream& input);
  // A pattern with top-level `|` alternatives and an optional leading `|` (`match` arms, `let`).
  static Pat parse_multi(ParseStream& input);
  static Pat parse(ParseStream& input) { return parse_multi(input); }
};

}  // namespace syntax
