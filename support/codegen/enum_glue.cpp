// The conversions and the description of a numeric enum.
#include "support/codegen/enum_glue.h"

#include <string>
#include <vector>

#include "shared/naming.h"
#include "support/codegen/enum_clauses.h"
#include "support/hash/hash.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Literal;
using syntax::TokenStream;

namespace {

// `inform(<code>u32);` for each character of `text`, after the count of its characters.
struct InformedText {
  // The number of entries in `codes`, not of UTF-8 bytes; the description writes it ahead of them.
  Literal len;
  std::vector<Literal> codes;
};

// Turns text into the literals of a description: "Ab" gives the length `2u32` and the codes
// `65u32` and `98u32`, and empty text gives a zero length and no codes.
InformedText informed_text(std::string_view text) {
  // The zero only fills `len` until the characters have been decoded and can be counted.
  InformedText out{Literal::u32_suffixed(0), {}};
  for (uint32_t code : char_codes(text)) out.codes.push_back(Literal::u32_suffixed(code));
  // Counting the codes and not `text.size()` keeps the length equal to the number of `inform`
  // calls that follow it: 1 for "é", not 2.
  out.len = Literal::u32_suffixed(static_cast<uint32_t>(out.codes.size()));
  return out;
}

}  // namespace

// Works out every substitution first and appends all the implementations through one template, so
// an abort while the crate identifier is computed comes before anything is written to `out`.
void to_tokens(const ast::Enum& enum_, TokenStream& out) {
  const syntax::Ident repr = enum_repr(enum_);
  const InformedText name = informed_text(shared::qualified_name(enum_.js_namespace, enum_.js_name));
  const InformedText crate_id = informed_text(hash::unique_crate_identifier());
  // Marks an absent value. The template casts it to the enum's type, so in a signed enum
  // 4294967295 is compared as -1, while the description informs the uncast `u32`. It must differ
  // from every variant's value, or that variant would read as none.
  const Literal hole = Literal::u32_suffixed(enum_.hole);
  // Spliced into two functions that each have a local `js` of type `#repr`. Every clause gets a
  // trailing `else`, so the block after the last one handles unknown numbers: `from_abi` throws
  // there, and `try_from_js_value_ref` returns `None`.
  const std::vector<TokenStream> cases = variant_cast_clauses(enum_);
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::convert::IntoWasmAbi for #enum {
      type Abi = #repr;
      #[inline]
      fn into_abi(self) -> #repr { self as #repr }
    }

    #[automatically_derived]
    impl #kx::convert::FromWasmAbi for #enum {
      type Abi = #repr;
      #[inline]
      unsafe fn from_abi(js: #repr) -> Self {
        #(#cases else)* { #kx::throw_str("invalid enum value passed") }
      }
    }

    #[automatically_derived]
    impl #kx::convert::OptionFromWasmAbi for #enum {
      #[inline]
      fn is_none(val: &Self::Abi) -> bool { *val == #hole as #repr }
    }

    #[automatically_derived]
    impl #kx::convert::OptionIntoWasmAbi for #enum {
      #[inline]
      fn none() -> Self::Abi { #hole as #repr }
    }

    #[automatically_derived]
    impl #kx::describe::WasmDescribe for #enum {
      fn describe() {
        use #kx::describe::*;
        inform(ENUM);
        inform(#name_len);
        #(inform(#name_codes);)*
        inform(#hole);
        inform(#crate_len);
        #(inform(#crate_codes);)*
      }
    }

    #[automatically_derived]
    impl #kx::__rt::core::convert::From<#enum> for #kx::JsValue {
      fn from(value: #enum) -> Self {
        #kx::JsValue::from_f64((value as #repr).into())
      }
    }

    #[automatically_derived]
    impl #kx::convert::TryFromJsValue for #enum {
      fn try_from_js_value_ref(value: &#kx::JsValue) -> #kx::__rt::core::option::Option<Self> {
        let js = value.as_f64()? as #repr;
        #kx::__rt::core::option::Option::Some(
          #(#cases else)* { return #kx::__rt::core::option::Option::None; }
        )
      }
    }

    #[automatically_derived]
    impl #kx::describe::WasmDescribeVector for #enum {
      fn describe_vector() {
        use #kx::describe::*;
        inform(VECTOR);
        <#enum as #kx::describe::WasmDescribe>::describe();
      }
    }

    #[automatically_derived]
    impl #kx::convert::VectorIntoWasmAbi for #enum {
      type Abi = <#kx::__rt::alloc::boxed::Box<[#kx::JsValue]> as #kx::convert::IntoWasmAbi>::Abi;
      fn vector_into_abi(vector: #kx::__rt::alloc::boxed::Box<[#enum]>) -> Self::Abi {
        #kx::convert::js_value_vector_into_abi(vector)
      }
    }

    #[automatically_derived]
    impl #kx::convert::VectorFromWasmAbi for #enum {
      type Abi = <#kx::__rt::alloc::boxed::Box<[#kx::JsValue]> as #kx::convert::FromWasmAbi>::Abi;
      unsafe fn vector_from_abi(js: Self::Abi) -> #kx::__rt::alloc::boxed::Box<[#enum]> {
        #kx::convert::js_value_vector_from_abi(js)
      }
    }
  )",
                     {{"kx", enum_.korvex},
                      {"enum", enum_.rust_name},
                      {"repr", repr},
                      {"cases", cases},
                      {"hole", hole},
                      {"name_len", name.len},
                      {"name_codes", name.codes},
                      {"crate_len", crate_id.len},
                      {"crate_codes", crate_id.codes}});
}

}  // namespace codegen
