// libFuzzer entry for the type parser: any text either fails (lexing or parsing) with `Error`, or
// parses as a type that prints back to exactly its tokens, reparses equal, and is fully visited.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/exact.h"
#include "syntax/eq.h"
#include "syntax/lex.h"
#include "syntax/print.h"
#include "syntax/ty.h"
#include "syntax/visit.h"

namespace {

// Counts identifiers, so that the default traversal runs over every node.
struct Counter : syntax::Visitor {
  size_t idents = 0;
  void visit_ident(const syntax::Ident&) override { ++idents; }
};

[[noreturn]] void fail(const char* what, const syntax::TokenStream& tokens) {
  std::fprintf(stderr, "%s:\n%s\n", what, syntax::print(tokens).c_str());
  std::abort();
}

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
  std::optional<syntax::Type> type;
  try {
    type = syntax::parse_all<syntax::Type>(tokens);
  } catch (const syntax::Error&) {
    return 0;
  }
  const syntax::TokenStream printed = syntax::to_token_stream(*type);
  if (!fuzz::same_exactly(printed, tokens)) fail("printing changed the tokens or their spans", printed);
  try {
    if (!(syntax::parse_all<syntax::Type>(printed) == *type)) fail("the reparsed type differs", printed);
  } catch (const syntax::Error& e) {
    fail(e.what(), printed);
  }
  Counter counter;
  counter.visit_type(*type);
  return 0;
}
