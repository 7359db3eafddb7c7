// Expressions: precedence and associativity (as the tree's shape), every form printing back to its
// tokens, the places where an expression must stop (closure commas, struct-literal-free conditions,
// block-like statements), tuple indices split from floats, and spanned errors on malformed input.
#include "syntax/expr.h"

#include <gtest/gtest.h>

#include "syntax/attr.h"
#include "syntax/eq.h"
#include "syntax/rewrite.h"
#include "syntax/item.h"
#include "syntax/stmt.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::error_of_with;
using testing::parse_text;
using testing::roundtrip;
using testing::toks;

// Returns either the bracketed tree or `error: <message> @ <position>`, so one table of strings
// can hold successes and failures. The row `(1;)` uses this: it expects "error: expected `,` @
// 1:2", where lines count from 1 and columns from 0.
std::string shape_of(std::string_view text) {
  try {
    return expr_shape(parse_text<Expr>(text));
  } catch (const Error& e) {
    return std::string("error: ") + e.what() + " @ " + testing::where(e.span());
  }
}

struct ShapeCase {
  const char* text;
  const char* shape;
};

TEST(ExprPrecedence, TreeShapeFollowsTheReference) {
  // An operator adds one pair of parentheses around itself and its operands, and parentheses
  // written in the source stay as a node of their own. That is why `(a + b) * c` gives `(((a + b))
  // * c)`: outer pair for `*`, then the written pair, then the pair for `+`. `x.0.1` and `x.0 .1`
  // must give the same shape although the first holds the float literal `0.1`.
  const ShapeCase cases[] = {
      {"a + b * c", "(a + (b * c))"},
      {"a * b + c", "((a * b) + c)"},
      {"a - b - c", "((a - b) - c)"},
      {"a / b % c", "((a / b) % c)"},
      {"a << b + c", "(a << (b + c))"},
      {"a & b ^ c | d", "(((a & b) ^ c) | d)"},
      {"a == b && c != d || e", "(((a == b) && (c != d)) || e)"},
      {"a || b && c", "(a || (b && c))"},
      {"a < b + 1", "(a < (b + 1))"},
      {"a = b = c", "(a = (b = c))"},
      {"a += b * 2", "(a += (b * 2))"},
      {"a <<= b | c", "(a <<= (b | c))"},
      {"-a * b", "((-a) * b)"},
      {"!a.b()", "(!(a.b()))"},
      {"*a[0]", "(*(a[0]))"},
      {"&mut a.b", "(&mut (a.b))"},
      {"&&a", "(&(&a))"},
      {"-x as u8", "((-x) as u8)"},
      {"a * b as u32", "(a * (b as u32))"},
      {"a as u8 as u16", "((a as u8) as u16)"},
      {"a..b + 1", "(a..(b + 1))"},
      {"..=b", "(..=b)"},
      {"a..", "(a..)"},
      {"..", "(..)"},
      {"x = a..b", "(x = (a..b))"},
      {"a || b..c", "((a || b)..c)"},
      {"f(a)(b)", "((f(a))(b))"},
      {"a.b.c()?.d", "((((a.b).c())?).d)"},
      {"x.await?", "((x.await)?)"},
      {"Vec::<u8>::new()", "(Vec ::< u8 >:: new())"},
      {"it.collect::<Vec<_>>()", "(it.collect::< Vec < _ >>())"},
      {"x.0.1", "((x.0).1)"},
      {"x.0 .1", "((x.0).1)"},
      {"t.0.1.2", "(((t.0).1).2)"},
      {"|a| a + 1", "(|a| (a + 1))"},
      {"return a + b", "(return (a + b))"},
      {"break 'outer x", "(break 'outer x)"},
      {"(a + b) * c", "(((a + b)) * c)"},
      {"(a,)", "(a,)"},
      {"[a, b + c]", "[a, (b + c)]"},
      // a literal is the whole expression only where nothing follows it, or `,` or `;`
      {"1", "1"},
      {"[1, \"a\", 2.5]", "[1, \"a\", 2.5]"},
      {"(1;)", "error: expected `,` @ 1:2"},
      {"1 + 2", "(1 + 2)"},
      {"1 as u8", "(1 as u8)"},
      {"1..", "(1..)"},
      {"1.0.max(2)", "(1.0.max(2))"},
      {"1 = 2", "(1 = 2)"},
      {"1 (2)", "(1(2))"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_of(c.text), c.shape) << c.text;
}

TEST(ExprPrecedence, LetChainsSplitAtLazyBooleans) {
  // The value matched by `let` has to stop before `&&`. If it ran on, the whole of `a && b == c`
  // would become the value matched against `Some(x)` instead of the chain having two operands.
  EXPECT_EQ(shape_of("if let Some(x) = a && b == c {}"),
            "(if ((let Some (x) = a) && (b == c)) {})");
  // The single `|` belongs to the pattern, joining the alternatives `A` and `B`, while `||` ends
  // the matched value `x` and starts the next operand.
  EXPECT_EQ(shape_of("if let A | B = x || y {}"), "(if ((let A | B = x) || y) {})");
}

TEST(ExprParse, EveryFormPrintsBackToItsTokens) {
  // These rows check tokens and not tree shape, so they include details a tree could easily lose:
  // trailing commas as in `(a, b,)`, a bare `..` in a struct literal, attributes on closure
  // parameters, and labels.
  const char* cases[] = {
      "1", "-1", "\"s\"", "b'x'", "true", "a::b::C", "<T as Trait>::f()", "<T>::CONST", "::std::f()",
      "self.x", "Self { a }", "crate::f()", "super::X",
      "S { a: 1, b, ..Default::default() }", "S { 0: x, 1: y }", "S { .. }", "<S as T>::A { x }",
      "(a, b,)", "()", "[]", "[0u8; 4]", "[a, b,]",
      "f(a, b,)", "x.f::<T>(1)", "x.0", "x[i..]", "x?", "fut.await",
      "&raw const x", "&raw mut x", "&mut *x", "!x", "-x", "*x",
      "a as *const u8", "a..=b", "..", "_", "(_, x)",
      "|| 1", "move |a, b| a", "async move |x: u8| -> u8 { x }", "|&(a, b): &(u8, u8)| a + b",
      "for<'a> |x: &'a u8| *x", "static || {}", "|#[attr] a| a",
      "{ let x = 1; x }", "unsafe { f() }", "async { 1 }", "async move {}", "const { 1 + 2 }",
      "'a: { break 'a 1 }", "'l: loop { continue 'l; }", "loop {}", "while x < 3 { x += 1; }",
      "while let Some(x) = it.next() {}", "for (i, x) in v.iter().enumerate() {}", "'o: for x in y {}",
      "if a { b } else if c { d } else { e }", "if let Some(x) = y && x > 0 {}",
      "match x { #![allow(unused)] A | B => 1, C(y) if y > 0 => { 2 } _ => 3 }",
      "match x { A => {} B => () }", "return", "return 1", "break", "continue", "yield 1",
      "vec![1, 2, 3]", "format!(\"{}\", x)", "m! { }", "#[cfg(x)] a",
      "try!(f())", "try { x? }", "become f()",
      "a = b", "a -= 1", "a >>= b", "x.y.z = 3", "*p = 2",
  };
  // An empty string from `roundtrip` means the printed tokens matched the input. The source text
  // is streamed so that a failing row can be identified.
  for (const char* c : cases) EXPECT_EQ(roundtrip<Expr>(c), "") << c;
}

TEST(ExprParse, InvisibleGroupsFromMacroFragments) {
  // ⟦a + b⟧ * c: the invisible group keeps `a + b` together.
  TokenStream stream{Group(Delimiter::None, toks("a + b")), toks("*")[0], toks("c")[0]};
  // The stream is assembled by hand because an invisible group has no spelling in source text.
  // Without the group the same tokens would parse as `a + (b * c)`, with `+` at the root.
  Expr e = parse_all<Expr>(stream);
  auto* bin = syntax::get_if<ExprBinary>(&e.value);
  ASSERT_NE(bin, nullptr);
  EXPECT_TRUE(syntax::holds_alternative<ExprGroup>(bin->left->value));
  // Printing has to emit the invisible group again. Flattened to plain tokens, the result would
  // parse back with a different precedence.
  EXPECT_EQ(testing::diff_exact(to_token_stream(e), stream), "");
}

TEST(ExprParse, ClosureCommasDoNotSeparateTheClosureButEndIt) {
  // An attribute value: `is_type_of = |a, b| a, catch` holds two metas, the first a closure.
  Attribute attr = parse_text<Attribute>("#[korvex(is_type_of = |a, b| a, catch)]");
  // Splitting into metas must tell two kinds of comma apart: the one between the bars separates
  // closure parameters, while the one after the body `a` ends the closure and starts the next
  // meta.
  auto metas = syntax::get<MetaList>(attr.meta.value).parse_nested();
  // An ASSERT stops the test here, since the lines below index `metas[0]` and `metas[1]`.
  ASSERT_EQ(metas.size(), 2u);
  auto& nv = syntax::get<MetaNameValue>(metas[0].value);
  EXPECT_TRUE(syntax::holds_alternative<ExprClosure>(nv.value->value));
  EXPECT_EQ(print(to_token_stream(*nv.value)), "| a , b | a");
  EXPECT_TRUE(metas[1].path().is_ident("catch"));
}

TEST(ExprParse, ConditionsTakeNoStructLiteral) {
  // The braces after `S` are the body; `.a` is a field of the `if`, and `{}` is left over.
  EXPECT_EQ(error_of<Expr>("if x == S { a: 1 }.a {}"), "unexpected token @ 1:21");
}

TEST(ExprParse, StructLiteralsInParenthesesInsideConditions) {
  // Comparing just the first 13 characters shows that the parentheses made `S {` a struct literal
  // again, without fixing how its fields are rendered.
  EXPECT_EQ(shape_of("if x == (S { a: 1 }) {}").substr(0, 13), "(if (x == (S ");
  EXPECT_EQ(shape_of("match (S { a }) { _ => 1 }").substr(0, 7), "match (");
  // The struct literal sits inside the call's parentheses, within a closure, so the restriction on
  // the `for` header must be lifted there and apply again before the loop body `{}`.
  EXPECT_EQ(roundtrip<Expr>("for x in xs.iter().filter(|s| **s == S { a: 1 }) {}"), "");
}

TEST(ExprParse, DiscriminantWithTurbofish) {
  // The comma in `<u8, u16>` belongs to the generic arguments. If it ended the discriminant, the
  // enum would not come out with three variants.
  Item item = parse_text<Item>("enum E { A = foo::<u8, u16>(), B = 1 << 2, C }");
  auto& e = syntax::get<ItemEnum>(item.value);
  ASSERT_EQ(e.variants.size(), 3u);
  ASSERT_TRUE(e.variants[0].discriminant);
  EXPECT_EQ(expr_shape(*e.variants[0].discriminant->second), "(foo ::< u8 , u16 >())");
  EXPECT_EQ(expr_shape(*e.variants[1].discriminant->second), "(1 << 2)");
  EXPECT_EQ(print(to_token_stream(item)), "enum E {A = foo ::< u8 , u16 > () , B = 1 << 2 , C}");
  // Covers the places where a literal may or may not be the whole value: `1` is followed by a
  // comma, `2` goes on into `+ 3`, and `4` is the last token inside the braces.
  Item lits = parse_text<Item>("enum E { A = 1, B = 2 + 3, C = 4 }");
  auto& l = syntax::get<ItemEnum>(lits.value);
  ASSERT_EQ(l.variants.size(), 3u);
  EXPECT_TRUE(syntax::holds_alternative<ExprLit>(l.variants[0].discriminant->second->value));
  EXPECT_EQ(expr_shape(*l.variants[1].discriminant->second), "(2 + 3)");
  EXPECT_TRUE(syntax::holds_alternative<ExprLit>(l.variants[2].discriminant->second->value));
}

TEST(ExprParse, TypesAndConstArgumentsHoldExpressions) {
  // The length after `;` is parsed as a full expression, so an operator is allowed there and not
  // just a literal or a name.
  Type t = parse_text<Type>("[u8; N * 2]");
  EXPECT_EQ(expr_shape(*syntax::get<TypeArray>(t.value).len), "(N * 2)");
}

TEST(ExprParse, FloatTupleIndexPrintsTheOriginalLiteral) {
  TokenStream input = toks("x.0.1");
  Expr e = parse_all<Expr>(input);
  TokenStream printed = to_token_stream(e);
  // Three tokens are expected: `x`, `.` and the literal `0.1`. The tree holds two field accesses,
  // but printing them separately would give five tokens and no longer match the input.
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_TRUE(printed[2].is_literal());
  EXPECT_EQ(printed[2].literal().text(), "0.1");
  EXPECT_EQ(testing::diff_exact(input, printed), "");
}

TEST(ExprParse, TupleIndicesPrintAsWritten) {
  // Found by the type fuzzer: an index with leading zeros printed back as its value (`x.048` as `x.48`).
  const char* cases[] = {
      "x.00", "ZA.048.Z", "Z5.02 * b", "x.007.f()", "x.0.01", "x.00.1", "S { 00: a, 01: b }",
      "x.4294967295",
  };
  for (const char* c : cases) EXPECT_EQ(roundtrip<Expr>(c), "") << c;
  Expr e = parse_text<Expr>("x.048");
  // Leading zeros do not change the base: `048` is read as decimal 48, while the spelling is kept
  // apart from the value for printing.
  EXPECT_EQ(syntax::get<Index>(syntax::get<ExprField>(e.value).member.value).index, 48u);
  // One past the 32-bit range must be an error and not wrap to 0. The position is that of the
  // index literal, column 2.
  EXPECT_EQ(error_of<Expr>("x.4294967296"), "invalid tuple index `4294967296` @ 1:2");
}

TEST(ExprRewrite, ChangedTupleIndexPrintsItsValue) {
  // A rewritten index no longer spells the source literal, so its value is printed instead.
  Expr e = parse_text<Expr>("x.00");
  // `00` has the value 0, so storing 3 makes the number and the kept spelling disagree, and the
  // printer has to notice this.
  syntax::get<Index>(syntax::get<ExprField>(e.value).member.value).index = 3;
  EXPECT_EQ(print(to_token_stream(e)), "x . 3");
}

TEST(ExprEq, StructureCountsSpansDoNot) {
  // The two inputs differ in file name, line and spacing, so their spans differ while their tokens
  // are the same. The comparisons after it change one thing at a time: the operator, a literal, a
  // tuple index.
  Expr a = parse_all<Expr>(lex("x + f(1)", "a.rs"));
  Expr b = parse_all<Expr>(lex("\n  x  +  f( 1 )", "b.rs"));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == parse_text<Expr>("x - f(1)"));
  EXPECT_FALSE(a == parse_text<Expr>("x + f(2)"));
  EXPECT_FALSE(parse_text<Expr>("x.0") == parse_text<Expr>("x.1"));
}

TEST(ExprRewrite, HooksReachNestedExpressions) {
  // Renames every `x` in paths, through closures, calls and binary operators.
  struct Renamer : Rewriter {
    void rewrite_expr_path(ExprPath& node) override {
      // The new identifier takes the span of the old one, so errors about `y` would still point at
      // the source of `x`. Reading `segments[0]` is fine because `is_ident` has just matched a
      // name there.
      if (node.path.is_ident("x")) node.path = Path::from_ident(Ident("y", node.path.segments[0].ident.span()));
      // An override replaces the default walk for this node, so the base method is called to carry
      // on into whatever the path expression contains.
      Rewriter::rewrite_expr_path(node);
    }
  };
  Expr e = parse_text<Expr>("|a| f(x, a + x.len())");
  // The tree is changed in place. The closure parameter `a` and the method name `len` stay as they
  // are, and both uses of `x` become `y`, including the receiver nested in the second argument.
  Renamer().rewrite_expr(e);
  EXPECT_EQ(print(to_token_stream(e)), "| a | f (y , a + y . len ())");
}

TEST(ExprStmt, BlockLikeExpressionsEndAStatement) {
  Block block = parse_text<Block>("{ if a {} -1 }");
  auto stmts = block.parse_stmts();
  ASSERT_EQ(stmts.size(), 2u);  // `if a {}` then `-1`, not `(if a {}) - 1`
  EXPECT_EQ(print(to_token_stream(stmts[1])), "- 1");

  // Six statements: the `match` with its method call, `loop {}`, the `let`, `m!{}`, `m!();` and
  // the final `y`. A `.` after a block-like expression continues it, whereas `loop {}` and `m!{}`
  // end without a semicolon.
  Block chained = parse_text<Block>("{ match x {}.len(); loop {} let y = 2; m!{} m!(); y }");
  auto more = chained.parse_stmts();
  ASSERT_EQ(more.size(), 6u);
  EXPECT_EQ(print(to_token_stream(more[0])), "match x {} . len () ;");
  EXPECT_TRUE(syntax::holds_alternative<Local>(more[2].value));
  EXPECT_TRUE(syntax::holds_alternative<StmtMacro>(more[3].value));
  EXPECT_TRUE(syntax::holds_alternative<Box<Item>>(
      parse_text<Block>("{ fn f() {} struct S; }").parse_stmts()[0].value));
}

TEST(ExprStmt, StatementsRoundTrip) {
  const char* cases[] = {
      "{ let x; }", "{ let (a, b): (u8, u8) = f(); }", "{ let Some(x) = y else { return; }; }",
      "{ #[cfg(a)] let x = 1; #[allow(x)] f(); }", "{ ; ; }", "{ x }", "{ unsafe { f() } g() }",
      "{ vec![1].len(); m![a] + 1 }", "{ use a::b; impl S {} const C: u8 = 1; static X: u8 = 0; }",
      "{ const { 1 }; async {}.await; 'a: loop { break 'a; } }", "{ try!(f()); try!(g()).h() }",
  };
  for (const char* c : cases) {
    // Parsing a `Block` keeps its contents as tokens in `stmts`; the statements are parsed by
    // `parse_stmts`. A round trip of the block alone would therefore not exercise the statement
    // parser.
    Block block = parse_text<Block>(c);
    std::vector<Stmt> stmts;
    try {
      stmts = block.parse_stmts();
    } catch (const Error& e) {
      // Catching the error here records a failure for this row and lets the loop go on; an
      // exception leaving the test body would skip the remaining rows.
      ADD_FAILURE() << c << ": " << e.what() << " @ " << testing::where(e.span());
      continue;
    }
    TokenStream printed;
    for (const auto& s : stmts) s.to_tokens(printed);
    // The statements are printed one after another and compared with the tokens between the
    // braces, so lone semicolons as in `{ ; ; }` must be kept as well.
    EXPECT_EQ(testing::diff_exact(block.stmts, printed), "") << c;
  }
}

struct ErrorCase {
  const char* text;
  const char* error;
};

TEST(ExprErrors, MalformedInputGivesSpannedErrors) {
  // Running out of tokens at the top level gives `call_site`, as there is no token to point at.
  // Inside a delimited group the position is that of the group: `S { a: }` reports column 2, its
  // opening brace. In `&raw x`, `raw` is read as an ordinary name because neither `const` nor
  // `mut` follows, which leaves `x` over at column 5.
  const ErrorCase cases[] = {
      {"", "unexpected end of input, expected expression @ call_site"},
      {"a +", "unexpected end of input, expected expression @ call_site"},
      {"a + ;", "expected expression @ 1:4"},
      {"f(a b)", "expected `,` @ 1:4"},
      {"x.", "unexpected end of input, expected identifier @ call_site"},
      {"x.fn", "expected identifier, found keyword `fn` @ 1:2"},
      {"x.1e3", "unexpected token, expected identifier or integer @ 1:2"},
      {"if a {} else b", "expected `if` or `{` @ 1:13"},
      {"match x { A => 1 B => 2 }", "expected `,` following `match` arm @ 1:17"},
      {"|a b| a", "expected `,` @ 1:3"},
      {"'a: x", "expected one of: `loop`, `while`, `for`, `{` @ 1:4"},
      {"S { a: }", "unexpected end of input, expected expression @ 1:2"},
      {"&raw x", "unexpected token @ 1:5"},
      {"[a; ]", "unexpected end of input, expected expression @ 1:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Expr>(c.text), c.error) << c.text;
}

TEST(ExprErrors, StatementsNeedSemicolons) {
  Block block = parse_text<Block>("{ a b }");
  try {
    // The missing semicolon shows up here and not when the block is parsed, so only this call
    // needs the `try`. Column 4 is `b`, the token found where `;` was expected.
    block.parse_stmts();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()) + " @ " + testing::where(e.span()), "expected `;` @ 1:4");
  }
}

TEST(ExprErrors, DeepNestingHitsTheDepthLimit) {
  // These inputs nest in the grammar itself: delimiters, prefix operators, right-associative
  // assignment, closure bodies and struct literal fields each put the next level inside the
  // previous one.
  const std::string deep[] = {
      std::string(300, '(') + "a" + std::string(300, ')'),
      std::string(2000, '-') + "a",
      std::string(300, '[') + std::string(300, ']'),
      [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "a = ";
        return s + "b";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "|x| ";
        return s + "x";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "S { a: ";
        return s + "1" + std::string(300, '}');
      }(),
  };
  // Found feeding long inputs to the item fuzzer: chains are parsed in a loop, but printing, visiting
  // and destroying the tree recurse through every link, so a chain of 20000 overflowed the stack.
  auto repeat = [](std::string_view head, std::string_view link, int n, std::string_view tail) {
    std::string s(head);
    for (int i = 0; i < n; ++i) s += link;
    return s + std::string(tail);
  };
  // The 5000-link chains are well above the 2000 calls or additions that `LongChainsAreNotNesting`
  // requires to pass. The last input has three runs of 1500 calls, each acceptable alone, but 4500
  // in one tree; its `((a` supplies the parentheses that the first two tails close.
  const std::string chains[] = {
      repeat("a", ".f()", 5000, ""),
      repeat("a", " + a", 5000, ""),
      repeat("if a {}", " else if a {}", 5000, ""),
      repeat("a", " as u8", 5000, ""),
      // Links inside a group stay counted after it: the tree holds them all.
      repeat("((a", ".f()", 1500, ")") + repeat("", ".f()", 1500, ")") + repeat("", ".f()", 1500, ""),
  };
  for (const auto& text : chains) {
    std::string err = error_of<Expr>(text);
    // Searches for the message alone, since the position depends on where the limit is reached.
    // The text is cut to 20 characters because these inputs run to thousands.
    EXPECT_NE(err.find("recursion limit reached"), std::string::npos) << text.substr(0, 20) << ": " << err;
  }
  for (const auto& text : deep) {
    std::string err = error_of<Expr>(text);
    EXPECT_NE(err.find("recursion limit reached"), std::string::npos) << text.substr(0, 20) << ": " << err;
  }
}

TEST(ExprErrors, LongChainsAreNotNesting) {
  // 500 `else if` links must pass although 5000 are rejected above, so the limit has to lie
  // between the two. Lowering it below the lengths used here breaks this test.
  std::string chain = "if a {}";
  for (int i = 0; i < 500; ++i) chain += " else if a {}";
  chain += " else {}";
  EXPECT_EQ(roundtrip<Expr>(chain), "");
  std::string sum = "a";
  for (int i = 0; i < 2000; ++i) sum += " + a";
  EXPECT_EQ(roundtrip<Expr>(sum), "");
  std::string calls = "a";
  for (int i = 0; i < 2000; ++i) calls += ".f()";
  EXPECT_EQ(roundtrip<Expr>(calls), "");
  // Chains in sibling elements, arguments, arms and statements do not add up.
  std::string siblings = "[" + calls + ", " + sum + ", " + calls + "]";
  // The three elements hold 6000 links together, more than the 5000 rejected as a single chain.
  // This passes only if the count is restored after each element.
  EXPECT_EQ(roundtrip<Expr>(siblings), "");
  EXPECT_EQ(roundtrip<Expr>("f(" + sum + ", " + sum + ", " + sum + ")"), "");
  EXPECT_EQ(roundtrip<Expr>("match x { _ => " + sum + ", _ => " + sum + ", _ => " + calls + " }"), "");
  // The statements are parsed explicitly so that the chains inside the block are really read.
  // Three results show that each chain ended at its semicolon or at the closing brace.
  EXPECT_EQ(parse_text<Block>("{ " + sum + "; " + calls + "; " + sum + " }").parse_stmts().size(), 3u);
}

}  // namespace
}  // namespace syntax
