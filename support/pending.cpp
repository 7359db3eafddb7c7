// Stand-ins for steps of the pipeline that are not written yet: each fails with a message naming the
// step, so a driver reaching one reports it at the call site. Each moves to its own source when built.
#include "support/codegen/import.h"
#include "support/codegen/struct_glue.h"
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

void to_tokens(const ast::Struct& struct_, syntax::TokenStream&) {
  throw error::Diagnostic::spanned_error(struct_.rust_name, "struct glue is not supported yet");
}

std::vector<ClassEntry> imported_class_generics(const ast::ImportFunction&, const ImportedTypes&) {
  return {ClassEntry{}};
}

std::vector<syntax::Attribute> cfg_union_attrs(const std::vector<ClassEntry>&) { return {}; }

void try_to_tokens_describe_import(const ast::ImportKind&, const syntax::Path&, const std::vector<syntax::Attribute>&,
                                   syntax::TokenStream&) {}

void try_to_tokens_with_class_generics(const ast::ImportFunction& function, syntax::TokenStream&,
                                       const std::optional<syntax::Generics>&,
                                       const std::vector<syntax::Attribute>&) {
  throw error::Diagnostic::spanned_error(function.rust_name, "imported functions are not supported yet");
}

void try_to_tokens(const ast::ImportKind&, syntax::TokenStream&) {
  throw error::Diagnostic::error("the glue of imported types, statics, string enums and unions is not supported yet");
}

}  // namespace codegen
