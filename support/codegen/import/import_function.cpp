// Imported function wrappers, type-erasure path: a wrapper with the user's signature whose body
// declares the import, converts each argument to its four ABI primitives, calls the import and turns
// the ABI result back into the declared type. Generic arguments cross as one concrete type.
#include "support/codegen/import/import_function.h"

#include <string>
#include <utility>
#include <vector>

#include "support/cfg.h"
#include "support/codegen/abi.h"
#include "support/codegen/import/class_generics.h"
#include "support/codegen/import/class_subst.h"
#include "support/codegen/import/import.h"
#include "support/codegen/import/import_mono.h"
#include "support/codegen/import/import_rewrite.h"
#include "support/codegen/respan.h"
#include "support/error/diagnostic.h"
#include "support/generics/generics.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Span;
using syntax::TokenStream;

namespace {

// The three pieces of the note, joined by line continuations that the compiler removes together with
// the indentation after them.
syntax::Literal suspending_note(Span span) {
  // Built from source text rather than from a string value, so that the backslashes and line
  // breaks remain continuations instead of being escaped. A space stands before each backslash,
  // which keeps the words apart once the indentation is removed.
  return syntax::Literal::from_source(
      "\"JSPI support is experimental and subject to change; \\\n"
      "                        `#[korvex(suspending)]` requires a runtime with WebAssembly \\\n"
      "                        JS Promise Integration enabled\"",
      span);
}

// The span of the first token that `node` writes, or the call site for a node that writes nothing.
template <class T>
Span first_span(const T& node) {
  // The whole node is written out just to read where it begins. The call site is the fallback
  // because an empty stream has no front token.
  const TokenStream tokens = syntax::to_token_stream(node);
  return tokens.empty() ? Span::call_site() : tokens.front().span();
}

// A reference type as written at the top of `ty` (neither an invisible group nor parentheses count).
const syntax::TypeReference* written_reference(const syntax::Type& ty) {
  return syntax::get_if<syntax::TypeReference>(&ty.value);
}

syntax::WherePredicate parse_predicate(const TokenStream& tokens) {
  return syntax::parse_all<syntax::WherePredicate>(tokens);
}

}  // namespace

// Gives the identifier that names an argument in the wrapper. A plain binding keeps its name, `_`
// at index 2 becomes `__genarg_2` so that the body can refer to it, and anything else throws at
// the pattern. `ref x` and `x @ ..` enter the first branch without returning and so reach the
// throw as well.
syntax::Ident import_argument_name(const syntax::Pat& pat, size_t index, const char* message) {
  if (const auto* ident = syntax::get_if<syntax::PatIdent>(&pat.value)) {
    if (!ident->by_ref && !ident->subpat) return ident->ident;
  } else if (syntax::holds_alternative<syntax::PatWild>(pat.value)) {
    return syntax::format_ident(Span::call_site(), "__genarg_{}", index);
  }
  throw error::Diagnostic::spanned_error(pat, message);
}

// Picks where the glue finds its future and promise types. With the ecmacore futures both hang off
// `function.ecmacore`; otherwise the promise is reached through the `ecmacore` module of the
// futures crate, so that user code needs no dependency of its own for it.
FuturesPaths futures_paths(const ast::ImportFunction& function) {
  // The environment is asked once for each path, as both may be read at different times.
  FuturesPaths paths;
  paths.futures = ast::use_ecmacore_futures() ? syntax::quote("#e::futures", {{"e", function.ecmacore}})
                                              : syntax::to_token_stream(function.korvex_futures);
  paths.promise = ast::use_ecmacore_futures()
                      ? syntax::quote("#e::Promise", {{"e", function.ecmacore}})
                      : syntax::quote("#f::ecmacore::Promise", {{"f", function.korvex_futures}});
  return paths;
}

// Decides whether the wrapper goes into an `impl` block and for which type. A function that is not
// a method returns early without a class type, which `place_wrapper` takes as the sign to write it
// bare.
ImportShape import_shape(const ast::ImportFunction& function) {
  ImportShape shape;
  const ast::ImportFunctionKind::Method* method = function.kind.method();
  if (!method) return shape;
  const syntax::Type& declared = get_ty(method->ty);
  shape.is_constructor = method->kind.is_constructor();
  const ast::Operation* op = method->kind.operation();
  shape.is_instance = op && !op->is_static;
  // Written class arguments are looked up just for static functions: one declared on `Foo<u32>`
  // sets the flag, one on `Foo` does not.
  if (!shape.is_constructor && !shape.is_instance) {
    const auto args = class_path_arguments(declared);
    shape.has_explicit_args = args && !args->empty();
  }
  const bool has_return_path = class_return_path(function) != nullptr;
  shape.returns_self_static = !shape.is_constructor && !shape.has_explicit_args && has_return_path;
  shape.hoisted = shape.is_instance || shape.is_constructor || shape.returns_self_static || shape.has_explicit_args;
  // The return type stands in for the declared class when it names that class, because it can
  // carry arguments the declaration lacks: a constructor of `Foo` returning `Foo<T>` is placed by
  // `Foo<T>`. Explicit arguments on a static function win over it. Reading `js_ret` relies on
  // `class_return_path` being null for a function without a return type.
  if (has_return_path && (shape.is_constructor || !shape.has_explicit_args)) {
    shape.class_ty = get_ty(*function.js_ret);
  } else {
    shape.class_ty = declared;
  }
  return shape;
}

// Works on its own copy, turning `a::Foo<T>` into `a::Foo`. Arguments on earlier segments stay,
// and a type that is no path, or a path with a qualified self such as `<X as Y>::Z`, comes back
// unchanged.
syntax::Type without_last_segment_args(syntax::Type ty) {
  if (auto* path = syntax::get_if<syntax::TypePath>(&ty.value); path && !path->qself && !path->path.segments.empty()) {
    path->path.segments[path->path.segments.size() - 1].arguments = syntax::PathArguments{syntax::PathArgumentsNone{}};
  }
  return ty;
}

// Stops right after the function name, so the caller must continue with generics and the parameter
// list. Documentation text goes in as a string literal, which takes care of quotes and line breaks
// in it, and no attribute is written when there is none.
TokenStream wrapper_head(const ast::ImportFunction& function) {
  const ast::Function& f = function.function;
  TokenStream doc;
  if (!function.doc_comment.empty()) {
    syntax::quote_into(doc, "#[doc = #text]", {{"text", syntax::Literal::string(function.doc_comment)}});
  }
  const TokenStream async_kw = f.is_async ? syntax::quote("async") : TokenStream();
  const TokenStream unsafe_kw = f.is_unsafe ? syntax::quote("unsafe") : TokenStream();
  return syntax::quote(R"(
    #[allow(nonstandard_style)]
    #[allow(clippy::all, clippy::nursery, clippy::pedantic, clippy::restriction)]
    #(#attrs)*
    #doc
    #vis #async_kw #unsafe_kw fn #rust_name
  )",
                       {{"attrs", f.rust_attrs},
                        {"doc", doc},
                        {"vis", f.rust_vis},
                        {"async_kw", async_kw},
                        {"unsafe_kw", unsafe_kw},
                        {"rust_name", function.rust_name}});
}

// Uses the return type as the user wrote it, such as a whole `Result`, whereas the conversion code
// works from `js_ret` and adds `Ok` around it. Without a return type nothing is written, which
// Rust reads as `()`.
TokenStream declared_ret(const ast::ImportFunction& function) {
  TokenStream ret;
  if (function.function.ret) syntax::quote_into(ret, "-> #ty", {{"ty", function.function.ret->ty}});
  return ret;
}

// Expects `fn_generics` to be complete, since the header is rendered from it here.
void place_wrapper(const ast::ImportFunction& function, const ImportShape& shape, const FnClassGenerics& fn_generics,
                   const TokenStream& wrapper, const std::vector<syntax::Attribute>& extra_cfgs, TokenStream& out) {
  if (!shape.class_ty) {
    out.extend(wrapper);
    return;
  }
  // The class type is passed without its last arguments, and `hoisted` tells `class_impl_def` how
  // to treat the generics of the block.
  const TokenStream impl_header =
      fn_generics.class_impl_def(syntax::to_token_stream(without_last_segment_args(*shape.class_ty)), shape.hoisted);
  // The function's own gates are repeated on the `impl`. On the wrapper alone they would leave
  // behind an `impl` header naming a class that may itself be compiled out.
  const std::vector<syntax::Attribute> cfgs = support::cfg_gate_attrs(function.function.rust_attrs);
  syntax::quote_into(out, "#(#cfgs)* #(#extra_cfgs)* #[automatically_derived] #impl_header { #wrapper }",
                     {{"cfgs", cfgs}, {"extra_cfgs", extra_cfgs}, {"impl_header", impl_header}, {"wrapper", wrapper}});
}

// Calling a deprecated function is what makes the compiler print the note, and the spans put the
// warning on the imported function's name. The unnamed constant keeps the helper out of the
// surrounding scope, so several suspending imports can share a module, and nothing runs at run
// time.
void suspending_deprecation(const ast::ImportFunction& function, TokenStream& out) {
  const Span span = function.function.name_span;
  const syntax::Literal note = suspending_note(span);
  syntax::quote_spanned_into(out, span, R"(
    const _: () = {
      #[deprecated(note = #note)]
      const fn suspending_is_experimental() {}
      suspending_is_experimental();
    };
  )",
                             {{"note", note}});
}

void try_to_tokens(const ast::ImportFunction& function, TokenStream& out) {
  try_to_tokens_with_class_generics(function, out, std::nullopt, {});
}

// Builds the wrapper from pieces that are collected first and written last: arguments, then return
// conversion, then generics. Both of the first two add bounds to `fn_generics`, so that must not
// be rendered earlier. A diagnostic thrown on the way leaves out the wrapper, but the deprecation
// item of a suspending import is already in `out`.
void try_to_tokens_with_class_generics(const ast::ImportFunction& function, TokenStream& out,
                                       const std::optional<syntax::Generics>& class_generics,
                                       const std::vector<syntax::Attribute>& extra_cfgs) {
  if (function.suspending) suspending_deprecation(function, out);
  // Taken after the deprecation item, so that a suspending import gets the warning on both paths.
  if (function.experimental_generic_mono) {
    try_to_tokens_generic(function, out, class_generics, extra_cfgs);
    return;
  }
  const ast::Function& f = function.function;
  const syntax::Path& kx = function.korvex;
  const ImportShape shape = import_shape(function);

  const TokenStream ret = declared_ret(function);

  FnClassGenerics fn_generics = get_fn_generics(function);
  if (shape.hoisted && shape.class_ty) {
    validate_class_shape(function, *shape.class_ty, shape.is_instance || shape.has_explicit_args);
  }
  if (shape.class_ty && class_generics) fn_generics.add_class_bounds(*class_generics, *shape.class_ty, {});

  // Named, not bound by `auto [..]`: the lambdas below capture them.
  const auto param_names = generics::all_param_names(function.generics);
  const std::vector<syntax::Lifetime>& lifetimes = param_names.first;
  const std::vector<syntax::Ident>& type_params = param_names.second;
  // True for a type that mentions a type parameter or a lifetime of the function. Such a type
  // needs erasing because the extern declaration is an item inside the wrapper's body, and Rust
  // does not let a nested item use the generics of the function around it.
  const auto uses_fn_generics = [&](const syntax::Type& ty) {
    return generics::uses_generic_params(ty, type_params) || generics::uses_lifetime_params(ty, lifetimes);
  };
  // Replaces parameters by their defaults, so `Vec<T>` without a default for `T` becomes
  // `Vec<JsValue>`, in line with what the describe function announces.
  const auto concrete = [&](const syntax::Type& ty) {
    return generics::generic_to_concrete(ty, fn_generics.param_defaults, lifetimes);
  };
  // Must spell the same name as the `let _ret` in the wrapper template, since the conversion code
  // refers to the call's result through it.
  const syntax::Ident ret_ident("_ret", Span::call_site());
  const FuturesPaths paths = futures_paths(function);
  const TokenStream& futures = paths.futures;
  const TokenStream& promise = paths.promise;
  // Resolves names as at the call site but reports positions at the function's name, so errors
  // about the extern declaration or its call point at the user's code.
  const Span located = Span::call_site().located_at(function.rust_name.span());
  const syntax::Ident import_name(function.shim.text(), located);

  // `arguments` is the signature users see, while the next two lists describe the extern side.
  // Those two must grow in step and in order, because the call passes the names by position.
  std::vector<TokenStream> arguments;
  std::vector<TokenStream> abi_arguments;
  std::vector<syntax::Ident> abi_argument_names;
  TokenStream arg_conversions;

  for (size_t i = 0; i < f.arguments.size(); ++i) {
    const ast::FunctionArgumentData& arg = f.arguments[i];
    const syntax::Type& ty = *arg.pat_type.ty;
    const syntax::Ident name =
        import_argument_name(*arg.pat_type.pat, i, "unsupported pattern in #[korvex] imported function");
    // An instance method declares its receiver as the first argument. It gets no entry in
    // `arguments`, since the template writes `&self`, but it is converted and passed like the
    // others.
    const bool receiver = i == 0 && shape.is_instance;
    const TokenStream value = receiver ? syntax::quote("self") : syntax::to_token_stream(name);

    TokenStream conv_ty;
    TokenStream conv_value;
    // Chooses the type that crosses and the expression producing it: an erased generic, a callback
    // trait object, or the type as declared. For `x: &mut T` the signature keeps `x: &mut T`, the
    // bound is `T: ErasableGenericBorrowMut<JsValue>` and the crossing type is `&'static mut
    // JsValue`.
    if (uses_fn_generics(ty)) {
      const syntax::TypeReference* ref = written_reference(ty);
      const syntax::Type& inner = ref ? *ref->elem : ty;
      const syntax::Type concrete_ty = concrete(inner);
      if (!receiver) {
        if (ref) {
          arguments.push_back(syntax::quote("#name: & #lt #mut_ #elem", {{"name", name},
                                                                          {"lt", ref->lifetime},
                                                                          {"mut_", ref->mutability},
                                                                          {"elem", *ref->elem}}));
        } else {
          arguments.push_back(syntax::quote("#name: #ty", {{"name", name}, {"ty", ty}}));
        }
        // The bound is put on the type behind the reference, so the marker has to say how the
        // value is held: owned, borrowed or mutably borrowed. It is the condition under which the
        // reinterpretation below is allowed.
        const char* marker = !ref                ? "ErasableGenericOwn"
                             : ref->mutability   ? "ErasableGenericBorrowMut"
                                                 : "ErasableGenericBorrow";
        const syntax::Ident marker_ident(marker, Span::call_site());
        fn_generics.add_fn_bound(parse_predicate(syntax::quote(
            "#bounded: #kx::__rt::marker::#marker<#concrete>",
            {{"bounded", inner}, {"kx", kx}, {"marker", marker_ident}, {"concrete", concrete_ty}})));
      }
      // `'static` stands in for the reference's own lifetime, which the nested extern declaration
      // could not name.
      conv_ty = ref ? syntax::quote("&'static #mut_ #concrete", {{"mut_", ref->mutability}, {"concrete", concrete_ty}})
                    : syntax::to_token_stream(concrete_ty);
      // Reads the value's bits as the concrete type, which inference takes from the `into_abi`
      // call. `transmute_copy` is needed because plain `transmute` rejects types whose size
      // depends on a parameter. `ManuallyDrop` keeps the original from being dropped too, which
      // would release an owned value twice.
      conv_value = syntax::quote(
          "unsafe { #kx::__rt::core::mem::transmute_copy(&#kx::__rt::core::mem::ManuallyDrop::new(#value)) }",
          {{"kx", kx}, {"value", value}});
    } else if (const auto callback = detect_raw_fn_trait_obj(ty)) {
      // A `&mut dyn FnMut(u32)` argument is offered to callers as `&mut (impl FnMut(u32) +
      // MaybeUnwindSafe)`, which adds the unwind requirement to the signature. The cast then
      // restores the trait object, whose ABI is the one that crosses.
      const auto& [mutable_, bounds] = *callback;
      const TokenStream refkind = mutable_ ? syntax::quote("&mut") : syntax::quote("&");
      if (!receiver) {
        arguments.push_back(syntax::quote("#name: #refkind (impl #bounds + #kx::__rt::marker::MaybeUnwindSafe)",
                                          {{"name", name}, {"refkind", refkind}, {"bounds", *bounds}, {"kx", kx}}));
      }
      conv_ty = syntax::quote("#refkind dyn #bounds", {{"refkind", refkind}, {"bounds", *bounds}});
      conv_value = syntax::quote("#value as #conv_ty", {{"value", value}, {"conv_ty", conv_ty}});
    } else {
      if (!receiver) arguments.push_back(syntax::quote("#name: #ty", {{"name", name}, {"ty", ty}}));
      conv_ty = syntax::to_token_stream(ty);
      conv_value = value;
    }

    if (arg.slice_to_array) {
      // When a rewrite exists, its statements, parameters and names replace the ordinary
      // conversion, and `continue` keeps the argument from being passed twice. Without one the
      // argument falls through to the ordinary path.
      if (auto rewrite = slice_to_array_rewrite(kx, name, value, ty)) {
        arg_conversions.extend(rewrite->statements);
        for (TokenStream& param : rewrite->extern_params) abi_arguments.push_back(std::move(param));
        for (syntax::Ident& split : rewrite->names) abi_argument_names.push_back(std::move(split));
        continue;
      }
    }

    // A type that lacks the conversion trait is then reported where the argument's type is
    // written, not at the macro call.
    const Span ty_span = first_span(ty);
    const TokenStream abi =
        syntax::quote_spanned(ty_span, "<#conv_ty as #kx::convert::IntoWasmAbi>::Abi", {{"conv_ty", conv_ty}, {"kx", kx}});
    SplatParams split = splat(kx, name, abi, ty_span);
    // The first `let` shadows the wrapper's parameter with its ABI value, after `conv_value` has
    // read the original. The second splits that value into the parts named by `splat`, and the
    // extern call passes these same names.
    syntax::quote_spanned_into(arg_conversions, ty_span, R"(
      let #name = <#conv_ty as #kx::convert::IntoWasmAbi>::into_abi(#conv_value);
      let (#(#parts),*) = <#abi as #kx::convert::WasmAbi>::split(#name);
    )",
                               {{"name", name},
                                {"conv_ty", conv_ty},
                                {"kx", kx},
                                {"conv_value", conv_value},
                                {"parts", split.names},
                                {"abi", abi}});
    for (TokenStream& param : split.declarations) abi_arguments.push_back(std::move(param));
    for (syntax::Ident& part : split.names) abi_argument_names.push_back(std::move(part));
  }

  // The extern function's return type and the code that turns `_ret` into the wrapper's result.
  TokenStream abi_ret;
  TokenStream convert_ret;
  // Joins the returned parts, rebuilds the promise and awaits it. The result is still a `Result`,
  // so the caller has to add `?` or `expect`.
  const auto awaited = [&](const TokenStream& promise_ty) {
    return syntax::quote(
        "#futures::JsFuture::from(<#p as #kx::convert::FromWasmAbi>::from_abi(#ret.join())).await",
        {{"futures", futures}, {"p", promise_ty}, {"kx", kx}, {"ret", ret_ident}});
  };
  if (!function.js_ret) {
    if (f.is_async) {
      abi_ret = syntax::quote("#kx::convert::WasmRet<<#p as #kx::convert::FromWasmAbi>::Abi>",
                              {{"kx", kx}, {"p", promise}});
      const TokenStream fut = awaited(promise);
      // The settled value is thrown away in both forms. With `catch` a rejection goes to the
      // caller through `?`; without it the wrapper panics.
      convert_ret = function.catch_ ? syntax::quote("#fut?; Ok(())", {{"fut", fut}})
                                    : syntax::quote(R"(#fut.expect("uncaught exception");)", {{"fut", fut}});
    } else if (function.suspending && function.catch_) {
      // Even without a declared result the import must return a value here, since a rejection
      // delivers its reason that way. On success the value is simply dropped.
      abi_ret = syntax::quote("#kx::convert::WasmRet<<#kx::JsValue as #kx::convert::FromWasmAbi>::Abi>",
                              {{"kx", kx}});
      convert_ret = syntax::quote(R"({
        let __kvx_settled = <#kx::JsValue as #kx::convert::FromWasmAbi>::from_abi(#ret.join());
        if #kx::__rt::jspi_rejected() { Err(__kvx_settled) } else { Ok(()) }
      })",
                                  {{"kx", kx}, {"ret", ret_ident}});
    } else {
      // Also reached by a suspending import without `catch`, and by a synchronous one with it. For
      // the latter the `()` is wrapped into `Ok(())` further down.
      abi_ret = syntax::quote("()");
      convert_ret = syntax::quote("()");
    }
  } else if (written_reference(*function.js_ret)) {
    throw error::Diagnostic::spanned_error(*function.js_ret, "cannot return references in #[korvex] imports yet");
  } else {
    const syntax::Type& js_ret = *function.js_ret;
    // This is the type that actually crosses: a promise of the declared type for async, a bare
    // script value for suspending, otherwise the declared type.
    const syntax::Type ret_ty =
        f.is_async ? syntax::parse_all<syntax::Type>(syntax::quote("#p<#t>", {{"p", promise}, {"t", js_ret}}))
        : function.suspending ? syntax::parse_all<syntax::Type>(syntax::quote("#kx::JsValue", {{"kx", kx}}))
                              : js_ret;
    // Both branches set `abi_ret` and `convert_ret`. For async and suspending imports the
    // conversion is replaced below, but the ABI type and the bound added for a generic return
    // remain in force.
    if (!uses_fn_generics(ret_ty)) {
      abi_ret = syntax::quote("#kx::convert::WasmRet<<#t as #kx::convert::FromWasmAbi>::Abi>",
                              {{"kx", kx}, {"t", ret_ty}});
      convert_ret = syntax::quote("<#t as #kx::convert::FromWasmAbi>::from_abi(#ret.join())",
                                  {{"t", ret_ty}, {"kx", kx}, {"ret", ret_ident}});
    } else {
      const syntax::Type concrete_ty = concrete(ret_ty);
      // For an async import returning `T` the bound covers the promise, as in `Promise<T>:
      // ErasableGenericOwn<Promise<JsValue>>`, because the promise is what crosses.
      fn_generics.add_fn_bound(parse_predicate(syntax::quote("#t: #kx::__rt::marker::ErasableGenericOwn<#c>",
                                                             {{"t", ret_ty}, {"kx", kx}, {"c", concrete_ty}})));
      abi_ret = syntax::quote("#kx::convert::WasmRet<<#c as #kx::convert::FromWasmAbi>::Abi>",
                              {{"kx", kx}, {"c", concrete_ty}});
      // The way back from erasure: the ABI value is decoded as the concrete type and its bits are
      // read as the declared one, with `ManuallyDrop` again leaving a single owner.
      convert_ret = syntax::quote(R"(unsafe {
        #kx::__rt::core::mem::transmute_copy(&#kx::__rt::core::mem::ManuallyDrop::new(
          <#c as #kx::convert::FromWasmAbi>::from_abi(#ret.join())))
      })",
                                  {{"kx", kx}, {"c", concrete_ty}, {"ret", ret_ident}});
    }
    // The awaited or settled value is cast to the declared type, which the future and `kvx_cast`
    // require to be `JsCast`: a generic return needs the bound on the wrapper, or the glue would not
    // compile.
    const auto bound_cast_target = [&] {
      if (uses_fn_generics(js_ret)) {
        fn_generics.add_fn_bound(parse_predicate(syntax::quote("#t: #kx::JsCast", {{"t", js_ret}, {"kx", kx}})));
      }
    };
    if (f.is_async) {
      bound_cast_target();
      const TokenStream fut = awaited(syntax::quote("#p<#t>", {{"p", promise}, {"t", js_ret}}));
      convert_ret = function.catch_ ? syntax::quote("Ok(#fut?)", {{"fut", fut}})
                                    : syntax::quote(R"(#fut.expect("uncaught exception"))", {{"fut", fut}});
    } else if (function.suspending) {
      bound_cast_target();
      const TokenStream cast = syntax::quote("#kx::__rt::kvx_cast::<#kx::JsValue, #t>(__kvx_settled)",
                                             {{"kx", kx}, {"t", js_ret}});
      // The rejection test comes before the cast, so a reason for failure is returned as the raw
      // script value and not treated as the declared type. Without `catch` the cast is made with
      // no such test.
      const TokenStream settled =
          function.catch_
              ? syntax::quote("if #kx::__rt::jspi_rejected() { Err(__kvx_settled) } else { Ok(#cast) }",
                              {{"kx", kx}, {"cast", cast}})
              : cast;
      convert_ret = syntax::quote(R"({
        let __kvx_settled = <#kx::JsValue as #kx::convert::FromWasmAbi>::from_abi(#ret.join());
        #settled
      })",
                                  {{"kx", kx}, {"ret", ret_ident}, {"settled", settled}});
    }
  }

  TokenStream exceptional;
  // Async and suspending imports are excluded because their failures arrive through the promise or
  // `jspi_rejected`, and their conversions already produce a `Result`. A synchronous import leaves
  // its exception to be fetched after the call, and the `?` returns before the result is decoded.
  if (function.catch_ && !f.is_async && !function.suspending) {
    convert_ret = syntax::quote("Ok(#c)", {{"c", convert_ret}});
    exceptional = syntax::quote("#kx::__rt::take_last_exception()?;", {{"kx", kx}});
  }

  const TokenStream extern_decl = respan_all(
      extern_fn(import_name, f.rust_attrs, abi_arguments, abi_argument_names, std::move(abi_ret)), located);
  // Shares its name and span with the declaration above, and lists the names in the order in which
  // the parameters were collected.
  const TokenStream abi_call =
      syntax::quote_spanned(located, "#import_name(#(#names),*)", {{"import_name", import_name}, {"names", abi_argument_names}});

  // From here on the generics are final: a bound added later would be missing from the signature.
  const std::vector<TokenStream> fn_lifetimes = tokens_of(fn_generics.fn_lifetimes);
  const std::vector<TokenStream> fn_params = tokens_of(fn_generics.fn_params);
  const std::vector<TokenStream> fn_bounds = tokens_of(fn_generics.fn_bounds);
  TokenStream generics_tokens;
  // Lifetimes come first, as Rust demands, and carry their own comma, so a lone lifetime gives
  // `<'a,>`, which is valid. With neither lifetimes nor parameters the brackets are left out.
  if (!fn_lifetimes.empty() || !fn_params.empty()) {
    syntax::quote_into(generics_tokens, "<#(#lts,)* #(#params),*>", {{"lts", fn_lifetimes}, {"params", fn_params}});
  }
  TokenStream where_tokens;
  if (!fn_bounds.empty()) syntax::quote_into(where_tokens, "where #(#bounds),*", {{"bounds", fn_bounds}});
  const TokenStream receiver = shape.is_instance ? syntax::quote("&self,") : TokenStream();

  const TokenStream head = wrapper_head(function);
  // The conversions share a block with the call, so the ABI values they bind live until the import
  // returns, and their shadowing ends there. The exception check stands between the call and the
  // conversion, because a result must not be decoded after a throw.
  const TokenStream wrapper = syntax::quote(R"(
    #head #generics(#receiver #(#arguments),*) #ret #where_tokens {
      #extern_decl
      unsafe {
        let _ret = { #arg_conversions #abi_call };
        #exceptional
        #convert_ret
      }
    }
  )",
                                            {{"head", head},
                                             {"generics", generics_tokens},
                                             {"receiver", receiver},
                                             {"arguments", arguments},
                                             {"ret", ret},
                                             {"where_tokens", where_tokens},
                                             {"extern_decl", extern_decl},
                                             {"arg_conversions", arg_conversions},
                                             {"abi_call", abi_call},
                                             {"exceptional", exceptional},
                                             {"convert_ret", convert_ret}});

  place_wrapper(function, shape, fn_generics, wrapper, extra_cfgs, out);
}

}  // namespace codegen
