// Imported functions and the generics checks of imports.
#include "support/parser/import_function.h"

#include <cstdint>
#include <tuple>
#include <utility>

#include "support/cfg.h"
#include "support/generics/uses_params.h"
#include "support/hash/hash.h"
#include "support/parser/fn_arg_attrs.h"
#include "support/parser/function.h"
#include "support/parser/helpers.h"
#include "support/parser/path_ident.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;
using Method = ast::ImportFunctionKind::Method;

// The class name of a member: the `js_class` value, else the class identifier without `r#`.
std::string class_name(const KorvexAttrs& attrs, const syntax::Ident& ident) {
  // A given `js_class` wins over the identifier: type `Foo` with `js_class = "Bar"` yields "Bar".
  if (auto js_class = attrs.js_class()) return std::string(js_class->first);
  return std::string(ident.text());
}

// `method`: the class is the referent of the first parameter, which must be `&Path`.
Method method_of_first_param(const syntax::ForeignItemFn& item, const KorvexAttrs& attrs, ast::OperationKind op) {
  // This test must precede the access to `inputs[0]`, which does not exist for a function without
  // parameters.
  if (item.sig.inputs.empty()) {
    throw Diagnostic::spanned_error(item, "imported methods must have at least one argument");
  }
  const auto* typed = syntax::get_if<syntax::PatType>(&item.sig.inputs[0].value);
  // A receiver was refused by the signature conversion already.
  if (!typed) {
    throw Diagnostic::spanned_error(item.sig.inputs[0], "first argument of method must be a shared reference");
  }
  // Groups are stripped here around the reference and again below around its referent, because a
  // macro can wrap either of them on its own.
  const syntax::Type& ty = get_ty(*typed->ty);
  const auto* ref = syntax::get_if<syntax::TypeReference>(&ty.value);
  // Both `Foo` by value and `&mut Foo` end here; only `&Foo` passes.
  if (!ref || ref->mutability) {
    throw Diagnostic::spanned_error(ty, "first argument of method must be a shared reference");
  }
  const syntax::Type& referent = get_ty(*ref->elem);
  const auto* path = syntax::get_if<syntax::TypePath>(&referent.value);
  if (!path || path->qself) throw Diagnostic::spanned_error(referent, "first argument of method must be a path");
  std::string class_;
  // With `js_class` the path's identifier is not extracted at all, so the checks of
  // `extract_path_ident` apply only when the name has to come from the type.
  if (auto js_class = attrs.js_class()) {
    class_ = std::string(js_class->first);
  } else {
    // Generic arguments are accepted but do not enter the name: `&Array<T>` gives the class
    // "Array", while `referent` keeps the full `Array<T>`.
    class_ = std::string(extract_path_ident(path->path, /*allow_generics=*/true).text());
  }
  return Method{std::move(class_), referent, ast::MethodKind{ast::Operation{std::move(op), /*is_static=*/false}}};
}

// `static_method_of = Path`: the class is that path.
Method static_method(const syntax::TypePath& path, const KorvexAttrs& attrs, ast::OperationKind op) {
  if (path.qself) throw Diagnostic::spanned_error(path, "static_method_of does not support qualified-self projections");
  // This guards the `back()` below, which is undefined on an empty list.
  if (path.path.segments.empty()) throw Diagnostic::spanned_error(path, "empty idents are not supported");
  // Only the last segment names the class, so `shapes::Circle` gives "Circle". The whole path is
  // still stored as the class type.
  std::string class_ = class_name(attrs, path.path.segments.back().ident);
  return Method{std::move(class_), syntax::Type{path},
                ast::MethodKind{ast::Operation{std::move(op), /*is_static=*/true}}};
}

// `constructor`: the class is the script return type, which must be a bare path.
Method constructor(const syntax::ForeignItemFn& item, const KorvexAttrs& attrs,
                   const std::optional<syntax::Type>& js_ret) {
  // `js_ret` is already unwrapped when `catch` is given, so `Result<Foo, E>` arrives here as
  // `Foo`. A function returning nothing, or `Result<(), E>` with `catch`, arrives empty and is
  // refused.
  if (!js_ret) throw Diagnostic::spanned_error(item, "constructor returns must be bare types");
  const auto* path = syntax::get_if<syntax::TypePath>(&get_ty(*js_ret).value);
  if (!path || path->qself) throw Diagnostic::spanned_error(item, "return value of constructor must be a bare path");
  const syntax::Ident ident = extract_path_ident(path->path, /*allow_generics=*/true);
  // The class type is the return type as written, with its generic arguments, while the name is
  // the bare identifier unless `js_class` replaces it.
  return Method{class_name(attrs, ident), *js_ret, ast::MethodKind{ast::MethodKind::Constructor{}}};
}

// Generic for the monomorphisation path: a type parameter, or `impl Trait` in a parameter's type.
bool is_generic(const syntax::Signature& sig) {
  // Lifetime and const parameters do not count: `fn f<'a>(s: &'a str)` is not generic here, `fn
  // f<T>(v: &T)` is.
  for (const syntax::GenericParam& param : sig.generics.params) {
    if (syntax::holds_alternative<syntax::TypeParam>(param.value)) return true;
  }
  for (const syntax::FnArg& arg : sig.inputs) {
    const auto* typed = syntax::get_if<syntax::PatType>(&arg.value);
    // Only parameter types are searched; an `impl Trait` in the return type does not make the
    // function generic.
    if (typed && generics::has_impl_trait(*typed->ty)) return true;
  }
  return false;
}

// "__kvx_<letters, digits and _ of the name>_<hash of the kind, the item, the module, its cfg>": the
// item's whole text enters the hash, so any change to the declaration gives a new symbol.
syntax::Ident shim_name(const syntax::ForeignItemFn& item, const ast::Function& function,
                        const ast::ImportFunctionKind& kind, const std::optional<ast::ImportModule>& module,
                        const std::optional<ast::Strings>& js_namespace) {
  std::string name;
  // The filter works byte by byte and drops whatever could not stand in an identifier, so
  // `$get-it` becomes `getit`. Different names can thus shrink to the same text, and the digest
  // keeps their symbols apart.
  for (char c : function.name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep) name += c;
  }
  const Method* method = kind.method();
  // The number separates members from plain functions: a method of a class called "n" gives (1,
  // "n"), a plain function (0, "n").
  std::pair<int32_t, std::string> kind_pair =
      method ? std::pair<int32_t, std::string>(1, method->class_) : std::pair<int32_t, std::string>(0, "n");
  std::string cfg_text;
  for (const std::string& text : cfg_gate_texts(item.attrs)) cfg_text += text;
  // The item is printed whole, so the caller must ask for the name before it moves parts such as
  // the generics out of the item.
  auto key =
      std::tuple(std::move(kind_pair), syntax::print(syntax::to_token_stream(item)), module, std::move(cfg_text));
  // The namespace enters the hash only when present, so equal declarations in different namespaces
  // get different keys, and without one the key is hashed alone.
  const std::string digest = js_namespace ? hash::ShortHash(std::pair(std::move(key), *js_namespace)).to_string()
                                          : hash::ShortHash(std::move(key)).to_string();
  return syntax::format_ident(syntax::Span::call_site(), "__kvx_{}_{}", name, digest);
}

// Moves the `#[doc = "..."]` attributes out of `attrs`; their texts joined by line feeds, where
// leading empty lines leave no trace.
std::string take_doc_comment(std::vector<syntax::Attribute>& attrs) {
  std::string doc;
  // `erase` returns the position after the removed attribute, so the iterator is advanced by hand
  // only for attributes that stay.
  for (auto it = attrs.begin(); it != attrs.end();) {
    std::optional<std::string> text = ConvertToAst<syntax::ForeignItemFn>::get_docs(*it);
    if (!text) {
      ++it;
      continue;
    }
    // The separator depends on the text gathered so far, not on the position: the texts "", "a",
    // "", "b" give "a", an empty line, then "b".
    if (!doc.empty()) doc += '\n';
    doc += *text;
    it = attrs.erase(it);
  }
  return doc;
}

}  // namespace

// Accepts only a name-value attribute whose value is a string literal. `#[doc(hidden)]` and `#[doc
// = concat!("a", "b")]` give nothing, and `take_doc_comment` then leaves them among the function's
// attributes.
std::optional<std::string> ConvertToAst<syntax::ForeignItemFn>::get_docs(const syntax::Attribute& attr) {
  const auto* nv = syntax::get_if<syntax::MetaNameValue>(&attr.meta.value);
  if (!nv || !nv->path.is_ident("doc")) return std::nullopt;
  const auto* lit = syntax::get_if<syntax::ExprLit>(&nv->value->value);
  if (!lit) return std::nullopt;
  const auto* str = syntax::get_if<syntax::LitStr>(&lit->lit.value);
  if (!str) return std::nullopt;
  return str->value();
}

ast::ImportKind ConvertToAst<syntax::ForeignItemFn>::convert(syntax::ForeignItemFn item, Context ctx) {
  // A reference into `ctx`, valid until the set is moved into the final check at the end.
  const KorvexAttrs& attrs = ctx.attrs;
  // The item's own flag is not read when the block sets it (it is then reported unused).
  const bool slice_to_array = ctx.slice_to_array || attrs.slice_to_array().has_value();
  // This strips the parameter attributes from `item.sig`, so it must run before the signature is
  // copied into the conversion and before the item is printed for the shim's hash.
  std::vector<FnArgAttrs> arg_attrs = extract_args_attrs(item.sig, slice_to_array);
  // The parts of the item are copied, not moved, since the item is still needed for the class
  // checks, error spans, the shim name and the final record.
  auto [function, receiver] = function_from_decl(item.sig.ident, attrs, item.sig, item.attrs, item.vis,
                                                 FunctionPosition::extern_(), std::move(arg_attrs));
  (void)receiver;
  const bool catch_ = attrs.catch_().has_value();
  const bool variadic = attrs.variadic().has_value();

  std::optional<syntax::Type> declared_ret;
  if (item.sig.output.output) declared_ret = *item.sig.output.output->second;
  // With `catch`, the script's return type is the success type: `Result<Foo, JsValue>` gives
  // `Foo`, and `Result<(), JsValue>` gives none. Without it, a declared `Result` is kept as it
  // stands.
  std::optional<syntax::Type> js_ret = catch_ ? extract_first_ty_param(declared_ret) : declared_ret;

  // Computed for every item, although a plain function or a constructor does not store it. The
  // call also marks the six operation arguments as read.
  ast::OperationKind op = operation_kind(attrs);
  ast::ImportFunctionKind kind{ast::ImportFunctionKind::Normal{}};
  // The first match wins and later accessors are not called: with `method` present, neither
  // `static_method_of` nor `constructor` is read here.
  if (attrs.method()) {
    kind.value = method_of_first_param(item, attrs, std::move(op));
  } else if (const syntax::TypePath* path = attrs.static_method_of()) {
    kind.value = static_method(*path, attrs, std::move(op));
  } else if (attrs.constructor()) {
    kind.value = constructor(item, attrs, js_ret);
  }

  // `kind.method()` is set in all three branches above, constructors included, so `reexport` is
  // left to plain functions.
  if (attrs.reexport() && kind.method()) {
    throw Diagnostic::span_error(item.sig.ident.span(),
                                 "`reexport` cannot be used on methods, constructors, or static methods. Use "
                                 "`reexport` on the type import instead.");
  }

  const auto assert_no_shim = attrs.assert_no_shim();
  const bool item_mono = attrs.experimental_generic_mono().has_value();
  // The item's own flag applies whatever the signature looks like. The block's flag selects just
  // the generic functions: under it `fn f(x: u32)` stays off and `fn f<T>(x: &T)` is turned on.
  const bool experimental_generic_mono = item_mono || (ctx.experimental_generic_mono && is_generic(item.sig));
  // These combinations are tested on the final decision, so they are also refused when the flag
  // came from the block and not from the item.
  if (experimental_generic_mono) {
    if (assert_no_shim) {
      throw Diagnostic::span_error(*assert_no_shim,
                                   "`assert_no_shim` cannot be used with `experimental_generic_mono`, which always "
                                   "generates one shim per monomorphisation");
    }
    if (auto suspending = attrs.suspending()) {
      throw Diagnostic::span_error(*suspending,
                                   "`suspending` cannot be used with `experimental_generic_mono`; use the "
                                   "type-erasure generic path for suspending imports");
    }
    if (attrs.reexport()) {
      throw Diagnostic::span_error(item.sig.ident.span(),
                                   "`reexport` cannot be used with `experimental_generic_mono`, because one binding "
                                   "is manufactured per monomorphisation and there is no single shim to reexport; "
                                   "remove the reexport or use the type-erasure generic path");
    }
  }

  // The name must be taken here, while `function`, `kind` and the item's generics are still whole;
  // further down they are moved into the record.
  syntax::Ident shim = shim_name(item, function, kind, ctx.module, ctx.js_namespace);

  const auto final_ = attrs.final_();
  if (final_ && attrs.structural()) {
    throw Diagnostic::span_error(*final_, "cannot specify both `structural` and `final`");
  }
  // Kept as an optional span: the error below points at it, and the record later needs just its
  // presence.
  const auto suspending = attrs.suspending();
  if (suspending && function.is_async) {
    throw Diagnostic::span_error(
        *suspending,
        "`suspending` cannot be combined with `async`: a suspending import returns the settled "
        "value directly, so declare a plain `fn` with the resolved type as its return type");
  }
  if (function.jspi) {
    // `function_from_decl` has read `jspi`; reading it again only finds its span.
    throw Diagnostic::span_error(attrs.jspi().value_or(function.name_span),
                                 "`jspi` can only be used on exported functions, not imports");
  }
  // The doc attributes leave `rust_attrs` here, before `function` is moved, so each such text is
  // held once, in `doc_comment`.
  std::string doc_comment = take_doc_comment(function.rust_attrs);
  // The check runs on the generics before they are moved into the record; afterwards
  // `item.sig.generics` is empty or unspecified.
  validate_generics(item.sig.generics);
  // Structural is the default: neither argument gives true, `structural` gives true, `final` alone
  // gives false. `structural()` stands first in the test so that it is read in every case and not
  // reported as unused.
  const bool structural = attrs.structural().has_value() || !final_;

  // `rust_name` stays the declared identifier, while `shim` is the generated symbol and `function`
  // holds the converted signature.
  ast::ImportFunction record{
      .function = std::move(function),
      .rust_name = item.sig.ident,
      .js_ret = std::move(js_ret),
      .kind = std::move(kind),
      .shim = std::move(shim),
      .doc_comment = std::move(doc_comment),
      .korvex = ctx.program.korvex,
      .korvex_futures = ctx.program.korvex_futures,
      .ecmacore = ctx.program.ecmacore,
      .generics = std::move(item.sig.generics),
      .catch_ = catch_,
      .variadic = variadic,
      .structural = structural,
      .assert_no_shim = assert_no_shim.has_value(),
      .suspending = suspending.has_value(),
      .experimental_generic_mono = experimental_generic_mono,
  };
  // Runs after the last accessor call, so what remains unread really was not wanted by this kind
  // of import. `attrs` refers to the set moved here and must not be used below.
  KorvexAttrs::check_used(std::move(ctx.attrs));
  return ast::ImportKind{std::move(record)};
}

std::optional<syntax::Type> extract_first_ty_param(const std::optional<syntax::Type>& ty) {
  // No return type is not an error even under `catch`; the result is simply empty.
  if (!ty) return std::nullopt;
  const auto* path = syntax::get_if<syntax::TypePath>(&get_ty(*ty).value);
  if (!path || path->qself) throw Diagnostic::spanned_error(*ty, "must be Result<...>");
  if (path->path.segments.empty()) throw Diagnostic::spanned_error(*ty, "must have at least one segment");
  // The arguments are looked for on the last segment, so `std::result::Result<T, E>` works. The
  // segment's name is not compared, which lets an alias such as `MyResult<T>` pass as well.
  const auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&path->path.segments.back().arguments.value);
  if (!args) throw Diagnostic::spanned_error(*ty, "must be Result<...>");
  if (args->args.empty()) throw Diagnostic::spanned_error(*ty, "must have at least one generic parameter");
  const syntax::GenericArgument& first = args->args[0];
  // A generic argument may also be a lifetime or a constant; `Foo<'a, T>` fails here because its
  // first argument is no type.
  const auto* arg = syntax::get_if<syntax::Box<syntax::Type>>(&first.value);
  if (!arg) throw Diagnostic::spanned_error(first, "must be a type parameter");
  const auto* tuple = syntax::get_if<syntax::TypeTuple>(&get_ty(**arg).value);
  // The unit type is an empty tuple and is treated as no return value, so callers see one form for
  // both.
  if (tuple && tuple->elems.empty()) return std::nullopt;
  return **arg;
}

std::vector<std::string> cfg_gate_texts(const std::vector<syntax::Attribute>& attrs) {
  std::vector<std::string> texts;
  for (const syntax::Attribute& attr : support::cfg_gate_attrs(attrs)) {
    // The text is the attribute's printed tokens, so spacing or comments in the source do not
    // change it, nor the shim hash built from it.
    texts.push_back(syntax::print(syntax::to_token_stream(attr)));
  }
  return texts;
}

void validate_generics(const syntax::Generics& generics) {
  if (generics.where_clause) {
    for (const syntax::WherePredicate& predicate : generics.where_clause->predicates) {
      const auto* typed = syntax::get_if<syntax::PredicateType>(&predicate.value);
      // Lifetime predicates such as `'a: 'b` carry no trait bounds and are passed over.
      if (!typed) continue;
      for (const syntax::TypeParamBound& bound : typed->bounds) validate_generic_type_param_bound(bound);
    }
  }
  for (const syntax::GenericParam& param : generics.params) {
    if (const auto* type = syntax::get_if<syntax::TypeParam>(&param.value)) {
      // Inline bounds go through the same test as where-clause bounds, so `T: ?Sized` is refused
      // in either position.
      for (const syntax::TypeParamBound& bound : type->bounds) validate_generic_type_param_bound(bound);
    } else if (syntax::holds_alternative<syntax::ConstParam>(param.value)) {
      // A const parameter is refused by its mere presence, while a lifetime parameter falls
      // through both branches and is accepted.
      throw bail_generic_unsupported(param);
    }
  }
}

void validate_generic_type_param_bound(const syntax::TypeParamBound& bound) {
  const auto* trait = syntax::get_if<syntax::TraitBound>(&bound.value);
  // The question mark is what is refused, whichever trait follows it. Ordinary trait bounds and
  // lifetime bounds such as `T: 'static` pass.
  if (trait && trait->question_token) throw bail_generic_unsupported(*trait->question_token);
}

}  // namespace parser
