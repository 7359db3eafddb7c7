// Configuration gating: the `#[cfg(...)]` attributes under which glue generated for an item must stand,
// so that it exists exactly when the item does. Read by item conversion and code generation.
#pragma once

#include <vector>

#include "syntax/attr.h"
#include "syntax/token.h"

namespace support {

// The conditions under which `meta` lets its item exist: `cfg(C)` gives C; `cfg_attr(P, m1, m2, ..)`
// gives `any(not(P), X)` for each condition X of m1, m2, .. in order; anything else (and a
// `cfg_attr` whose contents are no list of metas) gives none.
std::vector<syntax::TokenStream> cfg_gate_conditions(const syntax::Meta& meta);

// One outer `#[cfg(C)]` per condition of each attribute, in order; inner attributes count alike.
std::vector<syntax::Attribute> cfg_gate_attrs(const std::vector<syntax::Attribute>& attrs);

}  // namespace support
