// Short text forms of the import records that extern-block conversion produces, and the conversion of
// one block as the attribute driver runs it, for the import conversion tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/ast/ast.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_describe.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser::testing {

inline std::string describe(const ast::ImportModule& m) {
  if (const auto* named = syntax::get_if<ast::ImportModule::Named>(&m.value)) return "module=" + named->name;
  if (const auto* raw = syntax::get_if<ast::ImportModule::RawNamed>(&m.value)) return "raw_module=" + raw->name;
  return "inline_js#" + std::to_string(syntax::get<ast::ImportModule::Inline>(m.value).index);
}

inline std::string describe(const ast::ImportFunction& f) {
  std::string out = "fn " + f.rust_name.to_string() + " => " + describe(f.function);
  if (const ast::ImportFunctionKind::Method* m = f.kind.method()) {
    out += " class=" + m->class_ + " ty=" + text(m->ty);
    const ast::Operation* op = m->kind.operation();
    out += op ? " op=" + describe(op->kind) + (op->is_static ? " static" : "") : " constructor";
  }
  if (f.js_ret) out += " js_ret=" + text(*f.js_ret);
  if (!f.doc_comment.empty()) out += " doc=[" + f.doc_comment + "]";
  if (!f.generics.params.empty()) out += " generics=" + text(f.generics);
  if (f.catch_) out += " catch";
  if (!f.structural) out += " final";
  if (f.assert_no_shim) out += " assert_no_shim";
  if (f.suspending) out += " suspending";
  if (f.experimental_generic_mono) out += " mono";
  return out;
}

inline std::string describe(const ast::ImportStatic& s) {
  std::string out = "static " + s.rust_name.to_string() + ": " + text(s.ty) + " js=" + s.js_name;
  if (s.thread_local_) out += s.thread_local_ == ast::ThreadLocalKind::V1 ? " thread_local" : " thread_local_v2";
  return out;
}

inline std::string describe(const ast::ImportString& s) {
  return "string " + s.rust_name.to_string() + ": " + text(s.ty) + " = [" + s.string + "]" +
         (s.thread_local_ == ast::ThreadLocalKind::V1 ? " thread_local" : " thread_local_v2");
}

inline std::string describe(const ast::ImportType& t) {
  std::string out = "type " + t.rust_name.to_string() + " js=" + t.js_name;
  if (!t.generics.params.empty()) out += " generics=" + text(t.generics);
  if (t.typescript_type) out += " ts=" + *t.typescript_type;
  if (t.is_type_of) out += " is_type_of=" + text(*t.is_type_of);
  for (const syntax::Path& p : t.extends) out += " extends=" + text(p);
  for (const syntax::Ident& v : t.vendor_prefixes) out += " vendor=" + v.to_string();
  if (!t.attrs.empty()) out += " attrs=" + std::to_string(t.attrs.size());
  if (t.no_deref) out += " no_deref";
  if (t.no_upcast) out += " no_upcast";
  if (t.no_promising) out += " no_promising";
  if (t.no_into_js_generic) out += " no_into_js_generic";
  return out;
}

// The record, then its module, namespace and reexport when given. String enums and dynamic unions
// never come out of an extern block.
inline std::string describe(const ast::Import& import) {
  std::string out = syntax::visit(
      [](const auto& record) -> std::string {
        using T = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<T, ast::StringEnum> || std::is_same_v<T, ast::DynamicUnion>) {
          return "enum!";
        } else {
          return describe(record);
        }
      },
      import.kind.value);
  if (import.module) out += " | " + describe(*import.module);
  if (import.js_namespace) out += " | ns=" + join(*import.js_namespace, ".");
  if (import.reexport) out += " | reexport" + (*import.reexport ? "=" + **import.reexport : "");
  return out;
}

// The generated symbol of an import: the function or static shim, the string shim or the
// instance-check shim of a type.
inline std::string shim(const ast::Import& import) {
  return syntax::visit(
      [](const auto& record) -> std::string {
        using T = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<T, ast::ImportType>) {
          return record.instanceof_shim;
        } else if constexpr (std::is_same_v<T, ast::StringEnum> || std::is_same_v<T, ast::DynamicUnion>) {
          return "";
        } else {
          return record.shim.to_string();
        }
      },
      import.kind.value);
}

// Converts `block` under `#[korvex(args)]` as the attribute driver does: the imports, "; " between
// them, then " | unused: ..." when arguments went unread; or "error: ..." with each message and span.
inline std::string imports(const char* args, std::string_view block) {
  return run_at([&] {
    Converted c = convert(args, block);
    std::string out;
    for (const ast::Import& import : c.program.imports) out += (out.empty() ? "" : "; ") + describe(import);
    if (!c.unused.empty()) out += " | unused: " + c.unused;
    return out;
  });
}

// One block under the macro's arguments, and what `imports` gives for it.
struct Case {
  const char* args;
  const char* block;
  std::string expected;
};

template <size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(imports(c.args, c.block), c.expected) << c.args << " " << c.block;
}

// The shims of the imports that `block` converts to, in order.
inline std::vector<std::string> shims(const char* args, std::string_view block) {
  std::vector<std::string> out;
  for (const ast::Import& import : convert(args, block).program.imports) out.push_back(shim(import));
  return out;
}

// Sets the package `demo` 1.0.0 for the crate hash that every shim name mixes in.
class ImportTest : public ::testing::Test {
 protected:
  ImportTest() { env_.demo_package(); }

 private:
  support::testing::CrateEnv env_;
};

}  // namespace parser::testing
