// The dispatch over marked items, the free-function path and TypeScript constants.
#include "support/parser/item.h"

#include <string>

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/parser/enums.h"
#include "support/parser/function.h"
#include "support/parser/helpers.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;
using syntax::TokenStream;

constexpr const char* kWrongItemMessage =
    "#[korvex] can only be applied to a function, struct, enum, impl, or extern block";
constexpr const char* kConstMessage =
    "#[korvex] will not work on constants unless you are defining a #[korvex(typescript_custom_section)].";

// The given set, or the arguments of the item's own `korvex` attributes (removed from them).
KorvexAttrs given_or_found(std::optional<KorvexAttrs>& given, std::vector<syntax::Attribute>& item_attrs) {
  // Moving out leaves the optional engaged with a moved-from set, so this may run only once per
  // item. A given set also means that the item's own attributes are not searched.
  if (given) return std::move(*given);
  return KorvexAttrs::find(item_attrs);
}

// `#[no_mangle]` exactly, or its edition-2024 spelling `#[unsafe(no_mangle)]`.
bool is_no_mangle(const syntax::Attribute& attr) {
  if (attr.is_inner()) return false;
  if (const auto* path = syntax::get_if<syntax::Path>(&attr.meta.value)) return path->is_ident("no_mangle");
  const auto* list = syntax::get_if<syntax::MetaList>(&attr.meta.value);
  if (!list || !list->path.is_ident("unsafe")) return false;
  const TokenStream& inner = list->tokens;
  // The parentheses must hold this one token and nothing else, so a longer list inside
  // `unsafe(...)` does not match.
  return inner.size() == 1 && inner[0].is_ident("no_mangle");
}

// Removes the first attribute of each spelling of `no_mangle`; later ones stay.
void remove_first_no_mangle(std::vector<syntax::Attribute>& attrs) {
  bool plain_seen = false;
  bool unsafe_seen = false;
  for (auto it = attrs.begin(); it != attrs.end();) {
    if (!is_no_mangle(*it)) {
      ++it;
      continue;
    }
    // Each spelling has its own flag. For `#[no_mangle] #[no_mangle] #[unsafe(no_mangle)]`, the
    // first and third are erased and the second stays.
    bool& seen = syntax::holds_alternative<syntax::Path>(it->meta.value) ? plain_seen : unsafe_seen;
    if (seen) {
      ++it;
      continue;
    }
    seen = true;
    // `erase` returns the position after the removed element, so the loop must not advance again
    // here or it would skip an attribute.
    it = attrs.erase(it);
  }
}

// Emits the function and records it as an export. The set is read here in steps, then moved into
// the conversion that consumes it, so any argument this function needs has to be read before that
// move.
void free_function(syntax::ItemFn fn, ast::Program& program, KorvexAttrs attrs, TokenStream& out) {
  // The path overrides are stored in the program first because the export built below copies them
  // from there. They remain set for items converted later into the same program.
  if (const syntax::Path* path = attrs.korvex()) program.korvex = *path;
  if (const syntax::Path* path = attrs.ecmacore()) program.ecmacore = *path;
  if (const syntax::Path* path = attrs.korvex_futures()) program.korvex_futures = *path;
  // The `main` path ends here without adding an export itself. The set is consumed before the
  // hand-over, so arguments other than `main` and the three paths above are recorded as unused.
  if (attrs.main()) {
    KorvexAttrs::check_used(std::move(attrs));
    parser::main(program, std::move(fn), out);
    return;
  }

  // Must come before the function is written to `out`, otherwise the emitted function would still
  // carry the removed attributes.
  remove_first_no_mangle(fn.attrs);
  std::vector<FnArgAttrs> arg_attrs = extract_args_attrs(fn.sig, /*slice_to_array=*/std::nullopt);
  std::vector<std::string> comments = extract_doc_comments(fn.attrs);
  syntax::quote_into(out, "#[allow(dead_code)]");
  // Written while `fn` is still whole, since the conversion below takes it by move. The checks
  // that follow can still throw, and `out` then already holds the function.
  fn.to_tokens(out);

  const bool start = attrs.start().has_value();
  if (start) {
    if (!fn.sig.generics.params.empty()) {
      throw Diagnostic::spanned_error(generics_tokens(fn.sig.generics), "the start function cannot have generics");
    }
    if (!fn.sig.inputs.empty()) {
      throw Diagnostic::spanned_error(fn.sig.inputs, "the start function cannot have arguments");
    }
  }
  ast::OperationKind kind = operation_kind(attrs);
  // Copied now because `fn` is moved into the conversion before the export is built.
  syntax::Ident rust_name = fn.sig.ident;
  ast::StartKind start_kind = ast::StartKind::None;
  // `private` is read only together with `start`. Without `start` this line does not mark it used.
  if (start) start_kind = attrs.private_() ? ast::StartKind::Private : ast::StartKind::Public;
  // `this_()` is evaluated first, so the argument is marked used even when the function has
  // parameters and the check passes.
  if (attrs.this_() && fn.sig.inputs.empty()) {
    throw Diagnostic::spanned_error(fn.sig.inputs,
                                    "functions taking a 'this' argument must have at least one parameter");
  }
  std::optional<ast::Strings> js_namespace;
  // The accessor returns a copy of the namespace, so moving its segments out leaves the set
  // unchanged.
  if (auto ns = attrs.js_namespace()) js_namespace = std::move(ns->first.segments);

  ast::Function function =
      ConvertToAst<syntax::ItemFn>::convert(std::move(fn), {std::move(attrs), std::move(arg_attrs)});
  program.exports.push_back(ast::Export{
      .comments = std::move(comments),
      .function = std::move(function),
      .js_class = std::nullopt,
      .js_namespace = std::move(js_namespace),
      .method_kind = ast::MethodKind{ast::Operation{std::move(kind), /*is_static=*/true}},
      .rust_class = std::nullopt,
      .rust_name = std::move(rust_name),
      .korvex = program.korvex,
      .korvex_futures = program.korvex_futures,
      .ecmacore = program.ecmacore,
      .start = start_kind,
      .receiver = std::nullopt,
  });
}

}  // namespace

// Picks the conversion by item kind. Constants, enums and extern blocks fall back to their own
// `korvex` attributes when no set is given, while functions and impl blocks fall back to an empty
// set.
void MacroParse<syntax::Item>::macro_parse(syntax::Item item, ast::Program& program, Context ctx) {
  auto& value = item.value;
  if (auto* konst = syntax::get_if<syntax::ItemConst>(&value)) {
    KorvexAttrs attrs = given_or_found(ctx.attrs, konst->attrs);
    MacroParse<syntax::ItemConst>::macro_parse(std::move(*konst), program, std::move(attrs));
  } else if (auto* enum_item = syntax::get_if<syntax::ItemEnum>(&value)) {
    KorvexAttrs attrs = given_or_found(ctx.attrs, enum_item->attrs);
    MacroParse<syntax::ItemEnum>::macro_parse(std::move(*enum_item), program, {ctx.out, std::move(attrs)});
  } else if (auto* fn = syntax::get_if<syntax::ItemFn>(&value)) {
    // The empty set is constructed only when none was given. It counts as created like any other,
    // so it too must be consumed further down.
    KorvexAttrs attrs = ctx.attrs ? std::move(*ctx.attrs) : KorvexAttrs();
    free_function(std::move(*fn), program, std::move(attrs), ctx.out);
  } else if (auto* foreign = syntax::get_if<syntax::ItemForeignMod>(&value)) {
    KorvexAttrs attrs = given_or_found(ctx.attrs, foreign->attrs);
    macro_parse_extern_block(std::move(*foreign), program, std::move(attrs));
  } else if (auto* block = syntax::get_if<syntax::ItemImpl>(&value)) {
    KorvexAttrs attrs = ctx.attrs ? std::move(*ctx.attrs) : KorvexAttrs();
    macro_parse_impl_block(*block, program, std::move(attrs));
    // The block was passed by reference and is written afterwards, so `out` receives it in the
    // state in which the conversion left it.
    block->to_tokens(ctx.out);
  } else {
    throw Diagnostic::spanned_error(item, kWrongItemMessage);
  }
}

void MacroParse<syntax::ItemConst>::macro_parse(syntax::ItemConst item, ast::Program& program, Context attrs) {
  // The read doubles as the used mark, so a lone `typescript_custom_section` leaves nothing for
  // the report.
  if (!attrs.typescript_custom_section()) throw Diagnostic::spanned_error(item, kConstMessage);
  const syntax::Expr& value = get_expr(*item.expr);
  // The entry starts as the expression and is replaced by plain text only for a string literal. So
  // `"type A = 1;"` is stored as its text, while `include_str!("a.d.ts")` stays an expression.
  ast::LitOrExpr entry{value};
  if (const auto* lit = syntax::get_if<syntax::ExprLit>(&value.value)) {
    if (const auto* str = syntax::get_if<syntax::LitStr>(&lit->lit.value)) entry.value = ast::LitOrExpr::Lit{str->value()};
  }
  program.typescript_custom_sections.push_back(std::move(entry));
  KorvexAttrs::check_used(std::move(attrs));
}

// Checks the function, builds its description from the signature and consumes the argument set on
// success.
ast::Function ConvertToAst<syntax::ItemFn>::convert(syntax::ItemFn item, Context ctx) {
  const bool plain_pub = syntax::holds_alternative<syntax::Token<syntax::Tok::Pub>>(item.vis.value);
  // Only a bare `pub` passes. `pub(crate)` is rejected like a private function, unless `start` is
  // given.
  if (!plain_pub && !ctx.attrs.start()) throw Diagnostic::spanned_error(item, "can only #[korvex] public functions");
  if (item.sig.constness) {
    throw Diagnostic::span_error(item.sig.constness->span(), "can only #[korvex] non-const functions");
  }
  // The item is not read again: its signature moves into the function (the name is copied first).
  const syntax::Ident ident = item.sig.ident;
  auto [function, receiver] =
      function_from_decl(ident, ctx.attrs, std::move(item.sig), std::move(item.attrs), std::move(item.vis),
                         FunctionPosition::free(), std::move(ctx.arg_attrs));
  (void)receiver;
  // Consumed only after `function_from_decl` has had the set, so that arguments it reads are not
  // reported as unused.
  KorvexAttrs::check_used(std::move(ctx.attrs));
  // A keyword is made usable by a leading underscore, so `delete` becomes `_delete`, whereas enums
  // reject such names. `default` is exempt and stays as written.
  if (function.name != "default" && shared::identifier::is_js_keyword(function.name)) {
    function.name = "_" + function.name;
  }
  return std::move(function);
}

void macro_parse_item(syntax::Item item, ast::Program& program, std::optional<KorvexAttrs> attrs,
                      syntax::TokenStream& out) {
  MacroParse<syntax::Item>::macro_parse(std::move(item), program, {std::move(attrs), out});
}

}  // namespace parser
