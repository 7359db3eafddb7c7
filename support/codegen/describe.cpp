// Describe functions: the per-thread record of what each emitted name describes, the check every
// request passes, and the template that wraps a describe body into an exported function.
#include "support/codegen/describe.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "shared/utf8.h"
#include "support/error/diagnostic.h"
#include "support/hash/siphash.h"
#include "syntax/print.h"

namespace codegen {

std::vector<uint32_t> char_codes(std::string_view utf8) {
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < utf8.size();) {
    const shared::utf8::Decoded d = shared::utf8::decode(utf8, pos);
    codes.push_back(char_code(d.cp));
    pos += d.len;
  }
  return codes;
}

InformedText informed_text(std::string_view text) {
  InformedText out{syntax::Literal::u32_suffixed(0), {}};
  for (uint32_t code : char_codes(text)) out.codes.push_back(syntax::Literal::u32_suffixed(code));
  out.len = syntax::Literal::u32_suffixed(static_cast<uint32_t>(out.codes.size()));
  return out;
}

}  // namespace codegen

namespace codegen::detail {

namespace {

// What one describe function was emitted for: the fingerprint of its contents and the owner that
// first asked for it.
struct Emitted {
  uint64_t fingerprint;
  std::string owner;
};

// `DESCRIPTORS_EMITTED`: lives as long as the thread and is never cleared, so a describe function
// emitted by one invocation is not written again by a later one on the same thread, and a later one
// that would describe something else under that name is caught.
std::unordered_map<std::string, Emitted>& descriptors_emitted() {
  thread_local std::unordered_map<std::string, Emitted> emitted;
  return emitted;
}

// The printed body and runtime path (the printer writes no spans). The attributes are left out: they
// gate and document the function (two exports under exclusive conditions share one description)
// but do not change what it tells.
uint64_t fingerprint_of(const syntax::TokenStream& inner, const syntax::Path& korvex) {
  hash::SipHasher13 h;
  h.write_str(syntax::print(syntax::to_token_stream(korvex)));
  h.write_str(syntax::print(inner));
  return h.finish();
}

void emit_describe(const syntax::Ident& ident, const syntax::TokenStream& inner,
                   const std::vector<syntax::Attribute>& attrs, const syntax::Path& korvex,
                   syntax::TokenStream& out) {
  const syntax::Ident name = syntax::format_ident(ident.span(), "__zorvex_describe_{}", ident);
  // The compiler refuses `#[no_mangle]` on a name that is not ASCII (E0754), as a class or namespace
  // with such a character gives; the same symbol is then named explicitly.
  const std::string symbol = name.to_string();
  const bool ascii = std::all_of(symbol.begin(), symbol.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const syntax::TokenStream export_symbol =
      ascii ? syntax::quote("#[no_mangle]")
            : syntax::quote("#[export_name = #symbol]", {{"symbol", syntax::Literal::string(symbol)}});
  syntax::quote_into(out, R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #(#attrs)*
        #export_symbol
        #[doc(hidden)]
        pub extern "C-unwind" fn #name() {
          use #kx::describe::*;
          #kx::__rt::link_mem_intrinsics();
          #inner
        }
      }
    };
  )",
                     {{"kx", korvex},
                      {"attrs", attrs},
                      {"export_symbol", export_symbol},
                      {"name", name},
                      {"inner", inner}});
}

}  // namespace

void emit_describe_once(const syntax::Ident& ident, const syntax::TokenStream& inner,
                        const std::vector<syntax::Attribute>& attrs, const syntax::Path& korvex,
                        const DescribeOwner& owner, syntax::TokenStream& out) {
  const uint64_t fingerprint = fingerprint_of(inner, korvex);
  // The borrow of the record ends before any token is written.
  {
    const auto [at, inserted] = descriptors_emitted().try_emplace(ident.to_string(), Emitted{fingerprint, owner.name});
    if (!inserted) {
      if (at->second.fingerprint == fingerprint) return;
      throw error::Diagnostic::span_error(
          owner.span, "the describe function `__zorvex_describe_" + at->first + "` of `" + owner.name +
                          "` was already emitted for `" + at->second.owner +
                          "` with a different description; rename one of them");
    }
  }
  emit_describe(ident, inner, attrs, korvex, out);
}

}  // namespace codegen::detail
