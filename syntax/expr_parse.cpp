// Expression parsing: precedence climbing over binary operators, casts, ranges and assignment; prefix
// and postfix operators; every primary form; the no-struct-literal mode of conditions; and the
// statement-position rule that a block-like expression ends the statement.
#include "syntax/expr.h"

#include <charconv>

#include "syntax/pat.h"

namespace syntax {

namespace {

// Binding strength, weakest first.
enum class Prec : uint8_t { Any, Assign, Range, Or, And, Compare, BitOr, BitXor, BitAnd, Shift, Sum, Product, Cast };

// Valid for levels below `Cast`. The highest level passed in is `Product`, because the right side
// of a cast is a type and does not go through `parse_operand`.
Prec next_prec(Prec p) { return static_cast<Prec>(static_cast<uint8_t>(p) + 1); }

// Says whether `{` after a path opens a struct literal. It is handed down unchanged through
// operators and prefixes, and set back to true inside parentheses, brackets and braces, where the
// closing delimiter removes the ambiguity: in `if f(S {}) {}` the first braces belong to `S`.
struct Ctx {
  bool allow_struct;
};

struct OpInfo {
  Tok tok;
  BinOpKind kind;
};

// Longest spellings first, so that `<<=` is not read as `<<` or `<`.
constexpr OpInfo kBinOps[] = {
    {Tok::ShlEq, BinOpKind::ShlAssign}, {Tok::ShrEq, BinOpKind::ShrAssign},  {Tok::Shl, BinOpKind::Shl},
    {Tok::Shr, BinOpKind::Shr},         {Tok::Le, BinOpKind::Le},            {Tok::Ge, BinOpKind::Ge},
    {Tok::EqEq, BinOpKind::Eq},         {Tok::Ne, BinOpKind::Ne},            {Tok::AndAnd, BinOpKind::And},
    {Tok::OrOr, BinOpKind::Or},         {Tok::PlusEq, BinOpKind::AddAssign}, {Tok::MinusEq, BinOpKind::SubAssign},
    {Tok::StarEq, BinOpKind::MulAssign}, {Tok::SlashEq, BinOpKind::DivAssign},
    {Tok::PercentEq, BinOpKind::RemAssign}, {Tok::CaretEq, BinOpKind::BitXorAssign},
    {Tok::AndEq, BinOpKind::BitAndAssign}, {Tok::OrEq, BinOpKind::BitOrAssign}, {Tok::Plus, BinOpKind::Add},
    {Tok::Minus, BinOpKind::Sub},       {Tok::Star, BinOpKind::Mul},         {Tok::Slash, BinOpKind::Div},
    {Tok::Percent, BinOpKind::Rem},     {Tok::Caret, BinOpKind::BitXor},     {Tok::And, BinOpKind::BitAnd},
    {Tok::Or, BinOpKind::BitOr},        {Tok::Lt, BinOpKind::Lt},            {Tok::Gt, BinOpKind::Gt},
};

// The default takes the compound assignments, `+=` to `>>=`, which share the level of plain `=`. A
// new operator kind that is not an assignment needs its own case, or it would bind as weakly as
// `=`.
Prec prec_of(BinOpKind kind) {
  switch (kind) {
    case BinOpKind::Mul: case BinOpKind::Div: case BinOpKind::Rem: return Prec::Product;
    case BinOpKind::Add: case BinOpKind::Sub: return Prec::Sum;
    case BinOpKind::Shl: case BinOpKind::Shr: return Prec::Shift;
    case BinOpKind::BitAnd: return Prec::BitAnd;
    case BinOpKind::BitXor: return Prec::BitXor;
    case BinOpKind::BitOr: return Prec::BitOr;
    case BinOpKind::Eq: case BinOpKind::Lt: case BinOpKind::Le: case BinOpKind::Ne: case BinOpKind::Ge:
    case BinOpKind::Gt: return Prec::Compare;
    case BinOpKind::And: return Prec::And;
    case BinOpKind::Or: return Prec::Or;
    default: return Prec::Assign;
  }
}

// The first match wins, so the result depends on the order of the table. The pointer refers to
// that constant table and stays valid after the input has moved on. Plain `=`, ranges and `as` are
// not in the table; `parse_rhs` tests for them separately.
const OpInfo* peek_binop(const ParseStream& input) {
  for (const OpInfo& op : kBinOps) {
    if (input.peek(op.tok)) return &op;
  }
  return nullptr;
}

// Call this only after `peek_binop` returned `op` for the same position, as the punctuation is
// read without another test. The spelling gives the number of characters to take: `<<=` takes
// three. Each one keeps its own span and spacing for printing.
BinOp parse_binop(ParseStream& input, const OpInfo& op) {
  size_t n = BinOp::spelling(op.kind).size();
  std::vector<Punct> chars;
  for (size_t i = 0; i < n; ++i) {
    auto p = input.cursor().punct();
    chars.push_back(*p.token);
    input.advance_to(p.next());
  }
  return BinOp(op.kind, std::move(chars));
}

bool peek_assign(const ParseStream& input) {
  // A lone `=` has to be told from the first character of `==` and `=>`. Without the last test, a
  // match guard such as `x if a => b` would run on into its arrow as an assignment.
  return input.peek(Tok::Eq) && !input.peek(Tok::EqEq) && !input.peek(Tok::FatArrow);
}

bool peek_range(const ParseStream& input) {
  // `...` also begins with `..` but is no range operator here, so it is ruled out.
  return (input.peek(Tok::DotDot) && !input.peek(Tok::DotDotDot)) || input.peek(Tok::DotDotEq);
}

RangeLimits parse_range_limits(ParseStream& input) {
  // The longer spelling is tested first, since `..=` begins with `..` and would otherwise leave
  // its `=` behind.
  if (input.peek(Tok::DotDotEq)) return RangeLimits{input.parse<Token<Tok::DotDotEq>>()};
  return RangeLimits{input.parse<Token<Tok::DotDot>>()};
}

// The operand of a prefix range or a value of `return`/`break` follows.
bool operand_follows(const ParseStream& input, Ctx ctx) {
  if (!peek_expr_start(input)) return false;
  // In a condition or an iterable, `{` begins the body and not an operand. So `for i in 0.. { }`
  // reads a range without an end, followed by the loop body.
  return ctx.allow_struct || !input.peek(Tok::Brace);
}

// These functions call each other: operands contain atoms, atoms contain whole expressions, and
// operators and postfix forms wrap what has been read so far.
Expr parse_expr(ParseStream& input, Ctx ctx);
Expr parse_unary(ParseStream& input, Ctx ctx);
Expr parse_rhs(ParseStream& input, Expr lhs, Prec base, Ctx ctx);
Expr parse_atom(ParseStream& input, Ctx ctx);
Expr parse_postfix(ParseStream& input, Expr e);

// An operand of an operator of precedence `p`, with the tighter operators after it.
Expr parse_operand(ParseStream& input, Prec p, bool right_assoc, Ctx ctx) {
  ParseStream::DepthGuard guard(input);
  Expr rhs = parse_unary(input, ctx);
  // The base decides how equal operators group. For `a - b - c` the operand after the first `-`
  // gets base `Product`, stops at the second `-`, and the result is `(a - b) - c`. For `a = b = c`
  // the base stays `Assign`, so the operand takes the second `=` and the result is `a = (b = c)`.
  return parse_rhs(input, std::move(rhs), right_assoc ? p : next_prec(p), ctx);
}

// Extends `lhs` with each following operator that binds at least as tightly as `base`. In `a + b *
// c` with base `Any`, `+` is taken and its operand starts at `b` with base `Product`; `*` is
// allowed there, so the operand becomes `b * c` before the sum is built.
Expr parse_rhs(ParseStream& input, Expr lhs, Prec base, Ctx ctx) {
  for (;;) {
    if (const OpInfo* op = peek_binop(input)) {
      Prec p = prec_of(op->kind);
      // The operator has only been peeked at so far. Leaving here keeps it in the input for an
      // outer call with a weaker base.
      if (p < base) break;
      // Repeated left-associative operators deepen the tree by one node per round while this loop
      // does not recurse, so the depth guards do not add up over them. The links are counted on
      // their own.
      input.count_link();
      BinOp bop = parse_binop(input, *op);
      // Compound assignments group to the right like `=`, and all other operators of the table to
      // the left.
      Expr rhs = parse_operand(input, p, /*right_assoc=*/p == Prec::Assign, ctx);
      lhs = Expr{ExprBinary{{}, Box<Expr>(std::move(lhs)), std::move(bop), Box<Expr>(std::move(rhs))}};
    } else if (peek_assign(input)) {
      // In `a + b = c` the operand `b` is read with base `Product` and stops here, so the outer
      // loop makes `a + b` the left side of the assignment.
      if (Prec::Assign < base) break;
      input.count_link();
      auto eq = input.parse<Token<Tok::Eq>>();
      Expr rhs = parse_operand(input, Prec::Assign, /*right_assoc=*/true, ctx);
      lhs = Expr{ExprAssign{{}, Box<Expr>(std::move(lhs)), eq, Box<Expr>(std::move(rhs))}};
    } else if (peek_range(input)) {
      if (Prec::Range < base) break;
      input.count_link();
      RangeLimits limits = parse_range_limits(input);
      Optional<Box<Expr>> end;
      // The end is optional: `a..` before `)` or `;` has none. When there is one, it is read with
      // base `Or`, one above `Range`, so `a..b + 1` ends at `b + 1`.
      if (operand_follows(input, ctx)) end = Box<Expr>(parse_operand(input, Prec::Range, /*right_assoc=*/false, ctx));
      lhs = Expr{ExprRange{{}, Box<Expr>(std::move(lhs)), std::move(limits), std::move(end)}};
    } else if (input.peek(Tok::As)) {
      // The highest base in use is `Cast`, from the right operand of a product, and it still
      // admits `as`: `a * b as u8` is `a * (b as u8)`. Prefix operators have already closed around
      // their operand, so `-x as u8` is `(-x) as u8`.
      if (Prec::Cast < base) break;
      input.count_link();
      auto as = input.parse<Token<Tok::As>>();
      // A `+` after the type belongs to the expression: `x as usize + 1` is a sum and not a type
      // with a further bound.
      Type ty = Type::parse_without_plus(input);
      lhs = Expr{ExprCast{{}, Box<Expr>(std::move(lhs)), as, Box<Type>(std::move(ty))}};
    } else {
      break;
    }
  }
  return lhs;
}

// Puts outer attributes in front of those the node already holds, such as the inner attributes of
// a `match`, so that source order is kept.
void prepend_attrs(Expr& e, std::vector<Attribute> attrs) {
  if (attrs.empty()) return;
  if (auto* a = e.attrs()) {
    a->insert(a->begin(), std::make_move_iterator(attrs.begin()), std::make_move_iterator(attrs.end()));
    return;
  }
  // A Verbatim expression has no attribute list, so the attributes become tokens in front of its
  // own.
  TokenStream tokens;
  for (const auto& attr : attrs) attr.to_tokens(tokens);
  tokens.extend(syntax::get<TokenStream>(e.value));
  e.value = std::move(tokens);
}

// Reads one operand: outer attributes, prefix operators, then an atom with its postfix chain.
// Binary operators are left to the caller, so in `#[a] x + y` the attribute belongs to `x` and not
// to the sum.
Expr parse_unary(ParseStream& input, Ctx ctx) {
  ParseStream::DepthGuard guard(input);
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  // The lambda gives every form a single exit, so that the attributes are attached in one place
  // below.
  Expr e = [&]() -> Expr {
    if (input.peek(Tok::And)) {
      auto and_token = input.parse<Token<Tok::And>>();
      // `raw` is special only before `const` or `mut`. Otherwise it is an ordinary name, and
      // `&raw` is a reference to a variable called `raw`.
      if (input.peek(Tok::Raw) && (input.peek2(Tok::Const) || input.peek2(Tok::Mut))) {
        auto raw = input.parse<Token<Tok::Raw>>();
        auto const_token = input.parse_if<Tok::Const>();
        Optional<Token<Tok::Mut>> mutability;
        // The test above saw one of the two keywords, so without `const` there must be a `mut`.
        // Exactly one of the two tokens is set in the node.
        if (!const_token) mutability = input.parse<Token<Tok::Mut>>();
        return Expr{ExprRawAddr{{}, and_token, raw, const_token, mutability, Box<Expr>(parse_unary(input, ctx))}};
      }
      auto mutability = input.parse_if<Tok::Mut>();
      // The operand may start with a prefix operator of its own, so `&*x` nests a dereference
      // inside the reference.
      return Expr{ExprReference{{}, and_token, mutability, Box<Expr>(parse_unary(input, ctx))}};
    }
    // The operand comes from `parse_unary`, which takes postfix forms but no binary operators:
    // `-x.f()` is `-(x.f())`, while `-a * b` is `(-a) * b`.
    if (input.peek(Tok::Star) || input.peek(Tok::Not) || input.peek(Tok::Minus)) {
      auto p = input.cursor().punct();
      UnOpKind kind = p.token->as_char() == '*' ? UnOpKind::Deref
                      : p.token->as_char() == '!' ? UnOpKind::Not
                                                  : UnOpKind::Neg;
      UnOp op{kind, *p.token};
      input.advance_to(p.next());
      return Expr{ExprUnary{{}, op, Box<Expr>(parse_unary(input, ctx))}};
    }
    // A range with no start, such as `..b` or `..=b`. A bare `..` has no end either, as
    // `operand_follows` finds nothing to read.
    if (peek_range(input)) {
      RangeLimits limits = parse_range_limits(input);
      Optional<Box<Expr>> end;
      if (operand_follows(input, ctx)) end = Box<Expr>(parse_operand(input, Prec::Range, /*right_assoc=*/false, ctx));
      return Expr{ExprRange{{}, std::nullopt, std::move(limits), std::move(end)}};
    }
    return parse_postfix(input, parse_atom(input, ctx));
  }();
  prepend_attrs(e, std::move(attrs));
  return e;
}

// Reads a whole expression by starting at the weakest level, so every operator that follows is
// taken. Nested positions such as arguments, conditions and closure bodies begin again here and do
// not inherit the base of the operator around them.
Expr parse_expr(ParseStream& input, Ctx ctx) {
  // A literal alone in its scope or before `,` or `;` (an attribute's `= "text"`, a discriminant
  // `= 4,`) is the whole expression, as the full parse below would find after asking for every
  // operator in turn.
  if (auto tree = input.cursor().token_tree();
      tree && tree.token->is_literal() && (tree.next().eof() || ParseStream::peek_at(tree.next(), Tok::Comma) ||
                                           ParseStream::peek_at(tree.next(), Tok::Semi))) {
    ParseStream::DepthGuard guard(input);  // the level `parse_unary` counts
    return Expr{ExprLit{{}, Lit::parse(input)}};
  }
  Expr lhs = parse_unary(input, ctx);
  return parse_rhs(input, std::move(lhs), Prec::Any, ctx);
}

Punctuated<Expr, Token<Tok::Comma>> parse_args(ParseStream& content) {
  return Punctuated<Expr, Token<Tok::Comma>>::parse_terminated_with(
      content, [](ParseStream& in) { return parse_expr(in, Ctx{/*allow_struct=*/true}); });
}

// An empty string does not count as digits, so a float literal with nothing after its point is not
// split into two indices. Suffixes, underscores and prefixes such as `0x` fail as well.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The caller has checked that `s` holds digits only, so what can still fail is the range:
// `4294967295` is the largest index and `4294967296` raises the error. Leading zeros are accepted,
// and `007` gives 7.
uint32_t parse_index_digits(std::string_view s, Span span) {
  uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) throw Error(span, "invalid tuple index `" + std::string(s) + "`");
  return value;
}

// The index of the literal `lit` after a `.`, keeping the literal so that `x.00` prints as written.
Index index_of_literal(const Literal& lit) {
  return Index{parse_index_digits(lit.text(), lit.span()), lit.span(), std::nullopt, lit};
}

// Whether a call, field, method call, index, `?` or `.await` follows: one more link of the chain.
bool peek_postfix(const ParseStream& input) {
  // A `.` that begins `..` is left alone, so that `x..y` reaches the range case of `parse_rhs`.
  return input.peek(Tok::Paren) || (input.peek(Tok::Dot) && !input.peek(Tok::DotDot)) || input.peek(Tok::Bracket) ||
         input.peek(Tok::Question);
}

// Each round wraps what has been read so far as the base of a new node, so the last link ends up
// outermost: `a.b(c)?` is a try around a method call on `a`. It returns, consuming nothing more,
// at the first token that is no postfix form.
Expr parse_postfix(ParseStream& input, Expr e) {
  for (;;) {
    if (peek_postfix(input)) input.count_link();
    if (input.peek(Tok::Paren)) {
      Punctuated<Expr, Token<Tok::Comma>> args;
      // The callback fills `args` while the call itself returns the delimiter, which is why the
      // arguments are declared outside.
      Paren paren = input.parenthesized([&](ParseStream& content) { args = parse_args(content); });
      e = Expr{ExprCall{{}, Box<Expr>(std::move(e)), paren, std::move(args)}};
    } else if (input.peek(Tok::Dot) && !input.peek(Tok::DotDot)) {
      auto dot = input.parse<Token<Tok::Dot>>();
      // Tested before names, because `await` after a dot is a node of its own and not a field.
      if (input.peek(Tok::Await)) {
        e = Expr{ExprAwait{{}, Box<Expr>(std::move(e)), dot, input.parse<Token<Tok::Await>>()}};
        continue;
      }
      if (auto lit = input.cursor().literal()) {
        std::string_view text = lit.token->text();
        Span span = lit.token->span();
        size_t point = text.find('.');
        // A single index such as `x.0`. Chained indices can arrive as one float literal and are
        // split below.
        if (all_digits(text)) {
          input.advance_to(lit.next());
          e = Expr{ExprField{{}, Box<Expr>(std::move(e)), dot, Member{index_of_literal(*lit.token)}}};
          continue;
        }
        // `x.0.1`: the lexer made one float `0.1` of the two indices.
        if (point != std::string_view::npos && all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1))) {
          input.advance_to(lit.next());
          // For the literal `0.1`, `point` is 1, so the first index is 0 and the second is 1, and
          // the tree becomes `(x.0).1`. Only the second index keeps the whole literal, so printing
          // can give it back once.
          Index first{parse_index_digits(text.substr(0, point), span), span, {}};
          Index second{parse_index_digits(text.substr(point + 1), span), span, *lit.token};
          Expr inner{ExprField{{}, Box<Expr>(std::move(e)), dot, Member{first}}};
          // The second dot was part of the literal and has no token of its own, so one is made
          // with the literal's span.
          e = Expr{ExprField{{}, Box<Expr>(std::move(inner)), Token<Tok::Dot>(span), Member{second}}};
          continue;
        }
        // Literals such as `0u8`, `1e5` or a string name no field.
        throw Error(span, "unexpected token, expected identifier or integer");
      }
      Ident name = input.parse<Ident>();
      Optional<AngleBracketedGenericArguments> turbofish;
      if (input.peek(Tok::PathSep)) turbofish = AngleBracketedGenericArguments::parse(input, /*expr_style=*/true);
      // `x.f(a)` is a method call, whereas `(x.f)(a)` reaches the call case above with a
      // parenthesized field as its function. A turbofish commits to a method call, so parentheses
      // are then read without being peeked at.
      if (turbofish || input.peek(Tok::Paren)) {
        Punctuated<Expr, Token<Tok::Comma>> args;
        Paren paren = input.parenthesized([&](ParseStream& content) { args = parse_args(content); });
        e = Expr{ExprMethodCall{{}, Box<Expr>(std::move(e)), dot, std::move(name), std::move(turbofish), paren,
                                std::move(args)}};
      } else {
        e = Expr{ExprField{{}, Box<Expr>(std::move(e)), dot, Member{std::move(name)}}};
      }
    } else if (input.peek(Tok::Bracket)) {
      Optional<Expr> index;
      Bracket bracket = input.bracketed([&](ParseStream& content) { index = parse_expr(content, Ctx{/*allow_struct=*/true}); });
      e = Expr{ExprIndex{{}, Box<Expr>(std::move(e)), bracket, Box<Expr>(std::move(*index))}};
    } else if (input.peek(Tok::Question)) {
      e = Expr{ExprTry{{}, Box<Expr>(std::move(e)), input.parse<Token<Tok::Question>>()}};
    } else {
      return e;
    }
  }
}

Optional<Label> parse_label(ParseStream& input) {
  // Nothing is consumed unless a lifetime is followed by a single colon, so callers may ask for an
  // optional label at any point.
  if (!(input.peek(Tok::Lifetime) && input.peek2(Tok::Colon) && !input.peek2(Tok::PathSep))) return std::nullopt;
  Lifetime name = input.parse<Lifetime>();
  return Label{std::move(name), input.parse<Token<Tok::Colon>>()};
}

// The condition of `if`/`while`: an expression without eager struct literals, `let` allowed.
Expr parse_cond(ParseStream& input) { return parse_expr(input, Ctx{/*allow_struct=*/false}); }

// `if c {} else if d {} else {}`: a chain of any length is read in a loop, not by recursion.
Expr parse_if(ParseStream& input) {
  // One `if` with its condition and block, held until the end of the chain is known. `else_token`
  // is empty only in a last link that has no `else`.
  struct Link {
    Token<Tok::If> if_token;
    Box<Expr> cond;
    Block then_branch;
    Optional<Token<Tok::Else>> else_token;
  };
  std::vector<Link> chain;
  Optional<Expr> last_else;
  for (;;) {
    input.count_link();
    auto if_token = input.parse<Token<Tok::If>>();
    Expr cond = parse_cond(input);
    Block then_branch = Block::parse(input);
    chain.push_back(Link{if_token, Box<Expr>(std::move(cond)), std::move(then_branch), input.parse_if<Tok::Else>()});
    // Three outcomes: no `else` ends the chain, `else if` starts another round, and any other
    // `else` must be followed by a block.
    if (!chain.back().else_token || input.peek(Tok::If)) {
      if (!chain.back().else_token) break;
      continue;
    }
    if (!input.peek(Tok::Brace)) {
      // The answers of these peeks are not used. The lookahead is asked about both tokens so that
      // its error can cover both.
      Lookahead la = input.lookahead();
      la.peek(Tok::If);
      la.peek(Tok::Brace);
      throw la.error();
    }
    last_else = Expr{ExprBlock{{}, std::nullopt, Block::parse(input)}};
    break;
  }
  Optional<Expr> result = std::move(last_else);
  // Builds the tree from the last link back, since each `if` owns the one after it. For `if a {}
  // else if b {} else {}` the final block first goes into the `b` node, which then becomes the
  // else branch of `a`.
  for (size_t i = chain.size(); i-- > 0;) {
    Link& link = chain[i];
    Optional<std::pair<Token<Tok::Else>, Box<Expr>>> else_branch;
    // Whenever `result` is set, this link has its `else` token: the loop above continues past a
    // link, or reads a final block, only after seeing one.
    if (result) else_branch.emplace(*link.else_token, Box<Expr>(std::move(*result)));
    result = Expr{ExprIf{{}, link.if_token, std::move(link.cond), std::move(link.then_branch), std::move(else_branch)}};
  }
  // The loop above stores at least one link before it can end, so there is a result to return.
  return std::move(*result);
}

Arm parse_arm(ParseStream& input) {
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Pat pat = Pat::parse_multi(input);
  Optional<std::pair<Token<Tok::If>, Box<Expr>>> guard;
  if (input.peek(Tok::If)) {
    auto if_token = input.parse<Token<Tok::If>>();
    // Struct literals are allowed in a guard, because `=>` ends it and no body in braces follows
    // directly.
    guard.emplace(if_token, Box<Expr>(parse_expr(input, Ctx{/*allow_struct=*/true})));
  }
  auto arrow = input.parse<Token<Tok::FatArrow>>();
  // The statement rule lets an arm end at its closing brace, so in `A => {} B => x` the second
  // pattern is not read as part of the first body.
  Expr body = Expr::parse_stmt_expr(input);
  Optional<Token<Tok::Comma>> comma = input.parse_if<Tok::Comma>();
  // The comma may be missing only after the last arm or after a block-like body. A body such as
  // `match y {}.f()` is a method call and needs one.
  if (!comma && !input.is_empty() && !body.is_block_like()) throw input.expected("`,` following `match` arm");
  return Arm{std::move(attrs), Box<Pat>(std::move(pat)), std::move(guard), arrow, Box<Expr>(std::move(body)), comma};
}

Expr parse_match(ParseStream& input) {
  auto match_token = input.parse<Token<Tok::Match>>();
  // The first `{` outside any delimiters has to open the arms, so `match x {` must not read `x {`
  // as a struct literal.
  Expr scrutinee = parse_expr(input, Ctx{/*allow_struct=*/false});
  std::vector<Attribute> attrs;
  std::vector<Arm> arms;
  Brace brace = input.braced([&](ParseStream& content) {
    // Inner attributes stand before the first arm but belong to the `match` itself. Outer ones are
    // put in front of them later by `prepend_attrs`.
    attrs = Attribute::parse_inner(content);
    ParseStream::Siblings siblings(content);
    while (!content.is_empty()) {
      siblings.next();
      arms.push_back(parse_arm(content));
    }
  });
  return Expr{ExprMatch{std::move(attrs), match_token, Box<Expr>(std::move(scrutinee)), brace, std::move(arms)}};
}

// `|`, `||`, `move |`, `async move |`, `static ||`, `for<'a> |`, `const ||`.
bool peek_closure(const ParseStream& input) {
  // Works on a fork, so the real input does not move whatever the answer is. The qualifiers are
  // skipped in the order in which `parse_closure` reads them; both places have to agree.
  ParseStream ahead = input.fork();
  // Only `for` followed by `<` is treated as a lifetime binder. The plain `for` of a loop stays
  // where it is, and the test for `|` then fails.
  if (ahead.peek(Tok::For) && ahead.peek2(Tok::Lt)) BoundLifetimes::parse(ahead);
  for (Tok t : {Tok::Const, Tok::Static, Tok::Async, Tok::Move}) {
    if (ahead.peek(t)) ahead.parse_token_tree();
  }
  // Skipped qualifiers prove nothing by themselves: `async {}` arrives here at `{` and is no
  // closure.
  return ahead.peek(Tok::Or);  // `||` starts with `|`
}

Expr parse_closure(ParseStream& input, Ctx ctx) {
  ExprClosure c;
  c.lifetimes = BoundLifetimes::parse_optional(input);
  c.constness = input.parse_if<Tok::Const>();
  c.movability = input.parse_if<Tok::Static>();
  c.asyncness = input.parse_if<Tok::Async>();
  c.capture = input.parse_if<Tok::Move>();
  // An empty parameter list can arrive as `||`. It is split into its two bars, each with its own
  // punctuation character, so the node has the same shape as one with parameters.
  if (input.peek(Tok::OrOr)) {
    auto both = input.parse<Token<Tok::OrOr>>();
    c.or1_token = Token<Tok::Or>(std::array<Punct, 1>{both.chars[0]});
    c.or2_token = Token<Tok::Or>(std::array<Punct, 1>{both.chars[1]});
  } else {
    c.or1_token = input.parse<Token<Tok::Or>>();
    while (!input.peek(Tok::Or)) {
      if (input.is_empty()) throw input.expected("`|`");
      std::vector<Attribute> attrs = Attribute::parse_outer(input);
      // A pattern with top-level alternatives would take the closing `|` as a separator, so a
      // single pattern is read here.
      Pat pat = Pat::parse_single(input);
      Optional<std::pair<Token<Tok::Colon>, Box<Type>>> ty;
      if (input.peek(Tok::Colon) && !input.peek(Tok::PathSep)) {
        auto colon = input.parse<Token<Tok::Colon>>();
        ty.emplace(colon, Box<Type>(Type::parse(input)));
      }
      c.inputs.push_value(ClosureParam{std::move(attrs), Box<Pat>(std::move(pat)), std::move(ty)});
      // Either the closing bar or a comma must follow a parameter. After a comma the loop
      // condition looks for the bar again, which admits a trailing comma.
      if (input.peek(Tok::Or)) break;
      c.inputs.push_punct(input.parse<Token<Tok::Comma>>());
    }
    c.or2_token = input.parse<Token<Tok::Or>>();
  }
  if (input.peek(Tok::RArrow)) {
    c.output = ReturnType::parse_without_plus(input);
    Optional<Label> label = parse_label(input);
    // After an explicit return type the body has to be a block, possibly labelled: `|x| -> u8 { x
    // }`. Without a return type any expression will do.
    c.body = Box<Expr>(Expr{ExprBlock{{}, std::move(label), Block::parse(input)}});
  } else {
    // The body extends as far as it can, so `|x| x + 1` contains the sum. It keeps the caller's
    // context, so a closure inside a condition does not take the body's braces as a struct
    // literal.
    c.body = Box<Expr>(parse_expr(input, ctx));
  }
  return Expr{std::move(c)};
}

// The comma decides between the two forms: `(a)` is a parenthesized expression, `(a,)` a tuple of
// one, and `()` a tuple of none.
Expr parse_paren_or_tuple_expr(ParseStream& input) {
  Optional<Box<Expr>> single;
  Punctuated<Expr, Token<Tok::Comma>> elems;
  Paren paren = input.parenthesized([&](ParseStream& content) {
    if (content.is_empty()) return;
    Expr first = parse_expr(content, Ctx{/*allow_struct=*/true});
    if (content.is_empty()) {
      single = Box<Expr>(std::move(first));
      return;
    }
    elems.push_value(std::move(first));
    // Something follows the first element, so a comma is required. `(a b)` fails here.
    elems.push_punct(content.parse<Token<Tok::Comma>>());
    while (!content.is_empty()) {
      elems.push_value(parse_expr(content, Ctx{/*allow_struct=*/true}));
      if (content.is_empty()) break;
      elems.push_punct(content.parse<Token<Tok::Comma>>());
    }
  });
  // `single` is set only if the content ended right after one expression. Empty parentheses leave
  // it unset and give an empty tuple.
  if (single) return Expr{ExprParen{{}, paren, std::move(*single)}};
  return Expr{ExprTuple{{}, paren, std::move(elems)}};
}

// The first element is read before the form is known. A `;` after it makes `[x; n]`, and anything
// else continues as a list.
Expr parse_array(ParseStream& input) {
  Optional<Expr> repeated;
  Optional<Token<Tok::Semi>> semi;
  Optional<Expr> len;
  Punctuated<Expr, Token<Tok::Comma>> elems;
  Bracket bracket = input.bracketed([&](ParseStream& content) {
    if (content.is_empty()) return;
    ParseStream::Siblings siblings(content);
    Expr first = parse_expr(content, Ctx{/*allow_struct=*/true});
    if (content.peek(Tok::Semi)) {
      semi = content.parse<Token<Tok::Semi>>();
      repeated = std::move(first);
      len = parse_expr(content, Ctx{/*allow_struct=*/true});
      return;
    }
    elems.push_value(std::move(first));
    while (!content.is_empty()) {
      elems.push_punct(content.parse<Token<Tok::Comma>>());
      // Checking after the comma allows a trailing one, as in `[a, b,]`.
      if (content.is_empty()) break;
      siblings.next();
      elems.push_value(parse_expr(content, Ctx{/*allow_struct=*/true}));
    }
  });
  // `semi` is set together with `repeated` and `len`, so both are present here. If the length
  // fails to parse, the error leaves the function before this point.
  if (semi) return Expr{ExprRepeat{{}, bracket, Box<Expr>(std::move(*repeated)), *semi, Box<Expr>(std::move(*len))}};
  return Expr{ExprArray{{}, bracket, std::move(elems)}};
}

Member parse_member(ParseStream& input) {
  if (auto lit = input.cursor().literal()) {
    std::string_view text = lit.token->text();
    // A field can be named by a number, as in `S { 0: x }`, but only by plain digits; `0u8` is
    // rejected.
    if (!all_digits(text)) throw input.expected("identifier");
    input.advance_to(lit.next());
    return Member{index_of_literal(*lit.token)};
  }
  return Member{input.parse<Ident>()};
}

Expr parse_struct_literal(ParseStream& input, Optional<QSelf> qself, Path path) {
  ExprStruct s{{}, std::move(qself), std::move(path), {}, {}, std::nullopt, std::nullopt};
  s.brace = input.braced([&](ParseStream& content) {
    ParseStream::Siblings siblings(content);
    while (!content.is_empty()) {
      siblings.next();
      // `..` ends the field list. With an expression after it, that is the base value; alone, as
      // in `S { .. }`, it leaves `rest` empty.
      if (content.peek(Tok::DotDot)) {
        s.dot2_token = content.parse<Token<Tok::DotDot>>();
        if (!content.is_empty()) s.rest = Box<Expr>(parse_expr(content, Ctx{/*allow_struct=*/true}));
        return;
      }
      std::vector<Attribute> attrs = Attribute::parse_outer(content);
      Member member = parse_member(content);
      Optional<Token<Tok::Colon>> colon;
      Optional<Expr> value;
      // A `::` after the name is not the separator, although it begins with a colon.
      if (content.peek(Tok::Colon) && !content.peek(Tok::PathSep)) {
        colon = content.parse<Token<Tok::Colon>>();
        value = parse_expr(content, Ctx{/*allow_struct=*/true});
      } else if (const Ident* id = syntax::get_if<Ident>(&member.value)) {
        // The shorthand `S { a }` stores the path `a` as its value and leaves the colon empty. It
        // exists only for names: `S { 0 }` has no variable to refer to and fails below. The path
        // is made before `member` is moved into the field.
        value = Expr{ExprPath{{}, std::nullopt, Path::from_ident(*id)}};
      } else {
        throw content.expected("`:`");
      }
      s.fields.push_value(FieldValue{std::move(attrs), std::move(member), colon, Box<Expr>(std::move(*value))});
      if (content.is_empty()) break;
      s.fields.push_punct(content.parse<Token<Tok::Comma>>());
    }
  });
  return Expr{std::move(s)};
}

bool path_has_args(const Path& path) {
  for (const auto& seg : path.segments) {
    if (!seg.arguments.is_none()) return true;
  }
  return false;
}

Expr parse_path_expr(ParseStream& input, Ctx ctx) {
  auto [qself, path] = parse_qpath(input, /*expr_style=*/true);
  // `!` makes a macro call only after a plain path. `a != b` must stay a comparison, and a path
  // with a qualified self or generic arguments cannot name a macro.
  if (!qself && input.peek(Tok::Not) && !input.peek(Tok::Ne) && !path_has_args(path)) {
    return Expr{ExprMacro{{}, Macro::parse_after_path(input, std::move(path))}};
  }
  // In a condition such as `if x == S {}` the context forbids the literal, so the path ends here
  // and the braces are left for the body.
  if (ctx.allow_struct && input.peek(Tok::Brace)) return parse_struct_literal(input, std::move(qself), std::move(path));
  return Expr{ExprPath{{}, std::move(qself), std::move(path)}};
}

Optional<Box<Expr>> parse_optional_value(ParseStream& input, Ctx ctx) {
  // `return;` and a `break` before `}` have no value. When there is one, it is a whole expression,
  // so `return a + b` returns the sum.
  if (!operand_follows(input, ctx)) return std::nullopt;
  return Box<Expr>(parse_expr(input, ctx));
}

// Tokens from `start` to where `input` is now, as a Verbatim expression.
Expr verbatim_since(const ParseStream& start, const ParseStream& input) {
  return Expr{start.cursor().tokens_until(input.cursor())};
}

// Reads one primary expression, chosen by the next tokens, without postfix or binary operators.
// The order of the tests matters where forms share a first token, as closures do with `async`,
// `const` and `for`. Loops and blocks are built without a label; the lifetime case fills it in.
Expr parse_atom(ParseStream& input, Ctx ctx) {
  if (input.peek(Tok::NoneGroup)) {
    // The attempt runs on a fork and the input moves only on success. After a failure it still
    // stands before the group, and the tests below see it from the start.
    ParseStream ahead = input.fork();
    Optional<Expr> inner;
    try {
      NoneGroup group = ahead.none_grouped([&](ParseStream& content) { inner = parse_expr(content, Ctx{/*allow_struct=*/true}); });
      input.advance_to(ahead);
      return Expr{ExprGroup{{}, group, Box<Expr>(std::move(*inner))}};
    } catch (const Error&) {
      // Not a whole expression (a path fragment, a partial token run): read through the group.
    }
  }
  if (input.peek(Tok::Literal)) return Expr{ExprLit{{}, Lit::parse(input)}};
  if (input.peek(Tok::Paren)) return parse_paren_or_tuple_expr(input);
  if (input.peek(Tok::Bracket)) return parse_array(input);
  if (input.peek(Tok::Brace)) return Expr{ExprBlock{{}, std::nullopt, Block::parse(input)}};
  // Has to come before the keyword cases: `for<'a> |x| x` would otherwise be taken for a loop.
  if (peek_closure(input)) return parse_closure(input, ctx);
  if (input.peek(Tok::Lifetime)) {
    Optional<Label> label = parse_label(input);
    if (!label) throw input.expected("expression");
    if (input.peek(Tok::Loop) || input.peek(Tok::While) || input.peek(Tok::For) || input.peek(Tok::Brace)) {
      // The label is already consumed, so this second call starts at the loop keyword or the
      // brace.
      Expr e = parse_atom(input, ctx);
      syntax::visit(
          [&](auto& node) {
            using N = std::decay_t<decltype(node)>;
            // The check is made at compile time because most node types have no `label`, and the
            // one of `break` or `continue` is a lifetime and not a `Label`.
            if constexpr (std::is_same_v<N, ExprLoop> || std::is_same_v<N, ExprWhile> ||
                          std::is_same_v<N, ExprForLoop> || std::is_same_v<N, ExprBlock>) {
              node.label = std::move(label);
            }
          },
          e.value);
      return e;
    }
    // A label stands before something it cannot name. All four permitted tokens are asked for, so
    // that the error can cover them.
    Lookahead la = input.lookahead();
    la.peek(Tok::Loop);
    la.peek(Tok::While);
    la.peek(Tok::For);
    la.peek(Tok::Brace);
    throw la.error();
  }
  // Async closures were recognized earlier, so only the block forms `async {` and `async move {`
  // are looked for here.
  if (input.peek(Tok::Async) && (input.peek2(Tok::Brace) || (input.peek2(Tok::Move) && input.peek3(Tok::Brace)))) {
    auto async_token = input.parse<Token<Tok::Async>>();
    auto capture = input.parse_if<Tok::Move>();
    return Expr{ExprAsync{{}, async_token, capture, Block::parse(input)}};
  }
  if (input.peek(Tok::Unsafe) && input.peek2(Tok::Brace)) {
    auto unsafe_token = input.parse<Token<Tok::Unsafe>>();
    return Expr{ExprUnsafe{{}, unsafe_token, Block::parse(input)}};
  }
  if (input.peek(Tok::Const) && input.peek2(Tok::Brace)) {
    auto const_token = input.parse<Token<Tok::Const>>();
    return Expr{ExprConst{{}, const_token, Block::parse(input)}};
  }
  if (input.peek(Tok::Try) && input.peek2(Tok::Brace)) {
    auto try_token = input.parse<Token<Tok::Try>>();
    return Expr{ExprTryBlock{{}, try_token, Block::parse(input)}};
  }
  if (input.peek(Tok::Try) && input.peek2(Tok::Not) && !input.peek2(Tok::Ne)) {
    // `try!(..)` of edition 2015, where `try` is still an identifier.
    return Expr{ExprMacro{{}, Macro::parse_after_path(input, Path::from_ident(input.parse_any_ident()))}};
  }
  if (input.peek(Tok::If)) return parse_if(input);
  if (input.peek(Tok::Match)) return parse_match(input);
  if (input.peek(Tok::While)) {
    auto while_token = input.parse<Token<Tok::While>>();
    Expr cond = parse_cond(input);
    return Expr{ExprWhile{{}, std::nullopt, while_token, Box<Expr>(std::move(cond)), Block::parse(input)}};
  }
  if (input.peek(Tok::Loop)) {
    auto loop_token = input.parse<Token<Tok::Loop>>();
    return Expr{ExprLoop{{}, std::nullopt, loop_token, Block::parse(input)}};
  }
  if (input.peek(Tok::For)) {
    auto for_token = input.parse<Token<Tok::For>>();
    Pat pat = Pat::parse_multi(input);
    auto in_token = input.parse<Token<Tok::In>>();
    // The iterable is followed by the body in braces, so struct literals are not allowed in it
    // without parentheses.
    Expr iterable = parse_expr(input, Ctx{/*allow_struct=*/false});
    return Expr{ExprForLoop{{}, std::nullopt, for_token, Box<Pat>(std::move(pat)), in_token,
                            Box<Expr>(std::move(iterable)), Block::parse(input)}};
  }
  if (input.peek(Tok::Let)) {
    auto let_token = input.parse<Token<Tok::Let>>();
    Pat pat = Pat::parse_multi(input);
    auto eq = input.parse<Token<Tok::Eq>>();
    // The scrutinee binds tighter than `&&` and `||`, so that `let` chains split at them.
    Expr scrutinee = parse_unary(input, ctx);
    // In `let p = a == b && c`, `==` is at level `Compare` and joins the scrutinee. `&&` is weaker
    // and stays in the input, so the caller builds `(let p = a == b) && c`.
    scrutinee = parse_rhs(input, std::move(scrutinee), Prec::Compare, ctx);
    return Expr{ExprLet{{}, let_token, Box<Pat>(std::move(pat)), eq, Box<Expr>(std::move(scrutinee))}};
  }
  if (input.peek(Tok::Return)) {
    auto return_token = input.parse<Token<Tok::Return>>();
    return Expr{ExprReturn{{}, return_token, parse_optional_value(input, ctx)}};
  }
  if (input.peek(Tok::Yield)) {
    auto yield_token = input.parse<Token<Tok::Yield>>();
    return Expr{ExprYield{{}, yield_token, parse_optional_value(input, ctx)}};
  }
  if (input.peek(Tok::Break)) {
    auto break_token = input.parse<Token<Tok::Break>>();
    Optional<Lifetime> label;
    // A lifetime directly after `break` is the label, and the value is looked for after it: `break
    // 'a x` has label `'a` and value `x`.
    if (input.peek(Tok::Lifetime)) label = input.parse<Lifetime>();
    return Expr{ExprBreak{{}, break_token, std::move(label), parse_optional_value(input, ctx)}};
  }
  if (input.peek(Tok::Continue)) {
    auto continue_token = input.parse<Token<Tok::Continue>>();
    Optional<Lifetime> label;
    if (input.peek(Tok::Lifetime)) label = input.parse<Lifetime>();
    return Expr{ExprContinue{{}, continue_token, std::move(label)}};
  }
  if (input.peek(Tok::Underscore)) return Expr{ExprInfer{{}, input.parse<Token<Tok::Underscore>>()}};
  if (input.peek(Tok::Become) || (input.peek(Tok::Box) && peek_expr_start(input.fork()))) {
    ParseStream start = input.fork();
    input.parse_token_tree();
    // Parsed only to find where the expression ends. The tree is dropped, and the tokens from
    // `start` to this point are kept as written.
    parse_expr(input, ctx);
    return verbatim_since(start, input);
  }
  if (input.peek(Tok::Lt) || input.peek(Tok::PathSep) || input.peek(Tok::Ident) || input.peek(Tok::SelfValue) ||
      input.peek(Tok::SelfType) || input.peek(Tok::Super) || input.peek(Tok::Crate)) {
    return parse_path_expr(input, ctx);
  }
  throw input.expected("expression");
}

// Tells whether a statement starts with a form that can end at its closing brace. The forms
// correspond to the node types in `is_block_like`, and the two have to change together. `async {}`
// is in neither.
bool starts_block_like(const ParseStream& input) {
  if (input.peek(Tok::Brace) || input.peek(Tok::If) || input.peek(Tok::Match) || input.peek(Tok::While) ||
      input.peek(Tok::Loop)) {
    return true;
  }
  // `for<` begins a closure with bound lifetimes, which goes on like any other expression.
  if (input.peek(Tok::For)) return !input.peek2(Tok::Lt);
  if (input.peek(Tok::Lifetime)) return input.peek2(Tok::Colon);
  // These keywords also start other things, such as the closure `const || x` or the macro call
  // `try!(x)`, so a brace must follow.
  if (input.peek(Tok::Unsafe) || input.peek(Tok::Const) || input.peek(Tok::Try)) return input.peek2(Tok::Brace);
  return false;
}

}  // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

bool peek_expr_start(const ParseStream& input) {
  // Looks only at the next token, so true does not promise that a whole expression will parse. A
  // form added to `parse_atom` with a new first token belongs in the table too, or `return` and
  // open ranges would not see it as their operand.
  if (input.is_empty()) return false;
  static constexpr Tok kStarts[] = {
      Tok::Literal, Tok::Ident,    Tok::SelfValue, Tok::SelfType, Tok::Super,    Tok::Crate,  Tok::PathSep,
      Tok::Lt,      Tok::Paren,    Tok::Bracket,   Tok::Brace,    Tok::Or,       Tok::Not,    Tok::Minus,
      Tok::Star,    Tok::And,      Tok::DotDot,    Tok::Pound,    Tok::Lifetime, Tok::If,     Tok::Match,
      Tok::While,   Tok::Loop,     Tok::For,       Tok::Let,      Tok::Return,   Tok::Break,  Tok::Continue,
      Tok::Yield,   Tok::Move,     Tok::Async,     Tok::Unsafe,   Tok::Const,    Tok::Static, Tok::Try,
      Tok::Underscore, Tok::NoneGroup, Tok::Become, Tok::Box,
  };
  for (Tok t : kStarts) {
    if (input.peek(t)) return true;
  }
  return false;
}

Expr Expr::parse(ParseStream& input) { return parse_expr(input, Ctx{/*allow_struct=*/true}); }

Expr Expr::parse_without_eager_brace(ParseStream& input) { return parse_expr(input, Ctx{/*allow_struct=*/false}); }

// In `if a {} -1` the statement ends at the brace, and `-1` is left as the next expression instead
// of becoming a subtraction. In `match x {}.f() + 1` the dot continues the expression, and the sum
// is read as well.
Expr Expr::parse_stmt_expr(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  ParseStream ahead = input.fork();
  std::vector<Attribute> attrs = Attribute::parse_outer(ahead);
  // The attributes were read on the fork only. The full parse starts again from the untouched
  // input and reads them itself.
  if (!starts_block_like(ahead)) return parse_expr(input, Ctx{/*allow_struct=*/true});
  input.advance_to(ahead);
  // Calls `parse_atom` directly and not `parse_unary`, which would go on to postfix forms and read
  // `{} (a)` as a call of the block.
  Expr e = parse_atom(input, Ctx{/*allow_struct=*/true});
  prepend_attrs(e, std::move(attrs));
  if ((input.peek(Tok::Dot) && !input.peek(Tok::DotDot)) || input.peek(Tok::Question)) {
    e = parse_postfix(input, std::move(e));
    // Once a `.` or `?` has continued the expression, the statement rule no longer applies and all
    // operators may follow.
    e = parse_rhs(input, std::move(e), Prec::Any, Ctx{/*allow_struct=*/true});
  }
  return e;
}

// Judges by the outermost node alone: `if a {}` counts, but `if a {}.f()` is a method call and
// does not. Labels and attributes make no difference.
bool Expr::is_block_like() const {
  return syntax::visit(
      [](const auto& node) {
        using N = std::decay_t<decltype(node)>;
        return std::is_same_v<N, ExprBlock> || std::is_same_v<N, ExprConst> || std::is_same_v<N, ExprForLoop> ||
               std::is_same_v<N, ExprIf> || std::is_same_v<N, ExprLoop> || std::is_same_v<N, ExprMatch> ||
               std::is_same_v<N, ExprTryBlock> || std::is_same_v<N, ExprUnsafe> || std::is_same_v<N, ExprWhile>;
      },
      value);
}

std::vector<Attribute>* Expr::attrs() {
  return syntax::visit(
      [](auto& node) -> std::vector<Attribute>* {
        // The branch is chosen at compile time, since a token stream has no `attrs` member to take
        // the address of.
        if constexpr (std::is_same_v<std::decay_t<decltype(node)>, TokenStream>) {
          return nullptr;
        } else {
          return &node.attrs;
        }
      },
      value);
}

// The cast lets both overloads share one visitor. The other overload only takes an address and
// changes nothing, and the result is const again.
const std::vector<Attribute>* Expr::attrs() const { return const_cast<Expr*>(this)->attrs(); }

// ---- Operators -------------------------------------------------------------------------------------

std::string_view BinOp::spelling(BinOpKind kind) {
  static constexpr std::string_view kSpelling[] = {
      "+",  "-",  "*",  "/",  "%",  "&&", "||", "^",  "&",  "|",  "<<", ">>", "==", "<",
      "<=", "!=", ">=", ">",  "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=",
  };
  // The table is indexed by the enum's value, so its order must match `BinOpKind` exactly: `Shl`
  // is 10 and entry 10 is `<<`. `parse_binop` also takes its character count from here, so a
  // misplaced entry would break both reading and printing.
  return kSpelling[static_cast<size_t>(kind)];
}

BinOp::BinOp(BinOpKind k, Span span) : kind(k) {
  std::string_view s = spelling(k);
  // All characters but the last are marked joint, so that they are read together as one operator:
  // `<<=` gets joint, joint, alone.
  for (size_t i = 0; i < s.size(); ++i) chars.emplace_back(s[i], i + 1 < s.size() ? Spacing::Joint : Spacing::Alone, span);
}

void BinOp::to_tokens(TokenStream& out) const {
  for (const Punct& p : chars) out.push(p);
}

UnOp UnOp::make(UnOpKind kind, Span span) {
  char ch = kind == UnOpKind::Deref ? '*' : kind == UnOpKind::Not ? '!' : '-';
  return UnOp{kind, Punct(ch, Spacing::Alone, span)};
}

Optional<Index> Index::from_literal(const Literal& lit) {
  std::string_view text = lit.text();
  uint32_t value = 0;
  if (!all_digits(text)) return std::nullopt;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too large a value, such as `4294967296`, gives no index here, whereas `parse_index_digits`
  // throws for it. Callers can therefore use this to test a literal.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return Index{value, lit.span(), std::nullopt, lit};
}

}  // namespace syntax
