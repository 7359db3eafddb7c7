// Statement nodes: parsing a block into inner attributes and statement tokens, parsing statements on
// demand (`let`, items, macros, expressions with the block-like rule); printing them back.
#include "syntax/stmt.h"

#include "syntax/expr.h"
#include "syntax/item.h"
#include "syntax/pat.h"

namespace syntax {

Stmt::Stmt(const Stmt& other) = default;
Stmt::Stmt(Stmt&& other) noexcept = default;
Stmt& Stmt::operator=(const Stmt& other) {
  // The copy is finished before anything is replaced, so if copying throws, `*this` keeps its old
  // value; the step that follows is the noexcept move.
  if (this != &other) *this = Stmt(other);
  return *this;
}
Stmt& Stmt::operator=(Stmt&& other) noexcept = default;
Stmt::~Stmt() = default;

// ---- Parsing ---------------------------------------------------------------------------------------

Block Block::parse(ParseStream& input) {
  Block block;
  block.brace = input.braced([&](ParseStream& content) {
    // Inner attributes must be read first, since `parse_rest` takes everything left in the braces,
    // unparsed.
    block.attrs = Attribute::parse_inner(content);
    block.stmts = content.parse_rest();
  });
  return block;
}

std::vector<Stmt> Block::parse_stmts() const {
  return parse_all_with(stmts, [](ParseStream& input) { return syntax::parse_stmts(input); }, brace.span);
}

std::vector<Stmt> parse_stmts(ParseStream& input) {
  std::vector<Stmt> out;
  ParseStream::Siblings siblings(input);
  // Ends only because `Stmt::parse` consumes at least one token or throws; a new branch there must
  // keep to that.
  while (!input.is_empty()) {
    siblings.next();
    out.push_back(Stmt::parse(input));
  }
  return out;
}

namespace {

// Expects `input` at `let`, with the attributes already read by the caller.
Stmt parse_local(ParseStream& input, std::vector<Attribute> attrs) {
  auto let_token = input.parse<Token<Tok::Let>>();
  Pat pat = Pat::parse_multi(input);
  // A `::` also begins with a colon, so it is ruled out before a type is read.
  if (input.peek(Tok::Colon) && !input.peek(Tok::PathSep)) {
    auto colon = input.parse<Token<Tok::Colon>>();
    // `Local` has no field for the type, so it is folded into the pattern: `let x: u8 = 1;` gives
    // a `PatType` holding `x` and `u8`.
    pat = Pat{PatType{{}, Box<Pat>(std::move(pat)), colon, Box<Type>(Type::parse(input))}};
  }
  Optional<LocalInit> init;
  if (input.peek(Tok::Eq)) {
    auto eq = input.parse<Token<Tok::Eq>>();
    Expr expr = Expr::parse(input);
    Optional<LocalElse> diverge;
    // Looked for only after an initializer, so `let x else { }` fails at the `;` check below.
    if (input.peek(Tok::Else)) {
      auto else_token = input.parse<Token<Tok::Else>>();
      diverge = LocalElse{else_token, Box<Block>(Block::parse(input))};
    }
    init = LocalInit{eq, Box<Expr>(std::move(expr)), std::move(diverge)};
  }
  auto semi = input.parse<Token<Tok::Semi>>();
  return Stmt{Local{std::move(attrs), let_token, Box<Pat>(std::move(pat)), std::move(init), semi}};
}

}  // namespace

Stmt Stmt::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  if (input.peek(Tok::Semi)) {
    TokenStream semi;
    semi.push(input.parse_token_tree());
    return Stmt{std::move(semi)};
  }
  // Attributes are read on a fork to see what follows them. Only the `let` and macro branches
  // advance `input` past them; for `#[a] fn f() {}` or `#[a] x;` it still stands at `#` when the
  // item or expression parser starts.
  ParseStream ahead = input.fork();
  std::vector<Attribute> attrs = Attribute::parse_outer(ahead);
  if (ahead.peek(Tok::Let)) {
    input.advance_to(ahead);
    return parse_local(input, std::move(attrs));
  }
  if (peek_item_start(ahead)) return Stmt{Box<Item>(Item::parse(input))};
  // A macro statement: `m!(..);`, `m! { }`; `m!(..).f()` and `m![..] + 1` are expressions.
  if (ahead.peek(Tok::Ident) || ahead.peek(Tok::PathSep) || ahead.peek(Tok::SelfValue) || ahead.peek(Tok::Super) ||
      ahead.peek(Tok::Crate) || ahead.peek(Tok::Try)) {
    ParseStream mac_ahead = ahead.fork();
    try {
      Path path = Path::parse_mod_style(mac_ahead);
      // `a != b` also has a `!` after a path, hence the second test.
      if (mac_ahead.peek(Tok::Not) && !mac_ahead.peek(Tok::Ne)) {
        Macro mac = Macro::parse_after_path(mac_ahead, std::move(path));
        bool braced = syntax::holds_alternative<Brace>(mac.delimiter.value);
        // `m!(x);` and a final `m!(x)` end here, while `m!(x).f()` falls through with `input`
        // untouched. Braces end the statement whatever follows them.
        if (mac_ahead.peek(Tok::Semi) || mac_ahead.is_empty() || braced) {
          input.advance_to(mac_ahead);
          auto semi = input.parse_if<Tok::Semi>();
          return Stmt{StmtMacro{std::move(attrs), std::move(mac), semi}};
        }
      }
    } catch (const Error&) {
      // Not a macro statement; read it as an expression below.
    }
  }
  Expr expr = Expr::parse_stmt_expr(input);
  auto semi = input.parse_if<Tok::Semi>();
  // Without a `;`, an expression must be last or block-like: `if a {} b` gives two statements, `a
  // b` is an error.
  if (!semi && !input.is_empty() && !expr.is_block_like()) throw input.expected("`;`");
  return Stmt{StmtExpr{Box<Expr>(std::move(expr)), semi}};
}

// ---- Printing --------------------------------------------------------------------------------------

void Block::to_tokens(TokenStream& out) const {
  brace.surround(out, [&](TokenStream& inner) {
    print_inner_attrs(inner, attrs);
    inner.extend(stmts);
  });
}

void LocalElse::to_tokens(TokenStream& out) const {
  else_token.to_tokens(out);
  diverge->to_tokens(out);
}

void LocalInit::to_tokens(TokenStream& out) const {
  eq_token.to_tokens(out);
  expr->to_tokens(out);
  syntax::to_tokens(diverge, out);
}

void Local::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  let_token.to_tokens(out);
  pat->to_tokens(out);
  syntax::to_tokens(init, out);
  semi_token.to_tokens(out);
}

void StmtMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
  syntax::to_tokens(semi_token, out);
}

// There are no attributes to print here: the parser left them in `input` for the expression.
void StmtExpr::to_tokens(TokenStream& out) const {
  expr->to_tokens(out);
  syntax::to_tokens(semi_token, out);
}

void Stmt::to_tokens(TokenStream& out) const {
  syntax::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // The item sits behind a `Box` and is printed through it; the other alternatives,
        // including the bare tokens of a lone `;`, use the free function.
        if constexpr (std::is_same_v<S, Box<Item>>) {
          s->to_tokens(out);
        } else {
          syntax::to_tokens(s, out);
        }
      },
      value);
}

}  // namespace syntax
