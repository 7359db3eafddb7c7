// libFuzzer entry for the `#[korvex(...)]` argument parser: any text either fails (lexing, parsing or
// reading an argument) with `Error` or `Diagnostic`, or parses as an argument set whose every
// accessor can be read; an `Abort` (a defect of the engine) or any other failure is a bug.
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "support/parser/attrs_used.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokens = fuzz::lex_input(data, size);
  if (!tokens) return 0;
  parser::reset_attrs_used();
  try {
    parser::KorvexAttrs set = syntax::parse_all_with(*tokens, parser::KorvexAttrs::parse);
    // Reading every keyword exercises the value forms and the duplicate checks of the accessors.
#define KORVEX_ATTR(name, text, form, accessor, unused) (void)set.accessor();
#include "support/parser/keywords.def"
#undef KORVEX_ATTR
    parser::KorvexAttrs::check_used(std::move(set));
  } catch (const syntax::Error&) {
  } catch (const error::Diagnostic&) {
  }
  parser::reset_attrs_used();
  return 0;
}
