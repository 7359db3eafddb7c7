// Statement nodes of the syntax trees: blocks (kept as their brace group, split into inner attributes
// and the statements' tokens), and the statements themselves, parsed on demand from a block.
// Parsing and printing are in stmt.cpp.
#pragma once

#include <utility>
#include <vector>

#include "syntax/attr.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"

namespace syntax {

struct Expr;  // expr.h
struct Pat;   // pat.h
struct Item;  // item.h
struct Stmt;

// `{ #![inner] stmts }`: a function body, a loop body, a block expression. The statements stay
// tokens; `parse_stmts` reads them when someone needs them.
struct Block {
  Brace brace;
  std::vector<Attribute> attrs;
  TokenStream stmts;

  void to_tokens(TokenStream& out) const;
  // The statements of `stmts`: "expected `;`" and other errors at the statement that is wrong.
  std::vector<Stmt> parse_stmts() const;
  static Block parse(ParseStream& input);
};

// `else { ... }` of a `let`-`else`.
struct LocalElse {
  Token<Tok::Else> else_token;
  Box<Block> diverge;

  void to_tokens(TokenStream& out) const;
};

// `= expr` (and `else { ... }`) of a `let`.
struct LocalInit {
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;
  Optional<LocalElse> diverge;

  void to_tokens(TokenStream& out) const;
};

// `let pat: T = expr else { ... };`.
struct Local {
  std::vector<Attribute> attrs;
  Token<Tok::Let> let_token;
  Box<Pat> pat;
  Optional<LocalInit> init;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// A macro in statement position: `println!("x");`, `m! { }`.
struct StmtMacro {
  std::vector<Attribute> attrs;
  Macro mac;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// An expression statement: `x + 1;`, `if a {}`, or the block's value without `;`.
struct StmtExpr {
  Box<Expr> expr;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// A statement. Alternatives: Local `let x = 1;`, Item (`Box<Item>`) `fn f() {}`, StmtExpr `x;`,
// StmtMacro `m!();`, Verbatim (`TokenStream`) a lone `;`.
struct Stmt {
  OneOf<Local, Box<Item>, StmtExpr, StmtMacro, TokenStream> value;

  // Copy, move and destruction are out of line (stmt.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  Stmt() = default;
  template <AlternativeOf<Stmt> Alternative>
  Stmt(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Stmt(const Stmt& other);
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(const Stmt& other);
  Stmt& operator=(Stmt&& other) noexcept;
  ~Stmt();

  void to_tokens(TokenStream& out) const;
  static Stmt parse(ParseStream& input);
};

// The statements up to the end of `input`.
std::vector<Stmt> parse_stmts(ParseStream& input);

}  // namespace syntax
