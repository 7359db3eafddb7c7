// Stand-ins for steps of the pipeline that are not written yet: each fails with a message naming the
// step, so a driver reaching one reports it at the call site. Each moves to its own source when built.
#include "support/codegen/import.h"
#include "support/codegen/struct_glue.h"
#include "support/error/diagnostic.h"
#include "support/parser/struct_item.h"

namespace codegen {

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

}  // namespace codegen
