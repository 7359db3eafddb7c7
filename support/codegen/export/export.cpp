// The export shim of one function or method, its describe function and its notices.
#include "support/codegen/export/export.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/codegen/abi.h"
#include "support/codegen/describe.h"
#include "support/codegen/export/shim_args.h"
#include "support/error/diagnostic.h"
#include "syntax/abort.h"
#include "syntax/quote.h"
#include "syntax/ty.h"

namespace codegen {

using syntax::Ident;
using syntax::Literal;
using syntax::Span;
using syntax::TokenStream;

namespace {

// Written over three lines so that the generated source stays readable; the continuations leave one
// space at each break.
constexpr std::string_view kJspiNote =
    "\"JSPI support is experimental and subject to change; \\\n"
    "        `#[korvex(jspi)]` requires a runtime with WebAssembly \\\n"
    "        JS Promise Integration enabled\"";

// Every build of the user's crate warns at the function's name, through the use of a deprecated item.
void jspi_notice(const ast::Function& function, TokenStream& out) {
  const Span at = function.name_span;
  const Literal note = Literal::from_source(kJspiNote, at);
  syntax::quote_spanned_into(out, at, R"(
    const _: () = {
      #[deprecated(note = #note)]
      const fn jspi_is_experimental() {}
      jspi_is_experimental();
    };
  )",
                             {{"note", note}});
}

void async_constructor_notice(const ast::Function& function, TokenStream& out) {
  syntax::quote_spanned_into(out, function.name_span, R"(
    const _: () = {
      #[deprecated(note = "async constructors produce invalid TS code and support will be removed in the future")]
      const fn constructor() {}
      constructor();
    };
  )");
}

// The lists of the shim, filled in one pass over the receiver and the arguments. The parameters (a
// `,`-separated list) and the conversions are written straight into one stream each: they are only
// ever read whole.
struct ShimParts {
  TokenStream params;
  TokenStream conversions;
  std::vector<Ident> call_args;
  std::vector<TokenStream> checks;
  TokenStream callee;
};

// `me: <abi>` and the statements that turn it back into the receiver; the callee becomes `me.name`.
void receiver_parts(const ast::Export& export_, ast::SelfKind receiver, ShimParts& parts) {
  if (!export_.rust_class) throw syntax::Abort("an exported method with a receiver has no class");
  const syntax::Path& kx = export_.korvex;
  const Ident& cls = *export_.rust_class;
  const bool is_async = export_.function.is_async;
  const char* trait = nullptr;
  const char* conversion = nullptr;
  switch (receiver) {
    case ast::SelfKind::ByValue:
      trait = "FromWasmAbi";
      conversion = R"(
        #kx::__rt::ensure_unwind_safe::<#cls>();
        let me = unsafe { <#cls as #kx::convert::FromWasmAbi>::from_abi(me) };
      )";
      break;
    case ast::SelfKind::ByMutRef:
      trait = "RefMutFromWasmAbi";
      conversion = R"(
        #kx::__rt::ensure_ref_unwind_safe::<#cls>();
        let mut me = unsafe { <#cls as #kx::convert::RefMutFromWasmAbi>::ref_mut_from_abi(me) };
        let me = &mut *me;
      )";
      break;
    case ast::SelfKind::ByRef:
      if (is_async) {
        trait = "LongRefFromWasmAbi";
        conversion = R"(
          #kx::__rt::ensure_ref_unwind_safe::<#cls>();
          let me = unsafe { <#cls as #kx::convert::LongRefFromWasmAbi>::long_ref_from_abi(me) };
          let me = <<#cls as #kx::convert::LongRefFromWasmAbi>::Anchor as #kx::__rt::core::borrow::Borrow<#cls>>::borrow(&me);
        )";
      } else {
        trait = "RefFromWasmAbi";
        conversion = R"(
          #kx::__rt::ensure_ref_unwind_safe::<#cls>();
          let me = unsafe { <#cls as #kx::convert::RefFromWasmAbi>::ref_from_abi(me) };
          let me = &*me;
        )";
      }
      break;
  }
  const Ident trait_name(trait, Span::call_site());
  syntax::quote_into(parts.params, "me: <#cls as #kx::convert::#trait_name>::Abi",
                     {{"cls", cls}, {"kx", kx}, {"trait_name", trait_name}});
  syntax::quote_into(parts.conversions, conversion, {{"cls", cls}, {"kx", kx}});
  parts.callee = syntax::quote("me.#name", {{"name", export_.rust_name}});
}

// The parameters and the conversion of argument `name`, received as the four primitives of its ABI.
void argument_parts(const ast::Export& export_, const syntax::Type& declared, Ident name, ShimParts& parts) {
  const syntax::Path& kx = export_.korvex;
  const syntax::Type& ty = unwrap_nested_types(declared);
  const auto* ref = syntax::get_if<syntax::TypeReference>(&ty.value);
  TokenStream abi;
  const char* conversion = nullptr;
  if (!ref) {
    abi = syntax::quote("<#ty as #kx::convert::FromWasmAbi>::Abi", {{"ty", ty}, {"kx", kx}});
    conversion = R"(
      #kx::__rt::ensure_unwind_safe::<#ty>();
      let #name = unsafe { <#ty as #kx::convert::FromWasmAbi>::from_abi(<#abi as #kx::convert::WasmAbi>::join(#(#parts),*)) };
    )";
  } else if (ref->mutability) {
    abi = syntax::quote("<#ty as #kx::convert::RefMutFromWasmAbi>::Abi", {{"ty", *ref->elem}, {"kx", kx}});
    conversion = R"(
      #kx::__rt::ensure_ref_unwind_safe::<#ty>();
      let mut #name = unsafe { <#ty as #kx::convert::RefMutFromWasmAbi>::ref_mut_from_abi(<#abi as #kx::convert::WasmAbi>::join(#(#parts),*)) };
      let #name = &mut *#name;
    )";
  } else if (export_.function.is_async) {
    abi = syntax::quote("<#ty as #kx::convert::LongRefFromWasmAbi>::Abi", {{"ty", *ref->elem}, {"kx", kx}});
    conversion = R"(
      #kx::__rt::ensure_ref_unwind_safe::<#ty>();
      let #name = unsafe { <#ty as #kx::convert::LongRefFromWasmAbi>::long_ref_from_abi(<#abi as #kx::convert::WasmAbi>::join(#(#parts),*)) };
      let #name = <<#ty as #kx::convert::LongRefFromWasmAbi>::Anchor as #kx::__rt::core::borrow::Borrow<#ty>>::borrow(&#name);
    )";
  } else {
    abi = syntax::quote("<#ty as #kx::convert::RefFromWasmAbi>::Abi", {{"ty", *ref->elem}, {"kx", kx}});
    conversion = R"(
      #kx::__rt::ensure_ref_unwind_safe::<#ty>();
      let #name = unsafe { <#ty as #kx::convert::RefFromWasmAbi>::ref_from_abi(<#abi as #kx::convert::WasmAbi>::join(#(#parts),*)) };
      let #name = &*#name;
    )";
  }
  const std::vector<Ident> split = splat_into(parts.params, kx, name, abi, Span::call_site());
  const syntax::Type& converted = ref ? *ref->elem : ty;
  syntax::quote_into(parts.conversions, conversion,
                     {{"kx", kx}, {"ty", converted}, {"name", name}, {"abi", abi}, {"parts", split}});
  parts.call_args.push_back(std::move(name));
}

// `arg<i>`, made once per place and thread (identifiers hold the thread's symbols): every function of
// a crate names its arguments alike.
Ident argument_name(size_t i) {
  thread_local std::vector<Ident> made;
  while (made.size() <= i) made.push_back(syntax::format_ident(Span::call_site(), "arg{}", made.size()));
  return made[i];
}

// How the script reaches the export: its namespace parts, its class and its name, joined by ".".
std::string script_path(const ast::Export& export_) {
  std::string path;
  for (const std::string& part : export_.js_namespace.value_or(ast::Strings{})) path += part + ".";
  if (export_.js_class) path += *export_.js_class + ".";
  return path + export_.function.name;
}

// The describe function's name is the export symbol, which keeps the namespace parts as written.
Ident describe_ident(const ast::Export& export_, const std::string& export_name) {
  if (!syntax::is_valid_ident_text(export_name, /*raw=*/false)) {
    throw error::Diagnostic::span_error(export_.function.name_span,
                                        "the export symbol `" + export_name +
                                            "` cannot name a Rust function; every namespace part must be an identifier");
  }
  return Ident(export_name, Span::call_site());
}

}  // namespace

void try_to_tokens(const ast::Export& export_, TokenStream& out) {
  const ast::Function& function = export_.function;
  const syntax::Path& kx = export_.korvex;
  if (function.jspi) jspi_notice(function, out);

  const Ident shim = export_.rust_symbol();
  const std::string export_name = export_.export_name();
  const Ident describe_name = describe_ident(export_, export_name);
  const Literal export_name_lit = Literal::string(export_name);

  // Only asynchronous exports name the futures crate; the choice is read once per export.
  TokenStream futures = ast::use_ecmacore_futures() ? syntax::quote("#ecma::futures", {{"ecma", export_.ecmacore}})
                                                    : syntax::to_token_stream(export_.korvex_futures);

  // Each argument brings four parameters, a conversion and a call argument; the receiver one of each.
  const size_t inputs = function.arguments.size() + 1;
  ShimParts parts;
  parts.call_args.reserve(inputs);
  if (export_.receiver) {
    receiver_parts(export_, *export_.receiver, parts);
  } else if (export_.rust_class) {
    parts.callee = syntax::quote("#cls::#name", {{"cls", *export_.rust_class}, {"name", export_.rust_name}});
  } else {
    parts.callee = syntax::to_token_stream(export_.rust_name);
  }

  std::vector<const syntax::Type*> arg_types;
  arg_types.reserve(function.arguments.size());
  const size_t first = export_.receiver ? 1 : 0;
  const size_t params_before = parts.params.size(), conversions_before = parts.conversions.size();
  for (size_t i = 0; i < function.arguments.size(); ++i) {
    const syntax::Type& declared = *function.arguments[i].pat_type.ty;
    arg_types.push_back(&declared);
    argument_parts(export_, declared, argument_name(first + i), parts);
    // The first argument tells about what each takes (a parameter list's elements after a `,`).
    if (i == 0) {
      parts.params.reserve_like_first(params_before, function.arguments.size(), 1);
      parts.conversions.reserve_like_first(conversions_before, function.arguments.size(), 0);
    }
  }

  TokenStream ret_ty = syntax::quote("()");
  if (function.ret) {
    if (syntax::holds_alternative<syntax::TypeReference>(function.ret->ty.value)) {
      throw error::Diagnostic::spanned_error(function.ret->ty, "cannot return a borrowed ref with #[korvex]");
    }
    ret_ty = syntax::to_token_stream(function.ret->ty);
  }

  // `shim_ret` is the type the shim returns; `inner` is the type the host finally receives (for an
  // asynchronous export, what its promise resolves to).
  const bool is_start = ast::is_start(export_.start);
  const bool is_async = function.is_async;
  const TokenStream unit = syntax::quote("()");
  const TokenStream shim_ret = is_start ? unit : (is_async ? syntax::quote("#kx::JsValue", {{"kx", kx}}) : ret_ty);
  const TokenStream& inner = is_start ? unit : ret_ty;
  TokenStream result;
  if (is_start) {
    result = syntax::quote(is_async ? "<#r as #kx::__rt::Start>::start(_ret.await)" : "<#r as #kx::__rt::Start>::start(_ret)",
                           {{"r", ret_ty}, {"kx", kx}});
  } else if (is_async) {
    result = syntax::quote("<#r as #kx::__rt::IntoJsResult>::into_js_result(_ret.await)", {{"r", ret_ty}, {"kx", kx}});
  } else {
    result = syntax::quote("_ret");
  }

  // The block's statements follow the conversions in their stream, which the block then holds whole:
  // the conversions, which grow with the arguments, are not copied once more.
  TokenStream statements = std::move(parts.conversions);
  syntax::quote_into(statements, "let _ret = #callee(#(#args),*); #result",
                     {{"callee", parts.callee}, {"args", parts.call_args}, {"result", result}});
  const TokenStream body{syntax::Group(syntax::Delimiter::Brace, std::move(statements), Span::call_site())};
  TokenStream call;
  if (is_async && is_start) {
    call = syntax::quote("#futures::spawn_local(async move { #body })", {{"futures", futures}, {"body", body}});
  } else if (is_async) {
    call = syntax::quote("#futures::future_to_promise(async move { #body }).into()",
                         {{"futures", futures}, {"body", body}});
  } else {
    call = syntax::quote("#kx::__rt::maybe_catch_unwind(|| { #body })", {{"kx", kx}, {"body", body}});
  }

  const std::vector<syntax::Attribute> attrs = shim_attributes(function.rust_attrs);

  if (is_start) {
    parts.checks.push_back(syntax::quote(
        "const _ASSERT: fn() = || -> <#ret as #kx::convert::ReturnWasmAbi>::Abi { loop {} };",
        {{"ret", shim_ret}, {"kx", kx}}));
  }
  if (std::optional<TokenStream> check = method_kind_check(export_)) {
    push_respanned_check(export_, parts.checks, std::move(*check));
    if (export_.method_kind.is_constructor() && is_async) async_constructor_notice(function, out);
  }

  syntax::quote_into(out, R"(
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #(#attrs)*
        #[cfg_attr(all(target_family = "wasm", not(target_os = "wasi")), export_name = #export_name,)]
        pub unsafe extern "C-unwind" fn #shim(#params) -> #kx::convert::WasmRet<<#ret as #kx::convert::ReturnWasmAbi>::Abi> {
          const _: () = { #(#checks)* };
          let _ret = #call;
          <#ret as #kx::convert::ReturnWasmAbi>::return_abi(_ret).into()
        }
      }
    };
  )",
                     {{"kx", kx},
                      {"attrs", attrs},
                      {"export_name", export_name_lit},
                      {"shim", shim},
                      {"params", parts.params},
                      {"ret", shim_ret},
                      {"checks", parts.checks},
                      {"call", call}});

  TokenStream arg_describes;
  for (const syntax::Type* ty : arg_types) describe_argument(function, *ty, arg_describes);
  const Literal count = Literal::u32_suffixed(static_cast<uint32_t>(function.arguments.size()));
  TokenStream describe_body = syntax::quote(R"(
    inform(FUNCTION);
    inform(0);
    inform(#count);
    #arg_describes
    <#ret as WasmDescribe>::describe();
    <#inner as WasmDescribe>::describe();
  )",
                                            {{"count", count},
                                             {"arg_describes", arg_describes},
                                             {"ret", shim_ret},
                                             {"inner", inner}});
  Descriptor{describe_name, std::move(describe_body), attrs, kx, DescribeOwner{script_path(export_), function.name_span}}
      .to_tokens(out);
}

}  // namespace codegen
