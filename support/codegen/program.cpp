// The output of one invocation: every export's, struct's, import's and enum's glue, then the static
// that carries the encoded program into the custom section.
#include "support/codegen/program.h"

#include <vector>

#include "support/cfg.h"
#include "support/codegen/export/enum_glue.h"
#include "support/codegen/export/export.h"
#include "support/codegen/import/import.h"
#include "support/codegen/section.h"
#include "support/codegen/export/struct_glue.h"
#include "support/encode/model.h"
#include "support/error/diagnostic.h"
#include "syntax/bridge.h"
#include "syntax/quote.h"

namespace codegen {

using error::Diagnostic;
using support::cfg_gate_attrs;
using syntax::Attribute;
using syntax::TokenStream;

namespace {

// The gating attributes of the function's own attributes; none for the other kinds.
std::vector<Attribute> own_cfgs(const ast::ImportKind& kind) {
  if (const auto* function = syntax::get_if<ast::ImportFunction>(&kind.value)) {
    return cfg_gate_attrs(function->function.rust_attrs);
  }
  return {};
}

// An import function whose namespace names an imported type of this program is generated inside an
// `impl` block of each declaration of that type. False when the import is not placed so.
bool place_on_imported_type(const ast::Import& import, const ImportedTypes& types, TokenStream& out,
                            std::vector<Diagnostic>& errors) {
  if (!import.js_namespace || import.js_namespace->empty() || !import.kind.fits_on_impl()) return false;
  const std::vector<const ast::ImportType*>* declarations = imported_types_named(types, import.js_namespace->back());
  if (!declarations) return false;
  TokenStream glue;
  try {
    try_to_tokens(import.kind, glue);
  } catch (Diagnostic& err) {
    errors.push_back(std::move(err));
    return true;
  }
  const std::vector<Attribute> function_cfgs = own_cfgs(import.kind);
  for (const ast::ImportType* type : *declarations) {
    const std::vector<Attribute> type_cfgs = cfg_gate_attrs(type->attrs);
    syntax::quote_into(out, "#(#own)* #(#type_cfgs)* #[automatically_derived] impl #name { #glue }",
                       {{"own", function_cfgs}, {"type_cfgs", type_cfgs}, {"name", type->rust_name}, {"glue", glue}});
  }
  return true;
}

// One wrapper per class declaration. The failure of a wrapper under conditions of its own is written
// in its place (the user sees it only when they hold); an ungated failure joins the gathered errors.
void import_function(const ast::ImportFunction& function, const std::vector<ClassEntry>& entries, TokenStream& out,
                     std::vector<Diagnostic>& errors) {
  for (const ClassEntry& entry : entries) {
    try {
      try_to_tokens_with_class_generics(function, out, entry.generics, entry.cfgs);
    } catch (Diagnostic& err) {
      const std::vector<Attribute> function_cfgs = cfg_gate_attrs(function.function.rust_attrs);
      if (entry.cfgs.empty() && function_cfgs.empty()) {
        errors.push_back(std::move(err));
        return;
      }
      syntax::quote_into(out, "#(#own)* #(#entry)* #err",
                         {{"own", function_cfgs}, {"entry", entry.cfgs}, {"err", err}});
    }
  }
}

void imports(const ast::Program& program, TokenStream& out, std::vector<Diagnostic>& errors) {
  const ImportedTypes types = imported_types_by_name(program);
  for (const ast::Import& import : program.imports) {
    syntax::bridge::drain_output(out);
    const auto* function = syntax::get_if<ast::ImportFunction>(&import.kind.value);
    const std::vector<ClassEntry> entries =
        function ? imported_class_generics(*function, types) : std::vector<ClassEntry>{};
    // A describe failure ends the invocation: the errors gathered so far are dropped with it.
    try_to_tokens_describe_import(import.kind, program.korvex, cfg_union_attrs(entries), out);
    if (place_on_imported_type(import, types, out, errors)) continue;
    if (function) {
      import_function(*function, entries, out, errors);
      continue;
    }
    try {
      try_to_tokens(import.kind, out);
    } catch (Diagnostic& err) {
      errors.push_back(std::move(err));
    }
  }
}

// `{ const _CHUNK_SLICES: [&[u8]; N] = [..]; … &_ENCODED_BYTES }`: the payload's length, four bytes
// little-endian, then the chunks one after the other. The lengths of expression chunks are known only
// to the compiler, so the whole is computed in constant evaluation.
TokenStream encoded_bytes(const encode::EncodeResult& encoded, const syntax::Path& korvex) {
  std::vector<TokenStream> chunks;
  chunks.reserve(encoded.custom_section.size());
  for (const encode::EncodeChunk& chunk : encoded.custom_section) chunks.push_back(chunk_tokens(chunk, korvex));
  const syntax::Literal count = syntax::Literal::usize_suffixed(chunks.size());
  return syntax::quote(R"({
    const _CHUNK_SLICES: [&[u8]; #count] = [#(#chunks,)*];
    #[allow(long_running_const_eval)]
    const _CHUNK_LEN: usize = flat_len(_CHUNK_SLICES);
    #[allow(long_running_const_eval)]
    const _CHUNKS: [u8; _CHUNK_LEN] = flat_byte_slices(_CHUNK_SLICES);
    const _LEN_BYTES: [u8; 4] = (_CHUNK_LEN as u32).to_le_bytes();
    const _ENCODED_BYTES_LEN: usize = _CHUNK_LEN + 4;
    #[allow(long_running_const_eval)]
    const _ENCODED_BYTES: [u8; _ENCODED_BYTES_LEN] = flat_byte_slices([&_LEN_BYTES, &_CHUNKS]);
    &_ENCODED_BYTES
  })",
                       {{"count", count}, {"chunks", chunks}});
}

// The frame of this invocation in the section "__korvex_unstable", on the WebAssembly target only.
void section_block(const ast::Program& program, TokenStream& out) {
  const encode::EncodeResult encoded = encode::encode(program);
  const TokenStream bytes = encoded_bytes(encoded, program.korvex);
  // The same for every invocation: built and interned once per thread.
  thread_local const syntax::Literal prefix = syntax::Literal::byte_string(encode::frame_header());
  std::vector<TokenStream> includes;
  includes.reserve(encoded.included_files.size());
  for (const auto& path : encoded.included_files) includes.push_back(included_file_tokens(path.native()));
  syntax::quote_into(out, R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      use #kx::__rt::{flat_len, flat_byte_slices};
      static _INCLUDED_FILES: &[&str] = &[#(#includes),*];
      const _ENCODED_BYTES: &[u8] = #bytes;
      const _PREFIX_JSON_BYTES: &[u8] = #prefix;
      const _ENCODED_BYTES_LEN: usize = _ENCODED_BYTES.len();
      const _PREFIX_JSON_BYTES_LEN: usize = _PREFIX_JSON_BYTES.len();
      const _LEN: usize = _PREFIX_JSON_BYTES_LEN + _ENCODED_BYTES_LEN;
      #[link_section = "__korvex_unstable"]
      #[allow(long_running_const_eval)]
      static _GENERATED: [u8; _LEN] = flat_byte_slices([_PREFIX_JSON_BYTES, _ENCODED_BYTES]);
    };
  )",
                     {{"kx", program.korvex}, {"includes", includes}, {"bytes", bytes}, {"prefix", prefix}});
}

}  // namespace

void try_to_tokens(const ast::Program& program, TokenStream& out) {
  std::vector<Diagnostic> errors;
  for (const ast::Export& export_ : program.exports) {
    try {
      try_to_tokens(export_, out);
    } catch (Diagnostic& err) {
      errors.push_back(std::move(err));
    }
    syntax::bridge::drain_output(out);
  }
  for (const ast::Struct& struct_ : program.structs) {
    // A field getter's describe function may collide with one of another body.
    try {
      to_tokens(struct_, out);
    } catch (Diagnostic& err) {
      errors.push_back(std::move(err));
    }
    syntax::bridge::drain_output(out);
  }
  imports(program, out, errors);
  for (const ast::Enum& enum_ : program.enums) {
    to_tokens(enum_, out);
    syntax::bridge::drain_output(out);
  }
  Diagnostic::from_vec(std::move(errors));
  section_block(program, out);
}

}  // namespace codegen
