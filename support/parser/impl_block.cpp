// The two passes of an exported impl block: the attribute pass marks every method with its class,
// the class-marker pass converts one marked method into an `Export`.
#include "support/parser/impl_block.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/error/diagnostic.h"
#include "support/parser/fn_arg_attrs.h"
#include "support/parser/function.h"
#include "support/parser/helpers.h"
#include "support/parser/path_ident.h"
#include "syntax/abort.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;
using syntax::TokenStream;

constexpr const char* kSelfTypeMessage = "unsupported self type in #[korvex] impl";
constexpr const char* kThisMessage =
    "#[korvex(this)] cannot be used on impl block methods; it is only valid on free functions";
constexpr const char* kMethodNamespaceMessage =
    "`js_namespace` cannot be used on methods, getters, setters, or static methods. Use `js_namespace` on the "
    "exported struct definition instead to put the entire class in a namespace.";

// The self type as a path, or "unsupported self type" over the type as written.
const syntax::Path& self_type_path(const syntax::Type& self_ty) {
  // Invisible groups are looked through first, so a self type handed on by a macro still counts as
  // a path. A qualified form such as `<T as Trait>::Out` is refused although it parses as a path
  // type.
  const auto* path = syntax::get_if<syntax::TypePath>(&get_ty(self_ty).value);
  if (!path || path->qself) throw Diagnostic::spanned_error(self_ty, kSelfTypeMessage);
  return path->path;
}

// The marker's first argument is read back as one identifier, and the generated glue names the class
// by that identifier alone, so a longer path (`crate::Foo`, `::Foo`) is refused here with a hint
// rather than failing in every method pass on the marker's syntax.
syntax::Ident class_ident(const syntax::Path& self_path) {
  // The identifier is extracted before the length check because the hint below quotes it. For
  // `impl crate::Foo` the message proposes `use` and `impl Foo`.
  syntax::Ident ident = extract_path_ident(self_path, /*allow_generics=*/false);
  if (self_path.leading_colon || self_path.segments.size() != 1) {
    throw Diagnostic::spanned_error(self_path, "the self type of a #[korvex] impl must be one identifier: bring `" +
                                                   ident.to_string() + "` into scope with `use` and write `impl " +
                                                   ident.to_string() + "`");
  }
  return ident;
}

// `#[<korvex>::prelude::__korvex_class_marker(Class = "JsClass", js_namespace = [..], korvex = ..,
// korvex_futures = .., ecmacore = ..)]`; the namespace only when there is one.
syntax::Attribute class_marker(const syntax::Ident& class_, const ast::Program& program, const KorvexAttrs& attrs) {
  const auto js_class_value = attrs.js_class();
  // `impl Foo` with `js_class = "Bar"` gives the pair `Foo = "Bar"`; without the argument it gives
  // `Foo = "Foo"`.
  const syntax::Literal js_class = syntax::Literal::string(js_class_value ? js_class_value->first : class_.text());
  // The fragment carries its own leading comma, so an absent namespace leaves the marker's
  // argument list well formed.
  std::optional<TokenStream> js_namespace;
  if (auto ns = attrs.js_namespace()) {
    std::vector<syntax::Literal> parts;
    for (const std::string& part : ns->first.segments) parts.push_back(syntax::Literal::string(part));
    // Each segment becomes its own string literal: segments `a` and `b` give `, js_namespace =
    // ["a", "b"]`.
    js_namespace = syntax::quote(", js_namespace = [#(#parts),*]", {{"parts", parts}});
  }
  const TokenStream tokens = syntax::quote(
      R"(#[#korvex::prelude::__korvex_class_marker(#class = #js_class #js_namespace,
          korvex = #korvex, korvex_futures = #korvex_futures, ecmacore = #ecmacore)])",
      {{"korvex", program.korvex},
       {"class", class_},
       {"js_class", js_class},
       {"js_namespace", js_namespace},
       {"korvex_futures", program.korvex_futures},
       {"ecmacore", program.ecmacore}});
  return syntax::parse_all<syntax::Attribute>(tokens);
}

// `constructor`, else the operation of the set; `is_static` for a method without receiver.
ast::MethodKind method_kind(const KorvexAttrs& attrs, bool has_receiver) {
  // `constructor` is tested first and returns, so the operation accessors are not read here for a
  // constructor.
  if (attrs.constructor()) return ast::MethodKind{ast::MethodKind::Constructor{}};
  return ast::MethodKind{ast::Operation{operation_kind(attrs), /*is_static=*/!has_receiver}};
}

// `jspi` suspends a regular call only: not a constructor, nor a property or indexing member.
void check_jspi(const KorvexAttrs& attrs, const ast::MethodKind& kind) {
  // The accessor gives the span of the argument, which lets both errors point at `jspi` itself and
  // not at the method.
  const auto jspi = attrs.jspi();
  if (!jspi) return;
  const ast::Operation* operation = kind.operation();
  if (!operation) throw Diagnostic::span_error(*jspi, "`jspi` cannot be used on constructors");
  const auto& op = operation->kind.value;
  const bool regular = syntax::holds_alternative<ast::OperationKind::Regular>(op) ||
                       syntax::holds_alternative<ast::OperationKind::RegularThis>(op);
  if (!regular) throw Diagnostic::span_error(*jspi, "`jspi` cannot be used on getters or setters");
}

}  // namespace

void MacroParse<syntax::ItemImpl>::macro_parse(syntax::ItemImpl& block, ast::Program& program, Context attrs) {
  // All refusals of the block as a whole come before the first change to `program` or to an item,
  // so a rejected block leaves both as they were.
  if (block.defaultness) {
    throw Diagnostic::span_error(block.defaultness->span(), "#[korvex] default impls are not supported");
  }
  if (block.unsafety) throw Diagnostic::span_error(block.unsafety->span(), "#[korvex] unsafe impls are not supported");
  if (block.trait_) throw Diagnostic::spanned_error(block.trait_->path, "#[korvex] trait impls are not supported");
  if (!block.generics.params.empty()) {
    throw Diagnostic::spanned_error(generics_tokens(block.generics), "#[korvex] generic impls aren't supported");
  }
  // This reference points into `block.self_ty`. It stays valid through the loop because only the
  // items are changed there.
  const syntax::Path& self_path = self_type_path(*block.self_ty);

  // The markers name the runtime through these paths, so a block under a renamed runtime must be able
  // to give them, as a free function does.
  if (const syntax::Path* path = attrs.korvex()) program.korvex = *path;
  // The paths must be settled before the loop, since the marker is built once from `program` and
  // every later method gets a copy of it.
  if (const syntax::Path* path = attrs.ecmacore()) program.ecmacore = *path;
  if (const syntax::Path* path = attrs.korvex_futures()) program.korvex_futures = *path;

  // Errors are kept per item, so one bad item does not hide those after it: a block with a
  // constant and a macro call reports both.
  std::vector<Diagnostic> errors;
  // Empty until a method needs it. If making it throws, it stays empty, so the next method tries
  // again and gathers an error of its own.
  std::optional<syntax::Attribute> marker;
  for (syntax::ImplItem& item : block.items) {
    try {
      prepare_for_impl_recursion(item, self_path, program, attrs, marker);
    } catch (Diagnostic& d) {
      errors.push_back(std::move(d));
    }
  }
  // Gathered errors are raised before the check for unread arguments. `js_class` and
  // `js_namespace` are read only while a marker is made, so in a block whose items all failed they
  // would otherwise be reported as unused on top of the real cause.
  Diagnostic::from_vec(std::move(errors));
  KorvexAttrs::check_used(std::move(attrs));
}

void prepare_for_impl_recursion(syntax::ImplItem& item, const syntax::Path& self_path, const ast::Program& program,
                                const KorvexAttrs& attrs, std::optional<syntax::Attribute>& marker) {
  if (const auto* konst = syntax::get_if<syntax::ImplItemConst>(&item.value)) {
    throw Diagnostic::spanned_error(*konst, "const definitions aren't supported with #[korvex]");
  }
  if (const auto* type = syntax::get_if<syntax::ImplItemType>(&item.value)) {
    throw Diagnostic::spanned_error(*type, "type definitions in impls aren't supported with #[korvex]");
  }
  if (const auto* mac = syntax::get_if<syntax::ImplItemMacro>(&item.value)) {
    throw Diagnostic::spanned_error(*mac, "macros in impls aren't supported");
  }
  // The pointer is mutable because the marker is inserted into the method in place, inside the
  // caller's block.
  auto* method = syntax::get_if<syntax::ImplItemFn>(&item.value);
  if (!method) throw syntax::Abort("unparsed impl item?");
  // `class_ident` runs only when the marker is made, so a block without methods never reaches its
  // check of the self type.
  if (!marker) marker = class_marker(class_ident(self_path), program, attrs);
  // Attribute macros expand in order, so in first place the marker runs before the method's other
  // attribute macros and receives their attributes, `#[korvex(...)]` included, as part of its
  // input.
  method->attrs.insert(method->attrs.begin(), *marker);
}

void MacroParse<syntax::ImplItemFn>::macro_parse(syntax::ImplItemFn& method, ast::Program& program, Context marker) {
  // The paths are copied before the visibility test, so `program` names the right crates even when
  // the method adds no export.
  program.korvex = marker.korvex;
  program.korvex_futures = marker.korvex_futures;
  program.ecmacore = marker.ecmacore;

  // `pub(crate)` and private methods leave here untouched: their attributes are neither read nor
  // removed, and the checks below do not apply to them.
  if (!syntax::holds_alternative<syntax::Token<syntax::Tok::Pub>>(method.vis.value)) return;
  if (method.defaultness) throw syntax::Abort("default methods are not supported");
  if (method.sig.constness) {
    throw Diagnostic::span_error(method.sig.constness->span(), "can only #[korvex] non-const functions");
  }
  // This takes the `#[korvex(...)]` attributes out of the method. It must come before
  // `method.attrs` is copied into the conversion below, or they would travel on with the
  // function's Rust attributes.
  KorvexAttrs attrs = KorvexAttrs::find(method.attrs);
  if (attrs.this_()) throw Diagnostic::spanned_error(method.sig.ident, kThisMessage);
  std::vector<std::string> comments = extract_doc_comments(method.attrs);
  // Parameter attributes are likewise taken out of the signature before it is copied below, so the
  // copy and the method both go on without them.
  std::vector<FnArgAttrs> arg_attrs = extract_args_attrs(method.sig, /*slice_to_array=*/std::nullopt);

  // The signature and attributes are passed as copies. `Self` is replaced by the marker's class in
  // the model, while the method itself keeps `Self` as written.
  auto [function, receiver] = function_from_decl(method.sig.ident, attrs, method.sig, method.attrs, method.vis,
                                                 FunctionPosition::impl(marker.class_), std::move(arg_attrs));
  // The receiver found by the conversion decides between instance and static: `pub fn get(&self)`
  // gives `is_static` false, `pub fn make()` gives true.
  ast::MethodKind kind = method_kind(attrs, /*has_receiver=*/receiver.has_value());
  if (function.jspi) check_jspi(attrs, kind);
  // A method takes its namespace from the marker, which carries the one given on the block, so an
  // argument on the method itself is refused.
  if (auto ns = attrs.js_namespace()) throw Diagnostic::span_error(ns->second.front(), kMethodNamespaceMessage);

  // `rust_name` keeps the identifier from the source for calling the method, separately from
  // whatever name `js_name` gave to `function`.
  program.exports.push_back(ast::Export{
      .comments = std::move(comments),
      .function = std::move(function),
      .js_class = marker.js_class,
      .js_namespace = marker.js_namespace,
      .method_kind = std::move(kind),
      .rust_class = marker.class_,
      .rust_name = method.sig.ident,
      .korvex = program.korvex,
      .korvex_futures = program.korvex_futures,
      .ecmacore = program.ecmacore,
      .start = ast::StartKind::None,
      .receiver = receiver,
  });
  // This comes last because an argument counts as used once its accessor has been called, and the
  // steps above make those calls. It also consumes the set, so nothing may read `attrs`
  // afterwards.
  KorvexAttrs::check_used(std::move(attrs));
}

void macro_parse_impl_block(syntax::ItemImpl& block, ast::Program& program, KorvexAttrs attrs) {
  MacroParse<syntax::ItemImpl>::macro_parse(block, program, std::move(attrs));
}

void macro_parse_impl_method(syntax::ImplItemFn& method, ast::Program& program, const support::ClassMarker& marker) {
  MacroParse<syntax::ImplItemFn>::macro_parse(method, program, marker);
}

}  // namespace parser
