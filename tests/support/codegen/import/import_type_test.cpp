// Tests of the glue of imported host types: the whole output of a plain type, then what generics,
// parents, flags, a TypeScript type, a doc text, an `is_type_of` test and cfg attributes change.
#include "support/codegen/import/import_type.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/codegen/import/import_glue_fixture.h"
#include "tests/support/codegen/import/import_type_records.h"

namespace {

using codegen::testing::expect_fragments;
using codegen::testing::expect_no_fragments;
using codegen::testing::import_type;
using codegen::testing::occurrences;
using codegen::testing::parse_text;
using codegen::testing::paths;
using codegen::testing::squash;
using codegen::testing::squashed;

// Renders the complete output for one type with the blanks removed, so expected texts have to be
// squashed before they are compared with it.
std::string glue(const ast::ImportType& type) {
  syntax::TokenStream out;
  codegen::try_to_tokens(type, out);
  return squashed(out);
}

// The text after the const block of conversions: the impls of flags and parents.
std::string after_const_block(const std::string& text) {
  // These are the last tokens of the const block: the body of the `ErasableGeneric` impl, its
  // closing brace and the end of the block. Whatever is emitted last in the block must stay in
  // step with this marker.
  const std::string end = "typeRepr=JsValue;}};";
  const size_t at = text.find(end);
  // Without the test for `npos`, adding the marker's 20 characters would wrap round to 19 and cut
  // at a meaningless place. Returning the whole text instead makes a caller that expects a short
  // remainder fail visibly.
  return at == std::string::npos ? text : text.substr(at + end.size());
}

// Compares the output in full, so an added, dropped or reordered impl fails here first; the later
// tests look at fragments. The `use` lines are visible inside the const block alone, which is why
// the impls after it spell out `korvex::` paths. Six upcasts close the output: into `JsValue` and
// into the type itself, each plain, in `JsOption` and in `JsNullable`.
TEST(ImportTypeGlue, PlainType) {
  // Several bodies depend on the layout. `repr(transparent)` gives the struct the layout of its
  // inner value, which the pointer cast in `unchecked_from_js_ref` needs. `to_js` wraps `self` in
  // `ManuallyDrop` so that copying its bits does not also drop the original. `ref_from_abi`
  // unwraps the inner anchor and wraps the new struct again, so the borrowed value is not dropped,
  // whereas the long reference has the struct itself as its anchor. An ABI value of 0 stands for
  // `None` in both directions.
  EXPECT_EQ(glue(import_type("pub struct Foo;")), squash(R"(
    #[repr(transparent)]
    pub struct Foo { obj: korvex::JsValue, }
    #[automatically_derived]
    const _: () = {
      use korvex::convert::TryFromJsValue;
      use korvex::convert::{IntoWasmAbi, FromWasmAbi};
      use korvex::convert::{OptionIntoWasmAbi, OptionFromWasmAbi};
      use korvex::convert::{RefFromWasmAbi, LongRefFromWasmAbi};
      use korvex::describe::WasmDescribe;
      use korvex::{JsValue, JsCast};
      use korvex::__rt::{core, marker::ErasableGeneric};
      #[automatically_derived]
      impl WasmDescribe for Foo { fn describe() { JsValue::describe() } }
      #[automatically_derived]
      impl IntoWasmAbi for Foo {
        type Abi = <JsValue as IntoWasmAbi>::Abi;
        #[inline]
        fn into_abi(self) -> Self::Abi { self.obj.into_abi() }
      }
      #[automatically_derived]
      impl OptionIntoWasmAbi for Foo { #[inline] fn none() -> Self::Abi { 0 } }
      #[automatically_derived]
      impl<'__kvx_ref> OptionIntoWasmAbi for &'__kvx_ref Foo { #[inline] fn none() -> Self::Abi { 0 } }
      #[automatically_derived]
      impl FromWasmAbi for Foo {
        type Abi = <JsValue as FromWasmAbi>::Abi;
        #[inline]
        unsafe fn from_abi(js: Self::Abi) -> Self { Foo { obj: JsValue::from_abi(js).into(), } }
      }
      #[automatically_derived]
      impl OptionFromWasmAbi for Foo { #[inline] fn is_none(abi: &Self::Abi) -> bool { *abi == 0 } }
      #[automatically_derived]
      impl<'__kvx_ref> IntoWasmAbi for &'__kvx_ref Foo {
        type Abi = <&'__kvx_ref JsValue as IntoWasmAbi>::Abi;
        #[inline]
        fn into_abi(self) -> Self::Abi { (&self.obj).into_abi() }
      }
      #[automatically_derived]
      impl RefFromWasmAbi for Foo {
        type Abi = <JsValue as RefFromWasmAbi>::Abi;
        type Anchor = korvex::__rt::core::mem::ManuallyDrop<Foo>;
        #[inline]
        unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
          let tmp = <JsValue as RefFromWasmAbi>::ref_from_abi(js);
          korvex::__rt::core::mem::ManuallyDrop::new(Foo {
            obj: korvex::__rt::core::mem::ManuallyDrop::into_inner(tmp).into(),
          })
        }
      }
      #[automatically_derived]
      impl LongRefFromWasmAbi for Foo {
        type Abi = <JsValue as LongRefFromWasmAbi>::Abi;
        type Anchor = Foo;
        #[inline]
        unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
          let tmp = <JsValue as LongRefFromWasmAbi>::long_ref_from_abi(js);
          Foo { obj: tmp.into(), }
        }
      }
      #[automatically_derived]
      impl AsRef<JsValue> for Foo { #[inline] fn as_ref(&self) -> &JsValue { self.obj.as_ref() } }
      #[automatically_derived]
      impl AsRef<Foo> for Foo { #[inline] fn as_ref(&self) -> &Foo { self } }
      #[automatically_derived]
      impl korvex::IntoJsGeneric for Foo where Foo: korvex::JsGeneric {
        type JsCanon = Foo;
        #[inline]
        fn to_js(self) -> Foo {
          unsafe { korvex::__rt::core::mem::transmute_copy(&korvex::__rt::core::mem::ManuallyDrop::new(self),) }
        }
      }
      #[automatically_derived]
      impl From<JsValue> for Foo { #[inline] fn from(obj: JsValue) -> Self { Foo { obj: obj.into(), } } }
      #[automatically_derived]
      impl From<Foo> for JsValue { #[inline] fn from(obj: Foo) -> JsValue { obj.obj.into() } }
      #[automatically_derived]
      impl JsCast for Foo {
        fn instanceof(val: &JsValue) -> bool {
          #[link(wasm_import_module = "__zorvex_placeholder__")]
          #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
          extern "C" { fn __kvx_instanceof_Foo_0123456789abcdef(val: u32) -> u32; }
          #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
          unsafe fn __kvx_instanceof_Foo_0123456789abcdef(_: u32) -> u32 {
            panic!("cannot check instanceof on non-wasm targets");
          }
          unsafe {
            let idx = val.into_abi();
            __kvx_instanceof_Foo_0123456789abcdef(idx) != 0
          }
        }
        #[inline]
        fn unchecked_from_js(val: JsValue) -> Self { Foo { obj: val.into(), } }
        #[inline]
        fn unchecked_from_js_ref(val: &JsValue) -> &Self { unsafe { &*(val as *const JsValue as *const Self) } }
      }
      unsafe impl ErasableGeneric for Foo { type Repr = JsValue; }
    };
    #[automatically_derived]
    impl korvex::sys::Promising for Foo { type Resolution = Foo; }
    #[automatically_derived]
    impl korvex::__rt::core::ops::Deref for Foo {
      type Target = korvex::JsValue;
      #[inline]
      fn deref(&self) -> &korvex::JsValue { &self.obj }
    }
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for korvex::JsValue {}
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsOption<korvex::JsValue> {}
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsNullable<korvex::JsValue> {}
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for Foo {}
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsOption<Foo> {}
    #[automatically_derived] impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsNullable<Foo> {}
  )"));
}

// One type with fragments its glue must contain and fragments it must not. `absent` has a default,
// so a case that checks presence alone can leave it out.
struct Case {
  const char* label;
  ast::ImportType type;
  std::vector<std::string> present;
  std::vector<std::string> absent = {};
};

void check(const Case& c) {
  // Rendered once, so both checks look at the same text, and a failure is reported under the label
  // of the case.
  const std::string text = glue(c.type);
  expect_fragments(text, c.present, c.label);
  expect_no_fragments(text, c.absent, c.label);
}

// Takes the record by value and returns the changed copy, so a variant can be written inside a
// table and a shared base record such as `two_parents` stays as it was.
template <class F>
ast::ImportType with(ast::ImportType type, F&& change) {
  change(type);
  return type;
}

// The parameters appear in several roles that must agree. The struct alone prints defaults; impl
// headers keep the bounds of type parameters, and the type's own name takes bare arguments. Rust
// rejects unused parameters, so a `PhantomData` field names them, types first and then lifetimes
// as `&'a ()`. With one type the tuple is `(T,)`, where the comma makes it a tuple. The field has
// no size, so the struct can remain transparent.
TEST(ImportTypeGlue, Generics) {
  // An upcast between instantiations adds one target for each type parameter, numbered by
  // position: `T` and `V` get `__UpcastTarget0` and `__UpcastTarget1`, each required to be
  // `UpcastFrom` its source. Targets repeat bounds placed on the bare parameter, so `T: Clone`
  // yields `__UpcastTarget0: Clone`, while `Vec<T>: Send` is not copied over. `From<JsValue>`
  // declares no type parameters, so a predicate such as `Option<V>: Sized` could not be resolved
  // there; lifetime predicates stay. A fresh lifetime goes first in the list and takes the next
  // free suffix.
  const Case cases[] = {
      {"bounded lifetimes move to the where clause and print bare everywhere",
       import_type("pub struct Foo<'a: 'b, 'b>;"),
       {"pub struct Foo<'a, 'b> where 'a: 'b { obj: korvex::JsValue, "
        "generics: korvex::__rt::core::marker::PhantomData<(&'a (), &'b ())> }",
        "impl<'a, 'b> WasmDescribe for Foo<'a, 'b> where 'a: 'b {",
        "impl<'__kvx_ref, 'a, 'b> IntoWasmAbi for &'__kvx_ref Foo<'a, 'b> where 'a: 'b {",
        "impl<'a, 'b> From<JsValue> for Foo<'a, 'b> where 'a: 'b {",
        "Foo { obj: obj.into(), generics: korvex::__rt::core::marker::PhantomData }",
        "impl<'a, 'b> korvex::IntoJsGeneric for Foo<'a, 'b> where 'a: 'b, Foo<'a, 'b>: korvex::JsGeneric {",
        // No type parameter: the self-upcast is the plain one.
        "impl<'a, 'b> korvex::convert::UpcastFrom<Foo<'a, 'b>> for Foo<'a, 'b> where 'a: 'b {}"},
       {"<'a: 'b"}},
      {"a type parameter with its default: defaults only on the struct; From<JsValue> for the default alone",
       import_type("pub struct Foo<T = JsValue>;"),
       {"pub struct Foo<T = JsValue> { obj: korvex::JsValue, generics: korvex::__rt::core::marker::PhantomData<(T,)> }",
        "impl<T> OptionIntoWasmAbi for Foo<T> {", "impl<'__kvx_ref, T> OptionIntoWasmAbi for &'__kvx_ref Foo<T> {",
        "impl From<JsValue> for Foo {",
        "impl<T, __UpcastTarget0> korvex::convert::UpcastFrom<Foo<T>> for Foo<__UpcastTarget0> "
        "where __UpcastTarget0: korvex::convert::UpcastFrom<T> {}",
        "impl<T, __UpcastTarget0> korvex::convert::UpcastFrom<Foo<T>> for korvex::sys::JsOption<Foo<__UpcastTarget0>> "
        "where __UpcastTarget0: korvex::convert::UpcastFrom<T> {}",
        "impl<T, __UpcastTarget0> korvex::convert::UpcastFrom<Foo<T>> for korvex::sys::JsNullable<Foo<__UpcastTarget0>> "
        "where __UpcastTarget0: korvex::convert::UpcastFrom<T> {}",
        "impl<T> korvex::convert::UpcastFrom<Foo<T>> for korvex::JsValue {}"},
       {"for Foo<T> {}", "impl<T = JsValue>"}},
      {"a lifetime, a bounded and an unbounded parameter, a where clause of its own",
       import_type("pub struct Foo<'a, T: Clone + Send = JsValue, V = JsValue> where Option<V>: Sized;"),
       {"PhantomData<(T, V, &'a ())>", "impl<'a, T: Clone + Send, V> JsCast for Foo<'a, T, V> where Option<V>: Sized {",
        "impl<'a> From<JsValue> for Foo<'a> {",
        "impl<'a, T: Clone + Send, V, __UpcastTarget0: Clone + Send, __UpcastTarget1> "
        "korvex::convert::UpcastFrom<Foo<'a, T, V>> for Foo<'a, __UpcastTarget0, __UpcastTarget1> "
        "where Option<V>: Sized, __UpcastTarget0: korvex::convert::UpcastFrom<T>, "
        "__UpcastTarget1: korvex::convert::UpcastFrom<V> {}",
        "where Option<V>: Sized, Foo<'a, T, V>: korvex::JsGeneric {"},
       {"whereOption<V>:Sized{#[inline]fnfrom(obj:JsValue)"}},
      {"a parameter bounded in the where clause: its target meets the same bounds, after the upcast predicates",
       import_type("pub struct Foo<T = JsValue> where T: Clone, Vec<T>: Send;"),
       {"impl<T, __UpcastTarget0> korvex::convert::UpcastFrom<Foo<T>> for Foo<__UpcastTarget0> "
        "where T: Clone, Vec<T>: Send, __UpcastTarget0: korvex::convert::UpcastFrom<T>, __UpcastTarget0: Clone {}",
        "impl<T> korvex::convert::UpcastFrom<Foo<T>> for korvex::JsValue where T: Clone, Vec<T>: Send {}",
        // Type predicates stay out of the conversion of the default instantiation.
        "impl From<JsValue> for Foo { #[inline]"},
       {"__UpcastTarget0: Send"}},
      {"declared '__kvx_ref and '__kvx_ref_1: the fresh lifetime is '__kvx_ref_2",
       import_type("pub struct Foo<'__kvx_ref, '__kvx_ref_1>;"),
       {"impl<'__kvx_ref_2, '__kvx_ref, '__kvx_ref_1> OptionIntoWasmAbi for &'__kvx_ref_2 Foo<'__kvx_ref, '__kvx_ref_1> {",
        "type Abi = <&'__kvx_ref_2 JsValue as IntoWasmAbi>::Abi;"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ImportTypeGlue, ParentsAndFlags) {
  // Shared by two cases and by the order checks at the end, so its parents `A` and `b::B` occur in
  // the expected texts of each.
  const ast::ImportType two_parents = with(import_type("pub struct Foo;"), [](ast::ImportType& t) {
    t.extends = paths({"A", "b::B"});
  });
  // The last case is read again below as `cases[3]`, so a new case belongs after it or that index
  // has to change. The first parent replaces `JsValue` as the inner field and as the `Deref`
  // target. Conversions into parents stand outside the const block and therefore import `JsCast`
  // in their own bodies. In an expression `Array<JsValue>::f` would not parse as a path, hence the
  // form `<Array<JsValue>>::f`.
  const Case cases[] = {
      {"two parents: the first is the inner type; From and AsRef for each, upcasts into each after the self ones",
       two_parents,
       {"pub struct Foo { obj: A, }", "type Target = A; #[inline] fn deref(&self) -> &A { &self.obj }",
        "impl From<Foo> for A { #[inline] fn from(obj: Foo) -> A { use korvex::JsCast; A::unchecked_from_js(obj.into()) } }",
        "impl AsRef<b::B> for Foo { #[inline] fn as_ref(&self) -> &b::B { use korvex::JsCast; "
        "b::B::unchecked_from_js_ref(self.as_ref()) } }",
        "UpcastFrom<Foo> for korvex::sys::JsNullable<Foo> {} #[automatically_derived] "
        "impl korvex::convert::UpcastFrom<Foo> for A {} #[automatically_derived] "
        "impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsOption<A> {} #[automatically_derived] "
        "impl korvex::convert::UpcastFrom<Foo> for korvex::sys::JsNullable<A> {} #[automatically_derived] "
        "impl korvex::convert::UpcastFrom<Foo> for b::B {}"}},
      {"two parents without upcasts: Promising, Deref, then From/AsRef of A and of B, nothing else",
       with(two_parents, [](ast::ImportType& t) { t.no_upcast = true; }),
       {},
       {"UpcastFrom"}},
      {"a parent with generic arguments is reached through a qualified path in expressions",
       with(import_type("pub struct Foo;"), [](ast::ImportType& t) { t.extends = paths({"Array<JsValue>"}); }),
       {"impl From<Foo> for Array<JsValue> { #[inline] fn from(obj: Foo) -> Array<JsValue> { use korvex::JsCast; "
        "<Array<JsValue>>::unchecked_from_js(obj.into()) } }",
        "<Array<JsValue>>::unchecked_from_js_ref(self.as_ref())", "impl korvex::convert::UpcastFrom<Foo> for Array<JsValue> {}"}},
      {"all flags: nothing after the const block",
       with(import_type("pub struct Foo;"),
            [](ast::ImportType& t) { t.no_deref = t.no_upcast = t.no_promising = t.no_into_js_generic = true; }),
       {},
       {"IntoJsGeneric", "Promising", "Deref"}},
  };
  for (const Case& c : cases) check(c);

  // Only the part after the const block is kept, because the block has derived impls of its own
  // that would disturb the count.
  const std::string tail = after_const_block(glue(with(two_parents, [](ast::ImportType& t) { t.no_upcast = true; })));
  // The six are `Promising`, `Deref`, and one `From` and one `AsRef` for each of the two parents.
  EXPECT_EQ(occurrences(tail, "#[automatically_derived] impl"), 6u) << tail;
  // Positions in the squashed text give the order of the impls, so the search strings are written
  // without blanks. Text missing on the left would yield `npos`, the largest value, and fail the
  // comparison.
  EXPECT_LT(tail.find("Promising"), tail.find("Deref"));
  EXPECT_LT(tail.find("Deref"), tail.find("From<Foo>forA"));
  // The impls are grouped by parent: those of `A` come before those of `b::B`, rather than both
  // `From` impls ahead of both `AsRef` impls.
  EXPECT_LT(tail.find("AsRef<A>"), tail.find("From<Foo>forb::B"));
  // With no parents and the flags set, nothing follows the block. `IntoJsGeneric` is written
  // inside the block, so its flag is covered by the absent fragments of the case and not by this
  // line.
  EXPECT_EQ(after_const_block(glue(cases[3].type)), "");
}

// A TypeScript name is described by its length and then its characters as numbers. `é€` has two
// characters, 233 and 8364, but takes five bytes in UTF-8, so a count of bytes would give 5 where
// 2 is expected. The `is_type_of` expression is bound to a variable of function pointer type,
// which lets a closure such as `|v| v.is_null()` leave out the type of its parameter.
TEST(ImportTypeGlue, DescriptionDocTypeTestAndGates) {
  // The last case is read again below as `cases[4]`, so its position matters. A conditional gate
  // is turned into a plain one for the impls: `cfg_attr(test, cfg(unix))` becomes
  // `cfg(any(not(test), unix))`, which holds whenever `test` is off and otherwise requires `unix`.
  // Were an impl to lack the gate, it would name a struct that had been configured away.
  const Case cases[] = {
      {"TypeScript type: named in characters, not bytes",
       with(import_type("pub struct Foo;"), [](ast::ImportType& t) { t.typescript_type = "é€"; }),
       {"fn describe() { use korvex::describe::*; inform(NAMED_EXTERNREF); inform(2u32); inform(233u32); "
        "inform(8364u32); }"},
       {"JsValue::describe()"}},
      {"doc text on the struct; an empty one writes nothing",
       with(import_type("pub struct Foo;"), [](ast::ImportType& t) { t.doc_comment = "A host type."; }),
       {R"(#[doc = "A host type."] #[repr(transparent)] pub struct Foo)"}},
      {"empty doc text", with(import_type("pub struct Foo;"), [](ast::ImportType& t) { t.doc_comment = ""; }),
       {"#[repr(transparent)] pub struct Foo"}, {"#[doc"}},
      {"is_type_of between instanceof and unchecked_from_js",
       with(import_type("pub struct Foo;"),
            [](ast::ImportType& t) { t.is_type_of = parse_text<syntax::Expr>("|v| v.is_null()"); }),
       {"!= 0 } } #[inline] fn is_type_of(val: &JsValue) -> bool { let is_type_of: fn(&JsValue) -> bool = "
        "|v| v.is_null(); is_type_of(val) } #[inline] fn unchecked_from_js"}},
      {"cfg attributes: kept on the struct, derived onto the const block and every top-level impl",
       import_type("#[cfg(feature = \"x\")]\n#[cfg_attr(test, cfg(unix))]\npub struct Foo;"),
       {R"(#[cfg(feature = "x")] #[cfg_attr(test, cfg(unix))] #[repr(transparent)] pub struct Foo)",
        R"(#[cfg(feature = "x")] #[cfg(any(not(test), unix))] #[automatically_derived] const _: () = {)",
        R"(#[cfg(feature = "x")] #[cfg(any(not(test), unix))] #[automatically_derived] impl korvex::sys::Promising)"}},
  };
  for (const Case& c : cases) check(c);
  const std::string gated = after_const_block(glue(cases[4].type));
  // Eight impls follow the block of a plain type: `Promising`, `Deref` and the six upcasts.
  EXPECT_EQ(occurrences(gated, "#[automatically_derived]"), 8u) << gated;
  // The same number with the gates in front means that none of the eight was emitted without them.
  EXPECT_EQ(occurrences(gated, "#[cfg(feature=\"x\")]#[cfg(any(not(test),unix))]#[automatically_derived]"), 8u)
      << gated;
}

}  // namespace
