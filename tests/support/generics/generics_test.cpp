// Tests of the generic-parameter analyses and rewrites: mentions of type parameters, uses of lifetimes
// under binders, constraining types, the parameter lists of a generics list and the rewrites.
#include "support/generics/generics.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/codegen/import/import_glue_fixture.h"

namespace {

using codegen::testing::parse_text;
using codegen::testing::squash;
using codegen::testing::squashed;

syntax::Type ty(std::string_view text) { return parse_text<syntax::Type>(text); }

// Each name gets the call-site span, so the tests that compare spans take theirs from parsed input
// instead.
std::vector<syntax::Ident> idents(std::initializer_list<std::string_view> names) {
  std::vector<syntax::Ident> out;
  for (std::string_view n : names) out.emplace_back(n, syntax::Span::call_site());
  return out;
}

// The names are given without the apostrophe: `"a"` here stands for what the tests print as `'a`.
std::vector<syntax::Lifetime> lifetimes(std::initializer_list<std::string_view> names) {
  std::vector<syntax::Lifetime> out;
  for (std::string_view n : names) out.emplace_back(n, syntax::Span::call_site());
  return out;
}

// `<…>` with an optional `where …` after it.
syntax::Generics generics_of(std::string_view text) {
  return syntax::parse_all_with(parser::testing::toks(text), [](syntax::ParseStream& input) {
    syntax::Generics g = syntax::Generics::parse(input);
    // The where clause follows the closing `>`, so it is read by a second parse on the same stream
    // and stored in the list by hand. With no `where`, the field stays empty, which
    // `LifetimeBoundsIntoTheWhereClause` relies on.
    g.where_clause = syntax::WhereClause::parse_optional(input);
    return g;
  });
}

std::string text(const syntax::Type& t) { return squashed(syntax::to_token_stream(t)); }

std::string text(const syntax::Generics& g) {
  // Printing the list does not print its where clause, hence the second append. Expected strings
  // such as `<'a,'b>where'a:'b` contain the clause exactly once.
  syntax::TokenStream out = syntax::to_token_stream(g);
  syntax::to_tokens(g.where_clause, out);
  return squashed(out);
}

// Joins the items in iteration order with a `;` after each, so `T` and `U` give `T;U;` and an
// empty container gives an empty string. Because the order shows in the string, a comparison
// checks order as well as content. It takes sets and vectors alike.
template <class Set>
std::string names(const Set& set) {
  std::string out;
  for (const auto& item : set) out += syntax::print(syntax::to_token_stream(item)) + ";";
  return squash(out);
}

TEST(GenericMentions, FirstSegmentOfEveryReachedPath) {
  const std::vector<syntax::Ident> t = idents({"T"});
  struct Case {
    std::string_view ty;
    bool mentions;
  };
  // A path counts by its first segment, so `T::Item` mentions `T` while `a::T` does not. The type
  // before `as` in `<T as Tr>::X` counts, but a trait that merely has the name `T`, as in `<u8 as
  // T>::X`, does not. Array lengths, bounds and associated-type bindings are searched too, and
  // `r#T` is the same name as `T`.
  for (const Case& c : std::vector<Case>{
           {"T", true},
           {"T::Item", true},
           {"Vec<T>", true},
           {"&T", true},
           {"&'a mut [T]", true},
           {"fn(T) -> u8", true},
           {"Box<dyn Fn(T)>", true},
           {"<T as Tr>::X", true},
           {"impl Iterator<Item = T>", true},
           {"[u8; T::N]", true},
           {"&<T as Tr>::X", true},
           {"&Vec<T>", true},
           {"r#T", true},
           {"a::T", false},
           {"Tr<Item = u8>", false},
           {"&<u8 as T>::X", false},
           {"u8", false},
       }) {
    // The two entry points must give the same answer on every row.
    EXPECT_EQ(generics::uses_generic_params(ty(c.ty), t), c.mentions) << c.ty;
    EXPECT_EQ(generics::type_mentions_any(ty(c.ty), t), c.mentions) << c.ty;
  }
  // With nothing tracked, even a bare `T` is no mention.
  EXPECT_FALSE(generics::uses_generic_params(ty("T"), {}));
}

TEST(GenericMentions, SetsPredicatesAndReferences) {
  const std::vector<syntax::Ident> tracked = idents({"T", "U", "V"});
  syntax::IdentSet start;
  start.insert(syntax::Ident("V", syntax::Span::call_site()));
  // The result extends the set passed in: `V` is not in the type and comes from `start`, while `U`
  // and `T` are found. The type names `U` before `T`, so the output order is not the order of
  // mention.
  EXPECT_EQ(names(generics::used_generic_params(ty("HashMap<U, Vec<T>>"), tracked, start)), "T;U;V;");

  // A predicate counts if a tracked name is on either side of the colon: here only the bound has
  // one, in the next check only the bounded type. `X` is a parameter-like name that is not
  // tracked, so the third is false.
  EXPECT_TRUE(generics::generics_predicate_uses(parse_text<syntax::WherePredicate>("u8: From<T>"), tracked));
  EXPECT_TRUE(generics::generics_predicate_uses(parse_text<syntax::WherePredicate>("U: Clone"), tracked));
  EXPECT_FALSE(generics::generics_predicate_uses(parse_text<syntax::WherePredicate>("X: Into<u8>"), tracked));

  // This asks for a parameter behind a reference, at any depth shown here: `Option<&[T]>` has one.
  // `Vec<T>` fails for want of a reference and `&u8` for want of a parameter.
  EXPECT_TRUE(generics::references_generic_param(ty("Option<&[T]>"), tracked));
  EXPECT_TRUE(generics::references_generic_param(ty("(u8, &mut Vec<U>)"), tracked));
  EXPECT_FALSE(generics::references_generic_param(ty("Vec<T>"), tracked));
  EXPECT_FALSE(generics::references_generic_param(ty("&u8"), tracked));

  EXPECT_TRUE(generics::has_impl_trait(ty("Vec<impl Fn()>")));
  EXPECT_FALSE(generics::has_impl_trait(ty("Box<dyn Fn()>")));
}

TEST(GenericLifetimes, UsesOutsideBinders) {
  struct Case {
    std::string_view ty;
    std::vector<std::string_view> tracked;
    std::string found;
  };
  // `found` lists the tracked lifetimes that occur free. In `Box<dyn for<'x> Fn(&'x u8) + 'a>`
  // both are tracked, but `'x` belongs to the binder and only `'a` is left. `Foo<'b, 'a>` still
  // gives `'a;'b;`, so the order is not that of the text.
  for (const Case& c : std::vector<Case>{
           {"&'a u8", {"a"}, "'a;"},
           {"for<'a> fn(&'a u8)", {"a"}, ""},
           {"Box<dyn for<'a> Fn(&'a u8)>", {"a"}, ""},
           {"Foo<'a, 'b>", {"a"}, "'a;"},
           {"Foo<'b, 'a>", {"a", "b"}, "'a;'b;"},
           // The binder hides `'a` only inside it.
           {"(&'a u8, Box<dyn for<'a> Fn(&'a u8)>)", {"a"}, "'a;"},
           {"Box<dyn for<'x> Fn(&'x u8) + 'a>", {"a", "x"}, "'a;"},
           {"&'static str", {"a"}, ""},
       }) {
    std::vector<syntax::Lifetime> tracked;
    for (std::string_view n : c.tracked) tracked.emplace_back(n, syntax::Span::call_site());
    EXPECT_EQ(names(generics::used_lifetimes_in_type(ty(c.ty), tracked)), c.found) << c.ty;
    // An empty `found` doubles as the expected `false`, which keeps the yes-or-no query in step
    // with the set.
    EXPECT_EQ(generics::uses_lifetime_params(ty(c.ty), tracked), !c.found.empty()) << c.ty;
  }
  const auto a = lifetimes({"a", "b"});
  // A binder at the head of a predicate hides its lifetime throughout the predicate, so `'a` drops
  // out and `'b` stays. In the lifetime predicate below, both sides count.
  EXPECT_EQ(names(generics::used_lifetimes_in_predicate(parse_text<syntax::WherePredicate>("for<'a> T: Tr<'a, 'b>"), a)),
            "'b;");
  EXPECT_EQ(names(generics::used_lifetimes_in_predicate(parse_text<syntax::WherePredicate>("'a: 'b"), a)), "'a;'b;");
}

TEST(GenericConstraining, TypesThatDetermineTheirParameters) {
  const std::vector<syntax::Ident> t = idents({"T"});
  struct Case {
    std::string_view ty;
    bool constraining;
  };
  // A type passes if knowing it fixes each tracked parameter it mentions. `Vec<T>` fixes `T`, but
  // different types can share one `T::Assoc`, so a projection fails wherever it is nested. Types
  // without `T`, such as `u8` or `impl Send`, pass because there is nothing to fix. The function
  // pointer `fn(T) -> Vec<T>` passes, while the trait form `Fn(T)` does not.
  for (const Case& c : std::vector<Case>{
           {"T", true},
           {"Vec<T>", true},
           {"&[T]", true},
           {"(T, u8)", true},
           {"[T; 4]", true},
           {"Option<Box<T>>", true},
           {"u8", true},
           {"fn(T) -> Vec<T>", true},
           {"dyn Send + 'static", true},
           {"Iterator<Item = u8>", true},
           {"T::Assoc", false},
           {"<T as Tr>::X", false},
           {"impl Into<T>", false},
           {"Box<dyn Fn(T)>", false},
           {"Iterator<Item = T>", false},
           {"Vec<T::Assoc>", false},
           {"fn() -> T::Assoc", false},
           {"Fn(T)", false},
           {"impl Send", true},
       }) {
    EXPECT_EQ(generics::type_is_constraining_for(ty(c.ty), t), c.constraining) << c.ty;
  }
  // Takes the `<…>` arguments of the last path segment, so the text must be a path type whose last
  // segment has angle brackets.
  auto args = [](std::string_view path) {
    auto p = syntax::get<syntax::TypePath>(parse_text<syntax::Type>(path).value);
    return syntax::get<syntax::AngleBracketedGenericArguments>(p.path.segments.back().arguments.value);
  };
  // Lifetimes, constants and a binding to `u8` do no harm. In the next check, `Item = T` fails the
  // whole list even though `T` is also a plain argument.
  EXPECT_TRUE(generics::args_are_constraining_for(args("X<'a, T, 3, Item = u8>"), t));
  EXPECT_FALSE(generics::args_are_constraining_for(args("X<T, Item = T>"), t));
  EXPECT_FALSE(generics::args_are_constraining_for(args("X<T::Assoc>"), t));
}

TEST(GenericLists, ParametersInDeclaredOrder) {
  const syntax::Generics g = generics_of("<'a: 'b, 'b, T: Clone + Send = u8, const N: usize, U>");
  // The constant `N` sits between `T` and `U` and must appear in none of these lists, nor may it
  // disturb their order.
  EXPECT_EQ(names(generics::lifetime_args(g)), "'a;'b;");
  EXPECT_EQ(names(generics::generic_param_names(g)), "T;U;");
  const auto [ls, ts] = generics::all_param_names(g);
  EXPECT_EQ(ls.size(), 2u);
  EXPECT_EQ(ts.size(), 2u);

  const auto params = generics::generic_params(g);
  // The sizes and the pointer are asserted, not just expected, because the lines after them index
  // the vector and dereference the default. The second member is null for a parameter without a
  // default, as for `U`.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].first.text(), "T");
  ASSERT_NE(params[0].second, nullptr);
  EXPECT_EQ(text(*params[0].second), "u8");
  EXPECT_EQ(params[1].second, nullptr);

  std::string types;
  // The bounds are kept but the default goes: `T: Clone + Send = u8` is listed as `T:Clone+Send`.
  // A parameter without bounds is still listed, by its bare name.
  for (const auto& p : generics::type_params_with_bounds(g)) types += squashed(p) + ";";
  EXPECT_EQ(types, "T:Clone+Send;U;");
  std::string lts;
  for (const auto& p : generics::lifetime_params_with_bounds(g)) lts += squashed(p) + ";";
  EXPECT_EQ(lts, "'a:'b;'b;");
}

TEST(GenericLists, BoundsAsPredicates) {
  const syntax::Generics g = generics_of("<'a: 'b, T: Clone, U, const N: usize> where U: Copy, 'b: 'static");
  std::string out;
  for (const syntax::WherePredicate& p : generics::generic_bounds(g)) out += squashed(syntax::to_token_stream(p)) + ";";
  // Inline bounds come first, in declared order, followed by the where clause as written. `U` has
  // no inline bound and `N` is a constant, so neither adds a predicate of its own.
  EXPECT_EQ(out, "'a:'b;T:Clone;U:Copy;'b:'static;");
  EXPECT_TRUE(generics::generic_bounds(generics_of("<T, 'a>")).empty());
}

TEST(GenericRewrites, DesugarImplTraitNumbersAcrossCalls) {
  std::vector<syntax::GenericParam> params;
  // Both calls append to the same `params`. The first uses up numbers 0 and 1, so the second goes
  // on with 2; restarting at 0 would declare one name twice.
  syntax::Type first = ty("(impl A, Vec<impl B + 'static>)");
  generics::desugar_impl_trait(first, params);
  EXPECT_EQ(text(first), "(__KorvexImplTrait0,Vec<__KorvexImplTrait1>)");
  syntax::Type second = ty("Option<impl Fn(impl C)>");
  generics::desugar_impl_trait(second, params);
  // The copied bounds are not visited again: the nested `impl C` stays inside the bound.
  EXPECT_EQ(text(second), "Option<__KorvexImplTrait2>");
  std::string declared;
  for (const syntax::GenericParam& p : params) declared += squashed(syntax::to_token_stream(p)) + ";";
  EXPECT_EQ(declared, "__KorvexImplTrait0:A;__KorvexImplTrait1:B+'static;__KorvexImplTrait2:Fn(implC);");

  const syntax::Type written = ty("impl A");
  syntax::Type rewritten = written;
  std::vector<syntax::GenericParam> fresh;
  generics::desugar_impl_trait(rewritten, fresh);
  const auto& name = syntax::get<syntax::TypePath>(rewritten.value).path.segments[0].ident;
  // The new name takes the span of the `impl` keyword it replaces. `written` is kept as a separate
  // copy because the call changes its argument in place.
  EXPECT_EQ(name.span(), syntax::get<syntax::TypeImplTrait>(written.value).impl_token.ident.span());
}

TEST(GenericRewrites, TypeParametersToConcreteTypes) {
  generics::Replacements map;
  // A parameter mapped to no type is erased to `JsValue`; the others are replaced by the type
  // given. `P` maps to a path with arguments and `R` to a reference, which cannot start a path.
  map.emplace(syntax::Ident("T", syntax::Span::call_site()), std::nullopt);
  map.emplace(syntax::Ident("U", syntax::Span::call_site()), ty("String"));
  map.emplace(syntax::Ident("P", syntax::Span::call_site()), ty("a::B<C>"));
  map.emplace(syntax::Ident("R", syntax::Span::call_site()), ty("&u8"));
  const auto a = lifetimes({"a"});
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // A projection on an erased parameter collapses as a whole, so `T::Item` becomes `JsValue`. With
  // a path as replacement, its segments take the place of the first one: `P::Assoc` becomes
  // `a::B<C>::Assoc`, and a leading `::` stays. `R::Assoc` is left alone since `&u8` has no
  // segments to insert. The tracked `'a` becomes `'static` in the same pass.
  for (const Case& c : std::vector<Case>{
           {"Vec<T>", "Vec<JsValue>"},
           {"U", "String"},
           {"T::Item", "JsValue"},
           // The arguments of a projection and of a qualified self's trait are erased as well.
           {"P::Assoc<U>", "a::B<C>::Assoc<String>"},
           {"::P::Assoc", "::a::B<C>::Assoc"},
           {"R::Assoc", "R::Assoc"},
           {"<T as Tr<U>>::X", "<JsValue as Tr<String>>::X"},
           {"P::Assoc<P>", "a::B<C>::Assoc<a::B<C>>"},
           {"<Vec<T> as Tr<U>>::X", "<Vec<JsValue> as Tr<String>>::X"},
           {"&'a (U, Box<dyn Fn(T) -> U + 'a>)", "&'static (String, Box<dyn Fn(JsValue) -> String + 'static>)"},
           {"a::T", "a::T"},
       }) {
    EXPECT_EQ(text(generics::generic_to_concrete(ty(c.in), map, a)), squash(c.out)) << c.in;
  }
  // The lifetimes are replaced even if the type map is empty, and `T` then stays as it is.
  EXPECT_EQ(text(generics::generic_to_concrete(ty("&'a Vec<T>"), {}, a)), "&'staticVec<T>");
}

TEST(GenericRewrites, StaticizeKeepsTheSpanAndReachesBinders) {
  const syntax::Type in = ty("for<'a> fn(&'a u8, &'b u8)");
  const syntax::Type out = generics::staticize_lifetimes(in, lifetimes({"a"}));
  // The binder's own `'a` is renamed along with its use, while the untracked `'b` is kept.
  EXPECT_EQ(text(out), "for<'static>fn(&'staticu8,&'bu8)");
  const auto& ref = syntax::get<syntax::TypeReference>(syntax::get<syntax::TypeBareFn>(out.value).inputs[0].ty->value);
  const auto& was = syntax::get<syntax::TypeReference>(syntax::get<syntax::TypeBareFn>(in.value).inputs[0].ty->value);
  EXPECT_EQ(ref.lifetime->span(), was.lifetime->span());
}

TEST(GenericRewrites, LifetimeBoundsIntoTheWhereClause) {
  syntax::Generics g = generics_of("<'a: 'b + 'c, 'b, T: Clone> where T: Send");
  generics::move_lifetime_bounds_to_where(g);
  // The moved bounds go after the predicates already there, and type bounds stay inline. `'b` has
  // no bounds and so gets no predicate.
  EXPECT_EQ(text(g), "<'a,'b,T:Clone>whereT:Send,'a:'b+'c");

  syntax::Generics created = generics_of("<'a: 'b, 'b>");
  generics::move_lifetime_bounds_to_where(created);
  EXPECT_EQ(text(created), "<'a,'b>where'a:'b");

  syntax::Generics untouched = generics_of("<'a, T: Clone>");
  generics::move_lifetime_bounds_to_where(untouched);
  // With no lifetime bounds to move, no empty where clause may be created.
  EXPECT_FALSE(untouched.where_clause.has_value());
}

TEST(GenericRewrites, FreshLifetime) {
  // The one lifetime is wrapped in a vector so that `names` can iterate over it. An unused base
  // name is taken unchanged; in the next check the base and `_1` are both taken, so the result is
  // `_2`.
  EXPECT_EQ(names(std::vector{generics::fresh_lifetime(generics_of("<T>"), "__kvx_ref")}), "'__kvx_ref;");
  EXPECT_EQ(names(std::vector{generics::fresh_lifetime(generics_of("<'__kvx_ref, '__kvx_ref_1, T>"), "__kvx_ref")}),
            "'__kvx_ref_2;");
  // Only lifetimes are compared.
  EXPECT_EQ(names(std::vector{generics::fresh_lifetime(generics_of("<__kvx_ref>"), "__kvx_ref")}), "'__kvx_ref;");
}

}  // namespace
