// Describe functions of imported functions: the body of `__zorvex_describe_<shim>` (argument count,
// argument types with the function's type parameters erased, the return type twice) handed to
// `Descriptor`, and the return statement that the monomorphised path shares.
#include "support/codegen/import/describe_import.h"

#include <cstdint>
#include <optional>

#include "support/codegen/import/class_generics.h"
#include "support/codegen/describe.h"
#include "support/codegen/import/import.h"
#include "support/codegen/import/import_rewrite.h"
#include "support/generics/generics.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;
using syntax::Type;

TokenStream import_describe_ret(const syntax::Path& korvex, const Type* ret_ty, bool as_js_value) {
  const TokenStream describe = syntax::quote("#kx::describe::WasmDescribe", {{"kx", korvex}});
  if (as_js_value) {
    return syntax::quote("<#kx::JsValue as #describe>::describe();", {{"kx", korvex}, {"describe", describe}});
  }
  if (ret_ty) return syntax::quote("<#ty as #describe>::describe();", {{"ty", *ret_ty}, {"describe", describe}});
  return syntax::quote("<() as #describe>::describe();", {{"describe", describe}});
}

namespace {

// The body for a function that is described by the types it is declared with.
TokenStream described_signature(const ast::ImportFunction& function, const syntax::Path& korvex) {
  // The binding tool sees one signature, so type parameters stand as their defaults (`JsValue`
  // without one) and the function's own lifetimes as `'static`.
  const FnClassGenerics split = get_fn_generics(function);
  const std::vector<syntax::Lifetime> lifetimes = generics::lifetime_args(function.generics);
  const auto concrete = [&](const Type& ty) { return generics::generic_to_concrete(ty, split.param_defaults, lifetimes); };

  std::vector<Type> arg_tys;
  for (const ast::FunctionArgumentData& arg : function.function.arguments) {
    Type ty = concrete(*arg.pat_type.ty);
    if (arg.slice_to_array) {
      if (std::optional<Type> array = slice_to_array_describe_ty(korvex, ty)) ty = std::move(*array);
    }
    arg_tys.push_back(std::move(ty));
  }
  const syntax::Literal n = syntax::Literal::u32_suffixed(static_cast<uint32_t>(function.function.arguments.size()));

  // A promise (async) or a suspending call that produces a value comes back as a script value.
  const bool as_js_value =
      function.function.is_async || (function.suspending && (function.js_ret.has_value() || function.catch_));
  std::optional<Type> ret_ty;
  if (function.js_ret && !as_js_value) ret_ty = concrete(*function.js_ret);
  const TokenStream ret = import_describe_ret(korvex, ret_ty ? &*ret_ty : nullptr, as_js_value);
  return syntax::quote(R"(
    inform(FUNCTION);
    inform(0);
    inform(#n);
    #(<#arg_ty as WasmDescribe>::describe();)*
    #ret
    #ret
  )",
                       {{"n", n}, {"arg_ty", arg_tys}, {"ret", ret}});
}

}  // namespace

void DescribeImport::try_to_tokens(TokenStream& tokens) const {
  const auto* function = syntax::get_if<ast::ImportFunction>(&kind.value);
  if (!function) return;
  // A monomorphised import carries its real description in its generic wrapper; this one only keeps
  // the symbol the binding tool looks for.
  const TokenStream body = function->experimental_generic_mono ? syntax::quote(R"(
    inform(FUNCTION);
    inform(0);
    inform(0);
    <() as WasmDescribe>::describe();
    <() as WasmDescribe>::describe();
  )")
                                                               : described_signature(*function, korvex);
  std::vector<syntax::Attribute> attrs = function->function.rust_attrs;
  attrs.insert(attrs.end(), extra_attrs.begin(), extra_attrs.end());
  Descriptor{function->shim, body, std::move(attrs), korvex,
             DescribeOwner{function->rust_name.to_string(), function->rust_name.span()}}
      .to_tokens(tokens);
}

void try_to_tokens_describe_import(const ast::ImportKind& kind, const syntax::Path& korvex,
                                   const std::vector<syntax::Attribute>& extra_attrs, TokenStream& out) {
  DescribeImport{kind, korvex, extra_attrs}.try_to_tokens(out);
}

}  // namespace codegen
