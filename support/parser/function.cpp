// Signature conversion (`function_from_decl` and its helpers) and the `main` function rewrite; used by
// the free-function, method and imported-function converters.
#include "support/parser/function.h"

#include <string>

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/parser/literal.h"
#include "support/parser/param_checks.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;
using syntax::Tok;
using syntax::Token;
using syntax::TokenStream;

// Turns a Rust signature and its attributes into the `ast::Function` record shared by free, method
// and imported functions, and separately rewrites a crate's `main`. `function_from_decl` works
// through the signature in order: it rejects unsupported forms, splits the receiver from the typed
// parameters, settles return data and name, then joins each parameter with its attribute record.
// The position it is given decides which forms are allowed and whether `Self` is replaced by the
// class name. `main` shares little of this: it checks the signature, wraps the old body in an
// inner function and writes tokens straight to the output.
constexpr const char* kVariadicMessage = "can't #[korvex] variadic functions";
constexpr const char* kFunctionGenericsMessage = "can't #[korvex] functions with lifetime or type parameters";
constexpr const char* kFreeSelfMessage =
    "the `self` argument is only allowed for functions in `impl` blocks.\n\n"
    "If the function is already in an `impl` block, did you perhaps forget to add `#[korvex]` to the `impl` block?";
constexpr const char* kExternSelfMessage =
    "the `self` argument is not allowed for `extern` functions.\n\n"
    "Did you perhaps mean `this`? For more information on importing JavaScript functions, see:\n";
constexpr const char* kNoReturnTypeMessage = "cannot specify return type for a function that doesn't return";
constexpr const char* kNoReturnDescMessage = "cannot specify return description for a function that doesn't return";
constexpr const char* kFreeSymbolMessage = "free functions with #[korvex] do not support symbols in js_name";

// A parameter named after a script reserved word gets "_" in front (the span stays).
void rename_reserved_param(syntax::Pat& pat) {
  // Only plain bindings are renamed, for example `function` to `_function`; a destructuring
  // pattern such as a tuple is left as it is.
  auto* binding = syntax::get_if<syntax::PatIdent>(&pat.value);
  if (!binding || !shared::identifier::is_js_keyword(binding->ident.text())) return;
  binding->ident = syntax::format_ident(binding->ident.span(), "_{}", binding->ident);
}

}  // namespace

// The where clause is appended by hand so that an error spanning these tokens covers it along with
// the angle brackets.
TokenStream generics_tokens(const syntax::Generics& generics) {
  TokenStream out;
  generics.to_tokens(out);
  syntax::to_tokens(generics.where_clause, out);
  return out;
}

// Matches the exact word `Self`; the lower-case `self` of a path is left alone. In a method of
// class `Foo`, a parameter type `Option<Self>` thus becomes `Option<Foo>`.
void SelfReplace::rewrite_ident(syntax::Ident& ident) {
  if (ident == "Self") ident = class_ident_;
}

// The tests are not exclusive: each later one overwrites the earlier result, so with both `getter`
// and `setter` present the outcome is `Setter`. Reordering them would change which attribute wins.
// A getter or setter given without a name keeps an empty optional.
ast::OperationKind operation_kind(const KorvexAttrs& attrs) {
  ast::OperationKind kind{ast::OperationKind::Regular{}};
  if (attrs.this_()) kind.value = ast::OperationKind::RegularThis{};
  if (auto getter = attrs.getter()) {
    kind.value = ast::OperationKind::Getter{*getter ? std::optional<std::string>(std::string(**getter)) : std::nullopt};
  }
  if (auto setter = attrs.setter()) {
    kind.value = ast::OperationKind::Setter{*setter ? std::optional<std::string>(std::string(**setter)) : std::nullopt};
  }
  if (attrs.indexing_getter()) kind.value = ast::OperationKind::IndexingGetter{};
  if (attrs.indexing_setter()) kind.value = ast::OperationKind::IndexingSetter{};
  if (attrs.indexing_deleter()) kind.value = ast::OperationKind::IndexingDeleter{};
  return kind;
}

// An explicitly typed receiver is judged by its outermost type alone: `self: &mut Self` is by
// mutable reference, `self: Box<Self>` by value. For the short form, `mut self` is still by value,
// because mutability counts only together with a reference.
ast::SelfKind get_self_method(const syntax::Receiver& receiver) {
  if (receiver.colon_token && receiver.ty) {
    if (const auto* ref = syntax::get_if<syntax::TypeReference>(&(*receiver.ty)->value)) {
      return ref->mutability ? ast::SelfKind::ByMutRef : ast::SelfKind::ByRef;
    }
    return ast::SelfKind::ByValue;
  }
  if (receiver.reference) return receiver.mutability ? ast::SelfKind::ByMutRef : ast::SelfKind::ByRef;
  return ast::SelfKind::ByValue;
}

std::pair<ast::Function, std::optional<ast::SelfKind>> function_from_decl(
    const syntax::Ident& ident, const KorvexAttrs& attrs, syntax::Signature sig, std::vector<syntax::Attribute> rust_attrs,
    syntax::Visibility rust_vis, FunctionPosition position, std::optional<std::vector<FnArgAttrs>> arg_attrs) {
  using Kind = FunctionPosition::Kind;
  if (sig.variadic) throw Diagnostic::spanned_error(*sig.variadic, kVariadicMessage);
  // Imported functions may be generic, so the `Extern` position is let through; for the other
  // positions any entry in the parameter list is refused, lifetimes included.
  if (position.kind != Kind::Extern && !sig.generics.params.empty()) {
    throw Diagnostic::spanned_error(generics_tokens(sig.generics), kFunctionGenericsMessage);
  }

  std::optional<ast::SelfKind> receiver_kind;
  std::vector<syntax::PatType> params;
  params.reserve(sig.inputs.size());
  // Typed parameters are moved out of `sig`, so `sig.inputs` must not be read after this loop.
  // `position.class_ident` is dereferenced without a test, hence an `Impl` position must always
  // carry it.
  for (syntax::FnArg& arg : sig.inputs) {
    if (auto* typed = syntax::get_if<syntax::PatType>(&arg.value)) {
      rename_reserved_param(*typed->pat);
      if (position.kind == Kind::Impl) SelfReplace(*position.class_ident).rewrite_type(*typed->ty);
      params.push_back(std::move(*typed));
      continue;
    }
    const auto& receiver = syntax::get<syntax::Receiver>(arg.value);
    switch (position.kind) {
      case Kind::Free:
        throw Diagnostic::span_error(receiver.self_token.span(), kFreeSelfMessage);
      case Kind::Extern:
        throw Diagnostic::span_error(receiver.self_token.span(), kExternSelfMessage);
      case Kind::Impl:
        // An associated function without a receiver never gets here, so the second half of the
        // returned pair stays empty and tells the caller that there is no `self`.
        receiver_kind = get_self_method(receiver);
        break;
    }
  }

  // Both are read whether or not a return type exists, so that a type or description for a
  // function returning nothing can be refused. If both are given in that case, just the type is
  // reported.
  auto unchecked_return_type = attrs.unchecked_return_type();
  auto return_description = attrs.return_description();
  ast::Function function;
  if (sig.output.output) {
    syntax::Type& ty = *sig.output.output->second;
    if (position.kind == Kind::Impl) SelfReplace(*position.class_ident).rewrite_type(ty);
    ast::FunctionReturnData ret{std::move(ty), std::nullopt, std::nullopt};
    if (unchecked_return_type) {
      check_invalid_type(unchecked_return_type->first, unchecked_return_type->second);
      ret.js_type = std::string(unchecked_return_type->first);
    }
    if (return_description) {
      check_js_comment_close(return_description->first, return_description->second);
      ret.desc = std::string(return_description->first);
    }
    function.ret = std::move(ret);
  } else if (unchecked_return_type) {
    throw Diagnostic::span_error(unchecked_return_type->second, kNoReturnTypeMessage);
  } else if (return_description) {
    throw Diagnostic::span_error(return_description->second, kNoReturnDescMessage);
  }

  if (auto js_name = attrs.js_name()) {
    if (position.kind == Kind::Free && is_computed_key(js_name->first)) {
      throw Diagnostic::span_error(js_name->second, kFreeSymbolMessage);
    }
    // A setter with `js_name = "x"` is recorded as `set_x`. Without `js_name` the Rust name is
    // taken unchanged and no prefix is added.
    const bool setter = syntax::holds_alternative<ast::OperationKind::Setter>(operation_kind(attrs).value);
    function.name = setter ? "set_" + std::string(js_name->first) : std::string(js_name->first);
    function.name_span = js_name->second;
  } else {
    function.name = std::string(ident.text());
    function.name_span = ident.span();
  }

  function.jspi = attrs.jspi().has_value();
  function.generate_typescript = !attrs.skip_typescript();
  function.generate_jsdoc = !attrs.skip_jsdoc();
  function.variadic = attrs.variadic().has_value();
  function.is_unsafe = sig.unsafety.has_value();
  function.is_async = sig.asyncness.has_value();

  function.arguments.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    // The index counts typed parameters on both sides: in `fn f(&self, a: A, b: B)`, `a` is 0 and
    // `b` is 1. A missing or shorter list gives the remaining parameters default records.
    FnArgAttrs extra = arg_attrs && i < arg_attrs->size() ? std::move((*arg_attrs)[i]) : FnArgAttrs{};
    function.arguments.push_back(ast::FunctionArgumentData{std::move(params[i]), std::move(extra.js_name),
                                                           std::move(extra.js_type), std::move(extra.desc),
                                                           extra.optional, extra.slice_to_array});
  }
  function.rust_attrs = std::move(rust_attrs);
  function.rust_vis = std::move(rust_vis);
  return {std::move(function), receiver_kind};
}

// After the checks, `fn main() -> R { B }` becomes a `fn main()` whose body declares an inner
// function with the old return type and body, calls it and passes the result to the runtime's
// wrapper.
void main(const ast::Program& program, syntax::ItemFn fn, TokenStream& out) {
  syntax::Signature& sig = fn.sig;
  if (sig.ident != "main") throw Diagnostic::spanned_error(sig.ident, "the main function has to be called main");
  if (sig.constness) throw Diagnostic::span_error(sig.constness->span(), "the main function cannot be const");
  if (!sig.generics.params.empty()) {
    throw Diagnostic::spanned_error(generics_tokens(sig.generics), "the main function cannot have generics");
  }
  if (!sig.inputs.empty()) throw Diagnostic::spanned_error(sig.inputs, "the main function cannot have arguments");

  // The return type is saved before it is cleared, because the inner function needs it while the
  // outer `main` must return nothing.
  const syntax::ReturnType ret = std::move(sig.output);
  sig.output = syntax::ReturnType{};
  const TokenStream futures = ast::use_ecmacore_futures()
                                  ? syntax::quote("#ecmacore::futures", {{"ecmacore", program.ecmacore}})
                                  : syntax::to_token_stream(program.korvex_futures);
  const bool is_async = sig.asyncness.has_value();
  // The `async` keyword moves to the inner function, so it is noted first and then dropped from
  // the outer signature, which stays synchronous.
  sig.asyncness.reset();

  // A reference to the old body, so `fn.block` may be replaced only after the quoting below has
  // used it.
  const syntax::Block& body = *fn.block;
  TokenStream block;
  if (is_async) {
    // Calling the inner async function only creates a future; it is awaited inside the spawned
    // block, so `main` itself returns without waiting. The nested `&mut` are not redundant, since
    // reference depth takes part in Rust's method lookup for `__korvex_main`.
    block = syntax::quote(R"({
      async fn __korvex_generated_main() #ret #body
      #futures::spawn_local(async move {
        use #korvex::__rt::Main;
        let __ret = __korvex_generated_main();
        (&mut &mut &mut #korvex::__rt::MainWrapper(Some(__ret.await))).__korvex_main()
      },)
    })",
                          {{"ret", ret}, {"body", body}, {"futures", futures}, {"korvex", program.korvex}});
  } else {
    block = syntax::quote(R"({
      fn __korvex_generated_main() #ret #body
      use #korvex::__rt::Main;
      let __ret = __korvex_generated_main();
      (&mut &mut &mut #korvex::__rt::MainWrapper(Some(__ret))).__korvex_main()
    })",
                          {{"ret", ret}, {"body", body}, {"korvex", program.korvex}});
  }
  // Parsing the tokens back gives a real block, so the item can be written whole, with its
  // remaining attributes and visibility intact.
  fn.block = syntax::Box<syntax::Block>(syntax::parse_all<syntax::Block>(block));
  fn.to_tokens(out);
}

}  // namespace parser
