// Fuzz target of the template compiler and instantiation: any text with any mix of bound values must
// give tokens or an `Abort`, never a crash, and a cached template must give the same tokens again.
// Input: one byte choosing the bindings, then the template text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/abort.h"
#include "syntax/quote.h"

namespace {

using namespace syntax;

// Instantiates `tmpl` with the bindings that bits of `choice` select:
//   1 `#a` an identifier, 2 `#l` a list of (choice >> 4) & 3 identifiers, 4 `#ll` a list of lists,
//   8 `#o` an absent optional; 128 uses the spanned form.
TokenStream instantiate(uint8_t choice, std::string_view tmpl) {
  Ident a("a", Span::call_site());
  std::vector<Ident> l((choice >> 4) & 3, Ident("x", Span::input(1)));
  std::vector<std::vector<Ident>> ll = {l, {}, l};
  std::optional<Ident> o;
  const Binding all[] = {{"a", a}, {"l", l}, {"ll", ll}, {"o", o}};
  std::vector<Binding> chosen;
  for (size_t i = 0; i < 4; ++i) {
    if (choice & (1u << i)) chosen.push_back(all[i]);
  }
  auto run = [&](std::initializer_list<Binding> bindings) {
    return choice & 128 ? quote_spanned(Span::input(2), tmpl, bindings) : quote(tmpl, bindings);
  };
  // Bindings travel as an initializer list, so each count is spelled out.
  switch (chosen.size()) {
    case 0: return run({});
    case 1: return run({chosen[0]});
    case 2: return run({chosen[0], chosen[1]});
    case 3: return run({chosen[0], chosen[1], chosen[2]});
    default: return run({chosen[0], chosen[1], chosen[2], chosen[3]});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view tmpl(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    TokenStream first = instantiate(data[0], tmpl);
    TokenStream second = instantiate(data[0], tmpl);
    if (!(first == second)) __builtin_trap();
  } catch (const syntax::Abort&) {
  }
  return 0;
}
