// Attribute nodes: parsing `#[...]` / `#![...]` and their metas, macro bodies; printing them back.
#include "syntax/attr.h"

#include "syntax/expr.h"

namespace syntax {

// Turns attribute and macro syntax into nodes and prints the nodes back as tokens. An attribute
// reads `#`, an optional `!` and a bracket group whose contents become a Meta; the token after the
// meta's path picks the alternative. Lists and macro bodies go through parse_delimited, which
// keeps the body as raw tokens, so a list's contents are parsed only when parse_nested is called.
// Printing emits the stored parts in source order.
Meta::Meta(const Meta& other) = default;
Meta::Meta(Meta&& other) noexcept = default;
// The copy is complete before the old value is touched, so a copy that throws leaves this node
// unchanged; the move that follows is noexcept.
Meta& Meta::operator=(const Meta& other) {
  if (this != &other) *this = Meta(other);
  return *this;
}
Meta& Meta::operator=(Meta&& other) noexcept = default;
Meta::~Meta() = default;

// ---- Parsing ---------------------------------------------------------------------------------------

std::pair<MacroDelimiter, TokenStream> parse_delimited(ParseStream& input) {
  // Lookups go through a cursor, and `input` advances only once a group matches, past the whole
  // group.
  Cursor c = input.cursor();
  if (auto g = c.group(Delimiter::Parenthesis)) {
    input.advance_to(g.rest);
    return {MacroDelimiter{Paren{g.group->span()}}, g.group->stream()};
  }
  if (auto g = c.group(Delimiter::Bracket)) {
    input.advance_to(g.rest);
    return {MacroDelimiter{Bracket{g.group->span()}}, g.group->stream()};
  }
  if (auto g = c.group(Delimiter::Brace)) {
    input.advance_to(g.rest);
    return {MacroDelimiter{Brace{g.group->span()}}, g.group->stream()};
  }
  // The peek results are ignored: each call only adds its token to the list of expected ones that
  // the error names.
  Lookahead la = input.lookahead();
  la.peek(Tok::Paren);
  la.peek(Tok::Bracket);
  la.peek(Tok::Brace);
  throw la.error();
}

Meta Meta::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  Path path = Path::parse_mod_style(input);
  // Checking for a delimiter first keeps parse_delimited from throwing here, since a bare path is
  // a valid meta, unlike in MetaList::parse.
  if (input.peek(Tok::Paren) || input.peek(Tok::Bracket) || input.peek(Tok::Brace)) {
    auto [delimiter, tokens] = parse_delimited(input);
    return Meta{MetaList{std::move(path), delimiter, std::move(tokens)}};
  }
  if (input.peek(Tok::Eq)) {
    auto eq = input.parse<Token<Tok::Eq>>();
    return Meta{MetaNameValue{std::move(path), eq, Box<Expr>(Expr::parse(input))}};
  }
  // Whatever follows a bare path stays unread in `input`.
  return Meta{std::move(path)};
}

MetaList MetaList::parse(ParseStream& input) {
  Path path = Path::parse_mod_style(input);
  auto [delimiter, tokens] = parse_delimited(input);
  return MetaList{std::move(path), delimiter, std::move(tokens)};
}

// Each call parses the stored tokens afresh. They exclude the enclosing group, so its span is
// passed separately.
Punctuated<Meta, Token<Tok::Comma>> MetaList::parse_nested() const {
  return parse_all_with(
      tokens, [](ParseStream& input) { return Punctuated<Meta, Token<Tok::Comma>>::parse_terminated(input); },
      delimiter.span());
}

Attribute Attribute::parse(ParseStream& input) {
  auto pound = input.parse<Token<Tok::Pound>>();
  auto bang = input.parse_if<Tok::Not>();
  // Filled by the callback inside `bracketed`; the dereference below relies on that having run.
  Optional<Meta> meta;
  Bracket bracket = input.bracketed([&](ParseStream& content) { meta = Meta::parse(content); });
  return Attribute{pound, bang, bracket, std::move(*meta)};
}

// Stops at the first thing that is not `#[`: for `#[a] #![b]` it returns `a` and leaves `#![b]`
// unread.
std::vector<Attribute> Attribute::parse_outer(ParseStream& input) {
  std::vector<Attribute> attrs;
  while (input.peek(Tok::Pound) && input.peek2(Tok::Bracket)) attrs.push_back(parse(input));
  return attrs;
}

std::vector<Attribute> Attribute::parse_inner(ParseStream& input) {
  std::vector<Attribute> attrs;
  while (input.peek(Tok::Pound) && input.peek2(Tok::Not) && input.peek3(Tok::Bracket)) attrs.push_back(parse(input));
  return attrs;
}

Macro Macro::parse_after_path(ParseStream& input, Path path) {
  auto bang = input.parse<Token<Tok::Not>>();
  auto [delimiter, tokens] = parse_delimited(input);
  return Macro{std::move(path), bang, delimiter, std::move(tokens)};
}

// ---- Printing --------------------------------------------------------------------------------------

Span MacroDelimiter::span() const {
  return syntax::visit([](const auto& d) { return d.span; }, value);
}

void MacroDelimiter::surround(TokenStream& out, const TokenStream& tokens) const {
  syntax::visit([&](const auto& d) { d.surround(out, [&](TokenStream& inner) { inner.extend(tokens); }); }, value);
}

void MetaList::to_tokens(TokenStream& out) const {
  path.to_tokens(out);
  delimiter.surround(out, tokens);
}

void MetaNameValue::to_tokens(TokenStream& out) const {
  path.to_tokens(out);
  eq_token.to_tokens(out);
  value->to_tokens(out);
}

// The reference points into this node. The final `get` is reached only when the value is neither a
// list nor a name-value.
const Path& Meta::path() const {
  if (auto* list = syntax::get_if<MetaList>(&value)) return list->path;
  if (auto* nv = syntax::get_if<MetaNameValue>(&value)) return nv->path;
  return syntax::get<Path>(value);
}

void Meta::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& m) { m.to_tokens(out); }, value);
}

void Attribute::to_tokens(TokenStream& out) const {
  pound_token.to_tokens(out);
  // Qualified because the member `to_tokens` would hide the free function; an outer attribute has
  // no `!` to print.
  syntax::to_tokens(bang_token, out);
  bracket.surround(out, [&](TokenStream& inner) { meta.to_tokens(inner); });
}

void Macro::to_tokens(TokenStream& out) const {
  path.to_tokens(out);
  bang_token.to_tokens(out);
  delimiter.surround(out, tokens);
}

// With print_inner_attrs this splits one mixed list: from `#[a] #![b] #[c]` this prints `a` and
// `c`, the other `b`.
void print_outer_attrs(TokenStream& out, const std::vector<Attribute>& attrs) {
  for (const auto& a : attrs) {
    if (!a.is_inner()) a.to_tokens(out);
  }
}

void print_inner_attrs(TokenStream& out, const std::vector<Attribute>& attrs) {
  for (const auto& a : attrs) {
    if (a.is_inner()) a.to_tokens(out);
  }
}

}  // namespace syntax
