// libFuzzer entry for the item parser: any text either fails (lexing or parsing) with `Error`, or
// parses as a `File` (inner attributes and items) that prints back to exactly its tokens, reparses
// equal, and is fully visited; the statements of every block are held to the same checks.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "syntax/eq.h"
#include "syntax/item.h"
#include "syntax/stmt.h"
#include "syntax/visit.h"

namespace {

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
    if (!fuzz::same_exactly(printed, block.stmts)) fuzz::fail("printing changed the statements or their spans", printed);
    syntax::Block again = block;
    again.stmts = printed;
    try {
      if (!(again.parse_stmts() == stmts)) fuzz::fail("the reparsed statements differ", printed);
    } catch (const syntax::Error& e) {
      fuzz::fail(e.what(), printed);
    }
    for (const syntax::Stmt& s : stmts) visit_stmt(s);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokens = fuzz::lex_input(data, size);
  if (!tokens) return 0;
  auto file = fuzz::parse_round_trip<syntax::File>(*tokens);
  if (!file) return 0;
  DeepVisitor visitor;
  visitor.visit_file(*file);
  return 0;
}
