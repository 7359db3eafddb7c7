// Tests of the class generics of imported methods: the split of a function's generics between the
// `impl` header and the wrapper (seed, fixed point, distribution), the class found in a return type,
// the class-type checks and the class declaration's bounds, each with its messages and spans; then
// the class declarations a method is generated for.
#include "support/codegen/import/class_generics.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/import/import.h"
#include "support/codegen/section.h"
#include "syntax/print.h"
#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/codegen/import/import_type_records.h"
#include "tests/support/codegen/rustc_fixture.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::FnClassGenerics;
using codegen::testing::import_type;
using codegen::testing::parse_text;
using parser::testing::run_at;
using parser::testing::text;

class ClassGenericsTest : public ::testing::Test {
 protected:
  ClassGenericsTest() { env_.demo_package(); }

  // The one function of `extern "C" { <item> }`, as conversion makes it.
  const ast::ImportFunction& function(std::string_view item) {
    program_ = parser::testing::convert("", "extern \"C\" { " + std::string(item) + " }").program;
    for (const ast::Import& import : program_.imports) {
      if (const auto* f = syntax::get_if<ast::ImportFunction>(&import.kind.value)) return *f;
    }
    ADD_FAILURE() << "no function in " << item;
    throw std::runtime_error("no function");
  }

  ast::Program program_;

 private:
  support::testing::CrateEnv env_;
};

template <class T>
std::string joined(const std::vector<T>& items) {
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += ',';
    out += codegen::testing::squashed(syntax::to_token_stream(item));
  }
  return out;
}

// The header for the class `Holder` (hoisted) and what stays on the wrapper.
std::string summary(const FnClassGenerics& g) {
  std::string out = codegen::testing::squashed(g.class_impl_def(parser::testing::toks("Holder"), /*hoisted=*/true));
  out += " | fn<" + joined(g.fn_lifetimes) + ";" + joined(g.fn_params) + ">";
  if (!g.fn_bounds.empty()) out += " where " + joined(g.fn_bounds);
  return out;
}

TEST_F(ClassGenericsTest, Split) {
  struct Case {
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      // No class side: a free function, an instance method whose class type has no arguments (whatever
      // it returns), a static method returning another class.
      {"fn f<'a, T: Clone>(x: &'a T) -> u32;", "implHolder | fn<'a;T> where T:Clone"},
      {"#[korvex(method)] fn f<T>(this: &Holder) -> Holder<T>;", "implHolder | fn<;T>"},
      {"#[korvex(static_method_of = Holder)] fn f<T>() -> Other<T>;", "implHolder | fn<;T>"},
      // A constructor whose return arguments do not determine `T`.
      {"#[korvex(constructor)] fn new<T: Tr>() -> Holder<T::Assoc>;", "implHolder | fn<;T> where T:Tr"},
      // The class found in the return type of a constructor and of a static method of the class.
      {"#[korvex(constructor)] fn new<T>() -> Holder<T>;", "impl<T>Holder<T> | fn<;>"},
      {"#[korvex(static_method_of = Holder)] fn f<T>() -> Holder<T>;", "impl<T>Holder<T> | fn<;>"},
      {"#[korvex(static_method_of = Holder)] fn f<T>() -> self::Holder<T>;", "impl<T>Holder<T> | fn<;>"},
      // A binding on a class parameter determines `U`, which joins the class; the bound moves with it.
      {"#[korvex(method)] fn get<T, U>(this: &Holder<T>) -> U where T: Trait<Assoc = U>;",
       "impl<T,U>Holder<T>whereT:Trait<Assoc=U> | fn<;>"},
      // `V` is mentioned but not determined: nothing is adopted and the bound stays.
      {"#[korvex(method)] fn get<T, U, V>(this: &Holder<T>) -> U where T: Trait<Assoc = U> + From<V>;",
       "impl<T>Holder<T> | fn<;U,V> where T:Trait<Assoc=U>+From<V>"},
      // A projection determines nothing.
      {"#[korvex(method)] fn get<T, U: Tr>(this: &Holder<T>) where T: Trait<Assoc = U::Assoc>;",
       "impl<T>Holder<T> | fn<;U> where U:Tr,T:Trait<Assoc=U::Assoc>"},
      // Chains close over several passes.
      {"#[korvex(method)] fn get<T, U, V>(this: &Holder<T>) where T: A<X = U>, U: B<Y = V>;",
       "impl<T,U,V>Holder<T>whereT:A<X=U>,U:B<Y=V> | fn<;>"},
      // A binding that uses an open lifetime determines nothing.
      {"#[korvex(method)] fn get<'b, T, U>(this: &Holder<T>) where T: A<X = &'b U>;",
       "impl<T>Holder<T> | fn<'b;U> where T:A<X=&'bU>"},
      // A lifetime bound tying `'b` to the class lifetime `'a` moves `'b` and the bound to the header.
      {"#[korvex(method)] fn f<'a, 'b, T>(this: &'a Holder<'a, T>) where 'b: 'a;",
       "impl<'a,'b,T>Holder<'a,T>where'b:'a | fn<;>"},
      // Lifetimes inside type arguments are declared after the direct ones; one that is both is direct.
      {"#[korvex(method)] fn f<'x, 'a>(this: &Holder<&'x u8, 'a>);", "impl<'a,'x,>Holder<'a,&'xu8> | fn<;>"},
      {"#[korvex(method)] fn f<'a>(this: &Holder<'a, &'a u8>);", "impl<'a,>Holder<'a,&'au8> | fn<;>"},
      // `'static` is passed, never declared.
      {"#[korvex(method)] fn f<T>(this: &Holder<'static, T>);", "impl<T>Holder<'static,T> | fn<;>"},
      // Class parameters print in name order; lifetime-only class paths keep their trailing commas.
      {"#[korvex(method)] fn f<U, T>(this: &Holder<T, U>);", "impl<T,U>Holder<T,U> | fn<;>"},
      {"#[korvex(method)] fn f<'a>(this: &'a Holder<'a>);", "impl<'a,>Holder<'a,> | fn<;>"},
      // A class-only bound written twice moves twice; a bound on neither side stays.
      {"#[korvex(method)] fn f<T: Clone>(this: &Holder<T>) where T: Clone, String: Clone;",
       "impl<T>Holder<T>whereT:Clone,T:Clone | fn<;> where String:Clone"},
      // A bound touching both sides stays on the wrapper.
      {"#[korvex(method)] fn f<T, U>(this: &Holder<T>, u: U) where T: From<U>;",
       "impl<T>Holder<T> | fn<;U> where T:From<U>"},
      // Concrete arguments: nothing to declare, the arguments are still passed.
      {"#[korvex(method)] fn f<T>(this: &Holder<u32>, x: T);", "implHolder<u32> | fn<;T>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_at([&] { return summary(codegen::get_fn_generics(function(c.item))); }), c.expected) << c.item;
  }
}

TEST_F(ClassGenericsTest, SplitKeepsDefaultsOfEveryParameter) {
  const FnClassGenerics g = codegen::get_fn_generics(
      function("#[korvex(method)] fn get<T, U = u8>(this: &Holder<T>) -> U where T: Trait<Assoc = U>;"));
  ASSERT_EQ(g.param_defaults.size(), 2u);
  EXPECT_FALSE(g.param_defaults.begin()->second.has_value());
  EXPECT_EQ(text(*std::next(g.param_defaults.begin())->second), "u8");
}

TEST_F(ClassGenericsTest, HeaderWhenNotHoisted) {
  const FnClassGenerics g = codegen::get_fn_generics(function("#[korvex(method)] fn f<T>(this: &Holder<T>);"));
  EXPECT_TRUE(g.has_class_generics());
  EXPECT_EQ(codegen::testing::squashed(g.class_impl_def(parser::testing::toks("a::Holder"), /*hoisted=*/false)),
            "impla::Holder");
  // Hoisted without class generics but with bounds: no where clause.
  FnClassGenerics concrete = codegen::get_fn_generics(function("#[korvex(method)] fn f(this: &Holder<u8>);"));
  concrete.class_bounds.push_back(parse_text<syntax::WherePredicate>("u8: Copy"));
  EXPECT_EQ(codegen::testing::squashed(concrete.class_impl_def(parser::testing::toks("Holder"), /*hoisted=*/true)),
            "implHolder<u8>");
}

TEST_F(ClassGenericsTest, SplitErrors) {
  EXPECT_EQ(run_at([&] { return summary(codegen::get_fn_generics(function("#[korvex(method)] fn f(this: &Holder<3>);"))); }),
            "error: Functions must provide generic arguments @ t.rs:1:50");
  EXPECT_EQ(run_at([&] {
              return summary(codegen::get_fn_generics(function("#[korvex(method)] fn f<T>(this: &Holder<Item = T>);")));
            }),
            "error: Functions must provide generic arguments @ t.rs:1:53");
}

TEST_F(ClassGenericsTest, ClassReturnPath) {
  struct Case {
    const char* item;
    const char* expected;  // the path, or "none"
  };
  const Case cases[] = {
      {"#[korvex(constructor)] fn new() -> ::js::Holder;", "::js::Holder"},
      {"#[korvex(constructor, catch)] fn new<T>() -> Result<Holder<T>, JsValue>;", "Holder<T>"},
      {"#[korvex(constructor)] fn new<T>() -> Holder<Vec<T>>;", "Holder<Vec<T>>"},
      {"#[korvex(constructor)] fn new<T: Tr>() -> Holder<T::Assoc>;", "none"},
      {"#[korvex(static_method_of = Holder)] fn f() -> <X as Y>::Holder;", "none"},
      {"#[korvex(static_method_of = Holder)] fn f() -> crate::Holder;", "none"},
      {"#[korvex(static_method_of = Holder)] fn f();", "none"},
      {"#[korvex(method)] fn f(this: &Holder) -> Holder;", "none"},
      {"fn f() -> Holder;", "none"},
  };
  for (const Case& c : cases) {
    const syntax::Path* path = codegen::class_return_path(function(c.item));
    EXPECT_EQ(path ? codegen::testing::squashed(syntax::to_token_stream(*path)) : "none", c.expected) << c.item;
  }
}

TEST_F(ClassGenericsTest, ValidateClassShape) {
  struct Case {
    const char* item;
    bool must_constrain;
    std::string expected;
  };
  const std::string undeclared =
      "error: korvex does not support a lifetime argument on the class type that the function does not itself "
      "declare; name it as a lifetime parameter of the function (e.g. `fn f<'a, T>(this: &'a Holder<'a, T>)`)";
  const std::string elided =
      "error: korvex does not support elided lifetimes in class type arguments; name the lifetime as a function "
      "parameter";
  const std::string inferred =
      "error: korvex does not support inferred (`_`) class type arguments; use a concrete type or named function "
      "type parameter";
  const std::string impl_trait =
      "error: korvex does not support `impl Trait` in class type arguments; name it as a function type parameter "
      "(e.g. `fn f<T: Trait>(this: &Holder<T>)`)";
  const std::string constraining =
      "error: korvex requires each generic argument of an impl class type to be either concrete or to determine a "
      "generic parameter of the function (e.g. `&Holder<u32>`, `&Holder<T>`, `&Holder<Option<T>>`); an argument "
      "like `&Holder<T::Assoc>` mentions `T` without determining it, so the generated `impl` block cannot "
      "constrain it";
  const Case cases[] = {
      {"#[korvex(method)] fn f<'a, T>(this: &Holder<'a, 'static, Vec<T>, 3>);", true, "ok"},
      {"#[korvex(method)] fn f(this: &Holder);", true, "ok"},
      {"#[korvex(method)] fn f<'a>(this: &Holder<'a, 'b>);", false, undeclared + " @ t.rs:1:58"},
      // The first failing test of the first failing argument.
      {"#[korvex(method)] fn f(this: &Holder<&u8, _>);", false, elided + " @ t.rs:1:50"},
      {"#[korvex(method)] fn f(this: &Holder<Box<dyn Tr + '_>>);", false, elided + " @ t.rs:1:50"},
      {"#[korvex(method)] fn f(this: &Holder<u8, [_; 3]>);", false, inferred + " @ t.rs:1:54"},
      {"#[korvex(method)] fn f(this: &Holder<Box<impl Tr>>);", false, impl_trait + " @ t.rs:1:50"},
      {"#[korvex(method)] fn f<T: Tr>(this: &Holder<T::Assoc>);", false, "ok"},
      {"#[korvex(method)] fn f<T: Tr>(this: &Holder<T::Assoc>);", true, constraining + " @ t.rs:1:34"},
  };
  for (const Case& c : cases) {
    const ast::ImportFunction& f = function(c.item);
    EXPECT_EQ(run_at([&] {
                codegen::validate_class_shape(f, f.kind.method()->ty, c.must_constrain);
                return std::string("ok");
              }),
              c.expected)
        << c.item;
  }
}

TEST_F(ClassGenericsTest, AddClassBounds) {
  struct Case {
    const char* declaration;
    const char* class_ty;
    std::vector<std::string_view> fn_lifetimes;
    std::string expected;
  };
  const std::string lifetime_arg =
      "error: imported classes with lifetime parameters require explicit lifetime arguments on generated impls; "
      "name the lifetime as a function parameter (e.g. `fn get<'a, T, U>(this: &'a Holder<'a, T>) -> U`)";
  const std::string projected_bound =
      "error: korvex cannot substitute an imported-type bound that projects a non-path class argument";
  const std::string projected_default =
      "error: korvex cannot substitute a projected imported-type default for a non-path class argument";
  const std::string conflict = "error: an imported-class bound conflicts with a function lifetime of the same name";
  const Case cases[] = {
      {"struct Holder<'a, T: Tr<'a> = JsValue>;", "Holder<'x>", {}, "JsValue:Tr<'x>"},
      {"struct Holder<'a, T = JsValue>;", "Holder<Foo>", {}, lifetime_arg + " @ t.rs:1:0"},
      {"struct Holder<'a>;", "x::Holder", {}, lifetime_arg + " @ t.rs:1:3"},
      // Defaults may use earlier parameters; equal bounds are added once.
      {"struct Holder<T, U = Vec<T>> where U: Clone, Vec<T>: Clone;", "Holder<u8>", {}, "Vec<u8>:Clone"},
      {"struct Holder<T, U = T::Item>;", "Holder<&u8>", {}, projected_default + " @ t.rs:1:0"},
      {"struct Holder<T> where T::Item: Clone;", "Holder<Vec<u8>>", {}, "Vec<u8>::Item:Clone"},
      {"struct Holder<T> where T::Item: Clone;", "Holder<&u8>", {}, projected_bound + " @ t.rs:1:0"},
      // A binder may not capture a lifetime that the substitution brings in.
      {"struct Holder<T> where for<'x> T: Fn(&'x u8);", "Holder<u8>", {}, "for<'x>u8:Fn(&'xu8)"},
      {"struct Holder<T> where for<'x> T: Fn(&'x u8);", "Holder<u8>", {"x"}, conflict + " @ t.rs:1:0"},
      {"struct Holder<T> where for<'x> T: Fn(&'x u8);", "Holder<&'x str>", {}, conflict + " @ t.rs:1:0"},
      {"struct Holder<'a, T> where for<'x> T: Fn(&'x u8);", "Holder<'x, u8>", {}, conflict + " @ t.rs:1:0"},
      // Nothing is added when a parameter cannot be paired.
      {"struct Holder<T: Clone, const N: usize>;", "Holder<u8, 3>", {}, ""},
      {"struct Holder<T: Clone>;", "Holder<'a>", {}, ""},
      {"struct Holder<T: Clone>;", "Holder", {}, ""},
      {"struct Holder<T: Clone>;", "&Holder<u8>", {}, ""},
      {"struct Holder<T: Clone>;", "Holder<u8, u16>", {}, "u8:Clone"},
  };
  for (const Case& c : cases) {
    const ast::ImportType type = import_type(c.declaration);
    const syntax::Type class_ty = parse_text<syntax::Type>(c.class_ty);
    std::vector<syntax::Lifetime> lifetimes;
    for (std::string_view name : c.fn_lifetimes) lifetimes.emplace_back(name, syntax::Span::call_site());
    FnClassGenerics g;
    EXPECT_EQ(run_at([&] {
                g.add_class_bounds(type.generics, class_ty, lifetimes);
                return joined(g.class_bounds);
              }),
              c.expected)
        << c.declaration << " with " << c.class_ty;
  }
}

TEST_F(ClassGenericsTest, AddFnBoundSkipsEqualBounds) {
  FnClassGenerics g = codegen::get_fn_generics(function("fn f<T>(x: T) where T: Clone;"));
  g.add_fn_bound(parse_text<syntax::WherePredicate>("T : Clone"));
  g.add_fn_bound(parse_text<syntax::WherePredicate>("T: Copy"));
  g.add_fn_bound(parse_text<syntax::WherePredicate>("T: Copy"));
  EXPECT_EQ(joined(g.fn_bounds), "T:Clone,T:Copy");
}

// The headers, with the class declaration's bounds added, are impl blocks that rustc accepts for the
// declared struct: every parameter constrained, every bound the struct needs stated.
TEST_F(ClassGenericsTest, HeadersCompile) {
  if (!codegen::testing::have_rustc()) GTEST_SKIP() << "no rustc";
  struct Case {
    const char* declaration;
    const char* item;
  };
  const Case cases[] = {
      {"pub struct Holder<T>(PhantomData<T>);",
       "#[korvex(method)] fn get<T, U>(this: &Holder<T>) -> U where T: Trait<Assoc = U>;"},
      {"pub struct Holder<T>(PhantomData<T>);",
       "#[korvex(method)] fn get<T, U, V>(this: &Holder<T>) where T: A<X = U>, U: B<Y = V>;"},
      {"pub struct Holder<T: Clone>(PhantomData<T>);", "#[korvex(method)] fn f<T>(this: &Holder<T>);"},
      {"pub struct Holder<T: Clone>(PhantomData<T>);", "#[korvex(method)] fn f<T: Clone>(this: &Holder<T>);"},
      {"pub struct Holder<'a, T: 'a>(PhantomData<&'a T>);",
       "#[korvex(method)] fn f<'a, 'b, T>(this: &'a Holder<'a, T>) where 'b: 'a;"},
      {"pub struct Holder<T, U = Vec<T>>(PhantomData<(T, U)>) where U: Clone;",
       "#[korvex(method)] fn f<T>(this: &Holder<T>);"},
      {"pub struct Holder<T: Clone>(PhantomData<T>);", "#[korvex(method)] fn f(this: &Holder<u8>);"},
      {"pub struct Holder<T: Clone>(PhantomData<T>);", "#[korvex(constructor)] fn new<T: Clone>() -> Holder<T>;"},
  };
  std::string program = R"(
    #![allow(dead_code)]
    pub trait Trait { type Assoc; }
    pub trait A { type X; }
    pub trait B { type Y; }
  )";
  int index = 0;
  for (const Case& c : cases) {
    const ast::ImportFunction& f = function(c.item);
    FnClassGenerics g = codegen::get_fn_generics(f);
    const auto* method = f.kind.method();
    const syntax::Type class_ty =
        method->kind.is_constructor() ? *f.js_ret : method->ty;
    g.add_class_bounds(import_type(c.declaration).generics, class_ty, {});
    program += "mod m" + std::to_string(index++) + " { use super::*; use std::marker::PhantomData; " +
               c.declaration + " " + syntax::print(g.class_impl_def(parser::testing::toks("Holder"), /*hoisted=*/true)) +
               " { pub fn f() {} } }\n";
  }
  program += "fn main() {}\n";
  const auto run = codegen::testing::compile_and_run(program);
  EXPECT_TRUE(run.compiled) << run.output << "\n" << program;
}

// The class declarations `imported_class_generics` finds, as "generics [cfgs]" per entry.
TEST_F(ClassGenericsTest, ImportedClassGenerics) {
  struct Case {
    const char* block;
    const char* expected;
  };
  const Case cases[] = {
      {"type Holder; fn f();", "none[]"},
      {"type Holder<T>; #[korvex(method)] fn f(this: &Holder);", "<T=JsValue>[]"},
      {"type Holder; #[korvex(method)] fn f(this: &self::Holder);", "[]"},
      {"type Holder; #[korvex(method)] fn f(this: &crate::r#Holder);", "[]"},
      // A method of a class from elsewhere is not one of these types; a constructor's class is.
      {"type Holder; #[korvex(method)] fn f(this: &js::Holder);", "none[]"},
      {"type Holder; #[korvex(method)] fn f(this: &::Holder);", "none[]"},
      {"type Holder<T>; #[korvex(constructor)] fn new() -> ::js::Holder;", "<T=JsValue>[]"},
      {"type Holder; #[korvex(method)] fn f(this: &Other);", "none[]"},
      // Every declaration, in program order, with its gates.
      {"#[cfg(a)] type Holder<T>; #[cfg(all(b, c))] #[doc = \"d\"] type Holder; #[korvex(method)] fn f(this: &Holder);",
       "<T=JsValue>[#[cfg(a)]]; [#[cfg(all(b,c))]]"},
  };
  for (const Case& c : cases) {
    program_ = parser::testing::convert("", "extern \"C\" { " + std::string(c.block) + " }").program;
    const codegen::ImportedTypes types = codegen::imported_types_by_name(program_);
    const ast::ImportFunction* f = nullptr;
    for (const ast::Import& import : program_.imports) {
      if (const auto* fn = syntax::get_if<ast::ImportFunction>(&import.kind.value)) f = fn;
    }
    ASSERT_NE(f, nullptr) << c.block;
    std::string got;
    for (const codegen::ClassEntry& entry : codegen::imported_class_generics(*f, types)) {
      if (!got.empty()) got += "; ";
      got += entry.generics ? codegen::testing::squashed(syntax::to_token_stream(*entry.generics)) : "none";
      got += '[';
      got += joined(entry.cfgs);
      got += ']';
    }
    EXPECT_EQ(got, c.expected) << c.block;
  }
}

}  // namespace
