// Stand-ins for steps of the pipeline that are not written yet: each fails with a message naming the
// step, so a driver reaching one reports it at the call site. Each moves to its own source when built.
#include "support/codegen/link_to.h"
#include "support/codegen/program.h"
#include "support/error/diagnostic.h"
#include "support/parser/impl_block.h"
#include "support/parser/item.h"
#include "support/parser/link_to.h"
#include "support/parser/struct_item.h"

namespace parser {

void macro_parse_impl_block(syntax::ItemImpl& block, ast::Program&, KorvexAttrs) {
  throw error::Diagnostic::spanned_error(block, "`impl` blocks with #[korvex] are not supported yet");
}

void macro_parse_extern_block(syntax::ItemForeignMod block, ast::Program&, KorvexAttrs) {
  throw error::Diagnostic::spanned_error(block, "`extern` blocks with #[korvex] are not supported yet");
}

void macro_parse_impl_method(syntax::ImplItemFn&, ast::Program&, const support::ClassMarker&) {
  throw error::Diagnostic::error("method conversion is not supported yet");
}

// Without `extends` there is nothing to inject; only the check of reserved parent fields is missing.
void inject_parent_field(syntax::ItemStruct&, const std::optional<syntax::Path>& extends, const syntax::Path&) {
  if (extends) throw error::Diagnostic::spanned_error(*extends, "`extends` parent fields are not supported yet");
}

ast::Struct convert_struct(syntax::ItemStruct&, const ast::Program&) {
  throw error::Diagnostic::error("struct conversion is not supported yet");
}

ast::LinkToModule link_to(KorvexAttrs) { throw error::Diagnostic::error("`link_to!` is not supported yet"); }

}  // namespace parser

namespace codegen {

void try_to_tokens(const ast::Program&, syntax::TokenStream&) {
  throw error::Diagnostic::error("code generation is not supported yet");
}

void try_to_tokens(const ast::LinkToModule&, syntax::TokenStream&) {
  throw error::Diagnostic::error("the `link_to!` expression is not supported yet");
}

}  // namespace codegen
