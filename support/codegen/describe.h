// Describe functions: the exported `__zorvex_describe_<name>` functions whose bodies tell the binding
// tool the shape of an export, a field getter or an import. Every generator that needs one builds a
// `Descriptor`; whether the function is written at all is decided here, once per name per thread, and
// two different bodies under one name are an error rather than one of them lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/quote.h"
#include "syntax/token.h"

namespace codegen {

// The Unicode scalar value of `ch`.
constexpr uint32_t char_code(char32_t ch) { return static_cast<uint32_t>(ch); }
// `char_code` of each character of the UTF-8 text, in order (an invalid byte counts as U+FFFD).
std::vector<uint32_t> char_codes(std::string_view utf8);

// A text as a description spells it: its count of characters and the scalar value of each, all as
// `u32`-suffixed literals, for `inform(#len); #(inform(#codes);)*`.
struct InformedText {
  syntax::Literal len;
  std::vector<syntax::Literal> codes;
};
InformedText informed_text(std::string_view text);

// What asks for a describe function: the item's name as the user knows it (`Pet`, `Point.x`,
// `geometry.scale`) and the span of that name, where a collision is reported.
struct DescribeOwner {
  std::string name;
  syntax::Span span;
};

namespace detail {
// The one check every describe function passes: records in this thread's record of emitted describe
// functions what `ident` is emitted for (a fingerprint of `inner` and `korvex`, spans ignored, and
// the owner's name), then appends the function. A name emitted before with the same contents appends
// nothing; with other contents it throws `error::Diagnostic` at the owner's span naming both owners,
// and the first record stays.
void emit_describe_once(const syntax::Ident& ident, const syntax::TokenStream& inner,
                        const std::vector<syntax::Attribute>& attrs, const syntax::Path& korvex,
                        const DescribeOwner& owner, syntax::TokenStream& out);
}  // namespace detail

// A request for one describe function, built, emitted once and dropped by its generator:
//   codegen::Descriptor{symbol, body, attrs, export_.korvex, owner}.to_tokens(out);
// `ident` and `korvex` are borrowed from the builder for that time.
template <syntax::ToTokens Inner = syntax::TokenStream>
struct Descriptor {
  const syntax::Ident& ident;          // named after and deduplicated by its text as printed
  Inner inner;                         // the statements after the prelude
  std::vector<syntax::Attribute> attrs;  // written before `#[no_mangle]`
  const syntax::Path& korvex;          // `#kx`
  DescribeOwner owner;                 // named in the error of a collision

  // Appends, under the wasm gate, `#[automatically_derived] const _: () = { … };` holding the function
  // `__zorvex_describe_<ident>` (at the span of `ident`). Appends nothing when a describe function of
  // that name and the same body was emitted before on this thread, in this invocation or an earlier
  // one; throws `error::Diagnostic` when one of that name was emitted with another body.
  void to_tokens(syntax::TokenStream& out) const {
    detail::emit_describe_once(ident, syntax::to_token_stream(inner), attrs, korvex, owner, out);
  }
};

template <class Inner>
Descriptor(const syntax::Ident&, Inner, std::vector<syntax::Attribute>, const syntax::Path&, DescribeOwner)
    -> Descriptor<Inner>;

}  // namespace codegen
