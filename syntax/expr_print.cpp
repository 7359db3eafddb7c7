// Expression printing: every expression node back to its tokens (parsed nodes give exactly their
// input tokens), and `expr_shape`, the fully parenthesized view of a tree used by tests.
#include "syntax/expr.h"

#include "syntax/pat.h"
#include "syntax/print.h"

namespace syntax {

namespace {

// Turns an expression tree back into tokens, and also into a fully parenthesized string.
// Expr::to_tokens dispatches on the node kind, and each node then appends its outer attributes,
// its own tokens and its children in source order, recursing through the child pointers. Stored
// tokens are reused where a node has them. A few methods build a token the syntax needs, such as a
// separating comma, when the tree lacks it. The string view at the end is a second recursion,
// which falls back on the token printer for whatever it doesn't break down itself.
void print_label(TokenStream& out, const Optional<Label>& label) { syntax::to_tokens(label, out); }

void print_block_with_inner(TokenStream& out, const Block& block) { block.to_tokens(out); }

// `x.0.1` printed as its one float literal, while that literal still spells both indices.
bool fused_spells(const Literal& fused, const Index& first, const Index& second) {
  // Splits at the first point and needs both halves to be plain decimal numbers equal to the two
  // indices. "0.1" matches 0 and 1. Once either index has been changed, or if the text has a
  // suffix or no point, the result is false and the caller prints the two members separately.
  std::string_view text = fused.text();
  size_t point = text.find('.');
  return point != std::string_view::npos && Index::spells(text.substr(0, point), first.index) &&
         Index::spells(text.substr(point + 1), second.index);
}

}  // namespace

// Compares by value, not by text, so leading zeros are accepted: "01" spells 1. Empty text and any
// character outside 0-9, including an underscore or a type suffix, give false.
bool Index::spells(std::string_view digits, uint32_t value) {
  if (digits.empty()) return false;
  uint64_t spelled = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    spelled = spelled * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps the running value within 32 bits before the next
    // multiplication, so the 64-bit sum can't wrap however long the text is. "4294967296" is
    // rejected here rather than matching 0.
    if (spelled > UINT32_MAX) return false;
  }
  return spelled == value;
}

void Member::to_tokens(TokenStream& out) const {
  if (const Ident* id = syntax::get_if<Ident>(&value)) {
    out.push(*id);
    return;
  }
  const Index& index = syntax::get<Index>(value);
  // The stored token is used only while it still agrees with the number. If index was changed from
  // 0 to 2 after parsing, the old token "0" is passed over and a new literal "2" is made with the
  // index's span.
  if (index.token && Index::spells(index.token->text(), index.index)) {
    out.push(*index.token);
    return;
  }
  out.push(Literal::from_source(std::to_string(index.index), index.span));
}

void Label::to_tokens(TokenStream& out) const {
  name.to_tokens(out);
  colon_token.to_tokens(out);
}

void RangeLimits::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& t) { t.to_tokens(out); }, value);
}

void ExprArray::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // The elements go to the stream that surround hands to the callback, not to out; that is what
  // places them between the brackets. The other delimited nodes follow the same pattern.
  bracket.surround(out, [&](TokenStream& inner) { elems.to_tokens(inner); });
}

void ExprAssign::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  left->to_tokens(out);
  eq_token.to_tokens(out);
  right->to_tokens(out);
}

void ExprAsync::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  async_token.to_tokens(out);
  syntax::to_tokens(capture, out);
  print_block_with_inner(out, block);
}

void ExprAwait::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  base->to_tokens(out);
  dot_token.to_tokens(out);
  await_token.to_tokens(out);
}

// No parentheses are added for precedence. A multiplication whose left child is a bare addition
// prints as `a + b * c`, which reads back as a different tree, so grouping has to be present in
// the tree as an ExprParen or ExprGroup.
void ExprBinary::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  left->to_tokens(out);
  op.to_tokens(out);
  right->to_tokens(out);
}

void ExprBlock::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_label(out, label);
  print_block_with_inner(out, block);
}

void ExprBreak::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  break_token.to_tokens(out);
  syntax::to_tokens(label, out);
  if (expr) (*expr)->to_tokens(out);
}

void ExprCall::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  func->to_tokens(out);
  paren.surround(out, [&](TokenStream& inner) { args.to_tokens(inner); });
}

void ExprCast::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  expr->to_tokens(out);
  as_token.to_tokens(out);
  ty->to_tokens(out);
}

void ClosureParam::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  pat->to_tokens(out);
  if (ty) {
    ty->first.to_tokens(out);
    ty->second->to_tokens(out);
  }
}

// The optional modifiers come before the first bar in a fixed order, and each adds nothing when
// absent. The two bars are separate tokens, so a closure without parameters still prints both.
void ExprClosure::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  syntax::to_tokens(lifetimes, out);
  syntax::to_tokens(constness, out);
  syntax::to_tokens(movability, out);
  syntax::to_tokens(asyncness, out);
  syntax::to_tokens(capture, out);
  or1_token.to_tokens(out);
  inputs.to_tokens(out);
  or2_token.to_tokens(out);
  output.to_tokens(out);
  body->to_tokens(out);
}

void ExprConst::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  const_token.to_tokens(out);
  print_block_with_inner(out, block);
}

void ExprContinue::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  continue_token.to_tokens(out);
  syntax::to_tokens(label, out);
}

// Handles two nested field nodes at once when they came from a single float literal. For `x.0.1`
// the outer node has index 1 and holds the literal `0.1`, while its base is the field node with
// index 0.
void ExprField::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // `x.0.1` as parsed: the inner field's base, its dot, then the one float literal for both indices.
  const Index* index = syntax::get_if<Index>(&member.value);
  const ExprField* inner = syntax::get_if<ExprField>(&base->value);
  const Index* inner_index = inner ? syntax::get_if<Index>(&inner->member.value) : nullptr;
  // Every condition guards against losing something. The inner node's own to_tokens is skipped on
  // this path, so attributes on it would vanish, and a literal that no longer spells both indices
  // would print stale numbers. If any test fails, the ordinary path below prints base, dot and
  // member.
  if (index && index->fused && inner_index && inner->attrs.empty() && fused_spells(*index->fused, *inner_index, *index)) {
    inner->base->to_tokens(out);
    inner->dot_token.to_tokens(out);
    // The literal already contains the second point, so this node's own dot_token must not be
    // printed as well.
    out.push(*index->fused);
    return;
  }
  base->to_tokens(out);
  dot_token.to_tokens(out);
  member.to_tokens(out);
}

void ExprForLoop::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_label(out, label);
  for_token.to_tokens(out);
  pat->to_tokens(out);
  in_token.to_tokens(out);
  expr->to_tokens(out);
  print_block_with_inner(out, body);
}

void ExprGroup::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  group.surround(out, [&](TokenStream& inner) { expr->to_tokens(inner); });
}

void ExprIf::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if_token.to_tokens(out);
  cond->to_tokens(out);
  print_block_with_inner(out, then_branch);
  if (else_branch) {
    else_branch->first.to_tokens(out);
    // The else part is an expression, so an `else if` chain prints by recursing into another
    // ExprIf.
    else_branch->second->to_tokens(out);
  }
}

void ExprIndex::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  expr->to_tokens(out);
  bracket.surround(out, [&](TokenStream& inner) { index->to_tokens(inner); });
}

void ExprInfer::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  underscore_token.to_tokens(out);
}

void ExprLet::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  let_token.to_tokens(out);
  pat->to_tokens(out);
  eq_token.to_tokens(out);
  expr->to_tokens(out);
}

void ExprLit::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  lit.to_tokens(out);
}

void ExprLoop::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_label(out, label);
  loop_token.to_tokens(out);
  print_block_with_inner(out, body);
}

void ExprMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
}

void Arm::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  pat->to_tokens(out);
  if (guard) {
    guard->first.to_tokens(out);
    guard->second->to_tokens(out);
  }
  fat_arrow_token.to_tokens(out);
  body->to_tokens(out);
  syntax::to_tokens(comma, out);
}

void ExprMatch::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  match_token.to_tokens(out);
  expr->to_tokens(out);
  brace.surround(out, [&](TokenStream& inner) {
    // Outer and inner attributes share one list. The outer ones were printed ahead of `match`; the
    // inner ones belong just after the opening brace, before the first arm.
    print_inner_attrs(inner, attrs);
    for (size_t i = 0; i < arms.size(); ++i) {
      arms[i].to_tokens(inner);
      // Arms need a comma between them unless the body is block-like.
      if (i + 1 < arms.size() && !arms[i].comma && !arms[i].body->is_block_like()) {
        // Fills in only a comma that is missing between two arms: `A => 1` followed by `B => 2`
        // becomes `A => 1, B => 2`. A comma the arm already holds was printed by the arm itself,
        // and the last arm gets none added.
        Token<Tok::Comma>(brace.span).to_tokens(inner);
      }
    }
  });
}

void ExprMethodCall::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  receiver->to_tokens(out);
  dot_token.to_tokens(out);
  out.push(method);
  syntax::to_tokens(turbofish, out);
  paren.surround(out, [&](TokenStream& inner) { args.to_tokens(inner); });
}

void ExprParen::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  paren.surround(out, [&](TokenStream& inner) { expr->to_tokens(inner); });
}

void ExprPath::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // The qualified self type is interleaved with the path, as in `<T as Trait>::name`, so both are
  // passed to one helper instead of being printed in turn.
  print_qpath(out, qself, path);
}

void ExprRange::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if (start) (*start)->to_tokens(out);
  limits.to_tokens(out);
  if (end) (*end)->to_tokens(out);
}

void ExprRawAddr::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  and_token.to_tokens(out);
  raw_token.to_tokens(out);
  // `&raw` must be followed by either `mut` or `const`. A present mutability wins; otherwise the
  // stored `const` is used, or one is created with the span of `raw`.
  if (mutability) {
    mutability->to_tokens(out);
  } else {
    (const_token ? *const_token : Token<Tok::Const>(raw_token.span())).to_tokens(out);
  }
  expr->to_tokens(out);
}

void ExprReference::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  and_token.to_tokens(out);
  syntax::to_tokens(mutability, out);
  expr->to_tokens(out);
}

void ExprRepeat::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  bracket.surround(out, [&](TokenStream& inner) {
    expr->to_tokens(inner);
    semi_token.to_tokens(inner);
    len->to_tokens(inner);
  });
}

void ExprReturn::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  return_token.to_tokens(out);
  if (expr) (*expr)->to_tokens(out);
}

void FieldValue::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  if (!colon_token) {
    // Shorthand `x`: the member is the expression.
    if (const auto* path = syntax::get_if<ExprPath>(&expr->value); path && syntax::holds_alternative<Ident>(member.value)) {
      print_outer_attrs(out, path->attrs);
      path->path.to_tokens(out);
      return;
    }
  }
  // Reached with a colon, or without one when the shorthand can't apply. Member `x` with the
  // literal 1 and no colon_token therefore prints as `x: 1`, with a colon created for it.
  member.to_tokens(out);
  (colon_token ? *colon_token : Token<Tok::Colon>()).to_tokens(out);
  expr->to_tokens(out);
}

void ExprStruct::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_qpath(out, qself, path);
  brace.surround(out, [&](TokenStream& inner) {
    fields.to_tokens(inner);
    // Either part is enough to bring in the dots: `..` alone prints without a base expression, and
    // a rest expression without stored dots gets them created.
    if (dot2_token || rest) {
      // Separates the last field from the dots, so `a: 1` with rest `b` prints as `a: 1, ..b`.
      // With no fields, or with a trailing comma already in the list, another comma would be a
      // syntax error.
      if (!fields.empty() && !fields.trailing_punct()) Token<Tok::Comma>(brace.span).to_tokens(inner);
      (dot2_token ? *dot2_token : Token<Tok::DotDot>(brace.span)).to_tokens(inner);
      if (rest) (*rest)->to_tokens(inner);
    }
  });
}

void ExprTry::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  expr->to_tokens(out);
  question_token.to_tokens(out);
}

void ExprTryBlock::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  try_token.to_tokens(out);
  print_block_with_inner(out, block);
}

void ExprTuple::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  paren.surround(out, [&](TokenStream& inner) {
    elems.to_tokens(inner);
    // A one-element tuple needs its comma: `(x,)`.
    if (elems.size() == 1 && !elems.trailing_punct()) Token<Tok::Comma>(paren.span).to_tokens(inner);
  });
}

void ExprUnary::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  op.to_tokens(out);
  expr->to_tokens(out);
}

void ExprUnsafe::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  unsafe_token.to_tokens(out);
  print_block_with_inner(out, block);
}

void ExprWhile::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  print_label(out, label);
  while_token.to_tokens(out);
  cond->to_tokens(out);
  print_block_with_inner(out, body);
}

void ExprYield::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  yield_token.to_tokens(out);
  if (expr) (*expr)->to_tokens(out);
}

void Expr::to_tokens(TokenStream& out) const {
  // Calls the free to_tokens rather than the member, which also suits an alternative that is a raw
  // TokenStream, a case that shape handles below.
  syntax::visit([&](const auto& e) { syntax::to_tokens(e, out); }, value);
}

// ---- Shape -----------------------------------------------------------------------------------------

namespace {

std::string text_of(const TokenStream& tokens) { return print(tokens); }

// Gives a node's ordinary printed text. Anything rendered this way gets no added parentheses, even
// around expressions nested inside it.
template <class T>
std::string text_of_node(const T& node) {
  return print(to_token_stream(node));
}

// Declared ahead because shape_list and shape call each other.
std::string shape(const Expr& e);

// Separators are written between elements only, so a trailing comma in the source doesn't show,
// and an empty list gives an empty string.
std::string shape_list(const Punctuated<Expr, Token<Tok::Comma>>& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + shape(list[i]);
  return s;
}

// Wraps each operation in its own parentheses so that the nesting is visible: `a + b * c` gives
// "(a + (b * c))". Branches that build their own string leave out the node's attributes. The chain
// must stay `if constexpr`, since each branch uses fields that exist only on its own node type.
std::string shape(const Expr& e) {
  return syntax::visit(
      [&](const auto& n) -> std::string {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, ExprBinary>) {
          return "(" + shape(*n.left) + " " + std::string(BinOp::spelling(n.op.kind)) + " " + shape(*n.right) + ")";
        } else if constexpr (std::is_same_v<N, ExprAssign>) {
          return "(" + shape(*n.left) + " = " + shape(*n.right) + ")";
        } else if constexpr (std::is_same_v<N, ExprUnary>) {
          return "(" + std::string(1, n.op.token.as_char()) + shape(*n.expr) + ")";
        } else if constexpr (std::is_same_v<N, ExprReference>) {
          return std::string("(&") + (n.mutability ? "mut " : "") + shape(*n.expr) + ")";
        } else if constexpr (std::is_same_v<N, ExprCast>) {
          return "(" + shape(*n.expr) + " as " + text_of_node(*n.ty) + ")";
        } else if constexpr (std::is_same_v<N, ExprRange>) {
          // Anything other than `..` is shown as "..=". Missing bounds add nothing, so a range
          // with neither end gives "(..)".
          std::string op = syntax::holds_alternative<Token<Tok::DotDot>>(n.limits.value) ? ".." : "..=";
          return "(" + (n.start ? shape(**n.start) : "") + op + (n.end ? shape(**n.end) : "") + ")";
        } else if constexpr (std::is_same_v<N, ExprField>) {
          // Works from the tree and ignores a fused literal, so `x.0.1` gives "((x.0).1)".
          return "(" + shape(*n.base) + "." + text_of_node(n.member) + ")";
        } else if constexpr (std::is_same_v<N, ExprMethodCall>) {
          return "(" + shape(*n.receiver) + "." + n.method.to_string() +
                 (n.turbofish ? text_of_node(*n.turbofish) : "") + "(" + shape_list(n.args) + "))";
        } else if constexpr (std::is_same_v<N, ExprCall>) {
          return "(" + shape(*n.func) + "(" + shape_list(n.args) + "))";
        } else if constexpr (std::is_same_v<N, ExprIndex>) {
          return "(" + shape(*n.expr) + "[" + shape(*n.index) + "])";
        } else if constexpr (std::is_same_v<N, ExprTry>) {
          return "(" + shape(*n.expr) + "?)";
        } else if constexpr (std::is_same_v<N, ExprAwait>) {
          return "(" + shape(*n.base) + ".await)";
        } else if constexpr (std::is_same_v<N, ExprParen>) {
          // Source parentheses add a pair on top of the one from the node inside: `(a + b)` gives
          // "((a + b))".
          return "(" + shape(*n.expr) + ")";
        } else if constexpr (std::is_same_v<N, ExprLet>) {
          return "(let " + text_of_node(*n.pat) + " = " + shape(*n.expr) + ")";
        } else if constexpr (std::is_same_v<N, ExprReturn> || std::is_same_v<N, ExprYield>) {
          std::string kw = std::is_same_v<N, ExprReturn> ? "return" : "yield";
          return "(" + kw + (n.expr ? " " + shape(**n.expr) : "") + ")";
        } else if constexpr (std::is_same_v<N, ExprBreak>) {
          return "(break" + (n.label ? " " + text_of_node(*n.label) : "") + (n.expr ? " " + shape(**n.expr) : "") + ")";
        } else if constexpr (std::is_same_v<N, ExprClosure>) {
          // Parameters appear as plain text and the body as a shape: `|x, y| x + y` gives "(|x, y|
          // (x + y))". The modifiers and the return type are left out of the string.
          std::string params;
          for (size_t i = 0; i < n.inputs.size(); ++i) params += (i ? ", " : "") + text_of_node(n.inputs[i]);
          return "(|" + params + "| " + shape(*n.body) + ")";
        } else if constexpr (std::is_same_v<N, ExprTuple>) {
          // The comma keeps a one-element tuple, "(a,)", distinct from a parenthesized expression,
          // "(a)". An empty tuple gives "()".
          return "(" + shape_list(n.elems) + (n.elems.size() == 1 ? ",)" : ")");
        } else if constexpr (std::is_same_v<N, ExprArray>) {
          return "[" + shape_list(n.elems) + "]";
        } else if constexpr (std::is_same_v<N, ExprIf>) {
          // The condition and the else expression are shaped, but the then block is plain text, so
          // expressions inside it show no added parentheses.
          return "(if " + shape(*n.cond) + " " + text_of_node(n.then_branch) +
                 (n.else_branch ? " else " + shape(*n.else_branch->second) : "") + ")";
        } else if constexpr (std::is_same_v<N, TokenStream>) {
          return text_of(n);
        } else {
          // Leaves such as paths and literals end up here, and so does each node kind without a
          // branch above, for example blocks, loops and matches. These appear exactly as the token
          // printer writes them, attributes included.
          return text_of_node(n);
        }
      },
      e.value);
}

}  // namespace

std::string expr_shape(const Expr& expr) { return shape(expr); }

}  // namespace syntax
