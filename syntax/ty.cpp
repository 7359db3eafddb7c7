// Type nodes: parsing every type form (with or without `+` bounds) and printing them back.
#include "syntax/ty.h"

#include "syntax/expr.h"

namespace syntax {

// Turns the tokens of a Rust type into a `Type` holding one alternative per syntactic form, and
// turns such a value back into tokens. Both public parse functions end in `parse_type`, which
// picks a form from the next tokens and calls itself for the types inside. Its `allow_plus` flag
// says whether a `+` belongs to this type or stays in the stream for the caller; types inside
// delimiters start afresh with it on. Printing visits the held alternative, which appends its
// parts to one shared output in source order.
Type::Type() : value(TokenStream{}) {}
Type::Type(const Type& other) = default;
Type::Type(Type&& other) noexcept = default;
// The copy is complete before the old value is dropped, so `other` may be a type nested inside
// this one. The assignment in the body takes the move overload, since its source is a temporary.
Type& Type::operator=(const Type& other) {
  if (this != &other) *this = Type(other);
  return *this;
}
Type& Type::operator=(Type&& other) noexcept = default;
Type::~Type() = default;

namespace {

Type parse_type(ParseStream& input, bool allow_plus);

// Bounds of `impl` / `dyn` / a bare trait object: one bound, more with `+` when `allow_plus`.
void parse_object_bounds(ParseStream& input, bool allow_plus, Punctuated<TypeParamBound, Token<Tok::Plus>>& bounds) {
  // One bound is read whatever the flag says. For `dyn A + B` with `allow_plus` off, the list is
  // just `A` and `+ B` stays unread.
  bounds.push_value(TypeParamBound::parse(input));
  while (allow_plus && input.peek(Tok::Plus)) {
    bounds.push_punct(input.parse<Token<Tok::Plus>>());
    // Each of these ends the list after a `+`, as in `Box<dyn A + B + >`. The last `+` is already
    // stored, so it is printed back too.
    if (input.is_empty() || input.peek(Tok::Comma) || input.peek(Tok::Gt) || input.peek(Tok::Eq) ||
        input.peek(Tok::Brace) || input.peek(Tok::Semi)) {
      break;  // a trailing `+`
    }
    bounds.push_value(TypeParamBound::parse(input));
  }
}

// `name:` before a parameter type of a function type.
Optional<std::pair<Ident, Token<Tok::Colon>>> parse_arg_name(ParseStream& input) {
  // In `a: T` the `a` is a name, but in `a::T` it starts a path, whose first colon must not be
  // taken for the separator. Nothing is consumed unless the name and its colon are both there.
  if ((input.peek(Tok::Ident) || input.peek(Tok::Underscore)) && input.peek2(Tok::Colon) && !input.peek2(Tok::PathSep)) {
    Ident name = input.parse_any_ident();
    return std::pair(std::move(name), input.parse<Token<Tok::Colon>>());
  }
  return std::nullopt;
}

// Matches `...` and `name: ...`. For the second form, two skips from the cursor pass the name and
// the colon to look at the third token; the input itself does not move.
bool peek_bare_fn_variadic(const ParseStream& input) {
  if (input.peek(Tok::DotDotDot)) return true;
  return (input.peek(Tok::Ident) || input.peek(Tok::Underscore)) && input.peek2(Tok::Colon) &&
         ParseStream::peek_at(input.cursor().skip().skip(), Tok::DotDotDot);
}

// Reads the parts in their fixed order, as in `for<'a> unsafe extern "C" fn(&'a u8, ...) -> T`;
// everything before `fn` is optional.
TypeBareFn parse_bare_fn(ParseStream& input) {
  auto lifetimes = BoundLifetimes::parse_optional(input);
  auto unsafety = input.parse_if<Tok::Unsafe>();
  Optional<Abi> abi;
  if (input.peek(Tok::Extern)) abi = Abi::parse(input);
  auto fn_token = input.parse<Token<Tok::Fn>>();
  Punctuated<BareFnArg, Token<Tok::Comma>> inputs;
  Optional<BareVariadic> variadic;
  Paren paren = input.parenthesized([&](ParseStream& content) {
    while (!content.is_empty()) {
      // Attributes are read before the kind of parameter is known, because an ordinary parameter
      // and the variadic one can both carry them.
      std::vector<Attribute> attrs = Attribute::parse_outer(content);
      // Tested before the ordinary case, since `args: ...` also begins like a named parameter and
      // `...` would then be parsed as a type.
      if (peek_bare_fn_variadic(content)) {
        auto name = parse_arg_name(content);
        auto dots = content.parse<Token<Tok::DotDotDot>>();
        variadic = BareVariadic{std::move(attrs), std::move(name), dots, content.parse_if<Tok::Comma>()};
        break;  // tokens after `...` are "unexpected token"
      }
      auto name = parse_arg_name(content);
      inputs.push_value(BareFnArg{std::move(attrs), std::move(name), Box<Type>(parse_type(content, /*allow_plus=*/true))});
      if (content.is_empty()) break;
      inputs.push_punct(content.parse<Token<Tok::Comma>>());
    }
  });
  // The return type is read without bounds, so in `fn() -> A + B` it is `A`, and `+ B` is left for
  // the caller.
  return TypeBareFn{std::move(lifetimes), unsafety, std::move(abi), fn_token, paren, std::move(inputs),
                    std::move(variadic), ReturnType::parse_without_plus(input)};
}

// After `for<...>`: a function type or a trait object. The binder is skipped token by token (not
// parsed), so that binders nested in binders are not parsed once per enclosing level.
bool bare_fn_follows_binder(const ParseStream& input) {
  // Expects `for` and then `<` at the cursor. The body runs once before `depth` is tested, so that
  // `<` can raise it to 1. For `for<'a> fn(&'a u8)` the `>` brings it back to 0 and `fn` comes
  // next: true. For `for<'a> Fn(&'a u8)` the next token is the identifier `Fn`: false.
  Cursor c = input.cursor().skip();  // `for`
  int depth = 0;
  do {
    auto p = c.punct();
    if (!p) {
      // A binder that is never closed counts as no function type, which sends `parse_type` on to
      // its trait object branch.
      if (c.eof()) return false;
      c = c.skip();
      continue;
    }
    char ch = p.token->as_char();
    // The `>` of an arrow, as in `F: Fn() -> u8`, closes nothing. Counted, it would end the binder
    // too early.
    if (ch == '-' && p.token->spacing() == Spacing::Joint && ParseStream::peek_at(p.next(), Tok::Gt)) {
      c = p.next().skip();  // `->`
      continue;
    }
    if (ch == '<') ++depth;
    if (ch == '>') --depth;
    c = p.next();
  } while (depth > 0);
  return ParseStream::peek_at(c, Tok::Fn) || ParseStream::peek_at(c, Tok::Unsafe) || ParseStream::peek_at(c, Tok::Extern);
}

// The comma decides: `(T)` is a parenthesized type, while `(T,)` and `(A, B)` are tuples. `()`
// fills neither `single` nor `elems` and becomes the empty tuple.
Type parse_paren_or_tuple_type(ParseStream& input) {
  Optional<Box<Type>> single;
  Punctuated<Type, Token<Tok::Comma>> elems;
  Paren paren = input.parenthesized([&](ParseStream& content) {
    if (content.is_empty()) return;
    Type first = parse_type(content, /*allow_plus=*/true);
    if (content.is_empty()) {
      single = Box<Type>(std::move(first));
      return;
    }
    elems.push_value(std::move(first));
    elems.push_punct(content.parse<Token<Tok::Comma>>());
    while (!content.is_empty()) {
      elems.push_value(parse_type(content, /*allow_plus=*/true));
      if (content.is_empty()) break;
      elems.push_punct(content.parse<Token<Tok::Comma>>());
    }
  });
  if (single) return Type{TypeParen{paren, std::move(*single)}};
  return Type{TypeTuple{paren, std::move(elems)}};
}

Type parse_path_type(ParseStream& input, bool allow_plus) {
  auto [qself, path] = parse_qpath(input, /*expr_style=*/false);
  // Only `!` (a macro) and `+` (bounds) go on after the path: one look for both.
  auto punct = input.cursor().punct();
  // With no punctuation next, the zero character fails both comparisons and the path is returned
  // as it is.
  const char next = punct ? punct.token->as_char() : '\0';
  if (next != '!' && next != '+') return Type{TypePath{std::move(qself), std::move(path)}};
  // The `!` of a `!=` operator is not a macro call, so it is left unread.
  if (!qself && input.peek(Tok::Not) && !input.peek(Tok::Ne)) {
    bool plain = true;
    // Generic arguments on a segment rule out a macro: `a::m!(x)` is one, but after `Vec<T>` the
    // `!` stays in the stream.
    for (const auto& seg : path.segments) plain = plain && seg.arguments.is_none();
    if (plain) return Type{TypeMacro{Macro::parse_after_path(input, std::move(path))}};
  }
  // The path already read becomes the first bound of a trait object without `dyn`. A path with a
  // qualified self, such as `<T as A>::B`, cannot name a bound, so its `+` is left alone.
  if (!qself && allow_plus && input.peek(Tok::Plus)) {
    Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
    bounds.push_value(TypeParamBound{TraitBound{std::nullopt, std::nullopt, std::nullopt, std::move(path)}});
    bounds.push_punct(input.parse<Token<Tok::Plus>>());
    parse_object_bounds(input, /*allow_plus=*/true, bounds);
    return Type{TypeTraitObject{std::nullopt, std::move(bounds)}};
  }
  return Type{TypePath{std::move(qself), std::move(path)}};
}

Type parse_type(ParseStream& input, bool allow_plus) {
  // Lives until this call returns, so it spans the nested `parse_type` calls made below.
  ParseStream::DepthGuard guard(input);
  if (input.peek(Tok::NoneGroup)) {
    // A whole type in an invisible group, unless the group is the start of a longer path
    // (`$t::Assoc`); then the group is entered like any other.
    ParseStream ahead = input.fork();
    // The group is read on a fork. `$t` alone is accepted by moving `input` up to the fork; for
    // `$t::Assoc` the fork is dropped, `input` still stands before the group, and the checks below
    // run from there.
    Optional<Box<Type>> elem;
    NoneGroup group = ahead.none_grouped([&](ParseStream& content) { elem = Box<Type>(parse_type(content, /*allow_plus=*/true)); });
    if (!ahead.peek(Tok::PathSep) && !ahead.peek(Tok::Lt)) {
      input.advance_to(ahead);
      return Type{TypeGroup{group, std::move(*elem)}};
    }
  }
  // An identifier that is no keyword (the usual `u32`, `Vec<T>`) can start none of the forms checked
  // below but a path.
  if (input.peek(Tok::Ident)) return parse_path_type(input, allow_plus);
  if (input.peek(Tok::Paren)) return parse_paren_or_tuple_type(input);
  if (input.peek(Tok::Not) && !input.peek(Tok::Ne)) return Type{TypeNever{input.parse<Token<Tok::Not>>()}};
  if (input.peek(Tok::Underscore)) return Type{TypeInfer{input.parse<Token<Tok::Underscore>>()}};
  if (input.peek(Tok::Star)) {
    auto star = input.parse<Token<Tok::Star>>();
    Optional<Token<Tok::Const>> const_token;
    Optional<Token<Tok::Mut>> mutability;
    Lookahead la = input.lookahead();
    if (la.peek(Tok::Const)) {
      const_token = input.parse<Token<Tok::Const>>();
    } else if (la.peek(Tok::Mut)) {
      mutability = input.parse<Token<Tok::Mut>>();
    } else {
      // A raw pointer must say `const` or `mut`, so `*T` fails here.
      throw la.error();
    }
    // The pointee takes no bounds: `*const A + B` is a pointer to `A` with `+ B` left over.
    // References do the same.
    return Type{TypePtr{star, const_token, mutability, Box<Type>(parse_type(input, /*allow_plus=*/false))}};
  }
  if (input.peek(Tok::And)) {
    auto and_token = input.parse<Token<Tok::And>>();
    Optional<Lifetime> lifetime;
    if (input.peek(Tok::Lifetime)) lifetime = input.parse<Lifetime>();
    auto mutability = input.parse_if<Tok::Mut>();
    return Type{TypeReference{and_token, std::move(lifetime), mutability, Box<Type>(parse_type(input, /*allow_plus=*/false))}};
  }
  if (input.peek(Tok::Bracket)) {
    Optional<Box<Type>> elem;
    Optional<Token<Tok::Semi>> semi;
    Optional<Box<Expr>> len;
    Bracket bracket = input.bracketed([&](ParseStream& content) {
      elem = Box<Type>(parse_type(content, /*allow_plus=*/true));
      semi = content.parse_if<Tok::Semi>();
      if (semi) len = Box<Expr>(Expr::parse(content));
    });
    // `len` is set exactly when `semi` is, so it can be dereferenced here. `[u8; 4]` is an array
    // and `[u8]` a slice.
    if (semi) return Type{TypeArray{bracket, std::move(*elem), *semi, std::move(*len)}};
    return Type{TypeSlice{bracket, std::move(*elem)}};
  }
  // Must come before the trait object branch below, which accepts any `for`; the binder scan
  // separates the two.
  if (input.peek(Tok::Fn) || input.peek(Tok::Unsafe) || input.peek(Tok::Extern) ||
      (input.peek(Tok::For) && input.peek2(Tok::Lt) && bare_fn_follows_binder(input))) {
    return Type{parse_bare_fn(input)};
  }
  if (input.peek(Tok::Impl)) {
    TypeImplTrait impl{input.parse<Token<Tok::Impl>>(), {}};
    parse_object_bounds(input, allow_plus, impl.bounds);
    return Type{std::move(impl)};
  }
  if (input.peek(Tok::Dyn)) {
    TypeTraitObject object{input.parse<Token<Tok::Dyn>>(), {}};
    parse_object_bounds(input, allow_plus, object.bounds);
    return Type{std::move(object)};
  }
  // A trait object written without `dyn`, such as `for<'a> Fn(&'a u8)`. Its `dyn_token` stays
  // empty, so printing adds none.
  if (input.peek(Tok::For) || input.peek(Tok::Question)) {
    TypeTraitObject object{std::nullopt, {}};
    parse_object_bounds(input, allow_plus, object.bounds);
    return Type{std::move(object)};
  }
  if (input.peek(Tok::Lt) || input.peek(Tok::PathSep) || input.peek(Tok::Ident) || input.peek(Tok::SelfType) ||
      input.peek(Tok::SelfValue) || input.peek(Tok::Super) || input.peek(Tok::Crate)) {
    return parse_path_type(input, allow_plus);
  }
  throw input.expected("type");
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

Type Type::parse(ParseStream& input) { return parse_type(input, /*allow_plus=*/true); }
// For places where a following `+` means something else: from `u8 + 1` it takes `u8` and leaves `+
// 1`.
Type Type::parse_without_plus(ParseStream& input) { return parse_type(input, /*allow_plus=*/false); }

Abi Abi::parse(ParseStream& input) {
  auto extern_token = input.parse<Token<Tok::Extern>>();
  Optional<LitStr> name;
  // Looks at the literal without consuming it. Only a string literal is taken as the name; after a
  // bare `extern`, or before another kind of literal, the name stays empty.
  if (auto lit = input.cursor().literal(); lit && syntax::holds_alternative<LitStr>(Lit::from_literal(*lit.token).value)) {
    name = LitStr::parse(input);
  }
  return Abi{extern_token, std::move(name)};
}

// ---- Printing --------------------------------------------------------------------------------------

void TypeArray::to_tokens(TokenStream& out) const {
  bracket.surround(out, [&](TokenStream& inner) {
    elem->to_tokens(inner);
    semi_token.to_tokens(inner);
    len->to_tokens(inner);
  });
}

void Abi::to_tokens(TokenStream& out) const {
  extern_token.to_tokens(out);
  // The qualifier is needed because, inside a member `to_tokens`, the unqualified name finds only
  // the class's own function.
  syntax::to_tokens(name, out);
}

void BareFnArg::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if (name) {
    out.push(name->first);
    name->second.to_tokens(out);
  }
  ty->to_tokens(out);
}

void BareVariadic::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if (name) {
    out.push(name->first);
    name->second.to_tokens(out);
  }
  dots.to_tokens(out);
  syntax::to_tokens(comma, out);
}

void TypeBareFn::to_tokens(TokenStream& out) const {
  syntax::to_tokens(lifetimes, out);
  syntax::to_tokens(unsafety, out);
  syntax::to_tokens(abi, out);
  fn_token.to_tokens(out);
  paren.surround(out, [&](TokenStream& inner) {
    inputs.to_tokens(inner);
    if (variadic) {
      // Parsing reaches a variadic after other parameters only past a comma, so this serves nodes
      // built by hand: `u8` and `...` print as `u8, ...`, the added comma taking the span of the
      // dots.
      if (!inputs.empty() && !inputs.trailing_punct()) Token<Tok::Comma>(variadic->dots.span()).to_tokens(inner);
      variadic->to_tokens(inner);
    }
  });
  output.to_tokens(out);
}

void TypeGroup::to_tokens(TokenStream& out) const {
  group.surround(out, [&](TokenStream& inner) { elem->to_tokens(inner); });
}

void TypeImplTrait::to_tokens(TokenStream& out) const {
  impl_token.to_tokens(out);
  bounds.to_tokens(out);
}

void TypeParen::to_tokens(TokenStream& out) const {
  paren.surround(out, [&](TokenStream& inner) { elem->to_tokens(inner); });
}

void TypePtr::to_tokens(TokenStream& out) const {
  star_token.to_tokens(out);
  // `mut` wins if both tokens are set. If neither is, a `const` with the star's span is made up,
  // because `*T` would not parse again.
  if (mutability) {
    mutability->to_tokens(out);
  } else {
    (const_token ? *const_token : Token<Tok::Const>(star_token.span())).to_tokens(out);
  }
  elem->to_tokens(out);
}

void TypeReference::to_tokens(TokenStream& out) const {
  and_token.to_tokens(out);
  syntax::to_tokens(lifetime, out);
  syntax::to_tokens(mutability, out);
  elem->to_tokens(out);
}

void TypeSlice::to_tokens(TokenStream& out) const {
  bracket.surround(out, [&](TokenStream& inner) { elem->to_tokens(inner); });
}

void TypeTraitObject::to_tokens(TokenStream& out) const {
  syntax::to_tokens(dyn_token, out);
  bounds.to_tokens(out);
}

void TypeTuple::to_tokens(TokenStream& out) const {
  paren.surround(out, [&](TokenStream& inner) {
    elems.to_tokens(inner);
    // A one-element tuple needs its comma: `(T,)`.
    if (elems.size() == 1 && !elems.trailing_punct()) Token<Tok::Comma>(paren.span).to_tokens(inner);
  });
}

void Type::to_tokens(TokenStream& out) const {
  // The free function also covers a `Type` that holds a plain `TokenStream`, which has no
  // `to_tokens` member; a default-constructed `Type` holds an empty one.
  syntax::visit([&](const auto& t) { syntax::to_tokens(t, out); }, value);
}

}  // namespace syntax
