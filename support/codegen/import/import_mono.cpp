// Monomorphised generic imports: the generic wrapper, its per-instance `breaks_if_inlined` inner
// function with the instance's description, and the checks of what this path cannot express.
#include "support/codegen/import/import_mono.h"

#include <string>
#include <utility>
#include <vector>

#include "support/codegen/abi.h"
#include "support/codegen/import/class_generics.h"
#include "support/codegen/import/class_subst.h"
#include "support/codegen/import/describe_import.h"
#include "support/codegen/import/import_function.h"
#include "support/codegen/import/import_rewrite.h"
#include "support/codegen/respan.h"
#include "support/error/diagnostic.h"
#include "support/generics/generics.h"
#include "syntax/abort.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Span;
using syntax::TokenStream;

namespace {

// A required parameter of a class declaration: a lifetime, a const, or a type without default.
bool is_required(const syntax::GenericParam& param) {
  // A type parameter with a default, such as `T = JsValue`, may be left out of a class path, so
  // only the ones without a default count as required.
  if (const auto* ty = syntax::get_if<syntax::TypeParam>(&param.value)) return !ty->default_type;
  return true;
}

// `u32`-suffixed literal, as the prologue of the inner function writes its numbers.
syntax::Literal u32_literal(uint32_t value) {
  // The suffix fixes the literal's type, so a value of 5 is written as `5u32` instead of a bare
  // `5` whose type would be inferred.
  return syntax::Literal::from_source(std::to_string(value) + "u32");
}

}  // namespace

// Rejects a class return type that carries a lifetime among its last segment's generic arguments.
// It passes silently for free functions, for functions without a return value, and for return or
// class types that are not plain paths. The caller runs it only for functions that are neither
// instance methods nor have a class return path.
void validate_unhoisted_class_return_lifetimes(const ast::ImportFunction& function) {
  const ast::ImportFunctionKind::Method* method = function.kind.method();
  if (!method || !function.js_ret) return;
  const syntax::TypePath* ret = plain_path_type(*function.js_ret);
  if (!ret || ret->path.segments.empty()) return;
  const syntax::TypePath* class_path = plain_path_type(method->ty);
  if (!class_path) return;
  // A constructor's return type is taken as its class whatever its path is. A static method is
  // checked only when it returns its own class, so a static method of `Foo` returning `Bar<'a, T>`
  // passes.
  if (!method->kind.is_constructor() && !same_class_path(ret->path, class_path->path)) return;
  const auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&ret->path.segments.back().arguments.value);
  if (!args) return;
  // One lifetime argument is enough to throw: for a constructor, `Foo<'a, T>` is rejected and
  // `Foo<T>` passes.
  for (const syntax::GenericArgument& arg : args->args) {
    if (syntax::holds_alternative<syntax::Lifetime>(arg.value)) {
      throw error::Diagnostic::spanned_error(
          *function.js_ret,
          "experimental_generic_mono cannot use a constructor or self-returning static method whose class "
          "return mixes a lifetime argument with a non-constraining type argument; use a fully constraining "
          "return class or the type-erasure generic path");
    }
  }
}

// Checks the signature, then builds parallel pieces for each argument (where predicates, wrapper
// parameters, inner parameters, ABI names, conversions, descriptions), lowers the return value and
// assembles both functions. `out` is written only by `place_wrapper` at the very end, so a
// diagnostic thrown earlier leaves the caller's stream as it was.
void try_to_tokens_generic(const ast::ImportFunction& function, TokenStream& out,
                           const std::optional<syntax::Generics>& class_generics,
                           const std::vector<syntax::Attribute>& extra_cfgs) {
  const ast::Function& f = function.function;
  const syntax::Path& kx = function.korvex;
  const FuturesPaths paths = futures_paths(function);
  const TokenStream& futures = paths.futures;
  const TokenStream& promise = paths.promise;

  // `impl Trait` in argument types becomes named parameters, counted across all arguments.
  std::vector<syntax::GenericParam> synth_params;
  std::vector<syntax::Type> arg_types;
  for (const ast::FunctionArgumentData& arg : f.arguments) {
    syntax::Type ty = *arg.pat_type.ty;
    // Works on a copy of the type, so the AST keeps its `impl Trait` while `arg_types` holds the
    // rewritten form. Passing the same `synth_params` for each argument keeps the new names
    // distinct across the signature. Later steps must read `arg_types[i]`, not the AST type.
    generics::desugar_impl_trait(ty, synth_params);
    arg_types.push_back(std::move(ty));
  }
  // The order matters: the function's own parameters come first, then the synthesized ones. The
  // inner function declares its type parameters in the same order, because the turbofish calls
  // built from this list match them by position.
  std::vector<syntax::Ident> type_idents = generics::generic_param_names(function.generics);
  for (const syntax::GenericParam& param : synth_params) {
    const auto* ty = syntax::get_if<syntax::TypeParam>(&param.value);
    // A failure here is a broken assumption inside the generator, not a mistake in the user's
    // code, so it aborts instead of raising a diagnostic.
    if (!ty) throw syntax::Abort("desugar_impl_trait only synthesizes type parameters");
    type_idents.push_back(ty->ident);
  }
  // Checked after desugaring, so a function whose only generic is an `impl Trait` argument is
  // accepted.
  if (type_idents.empty()) {
    throw error::Diagnostic::spanned_error(function.rust_name,
                                           "experimental_generic_mono requires at least one type parameter");
  }
  // Rust does not accept defaults on the type parameters of a function, and these parameters are
  // declared again on the inner `fn`.
  for (const syntax::GenericParam& param : function.generics.params) {
    const auto* ty = syntax::get_if<syntax::TypeParam>(&param.value);
    if (ty && ty->default_type) {
      throw error::Diagnostic::spanned_error(param, "defaults for generic parameters are not allowed here");
    }
  }
  // Both tests capture `type_idents` by reference and are used only once that list is complete, so
  // synthesized parameters count as well. `mentions` asks whether a type uses a parameter at all,
  // `borrows` whether it does so through a reference.
  const auto mentions = [&](const syntax::Type& ty) { return generics::uses_generic_params(ty, type_idents); };
  const auto borrows = [&](const syntax::Type& ty) { return generics::references_generic_param(ty, type_idents); };

  const ImportShape shape = import_shape(function);
  const bool has_return_path = class_return_path(function) != nullptr;
  // Instance methods and functions with a class return path skip this check.
  if (!shape.is_instance && !has_return_path) validate_unhoisted_class_return_lifetimes(function);

  FnClassGenerics fn_generics = get_fn_generics(function);
  if (shape.class_ty && class_generics) {
    // A constructor whose class is not read from its return type is not bound by the arguments of
    // the class it names.
    const syntax::Type bounds_ty =
        shape.is_constructor && !has_return_path ? without_last_segment_args(*shape.class_ty) : *shape.class_ty;
    // This has to run before `fn_bounds` and `class_bounds` are turned into tokens below, or the
    // bounds added here would be absent from the generated where clauses.
    fn_generics.add_class_bounds(*class_generics, bounds_ty, generics::lifetime_args(function.generics));
  }
  // Without a hoisted `impl` header nothing declares the class's parameters, so only a class whose
  // parameters all have defaults can be named bare. A class declared `<T = JsValue>` passes, while
  // `<T, U = JsValue>` throws because of `T`.
  if (!shape.hoisted && shape.class_ty && class_generics) {
    for (const syntax::GenericParam& param : class_generics->params) {
      if (is_required(param)) {
        throw error::Diagnostic::spanned_error(
            *shape.class_ty,
            "experimental_generic_mono requires static methods on imported classes with required generic "
            "parameters to write those arguments in `static_method_of = ...`");
      }
    }
  }
  if (shape.hoisted && shape.class_ty) {
    validate_class_shape(function, *shape.class_ty, shape.is_instance || shape.has_explicit_args);
  }
  // Only a last argument that mentions a type parameter is tested here; a variadic argument of
  // concrete type goes through unchecked.
  if (function.variadic && !arg_types.empty()) {
    const syntax::Type& last = arg_types.back();
    if (mentions(last) && !is_spreadable_sequence(last)) {
      throw error::Diagnostic::spanned_error(
          last,
          "experimental_generic_mono requires the `variadic` argument to be a sequence when it mentions a type "
          "parameter, because it is spread with `...` on the JS side and must be iterable for every "
          "monomorphisation; use `Vec<T>`, `[T; N]` or `&[T]`, or the type-erasure generic path instead");
    }
  }
  // Looks at the declared return type, since `js_ret` is the value that the generated code wraps
  // in `Ok`. A concrete error type is not rejected at this point.
  if (function.catch_ && f.ret) {
    if (const syntax::Type* err = result_err_ty(f.ret->ty); err && mentions(*err)) {
      throw error::Diagnostic::spanned_error(
          *err,
          "the error type of a `catch` import must be `JsValue`, not a type parameter; only the `Ok` type is "
          "monomorphised");
    }
  }

  // The six lists, argument by argument.
  std::vector<TokenStream> where_preds = tokens_of(fn_generics.fn_bounds);
  std::vector<TokenStream> wrapper_params;
  std::vector<TokenStream> inner_params;
  std::vector<syntax::Ident> abi_idents;
  TokenStream conversions;
  TokenStream arg_describes;
  // Splits one ABI value into its parts and records them twice: as parameter declarations of the
  // inner function and as the names the wrapper passes. Both lists must grow together and in
  // argument order, since the call matches them by position. The names are also returned, for the
  // `let (...)` that binds them.
  const auto add_abi = [&](const syntax::Ident& name, const TokenStream& abi) {
    SplatParams split = splat(kx, name, abi, Span::call_site());
    for (TokenStream& param : split.declarations) inner_params.push_back(std::move(param));
    for (syntax::Ident& part : split.names) abi_idents.push_back(part);
    return std::move(split.names);
  };
  for (size_t i = 0; i < f.arguments.size(); ++i) {
    const ast::FunctionArgumentData& arg = f.arguments[i];
    const syntax::Type& arg_ty = arg_types[i];
    const syntax::Ident name = import_argument_name(*arg.pat_type.pat, i,
                                                    "unsupported pattern in experimental_generic_mono imported function");
    // The receiver is an ordinary argument for the ABI and the description, but the wrapper takes
    // it as `self` and not as a named parameter.
    const bool receiver = i == 0 && shape.is_instance;

    // `first` tells whether the reference is mutable and `second` points to the trait bounds. An
    // object whose signature cannot be read leaves `sig` empty and is handled as an ordinary
    // argument further down.
    const auto callback = detect_raw_fn_trait_obj(arg_ty);
    const std::optional<FnTraitSig> sig = callback ? fn_trait_bound_sig(*callback->second) : std::nullopt;
    if (callback && sig) {
      if (sig->has_binder) {
        throw error::Diagnostic::spanned_error(
            arg_ty, "experimental_generic_mono does not support higher-ranked generic callback signatures");
      }
      for (const syntax::Type& input : sig->inputs) {
        // A concrete input needs no predicate, because the compiler can check its traits without
        // help from a where clause.
        if (!mentions(input)) continue;
        if (borrows(input)) {
          throw error::Diagnostic::spanned_error(
              input, "experimental_generic_mono does not support borrowed generic callback arguments");
        }
        // Callback arguments travel from JS into Rust, hence `FromWasmAbi`. The callback's result
        // goes the other way and gets `ReturnWasmAbi` below. For `&dyn Fn(T) -> U` this adds `T:
        // FromWasmAbi` and `U: ReturnWasmAbi`.
        where_preds.push_back(syntax::quote("#x: #kx::convert::FromWasmAbi", {{"x", input}, {"kx", kx}}));
      }
      if (mentions(sig->output)) {
        if (borrows(sig->output)) {
          throw error::Diagnostic::spanned_error(
              sig->output, "experimental_generic_mono does not support borrowed generic callback returns");
        }
        where_preds.push_back(syntax::quote("#o: #kx::convert::ReturnWasmAbi", {{"o", sig->output}, {"kx", kx}}));
      }
      const TokenStream refkind = callback->first ? syntax::quote("&mut") : syntax::quote("&");
      const TokenStream dyn_ty = syntax::quote("#refkind dyn #bounds", {{"refkind", refkind}, {"bounds", *callback->second}});
      const TokenStream abi = syntax::quote("<#dyn_ty as #kx::convert::IntoWasmAbi>::Abi", {{"dyn_ty", dyn_ty}, {"kx", kx}});
      // The caller may pass a reference to any closure type that meets the bounds; the conversion
      // then casts it to the trait object. Thus the closure's own type never becomes a parameter
      // of the inner function, which sees only the ABI of `dyn_ty`.
      wrapper_params.push_back(syntax::quote("#name: #refkind (impl #bounds + #kx::__rt::marker::MaybeUnwindSafe)",
                                             {{"name", name}, {"refkind", refkind}, {"bounds", *callback->second}, {"kx", kx}}));
      const std::vector<syntax::Ident> parts = add_abi(name, abi);
      syntax::quote_into(conversions, R"(
        let #name = <#dyn_ty as #kx::convert::IntoWasmAbi>::into_abi(#name as #dyn_ty);
        let (#(#parts),*) = <#abi as #kx::convert::WasmAbi>::split(#name);
      )",
                         {{"name", name}, {"dyn_ty", dyn_ty}, {"kx", kx}, {"parts", parts}, {"abi", abi}});
      syntax::quote_into(arg_describes, "<#dyn_ty as #kx::describe::WasmDescribe>::describe();",
                         {{"dyn_ty", dyn_ty}, {"kx", kx}});
      // The callback has already added its entry to each list that needs one; going on would
      // declare the argument twice.
      continue;
    }

    if (mentions(arg_ty)) {
      const auto* ref = syntax::get_if<syntax::TypeReference>(&arg_ty.value);
      // Accepts `&T`, but not `&mut T` or a shared reference whose target itself borrows a
      // parameter. Those are left to the next branch, which throws.
      if (ref && !ref->mutability && !borrows(*ref->elem)) {
        // The bound holds for every lifetime because the reference's lifetime may be elided in the
        // signature and so has no name that the where clause could use.
        where_preds.push_back(syntax::quote(
            "for<'__kvx> &'__kvx #elem: #kx::convert::IntoWasmAbi + #kx::describe::WasmDescribe",
            {{"elem", *ref->elem}, {"kx", kx}}));
      } else if (borrows(arg_ty)) {
        throw error::Diagnostic::spanned_error(
            arg_ty,
            "experimental_generic_mono only supports a bare shared reference to a generic type parameter (`&T`); "
            "mutable references (`&mut T`) and references nested inside another type (e.g. `Option<&T>`) are not "
            "supported \u2014 take the argument by value or use the type-erasure generic path");
      } else {
        where_preds.push_back(syntax::quote("#t: #kx::convert::IntoWasmAbi + #kx::describe::WasmDescribe",
                                            {{"t", arg_ty}, {"kx", kx}}));
      }
    }
    // Only the source of the conversion differs for a receiver: the result is still bound to the
    // name from its pattern, so the later `split` and the ABI names need no special case.
    const TokenStream value = receiver ? syntax::quote("self") : syntax::to_token_stream(name);
    if (!receiver) wrapper_params.push_back(syntax::quote("#name: #ty", {{"name", name}, {"ty", arg_ty}}));
    if (arg.slice_to_array) {
      // An empty result means that no rewrite applies to this type, and the argument falls through
      // to the plain conversion. Otherwise the rewrite supplies its own parameters, names,
      // statements and described type, and the `continue` prevents a second set.
      if (auto rewrite = slice_to_array_rewrite(kx, name, value, arg_ty)) {
        for (TokenStream& param : rewrite->extern_params) inner_params.push_back(std::move(param));
        for (syntax::Ident& part : rewrite->names) abi_idents.push_back(std::move(part));
        conversions.extend(rewrite->statements);
        syntax::quote_into(arg_describes, "<#d as #kx::describe::WasmDescribe>::describe();",
                           {{"d", rewrite->describe_ty}, {"kx", kx}});
        continue;
      }
    }
    const TokenStream abi = syntax::quote("<#t as #kx::convert::IntoWasmAbi>::Abi", {{"t", arg_ty}, {"kx", kx}});
    const std::vector<syntax::Ident> parts = add_abi(name, abi);
    // The first `let` shadows the argument with its ABI form and the second takes that apart into
    // the parts the inner function receives. The order is fixed, as `split` consumes the shadowed
    // name.
    syntax::quote_into(conversions, R"(
      let #name = <#t as #kx::convert::IntoWasmAbi>::into_abi(#value);
      let (#(#parts),*) = <#abi as #kx::convert::WasmAbi>::split(#name);
    )",
                       {{"name", name}, {"t", arg_ty}, {"kx", kx}, {"value", value}, {"parts", parts}, {"abi", abi}});
    syntax::quote_into(arg_describes, "<#t as #kx::describe::WasmDescribe>::describe();", {{"t", arg_ty}, {"kx", kx}});
  }

  // Return lowering.
  const syntax::Ident ret_ident("_ret", Span::call_site());
  // Hands over the address of this very instance of the inner function, together with a pointer to
  // a tuple of its ABI arguments. The comma after each name matters: a single argument gives
  // `(a,)`, a tuple, where `(a)` would be the bare value. With no arguments it becomes `()`.
  const TokenStream call = syntax::quote(R"(
    #kx::describe::describe_generic_import(
      breaks_if_inlined::<#(#type_idents),*> as _,
      &(#(#abi_idents,)*) as *const _ as _,
    )
  )",
                                         {{"kx", kx}, {"type_idents", type_idents}, {"abi_idents", abi_idents}});
  // Reads the return value through the pointer that the call yields. The `as _` cast takes its
  // target type from the inner function's declared return type, so `inner_ret` and this tail
  // belong together.
  const TokenStream read = syntax::quote("unsafe { #kx::__rt::core::ptr::read(#call as _) }", {{"kx", kx}, {"call", call}});
  TokenStream inner_ret;
  TokenStream tail;
  TokenStream ret_describe;
  TokenStream result;
  // Rebuilds the promise from the joined ABI value and awaits it. `_ret` must stay the name that
  // the wrapper template binds.
  const auto awaited = [&](const TokenStream& promise_ty) {
    return syntax::quote(
        "#futures::JsFuture::from(<#p as #kx::convert::FromWasmAbi>::from_abi(#ret.join())).await",
        {{"futures", futures}, {"p", promise_ty}, {"kx", kx}, {"ret", ret_ident}});
  };
  if (!function.js_ret) {
    if (!f.is_async) {
      inner_ret = syntax::quote("()");
      // There is no value to read, but the call must still be made, so its pointer is discarded.
      tail = syntax::quote("let _ = unsafe { #call };", {{"call", call}});
      ret_describe = import_describe_ret(kx, nullptr, false);
      result = function.catch_ ? syntax::quote("Ok(())") : syntax::quote("()");
    } else {
      // An async import without a declared value still returns a promise over the ABI, because the
      // wrapper has to await its completion and see a rejection.
      inner_ret = syntax::quote("#kx::convert::WasmRet<<#p as #kx::convert::FromWasmAbi>::Abi>", {{"kx", kx}, {"p", promise}});
      tail = read;
      ret_describe = import_describe_ret(kx, nullptr, true);
      const TokenStream fut = awaited(promise);
      // `?` passes a rejection on to the caller when `catch` is set; without it the wrapper
      // panics. The closing semicolon in the other form drops the resolved value, so the body
      // yields `()`.
      result = function.catch_ ? syntax::quote("#fut?; Ok(())", {{"fut", fut}})
                               : syntax::quote(R"(#fut.expect("uncaught exception");)", {{"fut", fut}});
    }
  } else if (syntax::holds_alternative<syntax::TypeReference>(function.js_ret->value)) {
    throw error::Diagnostic::spanned_error(*function.js_ret, "cannot return references in #[korvex] imports yet");
  } else {
    const syntax::Type& ret_ty = *function.js_ret;
    tail = read;
    ret_describe = import_describe_ret(kx, &ret_ty, f.is_async);
    if (!f.is_async) {
      inner_ret = syntax::quote("#kx::convert::WasmRet<<#t as #kx::convert::FromWasmAbi>::Abi>", {{"kx", kx}, {"t", ret_ty}});
      const TokenStream value =
          syntax::quote("<#t as #kx::convert::FromWasmAbi>::from_abi(#ret.join())", {{"t", ret_ty}, {"kx", kx}, {"ret", ret_ident}});
      result = function.catch_ ? syntax::quote("Ok(#v)", {{"v", value}}) : value;
    } else {
      // The ABI value is the promise, not the declared type: for `async fn f() -> T` the inner
      // function returns the ABI of `Promise<T>`, and `T` appears only after the await.
      const TokenStream promised = syntax::quote("#p<#t>", {{"p", promise}, {"t", ret_ty}});
      inner_ret = syntax::quote("#kx::convert::WasmRet<<#p as #kx::convert::FromWasmAbi>::Abi>", {{"kx", kx}, {"p", promised}});
      const TokenStream fut = awaited(promised);
      result = function.catch_ ? syntax::quote("Ok(#fut?)", {{"fut", fut}})
                               : syntax::quote(R"(#fut.expect("uncaught exception"))", {{"fut", fut}});
    }
    if (mentions(ret_ty)) {
      // Added only when the return type depends on a parameter. The async form asks for `'static`
      // where the sync form asks for `WasmDescribe`, so the two are not interchangeable.
      where_preds.push_back(f.is_async ? syntax::quote("#t: #kx::convert::FromWasmAbi + 'static", {{"t", ret_ty}, {"kx", kx}})
                                       : syntax::quote("#t: #kx::convert::FromWasmAbi + #kx::describe::WasmDescribe",
                                                       {{"t", ret_ty}, {"kx", kx}}));
    }
  }
  // Placed between the call and the result, so that a pending exception returns early, before
  // `_ret` is converted. Async imports need no such step, since their errors arrive through the
  // awaited promise.
  const TokenStream prelude =
      function.catch_ && !f.is_async ? syntax::quote("#kx::__rt::take_last_exception()?;", {{"kx", kx}}) : TokenStream();

  // Assembly.
  std::vector<TokenStream> inner_generics = generics::lifetime_params_with_bounds(function.generics);
  // Lifetimes were put in first because Rust wants them ahead of type parameters; the synthesized
  // ones follow, which matches the order of `type_idents`. All the function's generics are
  // repeated here, since a nested `fn` cannot use those of the function or `impl` around it.
  for (TokenStream& param : generics::type_params_with_bounds(function.generics)) inner_generics.push_back(std::move(param));
  const std::vector<TokenStream> synth_tokens = tokens_of(synth_params);
  for (const TokenStream& param : synth_tokens) inner_generics.push_back(param);
  const std::vector<TokenStream> class_bounds = tokens_of(fn_generics.class_bounds);
  TokenStream wrapper_where;
  if (!where_preds.empty()) syntax::quote_into(wrapper_where, "where #(#preds),*", {{"preds", where_preds}});
  TokenStream inner_where;
  // The class bounds go only into the inner function's clause, not the wrapper's, because a nested
  // item does not inherit the bounds of its surroundings. An empty clause is left out altogether.
  if (!where_preds.empty() || !class_bounds.empty()) {
    syntax::quote_into(inner_where, "where #(#preds,)* #(#class_bounds),*",
                       {{"preds", where_preds}, {"class_bounds", class_bounds}});
  }
  const std::string_view shim = function.shim.text();
  std::vector<syntax::Literal> name_chars;
  uint32_t name_len = 0;
  for (size_t at = 0; at < shim.size();) {
    // Decodes one UTF-8 scalar value; identifiers are valid UTF-8.
    const auto lead = static_cast<unsigned char>(shim[at]);
    const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length marker from the lead byte, then each continuation byte adds six
    // bits. For `é`, bytes 0xC3 0xA9, the width is 2: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives
    // 233.
    uint32_t scalar = width == 1 ? lead : lead & (0x7F >> width);
    for (size_t k = 1; k < width && at + k < shim.size(); ++k) {
      scalar = (scalar << 6) | (static_cast<unsigned char>(shim[at + k]) & 0x3F);
    }
    name_chars.push_back(u32_literal(scalar));
    // Counts scalar values, not bytes, so that the length announced equals the number of `inform`
    // calls for the name: `é` counts as 1 although it takes two bytes.
    ++name_len;
    at += width;
  }
  const syntax::Literal name_len_lit = u32_literal(name_len);
  // Counts the arguments as declared, including the receiver, and not the ABI parts they split
  // into. This matches `arg_describes`, which holds one description per argument.
  const syntax::Literal arg_count = u32_literal(static_cast<uint32_t>(f.arguments.size()));
  // The order of the `inform` calls is the format of the description and must not change: name
  // length, name characters, function marker, 0, argument count, arguments, return. A shim named
  // `ab` starts with 2, 97, 98. `#[inline(never)]` keeps each instance a function of its own,
  // whose address the tail passes on.
  TokenStream coverage = syntax::quote(R"(
    #kx::__zorvex_coverage! {
      #[inline(never)]
      unsafe extern "C" fn breaks_if_inlined<#(#inner_generics),*>(#(#inner_params),*) -> #inner_ret #inner_where {
        use #kx::describe::*;
        inform(#name_len);
        #(inform(#name_chars);)*
        inform(FUNCTION);
        inform(0);
        inform(#arg_count);
        #arg_describes
        #ret_describe
        #ret_describe
        #tail
      }
    }
  )",
                                       {{"kx", kx},
                                        {"inner_generics", inner_generics},
                                        {"inner_params", inner_params},
                                        {"inner_ret", inner_ret},
                                        {"inner_where", inner_where},
                                        {"name_len", name_len_lit},
                                        {"name_chars", name_chars},
                                        {"arg_count", arg_count},
                                        {"arg_describes", arg_describes},
                                        {"ret_describe", ret_describe},
                                        {"tail", tail}});
  // Names in the inner function still resolve as at the call site, while compiler messages about
  // it point at the imported function's name.
  coverage = respan_all(std::move(coverage), Span::call_site().located_at(function.rust_name.span()));

  TokenStream receiver;
  if (shape.is_instance && !f.arguments.empty()) {
    syntax::Optional<syntax::Lifetime> lt;
    if (const auto* ref = syntax::get_if<syntax::TypeReference>(&get_ty(*f.arguments[0].pat_type.ty).value)) {
      // Only a named lifetime is written out: `&'a Foo` gives `&'a self`, whereas `&Foo` and `&'_
      // Foo` both give a plain `&self`.
      if (ref->lifetime && ref->lifetime->ident.text() != "_") lt = ref->lifetime;
    }
    receiver = syntax::quote("& #lt self,", {{"lt", lt}});
  }
  const TokenStream head = wrapper_head(function);
  const TokenStream ret = declared_ret(function);
  const std::vector<TokenStream> fn_lifetimes = tokens_of(fn_generics.fn_lifetimes);
  // Only the parameters that belong on the method itself; those the class `impl` header declares
  // are not repeated here. The inner call still passes them all through `type_idents`.
  const std::vector<TokenStream> fn_params = tokens_of(fn_generics.fn_params);
  // The conversions sit in the same block as the call, so the shadowed argument names and ABI
  // parts end with it and only `_ret` is left for the exception check and the result.
  const TokenStream wrapper = syntax::quote(R"(
    #head<#(#fn_lifetimes,)* #(#fn_params,)* #(#synth_params),*>(
      #receiver #(#wrapper_params),*
    ) #ret #wrapper_where {
      #coverage
      unsafe {
        let _ret = { #conversions breaks_if_inlined::<#(#type_idents),*>(#(#abi_idents),*) };
        #prelude
        #result
      }
    }
  )",
                                            {{"head", head},
                                             {"fn_lifetimes", fn_lifetimes},
                                             {"fn_params", fn_params},
                                             {"synth_params", synth_tokens},
                                             {"receiver", receiver},
                                             {"wrapper_params", wrapper_params},
                                             {"ret", ret},
                                             {"wrapper_where", wrapper_where},
                                             {"coverage", coverage},
                                             {"conversions", conversions},
                                             {"type_idents", type_idents},
                                             {"abi_idents", abi_idents},
                                             {"prelude", prelude},
                                             {"result", result}});
  place_wrapper(function, shape, fn_generics, wrapper, extra_cfgs, out);
}

}  // namespace codegen
