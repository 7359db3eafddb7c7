// The expansion drivers and their entry functions. Each driver reads as: parse, convert into the
// program model, generate, wrap.
#include "support/expand.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "support/ast/ast.h"
#include "support/class_marker.h"
#include "support/codegen/export/link_to.h"
#include "support/codegen/program.h"
#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "support/parser/attrs_used.h"
#include "support/parser/impl_block.h"
#include "support/parser/item.h"
#include "support/parser/link_to.h"
#include "support/parser/struct_item.h"
#include "syntax/bridge.h"
#include "syntax/item.h"
#include "syntax/quote.h"

namespace support {

namespace {

using error::Diagnostic;
using syntax::TokenStream;

constexpr const char* kRetriedMessage =
    "cannot resolve a path to the `korvex` crate: add `korvex` as a direct dependency, or specify an explicit "
    "path with `#[korvex(korvex = path::to::korvex)]`";

// `::korvex`: the runtime path of a struct's attribute pass when none is given.
syntax::Path global_korvex_path() {
  syntax::Path path = ast::bare_path("korvex");
  path.leading_colon = syntax::Token<syntax::Tok::PathSep>(syntax::Span::call_site());
  return path;
}

// The path of the first `extends` argument, read without marking it used.
std::optional<syntax::Path> first_extends(const parser::KorvexAttrs& attrs) {
  for (const auto& entry : attrs.attrs) {
    if (entry.attr.keyword != parser::Keyword::Extends) continue;
    if (const auto* path = syntax::get_if<syntax::Path>(&entry.attr.value)) return *path;
  }
  return std::nullopt;
}

// The attribute pass of a struct: re-emitted under the derive, with its arguments and the marker.
TokenStream expand_struct_attribute(const TokenStream& attr, syntax::ItemStruct item) {
  // Never checked for unused arguments: the derive pass reads the arguments again and checks them.
  parser::KorvexAttrs attrs = syntax::parse_all<parser::KorvexAttrs>(attr);
  if (strip_retry_marker(item.attrs)) throw Diagnostic::spanned_error(item.ident, kRetriedMessage);
  const syntax::Path* given = attrs.korvex();
  const syntax::Path korvex = given ? *given : global_korvex_path();
  parser::inject_parent_field(item, first_extends(attrs), korvex);
  return syntax::quote("#[derive(#korvex::__rt::KorvexedStruct)] #[korvex(#attr)] #[__korvex_retried] #item",
                       {{"korvex", korvex}, {"attr", attr}, {"item", item}});
}

TokenStream expand_item(const TokenStream& attr, const TokenStream& tokens) {
  parser::reset_attrs_used();
  syntax::Item item = syntax::parse_all<syntax::Item>(tokens);
  if (auto* item_struct = syntax::get_if<syntax::ItemStruct>(&item.value)) {
    return expand_struct_attribute(attr, std::move(*item_struct));
  }
  parser::KorvexAttrs attrs = syntax::parse_all<parser::KorvexAttrs>(attr);
  TokenStream out;
  const syntax::bridge::OutputDrain drain(out);
  ast::Program program;
  parser::macro_parse_item(std::move(item), program, std::move(attrs), out);
  codegen::try_to_tokens(program, out);
  parser::check_unused_attrs(out);
  return out;
}

TokenStream expand_struct(const TokenStream& tokens) {
  parser::reset_attrs_used();
  syntax::ItemStruct item = syntax::parse_all<syntax::ItemStruct>(tokens);
  ast::Program program;
  ast::Struct record = parser::convert_struct(item, program);
  // A struct under `korvex = path` gets glue naming that path; the section block follows it.
  program.korvex = record.korvex;
  program.structs.push_back(std::move(record));
  TokenStream out;
  const syntax::bridge::OutputDrain drain(out);
  codegen::try_to_tokens(program, out);
  parser::check_unused_attrs(out);
  return out;
}

TokenStream expand_method(const TokenStream& attr, const TokenStream& tokens) {
  parser::reset_attrs_used();
  syntax::ImplItemFn method = syntax::parse_all<syntax::ImplItemFn>(tokens);
  const ClassMarker marker = syntax::parse_all<ClassMarker>(attr);
  ast::Program program;
  parser::macro_parse_impl_method(method, program, marker);

  return method_with_generated_code(method, [&](TokenStream& out) { codegen::try_to_tokens(program, out); });
}

TokenStream expand_link(const TokenStream& input) {
  parser::reset_attrs_used();
  parser::KorvexAttrs attrs = syntax::parse_all<parser::KorvexAttrs>(input);
  ast::LinkToModule module = parser::link_to(std::move(attrs));
  TokenStream out;
  codegen::try_to_tokens(module, out);
  return out;
}

// Runs an entry's driver; a `Diagnostic` becomes the whole output.
template <class F>
TokenStream render_failure(F&& driver) {
  try {
    return driver();
  } catch (const Diagnostic& d) {
    TokenStream out;
    d.to_tokens(out);
    return out;
  }
}

}  // namespace

TokenStream expand(const TokenStream& attr, const TokenStream& item) {
  return error::wrap_parse_errors([&] { return expand_item(attr, item); });
}

TokenStream expand_struct_marker(const TokenStream& item) {
  return error::wrap_parse_errors([&] { return expand_struct(item); });
}

TokenStream expand_class_marker(const TokenStream& attr, const TokenStream& item) {
  return error::wrap_parse_errors([&] { return expand_method(attr, item); });
}

TokenStream expand_link_to(const TokenStream& input) {
  return error::wrap_parse_errors([&] { return expand_link(input); });
}

TokenStream method_with_generated_code(const syntax::ImplItemFn& method,
                                       const std::function<void(TokenStream&)>& generate) {
  TokenStream out;
  std::vector<syntax::Attribute> inner;
  for (const auto& a : method.attrs) {
    if (a.is_inner()) inner.push_back(a);
  }
  for (const auto& a : method.block->attrs) inner.push_back(a);
  syntax::print_outer_attrs(out, method.attrs);
  method.vis.to_tokens(out);
  method.sig.to_tokens(out);

  // Inner attributes first: the compiler accepts them only at the head of the body.
  TokenStream body;
  syntax::print_inner_attrs(body, inner);
  std::optional<Diagnostic> failed;
  try {
    generate(body);
  } catch (Diagnostic& d) {
    failed = std::move(d);
  } catch (syntax::Error& e) {
    failed = Diagnostic(std::move(e));
  }
  parser::check_unused_attrs(body);
  if (failed) throw std::move(*failed);
  body.extend(method.block->stmts);
  out.push(syntax::Group(syntax::Delimiter::Brace, std::move(body), method.block->brace.span));
  return out;
}

TokenStream render_link_to_error(const Diagnostic& diagnostic) {
  TokenStream rendered;
  diagnostic.to_tokens(rendered);
  // One `compile_error!` is the argument itself; several stand in a block whose last one is its
  // value, so that the compiler reports exactly these messages and no arity or syntax error.
  if (diagnostic.message_count() == 1) return syntax::quote("String::clone(#e)", {{"e", rendered}});
  return syntax::quote("String::clone({ #e })", {{"e", rendered}});
}

bool strip_retry_marker(std::vector<syntax::Attribute>& attrs) {
  const auto removed = std::remove_if(attrs.begin(), attrs.end(),
                                      [](const syntax::Attribute& a) { return a.path().is_ident("__korvex_retried"); });
  const bool changed = removed != attrs.end();
  attrs.erase(removed, attrs.end());
  return changed;
}

TokenStream korvex_entry(const TokenStream& attr, const TokenStream& item) {
  return render_failure([&] { return expand(attr, item); });
}

TokenStream struct_marker_entry(const TokenStream& item) {
  return render_failure([&] { return expand_struct_marker(item); });
}

TokenStream class_marker_entry(const TokenStream& attr, const TokenStream& item) {
  return render_failure([&] { return expand_class_marker(attr, item); });
}

TokenStream link_to_entry(const TokenStream& input) {
  try {
    return expand_link_to(input);
  } catch (const Diagnostic& d) {
    return render_link_to_error(d);
  }
}

}  // namespace support
