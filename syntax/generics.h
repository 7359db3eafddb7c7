// Generics nodes of the syntax trees: generic parameters (lifetime, type, const) with bounds and
// defaults, where clauses, trait bounds (`?Sized`, `for<'a>`, parenthesized, `use<..>` captures) and
// `for<>` binders. Parsing and printing are in generics.cpp.
#pragma once

#include <vector>

#include "syntax/attr.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"

namespace syntax {

struct GenericParam;

// `'a: 'b + 'c` in a parameter list.
struct LifetimeParam {
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  Optional<Token<Tok::Colon>> colon_token;
  Punctuated<Lifetime, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// `for<'a, 'b>` before a bound, a where predicate or a function type.
struct BoundLifetimes {
  Token<Tok::For> for_token;
  Token<Tok::Lt> lt_token;
  Punctuated<GenericParam, Token<Tok::Comma>> lifetimes;
  Token<Tok::Gt> gt_token;

  void to_tokens(TokenStream& out) const;
  static BoundLifetimes parse(ParseStream& input);
  static Optional<BoundLifetimes> parse_optional(ParseStream& input);
};

// A trait bound: `Clone`, `?Sized`, `for<'a> Fn(&'a u8)`, `(?Sized)`. A parenthesized bound keeps its
// parentheses in `paren`, around everything else.
struct TraitBound {
  Optional<Paren> paren;
  Optional<Token<Tok::Question>> question_token;
  Optional<BoundLifetimes> lifetimes;
  Path path;

  void to_tokens(TokenStream& out) const;
};

// One captured parameter of `use<..>`. Alternatives: Lifetime `'a`, Ident `T`.
struct CapturedParam {
  OneOf<Lifetime, Ident> value;

  void to_tokens(TokenStream& out) const;
};

// `use<'a, T>`: the parameters an `impl Trait` captures.
struct PreciseCapture {
  Token<Tok::Use> use_token;
  Token<Tok::Lt> lt_token;
  Punctuated<CapturedParam, Token<Tok::Comma>> params;
  Token<Tok::Gt> gt_token;

  void to_tokens(TokenStream& out) const;
};

// One bound after `:` or in `impl`/`dyn`. Alternatives: TraitBound `Clone`, Lifetime `'a`,
// PreciseCapture `use<'a>`, Verbatim (`TokenStream`) `~const Trait`, `const Trait`, `async Fn()`.
struct TypeParamBound {
  OneOf<TraitBound, Lifetime, PreciseCapture, TokenStream> value;

  // Copy, move and destruction are out of line (generics.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  TypeParamBound() = default;
  template <AlternativeOf<TypeParamBound> Alternative>
  TypeParamBound(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  TypeParamBound(const TypeParamBound& other);
  TypeParamBound(TypeParamBound&& other) noexcept;
  TypeParamBound& operator=(const TypeParamBound& other);
  TypeParamBound& operator=(TypeParamBound&& other) noexcept;
  ~TypeParamBound();

  void to_tokens(TokenStream& out) const;
  static TypeParamBound parse(ParseStream& input);
};

// `T: Bound = Default` in a parameter list.
struct TypeParam {
  std::vector<Attribute> attrs;
  Ident ident;
  Optional<Token<Tok::Colon>> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  Optional<Token<Tok::Eq>> eq_token;
  Optional<Box<Type>> default_type;

  void to_tokens(TokenStream& out) const;
};

// `const N: usize = 3` in a parameter list.
struct ConstParam {
  std::vector<Attribute> attrs;
  Token<Tok::Const> const_token;
  Ident ident;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Optional<Token<Tok::Eq>> eq_token;
  Optional<Box<Expr>> default_value;

  void to_tokens(TokenStream& out) const;
};

// One generic parameter. Alternatives: LifetimeParam `'a: 'b`, TypeParam `T: Clone`,
// ConstParam `const N: usize`.
struct GenericParam {
  OneOf<LifetimeParam, TypeParam, ConstParam> value;

  // Copy, move and destruction are out of line (generics.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<GenericParam> Alternative>
  GenericParam(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  GenericParam(const GenericParam& other);
  GenericParam(GenericParam&& other) noexcept;
  GenericParam& operator=(const GenericParam& other);
  GenericParam& operator=(GenericParam&& other) noexcept;
  ~GenericParam();

  void to_tokens(TokenStream& out) const;
  static GenericParam parse(ParseStream& input);
};

// `'a: 'b + 'c` in a where clause.
struct PredicateLifetime {
  Lifetime lifetime;
  Token<Tok::Colon> colon_token;
  Punctuated<Lifetime, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// `for<'a> T: Trait<'a> + Send` in a where clause.
struct PredicateType {
  Optional<BoundLifetimes> lifetimes;
  Box<Type> bounded_ty;
  Token<Tok::Colon> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// One where predicate. Alternatives: PredicateLifetime `'a: 'b`, PredicateType `T: Clone`.
struct WherePredicate {
  OneOf<PredicateLifetime, PredicateType> value;

  // Copy, move and destruction are out of line (generics.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<WherePredicate> Alternative>
  WherePredicate(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  WherePredicate(const WherePredicate& other);
  WherePredicate(WherePredicate&& other) noexcept;
  WherePredicate& operator=(const WherePredicate& other);
  WherePredicate& operator=(WherePredicate&& other) noexcept;
  ~WherePredicate();

  void to_tokens(TokenStream& out) const;
  static WherePredicate parse(ParseStream& input);
};

// `where T: Clone, 'a: 'b,`: ends before `{`, `;`, `=` or the end of input.
struct WhereClause {
  Token<Tok::Where> where_token;
  Punctuated<WherePredicate, Token<Tok::Comma>> predicates;

  void to_tokens(TokenStream& out) const;
  static WhereClause parse(ParseStream& input);
  // A where clause if `where` is next.
  static Optional<WhereClause> parse_optional(ParseStream& input);
};

// The generics of an item: `<'a, T: Clone, const N: usize>` and its where clause. The item parser
// fills `where_clause` where the item's syntax puts it (after the signature, before the body).
struct Generics {
  Optional<Token<Tok::Lt>> lt_token;
  Punctuated<GenericParam, Token<Tok::Comma>> params;
  Optional<Token<Tok::Gt>> gt_token;
  Optional<WhereClause> where_clause;

  // Prints `<...>` only; the item printer writes `where_clause` at its place.
  void to_tokens(TokenStream& out) const;
  // `<...>` if `<` is next, else empty generics; never parses a where clause.
  static Generics parse(ParseStream& input);
};

// Bounds after `:` up to `,`, `>`, `=`, `{`, `;`, `where` or the end: `Clone + 'a + ?Sized`.
Punctuated<TypeParamBound, Token<Tok::Plus>> parse_bounds(ParseStream& input);

}  // namespace syntax
