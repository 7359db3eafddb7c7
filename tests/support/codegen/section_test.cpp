// Tests of the section block's pieces: chunk expressions (checked by compiling them where `rustc` is
// available), included files and the lookup of imported types by name.
#include "support/codegen/section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "syntax/abort.h"
#include "syntax/lit.h"
#include "syntax/print.h"
#include "syntax/ty.h"
#include "tests/support/codegen/rustc_fixture.h"
#include "tests/syntax/tree_fixture.h"

namespace {

using encode::EncodeChunk;
using syntax::TokenStream;
using syntax::testing::toks;

// Lexing the expected text and printing it again puts it in the printer's own spacing, so the line
// breaks and indentation of the raw strings below have no effect on a comparison.
std::string rust(std::string_view text) { return syntax::print(syntax::lex(text)); }

EncodeChunk bytes(std::vector<uint8_t> b) { return EncodeChunk{EncodeChunk::Bytes{std::move(b)}}; }
// A `StrExpr` chunk holds tokens, not text: what `MY_TEXT` stands for is known only once `rustc`
// evaluates the generated block.
EncodeChunk str_expr(std::string_view expr) { return EncodeChunk{EncodeChunk::StrExpr{toks(expr)}}; }

TEST(ChunkTokens, BytesAreOneByteStringLiteralOfExactlyThoseBytes) {
  // The input mixes NUL, a byte above ASCII, and the quote and backslash that a byte string
  // literal must escape. Reading the literal back through `LitByteStr` compares values, so the
  // test does not depend on which escape form is written.
  const TokenStream out = codegen::chunk_tokens(bytes({0, 255, '"', '\\', 'a'}), ast::bare_path("kx"));
  // Fatal on purpose: the checks after it index `out[0]`.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].is_literal());
  EXPECT_TRUE(out[0].span().is_call_site());
  EXPECT_EQ(syntax::LitByteStr{out[0].literal()}.value(), (std::vector<uint8_t>{0, 255, '"', '\\', 'a'}));
}

// The 5 added to the length is the width of the fixed-size length prefix, which is the same for
// every text. The block imports only `encode_u32_to_fixed_len_bytes`; `flat_byte_slices` appears
// without a path, so the code around a chunk must bring it into scope, as the program in the next
// test does.
TEST(ChunkTokens, ExpressionIsABlockOfLengthBytesAndText) {
  EXPECT_EQ(syntax::print(codegen::chunk_tokens(str_expr("MY_TEXT"), ast::bare_path("kx"))), rust(R"({
    use kx::__rt::{encode_u32_to_fixed_len_bytes};
    const _STR_EXPR: &str = MY_TEXT;
    const _STR_EXPR_BYTES: &[u8] = _STR_EXPR.as_bytes();
    const _STR_EXPR_BYTES_LEN: usize = _STR_EXPR_BYTES.len() + 5;
    const _ENCODED_BYTES: [u8; _STR_EXPR_BYTES_LEN] = flat_byte_slices([&encode_u32_to_fixed_len_bytes(_STR_EXPR_BYTES.len() as u32), _STR_EXPR_BYTES,]);
    &_ENCODED_BYTES
  })"));
}

// The chunks and an included file as the section block writes them, in a program whose stand-in
// runtime pads the length to five LEB128 bytes; it prints each chunk in hexadecimal.
TEST(ChunkTokens, CompiledChunksHoldTheirBytes) {
  if (!codegen::testing::have_rustc()) GTEST_SKIP() << "no rustc";
  // The process id keeps test processes that run at the same time from sharing one script file.
  const std::filesystem::path script = std::filesystem::temp_directory_path() /
                                       ("korvex_included_" + std::to_string(::getpid()) + ".js");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before `rustc` reads it.
  std::ofstream(script) << "export const a = 1;";
  const syntax::Path kx = ast::bare_path("korvex");
  std::vector<TokenStream> chunks;
  // One case for each source of bytes: a literal, an empty string expression, a constant with a
  // two-byte character, and a macro call that must be evaluated at compile time. Their number must
  // match the `[&[u8]; 4]` in the program below.
  for (const auto& chunk : {bytes({0, 255}), str_expr(R"("")"), str_expr("TEXT"), str_expr(R"(concat!("a", "b"))")}) {
    chunks.push_back(codegen::chunk_tokens(chunk, kx));
  }
  const std::vector<TokenStream> files = {codegen::included_file_tokens(script.native())};
  const TokenStream program = syntax::quote(R"(
    mod korvex {
      pub mod __rt {
        pub const fn flat_len<const K: usize>(slices: [&[u8]; K]) -> usize {
          let mut n = 0;
          let mut i = 0;
          while i < K { n += slices[i].len(); i += 1; }
          n
        }
        pub const fn flat_byte_slices<const N: usize, const K: usize>(slices: [&[u8]; K]) -> [u8; N] {
          let mut out = [0u8; N];
          let mut at = 0;
          let mut i = 0;
          while i < K {
            let mut j = 0;
            while j < slices[i].len() { out[at] = slices[i][j]; at += 1; j += 1; }
            i += 1;
          }
          out
        }
        pub const fn encode_u32_to_fixed_len_bytes(value: u32) -> [u8; 5] {
          [(value as u8 & 0x7f) | 0x80, ((value >> 7) as u8 & 0x7f) | 0x80, ((value >> 14) as u8 & 0x7f) | 0x80,
           ((value >> 21) as u8 & 0x7f) | 0x80, (value >> 28) as u8]
        }
      }
    }
    const TEXT: &str = "hé";
    use korvex::__rt::{flat_len, flat_byte_slices};
    const _CHUNK_SLICES: [&[u8]; 4] = [#(#chunks),*];
    static _INCLUDED_FILES: &[&str] = &[#(#files),*];
    fn main() {
      let _ = flat_len(_CHUNK_SLICES);
      for chunk in _CHUNK_SLICES {
        let hex: Vec<String> = chunk.iter().map(|b| format!("{:02x}", b)).collect();
        println!("{}", hex.join(" "));
      }
      println!("{}", _INCLUDED_FILES[0]);
    }
  )",
                                            {{"chunks", chunks}, {"files", files}});
  const auto run = codegen::testing::compile_and_run(syntax::print(program));
  // `include_str!` reads the script while compiling, so it must exist until `compile_and_run`
  // returns. Removing it before the assertion cleans up even when compilation failed.
  std::filesystem::remove(script);
  ASSERT_TRUE(run.compiled) << run.output;
  // The text `hé` is three bytes, 68 c3 a9. Its length 3 becomes (3 & 0x7f) | 0x80 = 83, then
  // three continuation bytes 80 and a final 00. The empty string still gets its five prefix bytes,
  // while the literal chunk `00 ff` has no prefix at all.
  EXPECT_EQ(run.output,
            "00 ff\n"
            "80 80 80 80 00\n"
            "83 80 80 80 00 68 c3 a9\n"
            "82 80 80 80 00 61 62\n"
            "export const a = 1;\n");
}

TEST(IncludedFileTokens, IncludeStrOfThePathText) {
  EXPECT_EQ(syntax::print(codegen::included_file_tokens("/src/js/a b.js")), rust(R"(include_str!("/src/js/a b.js"))"));
  // A quote and a backslash in the path must come out escaped, or the literal would end early or
  // name another file; the non-ASCII letter stays as it is.
  EXPECT_EQ(syntax::print(codegen::included_file_tokens("/q\"uo\\te/é.js")), rust(R"(include_str!("/q\"uo\\te/é.js"))"));
}

TEST(IncludedFileTokens, PathThatIsNotUtf8EndsTheInvocation) {
  try {
    // The byte FF cannot occur in UTF-8, so this path cannot become a Rust string literal. The
    // message shows it as EF BF BD, the encoding of the replacement character U+FFFD.
    codegen::included_file_tokens(std::filesystem::path(std::string("/src/\xff.js")).native());
    FAIL() << "no abort";
  } catch (const syntax::Abort& e) {
    EXPECT_EQ(std::string(e.what()), "the path of an included script file is not valid UTF-8: `/src/\xEF\xBF\xBD.js`");
  }
}

// The second argument is stored as the script-side name, where the tests use it as a label to tell
// apart records that share one Rust name.
ast::Import type_import(std::string_view name, std::string_view cfg) {
  ast::ImportType type{.rust_name = syntax::Ident(name, syntax::Span::call_site()), .js_name = std::string(cfg)};
  return ast::Import{.kind = ast::ImportKind{std::move(type)}};
}

TEST(ImportedTypesNamed, SameNameListedInImportOrderRawPrefixRemoved) {
  ast::Program program;
  program.imports.push_back(type_import("Foo", "first"));
  // A static with the same Rust name lies between the types; it must not show up in the list for
  // `Foo`.
  program.imports.push_back(ast::Import{
      .kind = ast::ImportKind{ast::ImportStatic{.ty = syntax::testing::parse_text<syntax::Type>("u32"),
                                                .shim = syntax::Ident("s", syntax::Span::call_site()),
                                                .rust_name = syntax::Ident("Foo", syntax::Span::call_site())}}});
  program.imports.push_back(type_import("Bar", "bar"));
  // `r#Foo` and `Foo` are the same Rust identifier, so this record belongs under the key `Foo`,
  // between `first` and `second`.
  program.imports.push_back(type_import("r#Foo", "raw"));
  program.imports.push_back(type_import("Foo", "second"));
  const codegen::ImportedTypes types = codegen::imported_types_by_name(program);

  const auto* foo = codegen::imported_types_named(types, "Foo");
  ASSERT_NE(foo, nullptr);
  std::vector<std::string> order;
  for (const ast::ImportType* t : *foo) order.push_back(t->js_name);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "raw", "second"}));
  // The records are the program's own.
  EXPECT_EQ((*foo)[0], &syntax::get<ast::ImportType>(program.imports[0].kind.value));

  ASSERT_NE(codegen::imported_types_named(types, "Bar"), nullptr);
  EXPECT_EQ(codegen::imported_types_named(types, "Bar")->size(), 1u);
  // An unknown name gives a null pointer rather than an empty list. The raw spelling is unknown
  // too: the prefix is removed when the table is built, not when it is searched.
  EXPECT_EQ(codegen::imported_types_named(types, "Baz"), nullptr);
  EXPECT_EQ(codegen::imported_types_named(types, "r#Foo"), nullptr);
  EXPECT_EQ(codegen::imported_types_named(types, ""), nullptr);
}

}  // namespace
