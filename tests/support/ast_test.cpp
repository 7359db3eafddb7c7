// Tests of the program model's operations: export and shim symbols, link function names, property
// inference, module hashing, `fits_on_impl` and the futures switch. Hash digits were computed with the
// compiler's standard library for the package `demo` 1.0.0.
#include "support/ast/ast.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "syntax/abort.h"
#include "tests/syntax/tree_fixture.h"
#include "tests/support/crate_env.h"

namespace {

using ast::Export;
using ast::ImportModule;
using syntax::Ident;
using syntax::Span;

// The crate `demo` 1.0.0 for one test, with `KORVEX_USE_ECMACORE` absent; restored after.
class DemoCrate : public ::testing::Test {
 protected:
  // The package has to be in place before a test takes a hash, because the expected digits are
  // those of `demo` 1.0.0. Passing nullopt leaves the switch variable absent, which is not the
  // same as setting it to an empty string: an empty value still turns the switch on.
  void SetUp() override {
    env_.demo_package();
    env_.set("KORVEX_USE_ECMACORE", std::nullopt);
  }

 private:
  // GoogleTest builds a new fixture object for each test, so this guard's changes to the
  // environment last for one test and don't reach the next.
  support::testing::CrateEnv env_;
};

// One suffix serves every row of ExportName, so the hash depends on the crate and not on the
// function name, class or namespace.
constexpr const char* kCrateSuffix = "_43999974f8c8a6e1";  // ShortHash(0i32) of demo 1.0.0

// Builds an export of a static regular operation with every span at the call site. A Rust class is
// present exactly when a JS class is given, and it is always `Point`. With "Point3D_" the two
// names differ, which lets a test tell which of them ends up in a symbol.
Export make_export(std::string name, std::optional<std::string> js_class = std::nullopt,
                   std::optional<ast::Strings> js_namespace = std::nullopt) {
  ast::Function function;
  function.name = std::move(name);
  function.name_span = Span::call_site();
  std::optional<Ident> rust_class;
  if (js_class) rust_class = Ident("Point", Span::call_site());
  // The fields are given by position, so this list has to follow the order of Export's
  // declaration. The three bare paths share one type, and exchanging two of them would still
  // compile.
  return Export{{},
                std::move(function),
                std::move(js_class),
                std::move(js_namespace),
                ast::MethodKind{ast::Operation{ast::OperationKind{ast::OperationKind::Regular{}}, /*is_static=*/true}},
                std::move(rust_class),
                Ident("f", Span::call_site()),
                ast::bare_path("korvex"),
                ast::bare_path("korvex_futures"),
                ast::bare_path("ecmacore"),
                ast::StartKind::None,
                std::nullopt};
}

// The name is built from the left: each namespace part followed by "__", then the class in lower
// case with "_", then the function name, then the crate suffix. For "new" on "Point" in {"a", "b"}
// that is "a__b__" + "point_" + "new" + "_43999974f8c8a6e1".
TEST_F(DemoCrate, ExportName) {
  struct Case {
    const char* name;
    std::optional<std::string> js_class;
    std::optional<ast::Strings> js_namespace;
    // Kept as a std::string because the suffix is added to it with `+` below, which two C strings
    // don't support.
    std::string expected;
  };
  // The last row shows that characters unfit for an identifier are not all treated alike:
  // "a.b[0]$" contains four of them, yet "a_b0_" has only two underscores.
  const Case cases[] = {
      {"greet", std::nullopt, std::nullopt, "greet"},
      {"new", "Point", std::nullopt, "point_new"},
      {"f", std::nullopt, ast::Strings{"a", "b"}, "a__b__f"},
      {"new", "Point", ast::Strings{"a", "b"}, "a__b__point_new"},
      {"f", std::nullopt, ast::Strings{}, "__f"},  // present but empty still puts "__" first
      {"a.b[0]$", std::nullopt, std::nullopt, "a_b0_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_export(c.name, c.js_class, c.js_namespace).export_name(), c.expected + kCrateSuffix) << c.name;
  }
}

// Needs no DemoCrate, since this symbol carries no crate hash. Unlike export_name it keeps the
// case of the class and simply drops characters of the function name other than ASCII letters,
// digits and `_`. "$-$" therefore leaves the bare prefix, and "Point3D_" + "_" + "f" gives two
// underscores in a row.
TEST(Export, RustSymbol) {
  struct Case {
    const char* name;
    std::optional<std::string> js_class;
    const char* expected;
  };
  const Case cases[] = {
      {"foo$bar", std::nullopt, "__korvex_generated_foobar"},
      {"new", "Point", "__korvex_generated_Point_new"},
      {"$-$", std::nullopt, "__korvex_generated_"},
      {"_x9ü", std::nullopt, "__korvex_generated__x9"},
      {"f", "Point3D_", "__korvex_generated_Point3D__f"},
  };
  for (const auto& c : cases) {
    Ident symbol = make_export(c.name, c.js_class).rust_symbol();
    EXPECT_EQ(symbol, c.expected) << c.name;
    EXPECT_TRUE(symbol.span().is_call_site());
  }
}

// A hyphen in the function name is dropped, as "$-$" shows above, but one in the class name is
// refused with an error that quotes the name.
TEST(Export, RustSymbolWithUnusableClassNameIsADiagnostic) {
  Export e = make_export("new", "my-class");
  // Replaces the call-site `Point` of make_export with one that has a place in source text. Only
  // the message is checked here, not where the error points.
  e.rust_class = Ident("Point", syntax::testing::toks("Point")[0].span());
  try {
    e.rust_symbol();
    FAIL() << "expected a Diagnostic";
  } catch (const error::Diagnostic& d) {
    EXPECT_NE(std::string(d.what()).find("`my-class`"), std::string::npos) << d.what();
  }
}

// The getter property is the name unchanged, even when it is empty. The setter property is what
// follows one leading `set_`: "set_set_a" loses only the first and gives "set_a", and "set_" gives
// an empty property without an error. The prefix is matched with its case and its underscore, so
// "Set_x" and "setter" both fail.
TEST(Function, PropertyInference) {
  struct Case {
    const char* name;
    const char* setter;  // null: fails
  };
  const Case cases[] = {{"set_x", "x"}, {"set_", ""}, {"set_set_a", "set_a"}, {"setter", nullptr},
                        {"Set_x", nullptr}, {"x", nullptr}, {"", nullptr}};
  Span at = syntax::testing::toks("here")[0].span();
  for (const auto& c : cases) {
    ast::Function f;
    f.name = c.name;
    f.name_span = at;
    EXPECT_EQ(f.infer_getter_property(), c.name);
    if (c.setter) {
      EXPECT_EQ(f.infer_setter_property(), c.setter) << c.name;
      continue;
    }
    try {
      f.infer_setter_property();
      ADD_FAILURE() << c.name << " should fail";
    } catch (const error::Diagnostic& d) {
      // For the empty name the message ends right after "found: ".
      EXPECT_EQ(std::string(d.what()), std::string("setters must start with `set_`, found: ") + c.name);
      const auto& m = syntax::get<error::Diagnostic::Message>(d.inner());
      // The error has to start at name_span, so that it points at the function's name and not at
      // the whole invocation.
      EXPECT_EQ(m.span->first, at);
    }
  }
}

// Each call starts a fresh hasher, so two digests can be compared directly: they are equal when
// the modules fed the same bytes.
std::string module_hash(const ImportModule& m) {
  hash::SipHasher13 h;
  hash::feed(h, m);
  return hash::hex16(h.finish());
}

TEST(ImportModule, HashingFollowsTagsAndIgnoresSpans) {
  Span a = syntax::testing::toks("a")[0].span();
  // The two leading spaces put this token in another column than `a`, which makes the two spans
  // differ.
  Span b = syntax::testing::toks("  b")[0].span();
  ImportModule named{ImportModule::Named{"x", a}};
  EXPECT_EQ(module_hash(named), module_hash(ImportModule{ImportModule::Named{"x", b}}));
  // Same text and same span, so only the tag can tell the two kinds apart.
  EXPECT_NE(module_hash(named), module_hash(ImportModule{ImportModule::RawNamed{"x", a}}));
  EXPECT_NE(module_hash(ImportModule{ImportModule::Inline{0}}), module_hash(ImportModule{ImportModule::Inline{1}}));
  // Two snippets at the same index (every invocation's first) are two modules.
  EXPECT_NE(module_hash(ImportModule{ImportModule::Inline{0, "export const a = 1;"}}),
            module_hash(ImportModule{ImportModule::Inline{0, "export const a = 2;"}}));
  // Byte for byte the rule of the key: tag, then the text, or the 8-byte index and the snippet.
  EXPECT_EQ(module_hash(named), [] {
    hash::SipHasher13 h;
    h.write_u8(1);
    h.write_str("x");
    return hash::hex16(h.finish());
  }());
  // Widths matter as much as values: the tag goes in as one byte and the index 7 as eight. Writing
  // the index in a narrower type would change the digest of every inline module.
  EXPECT_EQ(module_hash(ImportModule{ImportModule::Inline{7, "js"}}), [] {
    hash::SipHasher13 h;
    h.write_u8(2);
    h.write_u64(7);
    h.write_str("js");
    return hash::hex16(h.finish());
  }());
}

TEST_F(DemoCrate, LinkFunctionName) {
  Span a = syntax::testing::toks("a")[0].span();
  // Builds a program whose only linked module is at index 0, the index then asked for. The
  // snippets are passed separately because an Inline module refers to them by position in the
  // program's inline_js.
  auto name_of = [](ImportModule module, ast::Strings inline_js = {}) {
    ast::Program program;
    program.linked_modules.push_back(std::move(module));
    program.inline_js = std::move(inline_js);
    return program.link_function_name(0);
  };
  EXPECT_EQ(name_of(ImportModule{ImportModule::Named{"./a.js", a}}), "__zorvex_link_19a00d89b9b34196");
  // The digits equal those of the line above although the span differs: moving an attribute in the
  // source must not rename the link function.
  EXPECT_EQ(name_of(ImportModule{ImportModule::Named{"./a.js", Span::call_site()}}), "__zorvex_link_19a00d89b9b34196");
  EXPECT_EQ(name_of(ImportModule{ImportModule::RawNamed{"./a.js", a}}), "__zorvex_link_8d5b020a96090825");
  // An inline module hashes its text, not its index.
  EXPECT_EQ(name_of(ImportModule{ImportModule::Inline{0}}, {"./a.js"}), "__zorvex_link_364ef0910df826e5");
  EXPECT_EQ(name_of(ImportModule{ImportModule::Inline{1}}, {"other", "./a.js"}), "__zorvex_link_364ef0910df826e5");

  // Both lookups have to abort when they miss: first the module index in an empty linked_modules,
  // then a module that is found but points at snippet 3 of an empty inline_js.
  ast::Program empty;
  EXPECT_THROW(empty.link_function_name(0), syntax::Abort);
  ast::Program dangling;
  dangling.linked_modules.push_back(ImportModule{ImportModule::Inline{3}});
  EXPECT_THROW(dangling.link_function_name(0), syntax::Abort);
}

// Only presence counts, so "" and "0" both switch the feature on. The final check, false again
// after two true answers, would fail if the first or a later answer were cached.
TEST_F(DemoCrate, UseEcmacoreFuturesReadsPresenceEveryTime) {
  unsetenv("KORVEX_USE_ECMACORE");
  EXPECT_FALSE(ast::use_ecmacore_futures());
  setenv("KORVEX_USE_ECMACORE", "", 1);
  EXPECT_TRUE(ast::use_ecmacore_futures());
  setenv("KORVEX_USE_ECMACORE", "0", 1);
  EXPECT_TRUE(ast::use_ecmacore_futures());
  unsetenv("KORVEX_USE_ECMACORE");
  EXPECT_FALSE(ast::use_ecmacore_futures());
}

// A default program has empty lists but usable crate paths, each a single identifier at the call
// site, so code generated from it can name the crates without further setup.
TEST(Program, DefaultsAndSmallOperations) {
  ast::Program p;
  EXPECT_TRUE(p.exports.empty() && p.imports.empty() && p.linked_modules.empty() && p.enums.empty() &&
              p.structs.empty() && p.typescript_custom_sections.empty() && p.inline_js.empty());
  EXPECT_TRUE(p.korvex.is_ident("korvex"));
  EXPECT_TRUE(p.ecmacore.is_ident("ecmacore"));
  EXPECT_TRUE(p.korvex_futures.is_ident("korvex_futures"));
  EXPECT_TRUE(p.korvex.get_ident()->span().is_call_site());

  EXPECT_FALSE(ast::is_start(ast::StartKind::None));
  EXPECT_TRUE(ast::is_start(ast::StartKind::Public));
  EXPECT_TRUE(ast::is_start(ast::StartKind::Private));

  Ident id("T", Span::call_site());
  syntax::Type ty = syntax::testing::parse_text<syntax::Type>("u8");
  ast::ImportKind static_kind{ast::ImportStatic{{}, ty, id, id, "T", ast::bare_path("korvex"), std::nullopt}};
  ast::ImportKind string_kind{ast::ImportString{{}, ty, id, id, ast::bare_path("korvex"), ast::bare_path("ecmacore"),
                                                "s", ast::ThreadLocalKind::V2}};
  ast::ImportKind enum_kind{ast::StringEnum{{}, id, "T", {}, {}, {}, {}, std::nullopt, ast::bare_path("korvex")}};
  // Fields not named in a designated initializer take their defaults, so only what this check
  // needs is spelled out.
  ast::ImportKind type_kind{ast::ImportType{.rust_name = id, .korvex = ast::bare_path("korvex")}};
  ast::ImportKind union_kind{ast::DynamicUnion{.rust_name = id, .korvex = ast::bare_path("korvex")}};
  // The loop takes pointers, so the kinds are not copied into the list. Of the six kinds built in
  // this test, the function is the only one that fits on an impl.
  for (const auto* k : {&static_kind, &string_kind, &enum_kind, &type_kind, &union_kind}) EXPECT_FALSE(k->fits_on_impl());
  ast::ImportKind function_kind{ast::ImportFunction{.rust_name = id,
                                                    .kind = ast::ImportFunctionKind{ast::ImportFunctionKind::Normal{}},
                                                    .shim = id}};
  EXPECT_TRUE(function_kind.fits_on_impl());
}

}  // namespace
