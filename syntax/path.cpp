// Path nodes: parsing of type-style, module-style and expression-style paths, generic arguments and
// qualified self; printing them back.
#include "syntax/path.h"

#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/ty.h"

namespace syntax {

// Parses paths with their generic arguments and prints them back. parse_path and parse_segment
// serve both type and expression style, which differ in whether `<` or `(` straight after a name
// opens arguments. Arguments hold types and types hold paths, so parsing recurses through
// GenericArgument::parse. A qualified path such as `<T as Trait>::C` is stored as one flat Path
// plus a QSelf whose position marks where the bracketed part ends; parse_qpath sets that split and
// print_qpath relies on it.
GenericArgument::GenericArgument(const GenericArgument& other) = default;
GenericArgument::GenericArgument(GenericArgument&& other) noexcept = default;
GenericArgument& GenericArgument::operator=(const GenericArgument& other) {
  // The temporary is complete before the old value goes away, so an argument can be assigned from
  // one nested inside it.
  if (this != &other) *this = GenericArgument(other);
  return *this;
}
GenericArgument& GenericArgument::operator=(GenericArgument&& other) noexcept = default;
GenericArgument::~GenericArgument() = default;

PathArguments::PathArguments(const PathArguments& other) = default;
PathArguments::PathArguments(PathArguments&& other) noexcept = default;
PathArguments& PathArguments::operator=(const PathArguments& other) {
  if (this != &other) *this = PathArguments(other);
  return *this;
}
PathArguments& PathArguments::operator=(PathArguments&& other) noexcept = default;
PathArguments::~PathArguments() = default;

namespace {

bool is_path_keyword(const Ident& id) {
  // An identifier written with `r#` is a plain name, whatever its text.
  if (id.is_raw()) return false;
  const uint8_t code = id.symbol().keyword();
  return code == tok_keyword_code(Tok::SelfValue) || code == tok_keyword_code(Tok::Super) ||
         code == tok_keyword_code(Tok::Crate) || code == tok_keyword_code(Tok::SelfType);
}

// The next token can start a path segment: an identifier or `self`, `super`, `crate`, `Self`.
bool peek_segment_at(Cursor c) {
  auto id = c.ident();
  return id && (id.token->is_raw() || !is_reserved_keyword(id.token->symbol()) || is_path_keyword(*id.token));
}

Ident parse_segment_ident(ParseStream& input) {
  auto id = input.cursor().ident();
  // The four path keywords are taken straight from the cursor; anything else goes through the
  // plain identifier parse, which raises the error if no name is there.
  if (id && is_path_keyword(*id.token)) {
    input.advance_to(id.next());
    return *id.token;
  }
  return input.parse<Ident>();
}

// `<` that opens generic arguments (not `<=` or `<<=`; `A<-1>` is an argument list).
bool peek_args_open(const ParseStream& input) {
  return input.peek(Tok::Lt) && !input.peek(Tok::Le) && !input.peek(Tok::ShlEq);
}

// Whether the token at `c` may open a segment's arguments (`<`, `::<`, `(`): one look that spares
// most segments the peeks for each form.
bool may_open_arguments(Cursor c) {
  // Just a filter: a `:` may turn out to be the colon of `x: u8` or the start of `::b`.
  // parse_segment makes the exact checks and falls back to a segment without arguments.
  if (auto punct = c.punct()) return punct.token->as_char() == '<' || punct.token->as_char() == ':';
  return bool(c.group(Delimiter::Parenthesis));
}

PathSegment parse_segment(ParseStream& input, bool expr_style) {
  Ident ident = parse_segment_ident(input);
  if (!may_open_arguments(input.cursor())) return PathSegment(std::move(ident));
  if (expr_style) {
    // The two skips step over the two colons of `::`. In `a::<T>` a `<` follows and the arguments
    // are read; in `a::b` the `::` is left for parse_more_segments.
    if (input.peek(Tok::PathSep) && ParseStream::peek_at(input.cursor().skip().skip(), Tok::Lt)) {
      return PathSegment(std::move(ident), PathArguments{AngleBracketedGenericArguments::parse(input, /*expr_style=*/true)});
    }
    // A bare `<` or `(` is left to the caller, so `a < b` stays a comparison and `f(x)` a call.
    return PathSegment(std::move(ident));
  }
  // Type style takes both `Vec<T>` and `Vec::<T>`.
  if (peek_args_open(input) ||
      (input.peek(Tok::PathSep) && ParseStream::peek_at(input.cursor().skip().skip(), Tok::Lt))) {
    return PathSegment(std::move(ident), PathArguments{AngleBracketedGenericArguments::parse(input, /*expr_style=*/false)});
  }
  if (input.peek(Tok::Paren)) {
    return PathSegment(std::move(ident), PathArguments{ParenthesizedGenericArguments::parse(input)});
  }
  return PathSegment(std::move(ident));
}

// More `::segment`s while they follow.
void parse_more_segments(ParseStream& input, Path& path, bool expr_style) {
  // `::` is consumed only when a segment follows, so `a::{b}` and `a::*` stop after `a` with the
  // `::` still unread.
  while (input.peek(Tok::PathSep) && peek_segment_at(input.cursor().skip().skip())) {
    path.segments.push_punct(input.parse<Token<Tok::PathSep>>());
    path.segments.push_value(parse_segment(input, expr_style));
  }
}

Path parse_path(ParseStream& input, bool expr_style) {
  Path path;
  path.leading_colon = input.parse_if<Tok::PathSep>();
  // A path has at least one segment: this call throws when no name follows, even after a leading
  // `::`.
  path.segments.push_value(parse_segment(input, expr_style));
  parse_more_segments(input, path, expr_style);
  return path;
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

Path Path::parse(ParseStream& input) { return parse_path(input, /*expr_style=*/false); }
Path Path::parse_expr_style(ParseStream& input) { return parse_path(input, /*expr_style=*/true); }

Path Path::parse_mod_style(ParseStream& input) {
  Path path;
  path.leading_colon = input.parse_if<Tok::PathSep>();
  // Any identifier is accepted here, keywords included, and arguments are not read, so a following
  // `<` or `(` stays in the stream.
  path.segments.push_value(PathSegment(input.parse_any_ident()));
  while (input.peek(Tok::PathSep) && input.cursor().skip().skip().ident()) {
    path.segments.push_punct(input.parse<Token<Tok::PathSep>>());
    path.segments.push_value(PathSegment(input.parse_any_ident()));
  }
  return path;
}

AngleBracketedGenericArguments AngleBracketedGenericArguments::parse(ParseStream& input, bool expr_style) {
  // Expression style demands the `::` before `<`; type style takes it if present.
  Optional<Token<Tok::PathSep>> colon2 =
      expr_style ? Optional<Token<Tok::PathSep>>(input.parse<Token<Tok::PathSep>>()) : input.parse_if<Tok::PathSep>();
  auto lt = input.parse<Token<Tok::Lt>>();
  Punctuated<GenericArgument, Token<Tok::Comma>> args;
  // `<>` yields an empty list, and a trailing comma is accepted because the test for `>` comes
  // again after it.
  while (!input.peek(Tok::Gt)) {
    if (input.is_empty()) throw input.expected("`>`");
    args.push_value(GenericArgument::parse(input));
    if (input.peek(Tok::Gt)) break;
    if (!input.peek(Tok::Comma)) {
      // The results of these peeks are unused: the lookahead records what was tried, so that the
      // error can name both `,` and `>`.
      Lookahead la = input.lookahead();
      la.peek(Tok::Comma);
      la.peek(Tok::Gt);
      throw la.error();
    }
    args.push_punct(input.parse<Token<Tok::Comma>>());
  }
  auto gt = input.parse<Token<Tok::Gt>>();
  return {colon2, lt, std::move(args), gt};
}

ReturnType ReturnType::parse(ParseStream& input) { return parse_with(input, /*allow_plus=*/true); }
ReturnType ReturnType::parse_without_plus(ParseStream& input) { return parse_with(input, /*allow_plus=*/false); }

ReturnType ReturnType::parse_with(ParseStream& input, bool allow_plus) {
  // Without `->` nothing is consumed and the output stays empty.
  if (!input.peek(Tok::RArrow)) return ReturnType{};
  auto arrow = input.parse<Token<Tok::RArrow>>();
  Type ty = allow_plus ? Type::parse(input) : Type::parse_without_plus(input);
  return ReturnType{std::pair(arrow, Box<Type>(std::move(ty)))};
}

ParenthesizedGenericArguments ParenthesizedGenericArguments::parse(ParseStream& input) {
  Punctuated<Type, Token<Tok::Comma>> inputs;
  Paren paren = input.parenthesized([&](ParseStream& content) {
    inputs = Punctuated<Type, Token<Tok::Comma>>::parse_terminated(content);
  });
  // The return type must not take a `+`: in `Fn(A) -> B + Send` the `+ Send` is a further bound of
  // the surrounding list, not a part of `B`.
  return {paren, std::move(inputs), ReturnType::parse_without_plus(input)};
}

Expr parse_const_argument(ParseStream& input) {
  // The extent of the argument is fixed on a fork before any expression is parsed. In `A<3>`, an
  // expression parser working on the input itself could take the closing `>` for a greater-than
  // operator.
  ParseStream ahead = input.fork();
  if (ahead.peek(Tok::Literal)) {
    ahead.parse_token_tree();
  } else if (ahead.peek(Tok::Minus) && ahead.peek2(Tok::Literal)) {
    ahead.parse_token_tree();
    ahead.parse_token_tree();
  } else if (ahead.peek(Tok::Brace)) {
    ahead.parse_token_tree();
  } else if (ahead.peek(Tok::Ident)) {
    ahead.parse_token_tree();
  } else {
    Lookahead la = input.lookahead();
    la.peek(Tok::Literal);
    la.peek(Tok::Brace);
    la.peek(Tok::Ident);
    la.peek(Tok::Minus);
    throw la.error();
  }
  // The restricted form found, its tokens are parsed as a whole expression.
  TokenStream tokens = input.cursor().tokens_until(ahead.cursor());
  // Read before the stream advances, so the span is that of the argument's beginning.
  Span end = input.span();
  input.advance_to(ahead);
  return parse_all<Expr>(tokens, end);
}

GenericArgument GenericArgument::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  if (input.peek(Tok::Lifetime)) return GenericArgument{input.parse<Lifetime>()};
  // These starts can only be constants. A constant given by name, as in `A<N>`, looks just like a
  // type and comes out as one.
  if (input.peek(Tok::Literal) || input.peek(Tok::Brace) || (input.peek(Tok::Minus) && input.peek2(Tok::Literal))) {
    return GenericArgument{Box<Expr>(parse_const_argument(input))};
  }
  // A type first; `Item = ..` and `Item: ..` turn out to be bindings when `=` or `:` follows a lone
  // segment (parsing once, so that nested arguments are not parsed again and again).
  Type ty = Type::parse(input);
  bool binding = (input.peek(Tok::Eq) && !input.peek(Tok::EqEq) && !input.peek(Tok::FatArrow)) ||
                 (input.peek(Tok::Colon) && !input.peek(Tok::PathSep));
  auto* type_path = syntax::get_if<TypePath>(&ty.value);
  if (!binding || !type_path || type_path->qself || type_path->path.leading_colon ||
      type_path->path.segments.size() != 1) {
    // Not a binding, so the type is the argument. If `=` or `:` does follow, as in `a::B = C`, it
    // stays unread and the argument list reports that `,` or `>` was expected.
    return GenericArgument{Box<Type>(std::move(ty))};
  }
  PathSegment& segment = type_path->path.segments[0];
  Optional<AngleBracketedGenericArguments> generics;
  if (auto* angle = syntax::get_if<AngleBracketedGenericArguments>(&segment.arguments.value)) {
    // `Item<'a> = T` is a binding with generics of its own, but the `::<` form is not, so the type
    // is returned whole.
    if (angle->colon2_token) return GenericArgument{Box<Type>(std::move(ty))};
    // This empties part of ty, so ty must not be returned from here on.
    generics = std::move(*angle);
  } else if (!segment.arguments.is_none()) {
    return GenericArgument{Box<Type>(std::move(ty))};
  }
  Ident ident = segment.ident;
  if (input.peek(Tok::Eq)) {
    auto eq = input.parse<Token<Tok::Eq>>();
    // The token after `=` decides: `N = 3` and `N = { M }` are constants. `N = M` is read as an
    // associated type, since a lone name may be either.
    if (input.peek(Tok::Literal) || input.peek(Tok::Brace) || (input.peek(Tok::Minus) && input.peek2(Tok::Literal))) {
      return GenericArgument{AssocConst{std::move(ident), std::move(generics), eq, Box<Expr>(parse_const_argument(input))}};
    }
    return GenericArgument{AssocType{std::move(ident), std::move(generics), eq, Box<Type>(Type::parse(input))}};
  }
  auto colon = input.parse<Token<Tok::Colon>>();
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  // The list may be empty and may end in `+`: a `,` or `>` stops the loop before another bound is
  // tried.
  while (!input.is_empty() && !input.peek(Tok::Comma) && !input.peek(Tok::Gt)) {
    bounds.push_value(TypeParamBound::parse(input));
    if (!input.peek(Tok::Plus)) break;
    bounds.push_punct(input.parse<Token<Tok::Plus>>());
  }
  return GenericArgument{Constraint{std::move(ident), std::move(generics), colon, std::move(bounds)}};
}

std::pair<Optional<QSelf>, Path> parse_qpath(ParseStream& input, bool expr_style) {
  if (!input.peek(Tok::Lt)) return {std::nullopt, parse_path(input, expr_style)};
  auto lt = input.parse<Token<Tok::Lt>>();
  Type ty = Type::parse(input);
  Path path;
  Optional<Token<Tok::As>> as_token;
  // Counts the segments inside the brackets. `<T as a::Trait>::C` gives the segments `a`, `Trait`,
  // `C` and position 2; `<T>::C` gives just `C` and position 0.
  size_t position = 0;
  if (input.peek(Tok::As)) {
    as_token = input.parse<Token<Tok::As>>();
    path = parse_path(input, /*expr_style=*/false);
    position = path.segments.size();
  }
  auto gt = input.parse<Token<Tok::Gt>>();
  auto colon2 = input.parse<Token<Tok::PathSep>>();
  // The `::` after `>` needs a place in the flat path. Without a trait it becomes the leading
  // colon; with one it is the separator after the last trait segment, because leading_colon then
  // belongs to the trait path, as in `<T as ::a::B>::C`.
  if (position == 0) {
    path.leading_colon = colon2;
  } else {
    path.segments.push_punct(colon2);
  }
  path.segments.push_value(parse_segment(input, expr_style));
  parse_more_segments(input, path, expr_style);
  return {QSelf{lt, Box<Type>(std::move(ty)), position, as_token, gt}, std::move(path)};
}

// ---- Printing --------------------------------------------------------------------------------------

Path Path::from_ident(Ident ident) {
  Path path;
  path.segments.push_value(PathSegment(std::move(ident)));
  return path;
}

const Ident* Path::get_ident() const {
  // Any extra part makes the result null, so `::a`, `a::b` and `a<T>` are not identifiers. The
  // returned pointer leads into this path and lives no longer than its segment.
  if (leading_colon || segments.size() != 1 || !segments[0].arguments.is_none()) return nullptr;
  return &segments[0].ident;
}

bool Path::is_ident(std::string_view text) const {
  const Ident* id = get_ident();
  return id && *id == text;
}

// Knows nothing of a qualified self: a path that has one must go through print_qpath, or the
// brackets and the type are lost.
void Path::to_tokens(TokenStream& out) const {
  // Most paths printed are one plain identifier (the runtime crate's name, a type's).
  if (const Ident* id = get_ident()) {
    out.push(*id);
    return;
  }
  syntax::to_tokens(leading_colon, out);
  segments.to_tokens(out);
}

void PathSegment::to_tokens(TokenStream& out) const {
  out.push(ident);
  if (!arguments.is_none()) arguments.to_tokens(out);
}

void PathArguments::to_tokens(TokenStream& out) const {
  // At most one of the two tests succeeds, and a segment without arguments prints nothing.
  if (auto* a = syntax::get_if<AngleBracketedGenericArguments>(&value)) a->to_tokens(out);
  if (auto* p = syntax::get_if<ParenthesizedGenericArguments>(&value)) p->to_tokens(out);
}

void AngleBracketedGenericArguments::to_tokens(TokenStream& out) const {
  syntax::to_tokens(colon2_token, out);
  lt_token.to_tokens(out);
  args.to_tokens(out);
  gt_token.to_tokens(out);
}

void ReturnType::to_tokens(TokenStream& out) const {
  if (!output) return;
  output->first.to_tokens(out);
  output->second->to_tokens(out);
}

void ParenthesizedGenericArguments::to_tokens(TokenStream& out) const {
  paren.surround(out, [&](TokenStream& inner) { inputs.to_tokens(inner); });
  output.to_tokens(out);
}

void AssocType::to_tokens(TokenStream& out) const {
  out.push(ident);
  syntax::to_tokens(generics, out);
  eq_token.to_tokens(out);
  ty->to_tokens(out);
}

void AssocConst::to_tokens(TokenStream& out) const {
  out.push(ident);
  syntax::to_tokens(generics, out);
  eq_token.to_tokens(out);
  value->to_tokens(out);
}

void Constraint::to_tokens(TokenStream& out) const {
  out.push(ident);
  syntax::to_tokens(generics, out);
  colon_token.to_tokens(out);
  bounds.to_tokens(out);
}

void GenericArgument::to_tokens(TokenStream& out) const {
  syntax::visit(
      [&](const auto& arg) {
        using A = std::decay_t<decltype(arg)>;
        // The boxed alternatives are reached through `->` and the others by a direct call; `if
        // constexpr` compiles just the branch that fits the type.
        if constexpr (std::is_same_v<A, Box<Type>> || std::is_same_v<A, Box<Expr>>) {
          arg->to_tokens(out);
        } else {
          arg.to_tokens(out);
        }
      },
      value);
}

void print_qpath(TokenStream& out, const Optional<QSelf>& qself, const Path& path) {
  if (!qself) return path.to_tokens(out);
  qself->lt_token.to_tokens(out);
  qself->ty->to_tokens(out);
  // Clamped, so that a path shortened after parsing does not lead to reads past its segments.
  size_t position = std::min(qself->position, path.segments.size());
  if (position > 0) {
    if (qself->as_token) qself->as_token->to_tokens(out);
    else Token<Tok::As>(qself->lt_token.span()).to_tokens(out);
    syntax::to_tokens(path.leading_colon, out);
    for (size_t i = 0; i < position; ++i) {
      path.segments[i].to_tokens(out);
      // A separator between two segments is present, so punct(i) can be dereferenced here; the one
      // after the last bracketed segment is printed behind `>` instead.
      if (i + 1 < position) path.segments.punct(i)->to_tokens(out);
    }
  }
  qself->gt_token.to_tokens(out);
  // Mirrors parse_qpath: position 0 keeps this `::` in leading_colon, otherwise it is the
  // separator before segment position. For `<T as a::Trait>::C` that is punct(1). If it is absent,
  // one is made with the span of `>`.
  const Token<Tok::PathSep>* colon2 = position == 0 ? (path.leading_colon ? &*path.leading_colon : nullptr)
                                                    : path.segments.punct(position - 1);
  if (colon2) colon2->to_tokens(out);
  else Token<Tok::PathSep>(qself->gt_token.span()).to_tokens(out);
  for (size_t i = position; i < path.segments.size(); ++i) {
    path.segments[i].to_tokens(out);
    if (const auto* p = path.segments.punct(i)) p->to_tokens(out);
  }
}

}  // namespace syntax
