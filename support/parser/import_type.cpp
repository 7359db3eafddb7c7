// Imported types, statics and static strings.
#include "support/parser/import_type.h"

#include <string>
#include <tuple>
#include <utility>

#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "support/parser/import_function.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;

// Shared by the two static converters below. Both throw it before they read any attribute, so for
// a `static mut` item this is the error that wins over the others they can raise.
constexpr const char* kMutableMessage = "cannot import mutable globals yet";

// Every type parameter without a default gets `= JsValue`; lifetimes and const parameters stay.
void default_type_params(syntax::Generics& generics) {
  // `type Foo<T, U = X>` leaves here as `Foo<T = JsValue, U = X>`. The loop edits the parameters
  // in place and keeps their order, and a default that the user wrote is not touched.
  for (syntax::GenericParam& param : generics.params) {
    auto* type = syntax::get_if<syntax::TypeParam>(&param.value);
    if (!type || type->default_type) continue;
    // The `=` token and the type are set together, so that the parameter carries both halves of a
    // default.
    type->eq_token = syntax::Token<syntax::Tok::Eq>(syntax::Span::call_site());
    type->default_type =
        syntax::Box<syntax::Type>(syntax::Type{syntax::TypePath{std::nullopt, ast::bare_path("JsValue")}});
  }
}

}  // namespace

// Reads everything it needs from the attribute set into owned values, builds the record, and only
// then consumes the set and checks the generics. The name and the cfg texts must be taken while
// `item` is still whole, since its visibility, generics and attributes are moved into the record.
ast::ImportKind ConvertToAst<syntax::ForeignItemType>::convert(syntax::ForeignItemType item, Context ctx) {
  // A reference into `ctx`, not a copy: once `ctx.attrs` is moved into `check_used` below, nothing
  // may be read through it.
  const KorvexAttrs& attrs = ctx.attrs;
  const std::string name(item.ident.text());
  auto js_name = attrs.js_name_no_symbol("extern types with #[korvex]");
  std::optional<std::string> typescript_type;
  if (auto ts = attrs.typescript_type()) typescript_type = std::string(ts->first);
  std::optional<syntax::Expr> is_type_of;
  if (const syntax::Expr* expr = attrs.is_type_of()) is_type_of = *expr;

  // The instance check names the host's class: the namespace chosen for the item (its own or the
  // block's) and the block's module tell apart two classes of one name. Without a module the name is
  // the one of the namespace, the name and the conditions alone.
  const std::optional<ast::Strings>& ns = ctx.js_namespace;
  // The gate texts are joined in declaration order. Two declarations of `Foo` under different
  // conditions therefore hash different keys and get different `__kvx_instanceof_Foo_...` symbols.
  std::string cfg;
  for (const std::string& text : cfg_gate_texts(item.attrs)) cfg += text;
  // The key has four shapes. The cfg text joins it only when there is one, so an ungated type
  // hashes just its namespace, name and module. Any change to the members or their order changes
  // the generated symbol.
  std::string digest;
  if (ctx.module) {
    digest = cfg.empty() ? hash::ShortHash(std::tie(ns, name, *ctx.module)).to_string()
                         : hash::ShortHash(std::tie(ns, name, cfg, *ctx.module)).to_string();
  } else {
    digest = cfg.empty() ? hash::ShortHash(std::tie(ns, name)).to_string()
                         : hash::ShortHash(std::tie(ns, name, cfg)).to_string();
  }

  // The symbol is built from the name in the source, while `js_name` falls back to that name only
  // when the attribute gives no other. A renamed type thus keeps its source name in the symbol.
  ast::ImportType record{
      .vis = std::move(item.vis),
      .rust_name = item.ident,
      .js_name = js_name ? std::string(js_name->first) : name,
      .attrs = {},
      .typescript_type = std::move(typescript_type),
      .doc_comment = std::nullopt,
      .instanceof_shim = "__kvx_instanceof_" + name + "_" + digest,
      .is_type_of = std::move(is_type_of),
      .extends = {},
      .vendor_prefixes = {},
      .korvex = ctx.program.korvex,
      .generics = {},
      .no_deref = attrs.no_deref().has_value(),
      .no_upcast = attrs.no_upcast().has_value(),
      .no_promising = attrs.no_promising().has_value(),
      .no_into_js_generic = attrs.no_into_js_generic().has_value(),
  };
  // `extends` and `vendor_prefix` have no accessor: every occurrence counts.
  for (const KorvexAttrs::Entry& entry : attrs.attrs) {
    // The values are copied out and each entry is marked used by hand. Without the mark,
    // `check_used` would treat a valid `extends` or `vendor_prefix` as an unused argument. Repeats
    // are kept in the order written.
    if (entry.attr.keyword == Keyword::Extends) {
      record.extends.push_back(syntax::get<syntax::Path>(entry.attr.value));
      entry.used = true;
    } else if (entry.attr.keyword == Keyword::VendorPrefix) {
      record.vendor_prefixes.push_back(syntax::get<syntax::Ident>(entry.attr.value));
      entry.used = true;
    }
  }
  // Must come after the last read of `attrs`, the loop above included, because the set is moved
  // away here.
  KorvexAttrs::check_used(std::move(ctx.attrs));
  // The checks see the generics as the user wrote them; the `JsValue` defaults are added
  // afterwards, and only then do the generics move into the record.
  validate_generics(item.generics);
  default_type_params(item.generics);
  record.generics = std::move(item.generics);
  record.attrs = std::move(item.attrs);
  return ast::ImportKind{std::move(record)};
}

// Rejects what a plain static cannot be, then names the accessor symbol from the script name, the
// module and the source name, plus the namespace if one was chosen.
ast::ImportKind ConvertToAst<syntax::ForeignItemStatic>::convert(syntax::ForeignItemStatic item, Context ctx) {
  if (item.mutability) throw Diagnostic::span_error(item.mutability->span(), kMutableMessage);
  const KorvexAttrs& attrs = ctx.attrs;
  // A foreign static has no initialiser, so `static_string` has no text to work with here. The
  // error points at the keyword itself; the form with a value goes through the `ItemStatic`
  // converter below.
  if (auto keyword = attrs.static_string()) {
    throw Diagnostic::span_error(*keyword, "static strings require a string literal");
  }
  auto given = attrs.js_name_no_symbol("statics with #[korvex]");
  const std::string name(item.ident.text());
  std::string js_name = given ? std::string(given->first) : name;
  // Both names enter the key: two statics that share a source name but differ in `js_name` get
  // different accessors. The namespace is added only when present, so the key without one is just
  // the three other parts.
  const std::string digest = ctx.js_namespace
                                 ? hash::ShortHash(std::tie(js_name, ctx.module, name, *ctx.js_namespace)).to_string()
                                 : hash::ShortHash(std::tie(js_name, ctx.module, name)).to_string();
  std::optional<ast::ThreadLocalKind> thread_local_ = attrs.get_thread_local();
  KorvexAttrs::check_used(std::move(ctx.attrs));
  return ast::ImportKind{ast::ImportStatic{
      .vis = std::move(item.vis),
      .ty = std::move(*item.ty),
      .shim = syntax::format_ident(syntax::Span::call_site(), "__kvx_static_accessor_{}_{}", name, digest),
      .rust_name = item.ident,
      .js_name = std::move(js_name),
      .korvex = ctx.program.korvex,
      .thread_local_ = thread_local_,
  }};
}

// Accepts a static only if it passes every check in turn: not mutable, a string literal as value,
// `static_string`, then a thread-local kind. The first that fails decides the message.
ast::ImportKind ConvertToAst<syntax::ItemStatic>::convert(syntax::ItemStatic item, Context ctx) {
  if (item.mutability) throw Diagnostic::span_error(item.mutability->span(), kMutableMessage);
  // Two steps down: the initialiser must be a literal expression, and that literal a string.
  // `static X: T = 5;` passes the first step, fails the second and leaves `str` null.
  const auto* lit = syntax::get_if<syntax::ExprLit>(&item.expr->value);
  const auto* str = lit ? syntax::get_if<syntax::LitStr>(&lit->lit.value) : nullptr;
  if (!str) throw Diagnostic::spanned_error(*item.expr, "statics with a value can only be string literals");
  const KorvexAttrs& attrs = ctx.attrs;
  if (!attrs.static_string()) {
    throw Diagnostic::spanned_error(item, "static strings require `#[korvex(static_string)]`");
  }
  // Optional for an ordinary imported static, but required here, which is why the record below can
  // dereference it.
  std::optional<ast::ThreadLocalKind> thread_local_ = attrs.get_thread_local();
  if (!thread_local_) throw Diagnostic::spanned_error(item, "static strings require `#[korvex(thread_local_v2)]`");
  // The text enters the symbol: two strings of one name and module are two values of the host.
  const std::string name(item.ident.text());
  // An owned copy, used both for the hash and as the record's string, so the symbol and the value
  // it stands for come from the same text.
  const std::string text = str->value();
  const std::string digest = hash::ShortHash(std::tie(ctx.module, name, text)).to_string();
  KorvexAttrs::check_used(std::move(ctx.attrs));
  return ast::ImportKind{ast::ImportString{
      .vis = std::move(item.vis),
      .ty = std::move(*item.ty),
      .shim = syntax::format_ident(syntax::Span::call_site(), "__kvx_string_{}_{}", name, digest),
      .rust_name = item.ident,
      .korvex = ctx.program.korvex,
      .ecmacore = ctx.program.ecmacore,
      .string = text,
      .thread_local_ = *thread_local_,
  }};
}

}  // namespace parser
