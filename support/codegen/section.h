// The pieces of the section block that ends a program's output: one byte-slice expression per encoded
// chunk, one `include_str!` per local script file read by the encoding, and the lookup of imported
// types by name through which imports are placed on the type their namespace names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/ast/ast.h"
#include "support/encode/encode.h"
#include "syntax/path.h"
#include "syntax/token.h"

namespace codegen {

// A compile-time `&[u8]` expression for one chunk of the payload: a byte-string literal for fixed
// bytes; for an expression `#expr`, a block that yields the five length bytes of
// `#kx::__rt::encode_u32_to_fixed_len_bytes` and then the string's bytes. The block names
// `flat_byte_slices` bare: the section block brings it in with `use #kx::__rt::{flat_len, flat_byte_slices};`.
syntax::TokenStream chunk_tokens(const encode::EncodeChunk& chunk, const syntax::Path& korvex);

// `include_str!("path")`, so that the compiler rebuilds the crate when the file changes; `path` is
// the path's native text (`std::filesystem::path::native()`), which `<filesystem>` is left out of
// this header for. A path that is not valid UTF-8 ends the invocation (`syntax::Abort`).
syntax::TokenStream included_file_tokens(std::string_view path);

// Imported types by the text of their Rust name without `r#`, each list in program order. The records
// are borrowed from the program the map was built from.
using ImportedTypes = std::map<std::string, std::vector<const ast::ImportType*>, std::less<>>;

// The map of every `ImportKind::Type` import of `program`.
ImportedTypes imported_types_by_name(const ast::Program& program);

// The imported types named `name`, or null when there are none.
const std::vector<const ast::ImportType*>* imported_types_named(const ImportedTypes& types, std::string_view name);

}  // namespace codegen
