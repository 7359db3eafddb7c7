// Tests of model-to-metadata conversion: a whole program against the records built by hand, the
// converters' rules (argument names, receivers, inferred properties, re-exports, unions, parents),
// local script modules in a temporary crate directory, the `package.json` test and the interner.
#include "support/encode/model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "syntax/abort.h"
#include "syntax/print.h"
#include "tests/syntax/tree_fixture.h"
#include "tests/support/crate_env.h"

namespace {

namespace fs = std::filesystem;
using syntax::Ident;
using syntax::Span;
using syntax::testing::parse_text;

// The crate identifier of the package `demo` 1.0.0 (its short hash of 0 is 43999974f8c8a6e1).
constexpr std::string_view kCrateId = "demo-43999974f8c8a6e1";

// For identifiers whose position no test looks at; where a span matters, the record is built with
// `Span::input`.
Ident id(std::string_view text) { return Ident(text, Span::call_site()); }

// Model records that hold a type get this one (a default-constructed `syntax::Type` is not usable).
syntax::Type u8() { return parse_text<syntax::Type>("u8"); }

// The package `demo` 1.0.0 with a fresh, empty manifest directory; the environment and the cached
// crate hash are restored after each test.
class EncodeModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the six X characters in place, so it needs the string's own writable
    // buffer, and `root_` may be taken from it only afterwards.
    std::string templ = (fs::temp_directory_path() / "korvex-encode-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    env_.demo_package();
    // Setting the variable through `env_` also records its earlier value. A test may therefore
    // change or unset it directly with `setenv` or `unsetenv`, and the destructor of `env_` still
    // puts the earlier value back.
    env_.set("CARGO_MANIFEST_DIR", root_.string());
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup does not turn into a
    // test failure.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // `relative` must not begin with a slash, since joining an absolute path would replace `root_`
  // and write outside the temporary directory. Parent directories are made as needed, and the
  // contents are written byte for byte, which the tests with invalid UTF-8 rely on.
  void write(const std::string& relative, std::string_view contents) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  fs::path root_;
  support::testing::CrateEnv env_;
};

// ---- Building model records ------------------------------------------------------------------------

ast::FunctionArgumentData argument(std::string_view pattern, std::optional<std::string> js_name = std::nullopt) {
  // The pattern is parsed as Rust, so `mut y` or `(a, b)` become real pattern nodes. `js_name` is
  // the explicit name that takes precedence over the pattern.
  return ast::FunctionArgumentData{.pat_type = syntax::PatType{.pat = parse_text<syntax::Pat>(pattern), .ty = u8()},
                                   .js_name = std::move(js_name)};
}

ast::Function function(std::string name) {
  ast::Function f;
  f.name = std::move(name);
  // A recognizable position: diagnostics about a function's name must point here, as the setter
  // cases check.
  f.name_span = Span::input(7);
  return f;
}

// `is_static` is passed separately from the receiver, so a caller has to keep the two consistent.
ast::MethodKind operation(ast::OperationKind kind, bool is_static) {
  return ast::MethodKind{ast::Operation{std::move(kind), is_static}};
}

ast::Export method(ast::Function f, ast::MethodKind kind, std::optional<ast::SelfKind> receiver) {
  return ast::Export{.function = std::move(f),
                     .js_class = "Rect",
                     .method_kind = std::move(kind),
                     .rust_class = id("Rect"),
                     .rust_name = id("f"),
                     .receiver = receiver};
}

// A `Named` module goes through resolution: it may turn out to be a package, a local file or an
// error. The span is where such an error is reported, so tests that check positions pass their
// own.
ast::ImportModule named(std::string name, Span span = Span::call_site()) {
  return ast::ImportModule{ast::ImportModule::Named{std::move(name), span}};
}

// A `RawNamed` module bypasses that resolution, so no test needs a span for it.
ast::ImportModule raw(std::string name) {
  return ast::ImportModule{ast::ImportModule::RawNamed{std::move(name), Span::call_site()}};
}

ast::ImportKind imported_function(std::string name, bool generate_typescript = true) {
  ast::Function f = function(std::move(name));
  f.generate_typescript = generate_typescript;
  return ast::ImportKind{ast::ImportFunction{.function = std::move(f),
                                             .rust_name = id("f"),
                                             .kind = ast::ImportFunctionKind{ast::ImportFunctionKind::Normal{}},
                                             .shim = id("__kvx_shim_f")}};
}

ast::ImportKind imported_static(std::string js_name) {
  return ast::ImportKind{
      ast::ImportStatic{.ty = u8(), .shim = id("__kvx_shim_s"), .rust_name = id("S"), .js_name = std::move(js_name)}};
}

ast::ImportKind imported_type(std::string js_name) {
  return ast::ImportKind{
      ast::ImportType{.rust_name = id("T"), .js_name = std::move(js_name), .instanceof_shim = "__kvx_io"}};
}

// The span goes on the Rust name, because that is where the error about a bare `reexport` on a
// static string is reported.
ast::ImportKind imported_string(Span span) {
  return ast::ImportKind{
      ast::ImportString{.ty = u8(), .shim = id("__kvx_str"), .rust_name = Ident("GREETING", span), .string = "hi"}};
}

// Tests that care only about the module leave the kind at its default, an imported type.
ast::Import import_from(std::optional<ast::ImportModule> module, ast::ImportKind kind = imported_type("Node")) {
  return ast::Import{.module = std::move(module), .kind = std::move(kind)};
}

// ---- Reading results -------------------------------------------------------------------------------

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for a space, two digits and the terminating NUL. The first byte gets no leading space, so
  // {0, 255} gives `00 FF`.
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
    out += buf;
  }
  return out;
}

// Each chunk as text: the hex of a byte chunk, "expr TOKENS" for an expression chunk.
std::vector<std::string> render(const std::vector<encode::EncodeChunk>& chunks) {
  std::vector<std::string> out;
  for (const encode::EncodeChunk& chunk : chunks) {
    if (const auto* bytes = chunk.as_bytes()) {
      out.push_back(hex(bytes->bytes));
    } else {
      // A chunk that is not bytes must be a string expression, so the pointer is used without a
      // test.
      out.push_back("expr " + syntax::print(chunk.as_str_expr()->expr));
    }
  }
  return out;
}

// "message @ span" of the diagnostic that `f` throws; "no error" when it returns.
template <class F>
std::string diagnostic_of(F&& f) {
  // Only `error::Diagnostic` is caught; a `syntax::Abort` passes through, which is why tests of
  // aborts have their own `try`. A diagnostic holding a list or a parse error yields "not a
  // message", so a test also notices when the form is not a single message. Of the span pair, only
  // the first is shown.
  try {
    f();
    return "no error";
  } catch (const error::Diagnostic& d) {
    const auto* message = syntax::get_if<error::Diagnostic::Message>(&d.inner());
    if (message == nullptr) return "not a message";
    return message->text + " @ " + (message->span ? message->span->first.debug_string() : "call site");
  }
}

// The module record as "Named x", "RawNamed x" or "Inline n".
std::string describe(const encode::ImportModule& module) {
  if (const auto* n = syntax::get_if<encode::ImportModule::Named>(&module.value)) return "Named " + std::string(n->name);
  if (const auto* r = syntax::get_if<encode::ImportModule::RawNamed>(&module.value))
    return "RawNamed " + std::string(r->name);
  // Reached only when the two other forms have been ruled out.
  return "Inline " + std::to_string(syntax::get<encode::ImportModule::Inline>(module.value).index);
}

// ---- A whole program -------------------------------------------------------------------------------

// Every list of the root record filled once, compared chunk by chunk with the records written by hand
// and encoded by the wire encoder.
TEST_F(EncodeModel, WholeProgramEncodesAsTheRecordsBuiltByHand) {
  // Both files have to exist before encoding: the script's text is stored in the record and listed
  // among the included files, and the path of `package.json` is reported because an import below
  // names a module.
  write("js/node.js", "export class Node {}");
  write("package.json", "{}");

  ast::Program program;
  ast::Function area = function("area");
  area.arguments.push_back(argument("scale"));
  area.ret = ast::FunctionReturnData{.ty = u8(), .js_type = "number", .desc = std::nullopt};
  // A receiver taken by value makes the export consume its object, which the expected record shows
  // as `consumed = true`.
  ast::Export area_export =
      method(std::move(area), operation({ast::OperationKind::Regular{}}, /*is_static=*/false), ast::SelfKind::ByValue);
  area_export.comments = {" Area."};
  program.exports.push_back(std::move(area_export));
  program.exports.push_back(ast::Export{.function = function("main"),
                                        .method_kind = operation({ast::OperationKind::Regular{}}, /*is_static=*/true),
                                        .rust_name = id("main"),
                                        .start = ast::StartKind::Public});

  ast::Struct rect{.rust_name = id("Rect"), .js_name = "Rect", .qualified_name = "geo__Rect"};
  // The parent field is left out of the metadata: the expected struct lists only `w`.
  rect.fields.push_back(ast::StructField{.rust_name = {id("__parent")},
                                         .js_name = "__parent",
                                         .struct_name = id("Rect"),
                                         .ty = u8(),
                                         .getter = id("g0"),
                                         .setter = id("s0"),
                                         .is_parent_field = true});
  rect.fields.push_back(ast::StructField{.rust_name = {id("w")},
                                         .js_name = "w",
                                         .struct_name = id("Rect"),
                                         .ty = u8(),
                                         .getter = id("g1"),
                                         .setter = id("s1"),
                                         .readonly = true});
  // The path gives the record's `parent`, its last identifier `Base`, while the script-side class
  // name is carried separately in `extends_js_class`. The two happen to be equal here.
  rect.extends = parse_text<syntax::Path>("shapes::Base");
  rect.extends_js_class = "Base";
  rect.js_namespace = ast::Strings{"geo"};
  program.structs.push_back(std::move(rect));

  ast::Enum color{.rust_name = id("Color"), .js_name = "Color"};
  color.variants.push_back(ast::Variant{.rust_name = id("Red"), .js_name = "Red", .value = 0});
  color.variants.push_back(ast::Variant{.rust_name = id("Green"), .js_name = "Green", .value = 1});
  program.enums.push_back(std::move(color));

  // The leading slash makes this a local file, so the import's module turns into the crate
  // identifier followed by the specifier.
  ast::Import node = import_from(named("/js/node.js"), imported_type("Node"));
  syntax::get<ast::ImportType>(node.kind.value).vendor_prefixes = {id("webkit")};
  node.js_namespace = ast::Strings{"dom"};
  program.imports.push_back(std::move(node));
  ast::Import version = import_from(raw("pkg"), imported_static("VERSION"));
  // This fills the outer optional with an empty inner one: a `reexport` without a name. It takes
  // the script-side name of the import, here `VERSION`. Assigning `std::nullopt` would instead
  // mean no reexport at all.
  version.reexport = std::optional<std::string>();
  program.imports.push_back(std::move(version));

  program.typescript_custom_sections.push_back(ast::LitOrExpr{ast::LitOrExpr::Lit{"interface A {}"}});
  // The value of this section is unknown while encoding, so it cannot be written as bytes and
  // becomes a chunk of its own.
  program.typescript_custom_sections.push_back(ast::LitOrExpr{parse_text<syntax::Expr>("TS_TEXT")});
  program.inline_js = {"export function f() {}"};
  program.linked_modules.push_back(ast::ImportModule{ast::ImportModule::Inline{0}});

  // The same text has to appear twice below, as the import's module name and as the local module's
  // identifier, since that is how the two records are matched.
  const std::string local_id = std::string(kCrateId) + "/js/node.js";
  const std::string package_json = (root_ / "package.json").string();
  // Taken from the program itself, so the expected record holds whatever name that function gives
  // and the test does not fix its spelling.
  const std::string link_name = program.link_function_name(0);
  encode::Program expected{
      .exports = {encode::Export{.js_class = "Rect",
                                 .comments = {" Area."},
                                 .consumed = true,
                                 .function = encode::Function{.arguments = {{.name = "scale"}},
                                                              .name = "area",
                                                              .generate_typescript = true,
                                                              .generate_jsdoc = true,
                                                              .ret_js_type = "number"},
                                 .method_kind = {encode::Operation{.is_static = false,
                                                                   .kind = {encode::OperationKind::Regular{}}}}},
                  encode::Export{
                      .function = encode::Function{.name = "main", .generate_typescript = true, .generate_jsdoc = true},
                      .method_kind = {encode::Operation{.is_static = true, .kind = {encode::OperationKind::Regular{}}}},
                      .start = encode::StartKind::Public}},
      .enums = {encode::Enum{.js_name = "Color",
                             .variants = {{.js_name = "Red", .value = 0}, {.js_name = "Green", .value = 1}},
                             .generate_typescript = true}},
      .imports = {encode::Import{.module = encode::ImportModule{encode::ImportModule::Named{local_id}},
                                 .js_namespace = std::vector<std::string>{"dom"},
                                 .generate_typescript = true,
                                 .kind = {encode::ImportType{
                                     .js_name = "Node", .instanceof_shim = "__kvx_io", .vendor_prefixes = {"webkit"}}}},
                  encode::Import{.module = encode::ImportModule{encode::ImportModule::RawNamed{"pkg"}},
                                 .reexport = "VERSION",
                                 .generate_typescript = true,
                                 .kind = {encode::ImportStatic{.js_name = "VERSION", .shim = "__kvx_shim_s"}}}},
      .structs = {encode::Struct{
          .js_name = "Rect",
          .fields = {{.js_name = "w", .readonly = true, .generate_typescript = true, .generate_jsdoc = true}},
          .generate_typescript = true,
          .js_namespace = std::vector<std::string_view>{"geo"},
          .parent = "Base",
          .extends_js_class = "Base"}},
      .typescript_custom_sections = {encode::LitOrExpr{encode::LitOrExpr::Lit{"interface A {}"}},
                                     encode::LitOrExpr{
                                         encode::LitOrExpr::Expr{parse_text<syntax::TokenStream>("TS_TEXT")}}},
      .local_modules = {{.identifier = local_id, .contents = "export class Node {}", .linked_module = false}},
      .inline_js = {"export function f() {}"},
      .unique_crate_identifier = kCrateId,
      .package_json = package_json,
      .linked_modules = {{.module = encode::ImportModule{encode::ImportModule::Inline{0}},
                          .link_function_name = link_name}},
  };
  encode::Encoder e;
  expected.encode(e);
  const std::vector<std::string> want = render(std::move(e).finish());
  // The one expression cuts the byte run in two. This count and the check after it guard the
  // comparison below, which could otherwise succeed with both sides lacking the expression.
  ASSERT_EQ(want.size(), 3u);  // bytes, the expression, bytes
  EXPECT_EQ(want[1], "expr TS_TEXT");

  const encode::EncodeResult result = encode::encode(program);
  EXPECT_EQ(render(result.custom_section), want);
  // Only the local script is listed, with its full path. The raw package import and the inline
  // script have no file to include.
  EXPECT_EQ(result.included_files, std::vector<fs::path>{root_ / "js/node.js"});
}

// ---- Converter rules -------------------------------------------------------------------------------

TEST_F(EncodeModel, ArgumentNamesComeFromJsNameOrIdentifierPatternElsePosition) {
  ast::Function f = function("f");
  // Positions count from zero over all arguments, not just the unnamed ones: `(a, b)` is the
  // fourth argument and becomes `arg3`, and `_` becomes `arg4`. `mut` and `ref` do not hide the
  // identifier, and the raw prefix is dropped, so `r#type` gives `type`.
  for (std::string_view pattern : {"x", "mut y", "r#type", "(a, b)", "_", "ref z", "ref mut w"}) {
    f.arguments.push_back(argument(pattern));
  }
  // An explicit name wins both over the positional fallback, here for a tuple pattern, and over a
  // usable identifier, as with `v` below.
  f.arguments.push_back(argument("(c, d)", "pair"));
  f.arguments.push_back(argument("v", "value"));
  encode::Interner intern;
  std::vector<std::string> names;
  for (const auto& arg : encode::shared_function(f, intern).arguments) names.push_back(arg.name);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "type", "arg3", "arg4", "z", "w", "pair", "value"}));
}

TEST_F(EncodeModel, ExportIsConsumedOnlyForSelfByValue) {
  struct Case {
    std::optional<ast::SelfKind> receiver;
    bool consumed;
  };
  const Case cases[] = {{ast::SelfKind::ByValue, true},
                        {ast::SelfKind::ByRef, false},
                        {ast::SelfKind::ByMutRef, false},
                        {std::nullopt, false}};
  encode::Interner intern;
  for (const Case& c : cases) {
    const ast::Export e =
        method(function("f"), operation({ast::OperationKind::Regular{}}, /*is_static=*/!c.receiver), c.receiver);
    EXPECT_EQ(encode::shared_export(e, intern).consumed, c.consumed);
  }
}

// Getter and setter names: given, or inferred from the function's name; exports and imported methods
// go through the same rule.
TEST_F(EncodeModel, PropertyNamesAreGivenOrInferred) {
  struct Case {
    ast::OperationKind kind;
    std::string function_name;
    std::string want;  // "get NAME", "set NAME", or the diagnostic
  };
  using K = ast::OperationKind;
  // An unnamed getter takes the function's name as it is, while an unnamed setter takes what
  // follows `set_`, so `set_width` gives `width`. The prefix is demanded only when the name has to
  // be inferred: a setter given the name `w` may sit on a function called `width`.
  const Case cases[] = {
      {{K::Getter{}}, "width", "get width"},
      {{K::Getter{"w"}}, "width", "get w"},
      {{K::Setter{}}, "set_width", "set width"},
      {{K::Setter{"w"}}, "width", "set w"},
      {{K::Setter{}}, "width", "setters must start with `set_`, found: width @ " + Span::input(7).debug_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    encode::Interner intern;
    // A kind that is neither getter nor setter would make the second `get` fail, so this helper
    // fits only the cases above.
    auto name_of = [&](const encode::MethodKind& kind) -> std::string {
      const auto& op_kind = syntax::get<encode::Operation>(kind.value).kind.value;
      if (const auto* g = syntax::get_if<encode::OperationKind::Getter>(&op_kind)) return "get " + std::string(g->name);
      return "set " + std::string(syntax::get<encode::OperationKind::Setter>(op_kind).name);
    };
    // `got` stays empty if the conversion throws; the comparison then uses the diagnostic's text,
    // so one `want` column serves both outcomes.
    std::string got;
    const std::string err = diagnostic_of([&] {
      got = name_of(encode::shared_export(
                        method(function(c.function_name), operation(c.kind, /*is_static=*/false), std::nullopt), intern)
                        .method_kind);
    });
    EXPECT_EQ(err == "no error" ? got : err, c.want);

    ast::ImportKind kind = imported_function(c.function_name);
    // The helper builds a plain function import, so its kind is replaced by a method on `Rect` to
    // reach the property rule from the import side.
    syntax::get<ast::ImportFunction>(kind.value).kind = ast::ImportFunctionKind{
        ast::ImportFunctionKind::Method{.class_ = "Rect", .ty = u8(), .kind = operation(c.kind, /*is_static=*/false)}};
    const std::string import_err = diagnostic_of([&] {
      const encode::ImportFunction f =
          encode::shared_import_function(syntax::get<ast::ImportFunction>(kind.value), intern);
      // `method` is filled for this kind of import and carries the class name next to the
      // operation.
      EXPECT_EQ(f.method->class_, "Rect");
      got = name_of(f.method->kind);
    });
    EXPECT_EQ(import_err == "no error" ? got : import_err, c.want);
  }
}

TEST_F(EncodeModel, ReexportNamesAndTypescriptFlag) {
  struct Case {
    ast::ImportKind kind;
    // Three states: the outer optional is empty without `reexport`, the inner one is empty for a
    // bare `reexport`, and otherwise it holds the given name.
    std::optional<std::optional<std::string>> reexport;
    std::optional<std::string> want_reexport;
    bool want_typescript;
  };
  // A bare `reexport` uses the script-side name, whichever record holds it: the function's name,
  // or `js_name` for statics and types. A given name replaces it. The TypeScript flag follows the
  // function's own setting; the imports here that are not functions have it on.
  const Case cases[] = {
      {imported_function("jsName"), std::nullopt, std::nullopt, true},
      {imported_function("jsName", /*generate_typescript=*/false), std::optional<std::string>(), "jsName", false},
      {imported_function("jsName"), std::optional<std::string>("other"), "other", true},
      {imported_static("VERSION"), std::optional<std::string>(), "VERSION", true},
      {imported_type("Node"), std::optional<std::string>(), "Node", true},
      {imported_string(Span::input(3)), std::optional<std::string>("greeting"), "greeting", true},
  };
  encode::Interner intern;
  // The record's `reexport` is already resolved, so it has one level of optional where the model
  // has two.
  for (const Case& c : cases) {
    ast::Import import = import_from(std::nullopt, c.kind);
    import.reexport = c.reexport;
    const encode::Import out = encode::shared_import(import, intern);
    EXPECT_EQ(out.reexport, c.want_reexport);
    EXPECT_EQ(out.generate_typescript, c.want_typescript);
  }
}

// A static string has no script-side name that a bare `reexport` could stand for.
TEST_F(EncodeModel, BareReexportOnStaticStringIsADiagnostic) {
  ast::Import import = import_from(std::nullopt, imported_string(Span::input(3)));
  import.reexport = std::optional<std::string>();
  encode::Interner intern;
  // The error points at the span of the string's Rust name, the only position that this import
  // carries.
  EXPECT_EQ(diagnostic_of([&] { encode::shared_import(import, intern); }),
            "`reexport` on a static string needs a name: `reexport = \"name\"` @ " + Span::input(3).debug_string());
}

TEST_F(EncodeModel, DynamicUnionKeepsStringValuesAndCountsTypedVariants) {
  ast::DynamicUnion u{.rust_name = id("U"), .js_name = "U", .fallback = true};
  // The three lists run in parallel, one entry for each variant. `A` and `B` have a string value
  // and no type; `N` and `M` have an empty value and one type. The result keeps the strings `a`
  // and `b` in order and, for the typed variants, only their number, 2.
  u.variants = {id("A"), id("N"), id("B"), id("M")};
  u.variant_values = {"a", "", "b", ""};
  u.variant_types = {{}, {parse_text<syntax::Type>("f64")}, {}, {parse_text<syntax::Type>("u8")}};
  encode::Interner intern;
  const encode::DynamicUnion out = encode::shared_import_dynamic_union(u, intern);
  EXPECT_EQ(out.string_variant_values, (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(out.typed_variant_count, 2u);
  EXPECT_TRUE(out.fallback);
}

TEST_F(EncodeModel, StructParentIsTheLastIdentifierOfExtends) {
  struct Case {
    std::optional<std::string> extends;
    std::optional<std::string_view> parent;
  };
  // Only the last segment of the path counts. Unlike argument names, the parent keeps its raw
  // prefix, so `::a::b::r#Base` gives `r#Base`. A struct without `extends` has no parent rather
  // than an empty one.
  const Case cases[] = {{std::nullopt, std::nullopt}, {"Base", "Base"}, {"::a::b::r#Base", "r#Base"}};
  for (const Case& c : cases) {
    ast::Struct s{.rust_name = id("S"), .js_name = "S", .qualified_name = "ns__S"};
    if (c.extends) s.extends = parse_text<syntax::Path>(*c.extends);
    encode::Interner intern;
    const encode::Struct out = encode::shared_struct(s, intern);
    // The plain script name goes into the record, not the qualified `ns__S`.
    EXPECT_EQ(out.js_name, "S");
    EXPECT_EQ(out.parent, c.parent);
  }
}

TEST_F(EncodeModel, InlineModuleIndexKeepsLow32Bits) {
  encode::Interner intern;
  // The model's index has 64 bits and the record's has 32: 2^32 + 2 loses its upper half and
  // becomes 2, without an error.
  const ast::ImportModule module{ast::ImportModule::Inline{(uint64_t{1} << 32) + 2}};
  EXPECT_EQ(describe(encode::shared_module(module, intern, /*linked_module=*/false)), "Inline 2");
}

// ---- Module resolution and local files -------------------------------------------------------------

TEST_F(EncodeModel, ModuleSpecifiersResolveByForm) {
  // Shared tail of the messages for local specifiers that could leave the crate directory.
  const std::string escape =
      " must name a file inside the crate directory: no `..`, root or drive after the leading `/`";
  struct Case {
    std::string specifier;
    std::string want;
  };
  // The first characters choose the form. `./` and `../` are refused, a leading slash means a file
  // in the crate, and anything else is a package name; `.a.js` begins with a dot but not with
  // `./`, so it counts as a package. For local files `..` is refused only as a whole path
  // component: `/js/./a..js` passes and is kept as written. A backslash separates components as
  // well, on every platform, so the last case is caught although POSIX would see a single file
  // name.
  const Case cases[] = {
      {"a/b.js", "RawNamed a/b.js"},
      {"some-package", "RawNamed some-package"},
      {".a.js", "RawNamed .a.js"},
      {"./a.js", "relative module paths aren't supported yet"},
      {"../a.js", "relative module paths aren't supported yet"},
      {"/js/a.js", "Named " + std::string(kCrateId) + "/js/a.js"},
      {"/js/./a..js", "Named " + std::string(kCrateId) + "/js/./a..js"},
      {"/../secret.js", "local module `/../secret.js`" + escape},
      {"/js/../../secret.js", "local module `/js/../../secret.js`" + escape},
      {"/js/..", "local module `/js/..`" + escape},
      {"//etc/passwd", "local module `//etc/passwd`" + escape},
      {"/\\server\\x.js", "local module `/\\server\\x.js`" + escape},
      {"/C:/x.js", "local module `/C:/x.js`" + escape},
      {"/js\\..\\..\\x.js", "local module `/js\\..\\..\\x.js`" + escape},
  };
  for (const Case& c : cases) {
    // A new interner for each case, so the table size checked below comes from this specifier
    // alone.
    encode::Interner intern;
    std::string got;
    // None of these files exist in the temporary directory. Resolving a specifier only records it;
    // the file is read later, when the whole program is converted.
    const std::string err = diagnostic_of(
        [&] { got = describe(intern.resolve_import_module(c.specifier, Span::input(4), /*linked_module=*/false)); });
    // The position is added to the expected text only when an error was thrown, since a resolved
    // module has none to show.
    EXPECT_EQ(err == "no error" ? got : err,
              err == "no error" ? c.want : c.want + " @ " + Span::input(4).debug_string())
        << c.specifier;
    // Only a local file enters the table.
    EXPECT_EQ(intern.files().size(), got.starts_with("Named") ? 1u : 0u) << c.specifier;
  }
}

// `raw_module` is never tested or resolved, whatever it looks like.
TEST_F(EncodeModel, RawModuleIsCarriedAsWritten) {
  // The file is there to be found, so `has_package_json()` being false below proves that the test
  // for it was not run, not that it came out negative.
  write("package.json", "{}");
  encode::Interner intern;
  EXPECT_EQ(describe(encode::shared_module(raw("./a.js"), intern, /*linked_module=*/false)), "RawNamed ./a.js");
  EXPECT_EQ(describe(encode::shared_module(raw("/a.js"), intern, /*linked_module=*/false)), "RawNamed /a.js");
  EXPECT_FALSE(intern.has_package_json());
  EXPECT_TRUE(intern.files().empty());
}

TEST_F(EncodeModel, LocalModulesKeepTheOrderAndFlagOfFirstResolution) {
  write("b.js", "B");
  write("a.js", "A");
  write("js/c.js", "C");
  ast::Program program;
  program.imports.push_back(import_from(named("/b.js")));
  program.imports.push_back(import_from(named("/a.js")));
  // Naming `/b.js` again adds no second entry to the table, but this import still gets a module
  // record with the same identifier.
  program.imports.push_back(import_from(named("/b.js")));
  program.linked_modules.push_back(named("/js/c.js"));
  program.linked_modules.push_back(named("/a.js"));  // first named by an import: stays unlinked

  encode::Interner intern;
  const encode::Program out = encode::shared_program(program, intern);
  std::vector<std::string> modules;
  for (const encode::LocalModule& m : out.local_modules) {
    // Each identifier starts with the crate identifier; cutting that off leaves the specifier with
    // its leading slash.
    modules.push_back(std::string(m.identifier.substr(kCrateId.size())) + " " + std::string(m.contents) +
                      (m.linked_module ? " linked" : ""));
  }
  // Imports are resolved before linked modules, which puts `/js/c.js` last. It is also the only
  // one marked as linked, since nothing had named it earlier.
  EXPECT_EQ(modules, (std::vector<std::string>{"/b.js B", "/a.js A", "/js/c.js C linked"}));
  EXPECT_EQ(describe(*out.imports[2].module), "Named " + std::string(kCrateId) + "/b.js");
  EXPECT_EQ(describe(out.linked_modules[1].module), "Named " + std::string(kCrateId) + "/a.js");

  const encode::EncodeResult result = encode::encode(program);
  // The included files follow the same order, with one path for each distinct file.
  EXPECT_EQ(result.included_files, (std::vector<fs::path>{root_ / "b.js", root_ / "a.js", root_ / "js/c.js"}));
}

// A file that cannot be read is reported at the specifier that first named it, with the system's text.
// A name that no file can have is one of them, even where a file is named by its part before a NUL.
TEST_F(EncodeModel, UnreadableLocalFileIsADiagnosticAtItsFirstSpecifier) {
  using namespace std::string_literals;
  // Neither byte can occur in UTF-8, so the file can be read but its contents cannot be taken as
  // text.
  write("bad.js", "\xff\xfe");
  // This is the file that a C string function would open for `inside.js\0.txt`, because it stops
  // at the NUL. The case below must fail instead of embedding these contents.
  write("inside.js", "export const secret = 1;");
  fs::create_directories(root_ / "dir.js");
  struct Case {
    std::string file;
    std::string reason;
  };
  // The `s` suffix makes `std::string` literals of known length, so the embedded NUL and what
  // follows it stay in the name. Without it, the conversion from a character pointer would stop at
  // the NUL and test an ordinary name.
  const Case cases[] = {
      {"missing.js", "No such file or directory (os error 2)"},
      {"bad.js", "stream did not contain valid UTF-8"},
      {"dir.js", "Is a directory (os error 21)"},
      {"inside.js\0.txt"s, "file name contained an unexpected NUL byte"},
      {"missing.js\0"s, "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    ast::Program program;
    // Two imports name the same file at different positions. The table keeps the span of the
    // first, so the error must show 11 and not 12.
    program.imports.push_back(import_from(named("/" + c.file, Span::input(11))));
    program.imports.push_back(import_from(named("/" + c.file, Span::input(12))));
    EXPECT_EQ(diagnostic_of([&] { encode::encode(program); }), "failed to read file `" + (root_ / c.file).string() +
                                                                   "`: " + c.reason + " @ " +
                                                                   Span::input(11).debug_string());
  }
}

// The `package.json` test runs for `module` specifiers only, once per specifier not yet in the table.
TEST_F(EncodeModel, PackageJsonIsReportedOnlyWhenAModuleIsResolved) {
  const std::string present = (root_ / "package.json").string();
  struct Case {
    std::string name;
    bool file;
    std::vector<ast::Import> imports;
    std::vector<ast::ImportModule> linked;
    std::optional<std::string> want;
  };
  std::vector<Case> cases;
  cases.push_back({"no modules", true, {import_from(std::nullopt)}, {}, std::nullopt});
  // A raw module skips resolution, so it does not count as naming a module, even with the file
  // present.
  cases.push_back({"raw module only", true, {import_from(raw("pkg"))}, {}, std::nullopt});
  cases.push_back({"no file", false, {import_from(named("pkg"))}, {}, std::nullopt});
  cases.push_back({"package import", true, {import_from(named("pkg"))}, {}, present});
  // Linked modules go through the same resolution as imports, so one of them is enough to have the
  // file reported.
  cases.push_back({"linked module", true, {}, {named("pkg")}, present});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The cases share one directory, and an earlier one may have left the file there. Each starts
    // without it and creates it only if asked.
    fs::remove(root_ / "package.json", ec);
    if (c.file) write("package.json", "{}");
    ast::Program program;
    program.imports = c.imports;
    program.linked_modules = c.linked;
    encode::Interner intern;
    const encode::Program out = encode::shared_program(program, intern);
    EXPECT_EQ(out.package_json, c.want);
  }
}

TEST_F(EncodeModel, PackageJsonTestRunsBeforeFailingAndNotForKnownSpecifiers) {
  encode::Interner intern;
  // The test for the file runs here and finds nothing, and the specifier enters the table.
  intern.resolve_import_module("/a.js", Span::call_site(), /*linked_module=*/false);
  write("package.json", "{}");
  // The file exists by now, but a specifier that is already in the table returns early, so the
  // interner does not notice it.
  intern.resolve_import_module("/a.js", Span::call_site(), /*linked_module=*/false);  // already known
  EXPECT_FALSE(intern.has_package_json());
  // The relative specifier is refused, yet the file is found: the test for `package.json` comes
  // before the form of the specifier is examined.
  EXPECT_THROW(intern.resolve_import_module("./b.js", Span::call_site(), /*linked_module=*/false), error::Diagnostic);
  EXPECT_TRUE(intern.has_package_json());
}

// The package file's path is carried as text, which a non-UTF-8 manifest directory cannot give.
TEST_F(EncodeModel, PackageJsonUnderNonUtf8ManifestDirIsADiagnostic) {
  write("odd\xff/package.json", "{}");
  // The variable is set directly to a directory whose name contains the byte FF. The path works
  // for the file system but has no UTF-8 form, and the message shows that byte as the replacement
  // character.
  const std::string dir = (root_ / "odd\xff").string();
  ::setenv("CARGO_MANIFEST_DIR", dir.c_str(), /*overwrite=*/1);
  ast::Program program;
  // A package import is enough to have the file looked up; without a module the path would not be
  // needed and no error would arise.
  program.imports.push_back(import_from(named("pkg")));
  EXPECT_EQ(diagnostic_of([&] { encode::encode(program); }), "the path of `package.json` is not valid UTF-8: `" +
                                                                 root_.string() +
                                                                 "/odd\xEF\xBF\xBD/package.json` @ call site");
}

TEST_F(EncodeModel, EveryEncodingStartsFresh) {
  write("a.js", "A");
  write("package.json", "{}");
  ast::Program program;
  program.imports.push_back(import_from(named("/a.js")));
  // Encoding twice gives one included file each time. A table shared between calls would know
  // `/a.js` on the second call or list it again.
  EXPECT_EQ(encode::encode(program).included_files.size(), 1u);
  EXPECT_EQ(encode::encode(program).included_files.size(), 1u);
  // Without modules, the `package.json` beside them is not reported.
  encode::Interner intern;
  EXPECT_EQ(encode::shared_program(ast::Program{}, intern).package_json, std::nullopt);
}

TEST_F(EncodeModel, MissingManifestDirEndsTheInvocation) {
  ::unsetenv("CARGO_MANIFEST_DIR");
  try {
    // Even an empty program needs the variable. The failure is a `syntax::Abort`, not a
    // `Diagnostic`, because it concerns the build environment and no place in the source.
    encode::encode(ast::Program{});
    FAIL() << "expected an abort";
  } catch (const syntax::Abort& a) {
    EXPECT_STREQ(a.what(), "should have CARGO_MANIFEST_DIR env var");
  }
}

// ---- The interner ----------------------------------------------------------------------------------

TEST_F(EncodeModel, InternedTextsAreCopiesThatOutliveLaterInterns) {
  encode::Interner intern;
  std::string source = "hello";
  const std::string_view first = intern.intern_str(source);
  // Overwriting the source shows that the view refers to the interner's copy and not to the
  // caller's string.
  source = "changed";
  std::vector<std::string_view> more;
  // Each text comes from a temporary that is gone at the end of the statement. With 5000 of them
  // the interner's storage has to grow, and the views handed out earlier, `first` included, must
  // still refer to their unchanged characters.
  for (int i = 0; i < 5000; ++i) more.push_back(intern.intern_str("text number " + std::to_string(i)));
  EXPECT_EQ(first, "hello");
  EXPECT_EQ(more.front(), "text number 0");
  EXPECT_EQ(more.back(), "text number 4999");
  // Never de-duplicated: the same text twice gives two copies.
  EXPECT_NE(intern.intern_str("x").data(), intern.intern_str("x").data());
  // Interning an identifier keeps its raw prefix. Where the prefix has to go, as for argument
  // names, the converter removes it.
  EXPECT_EQ(intern.intern(Ident("r#type", Span::call_site())), "r#type");
  EXPECT_EQ(intern.intern(id("plain")), "plain");
  // The interner derives the crate identifier from the package variables that the fixture set,
  // joining the package name and the short hash with a hyphen.
  EXPECT_EQ(intern.unique_crate_identifier(), kCrateId);
}

}  // namespace
