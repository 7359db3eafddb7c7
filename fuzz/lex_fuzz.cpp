// libFuzzer entry for the lexer: any bytes either lex or fail with `Error`, and what lexes prints to
// text that lexes back to the same tokens (kinds, texts and spacing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokens = fuzz::lex_input(data, size);
  if (!tokens) return 0;
  const std::string printed = syntax::print(*tokens);
  try {
    const syntax::TokenStream again = syntax::lex(printed, "printed");
    if (again == *tokens && syntax::print(again) == printed) return 0;
    std::fprintf(stderr, "printing changed the tokens:\n%s\n", printed.c_str());
  } catch (const syntax::Error& e) {
    std::fprintf(stderr, "printed text does not lex (%s):\n%s\n", e.what(), printed.c_str());
  }
  std::abort();
}
