// The per-thread attribute-use state: counts of attribute sets created and consumed, and the
// arguments that no reader consumed. The drivers reset it first and, after a successful expansion,
// append the unused-argument report with `check_unused_attrs`.
#pragma once

#include <cstddef>
#include <vector>

#include "syntax/token.h"

namespace parser {

// One argument that nothing read: its keyword (`r#this`, `r#final` raw) at the keyword's span, and
// whether the report makes it an error rather than a warning.
struct UnusedState {
  syntax::Ident ident;
  bool error;
};

struct AttributeParseState {
  size_t parsed = 0;   // sets created since the last reset
  size_t checked = 0;  // sets consumed by `check_used` or `enforce_used` since the last reset
  std::vector<UnusedState> unused_attrs;  // in the order the checks recorded them
};

// This thread's state (`ATTRS`), for the bookkeeping of `KorvexAttrs` and for tests.
AttributeParseState& attrs_state();

// Zero counts and no unused arguments. Every driver calls it first.
void reset_attrs_used();

// The balance check and the report. Created and consumed counts that differ are a defect of the
// engine and end the invocation with an `Abort`. Otherwise, when arguments went unused, appends
// `const _: () = { ... };` to `out` with one statement per argument: `let kw: ();` (a warning from
// the compiler at the keyword) or `::core::compile_error!("invalid attribute kw in this position");`
// at the keyword. The list stays until the next reset.
void check_unused_attrs(syntax::TokenStream& out);

}  // namespace parser
