// Conversion of the program model (support/ast) into the metadata records (records.h) and the
// encoding of one program into the chunks of its custom section. The program output calls
// `encode::encode` once per emitted program; the converters are public for tests and reuse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "support/ast/ast.h"
#include "support/encode/encode.h"
#include "support/encode/interner.h"
#include "support/encode/records.h"

namespace encode {

struct EncodeResult {
  std::vector<EncodeChunk> custom_section;  // the encoded `encode::Program`, in payload order
  // The path of every local script file that was read, in the order of `Program.local_modules`.
  std::vector<std::filesystem::path> included_files;
};

// Converts and encodes `program`. Throws `error::Diagnostic` on the first failure (a relative or
// escaping local module path, an unreadable local file, a setter name without `set_`, ...), with
// nothing encoded; throws `syntax::Abort` when `CARGO_MANIFEST_DIR` (or a crate variable) is
// missing. The records view texts of `program` and of an interner dropped before the return, so
// only the chunks leave.
EncodeResult encode(const ast::Program& program);

// The whole conversion, in the order exports, structs, enums, imports, custom sections, linked
// modules, then the local modules (read from disk), inline scripts, crate identifier, package file.
// The result views texts of `program` and `intern`.
Program shared_program(const ast::Program& program, Interner& intern);

// One converter per record. Those that resolve modules or infer setter names throw `Diagnostic`.
Export shared_export(const ast::Export& export_, Interner& intern);
MethodKind from_ast_method_kind(const ast::Function& function, const ast::MethodKind& kind, Interner& intern);
Function shared_function(const ast::Function& function, Interner& intern);
Import shared_import(const ast::Import& import, Interner& intern);
ImportKind shared_import_kind(const ast::ImportKind& kind, Interner& intern);
ImportFunction shared_import_function(const ast::ImportFunction& function, Interner& intern);
ImportStatic shared_import_static(const ast::ImportStatic& static_, Interner& intern);
ImportString shared_import_string(const ast::ImportString& string, Interner& intern);
ImportType shared_import_type(const ast::ImportType& type, Interner& intern);
StringEnum shared_import_enum(const ast::StringEnum& string_enum, Interner& intern);
DynamicUnion shared_import_dynamic_union(const ast::DynamicUnion& union_, Interner& intern);
ImportModule shared_module(const ast::ImportModule& module, Interner& intern, bool linked_module);
LinkedModule shared_linked_module(std::string_view link_function_name, const ast::ImportModule& module,
                                  Interner& intern);
Struct shared_struct(const ast::Struct& struct_, Interner& intern);
StructField shared_struct_field(const ast::StructField& field, Interner& intern);
Enum shared_enum(const ast::Enum& enum_, Interner& intern);
EnumVariant shared_variant(const ast::Variant& variant, Interner& intern);
LitOrExpr shared_lit_or_expr(const ast::LitOrExpr& section, Interner& intern);

}  // namespace encode
