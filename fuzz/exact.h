// Exact token comparison for the parser fuzzers: the same trees, spacing and spans, so that a
// printer that rebuilds a token (losing its span) is caught as surely as one that changes it.
#pragma once

#include "syntax/token.h"

namespace fuzz {

inline bool same_exactly(const syntax::TokenStream& a, const syntax::TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const syntax::TokenTree& x = a[i];
    const syntax::TokenTree& y = b[i];
    if (!(x.span() == y.span()) || x.kind() != y.kind()) return false;
    if (x.is_group()) {
      if (x.group().delimiter() != y.group().delimiter()) return false;
      if (!same_exactly(x.group().stream(), y.group().stream())) return false;
    } else if (!(x == y)) {
      return false;
    }
  }
  return true;
}

}  // namespace fuzz
