// Attribute-use tracking: the per-thread counts and unused arguments, consuming attribute sets, and
// the unused-argument report appended to an expansion's output.
#include "support/parser/attrs_used.h"

#include <string>
#include <utility>

#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "syntax/abort.h"
#include "syntax/quote.h"

namespace parser {

namespace {
// Each thread has its own instance, so the reset, the conversions and the final report of one
// expansion must all run on the same thread.
thread_local AttributeParseState ATTRS;
}  // namespace

AttributeParseState& attrs_state() { return ATTRS; }

void reset_attrs_used() {
  ATTRS.parsed = 0;
  ATTRS.checked = 0;
  ATTRS.unused_attrs.clear();
}

// Only default construction counts. The defaulted moves leave the count alone, so a set handed
// through several functions still needs exactly one consumer.
KorvexAttrs::KorvexAttrs() { ++ATTRS.parsed; }

void KorvexAttrs::check_used(KorvexAttrs set) {
  ++ATTRS.checked;
  for (const Entry& entry : set.attrs) {
    if (entry.used) continue;
    const KeywordInfo& info = keyword_info(entry.attr.keyword);
    // The identifier is rebuilt from the keyword table's text but keeps the written keyword's
    // span, so the report names the keyword and points at the user's source.
    ATTRS.unused_attrs.push_back(
        UnusedState{syntax::Ident(info.text, entry.attr.span), info.unused == UnusedReport::Error});
  }
}

void KorvexAttrs::enforce_used(KorvexAttrs set) {
  // Counted before any error can leave the function, so a rejected set is still recorded as
  // consumed.
  ++ATTRS.checked;
  std::vector<error::Diagnostic> errors;
  for (const Entry& entry : set.attrs) {
    if (!entry.used) errors.push_back(error::Diagnostic::span_error(entry.attr.span, "unused korvex attribute"));
  }
  // The errors are gathered first so that one pass shows the user each unread keyword, not just
  // the first.
  error::Diagnostic::from_vec(std::move(errors));
}

void check_unused_attrs(syntax::TokenStream& out) {
  if (ATTRS.parsed != ATTRS.checked) {
    // Some conversion created a set and never consumed it: a defect of the engine, not of the input.
    throw syntax::Abort("assertion `left == right` failed\n  left: " + std::to_string(ATTRS.parsed) +
                        "\n right: " + std::to_string(ATTRS.checked));
  }
  // With nothing unused, `out` is left untouched, without even an empty `const _` block.
  if (ATTRS.unused_attrs.empty()) return;
  std::vector<syntax::TokenStream> stmts;
  stmts.reserve(ATTRS.unused_attrs.size());
  for (const UnusedState& unused : ATTRS.unused_attrs) {
    if (unused.error) {
      syntax::Literal msg = syntax::Literal::string("invalid attribute " + unused.ident.to_string() + " in this position");
      stmts.push_back(syntax::quote_spanned(unused.ident.span(), "::core::compile_error!(#msg);", {{"msg", msg}}));
    } else {
      stmts.push_back(syntax::quote("let #ident: ();", {{"ident", unused.ident}}));
    }
  }
  syntax::quote_into(out, "const _: () = { #(#stmts)* };", {{"stmts", stmts}});
}

}  // namespace parser
