// The conversions and the description of a numeric enum.
#include "support/codegen/export/enum_glue.h"

#include <string>
#include <vector>

#include "shared/naming.h"
#include "support/codegen/describe.h"
#include "support/codegen/export/enum_clauses.h"
#include "support/codegen/export/vector_glue.h"
#include "support/hash/hash.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Literal;
using syntax::TokenStream;

// Generates the Rust code that carries a numeric enum across the boundary as a plain integer, with
// one reserved number for an absent value. The integer type, the names as character codes and the
// variant clauses are prepared first and then spliced into a single template. The slice
// implementations are appended after it by a separate helper, from the same runtime path and enum
// name.
void to_tokens(const ast::Enum& enum_, TokenStream& out) {
  const syntax::Ident repr = enum_repr(enum_);
  const InformedText name = informed_text(shared::qualified_name(enum_.js_namespace, enum_.js_name));
  const InformedText crate_id = informed_text(hash::unique_crate_identifier());
  // Kept as `u32` for the description and cast to `#repr` where options are tested or made; a
  // variant with this same number would be taken for none.
  const Literal hole = Literal::u32_suffixed(enum_.hole);
  // One list serves both ways in, the raw integer and the `JsValue`. Variants A and B give `if … {
  // A } else if … { B } else` followed by the block for unmatched numbers.
  const std::vector<TokenStream> cases = variant_cast_clauses(enum_);
  // The `inform` calls form a positional sequence: each length must come directly before its
  // codes, and the hole sits between the two texts.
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
  boxed_slice_glue(enum_.korvex, enum_.rust_name, out);
}

}  // namespace codegen
