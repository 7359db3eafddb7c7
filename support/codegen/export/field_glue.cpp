// The getter, its describe function and the setter of one exported struct field.
#include "support/codegen/export/field_glue.h"

#include <string>
#include <utility>

#include "support/codegen/abi.h"
#include "support/codegen/describe.h"
#include "support/codegen/respan.h"
#include "support/hash/hash.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Ident;
using syntax::Literal;
using syntax::Span;
using syntax::TokenStream;

namespace {

// A named field's identifier carries the user's span; a tuple index carries the one conversion gave
// it (the call site).
Span member_span(const syntax::Member& member) {
  if (const auto* ident = syntax::get_if<Ident>(&member.value)) return ident->span();
  return syntax::get<syntax::Index>(member.value).span;
}

// `(*js).borrow().member`, or its clone for `getter_with_clone`. The reading tokens sit at the member
// and the clone at the `getter_with_clone` argument, so that a field type without `Clone` is reported
// at that argument.
TokenStream read_expression(const ast::StructField& field) {
  const Ident js("js", Span::call_site());
  TokenStream value =
      syntax::quote_spanned(member_span(field.rust_name), "(*#js).borrow().#member",
                            {{"js", js}, {"member", field.rust_name}});
  if (!field.getter_with_clone) return value;
  return syntax::quote_spanned(*field.getter_with_clone, "<#ty as Clone>::clone(&#value)",
                               {{"ty", field.ty}, {"value", value}});
}

void getter(const ast::StructField& field, const Literal& symbol, TokenStream& out) {
  // The getter copies the field out; a type that is not `Copy` fails this assertion at the field's type.
  TokenStream assert_copy;
  if (!field.getter_with_clone) assert_copy = syntax::quote("assert_copy::<#ty>()", {{"ty", field.ty}});
  assert_copy = respan(std::move(assert_copy), field.ty);
  const TokenStream value = read_expression(field);
  syntax::quote_into(out, R"(
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #[cfg_attr(all(target_family = "wasm", not(target_os = "wasi")), export_name = #symbol)]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn #getter(js: #kx::__rt::WasmPtr<#kx::__rt::WasmRefCell<#struct>>)
            -> #kx::convert::WasmRet<<#ty as #kx::convert::IntoWasmAbi>::Abi> {
          use #kx::__rt::{WasmRefCell, assert_not_null};
          use #kx::convert::IntoWasmAbi;
          fn assert_copy<T: Copy>() {}
          #assert_copy;
          let js = js.into_ptr();
          assert_not_null(js);
          let val = #value;
          <#ty as IntoWasmAbi>::into_abi(val).into()
        }
      }
    };
  )",
                     {{"kx", field.korvex},
                      {"symbol", symbol},
                      {"getter", field.getter},
                      {"struct", field.struct_name},
                      {"ty", field.ty},
                      {"assert_copy", assert_copy},
                      {"value", value}});
}

void setter(const ast::StructField& field, const Literal& symbol, TokenStream& out) {
  const syntax::Path& kx = field.korvex;
  const TokenStream abi = syntax::quote("<#ty as #kx::convert::FromWasmAbi>::Abi", {{"ty", field.ty}, {"kx", kx}});
  const SplatParams split = splat(kx, Ident("val", member_span(field.rust_name)), abi, Span::call_site());
  syntax::quote_into(out, R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #[export_name = #symbol]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn #setter(js: #kx::__rt::WasmPtr<#kx::__rt::WasmRefCell<#struct>>, #(#params,)*) {
          use #kx::__rt::{WasmRefCell, assert_not_null};
          use #kx::convert::FromWasmAbi;
          let js = js.into_ptr();
          assert_not_null(js);
          let val = <#abi as #kx::convert::WasmAbi>::join(#(#names),*);
          let val = <#ty as FromWasmAbi>::from_abi(val);
          (*js).borrow_mut().#member = val;
        }
      }
    };
  )",
                     {{"kx", kx},
                      {"symbol", symbol},
                      {"setter", field.setter},
                      {"struct", field.struct_name},
                      {"params", split.declarations},
                      {"abi", abi},
                      {"names", split.names},
                      {"ty", field.ty},
                      {"member", field.rust_name}});
}

}  // namespace

void to_tokens(const ast::StructField& field, TokenStream& out) {
  if (field.is_parent_field) return;
  const std::string getter_symbol = hash::crate_mangled_symbol(field.getter.to_string());
  const Literal setter_symbol = Literal::string(hash::crate_mangled_symbol(field.setter.to_string()));

  getter(field, Literal::string(getter_symbol), out);
  // Named after the getter's export symbol, so a field converted twice on one thread is described once.
  const Ident describe_name = syntax::format_ident(Span::call_site(), "{}", getter_symbol);
  const DescribeOwner owner{field.struct_name.to_string() + "." + field.js_name, member_span(field.rust_name)};
  Descriptor{describe_name, syntax::quote("<#ty as WasmDescribe>::describe();", {{"ty", field.ty}}), {}, field.korvex,
             owner}
      .to_tokens(out);
  if (!field.readonly) setter(field, setter_symbol, out);
}

}  // namespace codegen
