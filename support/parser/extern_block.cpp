// Marked `extern` blocks and their items, the choice of the import module, the class-`cfg` shim
// renaming, and the arguments of `link_to!`.
#include "support/parser/extern_block.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "support/parser/helpers.h"
#include "support/parser/import_function.h"
#include "support/parser/import_type.h"
#include "support/parser/link_to.h"
#include "support/parser/literal.h"
#include "syntax/abort.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;

// Turns the items of a marked `extern` block into records appended to `program.imports`, and lends
// its module choice to `link_to!`. The block conversion checks the ABI, settles namespace and
// module, then hands each item its own copy of those settings; the item helpers take the
// attributes off, run the matching converter and append the result. `Diagnostic` and
// `syntax::Error` are gathered across the items so that one run reports them together, while
// `syntax::Abort` passes straight through. The shim renaming comes after the item loop, because a
// class may be declared below the methods that belong to it.
constexpr const char* kOnlyForeignMessage = "only foreign functions/types allowed for now";

// `static NAME: T = expr;` with attributes and visibility: the one raw item shape a block accepts.
syntax::ItemStatic parse_static_item(syntax::ParseStream& input) {
  using syntax::Tok;
  using syntax::Token;
  // Each parse consumes tokens from `input`, so these statements have to stay in grammar order. A
  // missing piece, such as the `=` in `static A: T;`, surfaces as a `syntax::Error`, which
  // `raw_item` turns into an abort.
  std::vector<syntax::Attribute> attrs = syntax::Attribute::parse_outer(input);
  syntax::Visibility vis = syntax::Visibility::parse(input);
  auto static_token = input.parse<Token<Tok::Static>>();
  auto mutability = input.parse_if<Tok::Mut>();
  syntax::Ident ident = input.parse<syntax::Ident>();
  auto colon = input.parse<Token<Tok::Colon>>();
  syntax::Box<syntax::Type> ty(syntax::Type::parse(input));
  auto eq = input.parse<Token<Tok::Eq>>();
  syntax::Box<syntax::Expr> expr(syntax::Expr::parse(input));
  auto semi = input.parse<Token<Tok::Semi>>();
  syntax::ItemStatic item{std::move(attrs), std::move(vis), static_token, mutability, std::move(ident), colon};
  item.ty = std::move(ty);
  item.eq_token = eq;
  item.expr = std::move(expr);
  item.semi_token = semi;
  return item;
}

// The two levels of optional keep three cases apart: the outer one is empty when there is no
// `reexport`, the inner one is empty when it is given without a name, and otherwise the inner one
// holds the name. The name is copied into its own string, so it outlives the attribute set that
// the callers move away.
std::optional<std::optional<std::string>> reexport_of(const KorvexAttrs& attrs) {
  auto given = attrs.reexport();
  if (!given) return std::nullopt;
  if (!*given) return std::optional<std::string>();
  return std::optional<std::string>(std::string(**given));
}

// The item's own `js_namespace`, else the block's; both at once is an error at the item's first part.
std::optional<ast::Strings> choose_namespace(const KorvexAttrs& attrs, const ForeignItemCtx& ctx) {
  auto own = attrs.js_namespace();
  if (own && ctx.js_namespace) {
    // The list of part spans can be empty, so `front()` is reached only after that test and the
    // error otherwise falls back to the call site.
    throw Diagnostic::span_error(
        own->second.empty() ? syntax::Span::call_site() : own->second.front(),
        "`js_namespace` cannot be set on both an `extern` block and an item inside it; write the full path on one "
        "of them, e.g. `js_namespace = [\"a\", \"b\"]`");
  }
  // Returning the inner value drops the spans, which serve just the error above; the import record
  // needs the segments alone.
  if (own) return std::move(own->first.segments);
  if (ctx.js_namespace) return ctx.js_namespace->segments;
  return std::nullopt;
}

// A script reserved word that is no value cannot name a free import of the global scope.
void check_keyword(const char* what, std::string_view js_name, const syntax::Ident& rust_name) {
  if (!shared::identifier::is_non_value_js_keyword(js_name)) return;
  throw Diagnostic::span_error(rust_name.span(), std::string("Imported ") + what + " cannot use the JS keyword `" +
                                                     std::string(js_name) + "` as its name.");
}

// Namespace, re-export and member status are read before the conversion because `attrs` is moved
// into it. `ctx` belongs to this one item, so its module can be moved into the record at the end
// without robbing the next item of the block.
void foreign_fn(syntax::ForeignItemFn item, ast::Program& program, ForeignItemCtx& ctx) {
  KorvexAttrs attrs = KorvexAttrs::find(item.attrs);
  std::optional<ast::Strings> ns = choose_namespace(attrs, ctx);
  auto reexport = reexport_of(attrs);
  // A member is reached through its class and a namespaced function through its namespace object.
  // A free function has neither to look a computed key up on, so a symbol name is refused for it
  // below.
  const bool member =
      attrs.method() || attrs.constructor() || attrs.static_method_of() || attrs.getter() || attrs.setter();
  if (!member && !ns) {
    if (auto name = attrs.js_name(); name && is_computed_key(name->first)) {
      throw Diagnostic::span_error(
          name->second, "free imported functions do not support symbols in js_name unless a js_namespace is specified");
    }
  }
  ast::ImportKind kind = ConvertToAst<syntax::ForeignItemFn>::convert(
      std::move(item), {program, std::move(attrs), ctx.module, ctx.slice_to_array, ctx.experimental_generic_mono, ns});
  // This reference points into `kind`, so the keyword check has to be done before `kind` is moved
  // into the import record.
  const auto& function = syntax::get<ast::ImportFunction>(kind.value);
  // Members are named on their class, where reserved words are allowed.
  if (!ns && !ctx.module && !function.kind.method()) {
    check_keyword("function", function.function.name, function.rust_name);
  }
  // The push is the last step: an error in the conversion or the keyword check leaves no half-made
  // import behind for this item.
  program.imports.push_back(ast::Import{std::move(ctx.module), std::move(ns), std::move(reexport), std::move(kind)});
}

// Follows the same order as `foreign_fn`, but a static has no class to belong to, so the keyword
// check depends on namespace and module alone. With either of them set, a reserved word is
// accepted as the name.
void foreign_static(syntax::ForeignItemStatic item, ast::Program& program, ForeignItemCtx& ctx) {
  KorvexAttrs attrs = KorvexAttrs::find(item.attrs);
  std::optional<ast::Strings> ns = choose_namespace(attrs, ctx);
  auto reexport = reexport_of(attrs);
  ast::ImportKind kind =
      ConvertToAst<syntax::ForeignItemStatic>::convert(std::move(item), {program, std::move(attrs), ctx.module, ns});
  const auto& record = syntax::get<ast::ImportStatic>(kind.value);
  if (!ns && !ctx.module) check_keyword("static", record.js_name, record.rust_name);
  program.imports.push_back(ast::Import{std::move(ctx.module), std::move(ns), std::move(reexport), std::move(kind)});
}

// Here too the attributes are read before they are moved, and `record` is read before `kind` is.
// The name tested is the JS name, while the error points at the Rust name.
void foreign_type(syntax::ForeignItemType item, ast::Program& program, ForeignItemCtx& ctx) {
  KorvexAttrs attrs = KorvexAttrs::find(item.attrs);
  std::optional<ast::Strings> ns = choose_namespace(attrs, ctx);
  auto reexport = reexport_of(attrs);
  ast::ImportKind kind =
      ConvertToAst<syntax::ForeignItemType>::convert(std::move(item), {program, std::move(attrs), ctx.module, ns});
  const auto& record = syntax::get<ast::ImportType>(kind.value);
  if (!ns && !ctx.module) check_keyword("type", record.js_name, record.rust_name);
  program.imports.push_back(ast::Import{std::move(ctx.module), std::move(ns), std::move(reexport), std::move(kind)});
}

// Raw tokens: only a static with a value (a static string) is accepted; its import carries neither
// module nor namespace.
void raw_item(const syntax::TokenStream& tokens, ast::Program& program, ForeignItemCtx& ctx) {
  // The lambda lets `item` be initialised from inside a `try`. A parse failure becomes an `Abort`
  // rather than a gathered error, so the remaining items of the block are not looked at; the
  // parser's own text is kept after the fixed message.
  syntax::ItemStatic item = [&] {
    try {
      return syntax::parse_all_with(tokens, parse_static_item);
    } catch (const syntax::Error& e) {
      throw syntax::Abort(std::string(kOnlyForeignMessage) + ": " + e.text());
    }
  }();
  KorvexAttrs attrs = KorvexAttrs::find(item.attrs);
  auto reexport = reexport_of(attrs);
  ast::ImportKind kind =
      ConvertToAst<syntax::ItemStatic>::convert(std::move(item), {program, std::move(attrs), ctx.module});
  program.imports.push_back(ast::Import{std::nullopt, std::nullopt, std::move(reexport), std::move(kind)});
}

// A class path of this crate's scope: no leading `::`, and one segment or a first segment `self` or
// `crate`.
bool is_local_path(const syntax::Path& path) {
  // For example `Foo`, `self::Foo` and `crate::a::Foo` are local, while `::Foo` and `a::Foo` are
  // not. `super::Foo` is not counted as local either, because its first segment is neither of the
  // two accepted words.
  if (path.leading_colon || path.segments.empty()) return false;
  if (path.segments.size() == 1) return true;
  const syntax::Ident& first = path.segments[0].ident;
  return first == "self" || first == "crate";
}

}  // namespace

// Errors are collected up to `from_vec`, which throws if there are any. Imports of the items that
// did convert are already in `program` by then, so a caller that catches the error must not take
// the program as untouched.
void MacroParse<syntax::ItemForeignMod>::macro_parse(syntax::ItemForeignMod block, ast::Program& program,
                                                     Context attrs) {
  std::vector<Diagnostic> errors;
  // Remembers where this block's imports begin, so that the renaming at the end leaves the imports
  // of earlier blocks alone.
  const size_t first_import = program.imports.size();
  // A bare `extern` without an ABI string has no name here and is accepted like `extern "C"`. A
  // wrong ABI is only recorded, so the items are still converted and can report their own errors.
  if (block.abi.name && block.abi.name->value() != "C") {
    errors.push_back(Diagnostic::spanned_error(*block.abi.name, "only foreign mods with the `C` ABI are allowed"));
  }
  std::optional<JsNamespace> js_namespace;
  if (auto ns = attrs.js_namespace()) js_namespace = std::move(ns->first);
  std::optional<ast::ImportModule> module;
  try {
    // If this throws, `module` stays empty and the items are handled as if the block named none.
    // The conflict is already in `errors`, so the block as a whole still fails.
    module = module_from_opts(program, attrs);
  } catch (Diagnostic& e) {
    errors.push_back(std::move(e));
  }
  const bool slice_to_array = attrs.slice_to_array().has_value();
  const bool experimental_generic_mono = attrs.experimental_generic_mono().has_value();

  for (syntax::ForeignItem& item : block.items) {
    try {
      // The braces build a new context for each item, copying `module` and `js_namespace`. This is
      // what allows the item helpers to move out of their context.
      MacroParse<syntax::ForeignItem>::macro_parse(std::move(item), program,
                                                   {module, js_namespace, slice_to_array, experimental_generic_mono});
    } catch (Diagnostic& e) {
      errors.push_back(std::move(e));
    } catch (syntax::Error& e) {
      errors.push_back(Diagnostic(std::move(e)));
    }
  }
  // The span is taken only now because appending to `program.imports` may reallocate it. The whole
  // block must be present as well, since the class gates are collected from all of its type
  // imports before a shim is changed.
  add_class_cfg_to_function_shims(std::span<ast::Import>(program.imports).subspan(first_import));
  Diagnostic::from_vec(std::move(errors));
  // Reached only when nothing was gathered, so unused block arguments are not reported on top of
  // real errors, which may themselves be the reason an argument was never read.
  KorvexAttrs::check_used(std::move(attrs));
}

void MacroParse<syntax::ForeignItem>::macro_parse(syntax::ForeignItem item, ast::Program& program, Context ctx) {
  auto& value = item.value;
  if (auto* fn = syntax::get_if<syntax::ForeignItemFn>(&value)) {
    foreign_fn(std::move(*fn), program, ctx);
  } else if (auto* statik = syntax::get_if<syntax::ForeignItemStatic>(&value)) {
    foreign_static(std::move(*statik), program, ctx);
  } else if (auto* type = syntax::get_if<syntax::ForeignItemType>(&value)) {
    foreign_type(std::move(*type), program, ctx);
  } else if (syntax::holds_alternative<syntax::ForeignItemMacro>(value)) {
    throw syntax::Abort(kOnlyForeignMessage);
  } else {
    // The last branch takes what remains to be raw tokens. A new alternative in the item variant
    // needs its own branch above, or it would end up in this `get`.
    raw_item(syntax::get<syntax::TokenStream>(value), program, ctx);
  }
}

void macro_parse_extern_block(syntax::ItemForeignMod block, ast::Program& program, KorvexAttrs attrs) {
  MacroParse<syntax::ItemForeignMod>::macro_parse(std::move(block), program, std::move(attrs));
}

// Precedence is `module`, then `raw_module`, then `inline_js`, and conflicts are recorded against
// the one that wins. With all three given, `module` is chosen and two errors are thrown together.
// A conflicting `inline_js` does not reach the branch that appends, so no snippet is added to the
// program.
std::optional<ast::ImportModule> module_from_opts(ast::Program& program, const KorvexAttrs& attrs) {
  if (const syntax::Path* path = attrs.korvex()) program.korvex = *path;
  if (const syntax::Path* path = attrs.ecmacore()) program.ecmacore = *path;
  if (const syntax::Path* path = attrs.korvex_futures()) program.korvex_futures = *path;

  std::vector<Diagnostic> errors;
  std::optional<ast::ImportModule> module;
  if (auto named = attrs.module()) {
    if (attrs.inline_js()) {
      errors.push_back(Diagnostic::span_error(named->second, "cannot specify both `module` and `inline_js`"));
    }
    if (attrs.raw_module()) {
      errors.push_back(Diagnostic::span_error(named->second, "cannot specify both `module` and `raw_module`"));
    }
    module = ast::ImportModule{ast::ImportModule::Named{std::string(named->first), named->second}};
  } else if (auto raw = attrs.raw_module()) {
    if (attrs.inline_js()) {
      errors.push_back(Diagnostic::span_error(raw->second, "cannot specify both `raw_module` and `inline_js`"));
    }
    module = ast::ImportModule{ast::ImportModule::RawNamed{std::string(raw->first), raw->second}};
  } else if (auto snippet = attrs.inline_js()) {
    // The index is the list's size before the append on the next line, so it names the new
    // snippet's own slot: with two snippets present, it is 2. Swapping the two lines would make it
    // point one past the end.
    module = ast::ImportModule{ast::ImportModule::Inline{program.inline_js.size(), std::string(snippet->first)}};
    program.inline_js.emplace_back(snippet->first);
  }
  Diagnostic::from_vec(std::move(errors));
  return module;
}

// Works in two passes: the first collects the gates of every class declared in `imports`, the
// second renames the methods whose class is found there. Classes are matched by the last path
// segment alone, so `Foo` and `crate::a::Foo` both find a declared `Foo`.
void add_class_cfg_to_function_shims(std::span<ast::Import> imports) {
  // Per class name, the sorted `cfg` texts of each of its declarations (an empty list: not gated).
  std::map<std::string, std::vector<std::vector<std::string>>, std::less<>> class_cfgs;
  for (const ast::Import& import : imports) {
    const auto* type = syntax::get_if<ast::ImportType>(&import.kind.value);
    if (!type) continue;
    std::vector<std::string> texts = cfg_gate_texts(type->attrs);
    // Sorting makes the digest independent of the order in which the `cfg` attributes are written
    // on the type; the lists are sorted again below so that the order of the declarations does not
    // count either.
    std::sort(texts.begin(), texts.end());
    class_cfgs[std::string(type->rust_name.text())].push_back(std::move(texts));
  }
  if (class_cfgs.empty()) return;

  for (ast::Import& import : imports) {
    auto* function = syntax::get_if<ast::ImportFunction>(&import.kind.value);
    if (!function) continue;
    const ast::ImportFunctionKind::Method* method = function->kind.method();
    if (!method) continue;
    const auto* type_path = syntax::get_if<syntax::TypePath>(&get_ty(method->ty).value);
    if (!type_path || type_path->qself || type_path->path.segments.empty()) continue;
    // Constructors are exempt from the local path test; for other methods a path such as
    // `other::Foo` may mean a different class that merely shares its last segment with one
    // declared here.
    if (!method->kind.is_constructor() && !is_local_path(type_path->path)) continue;
    auto found = class_cfgs.find(type_path->path.segments.back().ident.text());
    if (found == class_cfgs.end()) continue;
    std::vector<std::vector<std::string>>& lists = found->second;
    // One ungated declaration is enough to keep the plain shim for all methods of the class.
    if (std::any_of(lists.begin(), lists.end(), [](const auto& list) { return list.empty(); })) continue;
    std::sort(lists.begin(), lists.end());
    const std::string old_shim = function->shim.to_string();
    // The old shim is hashed along with the gates. A method whose class is declared under gates
    // `b` and `a` hashes its shim with `[["a"], ["b"]]` and becomes `<old shim>_<digest>`, keeping
    // its span for later errors.
    const std::string digest =
        hash::ShortHash(std::pair<std::string, std::vector<std::vector<std::string>>>(old_shim, lists)).to_string();
    function->shim = syntax::format_ident(function->shim.span(), "{}_{}", old_shim, digest);
  }
}

// Runs the module choice against a fresh program, so crate paths and an inline snippet land in the
// program that is returned; such a snippet has index 0 there.
ast::LinkToModule link_to(KorvexAttrs attrs) {
  ast::Program program;
  std::optional<ast::ImportModule> module = module_from_opts(program, attrs);
  if (!module) throw Diagnostic::span_error(syntax::Span::call_site(), "`link_to!` requires a module.");
  // Applied to `module` and `raw_module` names alike; an inline snippet has no path to check.
  // `./a.js`, `../a.js` and `/a.js` pass, while `pkg/a.js` is refused.
  auto check_path = [](const std::string& name, syntax::Span span) {
    const std::string_view text = name;
    if (!text.starts_with("./") && !text.starts_with("../") && !text.starts_with("/")) {
      throw Diagnostic::span_error(span, "`link_to!` does not support module paths.");
    }
  };
  if (const auto* named = syntax::get_if<ast::ImportModule::Named>(&module->value)) check_path(named->name, named->span);
  if (const auto* raw = syntax::get_if<ast::ImportModule::RawNamed>(&module->value)) check_path(raw->name, raw->span);
  KorvexAttrs::enforce_used(std::move(attrs));
  program.linked_modules.push_back(std::move(*module));
  return ast::LinkToModule{std::move(program)};
}

}  // namespace parser
