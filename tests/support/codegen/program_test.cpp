// Tests of the program output: the order of the glue, which errors are gathered and which end the
// call, and the section block that carries the encoded program.
#include "support/codegen/program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/codegen/export/enum_glue.h"
#include "support/codegen/export/link_to.h"
#include "support/encode/encode.h"
#include "syntax/lit.h"
#include "syntax/print.h"
#include "tests/support/codegen/glue_text.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace {

using codegen::testing::find_literal;
using codegen::testing::squash;
using syntax::TokenStream;


class ProgramOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.demo_package();
    env_.set("CARGO_MANIFEST_DIR", std::filesystem::temp_directory_path().string());
  }

  // One program holding what `#[korvex]` makes of each item, in order.
  static ast::Program program_of(const std::vector<std::string_view>& items,
                                 std::optional<std::string_view> args = std::nullopt) {
    ast::Program program;
    for (std::string_view item : items) {
      parser::testing::Converted c = parser::testing::convert(args, item);
      for (auto& e : c.program.exports) program.exports.push_back(std::move(e));
      for (auto& e : c.program.enums) program.enums.push_back(std::move(e));
      for (auto& s : c.program.typescript_custom_sections) program.typescript_custom_sections.push_back(std::move(s));
    }
    return program;
  }

  // The squashed output, or "error: message @ line:column; ...".
  static std::string output(const ast::Program& program) {
    // The stream lives inside the lambda, so when the call throws only the error text comes back.
    // A test that wants the partly written output has to keep its own stream.
    return parser::testing::run([&] {
      TokenStream out;
      codegen::try_to_tokens(program, out);
      return squash(syntax::print(out));
    });
  }

 private:
  support::testing::CrateEnv env_;
};


// Head, tail and end are compared as separate pieces because the byte strings between them are not
// spelled out here. Even with nothing to encode there is one chunk, hence 1usize.
TEST_F(ProgramOutput, EmptyProgramStillGetsItsSection) {
  TokenStream out;
  codegen::try_to_tokens(ast::Program{}, out);
  const std::string text = squash(syntax::print(out));
  const std::string head = squash(R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      use korvex::__rt::{flat_len, flat_byte_slices};
      static _INCLUDED_FILES: &[&str] = &[];
      const _ENCODED_BYTES: &[u8] = {
        const _CHUNK_SLICES: [&[u8]; 1usize] = [b")");
  // rfind with position 0 can match only at the very start, so this is a prefix check: nothing may
  // be emitted before the section block.
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  const std::string tail = squash(R"(",];
        #[allow(long_running_const_eval)]
        const _CHUNK_LEN: usize = flat_len(_CHUNK_SLICES);
        #[allow(long_running_const_eval)]
        const _CHUNKS: [u8; _CHUNK_LEN] = flat_byte_slices(_CHUNK_SLICES);
        const _LEN_BYTES: [u8; 4] = (_CHUNK_LEN as u32).to_le_bytes();
        const _ENCODED_BYTES_LEN: usize = _CHUNK_LEN + 4;
        #[allow(long_running_const_eval)]
        const _ENCODED_BYTES: [u8; _ENCODED_BYTES_LEN] = flat_byte_slices([&_LEN_BYTES, &_CHUNKS]);
        &_ENCODED_BYTES
      };
      const _PREFIX_JSON_BYTES: &[u8] = b")");
  EXPECT_NE(text.find(tail), std::string::npos) << text;
  const std::string end = squash(R"(";
      const _ENCODED_BYTES_LEN: usize = _ENCODED_BYTES.len();
      const _PREFIX_JSON_BYTES_LEN: usize = _PREFIX_JSON_BYTES.len();
      const _LEN: usize = _PREFIX_JSON_BYTES_LEN + _ENCODED_BYTES_LEN;
      #[link_section = "__korvex_unstable"]
      #[allow(long_running_const_eval)]
      static _GENERATED: [u8; _LEN] = flat_byte_slices([_PREFIX_JSON_BYTES, _ENCODED_BYTES]);
    };)");
  // Comparing the last end.size() characters shows that no token follows the closing brace and
  // semicolon of the block.
  EXPECT_EQ(text.substr(text.size() - end.size()), end);

  // The frame header: the JSON's byte length, four bytes little-endian, then the JSON.
  const syntax::Literal* prefix = find_literal(out, "schema_version");
  ASSERT_NE(prefix, nullptr);
  const std::string json = R"({"schema_version":"0.2.128","version":"0.2.128"})";
  // The JSON above is 48 bytes long, which fits in the lowest byte, so the little-endian length is
  // 48 followed by three zeros. Changing the JSON text means recounting this number.
  std::vector<uint8_t> expected = {48, 0, 0, 0};
  expected.insert(expected.end(), json.begin(), json.end());
  EXPECT_EQ(syntax::LitByteStr{*prefix}.value(), expected);
}

TEST_F(ProgramOutput, GlueComesInOrderBeforeTheSection) {
  // The enum is listed first on purpose: its glue must still come after that of both functions,
  // which keep their own order.
  const ast::Program program = program_of({
      "pub enum Order { A, B }",
      "pub fn order_first() {}",
      "pub fn order_second() {}",
  });
  const std::string text = output(program);
  const size_t first = text.find("__korvex_generated_order_first");
  const size_t second = text.find("__korvex_generated_order_second");
  const size_t enum_glue = text.find("implkorvex::convert::IntoWasmAbiforOrder");
  const size_t section = text.find("__korvex_unstable");
  ASSERT_NE(section, std::string::npos) << text;
  // npos is the largest size_t and section is known to be found, so this chain of less-than checks
  // also proves that the other three texts occur.
  EXPECT_LT(first, second);
  EXPECT_LT(second, enum_glue);
  EXPECT_LT(enum_glue, section);
}

TEST_F(ProgramOutput, ExpressionTextsGetTheirOwnChunks) {
  // The plain literal adds no chunk of its own, while the concat! cannot be turned into bytes here
  // and stays an expression. Two sections thus give three chunks: bytes, expression, bytes.
  const ast::Program program = program_of({
      "const TS_LIT: &str = \"interface A {}\";",
      "const TS_EXPR: &str = concat!(\"interface \", \"B {}\");",
  }, "typescript_custom_section");
  ASSERT_EQ(program.typescript_custom_sections.size(), 2u);
  const std::string text = output(program);
  // Bytes up to the expression, the expression, the bytes after it.
  EXPECT_NE(text.find("const_CHUNK_SLICES:[&[u8];3usize]=[b\""), std::string::npos) << text;
  EXPECT_NE(text.find("const_STR_EXPR:&str=concat!(\"interface\",\"B{}\");"), std::string::npos) << text;
  // The expression's chunk is a block ending in &_ENCODED_BYTES, and a byte string has to follow
  // it directly.
  EXPECT_NE(text.find("&_ENCODED_BYTES},b\""), std::string::npos) << text;
  EXPECT_NE(text.find("\",];#[allow(long_running_const_eval)]const_CHUNK_LEN"), std::string::npos) << text;
}

TEST_F(ProgramOutput, ExportFailuresAreGatheredAndLeaveNoSection) {
  const ast::Program program = program_of({
      "pub fn gather_a() -> &'static str { \"\" }",
      "pub fn gather_ok() {}",
      "pub fn gather_b() -> &'static mut u8 { todo!() }",
      "pub enum Gathered { A }",
  });
  // Both failures are reported in item order, with the valid gather_ok between them not stopping
  // the collection. The positions are equal because each item was converted separately and its &
  // stands at column 21, counted from 0.
  EXPECT_EQ(output(program),
            "error: cannot return a borrowed ref with #[korvex] @ 1:21; "
            "cannot return a borrowed ref with #[korvex] @ 1:21");

  // The enums are still emitted; the section is not.
  TokenStream out;
  // The call is repeated with a stream that outlives the exception, so that what was written
  // before the throw can be inspected.
  EXPECT_THROW(codegen::try_to_tokens(program, out), error::Diagnostic);
  const std::string text = squash(syntax::print(out));
  EXPECT_NE(text.find("forGathered"), std::string::npos);
  EXPECT_EQ(text.find("__korvex_unstable"), std::string::npos);
}

TEST_F(ProgramOutput, EncodingFailureEndsTheCall) {
  ast::Program program = program_of({"pub fn\n   width() -> u32 { 0 }"});
  // The setter kind is put in by hand on a function whose name lacks the set_ prefix, a mismatch
  // reported with the span of the name. The item's line break puts width at 2:3, apart from the
  // start of the item.
  program.exports[0].method_kind = ast::MethodKind{ast::Operation{{ast::OperationKind::Setter{}}, true}};
  EXPECT_EQ(output(program), "error: setters must start with `set_`, found: width @ 2:3");
}

TEST_F(ProgramOutput, ImportGlueStandsBeforeTheSection) {
  // Converted directly, since program_of does not carry imports over.
  parser::testing::Converted c =
      parser::testing::convert(std::nullopt, "pub enum Mode { A = \"a\", B = \"b\" }");
  ASSERT_EQ(c.program.imports.size(), 1u);
  const std::string text = output(c.program);
  const size_t glue = text.find("#[non_exhaustive]#[repr(u32)]pubenumMode{");
  ASSERT_NE(glue, std::string::npos) << text;
  EXPECT_LT(glue, text.find("__korvex_unstable"));
}

}  // namespace

// ---- The `link_to!` expression ----------------------------------------------------------------------

class LinkToExpression : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "korvex-link-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so templ holds the real path
    // afterwards. root_ is assigned only once that has succeeded, so TearDown cannot remove a
    // directory this fixture did not create.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    std::filesystem::create_directories(root_ / "js");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(root_ / "js" / "a.js") << "export const a = 1;";
    env_.demo_package();
    env_.set("CARGO_MANIFEST_DIR", root_.string());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Builds by hand a program with a single linked module, so its index is 0. The korvex argument
  // sets the runtime path that the glue is written against.
  static ast::LinkToModule module(std::string name, std::string_view korvex = "korvex") {
    ast::LinkToModule m;
    m.program.korvex = ast::bare_path(korvex);
    m.program.linked_modules.emplace_back().value.emplace<ast::ImportModule::Named>(
        ast::ImportModule::Named{std::move(name), syntax::Span::call_site()});
    return m;
  }

  std::filesystem::path root_;

 private:
  support::testing::CrateEnv env_;
};

TEST_F(LinkToExpression, OneBlockWithTheSectionTheImportAndTheLazyText) {
  const ast::LinkToModule m = module("/js/a.js");
  TokenStream out;
  codegen::try_to_tokens(m, out);
  // The output must be a single brace group, so that it can stand as one expression wherever the
  // macro is called.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_NE(out[0].as_group(), nullptr);
  EXPECT_EQ(out[0].group().delimiter(), syntax::Delimiter::Brace);

  // The name is asked of the program, not written out, so the import, the stub and the call in the
  // lazy text are all checked against the same function.
  const std::string link = m.program.link_function_name(0);
  const std::string text = squash(syntax::print(out));
  const size_t section = text.find("#[link_section=\"__korvex_unstable\"]");
  const size_t import = text.find("extern\"C\"{fn" + link + "()->korvex::convert::WasmRet<<korvex::__rt::alloc::string::"
                                  "Stringaskorvex::convert::FromWasmAbi>::Abi>;}");
  const size_t stub = text.find("unsafefn" + link + "()");
  // The text is computed once, on first use of the static, and each evaluation of the block
  // returns a clone. The final brace belongs to the outer block, so the clone is its value.
  const size_t tail = text.find(squash(R"(
    static __VAL: korvex::__rt::LazyLock<korvex::__rt::alloc::string::String> = korvex::__rt::LazyLock::new(|| unsafe {
      <korvex::__rt::alloc::string::String as korvex::convert::FromWasmAbi>::from_abi()" + link + R"(().join())
    });
    korvex::__rt::alloc::string::String::clone(&__VAL)
  })"));
  EXPECT_NE(section, std::string::npos) << text;
  EXPECT_LT(section, import);
  EXPECT_LT(import, stub);
  EXPECT_LT(stub, tail);
  EXPECT_NE(tail, std::string::npos) << text;
  // The module name /js/a.js is taken relative to CARGO_MANIFEST_DIR despite its leading slash,
  // and the file is embedded by its full path.
  EXPECT_EQ(text.find("include_str!(\"" + (root_ / "js" / "a.js").string() + "\")") == std::string::npos, false);
}

TEST_F(LinkToExpression, RuntimePathAndFailures) {
  TokenStream out;
  codegen::try_to_tokens(module("/js/a.js", "my_rt"), out);
  const std::string text = squash(syntax::print(out));
  // With another runtime path no korvex:: may remain anywhere. The section name __korvex_unstable
  // does not trip this check, as no colons follow it.
  EXPECT_EQ(text.find("korvex::"), std::string::npos) << text;
  EXPECT_NE(text.find("usemy_rt::__rt::{flat_len,flat_byte_slices};"), std::string::npos);

  // A failure of the inner program (here an unreadable file) leaves nothing behind.
  TokenStream failed;
  // Only the error prefix is compared, which leaves the wording of the message open.
  EXPECT_EQ(parser::testing::run([&] {
              codegen::try_to_tokens(module("/js/missing.js"), failed);
              return std::string("ok");
            }).rfind("error: ", 0),
            0u);
  // Unlike a program with failing exports, which keeps its enum glue in the stream, a failed link
  // expression must write no token at all.
  EXPECT_TRUE(failed.empty());
}
