// libFuzzer entry for the type parser: any text either fails (lexing or parsing) with `Error`, or
// parses as a type that prints back to exactly its tokens, reparses equal, and is fully visited.
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "syntax/eq.h"
#include "syntax/ty.h"
#include "syntax/visit.h"

namespace {

// Counts identifiers, so that the default traversal runs over every node.
struct Counter : syntax::Visitor {
  size_t idents = 0;
  void visit_ident(const syntax::Ident&) override { ++idents; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokens = fuzz::lex_input(data, size);
  if (!tokens) return 0;
  auto type = fuzz::parse_round_trip<syntax::Type>(*tokens);
  if (!type) return 0;
  Counter counter;
  counter.visit_type(*type);
  return 0;
}
