// Tests of the class glue of exported structs: the whole glue of a struct without fields, then the
// names and descriptions that the qualified name gives, the parent glue of a struct that extends
// another, the order of class and field glue, and a script name that makes no identifier.
#include "support/codegen/export/struct_glue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/hash/hash.h"
#include "syntax/abort.h"
#include "syntax/print.h"
#include "tests/support/codegen/export/struct_fixture.h"
#include "tests/support/crate_env.h"

namespace {

using codegen::testing::field_of;
using codegen::testing::named;
using codegen::testing::squash;
using codegen::testing::struct_of;
using syntax::TokenStream;

// Runs the class glue generator on struct records built by hand and compares its output, with all
// whitespace removed, either whole or by fragments and their order. Expected texts are put
// together from squashed Rust source and from parts computed by the `hash` functions, namely the
// crate identifier and the symbol names, so no hash is written out here. Those parts depend on the
// package, so `SetUp` puts the `demo` package in place before a test body generates or computes
// anything. The records come from `struct_of` and `field_of`, and `dog` combines them into a
// struct with a parent.
class StructGlue : public ::testing::Test {
 protected:
  // Has to come before any use of `glue`, `symbol` or `crate_informs`: both sides of a comparison
  // must see the same package.
  void SetUp() override { env_.demo_package(); }

  // The result has no whitespace, so each text searched for in it must be written the same way, as
  // in `fn__kvx_point_new(`. An abort raised by the generator passes through to the caller.
  static std::string glue(const ast::Struct& s) {
    TokenStream out;
    codegen::to_tokens(s, out);
    return squash(syntax::print(out));
  }

  // `inform(<n>u32);` for the character count of `text` and then for each character.
  static std::string informs(std::u32string_view text) {
    // The size of a `u32string_view` counts code points, not bytes: `Größe` gives 5, although it
    // takes 7 bytes in UTF-8.
    std::string out = "inform(" + std::to_string(text.size()) + "u32);";
    // No spaces are written, since the result is compared with squashed text. For `Point` the
    // whole string begins `inform(5u32);inform(80u32);inform(111u32);`.
    for (char32_t c : text) out += "inform(" + std::to_string(static_cast<uint32_t>(c)) + "u32);";
    return out;
  }

  static std::string crate_informs() {
    std::u32string id;
    // Widening char by char gives the right code points because the identifier is ASCII here:
    // `demo-` and hexadecimal digits.
    for (char c : hash::unique_crate_identifier()) id += static_cast<char32_t>(c);
    return informs(id);
  }

  // `name` with `_` and the crate hash, as the string literal of a symbol.
  static std::string symbol(std::string_view name) {
    // The quotes belong to the result because it stands in the glue as a complete Rust literal,
    // straight after `#[link_name=` or `#[export_name=`.
    std::string out(1, '"');
    out += hash::crate_mangled_symbol(name);
    out += '"';
    return out;
  }

  // A struct `Dog` whose first field is the injected parent of type `korvex::Parent<Animal>`.
  static ast::Struct dog(std::string_view extends) {
    ast::StructField parent = field_of("Dog", "Dog", named("parent"), "parent", "korvex::Parent<Animal>");
    // The flag must be set before the field list below is built, because the braces copy `parent`.
    // The field still carries accessor names from `field_of`, so the generator has to go by the
    // flag to leave its accessors out.
    parent.is_parent_field = true;
    ast::Struct s = struct_of("Dog", "Dog", {parent, field_of("Dog", "Dog", named("good"), "good", "bool")});
    // The path may have leading segments, as in `zoo::Animal`, while the parent field's type stays
    // `korvex::Parent<Animal>` whatever is passed.
    s.extends = syntax::parse_all_with(codegen::testing::toks(extends), syntax::Path::parse_mod_style);
    return s;
  }

 private:
  // The test framework creates a new fixture object for each test, so every test gets its own
  // environment object, which lives until that test is over.
  support::testing::CrateEnv env_;
};

// Pins the full text, so a change to any impl, attribute or their order shows up here. The
// expected glue moves a value into a reference-counted cell and passes its raw pointer out. Taking
// the value back needs the sole count and otherwise throws. The borrowing impls raise the count
// before `Rc::from_raw`, so that dropping the anchor gives back only the count it added. The free
// export drops one count when `allow_delayed` is not zero, and takes the value back when it is
// zero.
TEST_F(StructGlue, StructWithoutFieldsGetsTheClassGlueOnly) {
  // The raw string is broken off wherever a computed part belongs: once for the crate identifier
  // and three times for the `new`, `free` and `unwrap` symbols. In the description, 5 is the
  // length of `Point` and 80, 111, 105, 110 and 116 are its characters.
  EXPECT_EQ(glue(struct_of("Point", "Point")), squash(R"(
    #[automatically_derived]
    impl korvex::__rt::marker::SupportsConstructor for Point {}
    #[automatically_derived]
    impl korvex::__rt::marker::SupportsInstanceProperty for Point {}
    #[automatically_derived]
    impl korvex::__rt::marker::SupportsStaticProperty for Point {}
    #[automatically_derived]
    impl korvex::describe::WasmDescribe for Point {
      fn describe() {
        use korvex::describe::*;
        inform(RUST_STRUCT);
        inform(5u32); inform(80u32); inform(111u32); inform(105u32); inform(110u32); inform(116u32);)") +
                                                crate_informs() + squash(R"(
      }
    }
    #[automatically_derived]
    impl korvex::convert::IntoWasmAbi for Point {
      type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
      fn into_abi(self) -> Self::Abi {
        use korvex::__rt::alloc::rc::Rc;
        use korvex::__rt::{WasmPtr, WasmRefCell};
        WasmPtr::from_ptr(Rc::into_raw(Rc::new(WasmRefCell::new(self))) as *mut WasmRefCell<Point>)
      }
    }
    #[automatically_derived]
    impl korvex::convert::FromWasmAbi for Point {
      type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
      unsafe fn from_abi(js: Self::Abi) -> Self {
        use korvex::__rt::alloc::rc::Rc;
        use korvex::__rt::core::result::Result::{Ok, Err};
        use korvex::__rt::{assert_not_null, WasmRefCell};
        let ptr = js.into_ptr();
        assert_not_null(ptr);
        let rc = Rc::from_raw(ptr);
        match Rc::try_unwrap(rc) {
          Ok(cell) => cell.into_inner(),
          Err(_) => korvex::throw_str("attempted to take ownership of Rust value while it was borrowed"),
        }
      }
    }
    #[automatically_derived]
    impl korvex::__rt::core::convert::From<Point> for korvex::JsValue {
      fn from(value: Point) -> Self {
        let ptr = korvex::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
          #[link_name = )") + symbol("__kvx_point_new") + squash(R"(]
          fn __kvx_point_new(ptr: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>) -> u32;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn __kvx_point_new(_: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>) -> u32 {
          panic!("cannot convert to JsValue outside of the Wasm target")
        }
        unsafe { <korvex::JsValue as korvex::convert::FromWasmAbi>::from_abi(__kvx_point_new(ptr)) }
      }
    }
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[export_name = )") + symbol("__kvx_point_free") + squash(R"(]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn __kvx_point_free(ptr: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>, allow_delayed: u32) {
          use korvex::__rt::alloc::rc::Rc;
          if allow_delayed != 0 {
            let ptr = ptr.into_ptr();
            korvex::__rt::assert_not_null(ptr);
            drop(Rc::from_raw(ptr));
          } else {
            let _ = <Point as korvex::convert::FromWasmAbi>::from_abi(ptr);
          }
        }
      }
    };
    #[automatically_derived]
    impl korvex::convert::RefFromWasmAbi for Point {
      type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
      type Anchor = korvex::__rt::RcRef<Point>;
      unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
        use korvex::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        korvex::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        korvex::__rt::RcRef::new(rc)
      }
    }
    #[automatically_derived]
    impl korvex::convert::RefMutFromWasmAbi for Point {
      type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
      type Anchor = korvex::__rt::RcRefMut<Point>;
      unsafe fn ref_mut_from_abi(js: Self::Abi) -> Self::Anchor {
        use korvex::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        korvex::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        korvex::__rt::RcRefMut::new(rc)
      }
    }
    #[automatically_derived]
    impl korvex::convert::LongRefFromWasmAbi for Point {
      type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
      type Anchor = korvex::__rt::RcRef<Point>;
      unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
        <Self as korvex::convert::RefFromWasmAbi>::ref_from_abi(js)
      }
    }
    #[automatically_derived]
    impl korvex::convert::OptionIntoWasmAbi for Point {
      #[inline]
      fn none() -> Self::Abi { <korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>>::null() }
    }
    #[automatically_derived]
    impl korvex::convert::OptionFromWasmAbi for Point {
      #[inline]
      fn is_none(abi: &Self::Abi) -> bool { abi.is_null() }
    }
    #[automatically_derived]
    impl korvex::convert::TryFromJsValue for Point {
      fn try_from_js_value(value: korvex::JsValue) -> korvex::__rt::core::result::Result<Self, korvex::JsValue> {
        Self::try_from_js_value_ref(&value).ok_or(value)
      }
      fn try_from_js_value_ref(value: &korvex::JsValue) -> korvex::__rt::core::option::Option<Self> {
        let idx = korvex::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
          #[link_name = )") + symbol("__kvx_point_unwrap") + squash(R"(]
          fn __kvx_point_unwrap(ptr: u32) -> korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn __kvx_point_unwrap(_: u32) -> korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>> {
          panic!("cannot convert from JsValue outside of the Wasm target")
        }
        let ptr = unsafe { __kvx_point_unwrap(idx) };
        if ptr.is_null() {
          korvex::__rt::core::option::Option::None
        } else {
          unsafe { korvex::__rt::core::option::Option::Some(<Self as korvex::convert::FromWasmAbi>::from_abi(ptr)) }
        }
      }
    }
    #[automatically_derived]
    impl korvex::describe::WasmDescribeVector for Point {
      fn describe_vector() {
        use korvex::describe::*;
        inform(VECTOR);
        <Point as korvex::describe::WasmDescribe>::describe();
      }
    }
    #[automatically_derived]
    impl korvex::convert::VectorIntoWasmAbi for Point {
      type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::IntoWasmAbi>::Abi;
      fn vector_into_abi(vector: korvex::__rt::alloc::boxed::Box<[Point]>) -> Self::Abi {
        korvex::convert::js_value_vector_into_abi(vector)
      }
    }
    #[automatically_derived]
    impl korvex::convert::VectorFromWasmAbi for Point {
      type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::FromWasmAbi>::Abi;
      unsafe fn vector_from_abi(js: Self::Abi) -> korvex::__rt::alloc::boxed::Box<[Point]> {
        korvex::convert::js_value_vector_from_abi(js)
      }
    }
  )"));
}

TEST_F(StructGlue, QualifiedNameGivesTheDescriptionAndTheLowerCaseSymbols) {
  struct Case {
    const char* label;
    ast::Struct struct_;
    std::vector<std::string> expected;
  };
  // The Rust name stays in the types, while the qualified name gives the description and the
  // symbols. In the ASCII spelling a character outside ASCII becomes `_u` and its hexadecimal
  // code: `ö` is 246, or `_uf6`, and `ß` is 223, or `_udf`, so `größe` turns into `gr_uf6_udfe`.
  // The link names still use the unescaped name, and so does the free export. For `POINT` the
  // description keeps the capitals (79 is `O`), although its glue names equal those of `Point`.
  const Case cases[] = {
      {"namespaced: informed as written, named in lower case", struct_of("Point", "a__b__Point"),
       {"inform(RUST_STRUCT);" + informs(U"a__b__Point") + crate_informs(),
        "#[link_name=" + symbol("__kvx_a__b__point_new") + "]fn__kvx_a__b__point_new(",
        "#[export_name=" + symbol("__kvx_a__b__point_free") + "]", "fn__kvx_a__b__point_free(",
        "#[link_name=" + symbol("__kvx_a__b__point_unwrap") + "]fn__kvx_a__b__point_unwrap("}},
      // Counted in characters; the symbols keep the lower-cased name, while the two host imports, which
      // the compiler refuses to name with non-ASCII identifiers, are spelled in ASCII inside their bodies.
      {"non-ASCII", struct_of("Grosse", "Größe"),
       {"inform(RUST_STRUCT);inform(5u32);inform(71u32);inform(114u32);inform(246u32);inform(223u32);inform(101u32);",
        "#[link_name=" + symbol("__kvx_größe_new") + "]fn__kvx_gr_uf6_udfe_new(ptr:",
        "unsafefn__kvx_gr_uf6_udfe_new(_:", "from_abi(__kvx_gr_uf6_udfe_new(ptr))",
        "#[export_name=" + symbol("__kvx_größe_free") + "]#[doc(hidden)]pubunsafeextern\"C-unwind\"fn__kvx_größe_free(",
        "#[link_name=" + symbol("__kvx_größe_unwrap") + "]fn__kvx_gr_uf6_udfe_unwrap(ptr:"}},
      {"names differing only in case share their glue names", struct_of("POINT", "POINT"),
       {"inform(5u32);inform(80u32);inform(79u32);", "fn__kvx_point_new(", "fn__kvx_point_free(",
        "#[link_name=" + symbol("__kvx_point_unwrap") + "]"}},
  };
  for (const Case& c : cases) {
    const std::string text = glue(c.struct_);
    // The label names the table row in a failure, since one loop serves all rows.
    codegen::testing::expect_fragments(text, c.expected, c.label);
  }
  // The crate identifier of the package `demo`: "demo-" and 16 hexadecimal digits.
  EXPECT_EQ(crate_informs().rfind("inform(21u32);inform(100u32);inform(101u32);inform(109u32);inform(111u32);", 0), 0u);
}

TEST_F(StructGlue, ExtendingStructSharesItsParentsCell) {
  const ast::Struct s = dog("zoo::Animal");
  const std::string text = glue(s);
  // Searched for as one piece, so the upcast export must follow the `AsRef` impl directly. The
  // export only borrows the child's cell, clones the `Rc` held by its parent field and returns
  // that clone as a raw pointer. The count added by the clone passes to the caller, and both
  // pointers lead to the same parent cell.
  const std::string as_ref = squash(R"(
    #[automatically_derived]
    impl korvex::__rt::core::convert::AsRef<korvex::Parent<Animal>> for Dog {
      #[inline]
      fn as_ref(&self) -> &korvex::Parent<Animal> { &self.parent }
    }
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #[export_name = )") + symbol("__kvx_upcast_dog_to_animal") + squash(R"(]
      #[doc(hidden)]
      pub unsafe extern "C-unwind" fn __kvx_upcast_dog_to_animal(ptr: u32) -> u32 {
        use korvex::__rt::alloc::rc::Rc;
        use korvex::__rt::{assert_not_null, WasmRefCell};
        let ptr = ptr as *mut WasmRefCell<Dog>;
        assert_not_null(ptr);
        let cell = &*ptr;
        let rc_clone = cell.borrow().parent.__kvx_clone_rc();
        Rc::into_raw(rc_clone) as u32
      }
    };
  )");
  const size_t parent_glue = text.find(as_ref);
  // Stops the test here when the block is missing, because `npos` is the largest `size_t` and any
  // position found would then count as lying before it.
  ASSERT_NE(parent_glue, std::string::npos) << text;
  // After the class's own glue, before the fields'; the parent field has no accessors, and only the
  // free export goes through the coverage macro.
  EXPECT_LT(text.find("implkorvex::convert::VectorFromWasmAbiforDog"), parent_glue);
  EXPECT_GT(text.find("fn__kvx_get_dog_good("), parent_glue);
  // The parent field was given accessor names like those of `good`, so their absence shows that
  // the generator skipped them because of the flag.
  EXPECT_EQ(text.find("__kvx_get_dog_parent"), std::string::npos);
  EXPECT_EQ(text.find("__kvx_set_dog_parent"), std::string::npos);
  EXPECT_NE(text.find("korvex::__zorvex_coverage!{#[export_name=" + symbol("__kvx_dog_free") + "]"),
            std::string::npos);
}

// The parent's part of the symbol starts from the last path segment, which an explicit class name
// replaces, and a namespace is put in front with `__`. The result is lower-cased: `Animal` with
// the namespace `zoo` gives `zoo__animal`, and `Beast` gives `beast`.
TEST_F(StructGlue, ParentNameComesFromItsOwnClassAndNamespace) {
  struct Case {
    const char* label;
    std::optional<std::string> js_class;
    std::optional<std::vector<std::string>> js_namespace;
    const char* upcast;
  };
  // Only the parent's own namespace enters its name, never the leading segments of the `extends` path.
  const Case cases[] = {
      {"last segment of the path", std::nullopt, std::nullopt, "__kvx_upcast_dog_to_animal"},
      {"its own class name", "Beast", std::nullopt, "__kvx_upcast_dog_to_beast"},
      {"its own namespace", std::nullopt, std::vector<std::string>{"zoo"}, "__kvx_upcast_dog_to_zoo__animal"},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps the class name or namespace of one case out of the next.
    ast::Struct s = dog("zoo::Animal");
    s.extends_js_class = c.js_class;
    s.extends_js_namespace = c.js_namespace;
    const std::string text = glue(s);
    // Covers the export name and the function name in one search, so the two must agree: the
    // literal holds the hashed symbol, while the function has the plain name.
    EXPECT_NE(text.find("#[export_name=" + symbol(c.upcast) + "]#[doc(hidden)]pubunsafeextern\"C-unwind\"fn" +
                        c.upcast + "(ptr:u32)->u32"),
              std::string::npos)
        << c.label << "\n"
        << text;
  }
}

TEST_F(StructGlue, ParentGlueNeedsBothTheArgumentAndTheField) {
  ast::Struct no_field = dog("Animal");
  // `dog` puts the parent field first, so this removes exactly that field; `extends` stays set.
  no_field.fields.erase(no_field.fields.begin());
  ast::Struct no_extends = dog("Animal");
  // The opposite case: the field keeps its parent flag, but no path names the parent.
  no_extends.extends.reset();
  for (const ast::Struct& s : {no_field, no_extends}) {
    const std::string text = glue(s);
    // The class glue has no `AsRef` of its own, as the full text for `Point` shows, so a single
    // occurrence would come from the parent glue.
    EXPECT_EQ(text.find("AsRef"), std::string::npos) << text;
    EXPECT_EQ(text.find("__kvx_upcast_"), std::string::npos) << text;
    // The ordinary field still gets its getter, which shows that only the parent part was left out
    // and not the field glue as a whole.
    EXPECT_NE(text.find("fn__kvx_get_dog_good("), std::string::npos) << text;
  }
}

TEST_F(StructGlue, FieldsFollowTheClassGlueInDeclarationOrder) {
  // `y` is declared before `x`, so output sorted by name would fail the test.
  const ast::Struct s = struct_of("Order", "Order",
                                  {field_of("Order", "Order", named("y"), "y", "u32"),
                                   field_of("Order", "Order", named("x"), "x", "u32")});
  const std::string text = glue(s);
  // This impl is the last one in the class glue, as the full text for `Point` shows, so its
  // position marks where the fields may begin.
  const size_t class_end = text.find("implkorvex::convert::VectorFromWasmAbiforOrder");
  const size_t y = text.find("fn__kvx_get_order_y(");
  const size_t x = text.find("fn__kvx_get_order_x(");
  ASSERT_NE(class_end, std::string::npos);
  EXPECT_LT(class_end, y);
  EXPECT_LT(y, x);
  // Completes the comparisons above: a missing `x` would be `npos` and pass as the later position.
  // A missing `y` already fails, since `npos` is not less than any position.
  EXPECT_NE(x, std::string::npos);
}

TEST_F(StructGlue, ScriptNameThatMakesNoIdentifierEndsTheInvocation) {
  try {
    // The Rust name is valid; only the qualified name has a hyphen, which ends up in the generated
    // function names. The returned text is not needed, since the call is expected to throw.
    glue(struct_of("Point", "a-b"));
    // Reached only when nothing was thrown; without it the test would pass even though the name
    // was accepted.
    ADD_FAILURE() << "no abort";
  } catch (const syntax::Abort& e) {
    // The message quotes the complete generated name, not just `a-b`. The `new` import is the one
    // reported, as it comes before the `free` and `unwrap` functions in the glue.
    EXPECT_STREQ(e.what(), "`__kvx_a-b_new` is not a valid identifier");
  }
}

}  // namespace
