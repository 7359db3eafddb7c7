// Exported structs. The attribute pass refuses user-declared parent wrappers and injects the parent
// field that `extends` asks for; the derive pass turns the struct and its exported fields into the
// `Struct` record that the struct glue and the metadata read.
#include "support/parser/struct_item.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/identifier.h"
#include "shared/naming.h"
#include "support/error/diagnostic.h"
#include "support/parser/attrs.h"
#include "support/parser/helpers.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace parser {

namespace {

using error::Diagnostic;
using FieldList = syntax::Punctuated<syntax::Field, syntax::Token<syntax::Tok::Comma>>;

// These texts are kept apart from the checks that throw them. The parent-related ones belong to
// two passes: `inject_parent_field` raises the errors about field names and tuple structs,
// `take_extends` and `convert_struct` the rest.
constexpr const char* kStructGenericsMessage = "structs with #[korvex] cannot have lifetime or type parameters currently";
constexpr const char* kParentNamedMessage =
    "struct with `#[korvex(extends = ...)]` cannot have a field named `parent`; the macro injects one";
constexpr const char* kTupleExtendsMessage =
    "tuple structs cannot use `#[korvex(extends = ...)]`; use a named-field struct";
constexpr const char* kExtendsTwiceMessage = "`extends` may only be specified once on an exported struct";
constexpr const char* kExtendsSelfMessage =
    "`extends = Self` (or naming the same struct) is not allowed; a class cannot inherit from itself";
constexpr const char* kClassWithoutExtendsMessage =
    "`extends_js_class` requires `extends = ...` to be set too (extends_js_class declares the parent's JS "
    "identity; extends declares the parent's Rust type)";
constexpr const char* kNamespaceWithoutExtendsMessage =
    "`extends_js_namespace` requires `extends = ...` to be set too (extends_js_namespace declares the parent's "
    "JS namespace; extends declares the parent's Rust type)";
constexpr const char* kParentCountMessage =
    "internal error: inconsistent Parent<T> field state; this should have been caught by inject_parent_field";

// The message for a parent wrapper that the user declared, whose type prints as `path`.
std::string declared_parent_message(const std::string& path, bool has_extends) {
  // The same declared field is wrong for two reasons. With `extends` it would duplicate the
  // injected one; without it the name is merely reserved, so the message shows how to qualify a
  // type of the user's own.
  if (has_extends) {
    return "do not declare a `" + path +
           "` field; the `#[korvex(extends = ...)]` macro injects `parent: korvex::Parent<...>` automatically";
  }
  return "`" + path +
         "` looks like `korvex::Parent<T>`, which is reserved for the `#[korvex(extends = ...)]` macro. If you "
         "intended a different `Parent` type, qualify it (e.g. `my_crate::tree::Parent`) so this check skips it.";
}

// The fields of a named or tuple struct; null for a unit struct.
FieldList* field_list(syntax::Fields& fields) {
  // The result points into `fields`, so callers can edit the list in place, and it is no longer
  // valid once the variant is given another alternative.
  if (auto* named = syntax::get_if<syntax::FieldsNamed>(&fields.value)) return &named->named;
  if (auto* unnamed = syntax::get_if<syntax::FieldsUnnamed>(&fields.value)) return &unnamed->unnamed;
  return nullptr;
}

// `Parent<...>` with exactly one type among its arguments (lifetimes and the like beside it are fine).
bool is_parent_segment(const syntax::PathSegment& segment) {
  // `Parent<Base>` and `Parent<'a, Base>` count as one type and match. Bare `Parent` has no
  // arguments and `Parent<A, B>` has two types, so neither does.
  if (!(segment.ident == "Parent")) return false;
  const auto* args = syntax::get_if<syntax::AngleBracketedGenericArguments>(&segment.arguments.value);
  if (!args) return false;
  size_t types = 0;
  for (const syntax::GenericArgument& arg : args->args) {
    if (syntax::holds_alternative<syntax::Box<syntax::Type>>(arg.value)) ++types;
  }
  return types == 1;
}

// The identifiers before the last segment, as written, are `prefix`.
bool prefix_is(const syntax::Path& path, std::initializer_list<std::string_view> prefix) {
  // The size test comes first and keeps the indexing below in range: an empty prefix needs exactly
  // one segment, `{"korvex"}` exactly two. A leading `::` is not looked at here; callers handle
  // it.
  if (path.segments.size() != prefix.size() + 1) return false;
  size_t i = 0;
  for (std::string_view name : prefix) {
    if (!(path.segments[i++].ident == name)) return false;
  }
  return true;
}

// The identifiers before the last segment, as written, and the leading `::` are those of `korvex`.
bool prefix_is_path(const syntax::Path& path, const syntax::Path& korvex) {
  // With `my::korvex` configured, `my::korvex::Parent<T>` matches: three segments against two plus
  // one, with equal names. `::my::korvex::Parent<T>` does not, because only one of the two starts
  // with `::`.
  if (path.leading_colon.has_value() != korvex.leading_colon.has_value()) return false;
  if (path.segments.size() != korvex.segments.size() + 1) return false;
  for (size_t i = 0; i < korvex.segments.size(); ++i) {
    if (!(path.segments[i].ident == korvex.segments[i].ident)) return false;
  }
  return true;
}

// The single plain identifier `extends` names the struct itself (`S`, `Self`).
bool names_itself(const syntax::Path& extends, const syntax::Ident& struct_ident) {
  // `get_ident` gives null for a path of several segments, so only a bare name is compared.
  const syntax::Ident* ident = extends.get_ident();
  return ident && (ident->text() == struct_ident.text() || *ident == "Self");
}

// The path of the one `extends` argument, marked used; the argument twice or naming the struct fails
// at its keyword.
std::optional<syntax::Path> take_extends(const KorvexAttrs& attrs, const syntax::Ident& struct_ident) {
  // Doubles as the flag for the repeat check: it is set after the first `extends`, so a second one
  // fails whatever it names, even the struct itself.
  std::optional<syntax::Path> extends;
  for (const KorvexAttrs::Entry& entry : attrs.attrs) {
    if (entry.attr.keyword != Keyword::Extends) continue;
    if (extends) throw Diagnostic::span_error(entry.attr.span, kExtendsTwiceMessage);
    const auto& path = syntax::get<syntax::Path>(entry.attr.value);
    if (names_itself(path, struct_ident)) throw Diagnostic::span_error(entry.attr.span, kExtendsSelfMessage);
    extends = path;
    // Marked by hand because the loop reads the entry directly; otherwise `check_used` would treat
    // the argument as unused.
    entry.used = true;
  }
  return extends;
}

// What every exported field of one struct shares.
struct FieldContext {
  // The first three members are references to values owned by `convert_struct`, so a context must
  // not outlive that call's locals.
  const syntax::Ident& struct_ident;
  const std::string& qualified_name;
  const syntax::Path& korvex;
  // The fallback for fields that carry no `getter_with_clone` of their own.
  std::optional<syntax::Span> getter_with_clone;  // the struct's own
};

// The record of one exported field; `at` is its position among all fields.
ast::StructField exported_field(const syntax::Field& field, uint32_t at, const KorvexAttrs& attrs, bool is_parent,
                                const FieldContext& ctx) {
  // A tuple field has no identifier and is addressed by position. In `struct S(u8, pub u16)` the
  // second field gets index 1 and the script name "1", even though it is the only one exported.
  syntax::Member member = field.ident ? syntax::Member{*field.ident}
                                       : syntax::Member{syntax::Index{.index = at, .span = syntax::Span::call_site()}};
  std::string js_name = field.ident ? std::string(field.ident->text()) : std::to_string(at);
  // Overrides the default before the accessor names are built, so a renamed field has its script
  // name in both the getter and the setter symbol.
  if (auto given = attrs.js_name()) js_name = std::string(given->first);
  const syntax::Span call_site = syntax::Span::call_site();
  // The field's own span wins over the struct's, so later errors can point at the nearer
  // attribute.
  const std::optional<syntax::Span> own_clone = attrs.getter_with_clone();
  return ast::StructField{
      .rust_name = std::move(member),
      .js_name = js_name,
      .struct_name = ctx.struct_ident,
      .ty = *field.ty,
      .getter = syntax::format_ident(call_site, "{}", shared::struct_field_get(ctx.qualified_name, js_name)),
      .setter = syntax::format_ident(call_site, "{}", shared::struct_field_set(ctx.qualified_name, js_name)),
      .comments = extract_doc_comments(field.attrs),
      .korvex = ctx.korvex,
      .getter_with_clone = own_clone ? own_clone : ctx.getter_with_clone,
      .readonly = attrs.readonly().has_value(),
      .generate_typescript = !attrs.skip_typescript(),
      .generate_jsdoc = !attrs.skip_jsdoc(),
      .is_parent_field = is_parent,
  };
}

}  // namespace

// Gives null for types that are not paths, such as references or tuples. The pointer leads into
// the field's type and stays valid only while that type is unchanged.
const syntax::Path* field_type_path(const syntax::Field& field) {
  const auto* type_path = syntax::get_if<syntax::TypePath>(&get_ty(*field.ty).value);
  return type_path ? &type_path->path : nullptr;
}

// Type arguments are left out: `::korvex::Parent<Base>` prints as `::korvex::Parent`. Null is
// accepted, so the result of `field_type_path` can be passed straight in.
std::string path_to_string(const syntax::Path* path) {
  if (!path) return "<unknown>";
  std::string out = path->leading_colon ? "::" : "";
  bool first = true;
  for (const syntax::PathSegment& segment : path->segments) {
    if (!first) out += "::";
    first = false;
    out += segment.ident.to_string();
  }
  return out;
}

// Judges by spelling alone, since no name resolution is available on tokens. `Parent<T>`,
// `korvex::Parent<T>` and `crate::Parent<T>` match, and `my_crate::tree::Parent<T>` does not.
bool is_parent_wrapper_type(const syntax::Field& field) {
  const syntax::Path* path = field_type_path(field);
  if (!path || path->segments.empty() || !is_parent_segment(path->segments.back())) return false;
  // After a leading `::` only the `korvex` spelling counts; `::Parent<T>` and `::crate::Parent<T>`
  // are not matched.
  if (path->leading_colon) return prefix_is(*path, {"korvex"});
  return prefix_is(*path, {}) || prefix_is(*path, {"korvex"}) || prefix_is(*path, {"crate"});
}

// Adds the configured crate path to the fixed spellings. Both passes use this overload with their
// own `korvex`, so the injected field is recognised later only if the two paths agree or the
// spelling is one of the fixed ones.
bool is_parent_wrapper_type(const syntax::Field& field, const syntax::Path& korvex) {
  if (is_parent_wrapper_type(field)) return true;
  const syntax::Path* path = field_type_path(field);
  return path && !path->segments.empty() && is_parent_segment(path->segments.back()) && prefix_is_path(*path, korvex);
}

void inject_parent_field(syntax::ItemStruct& item, const std::optional<syntax::Path>& extends,
                         const syntax::Path& korvex) {
  // Runs for every struct, before `extends` is considered, so a declared wrapper is refused even
  // where nothing would be injected. It must also come before the injection, or the new field
  // would be caught itself.
  FieldList* fields = field_list(item.fields);
  if (fields) {
    for (const syntax::Field& field : *fields) {
      if (!is_parent_wrapper_type(field, korvex)) continue;
      const std::string path = path_to_string(field_type_path(field));
      throw Diagnostic::spanned_error(*field.ty, declared_parent_message(path, /*has_extends=*/extends.has_value()));
    }
  }
  if (!extends) return;

  // Null for tuple and unit structs; those two cases are told apart further down.
  auto* named = syntax::get_if<syntax::FieldsNamed>(&item.fields.value);
  if (named) {
    for (const syntax::Field& field : named->named) {
      // Covers a field called `parent` of any type. The loop above has already refused those whose
      // type is the wrapper, with a different message.
      if (field.ident && field.ident->text() == "parent") throw Diagnostic::spanned_error(*field.ident, kParentNamedMessage);
    }
  }
  // Parsing quoted tokens gives a field like `parent: korvex::Parent<Base>`, with the user's
  // `extends` path inserted as written. It has no `pub`, which `convert_struct` allows for.
  syntax::Field parent = syntax::parse_all_with(
      syntax::quote("parent: #korvex::Parent<#extends>", {{"korvex", korvex}, {"extends", *extends}}),
      syntax::Field::parse_named);

  if (syntax::holds_alternative<syntax::FieldsUnnamed>(item.fields.value)) {
    throw Diagnostic::spanned_error(item.ident, kTupleExtendsMessage);
  }
  // The new list starts with the parent, so in the derive pass the injected field has position 0
  // and the user's fields move up by one.
  FieldList with_parent;
  with_parent.push_value(std::move(parent));
  if (!named) {
    // A unit struct becomes `struct S { parent: ... }`: braces instead of the `;`.
    item.fields.value = syntax::FieldsNamed{.brace = syntax::Brace{}, .named = std::move(with_parent)};
    item.semi_token.reset();
    return;
  }
  // The user's fields keep their separators; one new comma follows the parent field.
  FieldList& old = named->named;
  // For `{ a: A, b: B, }` the result is parent, new comma, `a`, first old comma, `b`, trailing
  // comma. Separator `i - 1` is the one that stood before field `i`. A struct with empty braces
  // skips the loop and ends with the parent alone.
  for (size_t i = 0; i < old.size(); ++i) {
    with_parent.push_punct(i == 0 ? syntax::Token<syntax::Tok::Comma>() : old.puncts()[i - 1]);
    with_parent.push_value(std::move(old[i]));
  }
  if (old.trailing_punct()) with_parent.push_punct(old.puncts().back());
  // Last, because the loop moves values out of `old` and the line above still reads its
  // separators.
  old = std::move(with_parent);
}

// Reads the struct's arguments first, then each field, checks the parent count, and builds the
// record. It expects a struct that has already been through `inject_parent_field`: with `extends`
// set but no parent field, it fails.
ast::Struct convert_struct(syntax::ItemStruct& item, const ast::Program& program) {
  if (!item.generics.params.empty()) throw Diagnostic::spanned_error(item.generics, kStructGenericsMessage);
  KorvexAttrs attrs = KorvexAttrs::find(item.attrs);
  // The path that the attribute pass wrote into the injected field; the records name it too.
  const syntax::Path* configured = attrs.korvex();
  // `korvex` is a reference and may lead into `attrs`. It is copied into the fields and the record
  // before `attrs` is moved away at the end.
  const syntax::Path& korvex = configured ? *configured : program.korvex;

  std::optional<syntax::Path> extends = take_extends(attrs, item.ident);
  std::optional<std::string> extends_js_class;
  // Kept apart from `extends_js_class`, which may also hold a derived name. `extends =
  // base::Animal` alone gives the class `Animal`; an explicit argument replaces that.
  const auto given_class = attrs.extends_js_class();
  if (given_class) {
    extends_js_class = std::string(given_class->first);
  } else if (extends && !extends->segments.empty()) {
    extends_js_class = std::string(extends->segments.back().ident.text());
  }
  std::optional<ast::Strings> extends_js_namespace;
  if (auto ns = attrs.extends_js_namespace()) extends_js_namespace = std::move(ns->first.segments);
  // Tests the explicit argument only; the derived name exists only when `extends` does.
  if (given_class && !extends) throw Diagnostic::spanned_error(item.ident, kClassWithoutExtendsMessage);
  if (extends_js_namespace && !extends) throw Diagnostic::spanned_error(item.ident, kNamespaceWithoutExtendsMessage);

  auto js_name_arg = attrs.js_name_no_symbol("structs with #[korvex]");
  std::string js_name = js_name_arg ? std::string(js_name_arg->first) : std::string(item.ident.text());
  // `default` is a reserved word too, but it is let through because a module can export under that
  // name. The test uses the final script name, so a rename can cause the error or avoid it.
  if (js_name != "default" && shared::identifier::is_js_keyword(js_name)) {
    throw Diagnostic::spanned_error(item.ident, "struct cannot use the JS keyword `" + js_name + "` as its name");
  }
  const bool is_inspectable = attrs.inspectable().has_value();
  std::optional<ast::Strings> js_namespace;
  if (auto ns = attrs.js_namespace()) js_namespace = std::move(ns->first.segments);
  // Computed before `js_namespace` and `js_name` are moved into the record. The accessor names of
  // all exported fields are built from it.
  std::string qualified_name = shared::qualified_name(js_namespace, js_name);
  // Holds `qualified_name` by reference, so that string may be moved into the record only after
  // the last field has been converted.
  const FieldContext ctx{item.ident, qualified_name, korvex, attrs.getter_with_clone()};

  std::vector<ast::StructField> fields;
  size_t parents = 0;
  if (FieldList* list = field_list(item.fields)) {
    // `i` counts skipped fields as well, because a tuple field must keep its real position in the
    // struct.
    for (size_t i = 0; i < list->size(); ++i) {
      syntax::Field& field = (*list)[i];
      KorvexAttrs field_attrs = KorvexAttrs::find(field.attrs);
      const bool is_parent = is_parent_wrapper_type(field, korvex);
      if (is_parent) ++parents;
      // The injected parent field has no `pub` and cannot be skipped; other fields need plain `pub`.
      const bool is_pub = syntax::holds_alternative<syntax::Token<syntax::Tok::Pub>>(field.vis.value);
      // For a named struct with `pub a`, `b` and `#[korvex(skip)] pub c`, only `a` gets a record.
      // `pub(crate)` is not plain `pub` and is left out too.
      if ((!is_pub && !is_parent) || (field_attrs.skip() && !is_parent)) {
        // A field that is not exported still has its arguments checked, so a misplaced one is
        // reported instead of being dropped silently.
        KorvexAttrs::check_used(std::move(field_attrs));
        continue;
      }
      fields.push_back(exported_field(field, static_cast<uint32_t>(i), field_attrs, is_parent, ctx));
      KorvexAttrs::check_used(std::move(field_attrs));
    }
  }
  // Exactly one parent with `extends`, none without. This stops a struct whose fields do not match
  // its arguments, for example one with `extends` that the attribute pass never rewrote, before
  // glue is built from it.
  if (parents != (extends ? 1u : 0u)) throw Diagnostic::spanned_error(item.ident, kParentCountMessage);

  ast::Struct record{
      .rust_name = item.ident,
      .js_name = std::move(js_name),
      .qualified_name = std::move(qualified_name),
      .fields = std::move(fields),
      .comments = extract_doc_comments(item.attrs),
      .js_namespace = std::move(js_namespace),
      .extends = std::move(extends),
      .extends_js_class = std::move(extends_js_class),
      .extends_js_namespace = std::move(extends_js_namespace),
      .korvex = korvex,
      .is_inspectable = is_inspectable,
      .generate_typescript = !attrs.skip_typescript(),
      .is_private = attrs.private_().has_value(),
  };
  // Only now have all accessors been read, `skip_typescript` and `private_` in the record above
  // being the last, so whatever is still unmarked is truly unused.
  KorvexAttrs::check_used(std::move(attrs));
  return record;
}

}  // namespace parser
