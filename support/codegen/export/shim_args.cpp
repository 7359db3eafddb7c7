// Helpers of the export shim: nested-type unwrapping, method-kind checks, shim attributes, argument
// descriptions and the declared return type.
#include "support/codegen/export/shim_args.h"

#include <utility>

#include "support/codegen/respan.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Attribute;
using syntax::TokenStream;
using syntax::Type;

// Peels one layer per round, so a group around a parenthesis around `&T` takes two rounds and
// gives the `&T` node. The result is a reference into `ty`, not a copy, and must not outlive it.
const Type& unwrap_nested_types(const Type& ty) {
  const Type* current = &ty;
  while (true) {
    if (const auto* group = syntax::get_if<syntax::TypeGroup>(&current->value)) {
      current = group->elem.get();
    } else if (const auto* paren = syntax::get_if<syntax::TypeParen>(&current->value)) {
      current = paren->elem.get();
    } else {
      return *current;
    }
  }
}

std::optional<TokenStream> method_kind_check(const ast::Export& export_) {
  if (!export_.rust_class) return std::nullopt;
  // Stays null for a method kind without a marker, such as an ordinary method, and the function
  // then returns none.
  const char* check = nullptr;
  if (export_.method_kind.is_constructor()) {
    check = "CheckSupportsConstructor";
  } else if (const ast::Operation* op = export_.method_kind.operation()) {
    const auto& kind = op->kind.value;
    const bool property = syntax::holds_alternative<ast::OperationKind::Getter>(kind) ||
                          syntax::holds_alternative<ast::OperationKind::Setter>(kind);
    if (property) check = op->is_static ? "CheckSupportsStaticProperty" : "CheckSupportsInstanceProperty";
  }
  if (!check) return std::nullopt;
  const syntax::Ident marker(check, syntax::Span::call_site());
  return syntax::quote("let _: #kx::__rt::marker::#marker<#class>;",
                       {{"kx", export_.korvex}, {"marker", marker}, {"class", *export_.rust_class}});
}

// The span is what matters here: a failing trait check is reported where its tokens point, so they
// are moved onto the method's name before being stored.
void push_respanned_check(const ast::Export& export_, std::vector<TokenStream>& checks, TokenStream check) {
  checks.push_back(respan(std::move(check), export_.rust_name));
}

namespace {

// The arguments of `cfg_attr(pred, a, b, …)` without the attributes `track_caller`, at any depth of
// nested `cfg_attr`; none when no attribute is left to apply.
std::optional<TokenStream> cfg_attr_without_track_caller(const TokenStream& args) {
  // Starts with one empty part so that `parts.back()` is valid before the first comma. Commas
  // inside parentheses belong to a group, which is a single tree, so `all(a, b), inline` splits
  // into two parts.
  std::vector<TokenStream> parts(1);
  for (const syntax::TokenTree& tree : args) {
    if (tree.is_punct(',')) {
      parts.emplace_back();
    } else {
      parts.back().push(tree);
    }
  }
  if (parts.back().empty()) parts.pop_back();  // a trailing comma
  if (parts.size() < 2) return args;           // malformed: the compiler reports it as written
  // The first part is the predicate, which is copied as it stands; the filter below looks at the
  // attributes after it.
  TokenStream out = parts[0];
  bool kept = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    TokenStream part = parts[i];
    if (part.size() == 1 && part[0].is_ident("track_caller")) continue;
    if (part.size() == 2 && part[0].is_ident("cfg_attr") && part[1].as_group() &&
        part[1].group().delimiter() == syntax::Delimiter::Parenthesis) {
      // A nested list is filtered by the same rules and dropped when nothing is left in it: `a,
      // cfg_attr(b, track_caller), inline` becomes `a, inline`.
      std::optional<TokenStream> inner = cfg_attr_without_track_caller(part[1].group().stream());
      if (!inner) continue;
      part = TokenStream{part[0], syntax::Group(syntax::Delimiter::Parenthesis, std::move(*inner), part[1].span())};
    }
    // The comma goes in front of each kept attribute, so dropping one leaves neither a doubled nor
    // a trailing comma.
    out.push(syntax::Punct(',', syntax::Spacing::Alone));
    out.extend(part);
    kept = true;
  }
  // A predicate alone is not a valid `cfg_attr`, so `cfg_attr(a, track_caller)` disappears as a
  // whole.
  if (!kept) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Attribute> shim_attribute(const Attribute& attr) {
  if (attr.path().is_ident("track_caller")) return std::nullopt;
  Attribute copy = attr;
  if (auto* list = syntax::get_if<syntax::MetaList>(&copy.meta.value); list && list->path.is_ident("cfg_attr")) {
    std::optional<TokenStream> args = cfg_attr_without_track_caller(list->tokens);
    if (!args) return std::nullopt;
    list->tokens = std::move(*args);
    return copy;
  }
  // An `expect` whose lint does not fire causes a warning of its own, and the lint need not fire
  // on generated code; `allow` silences it without that demand.
  if (auto* list = syntax::get_if<syntax::MetaList>(&copy.meta.value); list && list->path.is_ident("expect")) {
    list->path = syntax::Path::from_ident(syntax::Ident("allow", syntax::Span::call_site()));
  }
  return copy;
}

std::vector<Attribute> shim_attributes(const std::vector<Attribute>& attrs) {
  std::vector<Attribute> out;
  out.reserve(attrs.size());
  for (const Attribute& attr : attrs) {
    if (auto copy = shim_attribute(attr)) out.push_back(std::move(*copy));
  }
  return out;
}

void describe_argument(const ast::Function& function, const Type& ty, TokenStream& out) {
  if (function.is_async) {
    const auto* ref = syntax::get_if<syntax::TypeReference>(&ty.value);
    if (ref && !ref->mutability) {
      // `LONGREF` already stands for the reference, so the description that follows is that of the
      // referent. `&mut T` and by-value types take the general path below.
      syntax::quote_into(out, "inform(LONGREF); <#ty as WasmDescribe>::describe();", {{"ty", *ref->elem}});
      return;
    }
  }
  syntax::quote_into(out, "<#ty as WasmDescribe>::describe();", {{"ty", ty}});
}

const Type& declared_return_type(const ast::FunctionReturnData& ret) { return ret.ty; }

}  // namespace codegen
