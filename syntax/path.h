// Path nodes of the syntax trees: `::a::b<T, Item = U>::c`, `Fn(A) -> B`, qualified self
// `<T as Trait>::x` and the turbofish form of expression paths. Parsing and printing are in path.cpp.
#pragma once

#include <cstddef>
#include <utility>

#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/punctuated.h"

namespace syntax {

struct Type;            // ty.h
struct Expr;            // expr.h
struct TypeParamBound;  // generics.h
struct GenericArgument;

// `<'a, T, N, Item = U>` after a path segment, or `::<...>` in an expression path.
struct AngleBracketedGenericArguments {
  Optional<Token<Tok::PathSep>> colon2_token;
  Token<Tok::Lt> lt_token;
  Punctuated<GenericArgument, Token<Tok::Comma>> args;
  Token<Tok::Gt> gt_token;

  void to_tokens(TokenStream& out) const;
  // With `::` before `<` when `expr_style`, optional otherwise.
  static AngleBracketedGenericArguments parse(ParseStream& input, bool expr_style);
};

// `-> T` of a function type or `Fn` bound; absent when `output` is empty.
struct ReturnType {
  Optional<std::pair<Token<Tok::RArrow>, Box<Type>>> output;

  void to_tokens(TokenStream& out) const;
  // `-> T` with `T` allowing `+` (item signatures), or not (`fn() -> T`, `Fn() -> T` in bounds).
  static ReturnType parse(ParseStream& input);
  static ReturnType parse_without_plus(ParseStream& input);
  static ReturnType parse_with(ParseStream& input, bool allow_plus);
};

// `(A, B) -> C` after a path segment: `Fn(A, B) -> C`.
struct ParenthesizedGenericArguments {
  Paren paren;
  Punctuated<Type, Token<Tok::Comma>> inputs;
  ReturnType output;

  void to_tokens(TokenStream& out) const;
  static ParenthesizedGenericArguments parse(ParseStream& input);
};

// No arguments: the segment `b` of `a::b`.
struct PathArgumentsNone {
  // (nothing)
};

// The arguments of one path segment. Alternatives:
//   PathArgumentsNone `a`; AngleBracketedGenericArguments `a<T>` / `a::<T>`;
//   ParenthesizedGenericArguments `Fn(A) -> B`.
struct PathArguments {
  OneOf<PathArgumentsNone, AngleBracketedGenericArguments, ParenthesizedGenericArguments> value;

  // Copy, move and destruction are out of line (path.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  PathArguments() = default;
  template <AlternativeOf<PathArguments> Alternative>
  PathArguments(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  PathArguments(const PathArguments& other);
  PathArguments(PathArguments&& other) noexcept;
  PathArguments& operator=(const PathArguments& other);
  PathArguments& operator=(PathArguments&& other) noexcept;
  ~PathArguments();

  bool is_none() const { return value.index() == 0; }
  void to_tokens(TokenStream& out) const;
};

// One segment: an identifier (`self`, `super`, `crate`, `Self` included) and its arguments.
struct PathSegment {
  Ident ident;
  PathArguments arguments;

  explicit PathSegment(Ident name) : ident(std::move(name)), arguments{PathArgumentsNone{}} {}
  PathSegment(Ident name, PathArguments args) : ident(std::move(name)), arguments(std::move(args)) {}
  void to_tokens(TokenStream& out) const;
};

// A path: `a::b`, `::std::vec::Vec<T>`, `Fn(u8) -> bool`.
struct Path {
  Optional<Token<Tok::PathSep>> leading_colon;
  Punctuated<PathSegment, Token<Tok::PathSep>> segments;

  // A one-segment path with no arguments.
  static Path from_ident(Ident ident);
  // The identifier when the path is one segment without arguments and without `::` before it.
  const Ident* get_ident() const;
  bool is_ident(std::string_view text) const;
  void to_tokens(TokenStream& out) const;
  // A path in type position: arguments with or without `::` before `<`, and `Fn(A) -> B` forms.
  static Path parse(ParseStream& input);
  // A path without arguments whose segments may be any identifiers (`a::b`, `r#type`, `crate::x`),
  // as in attributes and `pub(in ...)`.
  static Path parse_mod_style(ParseStream& input);
  // A path in expression position: arguments only after `::` (turbofish `Vec::<u8>::new`).
  static Path parse_expr_style(ParseStream& input);
};

// `Item = T`, `Item<'a> = T` in angle brackets.
struct AssocType {
  Ident ident;
  Optional<AngleBracketedGenericArguments> generics;
  Token<Tok::Eq> eq_token;
  Box<Type> ty;

  void to_tokens(TokenStream& out) const;
};

// `N = 3`, `N = { M + 1 }` in angle brackets.
struct AssocConst {
  Ident ident;
  Optional<AngleBracketedGenericArguments> generics;
  Token<Tok::Eq> eq_token;
  Box<Expr> value;

  void to_tokens(TokenStream& out) const;
};

// `Item: Bound + 'a`, `Item<'a>: Bound` in angle brackets.
struct Constraint {
  Ident ident;
  Optional<AngleBracketedGenericArguments> generics;
  Token<Tok::Colon> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// One argument in angle brackets. Alternatives:
//   Lifetime `'a`; Type (`Box<Type>`) `T`, `N` (a lone identifier is a type);
//   Const (`Box<Expr>`) `3`, `-1`, `{ N + 1 }`; AssocType `Item = T`; AssocConst `N = 3`;
//   Constraint `Item: Bound`.
struct GenericArgument {
  OneOf<Lifetime, Box<Type>, Box<Expr>, AssocType, AssocConst, Constraint> value;

  // Copy, move and destruction are out of line (path.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<GenericArgument> Alternative>
  GenericArgument(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  GenericArgument(const GenericArgument& other);
  GenericArgument(GenericArgument&& other) noexcept;
  GenericArgument& operator=(const GenericArgument& other);
  GenericArgument& operator=(GenericArgument&& other) noexcept;
  ~GenericArgument();

  void to_tokens(TokenStream& out) const;
  static GenericArgument parse(ParseStream& input);
};

// The qualified self of `<T as Trait>::x` (`position` 1: the path is `Trait::x`, of which one segment
// belongs to the trait) or `<T>::x` (`position` 0, the path is `::x`). The path lives in the node
// that holds the `QSelf` (`TypePath`, and expression paths).
struct QSelf {
  Token<Tok::Lt> lt_token;
  Box<Type> ty;
  size_t position;
  Optional<Token<Tok::As>> as_token;
  Token<Tok::Gt> gt_token;
};

// `<T as Trait>::x` or a plain path, parsed together (type style, or turbofish when `expr_style`).
std::pair<Optional<QSelf>, Path> parse_qpath(ParseStream& input, bool expr_style);
void print_qpath(TokenStream& out, const Optional<QSelf>& qself, const Path& path);

// An expression in a const generic argument or default: a literal, `-` literal, a block or an
// identifier (the restricted forms the compiler accepts without braces).
Expr parse_const_argument(ParseStream& input);

}  // namespace syntax
