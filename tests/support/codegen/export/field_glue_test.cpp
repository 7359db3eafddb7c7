// Tests of the field accessors: the whole glue of a writable field, then what read-only, cloned,
// tuple and parent fields and a configured runtime path change, where the compiler would report a
// field type that cannot be copied or cloned, and the once-per-thread describe function.
#include "support/codegen/export/field_glue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hash/hash.h"
#include "syntax/print.h"
#include "tests/support/codegen/export/struct_fixture.h"
#include "tests/support/crate_env.h"

namespace {

using codegen::testing::field_of;
using codegen::testing::named;
using codegen::testing::spans_at;
using codegen::testing::squash;
using codegen::testing::type_of;
using codegen::testing::unnamed;
using syntax::TokenStream;

// Generates the accessors of single struct fields and checks them in two ways: as squashed text
// for content, and as tokens for the source positions rustc would report. Fields come from
// field_of, not from parsed source, so a test can place the type and the name at chosen columns.
// The generator writes the describe function of a getter once per thread, so a test that expects
// one needs a class and field pair not generated earlier.
class FieldGlue : public ::testing::Test {
 protected:
  void SetUp() override { env_.demo_package(); }

  static TokenStream tokens(const ast::StructField& field) {
    TokenStream out;
    codegen::to_tokens(field, out);
    return out;
  }
  // Squashed text carries no positions, so the tests on spans work on the result of tokens
  // instead.
  static std::string glue(const ast::StructField& field) { return squash(syntax::print(tokens(field))); }

 private:
  support::testing::CrateEnv env_;
};

TEST_F(FieldGlue, WritableFieldHasGetterDescribeFunctionAndSetter) {
  // The first name is the Rust type used in the pointer; the second goes, in lower case, into the
  // accessor names. They differ in the tuple case below, where Pair and geo__Pair give a getter
  // called __kvx_get_geo__pair_0 for a Pair.
  const ast::StructField field = field_of("Point", "Point", named("x"), "x", "u32");
  // Only the exported symbol is mangled; the Rust function keeps the plain name, and the describe
  // function appends the mangled getter symbol to its own prefix.
  const std::string get = hash::crate_mangled_symbol("__kvx_get_point_x");
  const std::string set = hash::crate_mangled_symbol("__kvx_set_point_x");
  // In both accessors the pointer is checked for null before it is dereferenced. The getter is
  // compiled on each target, so its export name sits in a cfg_attr, while the setter's whole block
  // is limited to wasm and can use export_name directly. The setter receives its value as four
  // primitives and must join them before from_abi. Only the getter has a describe function.
  EXPECT_EQ(glue(field), squash(R"(
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[cfg_attr(all(target_family = "wasm", not(target_os = "wasi")), export_name = ")" + get + R"(")]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn __kvx_get_point_x(js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>)
            -> korvex::convert::WasmRet<<u32 as korvex::convert::IntoWasmAbi>::Abi> {
          use korvex::__rt::{WasmRefCell, assert_not_null};
          use korvex::convert::IntoWasmAbi;
          fn assert_copy<T: Copy>() {}
          assert_copy::<u32>();
          let js = js.into_ptr();
          assert_not_null(js);
          let val = (*js).borrow().x;
          <u32 as IntoWasmAbi>::into_abi(val).into()
        }
      }
    };
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[no_mangle]
        #[doc(hidden)]
        pub extern "C-unwind" fn __zorvex_describe_)" + get + R"(() {
          use korvex::describe::*;
          korvex::__rt::link_mem_intrinsics();
          <u32 as WasmDescribe>::describe();
        }
      }
    };
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      korvex::__zorvex_coverage! {
        #[export_name = ")" + set + R"("]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn __kvx_set_point_x(js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Point>>,
            val_1: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
            val_2: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
            val_3: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
            val_4: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,) {
          use korvex::__rt::{WasmRefCell, assert_not_null};
          use korvex::convert::FromWasmAbi;
          let js = js.into_ptr();
          assert_not_null(js);
          let val = <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(val_1, val_2, val_3, val_4);
          let val = <u32 as FromWasmAbi>::from_abi(val);
          (*js).borrow_mut().x = val;
        }
      }
    };
  )"));
}

TEST_F(FieldGlue, FieldKindsShowInTheGlue) {
  struct Case {
    const char* label;
    ast::StructField field;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // Takes the field by value and returns it changed, so each case can adjust its own field inside
  // the table.
  auto with = [](ast::StructField field, auto change) {
    change(field);
    return field;
  };
  // A clone span being present is what turns the Copy assertion off; String could not pass it, and
  // a lone semicolon stays in its place. In the last case the absent fragment korvex:: shows that
  // no path still uses the default runtime.
  const Case cases[] = {
      {"read-only: getter and describe function, no setter",
       with(field_of("Point", "Point", named("ro"), "ro", "f64"), [](ast::StructField& f) { f.readonly = true; }),
       {"fn __kvx_get_point_ro(", "<f64 as WasmDescribe>::describe();"},
       {"__kvx_set_point_ro"}},
      {"getter_with_clone: no assertion, a lone `;`, the field cloned",
       with(field_of("Point", "Point", named("name"), "name", "String"),
            [](ast::StructField& f) { f.getter_with_clone = syntax::Span::call_site(); }),
       {"fn assert_copy<T: Copy>() {} ; let js = js.into_ptr();",
        "let val = <String as Clone>::clone(&(*js).borrow().name);", "(*js).borrow_mut().name = val;"},
       {"assert_copy::<"}},
      {"tuple field: read and written by index",
       field_of("Pair", "geo__Pair", unnamed(0), "0", "u32"),
       {"fn __kvx_get_geo__pair_0(js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Pair>>)",
        "let val = (*js).borrow().0;", "(*js).borrow_mut().0 = val;"},
       {}},
      {"configured runtime path everywhere",
       with(field_of("Point", "Point", named("rx"), "rx", "u32"),
            [](ast::StructField& f) { f.korvex = ast::bare_path("rt"); }),
       {"rt::__zorvex_coverage!", "use rt::__rt::{WasmRefCell, assert_not_null}; use rt::convert::IntoWasmAbi;",
        "use rt::describe::*;", "val_1: <<u32 as rt::convert::FromWasmAbi>::Abi as rt::convert::WasmAbi>::Prim1,"},
       {"korvex::"}},
  };
  for (const Case& c : cases) {
    const std::string text = glue(c.field);
    codegen::testing::expect_fragments(text, {c.present.begin(), c.present.end()}, c.label);
    codegen::testing::expect_no_fragments(text, {c.absent.begin(), c.absent.end()}, c.label);
  }

  // The parent field is reached through the class's upcast export: nothing here.
  ast::StructField parent = field_of("Dog", "Dog", named("parent"), "parent", "korvex::Parent<Animal>");
  // This flag alone makes the output empty; name and type are ordinary.
  parent.is_parent_field = true;
  EXPECT_TRUE(tokens(parent).empty());
}

TEST_F(FieldGlue, CopyAndCloneFailuresPointAtTheUsersSource) {
  // `Option<u8>` at t.rs:1:0 to 1:9, the field name at t.rs:1:12, `getter_with_clone` at attr.rs.
  ast::StructField copied = field_of("Point", "Point", named("other", 12), "other", "Option<u8>");
  // The ten characters of Option<u8> put its first token at column 0 and the closing bracket at
  // column 9, so the expected start and end of the type are distinct.
  const TokenStream copy = tokens(copied);
  // The assertion: its first token at the type's first token, the rest (the type's own included) at
  // its last, all resolving at the call site.
  const std::string first = "call_site@t.rs:1:0";
  const std::string last = "call_site@t.rs:1:9";
  // The colon in the pattern matters: the declaration of assert_copy is followed by an angle
  // bracket, so only the call matches. The ten tokens run from the name to the opening parenthesis
  // of the call, with each colon and bracket counted separately.
  EXPECT_EQ(spans_at(copy, {"assert_copy", ":"}, 10),
            (std::vector<std::string>{first, last, last, last, last, last, last, last, last, last}));
  // The read: `(`, `*`, `js`, `.`, `borrow`, `(`, `.`, `other`; `js` stays at the call site.
  const std::string member = "t.rs:1:12";
  // The opening parenthesis after the equals sign selects the getter's read, since the setter's
  // values of the same name start with an angle bracket. A borrow or move error on the field is
  // thus shown at its name.
  EXPECT_EQ(spans_at(copy, {"let", "val", "=", "("}, 12),
            (std::vector<std::string>{"call_site", "call_site", "call_site", member, member, "call_site", member, member,
                                      member, member, member, "call_site"}))
      << "`js` and `let val =` keep the call site";

  ast::StructField cloned = copied;
  // A different file name keeps the position of the argument apart from those of the type and the
  // field, which are in t.rs.
  cloned.getter_with_clone = syntax::Span::lexed("attr.rs", 1, 4);
  const std::string at_clone = "attr.rs:1:4";
  EXPECT_EQ(spans_at(tokens(cloned), {"let", "val", "=", "<"}, 10),
            (std::vector<std::string>{"call_site", "call_site", "call_site", at_clone, "t.rs:1:0", "t.rs:1:6",
                                      "t.rs:1:7", "t.rs:1:9", at_clone, at_clone}))
      << "the clone at the argument, the type as written";

  // The setter is written at the call site throughout, its split parameters included.
  EXPECT_EQ(spans_at(copy, {"val_1", ":"}, 2), (std::vector<std::string>{"call_site", "call_site"}));
  // The getter calls borrow and only the setter borrow_mut, so this token identifies the setter's
  // assignment.
  EXPECT_EQ(spans_at(copy, {"borrow_mut"}, 1), (std::vector<std::string>{"call_site"}));
}

TEST_F(FieldGlue, DescribeFunctionIsWrittenOncePerThread) {
  // The class Twice is used in no other test here, so the first generation is certain to be the
  // one that writes the describe function.
  const ast::StructField field = field_of("Twice", "Twice", named("v"), "v", "u32");
  const std::string first = syntax::print(tokens(field));
  const std::string second = syntax::print(tokens(field));
  // The trailing underscore is part of the check: the mangled symbol goes on after the field name
  // v.
  EXPECT_NE(first.find("__zorvex_describe___kvx_get_twice_v_"), std::string::npos);
  EXPECT_EQ(second.find("__zorvex_describe_"), std::string::npos);
  EXPECT_NE(second.find("__kvx_get_twice_v"), std::string::npos);
  EXPECT_NE(second.find("__kvx_set_twice_v"), std::string::npos);
}

}  // namespace
