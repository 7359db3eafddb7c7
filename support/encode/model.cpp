// Model-to-metadata conversion: one converter per record, the reading of local script files and
// `encode::encode`, which converts a program and encodes the result.
#include "support/encode/model.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "shared/utf8.h"
#include "support/error/diagnostic.h"
#include "syntax/abort.h"
#include "syntax/quote.h"

namespace encode {
namespace {

// The views borrow the strings of the syntax tree, so the program must stay alive and unchanged
// until the records have been encoded.
std::vector<std::string_view> views(const ast::Strings& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

// An absent list stays distinct from an empty one: by the `Encode` rules the first is written as
// 00, the second as 01 00.
std::optional<std::vector<std::string_view>> views(const std::optional<ast::Strings>& texts) {
  if (!texts) return std::nullopt;
  return views(*texts);
}

// The result points into the string inside `text`, so the argument must be an object that outlives
// the record, not a temporary.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// A path as the compiler's messages show it: invalid UTF-8 bytes become U+FFFD.
std::string display(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) {
    const shared::utf8::Decoded d = shared::utf8::decode(bytes, pos);
    // Valid sequences are copied byte for byte from the path; only the invalid ones are replaced.
    if (d.valid) {
      out.append(bytes, pos, d.len);
    } else {
      shared::utf8::append(out, shared::utf8::kReplacement);
    }
    // The step is at least one byte, so the loop ends even if a decode reports length 0.
    pos += d.len == 0 ? 1 : d.len;
  }
  return out;
}

// The system's text for an error number, as the compiler's standard library shows it.
std::string os_error_text(int err) {
  // On Linux, error 2 gives "No such file or directory (os error 2)".
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

// The whole file as UTF-8 text, or the reason it cannot be had.
struct ReadResult {
  std::string text;
  // When this is set, `text` is empty and must not be used as the file's contents.
  std::optional<std::string> error;
};

ReadResult read_utf8_file(const std::filesystem::path& path) {
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The system takes a name up to its first NUL, so such a name would open another file; no file
  // can have it. The reason is worded as the compiler's standard library words it.
  if (path.native().find('\0') != std::filesystem::path::string_type::npos) {
    return {{}, "file name contained an unexpected NUL byte"};
  }
  // Cleared first, so that a failed open does not report a number left over from an earlier call.
  errno = 0;
  // The pointer closes the file on each return path below; for a failed open it is null and the
  // deleter is not run.
  std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {{}, os_error_text(errno)};
  ReadResult result;
  char buffer[1 << 16];
  for (;;) {
    errno = 0;
    // A full buffer means that there may be more, so the loop reads again. A short count means the
    // end or an error, which `ferror` tells apart. A file of exactly 65536 bytes takes two reads,
    // the second of which returns 0.
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    result.text.append(buffer, n);
    if (n == sizeof buffer) continue;
    // `errno` was cleared before this read, so a non-zero value belongs to it. If the stream
    // reports an error but left no number, `EIO` stands in, so that the message never speaks of
    // error 0.
    if (std::ferror(file.get())) return {{}, os_error_text(errno != 0 ? errno : EIO)};
    break;
  }
  // The check waits for the whole text because a multi-byte character may be split between two
  // buffers.
  if (!shared::utf8::is_valid(result.text)) return {{}, "stream did not contain valid UTF-8"};
  return result;
}

// Turns one entry of the file table into a metadata record. The texts are copied into the interner
// because `read` dies with this call while the record lives on until encoding. A failed read is
// reported at the specifier that first named the file.
LocalModule read_local_module(const LocalFile& file, Interner& intern) {
  ReadResult read = read_utf8_file(file.path);
  if (read.error) {
    throw error::Diagnostic::span_error(file.definition,
                                        "failed to read file `" + display(file.path) + "`: " + *read.error);
  }
  return LocalModule{
      .identifier = intern.intern_str(file.new_identifier),
      .contents = intern.intern_str(read.text),
      .linked_module = file.linked_module,
  };
}

// The name under which an argument is shown: its `js_name`, the identifier of a plain identifier
// pattern (`x`, `mut x`, `ref x`) without `r#`, else "arg" and its position.
std::string argument_name(const ast::FunctionArgumentData& argument, size_t index) {
  // An explicit name wins over the pattern. The fallback counts from zero: a tuple pattern in
  // second place, without a `js_name`, is shown as `arg1`.
  if (argument.js_name) return *argument.js_name;
  if (const auto* ident = syntax::get_if<syntax::PatIdent>(&argument.pat_type.pat->value)) {
    return std::string(ident->ident.text());
  }
  return "arg" + std::to_string(index);
}

// The function is needed only for getters and setters that give no property name of their own,
// whose name is then inferred from it. The chosen name is copied into the interner, so the record
// does not depend on how long the source text lives.
OperationKind shared_operation_kind(const ast::Function& function, const ast::OperationKind& kind, Interner& intern) {
  using K = ast::OperationKind;
  return syntax::visit(
      [&](const auto& k) -> OperationKind {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Regular>) {
          return {OperationKind::Regular{}};
        } else if constexpr (std::is_same_v<T, K::RegularThis>) {
          return {OperationKind::RegularThis{}};
        } else if constexpr (std::is_same_v<T, K::Getter>) {
          return {OperationKind::Getter{intern.intern_str(k.name ? *k.name : function.infer_getter_property())}};
        } else if constexpr (std::is_same_v<T, K::Setter>) {
          return {OperationKind::Setter{intern.intern_str(k.name ? *k.name : function.infer_setter_property())}};
        } else if constexpr (std::is_same_v<T, K::IndexingGetter>) {
          return {OperationKind::IndexingGetter{}};
        } else if constexpr (std::is_same_v<T, K::IndexingSetter>) {
          return {OperationKind::IndexingSetter{}};
        } else {
          // A new operation kind without a branch of its own stops the build here instead of being
          // taken for a deleter.
          static_assert(std::is_same_v<T, K::IndexingDeleter>);
          return {OperationKind::IndexingDeleter{}};
        }
      },
      kind.value);
}

StartKind shared_start(ast::StartKind start) {
  // There is no `default` label, so a compiler can warn when an enumerator is added but not
  // handled. The return after the switch covers values outside the enumeration.
  switch (start) {
    case ast::StartKind::None: return StartKind::None;
    case ast::StartKind::Public: return StartKind::Public;
    case ast::StartKind::Private: return StartKind::Private;
  }
  return StartKind::None;
}

// The name that a bare `reexport` stands for: the script-side name of the imported item.
std::string reexport_name(const ast::ImportKind& kind) {
  // For a function the script-side name sits in the nested `function` record; statics and types
  // carry it directly as `js_name`.
  if (const auto* f = syntax::get_if<ast::ImportFunction>(&kind.value)) return f->function.name;
  if (const auto* s = syntax::get_if<ast::ImportStatic>(&kind.value)) return s->js_name;
  if (const auto* t = syntax::get_if<ast::ImportType>(&kind.value)) return t->js_name;
  // Only a static string can still carry a bare `reexport` here; it has no script-side name.
  if (const auto* s = syntax::get_if<ast::ImportString>(&kind.value)) {
    throw error::Diagnostic::span_error(s->rust_name.span(),
                                        "`reexport` on a static string needs a name: `reexport = \"name\"`");
  }
  // String enums and dynamic unions end here. No span is at hand, so the message carries no source
  // position.
  throw error::Diagnostic::error("`reexport` is supported only on imported types, functions and statics");
}

}  // namespace

// The records in `shared` hold views into both `program` and `intern`, so the interner is declared
// first and outlives them. The encoder copies the bytes it is given, which is why the chunks can
// be returned after the interner is gone.
EncodeResult encode(const ast::Program& program) {
  Encoder encoder;
  Interner intern;
  const Program shared = shared_program(program, intern);
  shared.encode(encoder);
  EncodeResult result;
  result.custom_section = std::move(encoder).finish();
  // The table now holds the local files of imports and linked modules alike, each specifier once,
  // in the order of first resolution.
  for (const LocalFile& file : intern.files()) result.included_files.push_back(file.path);
  return result;
}

// The order of steps matters. Converting imports and linked modules fills the interner's file
// table and may set its `package.json` flag, and both are read further down, so those conversions
// must stay ahead of the local modules and the package path. Lists keep the program's order.
Program shared_program(const ast::Program& program, Interner& intern) {
  Program out;
  for (const ast::Export& e : program.exports) out.exports.push_back(shared_export(e, intern));
  for (const ast::Struct& s : program.structs) out.structs.push_back(shared_struct(s, intern));
  for (const ast::Enum& e : program.enums) out.enums.push_back(shared_enum(e, intern));
  for (const ast::Import& i : program.imports) out.imports.push_back(shared_import(i, intern));
  for (const ast::LitOrExpr& section : program.typescript_custom_sections) {
    out.typescript_custom_sections.push_back(shared_lit_or_expr(section, intern));
  }
  // The position goes into the link function's name, so this loop needs the index. Linked modules
  // come after the imports: a file already named by an import is found in the table and keeps
  // `linked_module` false.
  for (size_t i = 0; i < program.linked_modules.size(); ++i) {
    const std::string name = program.link_function_name(i);
    out.linked_modules.push_back(shared_linked_module(name, program.linked_modules[i], intern));
  }
  // Every local file named anywhere is in the table by now.
  for (const LocalFile& file : intern.files()) out.local_modules.push_back(read_local_module(file, intern));
  for (const std::string& js : program.inline_js) out.inline_js.push_back(intern.intern_str(js));
  out.unique_crate_identifier = intern.intern_str(intern.unique_crate_identifier());
  // In this conversion the flag is set only while a `Named` module is being resolved. A program
  // without one records no `package.json`, even if the file exists.
  if (intern.has_package_json()) {
    const std::filesystem::path path = intern.root() / "package.json";
    // The manifest directory is taken as raw bytes, so the joined path may not be UTF-8, while the
    // metadata stores it as text.
    if (!shared::utf8::is_valid(path.native())) {
      throw error::Diagnostic::error("the path of `package.json` is not valid UTF-8: `" + display(path) + "`");
    }
    // `path` is local to this block, so its text is copied into the interner.
    out.package_json = intern.intern_str(path.native());
  }
  return out;
}

Export shared_export(const ast::Export& export_, Interner& intern) {
  Export out;
  out.method_kind = from_ast_method_kind(export_.function, export_.method_kind, intern);
  // True only for a receiver taken by value; borrowed receivers and functions without one give
  // false.
  out.consumed = export_.receiver == ast::SelfKind::ByValue;
  out.js_class = view(export_.js_class);
  out.comments = views(export_.comments);
  out.function = shared_function(export_.function, intern);
  out.js_namespace = views(export_.js_namespace);
  out.start = shared_start(export_.start);
  return out;
}

// Serves exports and imported methods alike. A kind without an operation is a constructor.
// Otherwise the static flag is copied, and `function` is passed on so that an unnamed getter or
// setter can be given its inferred property name.
MethodKind from_ast_method_kind(const ast::Function& function, const ast::MethodKind& kind, Interner& intern) {
  const ast::Operation* operation = kind.operation();
  if (operation == nullptr) return MethodKind{MethodKind::Constructor{}};
  return MethodKind{Operation{
      .is_static = operation->is_static,
      .kind = shared_operation_kind(function, operation->kind, intern),
  }};
}

Function shared_function(const ast::Function& function, Interner& /*intern*/) {
  Function out;
  for (size_t i = 0; i < function.arguments.size(); ++i) {
    const ast::FunctionArgumentData& argument = function.arguments[i];
    // The position is passed along because an argument without a usable name is numbered by it.
    out.arguments.push_back(FunctionArgumentData{
        .name = argument_name(argument, i),
        .js_type = view(argument.js_type),
        .optional = argument.optional,
        .desc = view(argument.desc),
    });
  }
  out.is_async = function.is_async;
  out.jspi = function.jspi;
  out.name = function.name;
  out.generate_typescript = function.generate_typescript;
  out.generate_jsdoc = function.generate_jsdoc;
  out.variadic = function.variadic;
  // Without return data both return fields keep their defaults.
  if (function.ret) {
    out.ret_js_type = view(function.ret->js_type);
    out.ret_desc = view(function.ret->desc);
  }
  return out;
}

Import shared_import(const ast::Import& import, Interner& intern) {
  Import out;
  // Two optionals are nested here. If the outer one is empty, there is no re-export. If only the
  // inner one is empty, the attribute was written bare and the name comes from the item itself.
  // Otherwise the given name is used.
  if (import.reexport) out.reexport = *import.reexport ? **import.reexport : reexport_name(import.kind);
  const auto* function = syntax::get_if<ast::ImportFunction>(&import.kind.value);
  // Only a function supplies its own flag at this level. String enums and dynamic unions carry
  // theirs inside their own records, so the import itself says true.
  out.generate_typescript = function ? function->function.generate_typescript : true;
  // Resolving may add the file to the interner's table, which `shared_program` reads once the
  // imports are done.
  if (import.module) out.module = shared_module(*import.module, intern, /*linked_module=*/false);
  if (import.js_namespace) out.js_namespace = *import.js_namespace;
  out.kind = shared_import_kind(import.kind, intern);
  return out;
}

ImportKind shared_import_kind(const ast::ImportKind& kind, Interner& intern) {
  return syntax::visit(
      [&](const auto& k) -> ImportKind {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, ast::ImportFunction>) {
          return {shared_import_function(k, intern)};
        } else if constexpr (std::is_same_v<T, ast::ImportStatic>) {
          return {shared_import_static(k, intern)};
        } else if constexpr (std::is_same_v<T, ast::ImportString>) {
          return {shared_import_string(k, intern)};
        } else if constexpr (std::is_same_v<T, ast::ImportType>) {
          return {shared_import_type(k, intern)};
        } else if constexpr (std::is_same_v<T, ast::StringEnum>) {
          return {shared_import_enum(k, intern)};
        } else {
          // As the last branch has no test of its own, this assertion keeps a new import kind from
          // being converted as a dynamic union.
          static_assert(std::is_same_v<T, ast::DynamicUnion>);
          return {shared_import_dynamic_union(k, intern)};
        }
      },
      kind.value);
}

ImportFunction shared_import_function(const ast::ImportFunction& function, Interner& intern) {
  ImportFunction out;
  // `method()` is null for an import that is not a method, and `out.method` then stays absent.
  if (const ast::ImportFunctionKind::Method* method = function.kind.method()) {
    MethodKind kind = from_ast_method_kind(function.function, method->kind, intern);
    out.method = MethodData{.class_ = method->class_, .kind = std::move(kind)};
  }
  // The shim's identifier is turned into text here and the interner keeps the copy, since the
  // record needs text that lasts until encoding.
  out.shim = intern.intern(function.shim);
  out.function = shared_function(function.function, intern);
  out.catch_ = function.catch_;
  // This is the import's own flag; the nested function record carries a separate one, set by
  // `shared_function`.
  out.variadic = function.variadic;
  out.assert_no_shim = function.assert_no_shim;
  out.suspending = function.suspending;
  out.structural = function.structural;
  out.experimental_generic_mono = function.experimental_generic_mono;
  return out;
}

ImportStatic shared_import_static(const ast::ImportStatic& static_, Interner& intern) {
  return ImportStatic{.js_name = static_.js_name, .shim = intern.intern(static_.shim)};
}

ImportString shared_import_string(const ast::ImportString& string, Interner& intern) {
  return ImportString{.shim = intern.intern(string.shim), .string = string.string};
}

ImportType shared_import_type(const ast::ImportType& type, Interner& intern) {
  ImportType out{.js_name = type.js_name, .instanceof_shim = type.instanceof_shim};
  // The prefixes keep their source order.
  for (const syntax::Ident& prefix : type.vendor_prefixes) out.vendor_prefixes.push_back(intern.intern(prefix));
  return out;
}

StringEnum shared_import_enum(const ast::StringEnum& string_enum, Interner& /*intern*/) {
  return StringEnum{
      .js_name = string_enum.js_name,
      .variant_values = views(string_enum.variant_values),
      .comments = views(string_enum.comments),
      .generate_typescript = string_enum.generate_typescript,
      .private_ = string_enum.is_private,
      .js_namespace = views(string_enum.js_namespace),
  };
}

// Splits the variants in two: those with an empty type are strings and keep their values, the
// others are merely counted. If variants 0 and 2 of three have empty types, the result holds the
// values at 0 and 2 and a count of 1. Where the typed variant stood among the strings is not
// recorded.
DynamicUnion shared_import_dynamic_union(const ast::DynamicUnion& union_, Interner& /*intern*/) {
  DynamicUnion out{
      .js_name = union_.js_name,
      .comments = views(union_.comments),
      .generate_typescript = union_.generate_typescript,
      .private_ = union_.is_private,
      .fallback = union_.fallback,
  };
  for (size_t i = 0; i < union_.variant_types.size(); ++i) {
    if (union_.variant_types[i].empty()) {
      // Types and values are matched by index. The bound is tested before the access, so a string
      // variant without a value ends the invocation instead of reading past the end. Typed
      // variants need no value.
      if (i >= union_.variant_values.size()) {
        throw syntax::Abort("internal error: dynamic union variant without a value");
      }
      out.string_variant_values.push_back(union_.variant_values[i]);
    } else {
      ++out.typed_variant_count;
    }
  }
  return out;
}

// Only `Named` specifiers pass through the interner's file table and its checks; `RawNamed` ones
// are copied unchanged, even if they begin with "/".
ImportModule shared_module(const ast::ImportModule& module, Interner& intern, bool linked_module) {
  if (const auto* named = syntax::get_if<ast::ImportModule::Named>(&module.value)) {
    return intern.resolve_import_module(named->name, named->span, linked_module);
  }
  if (const auto* raw = syntax::get_if<ast::ImportModule::RawNamed>(&module.value)) {
    return ImportModule{ImportModule::RawNamed{intern.intern_str(raw->name)}};
  }
  // `Inline` is the alternative left after the two tests, so it is fetched without a check. Its
  // index is stored as 32 bits.
  const uint64_t index = syntax::get<ast::ImportModule::Inline>(module.value).index;
  return ImportModule{ImportModule::Inline{static_cast<uint32_t>(index)}};
}

LinkedModule shared_linked_module(std::string_view link_function_name, const ast::ImportModule& module,
                                  Interner& intern) {
  ImportModule resolved = shared_module(module, intern, /*linked_module=*/true);
  // The name is copied because the caller's string lives for just one round of its loop.
  return LinkedModule{.module = std::move(resolved), .link_function_name = intern.intern_str(link_function_name)};
}

Struct shared_struct(const ast::Struct& struct_, Interner& intern) {
  Struct out;
  out.js_name = struct_.js_name;
  for (const ast::StructField& field : struct_.fields) {
    // Parent fields are left out, so positions in the output list can differ from those in the
    // source struct.
    if (!field.is_parent_field) out.fields.push_back(shared_struct_field(field, intern));
  }
  out.comments = views(struct_.comments);
  out.is_inspectable = struct_.is_inspectable;
  out.generate_typescript = struct_.generate_typescript;
  out.js_namespace = views(struct_.js_namespace);
  out.private_ = struct_.is_private;
  // The emptiness test guards `back()`. Only the last segment is kept: `crate::base::Shape` gives
  // `Shape`.
  if (struct_.extends && !struct_.extends->segments.empty()) {
    out.parent = intern.intern(struct_.extends->segments.back().ident);
  }
  // Set independently of `parent`: a struct may have either one, both or neither.
  if (struct_.extends_js_class) out.extends_js_class = intern.intern_str(*struct_.extends_js_class);
  out.extends_js_namespace = views(struct_.extends_js_namespace);
  return out;
}

StructField shared_struct_field(const ast::StructField& field, Interner& /*intern*/) {
  return StructField{
      .js_name = field.js_name,
      .readonly = field.readonly,
      .comments = views(field.comments),
      .generate_typescript = field.generate_typescript,
      .generate_jsdoc = field.generate_jsdoc,
  };
}

Enum shared_enum(const ast::Enum& enum_, Interner& intern) {
  Enum out{.js_name = enum_.js_name, .signed_ = enum_.is_signed};
  // Variants keep their source order, and each carries its own value, so the value does not depend
  // on the position.
  for (const ast::Variant& variant : enum_.variants) out.variants.push_back(shared_variant(variant, intern));
  out.comments = views(enum_.comments);
  out.generate_typescript = enum_.generate_typescript;
  out.js_namespace = views(enum_.js_namespace);
  out.private_ = enum_.is_private;
  return out;
}

EnumVariant shared_variant(const ast::Variant& variant, Interner& /*intern*/) {
  return EnumVariant{.js_name = variant.js_name, .value = variant.value, .comments = views(variant.comments)};
}

// A literal's text is known now and is stored as it is. An expression has no value yet, so its
// tokens are kept; on encoding they become a string-expression chunk that the user's crate
// evaluates.
LitOrExpr shared_lit_or_expr(const ast::LitOrExpr& section, Interner& /*intern*/) {
  if (const auto* lit = syntax::get_if<ast::LitOrExpr::Lit>(&section.value)) {
    return LitOrExpr{LitOrExpr::Lit{lit->value}};
  }
  return LitOrExpr{LitOrExpr::Expr{syntax::to_token_stream(syntax::get<syntax::Expr>(section.value))}};
}

}  // namespace encode
