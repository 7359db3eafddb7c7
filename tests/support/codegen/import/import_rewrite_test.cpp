// Tests of the argument and return shapes of imported functions (groups, `Result` errors, spreadable
// sequences, callback trait objects, `Fn` signatures) and of the `slice_to_array` rewrite.
#include "support/codegen/import/import_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/codegen/import/import_glue_fixture.h"

namespace {

using codegen::testing::parse_text;
using codegen::testing::squash;
using codegen::testing::squashed;

// Parses Rust source text into a type and returns it by value, so a test that keeps a pointer into
// the tree binds the result to a local first.
syntax::Type ty(std::string_view text) { return parse_text<syntax::Type>(text); }
// Prints the type back as tokens and strips the blanks, so two types compare by spelling: `&'a
// [u8]` reads as `&'a[u8]`. Expected texts with blanks in them have to go through `squash` before
// the comparison.
std::string text(const syntax::Type& t) { return squashed(syntax::to_token_stream(t)); }

// Wraps a type in a group node. A group has no characters of its own in source text, and
// parentheses parse to a different node, so the wrapper is built by hand instead of through `ty`.
syntax::Type grouped(syntax::Type inner) { return syntax::Type{syntax::TypeGroup{{}, std::move(inner)}}; }

const syntax::Path korvex = parse_text<syntax::Path>("korvex");

TEST(ImportRewriteShapes, GetTyAndResultError) {
  // Two levels, because unwrapping just one would still leave a group here and not the path.
  const syntax::Type twice = grouped(grouped(ty("u32")));
  EXPECT_TRUE(syntax::holds_alternative<syntax::TypePath>(codegen::get_ty(twice).value));
  const syntax::Type paren = ty("(u32)");
  // Comparing addresses shows two things: parentheses are not unwrapped, and the result refers to
  // the argument itself instead of a copy.
  EXPECT_EQ(&codegen::get_ty(paren), &paren);

  struct Case {
    std::string_view ty;
    std::string_view err;  // empty: none
  };
  // The name of the last path segment plays no part: `Either<u8, Vec<u8>>` yields its second
  // argument just as `Result` does. There is no error type when the second argument is absent, a
  // lifetime or a binding such as `N = 3`, nor when the type is a reference or a path with a
  // qualified self.
  for (const Case& c : std::vector<Case>{
           {"Result<u32, Error>", "Error"},
           {"io::Result<u32, io::Error>", "io::Error"},
           {"Either<u8, Vec<u8>>", "Vec<u8>"},
           {"Result<u32>", ""},
           {"<X as Tr>::Result<u32, E>", ""},
           {"Result<u32, 'a>", ""},
           {"&Result<u32, E>", ""},
           {"Result<u32, N = 3>", ""},
       }) {
    // The type gets a name because `err` is a pointer that is read on the next lines.
    const syntax::Type t = ty(c.ty);
    const syntax::Type* err = codegen::result_err_ty(t);
    EXPECT_EQ(err ? text(*err) : "", squash(c.err)) << c.ty;
  }
  // A group around the whole type is looked through, unlike the reference in the table above.
  const syntax::Type in_group = grouped(ty("Result<(), JsValue>"));
  ASSERT_NE(codegen::result_err_ty(in_group), nullptr);
}

TEST(ImportRewriteShapes, SpreadableSequences) {
  // The decision rests on spelling alone. A bare `Vec` counts without arguments, while `Box` needs
  // a slice as its argument. References and parentheses are peeled off repeatedly: `&(&[u8])` goes
  // through a reference, a parenthesis and another reference before it reaches the slice.
  for (std::string_view yes : {"[u8; 4]", "&[T]", "&mut Vec<T>", "(Vec<T>)", "Box<[T]>", "Vec", "std::vec::Vec<u8>",
                               "&(&[u8])"}) {
    EXPECT_TRUE(codegen::is_spreadable_sequence(ty(yes))) << yes;
  }
  // A wrapper other than a reference or parenthesis ends the search, so the `Vec` inside `Option`
  // and the slice behind a raw pointer do not count. `Box<T>` fails because `T` is not a slice.
  for (std::string_view no : {"Box<T>", "Option<Vec<T>>", "(T, T)", "*const [T]", "<X as Tr>::Vec", "Box"}) {
    EXPECT_FALSE(codegen::is_spreadable_sequence(ty(no))) << no;
  }
}

// `&referent` / `&mut referent` built around a parsed type: the parser, like the compiler, takes no
// `+` right after `&dyn`, but a reference to a whole bound list reaches us through macro fragments.
syntax::Type reference_to(bool mutable_, syntax::Type referent) {
  std::optional<syntax::Token<syntax::Tok::Mut>> mut_token;
  // The presence of the token is what makes the reference mutable; an empty optional means `&`.
  if (mutable_) mut_token.emplace();
  return syntax::Type{syntax::TypeReference{{}, std::nullopt, mut_token, std::move(referent)}};
}

TEST(ImportRewriteShapes, RawFnTraitObjects) {
  struct Case {
    bool mut_ref;
    std::string_view referent;
    bool matches;
    size_t bounds;
  };
  // The trait has to agree with the reference: `Fn` behind `&`, `FnMut` behind `&mut`. The swapped
  // pairs and `FnOnce` give no match. The trait may stand anywhere in the list, and `bounds`
  // counts the whole list, lifetimes included, so `dyn 'a + Fn() -> u8` has two.
  for (const Case& c : std::vector<Case>{
           {false, "dyn Fn(u32)", true, 1},
           {true, "dyn FnMut() + Send", true, 2},
           {false, "dyn Send + Fn()", true, 2},
           {false, "dyn std::ops::Fn()", true, 1},
           {false, "dyn 'a + Fn() -> u8", true, 2},
           {false, "(dyn Fn())", false, 0},
           {false, "dyn FnOnce()", false, 0},
           {false, "dyn FnMut()", false, 0},
           {true, "dyn Fn()", false, 0},
           {false, "Box<dyn Fn()>", false, 0},
       }) {
    const syntax::Type t = reference_to(c.mut_ref, ty(c.referent));
    const auto found = codegen::detect_raw_fn_trait_obj(t);
    // A fatal check, since the lines below read through `found` whenever a match is expected.
    ASSERT_EQ(found.has_value(), c.matches) << c.referent;
    if (!found) continue;
    EXPECT_EQ(found->first, c.mut_ref) << c.referent;
    EXPECT_EQ(found->second->size(), c.bounds) << c.referent;
  }
  // With a single bound there is no `+`, so this reference can be parsed from text directly.
  EXPECT_TRUE(codegen::detect_raw_fn_trait_obj(ty("&'a mut dyn FnMut(u8)")).has_value());
  // Only the referent is looked through groups, not the reference itself.
  EXPECT_FALSE(codegen::detect_raw_fn_trait_obj(grouped(ty("&dyn Fn()"))).has_value());
  EXPECT_TRUE(codegen::detect_raw_fn_trait_obj(reference_to(false, grouped(ty("dyn Fn()")))).has_value());
}

TEST(ImportRewriteShapes, FnTraitBoundSignatures) {
  // The `auto` return type drops the reference, so the bounds are copied out before the temporary
  // type they belong to is destroyed.
  auto bounds = [](std::string_view text) { return syntax::get<syntax::TypeTraitObject>(ty(text).value).bounds; };
  struct Case {
    std::string_view ty;
    std::string sig;  // inputs;…|output|binder, or empty for none
  };
  // A bound is recognised by its parenthesised arguments and not by its trait name, which is why
  // `Callback(u8)` has a signature and `Send` has none. A missing return type becomes `()`.
  for (const Case& c : std::vector<Case>{
           {"dyn Fn(u32, &str) -> bool", "u32;&str;|bool|0"},
           {"dyn for<'a> FnMut(&'a [u8])", "&'a[u8];|()|1"},
           {"dyn Send + FnOnce() -> u8", "|u8|0"},
           {"dyn Send", ""},
           {"dyn 'static + Callback(u8)", "u8;|()|0"},
       }) {
    const auto sig = codegen::fn_trait_bound_sig(bounds(c.ty));
    std::string got;
    if (sig) {
      // For `dyn Fn(u32, &str) -> bool` the loop builds `u32;&str;` and the next line adds
      // `|bool|0`. With no inputs the text starts at the bar, as in `|u8|0`.
      for (const syntax::Type& input : sig->inputs) got += text(input) + ";";
      got += "|" + text(sig->output) + "|" + (sig->has_binder ? "1" : "0");
    }
    EXPECT_EQ(got, c.sig) << c.ty;
  }
}

TEST(ImportRewriteSlices, DetectSlices) {
  struct Case {
    std::string_view ty;
    std::string elem;  // empty: none
    bool optional;
    bool mutable_;
  };
  // One `Option` layer is accepted and a second is not. Arrays, `Vec` references and a slice
  // without a reference are no slices here, and a lifetime on the reference changes nothing.
  for (const Case& c : std::vector<Case>{
           {"&[u8]", "u8", false, false},
           {"&'a mut [u8]", "u8", false, true},
           {"Option<&[u8]>", "u8", true, false},
           {"std::option::Option<&mut [u8]>", "u8", true, true},
           {"Option<Option<&[u8]>>", "", false, false},
           {"&Vec<u8>", "", false, false},
           {"&[u8; 4]", "", false, false},
           {"[u8]", "", false, false},
       }) {
    const auto slice = codegen::detect_slice_or_option_slice(ty(c.ty));
    ASSERT_EQ(slice.has_value(), !c.elem.empty()) << c.ty;
    if (!slice) continue;
    EXPECT_EQ(text(slice->elem), c.elem) << c.ty;
    EXPECT_EQ(slice->optional, c.optional) << c.ty;
    EXPECT_EQ(slice->mutable_, c.mutable_) << c.ty;
  }
}

TEST(ImportRewriteSlices, DescribeTypes) {
  auto describe = [](std::string_view t) {
    const auto out = codegen::slice_to_array_describe_ty(korvex, ty(t));
    return out ? text(*out) : std::string();
  };
  EXPECT_EQ(describe("&[f64]"), squash("&korvex::__rt::alloc::vec::Vec<f64>"));
  // Mutability is lost in the description: a mutable slice is described as a shared reference to a
  // `Vec`.
  EXPECT_EQ(describe("&mut [f64]"), squash("&korvex::__rt::alloc::vec::Vec<f64>"));
  EXPECT_EQ(describe("Option<&[f64]>"),
            squash("korvex::__rt::core::option::Option<&korvex::__rt::alloc::vec::Vec<f64>>"));
  EXPECT_EQ(describe("u32"), "");
}

TEST(ImportRewriteSlices, RewriteOfASliceArgument) {
  const syntax::Ident xs("xs", syntax::Span::call_site());
  const auto plain = codegen::slice_to_array_rewrite(korvex, xs, syntax::to_token_stream(xs), ty("&[u16]"));
  ASSERT_TRUE(plain.has_value());
  // The order of the two statements matters: the first shadows the argument with its `WasmSlice`,
  // and the second splits that new `xs`, not the caller's slice.
  EXPECT_EQ(squashed(plain->statements), squash(R"(
    let xs: korvex::convert::WasmSlice = <u16 as korvex::convert::VectorRefIntoWasmAbi>::slice_into_abi(xs);
    let (xs_1, xs_2, xs_3, xs_4) = <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::split(xs);
  )"));
  std::string params;
  // The position ties each part to its type: `xs_1` takes `Prim1` and so on up to `xs_4`, in the
  // order in which `split` returns them.
  for (const syntax::TokenStream& p : plain->extern_params) params += squashed(p) + ";";
  EXPECT_EQ(params, squash(R"(
    xs_1: <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::Prim1;
    xs_2: <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::Prim2;
    xs_3: <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::Prim3;
    xs_4: <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::Prim4;
  )"));
  std::string names;
  for (const syntax::Ident& n : plain->names) names += std::string(n.text()) + ";";
  EXPECT_EQ(names, "xs_1;xs_2;xs_3;xs_4;");
  EXPECT_EQ(text(plain->describe_ty), squash("&korvex::__rt::alloc::vec::Vec<u16>"));

  // A receiver passes `self` as the value while the split names stay those of the argument.
  const auto optional = codegen::slice_to_array_rewrite(korvex, xs, syntax::quote("self"), ty("Option<&[u16]>"));
  ASSERT_TRUE(optional.has_value());
  // Both arms yield a `WasmSlice`, so an absent slice is split into the same four parts as a
  // present one and the parameter list need not change.
  EXPECT_EQ(squashed(optional->statements), squash(R"(
    let xs: korvex::convert::WasmSlice = match self {
      korvex::__rt::core::option::Option::Some(s) =>
        <u16 as korvex::convert::VectorRefIntoWasmAbi>::slice_into_abi(s),
      korvex::__rt::core::option::Option::None =>
        <u16 as korvex::convert::VectorRefIntoWasmAbi>::slice_none(),
    };
    let (xs_1, xs_2, xs_3, xs_4) = <korvex::convert::WasmSlice as korvex::convert::WasmAbi>::split(xs);
  )"));
  EXPECT_EQ(text(optional->describe_ty),
            squash("korvex::__rt::core::option::Option<&korvex::__rt::alloc::vec::Vec<u16>>"));

  // An owned `Vec` is left alone: the rewrite applies to borrowed slices.
  EXPECT_FALSE(codegen::slice_to_array_rewrite(korvex, xs, syntax::to_token_stream(xs), ty("Vec<u16>")).has_value());
}

}  // namespace
