// Short text forms of the records that item conversion produces, for the conversion tests.
#pragma once

#include <string>

#include "support/ast/ast.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser::testing {

inline std::string describe(const ast::OperationKind& kind) {
  using K = ast::OperationKind;
  return syntax::visit(
      [](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Regular>) return "regular";
        if constexpr (std::is_same_v<T, K::RegularThis>) return "this";
        // A getter or setter without an explicit name prints empty parentheses, the same as one
        // whose name is an empty string.
        if constexpr (std::is_same_v<T, K::Getter>) return "getter(" + k.name.value_or("") + ")";
        if constexpr (std::is_same_v<T, K::Setter>) return "setter(" + k.name.value_or("") + ")";
        if constexpr (std::is_same_v<T, K::IndexingGetter>) return "indexing_getter";
        if constexpr (std::is_same_v<T, K::IndexingSetter>) return "indexing_setter";
        if constexpr (std::is_same_v<T, K::IndexingDeleter>) return "indexing_deleter";
      },
      kind.value);
}

// `name(args) -> ret` and the flags that differ from their defaults:
// each argument as `pat: ty` with `{js_name type? desc slice}` when it has attribute values.
inline std::string describe(const ast::Function& f) {
  std::string out = f.name + "(";
  for (size_t i = 0; i < f.arguments.size(); ++i) {
    const ast::FunctionArgumentData& a = f.arguments[i];
    out += (i ? ", " : "") + text(*a.pat_type.pat) + ": " + text(*a.pat_type.ty);
    std::string extra;
    if (a.js_name) extra += " name=" + *a.js_name;
    // The `?` for an optional argument hangs on the type override, so `optional` is not shown when
    // `js_type` is absent.
    if (a.js_type) extra += std::string(" type") + (a.optional ? "?" : "") + "=" + *a.js_type;
    if (a.desc) extra += " desc=" + *a.desc;
    if (a.slice_to_array) extra += " slice";
    // Each piece of `extra` begins with a space, and `substr(1)` drops the first: ` name=x slice`
    // becomes ` {name=x slice}`. An argument without attribute values gets no braces.
    if (!extra.empty()) out += " {" + extra.substr(1) + "}";
  }
  out += ")";
  if (f.ret) {
    out += " -> " + text(f.ret->ty);
    if (f.ret->js_type) out += " type=" + *f.ret->js_type;
    if (f.ret->desc) out += " desc=" + *f.ret->desc;
  }
  if (f.is_unsafe) out += " unsafe";
  if (f.is_async) out += " async";
  if (f.jspi) out += " jspi";
  // The two generate flags appear when they are off, the rest when they are on, so an ordinary
  // function prints just its signature.
  if (!f.generate_typescript) out += " no_ts";
  if (!f.generate_jsdoc) out += " no_jsdoc";
  if (f.variadic) out += " variadic";
  return out;
}

inline std::string describe(const ast::Export& e) {
  std::string out = e.rust_name.to_string() + " => " + describe(e.function);
  // A null operation means the export is a constructor, so it has neither a kind nor a static flag
  // to print.
  const ast::Operation* op = e.method_kind.operation();
  // Static is the unmarked case; `non-static` appears only when the operation says otherwise.
  out += op ? " kind=" + describe(op->kind) + (op->is_static ? "" : " non-static") : " constructor";
  if (e.start == ast::StartKind::Public) out += " start";
  if (e.start == ast::StartKind::Private) out += " start(private)";
  if (e.js_namespace) out += " ns=" + join(*e.js_namespace, ".");
  if (!e.comments.empty()) out += " docs=[" + join(e.comments, "|") + "]";
  // Class fields are reported as a bare marker without their values, enough to make the comparison
  // fail if a free function's export ever has one set.
  if (e.js_class || e.rust_class || e.receiver) out += " (class fields set)";
  return out;
}

}  // namespace parser::testing
