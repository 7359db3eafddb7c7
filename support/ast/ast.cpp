// Operations of the program model: export and link symbol names, property inference, module hashing.
#include "support/ast/ast.h"

#include <tuple>

#include "shared/naming.h"
#include "support/env.h"
#include "support/error/diagnostic.h"
#include "support/hash/hash.h"
#include "syntax/abort.h"

namespace ast {

ImportKind::ImportKind(const ImportKind& other) = default;
ImportKind::ImportKind(ImportKind&& other) noexcept = default;
ImportKind& ImportKind::operator=(const ImportKind& other) {
  // The copy is built in a temporary and then moved in, so a copy that throws leaves this object
  // unchanged.
  if (this != &other) *this = ImportKind(other);
  return *this;
}
ImportKind& ImportKind::operator=(ImportKind&& other) noexcept = default;
ImportKind::~ImportKind() = default;

syntax::Path bare_path(std::string_view name) { return syntax::Path::from_ident(Ident(name, Span::call_site())); }

bool use_ecmacore_futures() { return env::get(env::Var::UseEcmacore) != nullptr; }

std::string Function::infer_setter_property() const {
  constexpr std::string_view kPrefix = "set_";
  // "set_width" gives "width"; the bare "set_" passes the test too and gives the empty text.
  if (name.starts_with(kPrefix)) return name.substr(kPrefix.size());
  throw error::Diagnostic::span_error(name_span, "setters must start with `set_`, found: " + name);
}

std::string Export::export_name() const {
  // The class is lower-cased here, while the namespace parts added below go in unchanged. Class
  // "Foo", function "bar" and namespace {"a", "b"} make "a__b__foo_bar" before the hash is
  // applied.
  std::string name = js_class ? shared::struct_function_export_name(*js_class, function.name)
                              : shared::free_function_export_name(function.name);
  if (js_namespace) {
    // Written out rather than `shared::qualified_name`: an empty namespace still gives "__" first.
    std::string joined;
    // The separator stands only between parts; the one before the base name is added in the next
    // statement.
    for (size_t i = 0; i < js_namespace->size(); ++i) joined += (i ? "__" : "") + (*js_namespace)[i];
    name = joined + "__" + name;
  }
  return hash::crate_mangled_symbol(name);
}

Ident Export::rust_symbol() const {
  constexpr std::string_view kPrefix = "__korvex_generated";
  std::string text;
  text.reserve(kPrefix.size() + (js_class ? 1 + js_class->size() : 0) + 1 + function.name.size());
  text += kPrefix;
  if (js_class) {
    text += "_";
    // The class goes in as written, with neither case nor characters changed, which is why the
    // finished text has to be checked below.
    text += *js_class;
  }
  text += "_";
  for (char c : function.name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // Other characters are dropped, not turned into "_" as in the export name: class "Foo" and
    // function "get.x" give "__korvex_generated_Foo_getx".
    if (keep) text += c;
  }
  // The prefix and the filtered function name hold only letters, digits and "_", so a failure
  // comes from the class text.
  if (!syntax::is_valid_ident_text(text, /*raw=*/false)) {
    // Points at the class identifier when there is one, else at the function's name.
    const Span at = rust_class ? rust_class->span() : function.name_span;
    throw error::Diagnostic::span_error(at, "class name `" + js_class.value_or("") +
                                                "` cannot be part of a Rust identifier of a generated export");
  }
  // Checked above, and never `r#...`.
  return syntax::make_unchecked_ident(syntax::Symbol(text), /*raw=*/false, Span::call_site());
}

void ImportModule::hash(hash::SipHasher13& h) const {
  if (auto* named = syntax::get_if<Named>(&value)) {
    hash::ImportModuleKey::named(named->name).hash(h);
  } else if (auto* raw = syntax::get_if<RawNamed>(&value)) {
    hash::ImportModuleKey::raw_named(raw->name).hash(h);
  } else {
    // The other two alternatives are ruled out by now, so Inline is the one left.
    const Inline& inline_module = syntax::get<Inline>(value);
    hash::ImportModuleKey::inline_js(inline_module.index, inline_module.snippet).hash(h);
  }
}

std::string Program::link_function_name(size_t index) const {
  if (index >= linked_modules.size()) throw syntax::Abort("internal error: no linked module at this index");
  const ImportModule& module = linked_modules[index];
  std::string digits;
  if (auto* inline_module = syntax::get_if<ImportModule::Inline>(&module.value)) {
    // The index was stored in the module and refers to this program's list, so it is checked
    // separately from the argument.
    if (inline_module->index >= inline_js.size()) throw syntax::Abort("internal error: inline module out of range");
    const std::string& text = inline_js[inline_module->index];
    // Hashes the snippet's text and not its index, so moving a snippet within the list does not
    // change what is hashed. The leading 1 or 0 keeps inline modules apart from the others.
    digits = hash::ShortHash(std::tuple<int32_t, const std::string&>(1, text)).to_string();
  } else {
    digits = hash::ShortHash(std::tuple<int32_t, const ImportModule&>(0, module)).to_string();
  }
  return "__zorvex_link_" + digits;
}

}  // namespace ast
