// Sets and maps keyed by identifier text in byte order, so that iteration (and what is generated from
// it) does not depend on interning order or hashing.
#pragma once

#include <map>
#include <set>
#include <string_view>

#include "syntax/token.h"

namespace syntax {

// Orders identifiers by their text bytes without `r#`: `r#type` and `type` name the same thing, so they
// are one key. Lookups by text need no `Ident`.
struct IdentTextLess {
  using is_transparent = void;
  bool operator()(const Ident& a, const Ident& b) const { return a.text() < b.text(); }
  bool operator()(const Ident& a, std::string_view b) const { return a.text() < b; }
  bool operator()(std::string_view a, const Ident& b) const { return a < b.text(); }
};

using IdentSet = std::set<Ident, IdentTextLess>;
template <class V>
using IdentMap = std::map<Ident, V, IdentTextLess>;

}  // namespace syntax
