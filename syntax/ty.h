// Type nodes of the syntax trees: every type form (paths with qualified self, references, pointers,
// slices, arrays, tuples, function pointers, `impl Trait`, `dyn Trait`, `!`, `_`, macros, invisible
// groups). Parsing and printing are in ty.cpp.
#pragma once

#include <utility>
#include <vector>

#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/lit.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"

namespace syntax {

// `[T; N]`; the length is an expression.
struct TypeArray {
  Bracket bracket;
  Box<Type> elem;
  Token<Tok::Semi> semi_token;
  Box<Expr> len;

  void to_tokens(TokenStream& out) const;
};

// `extern "C"` of a function type or item; `extern` alone means "C".
struct Abi {
  Token<Tok::Extern> extern_token;
  Optional<LitStr> name;

  void to_tokens(TokenStream& out) const;
  static Abi parse(ParseStream& input);
};

// One parameter of a function type: `u8`, `name: u8`, `_: u8`, with attributes.
struct BareFnArg {
  std::vector<Attribute> attrs;
  Optional<std::pair<Ident, Token<Tok::Colon>>> name;
  Box<Type> ty;

  void to_tokens(TokenStream& out) const;
};

// The `...` of a variadic function type: `extern "C" fn(u8, ...)`, `args: ...`.
struct BareVariadic {
  std::vector<Attribute> attrs;
  Optional<std::pair<Ident, Token<Tok::Colon>>> name;
  Token<Tok::DotDotDot> dots;
  Optional<Token<Tok::Comma>> comma;

  void to_tokens(TokenStream& out) const;
};

// `for<'a> unsafe extern "C" fn(&'a u8, ...) -> u8`.
struct TypeBareFn {
  Optional<BoundLifetimes> lifetimes;
  Optional<Token<Tok::Unsafe>> unsafety;
  Optional<Abi> abi;
  Token<Tok::Fn> fn_token;
  Paren paren;
  Punctuated<BareFnArg, Token<Tok::Comma>> inputs;
  Optional<BareVariadic> variadic;
  ReturnType output;

  void to_tokens(TokenStream& out) const;
};

// A type in an invisible group, as a `$t:ty` fragment of `macro_rules!` arrives.
struct TypeGroup {
  NoneGroup group;
  Box<Type> elem;

  void to_tokens(TokenStream& out) const;
};

// `impl Trait + 'a + use<'a>`.
struct TypeImplTrait {
  Token<Tok::Impl> impl_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// `_`.
struct TypeInfer {
  Token<Tok::Underscore> underscore_token;

  void to_tokens(TokenStream& out) const { underscore_token.to_tokens(out); }
};

// A macro in type position: `ty!(...)`.
struct TypeMacro {
  Macro mac;

  void to_tokens(TokenStream& out) const { mac.to_tokens(out); }
};

// `!`.
struct TypeNever {
  Token<Tok::Not> bang_token;

  void to_tokens(TokenStream& out) const { bang_token.to_tokens(out); }
};

// `(T)`: one type in parentheses, no comma.
struct TypeParen {
  Paren paren;
  Box<Type> elem;

  void to_tokens(TokenStream& out) const;
};

// `std::vec::Vec<T>`, `<T as Trait>::Assoc`, `<T>::Assoc`.
struct TypePath {
  Optional<QSelf> qself;
  Path path;

  void to_tokens(TokenStream& out) const { print_qpath(out, qself, path); }
};

// `*const T`, `*mut T`.
struct TypePtr {
  Token<Tok::Star> star_token;
  Optional<Token<Tok::Const>> const_token;
  Optional<Token<Tok::Mut>> mutability;
  Box<Type> elem;

  void to_tokens(TokenStream& out) const;
};

// `&'a mut T`.
struct TypeReference {
  Token<Tok::And> and_token;
  Optional<Lifetime> lifetime;
  Optional<Token<Tok::Mut>> mutability;
  Box<Type> elem;

  void to_tokens(TokenStream& out) const;
};

// `[T]`.
struct TypeSlice {
  Bracket bracket;
  Box<Type> elem;

  void to_tokens(TokenStream& out) const;
};

// `dyn Trait + Send + 'a`, or without `dyn` (`Trait + Send`, edition 2015).
struct TypeTraitObject {
  Optional<Token<Tok::Dyn>> dyn_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;

  void to_tokens(TokenStream& out) const;
};

// `()`, `(T,)`, `(A, B)`.
struct TypeTuple {
  Paren paren;
  Punctuated<Type, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// A type. Alternatives:
//   TypeArray `[T; N]`, TypeBareFn `fn(u8) -> u8`, TypeGroup (invisible group), TypeImplTrait
//   `impl Trait`, TypeInfer `_`, TypeMacro `m!()`, TypeNever `!`, TypeParen `(T)`, TypePath `a::B<C>`,
//   TypePtr `*const T`, TypeReference `&'a T`, TypeSlice `[T]`, TypeTraitObject `dyn Trait`,
//   TypeTuple `(A, B)`, and Verbatim (`TokenStream`): tokens of a type form nothing reads.
struct Type {
  OneOf<TypeArray, TypeBareFn, TypeGroup, TypeImplTrait, TypeInfer, TypeMacro, TypeNever, TypeParen,
               TypePath, TypePtr, TypeReference, TypeSlice, TypeTraitObject, TypeTuple, TokenStream>
      value;

  // Copy, move and destruction are out of line (ty.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  // The default is an empty Verbatim: the first alternative would hold a default `Type` itself.
  Type();
  template <AlternativeOf<Type> Alternative>
  Type(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Type(const Type& other);
  Type(Type&& other) noexcept;
  Type& operator=(const Type& other);
  Type& operator=(Type&& other) noexcept;
  ~Type();

  void to_tokens(TokenStream& out) const;
  // A type; `+` joins bounds of `impl`/`dyn`/bare trait objects (`Box<dyn A + B>`).
  static Type parse(ParseStream& input);
  // A type where `+` ends it (`&T`, `*const T`, `fn() -> T`, `as T`).
  static Type parse_without_plus(ParseStream& input);
};

}  // namespace syntax
