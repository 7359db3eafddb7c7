// Expression nodes of the syntax trees: every expression form with the compiler's precedence and
// associativity, attribute values, discriminants, constants and array lengths among them. Parsing is
// in expr_parse.cpp, printing in expr_print.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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
#include "syntax/stmt.h"
#include "syntax/ty.h"

namespace syntax {

struct Pat;  // pat.h

enum class BinOpKind : uint8_t {
  Add, Sub, Mul, Div, Rem, And, Or, BitXor, BitAnd, BitOr, Shl, Shr, Eq, Lt, Le, Ne, Ge, Gt,
  AddAssign, SubAssign, MulAssign, DivAssign, RemAssign, BitXorAssign, BitAndAssign, BitOrAssign,
  ShlAssign, ShrAssign,
};

// A binary operator as written (its punctuation characters with their spans and spacing):
// `+`, `&&`, `<<=`. Operators are equal when their kinds are.
struct BinOp {
  BinOpKind kind;
  std::vector<Punct> chars;

  explicit BinOp(BinOpKind k, Span span = Span::call_site());
  BinOp(BinOpKind k, std::vector<Punct> written) : kind(k), chars(std::move(written)) {}
  static std::string_view spelling(BinOpKind kind);
  bool is_assign() const { return kind >= BinOpKind::AddAssign; }
  void to_tokens(TokenStream& out) const;
  bool operator==(const BinOp& other) const { return kind == other.kind; }
};

enum class UnOpKind : uint8_t { Deref, Not, Neg };

// `*`, `!` or `-` before an operand.
struct UnOp {
  UnOpKind kind;
  Punct token;

  static UnOp make(UnOpKind kind, Span span = Span::call_site());
  void to_tokens(TokenStream& out) const { out.push(token); }
  bool operator==(const UnOp& other) const { return kind == other.kind; }
};

// A tuple index: the `0` of `x.0`. When `x.0.1` arrived as one float literal `0.1`, the second index
// keeps that literal in `fused` so that printing gives the literal back. `token` is the literal as
// written (`x.00`), printed back while it still spells `index`.
struct Index {
  uint32_t index = 0;
  Span span;
  Optional<Literal> fused;
  Optional<Literal> token;

  // The index an unsuffixed decimal literal (`0`, `007`) spells; nullopt for any other literal.
  static Optional<Index> from_literal(const Literal& lit);
  // Whether `digits` is a decimal spelling of `value`.
  static bool spells(std::string_view digits, uint32_t value);
  bool operator==(const Index& other) const { return index == other.index; }
};

// A field of a struct or tuple. Alternatives: Named (`Ident`) `x.name`, Unnamed (`Index`) `x.0`.
struct Member {
  OneOf<Ident, Index> value;

  void to_tokens(TokenStream& out) const;
};

// `'label:` before a loop or a block.
struct Label {
  Lifetime name;
  Token<Tok::Colon> colon_token;

  void to_tokens(TokenStream& out) const;
};

// `..` or `..=` of a range. Alternatives: HalfOpen `a..b`, Closed `a..=b`.
struct RangeLimits {
  OneOf<Token<Tok::DotDot>, Token<Tok::DotDotEq>> value;

  void to_tokens(TokenStream& out) const;
};

// `[a, b, c]`.
struct ExprArray {
  std::vector<Attribute> attrs;
  Bracket bracket;
  Punctuated<Expr, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// `a = b`.
struct ExprAssign {
  std::vector<Attribute> attrs;
  Box<Expr> left;
  Token<Tok::Eq> eq_token;
  Box<Expr> right;

  void to_tokens(TokenStream& out) const;
};

// `async { ... }`, `async move { ... }`.
struct ExprAsync {
  std::vector<Attribute> attrs;
  Token<Tok::Async> async_token;
  Optional<Token<Tok::Move>> capture;
  Block block;

  void to_tokens(TokenStream& out) const;
};

// `fut.await`.
struct ExprAwait {
  std::vector<Attribute> attrs;
  Box<Expr> base;
  Token<Tok::Dot> dot_token;
  Token<Tok::Await> await_token;

  void to_tokens(TokenStream& out) const;
};

// `a + b`, `a += b`.
struct ExprBinary {
  std::vector<Attribute> attrs;
  Box<Expr> left;
  BinOp op;
  Box<Expr> right;

  void to_tokens(TokenStream& out) const;
};

// `{ ... }`, `'a: { ... }`.
struct ExprBlock {
  std::vector<Attribute> attrs;
  Optional<Label> label;
  Block block;

  void to_tokens(TokenStream& out) const;
};

// `break`, `break 'a`, `break 'a value`.
struct ExprBreak {
  std::vector<Attribute> attrs;
  Token<Tok::Break> break_token;
  Optional<Lifetime> label;
  Optional<Box<Expr>> expr;

  void to_tokens(TokenStream& out) const;
};

// `f(a, b)`.
struct ExprCall {
  std::vector<Attribute> attrs;
  Box<Expr> func;
  Paren paren;
  Punctuated<Expr, Token<Tok::Comma>> args;

  void to_tokens(TokenStream& out) const;
};

// `x as u8`.
struct ExprCast {
  std::vector<Attribute> attrs;
  Box<Expr> expr;
  Token<Tok::As> as_token;
  Box<Type> ty;

  void to_tokens(TokenStream& out) const;
};

// A closure parameter with an optional type: `a`, `(a, b): (u8, u8)`.
struct ClosureParam {
  std::vector<Attribute> attrs;
  Box<Pat> pat;
  Optional<std::pair<Token<Tok::Colon>, Box<Type>>> ty;

  void to_tokens(TokenStream& out) const;
};

// `|a, b| a + b`, `move || x`, `async move |x: u8| -> u8 { x }`, `for<'a> |x: &'a u8| *x`.
struct ExprClosure {
  std::vector<Attribute> attrs;
  Optional<BoundLifetimes> lifetimes;
  Optional<Token<Tok::Const>> constness;
  Optional<Token<Tok::Static>> movability;
  Optional<Token<Tok::Async>> asyncness;
  Optional<Token<Tok::Move>> capture;
  Token<Tok::Or> or1_token;
  Punctuated<ClosureParam, Token<Tok::Comma>> inputs;
  Token<Tok::Or> or2_token;
  ReturnType output;
  Box<Expr> body;

  void to_tokens(TokenStream& out) const;
};

// `const { ... }`.
struct ExprConst {
  std::vector<Attribute> attrs;
  Token<Tok::Const> const_token;
  Block block;

  void to_tokens(TokenStream& out) const;
};

// `continue`, `continue 'a`.
struct ExprContinue {
  std::vector<Attribute> attrs;
  Token<Tok::Continue> continue_token;
  Optional<Lifetime> label;

  void to_tokens(TokenStream& out) const;
};

// `x.field`, `x.0`.
struct ExprField {
  std::vector<Attribute> attrs;
  Box<Expr> base;
  Token<Tok::Dot> dot_token;
  Member member;

  void to_tokens(TokenStream& out) const;
};

// `for pat in expr { ... }`, with an optional label.
struct ExprForLoop {
  std::vector<Attribute> attrs;
  Optional<Label> label;
  Token<Tok::For> for_token;
  Box<Pat> pat;
  Token<Tok::In> in_token;
  Box<Expr> expr;
  Block body;

  void to_tokens(TokenStream& out) const;
};

// An expression in an invisible group, as a `$e:expr` fragment of `macro_rules!` arrives.
struct ExprGroup {
  std::vector<Attribute> attrs;
  NoneGroup group;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `if cond { ... } else if c { ... } else { ... }`; `else_branch` is an `ExprIf` or an `ExprBlock`.
struct ExprIf {
  std::vector<Attribute> attrs;
  Token<Tok::If> if_token;
  Box<Expr> cond;
  Block then_branch;
  Optional<std::pair<Token<Tok::Else>, Box<Expr>>> else_branch;

  void to_tokens(TokenStream& out) const;
};

// `x[i]`.
struct ExprIndex {
  std::vector<Attribute> attrs;
  Box<Expr> expr;
  Bracket bracket;
  Box<Expr> index;

  void to_tokens(TokenStream& out) const;
};

// `_` in assignee position: `(_, x) = pair`.
struct ExprInfer {
  std::vector<Attribute> attrs;
  Token<Tok::Underscore> underscore_token;

  void to_tokens(TokenStream& out) const;
};

// `let pat = expr` in a condition (`if let`, `while let`, let chains).
struct ExprLet {
  std::vector<Attribute> attrs;
  Token<Tok::Let> let_token;
  Box<Pat> pat;
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `1`, `"a"`, `true`.
struct ExprLit {
  std::vector<Attribute> attrs;
  Lit lit;

  void to_tokens(TokenStream& out) const;
};

// `loop { ... }`, with an optional label.
struct ExprLoop {
  std::vector<Attribute> attrs;
  Optional<Label> label;
  Token<Tok::Loop> loop_token;
  Block body;

  void to_tokens(TokenStream& out) const;
};

// `vec![1, 2]`, `format!("{}", x)`: the tokens stay as written.
struct ExprMacro {
  std::vector<Attribute> attrs;
  Macro mac;

  void to_tokens(TokenStream& out) const;
};

// One arm of a `match`: `Some(x) if x > 0 => x,`.
struct Arm {
  std::vector<Attribute> attrs;
  Box<Pat> pat;
  Optional<std::pair<Token<Tok::If>, Box<Expr>>> guard;
  Token<Tok::FatArrow> fat_arrow_token;
  Box<Expr> body;
  Optional<Token<Tok::Comma>> comma;

  void to_tokens(TokenStream& out) const;
};

// `match x { arms }`.
struct ExprMatch {
  std::vector<Attribute> attrs;
  Token<Tok::Match> match_token;
  Box<Expr> expr;
  Brace brace;
  std::vector<Arm> arms;

  void to_tokens(TokenStream& out) const;
};

// `x.method::<T>(a, b)`.
struct ExprMethodCall {
  std::vector<Attribute> attrs;
  Box<Expr> receiver;
  Token<Tok::Dot> dot_token;
  Ident method;
  Optional<AngleBracketedGenericArguments> turbofish;
  Paren paren;
  Punctuated<Expr, Token<Tok::Comma>> args;

  void to_tokens(TokenStream& out) const;
};

// `(a + b)`.
struct ExprParen {
  std::vector<Attribute> attrs;
  Paren paren;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `x`, `a::b::<T>`, `<T as Trait>::f`, `Self`.
struct ExprPath {
  std::vector<Attribute> attrs;
  Optional<QSelf> qself;
  Path path;

  void to_tokens(TokenStream& out) const;
};

// `a..b`, `..`, `a..`, `..=b`.
struct ExprRange {
  std::vector<Attribute> attrs;
  Optional<Box<Expr>> start;
  RangeLimits limits;
  Optional<Box<Expr>> end;

  void to_tokens(TokenStream& out) const;
};

// `&raw const x`, `&raw mut x`.
struct ExprRawAddr {
  std::vector<Attribute> attrs;
  Token<Tok::And> and_token;
  Token<Tok::Raw> raw_token;
  Optional<Token<Tok::Const>> const_token;
  Optional<Token<Tok::Mut>> mutability;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `&x`, `&mut x`.
struct ExprReference {
  std::vector<Attribute> attrs;
  Token<Tok::And> and_token;
  Optional<Token<Tok::Mut>> mutability;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `[x; n]`.
struct ExprRepeat {
  std::vector<Attribute> attrs;
  Bracket bracket;
  Box<Expr> expr;
  Token<Tok::Semi> semi_token;
  Box<Expr> len;

  void to_tokens(TokenStream& out) const;
};

// `return`, `return x`.
struct ExprReturn {
  std::vector<Attribute> attrs;
  Token<Tok::Return> return_token;
  Optional<Box<Expr>> expr;

  void to_tokens(TokenStream& out) const;
};

// One field of a struct literal: `a: 1`, `a` (shorthand: no colon, `expr` is the path `a`), `0: x`.
struct FieldValue {
  std::vector<Attribute> attrs;
  Member member;
  Optional<Token<Tok::Colon>> colon_token;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `Point { x: 1, y, ..base }`, `<T as Trait>::Assoc { .. }`.
struct ExprStruct {
  std::vector<Attribute> attrs;
  Optional<QSelf> qself;
  Path path;
  Brace brace;
  Punctuated<FieldValue, Token<Tok::Comma>> fields;
  Optional<Token<Tok::DotDot>> dot2_token;
  Optional<Box<Expr>> rest;

  void to_tokens(TokenStream& out) const;
};

// `x?`.
struct ExprTry {
  std::vector<Attribute> attrs;
  Box<Expr> expr;
  Token<Tok::Question> question_token;

  void to_tokens(TokenStream& out) const;
};

// `try { ... }`.
struct ExprTryBlock {
  std::vector<Attribute> attrs;
  Token<Tok::Try> try_token;
  Block block;

  void to_tokens(TokenStream& out) const;
};

// `()`, `(a,)`, `(a, b)`.
struct ExprTuple {
  std::vector<Attribute> attrs;
  Paren paren;
  Punctuated<Expr, Token<Tok::Comma>> elems;

  void to_tokens(TokenStream& out) const;
};

// `!x`, `-x`, `*x`.
struct ExprUnary {
  std::vector<Attribute> attrs;
  UnOp op;
  Box<Expr> expr;

  void to_tokens(TokenStream& out) const;
};

// `unsafe { ... }`.
struct ExprUnsafe {
  std::vector<Attribute> attrs;
  Token<Tok::Unsafe> unsafe_token;
  Block block;

  void to_tokens(TokenStream& out) const;
};

// `while cond { ... }`, `while let Some(x) = it.next() { ... }`, with an optional label.
struct ExprWhile {
  std::vector<Attribute> attrs;
  Optional<Label> label;
  Token<Tok::While> while_token;
  Box<Expr> cond;
  Block body;

  void to_tokens(TokenStream& out) const;
};

// `yield`, `yield x`.
struct ExprYield {
  std::vector<Attribute> attrs;
  Token<Tok::Yield> yield_token;
  Optional<Box<Expr>> expr;

  void to_tokens(TokenStream& out) const;
};

// An expression. Alternatives:
//   ExprArray `[a, b]`, ExprAssign `a = b`, ExprAsync `async {}`, ExprAwait `f.await`,
//   ExprBinary `a + b`, ExprBlock `{}`, ExprBreak `break 'a x`, ExprCall `f(x)`, ExprCast `x as u8`,
//   ExprClosure `|x| x`, ExprConst `const {}`, ExprContinue `continue`, ExprField `x.f`,
//   ExprForLoop `for x in y {}`, ExprGroup (invisible group), ExprIf `if a {}`, ExprIndex `x[i]`,
//   ExprInfer `_`, ExprLet `let p = x`, ExprLit `1`, ExprLoop `loop {}`, ExprMacro `m!()`,
//   ExprMatch `match x {}`, ExprMethodCall `x.f()`, ExprParen `(x)`, ExprPath `a::b`,
//   ExprRange `a..b`, ExprRawAddr `&raw const x`, ExprReference `&mut x`, ExprRepeat `[x; n]`,
//   ExprReturn `return x`, ExprStruct `S { a: 1 }`, ExprTry `x?`, ExprTryBlock `try {}`,
//   ExprTuple `(a, b)`, ExprUnary `!x`, ExprUnsafe `unsafe {}`, ExprWhile `while a {}`,
//   ExprYield `yield x`, and Verbatim (`TokenStream`): tokens of an expression nothing reads
//   (`become f()`, `builtin # offset_of(..)`).
struct Expr {
  OneOf<ExprArray, ExprAssign, ExprAsync, ExprAwait, ExprBinary, ExprBlock, ExprBreak, ExprCall, ExprCast,
               ExprClosure, ExprConst, ExprContinue, ExprField, ExprForLoop, ExprGroup, ExprIf, ExprIndex,
               ExprInfer, ExprLet, ExprLit, ExprLoop, ExprMacro, ExprMatch, ExprMethodCall, ExprParen, ExprPath,
               ExprRange, ExprRawAddr, ExprReference, ExprRepeat, ExprReturn, ExprStruct, ExprTry,
               ExprTryBlock, ExprTuple, ExprUnary, ExprUnsafe, ExprWhile, ExprYield, TokenStream>
      value;

  // Copy, move and destruction are out of line (expr.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  Expr() = default;
  template <AlternativeOf<Expr> Alternative>
  Expr(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Expr(const Expr& other);
  Expr(Expr&& other) noexcept;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept;
  ~Expr();

  // The outer attributes of the expression; null for Verbatim.
  std::vector<Attribute>* attrs();
  const std::vector<Attribute>* attrs() const;
  void to_tokens(TokenStream& out) const;
  // A whole expression (struct literals allowed): ends before `,`, `;`, `=>` or the end of the scope.
  static Expr parse(ParseStream& input);
  // An expression where a struct literal may not stand unparenthesized: conditions, scrutinees and
  // `for` iterables (`if x == S {}`: the braces are the body).
  static Expr parse_without_eager_brace(ParseStream& input);
  // An expression in statement position: a block-like expression (`if`, `match`, `{}`, loops, ...)
  // ends the statement unless `.` or `?` follows.
  static Expr parse_stmt_expr(ParseStream& input);
  // True for the expressions that end a statement without `;` (`if`, `match`, blocks, loops).
  bool is_block_like() const;
};

// Whether the next token can start an expression.
bool peek_expr_start(const ParseStream& input);

// Prints the tree's shape with parentheses around every compound expression, leaves as tokens:
// `a + b * c` as `(a + (b * c))`. For tests and dumps.
std::string expr_shape(const Expr& expr);

}  // namespace syntax
