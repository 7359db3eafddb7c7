// Generics nodes: parsing parameter lists, bounds, `for<>` binders and where clauses; printing them
// back.
#include "syntax/generics.h"

#include "syntax/expr.h"
#include "syntax/ty.h"

namespace syntax {

// Turns the tokens of generic parameter lists, bounds, `for<>` binders and where clauses into
// nodes, and writes the nodes back as tokens. The parse functions are recursive descent over one
// `ParseStream`: each consumes what it recognizes and leaves the terminator to its caller, so a
// closing `>` is read by whoever read the `<`. Bounds and parameters call each other, since a
// binder holds parameters and a parameter holds bounds. Printing mirrors the field order and makes
// up a missing optional `:`, `=`, `<` or `>` when the content after or around it needs one.
WherePredicate::WherePredicate(const WherePredicate& other) = default;
WherePredicate::WherePredicate(WherePredicate&& other) noexcept = default;
WherePredicate& WherePredicate::operator=(const WherePredicate& other) {
  // The right side is a temporary, so this calls the move assignment and does not recurse. The
  // full copy exists before the old value goes, so a throwing copy leaves `*this` as it was, and
  // `other` may be a node inside `*this`.
  if (this != &other) *this = WherePredicate(other);
  return *this;
}
WherePredicate& WherePredicate::operator=(WherePredicate&& other) noexcept = default;
WherePredicate::~WherePredicate() = default;

GenericParam::GenericParam(const GenericParam& other) = default;
GenericParam::GenericParam(GenericParam&& other) noexcept = default;
GenericParam& GenericParam::operator=(const GenericParam& other) {
  // Copy first, then move in: a parameter nested in this one's own bounds can be assigned over it.
  if (this != &other) *this = GenericParam(other);
  return *this;
}
GenericParam& GenericParam::operator=(GenericParam&& other) noexcept = default;
GenericParam::~GenericParam() = default;

TypeParamBound::TypeParamBound(const TypeParamBound& other) = default;
TypeParamBound::TypeParamBound(TypeParamBound&& other) noexcept = default;
TypeParamBound& TypeParamBound::operator=(const TypeParamBound& other) {
  // Same copy-then-move order as above; assigning `value` directly could destroy a nested `other`
  // while it is being read.
  if (this != &other) *this = TypeParamBound(other);
  return *this;
}
TypeParamBound& TypeParamBound::operator=(TypeParamBound&& other) noexcept = default;
TypeParamBound::~TypeParamBound() = default;

namespace {

// Tested before each bound, which is what permits both an empty list (`T:`) and a trailing `+`
// (`T: Clone +,`). A token added here ends lifetime bounds as well as type bounds.
bool at_bounds_end(const ParseStream& input) {
  return input.is_empty() || input.peek(Tok::Comma) || input.peek(Tok::Gt) || input.peek(Tok::Eq) ||
         input.peek(Tok::Brace) || input.peek(Tok::Semi) || input.peek(Tok::Where);
}

// `'b + 'c` after `'a:`, up to `,`, `>`, `{`, `;` or the end.
Punctuated<Lifetime, Token<Tok::Plus>> parse_lifetime_bounds(ParseStream& input) {
  Punctuated<Lifetime, Token<Tok::Plus>> bounds;
  while (!at_bounds_end(input)) {
    bounds.push_value(input.parse<Lifetime>());
    // Without a `+` the list is over, whatever comes next; the caller judges that token.
    if (!input.peek(Tok::Plus)) break;
    bounds.push_punct(input.parse<Token<Tok::Plus>>());
  }
  return bounds;
}

TraitBound parse_trait_bound_inner(ParseStream& input) {
  auto question = input.parse_if<Tok::Question>();
  auto lifetimes = BoundLifetimes::parse_optional(input);
  // Braced initializers run left to right, so the path is read after `?` and the binder. `paren`
  // starts empty and is filled in by `TypeParamBound::parse`.
  return TraitBound{std::nullopt, question, std::move(lifetimes), Path::parse(input)};
}

// The parameters of `<...>` after `<` up to `>`, with `parse_param`.
template <class T, class F>
Punctuated<T, Token<Tok::Comma>> parse_angle_list(ParseStream& input, F&& parse_param) {
  // Accepts an empty list and a trailing comma. `<'a, T,>` gives two values and two commas, and
  // the loop ends at `>`, which stays in the input.
  Punctuated<T, Token<Tok::Comma>> list;
  while (!input.peek(Tok::Gt)) {
    // Reached when input ends right after `<` or a comma, as in `<T,`; without it `parse_param`
    // would run on empty input.
    if (input.is_empty()) throw input.expected("`>`");
    list.push_value(parse_param(input));
    if (input.peek(Tok::Gt)) break;
    if (!input.peek(Tok::Comma)) {
      // The results of these peeks are ignored: they only tell the lookahead which tokens to name
      // in its error. `<T U>` fails here at `U`.
      Lookahead la = input.lookahead();
      la.peek(Tok::Comma);
      la.peek(Tok::Gt);
      throw la.error();
    }
    list.push_punct(input.parse<Token<Tok::Comma>>());
  }
  return list;
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

Punctuated<TypeParamBound, Token<Tok::Plus>> parse_bounds(ParseStream& input) {
  // For `Clone + 'a, U` this stores `Clone`, `+`, `'a` and stops with the comma unread.
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  while (!at_bounds_end(input)) {
    bounds.push_value(TypeParamBound::parse(input));
    if (!input.peek(Tok::Plus)) break;
    bounds.push_punct(input.parse<Token<Tok::Plus>>());
  }
  return bounds;
}

BoundLifetimes BoundLifetimes::parse(ParseStream& input) {
  auto for_token = input.parse<Token<Tok::For>>();
  auto lt = input.parse<Token<Tok::Lt>>();
  // Binder parameters are full generic parameters, so attributes and bounds are accepted here too,
  // and the node holds `GenericParam` rather than bare lifetimes.
  auto lifetimes = parse_angle_list<GenericParam>(input, [](ParseStream& in) { return GenericParam::parse(in); });
  return BoundLifetimes{for_token, lt, std::move(lifetimes), input.parse<Token<Tok::Gt>>()};
}

Optional<BoundLifetimes> BoundLifetimes::parse_optional(ParseStream& input) {
  // Both tokens must match before anything is consumed, so a `for` without `<` stays in the input.
  if (!(input.peek(Tok::For) && input.peek2(Tok::Lt))) return std::nullopt;
  return parse(input);
}

TypeParamBound TypeParamBound::parse(ParseStream& input) {
  // Held until return because this function can re-enter itself: a bound's `for<...>` parses
  // parameters, and their bounds come back here.
  ParseStream::DepthGuard guard(input);
  if (input.peek(Tok::Lifetime)) return TypeParamBound{input.parse<Lifetime>()};
  if (input.peek(Tok::Use) && input.peek2(Tok::Lt)) {
    auto use = input.parse<Token<Tok::Use>>();
    auto lt = input.parse<Token<Tok::Lt>>();
    auto params = parse_angle_list<CapturedParam>(input, [](ParseStream& in) {
      if (in.peek(Tok::Lifetime)) return CapturedParam{in.parse<Lifetime>()};
      return CapturedParam{in.parse_any_ident()};
    });
    return TypeParamBound{PreciseCapture{use, lt, std::move(params), input.parse<Token<Tok::Gt>>()}};
  }
  // `~const Trait`, `const Trait`, `async Trait`, `[const] Trait`: nothing reads their modifiers, so
  // they are kept as written.
  if (input.peek(Tok::Tilde) || input.peek(Tok::Const) || input.peek(Tok::Async) || input.peek(Tok::Bracket)) {
    // The fork finds where the bound ends while `input` stays at its start. For `~const Trait +
    // Send` it passes `~`, `const` and `Trait`; the tokens between the two cursors are kept, and
    // `input` then moves up to the `+`.
    ParseStream ahead = input.fork();
    if (ahead.peek(Tok::Tilde)) ahead.parse_token_tree();
    while (ahead.peek(Tok::Const) || ahead.peek(Tok::Async) || ahead.peek(Tok::Bracket)) ahead.parse_token_tree();
    // Only the position reached matters, so the parsed bound is dropped; a malformed one still
    // throws from here.
    parse_trait_bound_inner(ahead);
    TokenStream tokens = input.cursor().tokens_until(ahead.cursor());
    input.advance_to(ahead);
    return TypeParamBound{std::move(tokens)};
  }
  if (input.peek(Tok::Paren)) {
    // The content goes straight to the trait bound parser, so the lifetime, `use<..>` and modifier
    // forms above are not tried inside parentheses. The `Paren` is known only once the content is
    // done, hence it is stored afterwards.
    Optional<TraitBound> bound;
    Paren paren = input.parenthesized([&](ParseStream& content) { bound = parse_trait_bound_inner(content); });
    bound->paren = paren;
    return TypeParamBound{std::move(*bound)};
  }
  // Rejects a token that cannot start a trait bound here, so the error lists the kinds of bound
  // instead of coming from the path parser.
  if (!input.peek(Tok::Question) && !input.peek(Tok::For) && !input.peek(Tok::PathSep) &&
      !input.cursor().ident()) {
    Lookahead la = input.lookahead();
    la.peek(Tok::Lifetime);
    la.peek(Tok::Ident);
    la.peek(Tok::Question);
    la.peek(Tok::Paren);
    throw la.error();
  }
  return TypeParamBound{parse_trait_bound_inner(input)};
}

GenericParam GenericParam::parse(ParseStream& input) {
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  // Each failed peek below adds an alternative, so the final `la.error()` can name a lifetime, an
  // identifier and `const`.
  Lookahead la = input.lookahead();
  if (la.peek(Tok::Lifetime)) {
    Lifetime lifetime = input.parse<Lifetime>();
    auto colon = input.parse_if<Tok::Colon>();
    Punctuated<Lifetime, Token<Tok::Plus>> bounds;
    // The colon is kept even if no bound follows it. A lifetime takes no default: in `<'a: 'b =
    // 'c>` the bounds stop at `=`, and `parse_angle_list` then throws.
    if (colon) bounds = parse_lifetime_bounds(input);
    return GenericParam{LifetimeParam{std::move(attrs), std::move(lifetime), colon, std::move(bounds)}};
  }
  // This branch precedes the `const` one, so it relies on `Tok::Ident` not matching that keyword.
  if (la.peek(Tok::Ident)) {
    Ident ident = input.parse<Ident>();
    auto colon = input.parse_if<Tok::Colon>();
    Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
    if (colon) bounds = parse_bounds(input);
    // Read whether or not there was a colon, so `T = u8` and `T: Clone = u8` both work; bounds
    // stop before `=` for this.
    auto eq = input.parse_if<Tok::Eq>();
    Optional<Box<Type>> default_type;
    if (eq) default_type = Box<Type>(Type::parse(input));
    return GenericParam{TypeParam{std::move(attrs), std::move(ident), colon, std::move(bounds), eq, std::move(default_type)}};
  }
  if (la.peek(Tok::Const)) {
    auto const_token = input.parse<Token<Tok::Const>>();
    Ident ident = input.parse<Ident>();
    auto colon = input.parse<Token<Tok::Colon>>();
    Box<Type> ty(Type::parse(input));
    auto eq = input.parse_if<Tok::Eq>();
    Optional<Box<Expr>> default_value;
    // Uses the const argument parser because a general expression could take the list's closing
    // `>` for a comparison.
    if (eq) default_value = Box<Expr>(parse_const_argument(input));
    return GenericParam{ConstParam{std::move(attrs), const_token, std::move(ident), colon, std::move(ty), eq,
                                   std::move(default_value)}};
  }
  throw la.error();
}

WherePredicate WherePredicate::parse(ParseStream& input) {
  // The second token decides: a lifetime not followed by `:` is left to the type branch.
  if (input.peek(Tok::Lifetime) && input.peek2(Tok::Colon)) {
    Lifetime lifetime = input.parse<Lifetime>();
    auto colon = input.parse<Token<Tok::Colon>>();
    return WherePredicate{PredicateLifetime{std::move(lifetime), colon, parse_lifetime_bounds(input)}};
  }
  // A leading `for<...>` is taken here before the type is parsed, so in `for<'a> fn(&'a u8): Copy`
  // it belongs to the predicate, not to the function type.
  auto lifetimes = BoundLifetimes::parse_optional(input);
  Box<Type> bounded(Type::parse(input));
  auto colon = input.parse<Token<Tok::Colon>>();
  return WherePredicate{PredicateType{std::move(lifetimes), std::move(bounded), colon, parse_bounds(input)}};
}

WhereClause WhereClause::parse(ParseStream& input) {
  auto where = input.parse<Token<Tok::Where>>();
  Punctuated<WherePredicate, Token<Tok::Comma>> predicates;
  // Checked again after every comma, so `where T: Clone, {` ends at the brace with its comma kept,
  // and a bare `where` gives an empty list. `==` is excluded from the `=` that ends the clause.
  while (!input.is_empty() && !input.peek(Tok::Brace) && !input.peek(Tok::Semi) &&
         !(input.peek(Tok::Eq) && !input.peek(Tok::EqEq))) {
    predicates.push_value(WherePredicate::parse(input));
    if (!input.peek(Tok::Comma)) break;
    predicates.push_punct(input.parse<Token<Tok::Comma>>());
  }
  return WhereClause{where, std::move(predicates)};
}

Optional<WhereClause> WhereClause::parse_optional(ParseStream& input) {
  if (!input.peek(Tok::Where)) return std::nullopt;
  return parse(input);
}

Generics Generics::parse(ParseStream& input) {
  Generics generics;
  // `<=` does not open a parameter list; it is left unread, as is any other token that is not `<`.
  if (!input.peek(Tok::Lt) || input.peek(Tok::Le)) return generics;
  generics.lt_token = input.parse<Token<Tok::Lt>>();
  generics.params = parse_angle_list<GenericParam>(input, [](ParseStream& in) { return GenericParam::parse(in); });
  generics.gt_token = input.parse<Token<Tok::Gt>>();
  return generics;
}

// ---- Printing --------------------------------------------------------------------------------------

void LifetimeParam::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  lifetime.to_tokens(out);
  // A written colon is printed even without bounds, so `'a:` survives. Bounds added to a node
  // without a colon get one with the lifetime's span.
  if (!bounds.empty() || colon_token) {
    (colon_token ? *colon_token : Token<Tok::Colon>(lifetime.span())).to_tokens(out);
    bounds.to_tokens(out);
  }
}

void BoundLifetimes::to_tokens(TokenStream& out) const {
  for_token.to_tokens(out);
  lt_token.to_tokens(out);
  lifetimes.to_tokens(out);
  gt_token.to_tokens(out);
}

void TraitBound::to_tokens(TokenStream& out) const {
  auto body = [&](TokenStream& o) {
    // The `syntax::` is needed: inside a member function the plain name finds the member
    // `to_tokens` and hides the free overloads.
    syntax::to_tokens(question_token, o);
    syntax::to_tokens(lifetimes, o);
    path.to_tokens(o);
  };
  if (paren) {
    paren->surround(out, body);
  } else {
    body(out);
  }
}

void CapturedParam::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& p) { syntax::to_tokens(p, out); }, value);
}

void PreciseCapture::to_tokens(TokenStream& out) const {
  use_token.to_tokens(out);
  lt_token.to_tokens(out);
  params.to_tokens(out);
  gt_token.to_tokens(out);
}

void TypeParamBound::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& b) { syntax::to_tokens(b, out); }, value);
}

void TypeParam::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  out.push(ident);
  if (!bounds.empty() || colon_token) {
    (colon_token ? *colon_token : Token<Tok::Colon>(ident.span())).to_tokens(out);
    bounds.to_tokens(out);
  }
  // The default alone decides: an `eq_token` without a type prints nothing, and a type without the
  // token gets an `=` with the identifier's span.
  if (default_type) {
    (eq_token ? *eq_token : Token<Tok::Eq>(ident.span())).to_tokens(out);
    (*default_type)->to_tokens(out);
  }
}

void ConstParam::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  const_token.to_tokens(out);
  out.push(ident);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  if (default_value) {
    (eq_token ? *eq_token : Token<Tok::Eq>(ident.span())).to_tokens(out);
    (*default_value)->to_tokens(out);
  }
}

void GenericParam::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& p) { p.to_tokens(out); }, value);
}

void PredicateLifetime::to_tokens(TokenStream& out) const {
  lifetime.to_tokens(out);
  colon_token.to_tokens(out);
  bounds.to_tokens(out);
}

void PredicateType::to_tokens(TokenStream& out) const {
  syntax::to_tokens(lifetimes, out);
  bounded_ty->to_tokens(out);
  colon_token.to_tokens(out);
  bounds.to_tokens(out);
}

void WherePredicate::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& p) { p.to_tokens(out); }, value);
}

void WhereClause::to_tokens(TokenStream& out) const {
  where_token.to_tokens(out);
  predicates.to_tokens(out);
}

void Generics::to_tokens(TokenStream& out) const {
  // A parsed `<>` has its `<` token and is printed again, while default-built generics print
  // nothing. Parameters added to the latter, say one `T`, come out as `<T>` with call-site spans
  // on both brackets.
  if (params.empty() && !lt_token) return;
  Span span = lt_token ? lt_token->span() : Span::call_site();
  (lt_token ? *lt_token : Token<Tok::Lt>(span)).to_tokens(out);
  params.to_tokens(out);
  (gt_token ? *gt_token : Token<Tok::Gt>(span)).to_tokens(out);
}

}  // namespace syntax
