// String enums: the variants travel as their indices; the strings themselves reach the binding tool
// through the metadata, so the glue only maps variants to indices and back, and to their strings for
// the crate's own use.
#include "support/codegen/import/string_enum.h"

#include <cstdint>
#include <string>
#include <vector>

#include "support/codegen/describe.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Literal;
using syntax::TokenStream;

// Generates the Rust enum that stands for a set of host strings, together with its conversions.
// One loop builds parallel lists of strings, indices and paths, which a single template then
// repeats in step, so position i means the same variant in every match. Numbers cross the ABI in
// both directions; text is used only by `from_str`, `to_str` and the `JsValue` conversions built
// on them.
void to_tokens(const ast::StringEnum& string_enum, TokenStream& out) {
  const syntax::Ident& name = string_enum.rust_name;
  // Bounds the loop that also indexes `variants`, so that list must be at least as long as
  // `variant_values`.
  const auto count = static_cast<uint32_t>(string_enum.variant_values.size());
  std::vector<Literal> values;
  std::vector<Literal> indices;
  std::vector<TokenStream> paths;
  for (uint32_t i = 0; i < count; ++i) {
    values.push_back(Literal::string(string_enum.variant_values[i]));
    indices.push_back(Literal::u32_suffixed(i));
    // The path is qualified because it also serves as a match pattern in `to_str`, where a bare
    // variant name could bind any value instead of matching one variant.
    paths.push_back(syntax::quote("#name::#variant", {{"name", name}, {"variant", string_enum.variants[i]}}));
  }
  // A value the host could not map to a variant arrives as `count`; `count + 1` stands for `None`.
  const Literal invalid = Literal::u32_suffixed(count);
  // With three variants the indices are 0 to 2, `invalid` is 3 and this is 4. `from_abi` has no
  // arm for it and would panic, so `is_none` has to be asked first.
  const Literal hole = Literal::u32_suffixed(count + 1);
  // The panic text of `to_str` for `__Invalid`, which the conversion into `JsValue` reaches too.
  const Literal message = Literal::string("Converting an invalid string enum (" + name.to_string() +
                                          ") back to a string is currently not supported");
  const InformedText name_text = informed_text(string_enum.js_name);
  const Literal variant_count = Literal::u32_suffixed(count);

  // `__Invalid` stands last and without a number, so Rust gives it the preceding discriminant plus
  // one, which equals `count`; the cast in `into_abi` relies on that to send the number `from_abi`
  // reads as invalid. `from_js_value` returns `None`, not `__Invalid`, for an unknown string.
  syntax::quote_into(out, R"(
    #(#attrs)*
    #[non_exhaustive]
    #[repr(u32)]
    #vis enum #name {
      #(#variants = #indices,)*
      #[automatically_derived]
      #[doc(hidden)]
      __Invalid
    }

    #[automatically_derived]
    impl #name {
      fn from_str(s: &str) -> Option<#name> {
        match s {
          #(#values => Some(#paths),)*
          _ => None,
        }
      }

      fn to_str(&self) -> &'static str {
        match self {
          #(#paths => #values,)*
          #name::__Invalid => panic!(#message),
        }
      }

      #vis fn from_js_value(obj: &#kx::JsValue) -> Option<#name> {
        obj.as_string().and_then(|obj_str| Self::from_str(obj_str.as_str()))
      }
    }

    #[automatically_derived]
    impl #kx::convert::IntoWasmAbi for #name {
      type Abi = u32;
      #[inline]
      fn into_abi(self) -> u32 { self as u32 }
    }

    #[automatically_derived]
    impl #kx::convert::FromWasmAbi for #name {
      type Abi = u32;
      unsafe fn from_abi(val: u32) -> Self {
        match val {
          #(#indices => #paths,)*
          #invalid => #name::__Invalid,
          _ => unreachable!("The JS binding should only ever produce a valid value or the specific 'invalid' value"),
        }
      }
    }

    #[automatically_derived]
    impl #kx::convert::OptionFromWasmAbi for #name {
      #[inline]
      fn is_none(val: &u32) -> bool { *val == #hole }
    }

    #[automatically_derived]
    impl #kx::convert::OptionIntoWasmAbi for #name {
      #[inline]
      fn none() -> Self::Abi { #hole }
    }

    #[automatically_derived]
    impl #kx::describe::WasmDescribe for #name {
      fn describe() {
        use #kx::describe::*;
        inform(STRING_ENUM);
        inform(#name_len);
        #(inform(#name_chars);)*
        inform(#variant_count);
      }
    }

    #[automatically_derived]
    impl #kx::__rt::core::convert::From<#name> for #kx::JsValue {
      fn from(val: #name) -> Self {
        #kx::JsValue::from_str(val.to_str())
      }
    }
  )",
                     {{"attrs", string_enum.rust_attrs},
                      {"vis", string_enum.vis},
                      {"name", name},
                      {"kx", string_enum.korvex},
                      {"variants", string_enum.variants},
                      {"indices", indices},
                      {"values", values},
                      {"paths", paths},
                      {"invalid", invalid},
                      {"hole", hole},
                      {"message", message},
                      {"name_len", name_text.len},
                      {"name_chars", name_text.codes},
                      {"variant_count", variant_count}});
}

}  // namespace codegen
