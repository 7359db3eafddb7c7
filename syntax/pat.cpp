// Pattern nodes: parsing every pattern form (with and without top-level `|`) and printing them back.
#include "syntax/pat.h"

namespace syntax {

// Turns tokens into Pat trees and writes the trees back out as tokens. parse_multi splits on
// top-level `|` and hands the alternatives to parse_single, which reads outer attributes and lets
// parse_single_inner choose a form from the next tokens. Nested patterns come back through these
// two methods, so the parsers are mutually recursive. Where one token cannot decide, a fork of the
// stream looks ahead and the input stays where it was. Forms without a node of their own are kept
// as raw tokens.
Pat::Pat(const Pat& other) = default;
Pat::Pat(Pat&& other) noexcept = default;
// The copy is finished before the old value is replaced, so a copy that throws leaves this pattern
// as it was, and a pattern can be assigned from one of its own children.
Pat& Pat::operator=(const Pat& other) {
  if (this != &other) *this = Pat(other);
  return *this;
}
Pat& Pat::operator=(Pat&& other) noexcept = default;
Pat::~Pat() = default;

namespace {

bool peek_range_op(const ParseStream& input) {
  return input.peek(Tok::DotDot) || input.peek(Tok::DotDotEq) || input.peek(Tok::DotDotDot);
}

// Tries the two longer operators before `..`, because a peek for short punctuation can also match
// the start of a longer operator. The callers have already seen a range operator; without one, the
// last parse fails.
PatRangeLimits parse_pat_range_limits(ParseStream& input) {
  if (input.peek(Tok::DotDotDot)) return PatRangeLimits{input.parse<Token<Tok::DotDotDot>>()};
  if (input.peek(Tok::DotDotEq)) return PatRangeLimits{input.parse<Token<Tok::DotDotEq>>()};
  return PatRangeLimits{input.parse<Token<Tok::DotDot>>()};
}

bool peek_path_start(const ParseStream& input) {
  return input.peek(Tok::Ident) || input.peek(Tok::PathSep) || input.peek(Tok::Lt) || input.peek(Tok::SelfValue) ||
         input.peek(Tok::SelfType) || input.peek(Tok::Super) || input.peek(Tok::Crate);
}

bool peek_lit_start(const ParseStream& input) {
  return input.peek(Tok::Literal) || (input.peek(Tok::Minus) && input.peek2(Tok::Literal));
}

Pat parse_lit(ParseStream& input) {
  auto minus = input.parse_if<Tok::Minus>();
  return Pat{PatLit{{}, minus, Lit::parse(input)}};
}

// A bound of a range pattern: a literal, `-` literal, or a path.
Pat parse_range_bound(ParseStream& input) {
  if (peek_lit_start(input)) return parse_lit(input);
  // Expression style leaves a `<` straight after a name alone, so generic arguments in a bound
  // need `::<`, as in `A::<u8>::MAX`.
  auto [qself, path] = parse_qpath(input, /*expr_style=*/true);
  return Pat{PatPath{{}, std::move(qself), std::move(path)}};
}

// `..X`, `X..` or `X..=Y` once `start` (or nothing) has been read.
Pat parse_range_rest(ParseStream& input, Optional<Box<Pat>> start) {
  PatRangeLimits limits = parse_pat_range_limits(input);
  Optional<Box<Pat>> end;
  // In `0..=9` the `9` becomes the end. In `[5.., x]` the comma satisfies neither check, so the
  // end stays empty.
  if (peek_lit_start(input) || peek_path_start(input)) end = Box<Pat>(parse_range_bound(input));
  return Pat{PatRange{{}, std::move(start), std::move(limits), std::move(end)}};
}

Punctuated<Pat, Token<Tok::Comma>> parse_elems(ParseStream& content) {
  return Punctuated<Pat, Token<Tok::Comma>>::parse_terminated_with(content, [](ParseStream& in) { return Pat::parse_multi(in); });
}

Member parse_field_member(ParseStream& input) {
  if (auto lit = input.cursor().literal()) {
    // The stream moves past a literal only once it has proved to be an index, so the error for
    // another literal is raised while the stream still stands on it.
    Optional<Index> index = Index::from_literal(*lit.token);
    if (!index) throw input.expected("identifier");
    input.advance_to(lit.next());
    return Member{std::move(*index)};
  }
  return Member{input.parse<Ident>()};
}

Pat parse_ident_binding(ParseStream& input) {
  auto by_ref = input.parse_if<Tok::Ref>();
  auto mutability = input.parse_if<Tok::Mut>();
  Ident ident = input.peek(Tok::SelfValue) ? input.parse_any_ident() : input.parse<Ident>();
  Optional<std::pair<Token<Tok::At>, Box<Pat>>> subpat;
  if (input.peek(Tok::At)) {
    auto at = input.parse<Token<Tok::At>>();
    // parse_single stops before `|`, so `x @ A | B` is read as the two alternatives `x @ A` and
    // `B`.
    subpat.emplace(at, Box<Pat>(Pat::parse_single(input)));
  }
  return Pat{PatIdent{{}, by_ref, mutability, std::move(ident), std::move(subpat)}};
}

PatStruct parse_struct_fields(ParseStream& input, Optional<QSelf> qself, Path path) {
  PatStruct s{{}, std::move(qself), std::move(path), {}, {}, std::nullopt};
  s.brace = input.braced([&](ParseStream& content) {
    while (!content.is_empty()) {
      std::vector<Attribute> attrs = Attribute::parse_outer(content);
      if (content.peek(Tok::DotDot)) {
        s.rest = PatRest{std::move(attrs), content.parse<Token<Tok::DotDot>>()};
        // Leaves just the lambda and ends the field list: no comma or further field is read after
        // `..`.
        return;
      }
      // The index member and the rest pattern are placeholders: each branch below replaces both or
      // throws before the field is stored.
      FieldPat field{std::move(attrs), Member{Index{}}, std::nullopt, Box<Pat>(Pat{PatRest{}})};
      if (content.peek(Tok::Box)) {
        // The binding is parsed to learn the field name and to find where it ends; the stored
        // pattern is the token run from this fork to the current position. `box ref y` gives the
        // member `y` and the tokens `box ref y`.
        ParseStream start = content.fork();
        content.parse_token_tree();
        Pat inner = parse_ident_binding(content);
        field.member = Member{syntax::get<PatIdent>(inner.value).ident};
        field.pat = Box<Pat>(Pat{start.cursor().tokens_until(content.cursor())});
      } else if (content.peek(Tok::Ref) || content.peek(Tok::Mut)) {
        Pat binding = parse_ident_binding(content);
        field.member = Member{syntax::get<PatIdent>(binding.value).ident};
        field.pat = Box<Pat>(std::move(binding));
      } else {
        field.member = parse_field_member(content);
        if (content.peek(Tok::Colon) && !content.peek(Tok::PathSep)) {
          field.colon_token = content.parse<Token<Tok::Colon>>();
          field.pat = Box<Pat>(Pat::parse_multi(content));
        } else if (const Ident* id = syntax::get_if<Ident>(&field.member.value)) {
          // Plain `x` is stored as a binding of the same name, so code that walks the fields finds
          // a pattern in shorthand fields too.
          field.pat = Box<Pat>(Pat{PatIdent{{}, std::nullopt, std::nullopt, *id, std::nullopt}});
        } else {
          throw content.expected("`:`");
        }
      }
      s.fields.push_value(std::move(field));
      if (content.is_empty()) break;
      s.fields.push_punct(content.parse<Token<Tok::Comma>>());
    }
  });
  return s;
}

Pat parse_path_pat(ParseStream& input) {
  // The path comes first and the token after it picks the form. Expression style matters here:
  // type style would take the `(x)` of `Some(x)` as the path's own arguments.
  auto [qself, path] = parse_qpath(input, /*expr_style=*/true);
  if (!qself && input.peek(Tok::Not) && !input.peek(Tok::Ne)) {
    return Pat{PatMacro{{}, Macro::parse_after_path(input, std::move(path))}};
  }
  if (input.peek(Tok::Paren)) {
    Punctuated<Pat, Token<Tok::Comma>> elems;
    Paren paren = input.parenthesized([&](ParseStream& content) { elems = parse_elems(content); });
    return Pat{PatTupleStruct{{}, std::move(qself), std::move(path), paren, std::move(elems)}};
  }
  if (input.peek(Tok::Brace)) return Pat{parse_struct_fields(input, std::move(qself), std::move(path))};
  // A lone name such as `None` before `=>` does not get this far: peek_binding counts it as a
  // binding, since the tokens alone cannot tell a constant from a new variable.
  Pat pat{PatPath{{}, std::move(qself), std::move(path)}};
  if (peek_range_op(input)) return parse_range_rest(input, Box<Pat>(std::move(pat)));
  return pat;
}

// A plain identifier that is a binding, not the start of a path, a tuple struct or a range.
bool peek_binding(const ParseStream& input) {
  // The usual case in one look at the token after a plain identifier: any punctuation but `:`, `!`,
  // `.`, `<` (which may start `::`, `!`, a range or `<`) and anything but `(` or `{` make a binding;
  // after `:` only `::` does not. The others are decided by the checks below.
  if (auto tree = input.cursor().token_tree(); tree && tree.token->is_ident()) {
    const Ident& ident = tree.token->ident();
    // A raw identifier such as `r#match` is an ordinary name although its text is a keyword.
    // Reserved words drop to the checks below.
    if (ident.is_raw() || !is_reserved_keyword(ident.symbol())) {
      const Cursor after = tree.next();
      if (auto punct = after.punct()) {
        const char c = punct.token->as_char();
        if (c == ':') return !ParseStream::peek_at(after, Tok::PathSep);
        if (c != '!' && c != '.' && c != '<') return true;
      } else if (!ParseStream::peek_at(after, Tok::Paren) && !ParseStream::peek_at(after, Tok::Brace)) {
        return true;
      }
    }
  }
  if (input.peek(Tok::Ref) || input.peek(Tok::Mut)) return true;
  if (!input.peek(Tok::Ident) && !input.peek(Tok::SelfValue)) return false;
  if (input.peek(Tok::SelfValue) && input.peek2(Tok::PathSep)) return false;
  // Skipping one token on a fork shows what follows the name without consuming it. `A..=B` and
  // `m!(x)` are no bindings; `x != y` still is, because `!=` does not open a macro call.
  ParseStream after = input.fork();
  after.parse_token_tree();
  return !(after.peek(Tok::PathSep) || after.peek(Tok::Paren) || after.peek(Tok::Brace) ||
           (after.peek(Tok::Not) && !after.peek(Tok::Ne)) || peek_range_op(after) || after.peek(Tok::Lt));
}

Pat parse_single_inner(ParseStream& input) {
  if (input.peek(Tok::NoneGroup)) {
    // Tried on a fork: the input advances only when the group parses as a pattern and no `::`
    // follows. A group before `::` is the start of a path, as in `$t::A`, and is left to the
    // checks below.
    ParseStream ahead = input.fork();
    Optional<Pat> inner;
    try {
      NoneGroup group = ahead.none_grouped([&](ParseStream& content) { inner = Pat::parse_multi(content); });
      if (!ahead.peek(Tok::PathSep)) {
        input.advance_to(ahead);
        return Pat{PatGroup{group, Box<Pat>(std::move(*inner))}};
      }
    } catch (const Error&) {
      // Not a whole pattern: read through the group.
    }
  }
  // An identifier that is no keyword (the usual `x`) can start none of the forms checked below but a
  // binding or a path.
  if (input.peek(Tok::Ident)) return peek_binding(input) ? parse_ident_binding(input) : parse_path_pat(input);
  if (input.peek(Tok::Underscore)) return Pat{PatWild{{}, input.parse<Token<Tok::Underscore>>()}};
  if (input.peek(Tok::DotDotEq) || input.peek(Tok::DotDotDot)) return parse_range_rest(input, std::nullopt);
  if (input.peek(Tok::DotDot)) {
    // `..` alone is ambiguous: `..5` and `..MAX` are ranges without a start, while `[a, ..]` and
    // `(.., b)` hold a rest pattern. The fork looks at the token after it to decide.
    ParseStream after = input.fork();
    after.parse<Token<Tok::DotDot>>();
    if (peek_lit_start(after) || (peek_path_start(after) && !after.peek(Tok::Lt))) return parse_range_rest(input, std::nullopt);
    return Pat{PatRest{{}, input.parse<Token<Tok::DotDot>>()}};
  }
  if (input.peek(Tok::And)) {
    auto and_token = input.parse<Token<Tok::And>>();
    // A `mut` straight after `&` belongs to the reference, so `&mut x` binds `x` without
    // mutability. The target ends before `|`, which makes `&A | B` two alternatives.
    auto mutability = input.parse_if<Tok::Mut>();
    return Pat{PatReference{{}, and_token, mutability, Box<Pat>(Pat::parse_single(input))}};
  }
  if (input.peek(Tok::Paren)) {
    Optional<Box<Pat>> single;
    Punctuated<Pat, Token<Tok::Comma>> elems;
    // `(p)` sets single and becomes a PatParen. `()`, `(p,)` and `(..)` leave single empty and
    // become tuples; `(..)` is the one tuple with an element that needs no comma.
    Paren paren = input.parenthesized([&](ParseStream& content) {
      if (content.is_empty()) return;
      Pat first = Pat::parse_multi(content);
      if (content.is_empty() && !syntax::holds_alternative<PatRest>(first.value)) {
        single = Box<Pat>(std::move(first));
        return;
      }
      elems.push_value(std::move(first));
      if (content.is_empty()) return;
      elems.push_punct(content.parse<Token<Tok::Comma>>());
      Punctuated<Pat, Token<Tok::Comma>> more = parse_elems(content);
      for (size_t i = 0; i < more.size(); ++i) {
        elems.push_value(std::move(more[i]));
        // punct(i) is null after a last element without a comma, so `(a, b)` and `(a, b,)` stay
        // distinct when printed.
        if (more.punct(i)) elems.push_punct(*more.punct(i));
      }
    });
    if (single) return Pat{PatParen{{}, paren, std::move(*single)}};
    return Pat{PatTuple{{}, paren, std::move(elems)}};
  }
  if (input.peek(Tok::Bracket)) {
    Punctuated<Pat, Token<Tok::Comma>> elems;
    Bracket bracket = input.bracketed([&](ParseStream& content) { elems = parse_elems(content); });
    return Pat{PatSlice{{}, bracket, std::move(elems)}};
  }
  if (peek_lit_start(input)) {
    Pat lit = parse_lit(input);
    if (peek_range_op(input)) return parse_range_rest(input, Box<Pat>(std::move(lit)));
    return lit;
  }
  if (input.peek(Tok::Box) || (input.peek(Tok::Const) && input.peek2(Tok::Brace)) ||
      (input.peek(Tok::Not) && !input.peek(Tok::Ne))) {
    // `box p`, `const { N }`, `!`: kept as written.
    ParseStream start = input.fork();
    if (input.peek(Tok::Box)) {
      input.parse_token_tree();
      // The parsed pattern is dropped: the call serves to find where the operand of `box` ends and
      // to reject a malformed one.
      Pat::parse_single(input);
    } else if (input.peek(Tok::Const)) {
      input.parse_token_tree();
      input.parse_token_tree();
    } else {
      input.parse_token_tree();
    }
    return Pat{start.cursor().tokens_until(input.cursor())};
  }
  // Plain identifiers were dealt with above, so this catches `ref`, `mut` and `self`. It precedes
  // the path check because a lone `self` satisfies both.
  if (peek_binding(input)) return parse_ident_binding(input);
  if (peek_path_start(input)) return parse_path_pat(input);
  throw input.expected("pattern");
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

Pat Pat::parse_single(ParseStream& input) {
  // Nested patterns come back through here or parse_multi, and the guard is held for the whole
  // call, so it covers the levels of the recursion.
  ParseStream::DepthGuard guard(input);
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Pat pat = parse_single_inner(input);
  if (!attrs.empty()) {
    if (auto* a = pat.attrs()) {
      a->insert(a->begin(), attrs.begin(), attrs.end());
    } else {
      TokenStream tokens;
      for (const auto& attr : attrs) attr.to_tokens(tokens);
      // Raw tokens have no attribute list, so the attributes go in front of them: `#[a] box x`
      // stays one token run. The pointer leads into pat.value, which is why the value is replaced
      // last.
      if (auto* verbatim = syntax::get_if<TokenStream>(&pat.value)) tokens.extend(*verbatim);
      pat.value = std::move(tokens);
    }
  }
  return pat;
}

Pat Pat::parse_multi(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  Optional<Token<Tok::Or>> leading;
  if (input.peek(Tok::Or) && !input.peek(Tok::OrOr)) leading = input.parse<Token<Tok::Or>>();
  Pat first = parse_single(input);
  // A leading bar forces a PatOr even for one case, so `| A` prints back with its bar, while `A`
  // alone is returned unwrapped.
  if (!leading && !(input.peek(Tok::Or) && !input.peek(Tok::OrOr) && !input.peek(Tok::OrEq))) return first;
  PatOr alternatives{{}, leading, {}};
  alternatives.cases.push_value(std::move(first));
  while (input.peek(Tok::Or) && !input.peek(Tok::OrOr) && !input.peek(Tok::OrEq)) {
    alternatives.cases.push_punct(input.parse<Token<Tok::Or>>());
    // Attributes are read per case: in `#[a] A | B` the attribute lands on `A` and the PatOr's own
    // list stays empty.
    alternatives.cases.push_value(parse_single(input));
  }
  return Pat{std::move(alternatives)};
}

// Returns null for the two alternatives without an attrs member, so callers must test the result.
// The pointer leads into the node and dangles once value gets another alternative. A new
// alternative without attrs has to join the `if constexpr` test, or the visitor does not compile.
std::vector<Attribute>* Pat::attrs() {
  return syntax::visit(
      [](auto& node) -> std::vector<Attribute>* {
        using N = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<N, TokenStream> || std::is_same_v<N, PatGroup>) {
          return nullptr;
        } else {
          return &node.attrs;
        }
      },
      value);
}

// ---- Printing --------------------------------------------------------------------------------------

void PatIdent::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // The qualification is needed: inside a member named to_tokens, the bare name would find the
  // member and hide the free function.
  syntax::to_tokens(by_ref, out);
  syntax::to_tokens(mutability, out);
  out.push(ident);
  if (subpat) {
    subpat->first.to_tokens(out);
    subpat->second->to_tokens(out);
  }
}

void PatWild::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  underscore_token.to_tokens(out);
}

void PatRest::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  dot2_token.to_tokens(out);
}

void PatLit::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  syntax::to_tokens(minus_token, out);
  lit.to_tokens(out);
}

void PatPath::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_qpath(out, qself, path);
}

void PatRangeLimits::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& t) { t.to_tokens(out); }, value);
}

void PatRange::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if (start) (*start)->to_tokens(out);
  limits.to_tokens(out);
  if (end) (*end)->to_tokens(out);
}

void PatTuple::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  paren.surround(out, [&](TokenStream& inner) {
    elems.to_tokens(inner);
    // `(p,)` needs its comma; `(..)` does not.
    if (elems.size() == 1 && !elems.trailing_punct() && !syntax::holds_alternative<PatRest>(elems[0].value)) {
      // A one-element tuple built in code may lack the comma, and `(p)` would be read back as a
      // PatParen. The added comma takes the span of the parentheses.
      Token<Tok::Comma>(paren.span).to_tokens(inner);
    }
  });
}

void PatTupleStruct::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_qpath(out, qself, path);
  paren.surround(out, [&](TokenStream& inner) { elems.to_tokens(inner); });
}

void FieldPat::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // In shorthand the member itself is not printed: the name comes out of the pattern, so changing
  // member alone leaves the output unchanged.
  if (!colon_token && syntax::holds_alternative<Ident>(member.value)) {
    pat->to_tokens(out);  // shorthand: `x`, `ref mut x`, `box x`
    return;
  }
  member.to_tokens(out);
  (colon_token ? *colon_token : Token<Tok::Colon>()).to_tokens(out);
  pat->to_tokens(out);
}

void PatStruct::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_qpath(out, qself, path);
  brace.surround(out, [&](TokenStream& inner) {
    fields.to_tokens(inner);
    if (rest) {
      // A parsed `S { a, .. }` already holds the comma after `a`; a tree built without it gets one
      // here, and `S { .. }` needs none.
      if (!fields.empty() && !fields.trailing_punct()) Token<Tok::Comma>(brace.span).to_tokens(inner);
      rest->to_tokens(inner);
    }
  });
}

void PatSlice::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  bracket.surround(out, [&](TokenStream& inner) { elems.to_tokens(inner); });
}

void PatReference::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  and_token.to_tokens(out);
  syntax::to_tokens(mutability, out);
  pat->to_tokens(out);
}

void PatOr::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  syntax::to_tokens(leading_vert, out);
  cases.to_tokens(out);
}

void PatParen::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  paren.surround(out, [&](TokenStream& inner) { pat->to_tokens(inner); });
}

void PatMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
}

void PatGroup::to_tokens(TokenStream& out) const {
  // Printing the group again keeps the inner pattern one unit, so a PatOr inside does not merge
  // with a `|` beside it.
  group.surround(out, [&](TokenStream& inner) { pat->to_tokens(inner); });
}

void PatType::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  pat->to_tokens(out);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
}

void Pat::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& p) { syntax::to_tokens(p, out); }, value);
}

}  // namespace syntax
