// libFuzzer entry for the item parser: any text either fails (lexing or parsing) with `Error`, or
// parses as a `File` (inner attributes and items) that prints back to exactly its tokens, reparses
// equal, and is fully visited; the statements of every block are held to the same checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/exact.h"
#include "syntax/eq.h"
#include "syntax/item.h"
#include "syntax/lex.h"
#include "syntax/print.h"
#include "syntax/stmt.h"
#include "syntax/visit.h"

namespace {

[[noreturn]] void fail(const char* what, const syntax::TokenStream& tokens) {
  std::fprintf(stderr, "%s:\n%s\n", what, syntax::print(tokens).c_str());
  std::abort();
}

// Visits every node; a block's statements (kept as tokens by the item parser) are parsed, printed
// back exactly, reparsed equal and visited in turn.
struct DeepVisitor : syntax::Visitor {
  size_t idents = 0;
  void visit_ident(const syntax::Ident&) override { ++idents; }

  void visit_block(const syntax::Block& block) override {
    syntax::Visitor::visit_block(block);
    std::vector<syntax::Stmt> stmts;
    try {
      stmts = block.parse_stmts();
    } catch (const syntax::Error&) {
      return;
    }
    syntax::TokenStream printed;
    for (const syntax::Stmt& s : stmts) s.to_tokens(printed);
    if (!fuzz::same_exactly(printed, block.stmts)) fail("printing changed the statements or their spans", printed);
    syntax::Block again = block;
    again.stmts = printed;
    try {
      if (!(again.parse_stmts() == stmts)) fail("the reparsed statements differ", printed);
    } catch (const syntax::Error& e) {
      fail(e.what(), printed);
    }
    for (const syntax::Stmt& s : stmts) visit_stmt(s);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  syntax::reset_span_table();  // keeps the per-thread span table from growing across inputs
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  syntax::TokenStream tokens;
  try {
    tokens = syntax::lex(source, "fuzz");
  } catch (const syntax::Error&) {
    return 0;
  }
  std::optional<syntax::File> file;
  try {
    file = syntax::parse_all<syntax::File>(tokens);
  } catch (const syntax::Error&) {
    return 0;
  }
  const syntax::TokenStream printed = syntax::to_token_stream(*file);
  if (!fuzz::same_exactly(printed, tokens)) fail("printing changed the tokens or their spans", printed);
  try {
    if (!(syntax::parse_all<syntax::File>(printed) == *file)) fail("the reparsed file differs", printed);
  } catch (const syntax::Error& e) {
    fail(e.what(), printed);
  }
  DeepVisitor visitor;
  visitor.visit_file(*file);
  return 0;
}
