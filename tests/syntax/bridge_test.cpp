// Tests of the bridge codec and the C entry points: round trips of every record kind, the rules that
// form splices and text runs, the derived-span table, malformed buffers, and failures at the C ABI.
#include "syntax/bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ffi.h"
#include "syntax/abort.h"
#include "syntax/error.h"
#include "syntax/lex.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace syntax::bridge {
namespace {

using Bytes = std::vector<uint8_t>;

// What macro/ would hand the engine for `sources` (one stream each).
Inputs inputs(std::initializer_list<std::string_view> sources, uint32_t entry = 0) {
  std::vector<TokenStream> streams;
  for (auto s : sources) streams.push_back(lex(s));
  // The streams go through the codec because decoding is what gives each tree its `Span::input(n)`
  // and origin `n`. Tests that expect splices depend on both.
  return decode_input(encode_input(entry, streams));
}

// Every tree of `stream` in pre-order, with its span and origin: "a@input#0/0 (@input#1/1 ...".
std::string dump(const TokenStream& stream) {
  std::string out;
  // The walk takes a list of streams, so the single stream is viewed as a span of length one.
  for (const TokenTree& t : preorder_trees(std::span(&stream, 1))) {
    if (!out.empty()) out += ' ';
    if (const Group* g = t.as_group()) {
      // The delimiter's number indexes the string, so this relies on the enum order parenthesis,
      // brace, bracket, none. No closing mark is written; the contents simply follow.
      out += "({[<"[static_cast<int>(g->delimiter())];
    } else {
      out += print(t);
    }
    out += "@" + t.span().debug_string();
    // A tree without an origin has no slash part, which tells a rebuilt tree (`f@input#0`) from
    // one passed through (`x@input#3/3`).
    if (t.origin() != kNoOrigin) out += "/" + std::to_string(t.origin());
  }
  return out;
}

// The records of an output buffer, one word each: `T(a b c)` text, `S3` splice, `I(x)@w` ident,
// `P(+J)@w` punctuation, `L(1)@w` literal, `O(@w` / `)` groups (`O<` for invisible ones).
std::string records(const Output& out) {
  std::string s;
  for (const OutputRecord& r : out.records) {
    if (!s.empty()) s += ' ';
    // These numbers are the span handles of the buffer: 0 is the call site, 1 the mixed site, 2 +
    // 2k the input tree k, and 3 + 2d the entry d of the derived-span table. So `@8` is input tree
    // 3 and `@5` is the second derived span.
    std::string at = "@" + std::to_string(r.span);
    switch (r.tag) {
      case Tag::Ident: s += "I(" + r.text + ")" + at; break;
      case Tag::IdentRaw: s += "I(r#" + r.text + ")" + at; break;
      case Tag::PunctAlone: s += std::string("P(") + r.ch + ")" + at; break;
      case Tag::PunctJoint: s += std::string("P(") + r.ch + "J)" + at; break;
      case Tag::Literal: s += "L(" + r.text + ")" + at; break;
      case Tag::OpenParen: s += "O(" + at; break;
      case Tag::OpenBrace: s += "O{" + at; break;
      case Tag::OpenBracket: s += "O[" + at; break;
      case Tag::OpenNone: s += "O<" + at; break;
      case Tag::Close: s += ")"; break;
      case Tag::Splice: s += "S" + std::to_string(r.tree); break;
      case Tag::Text: s += "T(" + r.text + ")"; break;
      case Tag::End: s += "END"; break;
    }
  }
  return s;
}

// The default of 100 lets a test name small input spans without decoding an input first. Encoder
// and decoder must get the same count, since both check against it.
Output encoded(const TokenStream& out, uint32_t input_trees = 100) {
  return decode_output(encode_output(out, input_trees), input_trees);
}

TokenStream with_span(TokenStream stream, Span span) {
  TokenStream out;
  for (const TokenTree& t : stream) {
    if (const Group* g = t.as_group()) {
      // A group is rebuilt from its re-spanned contents, because giving a new span to the group
      // itself would leave the trees inside with their old ones.
      out.push(Group(g->delimiter(), with_span(g->stream(), span), span));
    } else {
      TokenTree copy = t;
      // Setting a span also drops the origin, so a leaf taken from an input is no longer sent as a
      // splice.
      copy.set_span(span);
      out.push(copy);
    }
  }
  return out;
}

// Tokens made here have the span that allows them to join a text run.
TokenStream call_site(std::string_view source) { return lex_with_span(source, Span::call_site()); }

TokenTree none_group(TokenStream inner, Span span = Span::call_site()) {
  return Group(Delimiter::None, std::move(inner), span);
}

TokenStream concat(std::initializer_list<TokenStream> parts) {
  TokenStream out;
  // Trees are appended with nothing between them, so a joint character that ends one part stands
  // directly before the first tree of the next. The run tests build their edge cases this way.
  for (const auto& p : parts) out.extend(p);
  return out;
}

class Bridge : public ::testing::Test {
 protected:
  // Derived and lexed spans are entries of a shared table, so it is emptied before each test to
  // keep one test's spans from reaching the next.
  void SetUp() override { reset_span_table(); }
};

// ---- Input -----------------------------------------------------------------------------------------

TEST_F(Bridge, InputKeepsEveryRecordKindWithPreorderSpansAndOrigins) {
  TokenStream item = lex(R"(r#fn a<'x>(b: &'x [u8; 2]) -> i32 { x += -1; $crate::f("s\n", b'c', 1.5e3f32, r#"r"#) })");
  // `$crate` and invisible groups only come from the compiler.
  item.push(make_unchecked_ident(Symbol("$crate"), /*raw=*/false, Span::call_site()));
  item.push(none_group(lex("1 + 2")));
  TokenStream args = lex("x");
  // The one-token argument stream comes first, so the trees of the item are numbered from 1.
  std::vector<TokenStream> streams{args, item};
  Inputs in = decode_input(encode_input(7, streams));

  EXPECT_EQ(in.entry, 7u);
  ASSERT_EQ(in.streams.size(), 2u);
  // Stream equality ignores spans: the decoded trees have input spans and the lexed ones do not.
  // The spans are therefore checked separately below.
  EXPECT_TRUE(in.streams[0] == args);
  EXPECT_TRUE(in.streams[1] == item);
  std::vector<TokenTree> trees = preorder_trees(in.streams);
  ASSERT_EQ(in.trees, trees.size());
  for (uint32_t n = 0; n < trees.size(); ++n) {
    EXPECT_EQ(trees[n].span(), Span::input(n)) << n;
    EXPECT_EQ(trees[n].origin(), n) << n;
  }
  // The second stream numbers on from the first; groups come before their contents.
  EXPECT_EQ(dump(in.streams[0]), "x@input#0/0");
  // A lifetime arrives as two trees, a quote and an identifier, and each takes a number of its
  // own.
  EXPECT_TRUE(dump(in.streams[1]).starts_with("r#fn@input#1/1 a@input#2/2 <@input#3/3 '@input#4/4 x@input#5/5 >@input#6/6 (@input#7/7 b@input#8/8"));
  // Counted from the end: the invisible group and its contents `1`, `+`, `2` take the last four
  // places, which puts `$crate` at `trees - 5` and the group at `trees - 4`.
  const TokenTree& dollar_crate = trees[in.trees - 5];
  ASSERT_TRUE(dollar_crate.is_ident());
  EXPECT_EQ(dollar_crate.ident().text(), "$crate");
  const TokenTree& none = trees[in.trees - 4];
  ASSERT_TRUE(none.is_group());
  EXPECT_EQ(none.group().delimiter(), Delimiter::None);
  EXPECT_EQ(print(none.group().stream()), "1 + 2");
}

TEST_F(Bridge, InputKeepsSpacingRawnessAndEmptyStreams) {
  Inputs in = inputs({"", "a += r#b größe r#ñ"});
  EXPECT_TRUE(in.streams[0].empty());
  const TokenStream& s = in.streams[1];
  // The `+` is joint because `=` touches it, while `=` is followed by a space. Further down, the
  // raw identifiers keep their `r#` as a flag and not in their text.
  EXPECT_EQ(s[1].punct().spacing(), Spacing::Joint);
  EXPECT_EQ(s[2].punct().spacing(), Spacing::Alone);
  EXPECT_TRUE(s[3].ident().is_raw());
  EXPECT_EQ(s[3].ident().text(), "b");
  EXPECT_EQ(s[4].ident().text(), "größe");
  EXPECT_TRUE(s[5].ident().is_raw());
  EXPECT_EQ(s[5].ident().text(), "ñ");
}

// ---- Output ----------------------------------------------------------------------------------------

TEST_F(Bridge, OutputRoundTripsEveryRecordKind) {
  Inputs in = inputs({"fn f(x: u8) { [x, 1] }"});
  std::vector<TokenTree> trees = preorder_trees(in.streams);
  const TokenStream& item = in.streams[0];

  TokenStream out;
  out.push(item[0]);                                        // splice of a leaf
  out.push(item[2]);                                        // splice of a group, contents included
  // The same token as in the input, but re-spanned, so it must be sent as an identifier record and
  // not as `S1`.
  TokenTree moved = item[1];
  moved.set_span(Span::input(0));                           // rebuilt: new span, no origin
  out.push(moved);
  out.push(Ident::raw("match", Span::mixed_site()));
  out.push(Punct('-', Spacing::Joint, Span::input(3)));
  out.push(Punct('>', Spacing::Alone, Span::call_site().located_at(Span::input(4))));
  out.push(Literal::from_source("b\"\\x00\"", Span::lexed("t.rs", 1, 0)));
  out.push(Group(Delimiter::Bracket, TokenStream{Literal::from_source("1", Span::input(5))}, Span::input(6)));
  out.push(none_group(TokenStream{Ident("y", Span::input(1))}, Span::input(2)));
  out.push(Group(Delimiter::Brace, TokenStream{}, Span::mixed_site()));

  Output o = decode_output(encode_output(out, in.trees), in.trees);
  ASSERT_TRUE(o.ok);
  // `S2` stands for the parenthesised group together with trees 3 to 5 inside it. The literal with
  // a lexed span is sent with handle 0, the call site, because lexed positions mean nothing to the
  // compiler.
  EXPECT_EQ(records(o),
            "S0 S2 I(f)@2 I(r#match)@1 P(-J)@8 P(>)@3 L(b\"\\x00\")@0 O[@14 L(1)@12 ) O<@6 I(y)@4 ) O{@1 )");
  // Splices are looked up in `trees`, while the other records are built anew from their text and
  // span.
  TokenStream back = rebuild_output(o, trees);
  EXPECT_TRUE(back == out) << print(back);
  // Equality says nothing about spans, so this checks them. Only the spliced trees still have an
  // origin, and the literal has changed from its lexed span to the call site.
  EXPECT_EQ(dump(back),
            "fn@input#0/0 (@input#2/2 x@input#3/3 :@input#4/4 u8@input#5/5 f@input#0 r#match@mixed_site "
            "-@input#3 >@call_site@input#4 b\"\\x00\"@call_site [@input#6 1@input#5 <@input#2 y@input#1 "
            "{@mixed_site");
}

TEST_F(Bridge, AbortRoundTrips) {
  // An abort names no input tree, so a count of 0 is enough to decode it.
  Output o = decode_output(encode_abort("`x` is not valid"), 0);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.abort_message, "`x` is not valid");
}

TEST_F(Bridge, OutputNamingAnotherInvocationsTreesIsAnError) {
  Inputs in = inputs({"a b"});
  // The input has trees 0 and 1, so a span naming tree 2 is refused while encoding, before a
  // buffer exists.
  EXPECT_THROW(encode_output(TokenStream{Ident("c", Span::input(2))}, in.trees), std::logic_error);
  // This tree has origin 1, which is out of range once the count is given as 1. The check thus
  // covers splices as well as spans.
  TokenTree stale = in.streams[0][1];
  EXPECT_THROW(encode_output(TokenStream{stale}, /*input_trees=*/1), std::logic_error);
  EXPECT_NO_THROW(encode_output(in.streams[0], in.trees));
}

// ---- Text runs -------------------------------------------------------------------------------------

TEST_F(Bridge, TextRunFormation) {
  // The token has an input span but no origin, so it is neither text nor a splice and cuts a run
  // wherever it stands.
  auto input = [](uint32_t k, std::string_view text) { return TokenStream{Ident(text, Span::input(k))}; };
  TokenStream joint_lt = TokenStream{Punct('<', Spacing::Joint)};
  // Printed together, the two slashes would start a comment and swallow the rest of the run.
  TokenStream slashes = TokenStream{Punct('/', Spacing::Joint), Punct('/', Spacing::Alone)};
  // In text, a quote on its own would be read together with whatever follows, as a lifetime or a
  // character literal.
  TokenStream lone_quote = TokenStream{Punct('\'', Spacing::Alone)};
  // Located at lexed text, this span comes down to the plain call site. Its neighbour is located
  // at an input tree, so it needs a table entry and keeps its tokens out of text.
  Span derived_call = Span::call_site().located_at(Span::lexed("t.rs", 1, 1));
  Span derived_input = Span::call_site().located_at(Span::input(1));

  struct Case {
    const char* name;
    TokenStream out;
    const char* records;
  };
  // A run is sent as text from a count of three. A leaf counts as one and a group as one plus its
  // contents: `f(x)` is 1 + 1 + 1 = 3 and becomes text, while `f()` and `(z)` come to 2 and stay
  // single records. A joint character before a tree outside the run is left out of it, because the
  // text could not say that it is joined to what comes next.
  const Case cases[] = {
      {"three call-site tokens make a run", call_site("a + b"), "T(a + b)"},
      {"two stay single tokens", call_site("a +"), "I(a)@0 P(+)@0"},
      {"a group counts its delimiters and contents", call_site("f(x)"), "T(f (x))"},
      {"an empty group counts once", call_site("f()"), "I(f)@0 O(@0 )"},
      {"a group alone can be a run", call_site("{ a b }"), "T({a b})"},
      {"lexed spans reach the compiler as call site", lex("a + b ;"), "T(a + b ;)"},
      {"a derived span located at lexed text is call site",
       with_span(call_site("a + b ;"), derived_call), "T(a + b ;)"},
      {"a derived span located at input is not", with_span(call_site("a + b ;"), derived_input),
       "I(a)@3 P(+)@3 I(b)@3 P(;)@3"},
      {"input tokens split runs", concat({call_site("a b c d"), input(0, "x"), call_site("e f g h")}),
       "T(a b c d) I(x)@2 T(e f g h)"},
      {"a trailing joint punctuation stays out of the run",
       concat({call_site("a b c d"), joint_lt, input(0, "x")}), "T(a b c d) P(<J)@0 I(x)@2"},
      {"at the end of a stream nothing follows it", concat({call_site("a b"), joint_lt}), "T(a b <)"},
      {"joint punctuation inside a run is kept", call_site("a += b ;"), "T(a += b ;)"},
      {"lifetimes are text", call_site("&'a str ,"), "T(& 'a str ,)"},
      {"a lone quote is never text", concat({call_site("a b"), lone_quote, call_site("c d")}),
       "I(a)@0 I(b)@0 P(')@0 I(c)@0 I(d)@0"},
      {"a joint slash before a slash is not text", concat({call_site("a b"), slashes, call_site("c d")}),
       "I(a)@0 I(b)@0 P(/J)@0 T(/ c d)"},
      {"an invisible group is never text",
       concat({call_site("a b c d"), TokenStream{none_group(call_site("1 + 2 + 3"))}, call_site("* 3 ; x")}),
       "T(a b c d) O<@0 T(1 + 2 + 3) ) T(* 3 ; x)"},
      {"a group with an input token inside opens and runs within",
       concat({call_site("f"), TokenStream{Group(Delimiter::Parenthesis, concat({call_site("a , b ,"), input(0, "x")}))}}),
       "I(f)@0 O(@0 T(a , b ,) I(x)@2 )"},
      {"a group with an input span is not text", TokenStream{Group(Delimiter::Brace, call_site("a b c d"), Span::input(0))},
       "O{@2 T(a b c d) )"},
      {"nested groups open level by level down to an input token, and text follows them",
       concat({call_site("f"),
               TokenStream{Group(Delimiter::Parenthesis,
                                 TokenStream{Group(Delimiter::Bracket, concat({call_site("a , b ,"), input(0, "x")})),
                                             Group(Delimiter::Brace, call_site("c d"))})},
               call_site("+ g ()")}),
       "I(f)@0 O(@0 O[@0 T(a , b ,) I(x)@2 ) T({c d}) ) T(+ g ())"},
      // Within a group that is not text: short text groups sent alone before and after groups that
      // open, a group that opens first in one of those, and text after them.
      {"groups that open and short text groups alternate inside a group that opens",
       TokenStream{Group(Delimiter::Brace,
                         concat({call_site("(())"),
                                 TokenStream{Group(Delimiter::Bracket,
                                                   concat({TokenStream{Group(Delimiter::Parenthesis, input(0, "x"))},
                                                           call_site(", (b c d)")}))},
                                 call_site("(z)"),
                                 TokenStream{Group(Delimiter::Bracket, concat({call_site("p q"), input(1, "w")}))},
                                 call_site("r s t")}))},
       "O{@0 O(@0 O(@0 ) ) O[@0 O(@0 I(x)@2 ) T(, (b c d)) ) O(@0 I(z)@0 ) O[@0 I(p)@0 I(q)@0 I(w)@4 ) T(r s t) )"},
  };
  for (const Case& c : cases) {
    Output o = encoded(c.out);
    EXPECT_EQ(records(o), c.records) << c.name;
    // Whatever the records, the compiler gets the same tokens back.
    TokenStream back = rebuild_output(o, {});
    // No case here has a tree with an origin, so nothing is spliced and the empty tree list is
    // enough. Spans are covered by the records above.
    EXPECT_EQ(print(back), print(c.out)) << c.name;
  }
}

// Trees copied from a template carry its printed text; the encoder must send exactly what printing
// the trees would (the same records), wherever holes, separators and other tokens cut the runs.
TEST_F(Bridge, PrintedTemplateRunsEncodeAsPrintingWould) {
  // The same trees without template origins: groups rebuilt, leaves copied with the mark dropped.
  std::function<TokenStream(const TokenStream&)> unmarked = [&](const TokenStream& stream) {
    TokenStream out;
    for (const TokenTree& t : stream) {
      if (const Group* g = t.as_group()) {
        out.push(Group(g->delimiter(), unmarked(g->stream()), g->span()));
      } else {
        TokenTree copy = t;
        // Only the origin is cleared and the span is kept, so the two encodings can differ solely
        // through the handling of printed template text.
        copy.set_origin(kNoOrigin);
        out.push(copy);
      }
    }
    return out;
  };
  const Ident name("f", Span::call_site());
  // The input span makes this identifier cut a run wherever it fills a hole, while `name`, at the
  // call site, can be part of the text.
  const Ident user("x", Span::input(0));
  // The middle argument is the one with the input span, so a repetition over `args` is cut partway
  // through.
  const std::vector<Ident> args = {Ident("a", Span::call_site()), user, Ident("c", Span::call_site())};
  // A template result that is later placed in a hole of another template, so printed runs meet at
  // the edge of the hole.
  const TokenStream body = quote("let y = &#user; y + 1", {{"user", user}});
  const TokenStream path = lex("korvex :: convert");
  struct Case {
    const char* name;
    TokenStream out;
  };
  const Case cases[] = {
      {"holes between runs", quote("pub fn #name(#(#args: u32),*) -> u32 { #body }",
                                   {{"name", name}, {"args", args}, {"body", body}})},
      {"a joint character before a hole", quote("let z = &#user; z += 1 ; a b c", {{"user", user}})},
      {"lifetimes and paths cut by holes", quote("impl<'a> #path::Thing<'a> for #name { fn g(&'a self) {} }",
                                                 {{"path", path}, {"name", name}})},
      {"separators of several characters", quote("#(#args)::* ; #(#args)=>*", {{"args", args}})},
      {"groups whole in a run", quote("#[cfg(all(target_family = \"wasm\", not(target_os = \"wasi\")))] #name ;",
                                      {{"name", name}})},
      {"groups built around holes, in a run",
       quote("const _ : () = { let #name = #path :: g ([#name], & 'static #name) ; #name } ;",
             {{"name", name}, {"path", path}})},
      {"a run too short for text", quote("( ) #user ( ) #user [ ]", {{"user", user}})},
      {"a template without holes, twice", concat({quote("const _ : () = { } ;"), quote("const _ : () = { } ;")})},
      {"the spanned form at the call site", quote_spanned(Span::call_site(), "let #name : #path :: T < u8 > = #user ;",
                                                          {{"name", name}, {"path", path}, {"user", user}})},
  };
  for (const Case& c : cases) {
    // The expectation is computed by the same encoder from the unmarked trees, so these rows need
    // no change if the rule for forming runs does.
    EXPECT_EQ(records(encoded(c.out)), records(encoded(unmarked(c.out)))) << c.name;
    EXPECT_EQ(print(rebuild_output(encoded(c.out), preorder_trees(std::span(&c.out, 1)))), print(c.out)) << c.name;
  }
}

// `$crate` cannot be made by a macro: re-spanned, it is an error of the engine, not text that the
// compiler would read as `$` and `crate`.
TEST_F(Bridge, DollarCrateOnlyPassesThroughUnchanged) {
  // Made with the unchecked constructor because `$crate` is not a valid identifier for the checked
  // path.
  Ident dollar_crate = make_unchecked_ident(Symbol("$crate"), /*raw=*/false, Span::input(0));
  auto around = [](TokenTree t) { return concat({call_site("a b c d"), TokenStream{t}, call_site(":: e f")}); };
  EXPECT_THROW(encode_output(around(dollar_crate)), std::logic_error);
  // With origin 0 the token counts as input tree 0 passed on unchanged, so it is sent as a splice
  // that cuts the text around it.
  dollar_crate.set_origin(0);
  EXPECT_EQ(records(encoded(around(dollar_crate))), "T(a b c d) S0 T(:: e f)");
}

TEST_F(Bridge, SplicesWinOverText) {
  Inputs in = inputs({"a b c d"});
  TokenStream out = concat({call_site("x y z w"), in.streams[0]});
  // Four tokens in a row would be long enough for a text run, but each has an origin and is sent
  // by number.
  EXPECT_EQ(records(encoded(out, in.trees)), "T(x y z w) S0 S1 S2 S3");
}

// ---- Streaming -------------------------------------------------------------------------------------

// An output long enough to be cut anywhere, holding what decides the runs: text, splices, joint
// characters before a splice, lifetimes, lone quotes and slashes, invisible groups, groups with an
// input span or an input token inside, derived spans, and the printed runs of templates with holes.
TokenStream varied_output(const Inputs& in) {
  // The spans here name input trees 0 to 2, so `in` must hold at least three trees.
  const Ident user("x", Span::input(0));
  const Ident name("f", Span::call_site());
  TokenStream joint_lt{Punct('<', Spacing::Joint)};
  TokenStream lone_quote{Punct('\'', Spacing::Alone)};
  TokenStream slashes{Punct('/', Spacing::Joint), Punct('/', Spacing::Alone)};
  TokenStream derived{Ident("d", Span::call_site().located_at(Span::input(1))),
                      Ident("e", Span::mixed_site().located_at(Span::input(2)))};
  TokenStream piece = concat({
      call_site("a b c d"), in.streams[0], call_site("e f"), joint_lt, in.streams[0], call_site("&'a str , g"),
      lone_quote, call_site("h i"), slashes, call_site("j k l"), TokenStream{none_group(call_site("1 + 2 + 3"))},
      TokenStream{Group(Delimiter::Brace, call_site("m n o p"), Span::input(0))}, derived,
      TokenStream{Group(Delimiter::Parenthesis, concat({call_site("q , r ,"), in.streams[0]}))},
      quote("pub fn #name(a: u32) -> u32 { let y = &#user; y + 1 } impl<'a> T<'a> for #name {}",
            {{"name", name}, {"user", user}}),
      call_site("s t u v"), joint_lt, lone_quote});
  // The piece is repeated so that the second half uses derived spans which the first has already
  // put in the table; their handles have to stay the same across a drain. The last two tokens are
  // too few for a run.
  return concat({piece, piece, call_site("w z")});
}

// Copies the bytes into a vector that gtest can compare and print.
Bytes bytes_of(OwnedBytes owned) { return Bytes(owned.data(), owned.data() + owned.size()); }

// Written tree by tree with a drain after each, so that every place in the output may end a front.
TEST_F(Bridge, OutputDrainedAsItIsWrittenIsTheSameBytes) {
  const Inputs in = inputs({"a b c d"});
  const TokenStream whole = varied_output(in);
  const Bytes expected = encode_output(whole, in.trees);
  // Small thresholds cut the output in many different places. 1000 is more than the trees it
  // holds, so nothing is drained and `finish` encodes the whole.
  for (size_t drain_at : {1, 2, 3, 5, 8, 13, 1000}) {
    StreamingOutput output(in.trees, drain_at);
    TokenStream out;
    {
      // Marks `out` as the stream to drain for the length of this scope, which closes before
      // `finish` is called.
      const OutputDrain drain(out);
      for (const TokenTree& t : whole) {
        out.push(t);
        drain_output(out);
      }
    }
    if (drain_at < 100) {
      // Proves that draining took place; without it the byte comparison below would also pass if
      // `drain_output` did nothing.
      EXPECT_LT(out.size(), whole.size() / 2) << drain_at;
    }
    EXPECT_EQ(bytes_of(output.finish(out)), expected) << "drained at " << drain_at << " trees";
  }
}

TEST_F(Bridge, OnlyTheMarkedStreamOfAnOpenStreamingOutputDrains) {
  const Inputs in = inputs({"a b c d"});
  const TokenStream whole = varied_output(in);
  TokenStream out = whole;
  drain_output(out);  // no streaming output open
  EXPECT_EQ(out.size(), whole.size());
  StreamingOutput output(in.trees, 1);
  drain_output(out);  // open, but no stream marked
  EXPECT_EQ(out.size(), whole.size());
  TokenStream marked;
  const OutputDrain drain(marked);
  {
    const OutputDrain nested(out);  // one stream per output: the first keeps the mark
    drain_output(out);
    EXPECT_EQ(out.size(), whole.size());
  }
  // The mark belongs to the stream object and not to its contents, so trees assigned after marking
  // are drained too.
  marked = whole;
  drain_output(marked);
  // With a threshold of 1 some trees must have left the stream.
  EXPECT_LT(marked.size(), whole.size());
  // The front that `whole` shares with `marked` stays whole.
  EXPECT_EQ(bytes_of(encode_output_owned(whole, in.trees)), encode_output(varied_output(in), in.trees));
}

// An entry that fails after its front was drained returns another output; an error of encoding met
// while draining comes out of `finish`, with the message that encoding the whole would give.
TEST_F(Bridge, DrainedFrontIsForgottenOnFailureAndItsEncodingErrorRaisedAtTheEnd) {
  const Inputs in = inputs({"a b c d"});
  const TokenStream whole = varied_output(in);
  // The failed output ends with a derived span that the other one has too: its handle is the
  // other's own.
  const TokenStream late{Ident("late", Span::call_site().located_at(Span::input(1)))};
  const TokenStream other = concat({call_site("::core::compile_error! { \"failed\" }"), late});
  {
    StreamingOutput output(in.trees, 1);
    TokenStream out;
    try {
      const OutputDrain drain(out);
      out = concat({whole, late});
      drain_output(out);
      // Everything must be gone, the derived span of `late` included. If trees remained, the
      // failure below would not test the discarding of what was already encoded.
      ASSERT_TRUE(out.empty());
      // Unwinding ends the drain scope before the handler runs, as it does when an entry fails
      // halfway.
      throw std::runtime_error("the entry failed");
    } catch (const std::runtime_error&) {
    }
    // `finish` receives a stream other than the drained one. The bytes must equal a fresh
    // encoding, so neither records nor derived-span handles of the abandoned front may remain.
    EXPECT_EQ(bytes_of(output.finish(other)), encode_output(other, in.trees));
  }
  // The last input tree is named by an output of an invocation with one tree fewer.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // With one tree fewer allowed, the splice of the last tree `d`, number 3, is out of range.
  // Encoding the whole at once gives the message to compare with.
  const std::string expected = message([&] { encode_output(whole, in.trees - 1); });
  // Guards against two runs that both report "no error" and so agree by accident.
  ASSERT_NE(expected, "no error");
  StreamingOutput output(in.trees - 1, 1);
  TokenStream out;
  {
    const OutputDrain drain(out);
    for (const TokenTree& t : whole) {
      out.push(t);
      // This call stands outside `message`, so an exception from it would fail the test: the error
      // has to be held back until `finish`.
      drain_output(out);
    }
  }
  EXPECT_EQ(message([&] { output.finish(out); }), expected);
}

// ---- Derived spans ---------------------------------------------------------------------------------

TEST_F(Bridge, DerivedSpanTableHoldsEachUsedPairOnce) {
  // Table entries are made in order of first use. `a`, `b` and `g` share the pair (call site,
  // input 0) and so the handle 3. `d` has the same tree for both halves and becomes the plain
  // input handle 2 + 2 * 2 = 6. `e` and `f` need entries of their own, which with `c` makes four.
  TokenStream out{
      Ident("a", Span::call_site().located_at(Span::input(0))),
      Ident("b", Span::call_site().located_at(Span::input(0))),   // a second table entry, same pair
      Ident("c", Span::mixed_site().located_at(Span::input(1))),
      Ident("d", Span::input(2).located_at(Span::input(2))),      // no derivation at all
      Ident("e", Span::input(2).located_at(Span::lexed("t.rs", 3, 4))),
      Ident("f", Span::input(3).resolved_at(Span::mixed_site())),
      Ident("g", Span::call_site().located_at(Span::input(0))),
  };
  // Made but not used by a token, so it must not appear in the table of the buffer.
  Span unused = Span::call_site().located_at(Span::input(5));
  (void)unused;
  Output o = encoded(out);
  ASSERT_EQ(o.derived.size(), 4u);
  // Both halves are themselves handles: 0 is the call site, and the location 2 is input tree 0.
  EXPECT_EQ(o.derived[0].resolution, 0u);
  EXPECT_EQ(o.derived[0].location, 2u);
  EXPECT_EQ(o.derived[1].resolution, 1u);
  EXPECT_EQ(o.derived[1].location, 4u);
  EXPECT_EQ(o.derived[2].resolution, 6u);   // lexed location: call site
  EXPECT_EQ(o.derived[2].location, 0u);
  EXPECT_EQ(o.derived[3].resolution, 1u);
  EXPECT_EQ(o.derived[3].location, 8u);
  EXPECT_EQ(records(o), "I(a)@3 I(b)@3 I(c)@5 I(d)@6 I(e)@7 I(f)@9 I(g)@3");
  EXPECT_EQ(dump(rebuild_output(o, {})),
            "a@call_site@input#0 b@call_site@input#0 c@mixed_site@input#1 d@input#2 e@input#2@call_site "
            "f@mixed_site@input#3 g@call_site@input#0");
}

// ---- Malformed buffers -----------------------------------------------------------------------------

struct Malformed {
  const char* name;
  Bytes bytes;
  const char* message;  // part of the error
};

std::string decode_error(const std::function<void()>& f) {
  try {
    f();
  } catch (const DecodeError& e) {
    // Only a `DecodeError` is turned into text. Another exception escapes and fails the test, so
    // rejection in the wrong way does not pass.
    return e.what();
  }
  return "(accepted)";
}

TEST_F(Bridge, MalformedInputIsRejected) {
  // A header for one stream, then one more opening parenthesis than the depth limit and an end
  // tag. Groups past the limit are still read for structure, so the unclosed group has to be
  // reported.
  Bytes deep{1, 0, 1};
  deep.insert(deep.end(), kMaxDepth + 1, 0x06);
  deep.push_back(0x00);
  // A buffer holds the version, the entry id, the number of streams and then the records of each
  // stream up to a zero tag. In the row "string past the end", the identifier claims 5 bytes where
  // 2 are left. Ids and lengths are varints, and an encoding longer than needed is refused.
  const Malformed cases[] = {
      {"empty", {}, "truncated buffer, expected format version at byte 0"},
      {"wrong version", {2, 0, 1, 0}, "bridge format version 2, expected 1"},
      {"no entry", {1}, "expected entry id"},
      {"no streams", {1, 0, 0}, "stream count 0"},
      {"three streams", {1, 0, 3, 0, 0, 0}, "stream count 3"},
      {"missing end", {1, 0, 1}, "truncated buffer, expected record tag at byte 3"},
      {"second stream missing", {1, 0, 2, 0}, "expected record tag at byte 4"},
      {"unknown tag", {1, 0, 1, 0x42}, "invalid input record tag 66"},
      {"splice in input", {1, 0, 1, 0x0B, 0}, "invalid input record tag 11"},
      {"text in input", {1, 0, 1, 0x0C, 0}, "invalid input record tag 12"},
      {"overlong varint", {1, 0x80, 0x00, 1, 0}, "overlong varint for entry id"},
      {"oversized varint", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0}, "oversized varint for entry id"},
      {"unterminated varint", {1, 0x80}, "truncated buffer, expected entry id"},
      {"string past the end", {1, 0, 1, 0x01, 5, 'a', 'b'}, "length 5 of identifier past the end"},
      {"huge string length", {1, 0, 1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "past the end"},
      {"invalid UTF-8", {1, 0, 1, 0x05, 2, 0xC3, 0x28, 0}, "invalid UTF-8 in literal"},
      // An identifier's UTF-8 is checked after its validity, but reported as before, where it starts.
      {"invalid UTF-8 in an identifier", {1, 0, 1, 0x01, 2, 'a', 0xC3, 0}, "invalid UTF-8 in identifier at byte 5"},
      {"invalid UTF-8 in a raw identifier", {1, 0, 1, 0x02, 1, 0x80, 0}, "invalid UTF-8 in identifier at byte 5"},
      {"invalid identifier", {1, 0, 1, 0x01, 2, '1', 'a', 0}, "invalid identifier `1a`"},
      {"empty identifier", {1, 0, 1, 0x01, 0, 0}, "invalid identifier ``"},
      {"raw `self`", {1, 0, 1, 0x02, 4, 's', 'e', 'l', 'f', 0}, "invalid raw identifier `self`"},
      {"raw `$crate`", {1, 0, 1, 0x02, 6, '$', 'c', 'r', 'a', 't', 'e', 0}, "invalid raw identifier"},
      {"letter as punctuation", {1, 0, 1, 0x03, 'a', 0}, "invalid punctuation character 97"},
      {"NUL as punctuation", {1, 0, 1, 0x04, 0, 0}, "invalid punctuation character 0"},
      {"punctuation cut off", {1, 0, 1, 0x03}, "expected punctuation character"},
      {"empty literal", {1, 0, 1, 0x05, 0, 0}, "empty literal"},
      {"close without open", {1, 0, 1, 0x0A, 0}, "group close without an open group at byte 4"},
      {"end inside a group", {1, 0, 1, 0x06, 0}, "end of stream inside an open group"},
      {"unclosed at the end", {1, 0, 1, 0x07, 0x09, 0x0A}, "expected record tag"},
      {"trailing bytes", {1, 0, 1, 0, 0}, "trailing bytes after the last stream"},
      {"end inside a group past the depth limit", deep, "end of stream inside an open group"},
  };
  for (const Malformed& c : cases) {
    std::string err = decode_error([&] { decode_input(c.bytes); });
    // The expected text may be just a part of the error, so rows need the byte position only where
    // it matters.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
  }
}

TEST_F(Bridge, MalformedOutputIsRejected) {
  // With three input trees the handles 2, 4 and 6 are valid. Handle 8 gives (8 - 2) / 2 = 3 and 22
  // gives 10, both out of range. Handle 5 is derived span (5 - 3) / 2 = 1, which a table of one
  // entry lacks. Inside the table an odd handle of 3 or more is refused, so a derived span cannot
  // refer to another one.
  const Malformed cases[] = {
      {"empty", {}, "expected format version"},
      {"wrong version", {0, 0, 0, 0}, "bridge format version 0"},
      {"no status", {1}, "expected status"},
      {"bad status", {1, 2}, "invalid status 2"},
      {"abort cut off", {1, 1, 3, 'a'}, "of abort message past the end"},
      {"bytes after abort", {1, 1, 1, 'a', 0}, "trailing bytes after the abort message"},
      {"no derived count", {1, 0}, "expected derived-span count"},
      {"derived count too large", {1, 0, 0xFF, 0xFF, 0x03, 0}, "derived-span count 65535 past the end"},
      {"derived inside the table", {1, 0, 1, 3, 0, 0}, "derived span 3 inside the derived-span table"},
      {"table names a missing input", {1, 0, 1, 0, 22, 0}, "input span 10 out of range"},
      {"input span out of range", {1, 0, 0, 0x01, 8, 1, 'a', 0}, "input span 3 out of range"},
      {"derived span out of range", {1, 0, 1, 0, 2, 0x01, 5, 1, 'a', 0}, "derived span 1 out of range"},
      {"splice out of range", {1, 0, 0, 0x0B, 3, 0}, "splice of input tree 3 out of range"},
      {"invalid identifier", {1, 0, 0, 0x01, 0, 1, '-', 0}, "invalid identifier `-`"},
      {"`$crate` cannot be made", {1, 0, 0, 0x01, 0, 6, '$', 'c', 'r', 'a', 't', 'e', 0}, "invalid identifier"},
      {"bad punctuation", {1, 0, 0, 0x03, 0, '(', 0}, "invalid punctuation character 40"},
      {"empty literal", {1, 0, 0, 0x05, 0, 0, 0}, "empty literal"},
      {"text cut off", {1, 0, 0, 0x0C, 9, 'a'}, "of text run past the end"},
      {"close without open", {1, 0, 0, 0x0A, 0}, "group close without an open group"},
      {"end inside a group", {1, 0, 0, 0x08, 0, 0}, "end of output inside an open group"},
      {"missing end", {1, 0, 0}, "expected record tag"},
      {"bytes after end", {1, 0, 0, 0, 7}, "trailing bytes after the end of output"},
      {"unknown tag", {1, 0, 0, 0x0D}, "invalid output record tag 13"},
  };
  for (const Malformed& c : cases) {
    std::string err = decode_error([&] { decode_output(c.bytes, /*input_trees=*/3); });
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
  }
}

// `depth` parentheses, each the only tree of the one around it, around `inner`.
TokenStream nested(size_t depth, TokenStream inner = TokenStream{Ident("z", Span::call_site())}) {
  // The stream built so far is moved into the next group at each step, so deep nesting costs no
  // repeated copies of the levels inside.
  for (size_t i = 0; i < depth; ++i) inner = TokenStream{Group(Delimiter::Parenthesis, std::move(inner))};
  return inner;
}

// A group past the depth limit is not built: it and its trees are read (and counted) but left out,
// and the first one is named, wherever it stands.
TEST_F(Bridge, InputNestedPastTheLimitIsLeftOutAndItsFirstGroupNamed) {
  struct Case {
    const char* name;
    std::vector<TokenStream> streams;
    std::vector<TokenStream> kept;
    std::optional<uint32_t> too_deep;  // pre-order index
  };
  const TokenStream a = lex("a");
  const TokenStream past = nested(kMaxDepth + 1);
  // What remains of `past` after decoding: the groups up to the limit, with the innermost one
  // empty because the group inside it was left out.
  const TokenStream cut = nested(kMaxDepth, {});
  // Indexes count from 0, so in a single chain the groups 0 to `kMaxDepth` - 1 are kept and the
  // first one too deep is number `kMaxDepth`. In the row with siblings, two `a` tokens come before
  // the chain, which moves it to 2 + `kMaxDepth`.
  const Case cases[] = {
      {"at the limit", {nested(kMaxDepth)}, {nested(kMaxDepth)}, std::nullopt},
      {"one past", {past}, {cut}, kMaxDepth},
      {"in the second stream, after a sibling", {a, concat({a, past})}, {a, concat({a, cut})}, 2 + kMaxDepth},
      {"twice, the first named", {concat({past, a, nested(kMaxDepth + 3)})}, {concat({cut, a, cut})}, kMaxDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Inputs in = decode_input(encode_input(0, c.streams));
    EXPECT_EQ(in.too_deep, c.too_deep);
    // The trees left out are counted as well, so the numbers of the trees after them still agree
    // with those of the sender.
    EXPECT_EQ(in.trees, preorder_trees(c.streams).size());
    EXPECT_EQ(in.streams, c.kept);
  }
  EXPECT_EQ(nesting_error(7).text(), "delimiters nested too deeply (more than 2048 levels)");
  EXPECT_EQ(nesting_error(7).span(), Span::input(7));
}

// Every prefix of a valid buffer is truncated, and must be rejected as such.
TEST_F(Bridge, EveryTruncationIsRejected) {
  Inputs in = inputs({"#[a] fn f<'a>(x: &'a str) -> u8 { b\"x\"[0] }"});
  Bytes input = encode_input(1, in.streams);
  // Mixes splices, a text run and a derived span, so the cuts fall inside the span table and
  // inside several kinds of record.
  TokenStream out = concat({in.streams[0], call_site("const X: u8 = 1;"),
                            TokenStream{Ident("y", Span::call_site().located_at(Span::input(2)))}});
  Bytes output = encode_output(out, in.trees);
  // The loop stops one byte short of the full length, since the complete buffer is valid.
  for (size_t n = 0; n < input.size(); ++n) {
    EXPECT_THROW(decode_input(std::span(input.data(), n)), DecodeError) << n;
  }
  for (size_t n = 0; n < output.size(); ++n) {
    EXPECT_THROW(decode_output(std::span(output.data(), n), in.trees), DecodeError) << n;
  }
}

// ---- C entry points --------------------------------------------------------------------------------

TokenStream echo(std::span<const TokenStream> streams) {
  TokenStream out;
  // The trees are passed on with their origins, so the output consists of splices.
  for (const auto& s : streams) out.extend(s);
  return out;
}

TokenStream throws_abort(std::span<const TokenStream>) { throw Abort("`x` is not supported"); }
TokenStream throws_error(std::span<const TokenStream> streams) {
  // Points at the first tree of the last stream, which therefore must not be empty.
  throw Error(streams.back()[0].span(), "expected identifier");
}
TokenStream throws_runtime(std::span<const TokenStream>) { throw std::runtime_error("boom"); }
TokenStream throws_bad_alloc(std::span<const TokenStream>) { throw std::bad_alloc(); }
// Not derived from `std::exception`, so it tests the handler of last resort.
TokenStream throws_int(std::span<const TokenStream>) { throw 42; }
TokenStream counts_spans(std::span<const TokenStream>) {
  // Reports the size of the span table as the entry finds it, for the test that fills the table
  // beforehand.
  return TokenStream{Literal::uint_unsuffixed(span_table_size())};
}

// The third field is the number of streams an entry takes, with 0 for no check: `echo` is called
// with two streams below and the others with one. Id 9 is left out so that a test can ask for an
// unknown entry.
const support::ffi::Entry kTable[] = {
    {1, "echo", 0, &echo},
    {2, "abort", 0, &throws_abort},
    {3, "error", 0, &throws_error},
    {4, "runtime", 0, &throws_runtime},
    {5, "bad_alloc", 0, &throws_bad_alloc},
    {6, "int", 0, &throws_int},
    {7, "pair", 2, &echo},
    {8, "spans", 0, &counts_spans},
};

struct Ran {
  int status;
  Output output;
};

Ran run(const Bytes& input, uint32_t input_trees = 100) {
  KorvexBuffer buf{nullptr, 0};
  int status = support::ffi::run_entry(input.data(), input.size(), &buf, kTable);
  // Decoded while the buffer still exists; callers read the result after it has been freed.
  Output o = decode_output(std::span(buf.data, buf.len), input_trees);
  korvex_free_buffer(&buf);
  // Freeing also clears the pointer, so the caller's struct does not keep an address that is no
  // longer valid.
  EXPECT_EQ(buf.data, nullptr);
  return {status, std::move(o)};
}

Bytes call(uint32_t entry, std::initializer_list<std::string_view> sources) {
  std::vector<TokenStream> streams;
  for (auto s : sources) streams.push_back(lex(s));
  // Builds the input bytes only. The spans and origins appear when the entry point decodes them.
  return encode_input(entry, streams);
}

TEST_F(Bridge, EntryPointsTurnEveryFailureIntoAnOutput) {
  struct Case {
    const char* name;
    Bytes input;
    bool ok;
    const char* result;  // records, or the abort message
  };
  // A syntax error is a successful output that holds a `compile_error!` call: its name and braces
  // have the span of the offending token, here tree 0 with handle 2. The other failures come back
  // as an abort message.
  const Case cases[] = {
      {"ok output", call(1, {"a", "b"}), true, "S0 S1"},
      {"abort", call(2, {"x"}), false, "`x` is not supported"},
      {"syntax error becomes compile_error", call(3, {"x y"}), true, "I(compile_error)@2 P(!)@0 O{@2 L(\"expected identifier\")@0 )"},
      {"std::exception", call(4, {"x"}), false, "internal error: boom"},
      {"std::bad_alloc", call(5, {"x"}), false, "internal error: out of memory"},
      {"anything else", call(6, {"x"}), false, "internal error: unknown exception"},
      {"unknown entry", call(9, {"x"}), false, "internal error: unknown macro entry id 9"},
      {"wrong stream count", call(7, {"x"}), false, "internal error: `pair` takes 2 token streams, got 1"},
      {"malformed input", Bytes{1, 1, 1, 0x0A}, false,
       "internal error: malformed bridge input: group close without an open group at byte 4"},
  };
  for (const Case& c : cases) {
    Ran r = run(c.input);
    // The status is 0 for failures too, because they are reported inside the output buffer.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.output.ok, c.ok) << c.name;
    EXPECT_EQ(c.ok ? records(r.output) : r.output.abort_message, c.result) << c.name;
  }
}

TEST_F(Bridge, EntryPointResetsTheSpanTableFirst) {
  // Leaves ten stale entries in the table. The expected 0 shows that they are cleared before the
  // entry runs, and that decoding the input adds none.
  for (int i = 0; i < 10; ++i) (void)Span::lexed("t.rs", 1, 1);
  Ran r = run(call(8, {"x"}));
  EXPECT_EQ(records(r.output), "L(0)@0");
}

TEST_F(Bridge, ProductEntriesReachTheirDrivers) {
  // An item that does not parse is reported by each attribute entry as `compile_error!` output; a call
  // with the wrong number of streams never reaches a driver.
  const std::pair<uint32_t, size_t> entries[] = {
      {KORVEX_ENTRY_KORVEX, 2}, {KORVEX_ENTRY_CLASS_MARKER, 2}, {KORVEX_ENTRY_KORVEXED_STRUCT, 1}};
  for (auto [id, streams] : entries) {
    // The two-stream entries get an empty argument stream first, so the error has to come from the
    // item, where a number stands in place of a name.
    Bytes input = streams == 2 ? call(id, {"", "fn 1() {}"}) : call(id, {"struct 1;"});
    KorvexBuffer buf{nullptr, 0};
    ASSERT_EQ(korvex_expand(input.data(), input.size(), &buf), 0);
    Output o = decode_output(std::span(buf.data, buf.len), 100);
    korvex_free_buffer(&buf);
    ASSERT_TRUE(o.ok) << id << ": " << o.abort_message;
    // "I(compile_error)" is 16 characters long, so the comparison stops before the span handle and
    // leaves the position open.
    EXPECT_EQ(records(o).substr(0, 16), "I(compile_error)") << id;
  }
  Bytes one = call(KORVEX_ENTRY_KORVEX, {"fn f() {}"});
  KorvexBuffer buf{nullptr, 0};
  ASSERT_EQ(korvex_expand(one.data(), one.size(), &buf), 0);
  Output o = decode_output(std::span(buf.data, buf.len), 100);
  korvex_free_buffer(&buf);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.abort_message, "internal error: `korvex` takes 2 token streams, got 1");
}

// Input nested past the bridge's limit is refused by every product entry, before its driver runs, as
// one `compile_error!` at the first group too deep (`link_to!` inside its `String::clone(..)`); at the
// limit the driver runs and answers with its own spanned error. Neither is an internal error, and
// building, walking and dropping trees this deep must not exhaust the stack (also under the
// sanitizers).
TEST_F(Bridge, ProductEntriesRefuseInputNestedPastTheLimitAtItsFirstGroup) {
  struct Case {
    const char* name;
    uint32_t entry;
    std::vector<std::string_view> streams;  // the nested groups go in place of `@`
    uint32_t first_group;                   // pre-order index of the outermost nested group
    std::string_view at_limit;              // the driver's error at depth kMaxDepth, and its tree
    uint32_t at_limit_tree;
  };
  // Indexes run on across the streams: in `pub struct S @;` the group follows three tokens and is
  // tree 3. The recursion-limit errors name trees 131 and 130, each 128 levels below the outermost
  // group (3 + 128 and 2 + 128).
  const Case cases[] = {
      {"attribute argument", KORVEX_ENTRY_KORVEX, {"js_name = @", "pub fn f() {}"}, 2, "expected an identifier", 2},
      {"item", KORVEX_ENTRY_KORVEX, {"", "pub struct S @;"}, 3, "recursion limit reached", 131},
      {"link_to! input", KORVEX_ENTRY_LINK_TO, {"module = @"}, 2, "expected an identifier", 2},
      {"class marker argument", KORVEX_ENTRY_CLASS_MARKER, {"@", "fn f() {}"}, 0, "expected identifier", 0},
      {"derived struct", KORVEX_ENTRY_KORVEXED_STRUCT, {"struct S @;"}, 2, "recursion limit reached", 130},
  };
  for (const Case& c : cases) {
    // The two depths lie on either side of the limit, so the same input shows the driver's own
    // error first and the refusal second.
    for (size_t depth : {kMaxDepth, kMaxDepth + 1}) {
      SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
      std::vector<TokenStream> streams;
      for (std::string_view text : c.streams) {
        // The text is cut at `@` and the nested groups are put between the two halves. A stream
        // without the mark is lexed as it is.
        const size_t at = text.find('@');
        streams.push_back(at == std::string_view::npos
                              ? lex(text)
                              : concat({lex(text.substr(0, at)), nested(depth), lex(text.substr(at + 1))}));
      }
      const Bytes input = encode_input(c.entry, streams);
      KorvexBuffer buf{nullptr, 0};
      ASSERT_EQ(korvex_expand(input.data(), input.size(), &buf), 0);
      // The inputs hold thousands of trees, so the usual count of 100 would reject valid handles;
      // the maximum lets them through.
      const Output o = decode_output(std::span(buf.data, buf.len), UINT32_MAX);
      korvex_free_buffer(&buf);
      ASSERT_TRUE(o.ok) << o.abort_message;
      const bool past = depth > kMaxDepth;
      // Turns a tree index into its handle. For the first row past the limit it is 2 + 2 * (2 +
      // 2048) = 4102; for the item row at the limit it is 2 + 2 * 131 = 264.
      const std::string at = "@" + std::to_string(2 + 2 * (past ? c.first_group + kMaxDepth : c.at_limit_tree));
      const std::string message(past ? "delimiters nested too deeply (more than 2048 levels)" : c.at_limit);
      std::string error = "I(compile_error)" + at + " P(!)@0 O{" + at + " L(\"" + message + "\")@0 )";
      // This entry returns an expression, so its error sits one group deeper, as the argument of
      // the call.
      if (c.entry == KORVEX_ENTRY_LINK_TO) error = "T(String :: clone) O(@0 " + error + " )";
      EXPECT_EQ(records(o), error);
    }
  }
}

}  // namespace
}  // namespace syntax::bridge
