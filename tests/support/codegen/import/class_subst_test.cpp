// Tests of class substitution (types, projections, lifetimes, predicates), binders that capture a
// substituted lifetime, class-argument shapes, class paths, and the cfg union of class declarations.
#include "support/codegen/import/class_subst.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/import/import.h"
#include "tests/support/codegen/import/import_glue_fixture.h"

namespace {

using codegen::testing::parse_text;
using codegen::testing::squash;
using codegen::testing::squashed;

syntax::Type ty(std::string_view text) { return parse_text<syntax::Type>(text); }
syntax::WherePredicate predicate(std::string_view text) { return parse_text<syntax::WherePredicate>(text); }
// Printed without whitespace, so the tables below can space their expected text freely as long as
// it goes through `squash` too.
std::string text(const syntax::Type& t) { return squashed(syntax::to_token_stream(t)); }
// Identifiers built here carry a call-site span rather than a position in parsed text. They still
// work as map keys for parsed names, because the substitution matches `T` by name and not by where
// it was written.
syntax::Ident id(std::string_view name) { return syntax::Ident(name, syntax::Span::call_site()); }

codegen::ClassTypeMap types(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  codegen::ClassTypeMap out;
  for (const auto& [name, replacement] : entries) out.emplace(id(name), ty(replacement));
  return out;
}

// Both names are given without the apostrophe: `{"a", "x"}` turns `'a` into `'x`.
codegen::ClassLifetimeMap lifetimes(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  codegen::ClassLifetimeMap out;
  for (const auto& [name, replacement] : entries) out.emplace(id(name), syntax::Lifetime(replacement, syntax::Span::call_site()));
  return out;
}

// One pass over types of many shapes. A bare `T` takes the whole replacement and drops arguments
// written on it, so `T<U>` becomes `u8`. A projection such as `T::Assoc` needs a replacement whose
// path can be put in front of it: `Vec<u8>` works, while a reference, a path with a leading `::`
// and a qualified `<X as Trait>::Assoc` fail. `::T` and `a::T` are other names and stay.
TEST(ClassSubstitution, TypesProjectionsAndLifetimes) {
  struct Case {
    std::string_view in;
    std::string_view replacement;  // what `T` becomes
    std::string_view out;          // empty: the substitution fails
  };
  const codegen::ClassLifetimeMap lts = lifetimes({{"a", "x"}});
  // In the `T::Assoc<U>` row the `U` that arrives inside the replacement `Vec<U>` stays, while the
  // `U` written in the source becomes `String`: replacements are not substituted again. The
  // `for<'a>` row shows the binder renamed together with its uses, which keeps the two in
  // agreement.
  for (const Case& c : std::vector<Case>{
           {"Vec<T>", "u32", "Vec<u32>"},
           {"&'a T", "u32", "&'x u32"},
           {"<T as Trait>::Assoc", "u32", "<u32 as Trait>::Assoc"},
           {"<Vec<T> as Trait<T>>::Assoc", "u32", "<Vec<u32> as Trait<u32>>::Assoc"},
           {"T::Assoc", "Vec<u8>", "Vec<u8>::Assoc"},
           {"T::Assoc<U>", "Vec<U>", "Vec<U>::Assoc<String>"},
           {"T::Assoc", "&u8", ""},
           {"T::Assoc", "::std::vec::Vec<u8>", ""},
           {"T::Assoc", "<X as Trait>::Assoc", ""},
           {"::T", "u32", "::T"},
           {"::T<T>", "u32", "::T<u32>"},
           {"a::T", "u32", "a::T"},
           {"T<U>", "u8", "u8"},
           {"fn(T) -> [T; 3]", "u8", "fn(u8) -> [u8; 3]"},
           {"Box<dyn Fn(&'a T) -> T + 'a>", "u8", "Box<dyn Fn(&'x u8) -> u8 + 'x>"},
           {"for<'a> fn(&'a u8)", "u8", "for<'x> fn(&'x u8)"},
       }) {
    codegen::ClassTypeMap map = types({{"T", c.replacement}, {"U", "String"}});
    syntax::Type t = ty(c.in);
    const bool ok = codegen::substitute_class_type(t, map, lts);
    EXPECT_EQ(ok, !c.out.empty()) << c.in;
    // The type is edited in place, so after a failure it may be partly rewritten; its text is
    // compared only on success.
    if (ok) {
      EXPECT_EQ(text(t), squash(c.out)) << c.in;
    }
  }
}

// A failed projection is left as written and the walk continues, so `Vec<U>` after it still
// becomes `Vec<String>`. Callers therefore have to look at the returned flag, since the type alone
// does not show the failure.
TEST(ClassSubstitution, FailureGoesOnWithTheRest) {
  const codegen::ClassTypeMap map = types({{"T", "&u8"}, {"U", "String"}});
  syntax::Type t = ty("(T::Assoc, Vec<U>)");
  EXPECT_FALSE(codegen::substitute_class_type(t, map, {}));
  EXPECT_EQ(text(t), squash("(T::Assoc, Vec<String>)"));
  // The failure flag belongs to one substituter: a new one over the same map starts out unfailed.
  codegen::ClassGenericSubstituter substituter = codegen::class_generic_substituter(map, {});
  EXPECT_FALSE(substituter.failed());
}

TEST(ClassSubstitution, EqualReplacementKeepsItsSpans) {
  // `T` mapped to a type equal to what is written: nothing is copied over it, spans included.
  const codegen::ClassTypeMap map = types({{"T", "T"}});
  syntax::Type t = ty("Vec<T>");
  const syntax::Span before = syntax::get<syntax::TypePath>(t.value).path.segments[0].ident.span();
  // Reaches the span of the inner name in a type shaped like `Vec<T>`: first path segment, its
  // angle-bracketed arguments, the first argument as a type, then that type's first segment.
  auto inner_span = [](const syntax::Type& v) {
    const auto& args = syntax::get<syntax::AngleBracketedGenericArguments>(
        syntax::get<syntax::TypePath>(v.value).path.segments[0].arguments.value);
    const auto& arg = syntax::get<syntax::Box<syntax::Type>>(args.args[0].value);
    return syntax::get<syntax::TypePath>(arg->value).path.segments[0].ident.span();
  };
  const syntax::Span written = inner_span(t);
  // The two spans have to differ beforehand, or the check after the substitution would pass even
  // if the replacement had been copied in.
  ASSERT_NE(written, syntax::get<syntax::TypePath>(map.begin()->second.value).path.segments[0].ident.span());
  EXPECT_TRUE(codegen::substitute_class_type(t, map, {}));
  EXPECT_EQ(inner_span(t), written);
  EXPECT_EQ(syntax::get<syntax::TypePath>(t.value).path.segments[0].ident.span(), before);

  // A different replacement carries its own spans.
  const codegen::ClassTypeMap other = types({{"T", "u8"}});
  syntax::Type u = ty("Vec<T>");
  EXPECT_TRUE(codegen::substitute_class_type(u, other, {}));
  EXPECT_EQ(inner_span(u), syntax::get<syntax::TypePath>(other.begin()->second.value).path.segments[0].ident.span());
}

// Bounded type, bounds and binder are all rewritten. A lifetime without a map entry, like `'b` in
// the second row, stays as it is.
TEST(ClassSubstitution, Predicates) {
  const codegen::ClassTypeMap map = types({{"T", "u32"}});
  const codegen::ClassLifetimeMap lts = lifetimes({{"a", "x"}});
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (const Case& c : std::vector<Case>{
           {"T: Into<Vec<T>> + 'a", "u32: Into<Vec<u32>> + 'x"},
           {"'a: 'b", "'x: 'b"},
           {"for<'a> T: Fn(&'a T)", "for<'x> u32: Fn(&'x u32)"},
           // The trait path itself is never replaced, only the types in its arguments.
           {"X: T<T>", "X: T<u32>"},
       }) {
    syntax::WherePredicate p = predicate(c.in);
    EXPECT_TRUE(codegen::substitute_class_predicate(p, map, lts)) << c.in;
    EXPECT_EQ(squashed(syntax::to_token_stream(p)), squash(c.out)) << c.in;
  }
  // `&u8` is not a path that `::Item` could follow, so the predicate reports failure just as a
  // type does.
  syntax::WherePredicate projected = predicate("T::Item: Clone");
  EXPECT_FALSE(codegen::substitute_class_predicate(projected, types({{"T", "&u8"}}), {}));
}

// A clash can come from three places, each tried alone first: the values of the lifetime map,
// lifetimes inside replacement types, and the function's own lifetimes. With `for<'x>`, mapping
// `'a` to `'x` would place an outer `'x` under a binder of the same name and change its meaning.
TEST(ClassSubstitution, BindersCapturingReplacementLifetimes) {
  const syntax::WherePredicate bound = predicate("for<'x> T: Fn(&'x u8)");
  const std::vector<syntax::Lifetime> none;
  const std::vector<syntax::Lifetime> fn_x{syntax::Lifetime("x", syntax::Span::call_site())};
  EXPECT_TRUE(codegen::predicate_binds_replacement_lifetime(bound, {}, lifetimes({{"a", "x"}}), none));
  EXPECT_TRUE(codegen::predicate_binds_replacement_lifetime(bound, types({{"T", "&'x str"}}), {}, none));
  EXPECT_TRUE(codegen::predicate_binds_replacement_lifetime(bound, {}, {}, fn_x));
  // The binder's `'x` is compared with the incoming names `'y` and `'z`, so nothing is captured.
  EXPECT_FALSE(codegen::predicate_binds_replacement_lifetime(bound, types({{"T", "&'y str"}}), lifetimes({{"a", "z"}}),
                                                             none));
  // `'static` and `'_` in a replacement type are not names a binder can capture.
  const syntax::WherePredicate statics = predicate("for<'static, '_> T: Tr");
  EXPECT_FALSE(codegen::predicate_binds_replacement_lifetime(statics, types({{"T", "&'static Cell<&'_ u8>"}}), {}, none));
  // Binders at any depth count: on a trait bound and on a function-pointer type inside an argument.
  EXPECT_TRUE(codegen::predicate_binds_replacement_lifetime(predicate("T: for<'x> Tr<'x>"), {}, {}, fn_x));
  EXPECT_TRUE(codegen::predicate_binds_replacement_lifetime(predicate("T: Tr<for<'x> fn(&'x u8)>"), {}, {}, fn_x));
  // Type parameters of a binder are not looked at.
  EXPECT_FALSE(codegen::predicate_binds_replacement_lifetime(predicate("T: Tr"), {}, {}, fn_x));
}

TEST(ClassArguments, ShapesAnImplHeaderCannotDeclare) {
  // A reference without a lifetime counts at any depth, including in the parameters of a function
  // pointer, where plain Rust would accept it.
  for (std::string_view yes : {"&u8", "Option<&u8>", "Box<dyn Trait + '_>", "fn(&u8)", "Holder<'_>", "&mut T"}) {
    EXPECT_TRUE(codegen::class_argument_has_elided_lifetime(ty(yes))) << yes;
  }
  for (std::string_view no : {"&'a u8", "&'static str", "u8", "fn(&'a u8)"}) {
    EXPECT_FALSE(codegen::class_argument_has_elided_lifetime(ty(no))) << no;
  }
  for (std::string_view yes : {"Vec<_>", "[_; 3]", "_", "fn(_)"}) {
    EXPECT_TRUE(codegen::class_argument_has_inferred_type(ty(yes))) << yes;
  }
  EXPECT_FALSE(codegen::class_argument_has_inferred_type(ty("Vec<u8>")));
  for (std::string_view yes : {"impl Fn()", "Vec<impl Clone>", "(u8, impl Send)"}) {
    EXPECT_TRUE(codegen::class_argument_has_impl_trait(ty(yes))) << yes;
  }
  EXPECT_FALSE(codegen::class_argument_has_impl_trait(ty("Box<dyn Fn()>")));
}

// A leading `self::` and the `r#` prefix do not matter, nor do the arguments of the last segment.
// Arguments on earlier segments do, so `a::B<X>::C` and `a::B<Y>::C` differ, and `crate::` or a
// leading `::` makes another path.
TEST(ClassPaths, SameClassAndArguments) {
  auto path = [](std::string_view text) { return parse_text<syntax::Path>(text); };
  struct Case {
    std::string_view a, b;
    bool same;
  };
  for (const Case& c : std::vector<Case>{
           {"self::Holder<u32>", "Holder<T>", true},
           {"Holder", "Holder", true},
           {"r#Holder", "Holder", true},
           {"a::B<X>::C<u8>", "a::B<X>::C", true},
           {"crate::Holder", "Holder", false},
           {"::Holder", "Holder", false},
           {"a::B<X>::C", "a::B<Y>::C", false},
           {"a::Holder", "b::Holder", false},
           {"self", "Holder", false},
       }) {
    EXPECT_EQ(codegen::same_class_path(path(c.a), path(c.b)), c.same) << c.a << " / " << c.b;
    // Repeated with the sides swapped, since the comparison has to be symmetric.
    EXPECT_EQ(codegen::same_class_path(path(c.b), path(c.a)), c.same) << c.b << " / " << c.a;
  }

  struct Args {
    std::string_view ty;
    // An empty string means a class path without arguments, which is a different result from no
    // class path at all.
    std::string args;  // "-" for none
  };
  for (const Args& c : std::vector<Args>{
           {"Holder", ""},
           {"Holder<T>", "T;"},
           {"js::Holder<'a, T, 3>", "'a;T;3;"},
           {"&Holder<T>", "-"},
           {"Fn(u8)", "-"},
           {"<X as Y>::Holder<T>", "-"},
       }) {
    const auto args = codegen::class_path_arguments(ty(c.ty));
    std::string got = "-";
    if (args) {
      got.clear();
      // The `;` after each argument keeps their number visible: `'a, T, 3` gives `'a;T;3;`.
      for (const syntax::GenericArgument& arg : *args) got += squashed(syntax::to_token_stream(arg)) + ";";
    }
    EXPECT_EQ(got, c.args) << c.ty;
  }
}

TEST(CfgUnion, JoinsTheConditionsOfEveryDeclaration) {
  auto attrs = [](std::string_view text) {
    return syntax::parse_all_with(parser::testing::toks(text),
                                  [](syntax::ParseStream& input) { return syntax::Attribute::parse_outer(input); });
  };
  auto entry = [&](std::string_view text) { return codegen::ClassEntry{std::nullopt, attrs(text)}; };
  auto union_of = [](const std::vector<codegen::ClassEntry>& entries) {
    syntax::TokenStream out;
    for (const syntax::Attribute& attr : codegen::cfg_union_attrs(entries)) syntax::to_tokens(attr, out);
    return squashed(out);
  };
  // Conditions on one declaration must hold together, so they share an `all`; any one declaration
  // is enough, so the groups are joined by `any`.
  EXPECT_EQ(union_of({entry("#[cfg(A)]"), entry("#[cfg(B)] #[cfg(all(C, not(D)))]")}),
            squash("#[cfg(any(all(A), all(B, all(C, not(D)))))]"));
  EXPECT_EQ(union_of({entry("#[cfg(feature = \"x\")]")}), squash("#[cfg(any(all(feature = \"x\")))]"));
  // Attributes of another form contribute nothing.
  EXPECT_EQ(union_of({entry("#[doc = \"x\"]"), entry("#[cfg(B)]")}), squash("#[cfg(any(all(), all(B)))]"));
  EXPECT_EQ(union_of({}), "");
  EXPECT_EQ(union_of({entry("")}), "");
  // A declaration without attributes is present in every configuration, so the union needs no
  // gate, whatever the other entries say.
  EXPECT_EQ(union_of({entry("#[cfg(A)]"), entry("")}), "");
  // The result must be a single attribute, because two separate `cfg` attributes would require
  // both A and B.
  EXPECT_EQ(codegen::cfg_union_attrs({entry("#[cfg(A)]"), entry("#[cfg(B)]")}).size(), 1u);
}

}  // namespace
