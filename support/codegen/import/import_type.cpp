// Imported host types. The generics of the type are prepared once (lifetime bounds moved into the
// where clause, so that every `<…>` list can name lifetimes bare) and then written into the struct,
// the const block of conversions and the parent and upcast impls after it.
#include "support/codegen/import/import_type.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/cfg.h"
#include "support/generics/generics.h"
#include "syntax/generics.h"
#include "syntax/parse.h"
#include "support/codegen/describe.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::GenericParam;
using syntax::Ident;
using syntax::Lifetime;
using syntax::LifetimeParam;
using syntax::Literal;
using syntax::TokenStream;
using syntax::TypeParam;
using syntax::WhereClause;
using syntax::WherePredicate;

namespace {

// A parameter as an impl declares it: attributes, name and bounds, without a default.
TokenStream impl_param(const GenericParam& param) {
  // Rust does not allow defaults in an impl's parameter list, so `T: Clone = u8` comes out as `T:
  // Clone` and `const N: usize = 3` as `const N: usize`.
  TokenStream out;
  syntax::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        for (const syntax::Attribute& attr : p.attrs) syntax::to_tokens(attr, out);
        if constexpr (std::is_same_v<P, LifetimeParam>) {
          syntax::to_tokens(p.lifetime, out);
          syntax::to_tokens(p.colon_token, out);
          syntax::to_tokens(p.bounds, out);
        } else if constexpr (std::is_same_v<P, TypeParam>) {
          syntax::to_tokens(p.ident, out);
          syntax::to_tokens(p.colon_token, out);
          syntax::to_tokens(p.bounds, out);
        } else {
          syntax::quote_into(out, "const #ident: #ty", {{"ident", p.ident}, {"ty", *p.ty}});
        }
      },
      param.value);
  return out;
}

// The name of a parameter as type arguments write it.
TokenStream param_name(const GenericParam& param) {
  // For `<'a, T: Clone, const N: usize>` the three results are `'a`, `T` and `N`. The final `get`
  // relies on a parameter being one of these three kinds.
  if (const auto* lifetime = syntax::get_if<LifetimeParam>(&param.value)) {
    return syntax::to_token_stream(lifetime->lifetime);
  }
  if (const auto* type = syntax::get_if<TypeParam>(&param.value)) return syntax::to_token_stream(type->ident);
  return syntax::to_token_stream(syntax::get<syntax::ConstParam>(param.value).ident);
}

// The parameters of `g` mapped by `f`, lifetimes first, the others in declared order.
template <class F>
std::vector<TokenStream> lifetimes_first(const syntax::Generics& g, F&& f) {
  // Two passes give a stable split: declared `T, 'a, const N` becomes `'a, T, N`. Rust wants
  // lifetimes ahead of the other parameters, and because declarations and arguments both go
  // through this function, their positions agree.
  std::vector<TokenStream> out;
  for (const GenericParam& param : g.params) {
    if (syntax::holds_alternative<LifetimeParam>(param.value)) out.push_back(f(param));
  }
  for (const GenericParam& param : g.params) {
    if (!syntax::holds_alternative<LifetimeParam>(param.value)) out.push_back(f(param));
  }
  return out;
}

// `<#(#params),*>`, or nothing for no parameters.
TokenStream angle_list(const std::vector<TokenStream>& params) {
  // An empty list gives no tokens at all, so a plain type reads `impl Tr for Foo` and the
  // templates need no separate case.
  if (params.empty()) return {};
  return syntax::quote("<#(#params),*>", {{"params", params}});
}

// A where clause as an impl writes it: nothing when it has no predicates.
TokenStream where_tokens(const syntax::Optional<WhereClause>& where) {
  if (!where || where->predicates.empty()) return {};
  return syntax::to_token_stream(*where);
}

// A copy of `where` (or a new one) with `predicate` appended.
WhereClause extended_where(const syntax::Optional<WhereClause>& where, const TokenStream& predicate) {
  // Works on a copy so the predicate reaches one impl only and the shared generics stay as they
  // were. The tokens must form exactly one predicate, since `parse_all` reads them as a whole.
  WhereClause out = where ? *where : WhereClause{};
  out.predicates.push(syntax::parse_all<WherePredicate>(predicate));
  return out;
}

// Everything the templates of the wrapper, the const block and the top-level impls share. The
// parameter lists point into `g`, so a `Prepared` stays where it was filled.
struct Prepared {
  explicit Prepared(const ast::ImportType& type);
  // Copying is deleted because the pointers in `type_params` would still refer to the `g` of the
  // source object.
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::vector<syntax::Attribute> cfg;
  Ident shim;
  // Type of the `obj` field and target of `Deref`: the first parent, or `#kx::JsValue` for a type
  // without parents.
  TokenStream inner;
  syntax::Generics g;  // the type's generics with the lifetime bounds in the where clause
  std::vector<const TypeParam*> type_params;
  std::vector<Lifetime> lifetimes;
  TokenStream impl_generics;
  TokenStream ty_generics;
  TokenStream where_clause;
  // The only list that keeps parameter defaults, because a struct declaration may write them and
  // an impl may not.
  TokenStream struct_generics;
  // A starting value only, as the member needs one; the constructor replaces it with a lifetime
  // chosen against the names in `g`.
  Lifetime ref_lifetime = Lifetime("__kvx_ref", syntax::Span::call_site());
  // For the impls on `&Foo`: the reference lifetime followed by the type's own parameters.
  TokenStream ref_impl_generics;
  // Lists and predicates with lifetimes alone, for `From<JsValue>`. That impl names the type
  // without its type arguments, so they take their declared defaults.
  TokenStream lifetime_params;
  TokenStream lifetime_where;
  // Both phantom members stay empty for a type with neither lifetimes nor type parameters, and the
  // struct then has `obj` alone.
  TokenStream phantom_field;
  TokenStream phantom_init;
};

Prepared::Prepared(const ast::ImportType& type)
    : cfg(support::cfg_gate_attrs(type.attrs)),
      shim(syntax::format_ident(syntax::Span::call_site(), "{}", type.instanceof_shim)) {
  inner = type.extends.empty() ? syntax::quote("#kx::JsValue", {{"kx", type.korvex}})
                               : syntax::to_token_stream(type.extends.front());
  g = type.generics;
  // Has to precede everything read from `g` below: it changes the parameters and the where clause,
  // and the pointers in `type_params` are taken from the changed list.
  generics::move_lifetime_bounds_to_where(g);
  for (const GenericParam& param : g.params) {
    if (const auto* t = syntax::get_if<TypeParam>(&param.value)) type_params.push_back(t);
  }
  lifetimes = generics::lifetime_args(g);

  const std::vector<TokenStream> impl_params = lifetimes_first(g, impl_param);
  impl_generics = angle_list(impl_params);
  ty_generics = angle_list(lifetimes_first(g, param_name));
  where_clause = where_tokens(g.where_clause);
  if (!g.params.empty()) struct_generics = syntax::quote("<#params>", {{"params", g.params}});

  ref_lifetime = generics::fresh_lifetime(g, "__kvx_ref");
  // The new lifetime goes first, so `<'a, T>` becomes `<'__kvx_ref, 'a, T>` when that name is
  // free.
  std::vector<TokenStream> ref_params{syntax::to_token_stream(ref_lifetime)};
  ref_params.insert(ref_params.end(), impl_params.begin(), impl_params.end());
  ref_impl_generics = angle_list(ref_params);

  std::vector<TokenStream> lifetime_tokens;
  for (const Lifetime& l : lifetimes) lifetime_tokens.push_back(syntax::to_token_stream(l));
  lifetime_params = angle_list(generics::lifetime_params_with_bounds(g));
  std::vector<TokenStream> lifetime_predicates;
  // Predicates on types are left out: the impl that uses this clause declares lifetimes only, so a
  // bound such as `T: Copy` would name an unknown parameter.
  if (g.where_clause) {
    for (const WherePredicate& predicate : g.where_clause->predicates) {
      if (syntax::holds_alternative<syntax::PredicateLifetime>(predicate.value)) {
        lifetime_predicates.push_back(syntax::to_token_stream(predicate));
      }
    }
  }
  if (!lifetime_predicates.empty()) {
    lifetime_where = syntax::quote("where #(#predicates),*", {{"predicates", lifetime_predicates}});
  }

  // Rust rejects a struct with an unused type or lifetime parameter, while an unused const
  // parameter is allowed, so const parameters alone need no marker.
  if (!type_params.empty() || !lifetimes.empty()) {
    std::vector<Ident> names;
    for (const TypeParam* t : type_params) names.push_back(t->ident);
    // For `<'a, T>` this gives `PhantomData<(T, &'a ())>`. The comma inside the first repetition
    // separates the names from the lifetimes. The field is zero-sized, which keeps
    // `#[repr(transparent)]` valid and the layout that of `obj`.
    phantom_field =
        syntax::quote("generics: #kx::__rt::core::marker::PhantomData<(#(#names,)* #(&#lifetimes ()),*)>",
                      {{"kx", type.korvex}, {"names", names}, {"lifetimes", lifetime_tokens}});
    // Spliced after `obj` wherever the templates construct the wrapper, so it has to be present
    // exactly when the field is.
    phantom_init = syntax::quote("generics: #kx::__rt::core::marker::PhantomData", {{"kx", type.korvex}});
  }
}

// `use #kx::describe::*; inform(NAMED_EXTERNREF); inform(<chars>u32); …` for a TypeScript type, or the
// description of the value handle.
TokenStream describe_body(const ast::ImportType& type) {
  // The unqualified `JsValue::describe()` resolves through the `use` lines of the const block that
  // receives this body.
  if (!type.typescript_type) return syntax::quote("JsValue::describe()");
  // The count goes ahead of the codes, which tells how many follow: a text of three codes makes
  // five `inform` calls, namely the tag, the count and the codes.
  const InformedText text = informed_text(*type.typescript_type);
  return syntax::quote("use #kx::describe::*; inform(NAMED_EXTERNREF); inform(#count); #(inform(#codes);)*",
                       {{"kx", type.korvex}, {"count", text.len}, {"codes", text.codes}});
}

TokenStream is_type_of(const ast::ImportType& type) {
  // Without an expression the method is left out of the `JsCast` impl, and the trait's own
  // definition applies.
  if (!type.is_type_of) return {};
  // The typed `let` makes the user's expression coerce to a plain function pointer, so a closure
  // gets its parameter type from it and may not capture anything.
  return syntax::quote(R"(
    #[inline]
    fn is_type_of(val: &JsValue) -> bool {
      let is_type_of: fn(&JsValue) -> bool = #expr;
      is_type_of(val)
    }
  )",
                       {{"expr", *type.is_type_of}});
}

// The wrapper struct and the const block of its conversions.
void struct_and_conversions(const ast::ImportType& type, const Prepared& p, TokenStream& out) {
  TokenStream doc;
  if (type.doc_comment && !type.doc_comment->empty()) {
    doc = syntax::quote("#[doc = #text]", {{"text", Literal::string(*type.doc_comment)}});
  }
  TokenStream into_js_generic;
  if (!type.no_into_js_generic) {
    // The bound is on the whole type, as in `Foo<T>: JsGeneric`, and only this impl carries it;
    // the other conversions stay available when it does not hold.
    const WhereClause where = extended_where(
        p.g.where_clause,
        syntax::quote("#name #ty_generics: #kx::JsGeneric",
                      {{"name", type.rust_name}, {"ty_generics", p.ty_generics}, {"kx", type.korvex}}));
    // `transmute_copy` duplicates the bits of `self` without consuming it, so the `ManuallyDrop`
    // wrapper is what stops the original from being dropped as well and releasing the handle the
    // result now holds.
    into_js_generic = syntax::quote(R"(
      #[automatically_derived]
      impl #impl_generics #kx::IntoJsGeneric for #name #ty_generics #where {
        type JsCanon = #name #ty_generics;
        #[inline]
        fn to_js(self) -> #name #ty_generics {
          unsafe {
            #kx::__rt::core::mem::transmute_copy(&#kx::__rt::core::mem::ManuallyDrop::new(self),)
          }
        }
      }
    )",
                                    {{"impl_generics", p.impl_generics},
                                     {"kx", type.korvex},
                                     {"name", type.rust_name},
                                     {"ty_generics", p.ty_generics},
                                     {"where", where}});
  }
  // The struct stands outside the const block so that its name is visible to the module, while the
  // block keeps the `use` lines private. The block repeats the cfg gate because attributes on the
  // struct do not cover it. ABI value 0 means absent: `none` writes it and `is_none` tests it, so
  // the two must agree. A borrowed handle is rebuilt inside `ManuallyDrop`, since dropping it
  // would release what the caller still owns. The pointer cast in `unchecked_from_js_ref` holds
  // only while the struct is transparent over a field that itself has the layout of `JsValue`.
  syntax::quote_into(out, R"(
    #(#attrs)*
    #doc
    #[repr(transparent)]
    #vis struct #name #struct_generics #where_clause {
      obj: #inner,
      #phantom_field
    }

    #(#cfg)*
    #[automatically_derived]
    const _: () = {
      use #kx::convert::TryFromJsValue;
      use #kx::convert::{IntoWasmAbi, FromWasmAbi};
      use #kx::convert::{OptionIntoWasmAbi, OptionFromWasmAbi};
      use #kx::convert::{RefFromWasmAbi, LongRefFromWasmAbi};
      use #kx::describe::WasmDescribe;
      use #kx::{JsValue, JsCast};
      use #kx::__rt::{core, marker::ErasableGeneric};

      #[automatically_derived]
      impl #impl_generics WasmDescribe for #name #ty_generics #where_clause {
        fn describe() { #describe_body }
      }

      #[automatically_derived]
      impl #impl_generics IntoWasmAbi for #name #ty_generics #where_clause {
        type Abi = <JsValue as IntoWasmAbi>::Abi;
        #[inline]
        fn into_abi(self) -> Self::Abi { self.obj.into_abi() }
      }

      #[automatically_derived]
      impl #impl_generics OptionIntoWasmAbi for #name #ty_generics #where_clause {
        #[inline]
        fn none() -> Self::Abi { 0 }
      }

      #[automatically_derived]
      impl #ref_impl_generics OptionIntoWasmAbi for &#ref_lifetime #name #ty_generics #where_clause {
        #[inline]
        fn none() -> Self::Abi { 0 }
      }

      #[automatically_derived]
      impl #impl_generics FromWasmAbi for #name #ty_generics #where_clause {
        type Abi = <JsValue as FromWasmAbi>::Abi;
        #[inline]
        unsafe fn from_abi(js: Self::Abi) -> Self {
          #name { obj: JsValue::from_abi(js).into(), #phantom_init }
        }
      }

      #[automatically_derived]
      impl #impl_generics OptionFromWasmAbi for #name #ty_generics #where_clause {
        #[inline]
        fn is_none(abi: &Self::Abi) -> bool { *abi == 0 }
      }

      #[automatically_derived]
      impl #ref_impl_generics IntoWasmAbi for &#ref_lifetime #name #ty_generics #where_clause {
        type Abi = <&#ref_lifetime JsValue as IntoWasmAbi>::Abi;
        #[inline]
        fn into_abi(self) -> Self::Abi { (&self.obj).into_abi() }
      }

      #[automatically_derived]
      impl #impl_generics RefFromWasmAbi for #name #ty_generics #where_clause {
        type Abi = <JsValue as RefFromWasmAbi>::Abi;
        type Anchor = #kx::__rt::core::mem::ManuallyDrop<#name #ty_generics>;
        #[inline]
        unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
          let tmp = <JsValue as RefFromWasmAbi>::ref_from_abi(js);
          #kx::__rt::core::mem::ManuallyDrop::new(#name {
            obj: #kx::__rt::core::mem::ManuallyDrop::into_inner(tmp).into(),
            #phantom_init
          })
        }
      }

      #[automatically_derived]
      impl #impl_generics LongRefFromWasmAbi for #name #ty_generics #where_clause {
        type Abi = <JsValue as LongRefFromWasmAbi>::Abi;
        type Anchor = #name #ty_generics;
        #[inline]
        unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
          let tmp = <JsValue as LongRefFromWasmAbi>::long_ref_from_abi(js);
          #name { obj: tmp.into(), #phantom_init }
        }
      }

      #[automatically_derived]
      impl #impl_generics AsRef<JsValue> for #name #ty_generics #where_clause {
        #[inline]
        fn as_ref(&self) -> &JsValue { self.obj.as_ref() }
      }

      #[automatically_derived]
      impl #impl_generics AsRef<#name #ty_generics> for #name #ty_generics #where_clause {
        #[inline]
        fn as_ref(&self) -> &#name #ty_generics { self }
      }

      #into_js_generic

      #[automatically_derived]
      impl #lifetime_params From<JsValue> for #name #lifetime_params #lifetime_where {
        #[inline]
        fn from(obj: JsValue) -> Self {
          #name { obj: obj.into(), #phantom_init }
        }
      }

      #[automatically_derived]
      impl #impl_generics From<#name #ty_generics> for JsValue #where_clause {
        #[inline]
        fn from(obj: #name #ty_generics) -> JsValue { obj.obj.into() }
      }

      #[automatically_derived]
      impl #impl_generics JsCast for #name #ty_generics #where_clause {
        fn instanceof(val: &JsValue) -> bool {
          #[link(wasm_import_module = "__zorvex_placeholder__")]
          #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
          extern "C" {
            fn #shim(val: u32) -> u32;
          }
          #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
          unsafe fn #shim(_: u32) -> u32 {
            panic!("cannot check instanceof on non-wasm targets");
          }
          unsafe {
            let idx = val.into_abi();
            #shim(idx) != 0
          }
        }

        #is_type_of

        #[inline]
        fn unchecked_from_js(val: JsValue) -> Self {
          #name { obj: val.into(), #phantom_init }
        }

        #[inline]
        fn unchecked_from_js_ref(val: &JsValue) -> &Self {
          unsafe { &*(val as *const JsValue as *const Self) }
        }
      }

      unsafe impl #impl_generics ErasableGeneric for #name #ty_generics #where_clause {
        type Repr = JsValue;
      }
    };
  )",
                     {{"attrs", type.attrs},
                      {"doc", doc},
                      {"vis", type.vis},
                      {"name", type.rust_name},
                      {"struct_generics", p.struct_generics},
                      {"where_clause", p.where_clause},
                      {"inner", p.inner},
                      {"phantom_field", p.phantom_field},
                      {"cfg", p.cfg},
                      {"kx", type.korvex},
                      {"impl_generics", p.impl_generics},
                      {"ty_generics", p.ty_generics},
                      {"describe_body", describe_body(type)},
                      {"ref_impl_generics", p.ref_impl_generics},
                      {"ref_lifetime", p.ref_lifetime},
                      {"phantom_init", p.phantom_init},
                      {"into_js_generic", into_js_generic},
                      {"lifetime_params", p.lifetime_params},
                      {"lifetime_where", p.lifetime_where},
                      {"shim", p.shim},
                      {"is_type_of", is_type_of(type)}});
}

// The self-upcast of a generic type: every type parameter may be replaced by a target it upcasts to
// (`Foo<T>` stands where a `Foo<U>` is expected when `U: UpcastFrom<T>`).
struct Covariant {
  TokenStream impl_generics;
  // Arguments of the upcast's destination: the type's own lifetimes, then the targets in place of
  // the type parameters.
  TokenStream args;
  WhereClause where;
};

// The bounds of each predicate of `g`'s where clause that bounds exactly the parameter `name`
// (`T: Copy`, not `Vec<T>: Copy` or `for<'a> T: Tr<'a>`), in order.
std::vector<TokenStream> where_bounds_of(const syntax::Generics& g, const Ident& name) {
  std::vector<TokenStream> out;
  if (!g.where_clause) return out;
  for (const WherePredicate& predicate : g.where_clause->predicates) {
    const auto* bounded = syntax::get_if<syntax::PredicateType>(&predicate.value);
    // A predicate with its own `for<…>` is skipped because its bounds may use lifetimes that exist
    // only under that binder.
    if (!bounded || bounded->lifetimes || bounded->bounds.empty()) continue;
    const auto* path = syntax::get_if<syntax::TypePath>(&bounded->bounded_ty->value);
    if (!path || path->qself) continue;
    // Yields a name only for a path of one plain segment, so `T::Item: Copy` is not taken for a
    // bound on `T`. With `where T: Copy, Vec<T>: Clone, T: Debug` and name `T`, the result is
    // `Copy` and `Debug`.
    const Ident* ident = path->path.get_ident();
    if (ident && *ident == name) out.push_back(syntax::to_token_stream(bounded->bounds));
  }
  return out;
}

Covariant covariant(const ast::ImportType& type, const Prepared& p) {
  // Source and destination appear in one impl, so the original parameters are declared in full and
  // the targets added behind them. For `Foo<'a, T: Clone>` the parts are `<'a, T: Clone,
  // __UpcastTarget0: Clone>`, arguments `<'a, __UpcastTarget0>` and `__UpcastTarget0:
  // UpcastFrom<T>` in the where clause.
  std::vector<TokenStream> params = lifetimes_first(p.g, impl_param);
  std::vector<TokenStream> args;
  for (const Lifetime& l : p.lifetimes) args.push_back(syntax::to_token_stream(l));
  Covariant c{{}, {}, p.g.where_clause ? *p.g.where_clause : WhereClause{}};
  std::vector<TokenStream> target_bounds;
  for (size_t i = 0; i < p.type_params.size(); ++i) {
    const TypeParam& param = *p.type_params[i];
    const Ident target = syntax::format_ident(syntax::Span::call_site(), "__UpcastTarget{}", i);
    // The target repeats the inline bounds because it fills the parameter's place in the struct,
    // whose declaration demands them.
    params.push_back(param.bounds.empty() ? syntax::to_token_stream(target)
                                          : syntax::quote("#target: #bounds", {{"target", target}, {"bounds", param.bounds}}));
    args.push_back(syntax::to_token_stream(target));
    // The struct itself may bound the parameter in its where clause (`where T: Copy`); the target
    // takes the place of the parameter in the type and must meet the same bounds.
    for (const TokenStream& bounds : where_bounds_of(p.g, param.ident)) {
      target_bounds.push_back(syntax::quote("#target: #bounds", {{"target", target}, {"bounds", bounds}}));
    }
    c.where.predicates.push(syntax::parse_all<WherePredicate>(syntax::quote(
        "#target: #kx::convert::UpcastFrom<#param>", {{"target", target}, {"kx", type.korvex}, {"param", param.ident}})));
  }
  for (const TokenStream& predicate : target_bounds) c.where.predicates.push(syntax::parse_all<WherePredicate>(predicate));
  c.impl_generics = angle_list(params);
  c.args = angle_list(args);
  return c;
}

// `Promising`, `Deref`, the conversions into each parent and the upcast markers: top-level impls, each
// behind the type's cfg gate.
void parents_and_upcasts(const ast::ImportType& type, const Prepared& p, TokenStream& out) {
  const syntax::Path& kx = type.korvex;
  if (!type.no_promising) {
    syntax::quote_into(out, R"(
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics #kx::sys::Promising for #name #ty_generics #where_clause {
        type Resolution = #name #ty_generics;
      }
    )",
                       {{"cfg", p.cfg}, {"impl_generics", p.impl_generics}, {"kx", kx}, {"name", type.rust_name},
                        {"ty_generics", p.ty_generics}, {"where_clause", p.where_clause}});
  }
  // Because `inner` is the first parent, method lookup passes from the type to that parent and
  // onwards through the parent's own `Deref`, if it has one; further parents are reached by `From`
  // and `AsRef` instead.
  if (!type.no_deref) {
    syntax::quote_into(out, R"(
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics #kx::__rt::core::ops::Deref for #name #ty_generics #where_clause {
        type Target = #inner;
        #[inline]
        fn deref(&self) -> &#inner { &self.obj }
      }
    )",
                       {{"cfg", p.cfg}, {"impl_generics", p.impl_generics}, {"kx", kx}, {"name", type.rust_name},
                        {"ty_generics", p.ty_generics}, {"where_clause", p.where_clause}, {"inner", p.inner}});
  }
  for (const syntax::Path& parent : type.extends) {
    // A parent with generic arguments (`Array<JsValue>`) cannot begin an expression path as written:
    // its associated functions are reached through `<Array<JsValue>>::`.
    const bool has_arguments =
        std::any_of(parent.segments.begin(), parent.segments.end(),
                    [](const syntax::PathSegment& segment) { return !segment.arguments.is_none(); });
    const TokenStream parent_expr = has_arguments ? syntax::quote("<#parent>", {{"parent", parent}})
                                                  : syntax::to_token_stream(parent);
    // Both conversions go by way of `JsValue` and the unchecked casts, so no `instanceof` call is
    // made: the declared `extends` is taken at its word. `obj.into()` and `self.as_ref()` get
    // their target type from the parameter of the cast being called, which selects the `JsValue`
    // impls among the several available.
    syntax::quote_into(out, R"(
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics From<#name #ty_generics> for #parent #where_clause {
        #[inline]
        fn from(obj: #name #ty_generics) -> #parent {
          use #kx::JsCast;
          #parent_expr::unchecked_from_js(obj.into())
        }
      }

      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics AsRef<#parent> for #name #ty_generics #where_clause {
        #[inline]
        fn as_ref(&self) -> &#parent {
          use #kx::JsCast;
          #parent_expr::unchecked_from_js_ref(self.as_ref())
        }
      }
    )",
                       {{"cfg", p.cfg}, {"impl_generics", p.impl_generics}, {"name", type.rust_name},
                        {"ty_generics", p.ty_generics}, {"parent", parent}, {"where_clause", p.where_clause},
                        {"kx", kx}, {"parent_expr", parent_expr}});
  }
  // Ends the whole function, so output that does not concern upcasting belongs above this point.
  if (type.no_upcast) return;

  // H(X): `X` may stand where this type is expected. Each target is marked as itself and wrapped in
  // the optional and the nullable view.
  const auto plain_upcasts = [&](const TokenStream& target) {
    // The impls are empty because `UpcastFrom` serves as a marker here. The direction is easy to
    // misread: the type being generated is the trait's argument, the source, and `target` is what
    // implements it.
    syntax::quote_into(out, R"(
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #target #where_clause {}
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #kx::sys::JsOption<#target> #where_clause {}
      #(#cfg)*
      #[automatically_derived]
      impl #impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #kx::sys::JsNullable<#target> #where_clause {}
    )",
                       {{"cfg", p.cfg}, {"impl_generics", p.impl_generics}, {"kx", kx}, {"name", type.rust_name},
                        {"ty_generics", p.ty_generics}, {"target", target}, {"where_clause", p.where_clause}});
  };
  plain_upcasts(syntax::quote("#kx::JsValue", {{"kx", kx}}));
  // A plain type is marked as an upcast of itself. For a generic one the covariant impl already
  // spans that case, with the target equal to `T`, and a second impl for it would overlap and be
  // rejected by the Rust compiler.
  if (p.type_params.empty()) {
    plain_upcasts(syntax::quote("#name #ty_generics", {{"name", type.rust_name}, {"ty_generics", p.ty_generics}}));
  } else {
    const Covariant c = covariant(type, p);
    // The same three shapes as `plain_upcasts` emits, written out again because they need the
    // extended parameters, arguments and where clause instead of the type's own.
    syntax::quote_into(out, R"(
      #(#cfg)*
      #[automatically_derived]
      impl #upcast_impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #name #upcast_args #upcast_where {}
      #(#cfg)*
      #[automatically_derived]
      impl #upcast_impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #kx::sys::JsOption<#name #upcast_args> #upcast_where {}
      #(#cfg)*
      #[automatically_derived]
      impl #upcast_impl_generics #kx::convert::UpcastFrom<#name #ty_generics> for #kx::sys::JsNullable<#name #upcast_args> #upcast_where {}
    )",
                       {{"cfg", p.cfg}, {"upcast_impl_generics", c.impl_generics}, {"kx", kx}, {"name", type.rust_name},
                        {"ty_generics", p.ty_generics}, {"upcast_args", c.args}, {"upcast_where", c.where}});
  }
  // Only the listed parents are marked here; a parent's own parents count only if `extends` names
  // them too. The entries are expected to be distinct, as each one produces its own impls.
  for (const syntax::Path& parent : type.extends) plain_upcasts(syntax::to_token_stream(parent));
}

}  // namespace

void try_to_tokens(const ast::ImportType& type, TokenStream& out) {
  // One `Prepared` serves both steps and is passed by reference, so the struct and its impls agree
  // on parameter order, the moved bounds and the chosen reference lifetime.
  const Prepared p(type);
  struct_and_conversions(type, p, out);
  parents_and_upcasts(type, p, out);
}

}  // namespace codegen
