// The records of the metadata payload, filled from the program model when a program is encoded.
// Fields are in wire order; a record's wire form is its fields' forms one after the other (no tag, no
// length). Texts are views into the program model or the interner unless a field says "owned copy".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/encode/encode.h"
#include "syntax/one_of.h"
#include "syntax/token.h"

namespace encode {

enum class StartKind : uint8_t { None = 0, Public = 1, Private = 2 };

template <>
struct Encode<StartKind> {
  static void encode(StartKind v, Encoder& e) { e.byte(static_cast<uint8_t>(v)); }
};

// A custom TypeScript section: written as a text, or as an expression chunk; a reader cannot tell
// the two apart.
struct LitOrExpr {
  // A text known at expansion time: `"interface A {}"`.
  struct Lit {
    std::string_view text;
  };
  // The tokens of a `&str` expression of the user's crate: `TS_TEXT`.
  struct Expr {
    syntax::TokenStream expr;
  };

  syntax::OneOf<Lit, Expr> value;

  void encode(Encoder& e) const;
};

struct FunctionArgumentData {
  std::string name;  // an owned copy
  std::optional<std::string_view> js_type;
  bool optional = false;
  std::optional<std::string_view> desc;

  void encode(Encoder& e) const;
};

struct Function {
  std::vector<FunctionArgumentData> arguments;
  bool is_async = false;
  bool jspi = false;
  std::string_view name;
  bool generate_typescript = false;
  bool generate_jsdoc = false;
  bool variadic = false;
  std::optional<std::string_view> ret_js_type;
  std::optional<std::string_view> ret_desc;

  void encode(Encoder& e) const;
};

// Tag byte, then the variant's text (tags 2 and 3) or nothing.
struct OperationKind {
  struct Regular {};
  struct RegularThis {};
  // `#[korvex(getter = x)]`: the property name.
  struct Getter {
    std::string_view name;
  };
  // `#[korvex(setter = x)]`: the property name.
  struct Setter {
    std::string_view name;
  };
  struct IndexingGetter {};
  struct IndexingSetter {};
  struct IndexingDeleter {};

  syntax::OneOf<Regular, RegularThis, Getter, Setter, IndexingGetter, IndexingSetter,
               IndexingDeleter>
      value;

  void encode(Encoder& e) const;
};

struct Operation {
  bool is_static = false;
  OperationKind kind;

  void encode(Encoder& e) const;
};

// Tag byte: `Constructor` 0, `Operation` 1 followed by the operation.
struct MethodKind {
  struct Constructor {};

  syntax::OneOf<Constructor, Operation> value;

  void encode(Encoder& e) const;
};

struct MethodData {
  std::string_view class_;  // `class`
  MethodKind kind;

  void encode(Encoder& e) const;
};

struct Export {
  std::optional<std::string_view> js_class;
  std::vector<std::string_view> comments;
  bool consumed = false;
  Function function;
  std::optional<std::vector<std::string_view>> js_namespace;
  MethodKind method_kind;
  StartKind start = StartKind::None;

  void encode(Encoder& e) const;
};

// Tag byte, then: `Named` 0 and the identifier of a local module; `RawNamed` 1 and the specifier as
// written; `Inline` 2 and the index into `Program.inline_js`.
struct ImportModule {
  struct Named {
    std::string_view name;
  };
  struct RawNamed {
    std::string_view name;
  };
  struct Inline {
    uint32_t index;
  };

  syntax::OneOf<Named, RawNamed, Inline> value;

  void encode(Encoder& e) const;
};

struct ImportFunction {
  std::string_view shim;
  bool catch_ = false;  // `catch`
  bool variadic = false;
  bool assert_no_shim = false;
  bool suspending = false;
  std::optional<MethodData> method;
  bool structural = false;
  Function function;
  bool experimental_generic_mono = false;

  void encode(Encoder& e) const;
};

struct ImportStatic {
  std::string_view js_name;
  std::string_view shim;

  void encode(Encoder& e) const;
};

// The shim comes first here, unlike in `ImportStatic`.
struct ImportString {
  std::string_view shim;
  std::string_view string;

  void encode(Encoder& e) const;
};

struct ImportType {
  std::string_view js_name;
  std::string_view instanceof_shim;
  std::vector<std::string_view> vendor_prefixes;

  void encode(Encoder& e) const;
};

struct StringEnum {
  std::string_view js_name;
  std::vector<std::string_view> variant_values;
  std::vector<std::string_view> comments;
  bool generate_typescript = false;
  bool private_ = false;  // `private`
  std::optional<std::vector<std::string_view>> js_namespace;

  void encode(Encoder& e) const;
};

struct DynamicUnion {
  std::string_view js_name;
  std::vector<std::string_view> string_variant_values;
  uint32_t typed_variant_count = 0;
  std::vector<std::string_view> comments;
  bool generate_typescript = false;
  bool private_ = false;  // `private`
  bool fallback = false;

  void encode(Encoder& e) const;
};

// Tag byte (the position below, from 0), then the variant's record.
struct ImportKind {
  syntax::OneOf<ImportFunction, ImportStatic, ImportString, ImportType, StringEnum, DynamicUnion>
      value;

  void encode(Encoder& e) const;
};

struct Import {
  std::optional<ImportModule> module;
  std::optional<std::vector<std::string>> js_namespace;  // owned copies
  std::optional<std::string> reexport;                   // an owned copy
  bool generate_typescript = false;
  ImportKind kind;

  void encode(Encoder& e) const;
};

struct LinkedModule {
  ImportModule module;
  std::string_view link_function_name;

  void encode(Encoder& e) const;
};

struct LocalModule {
  std::string_view identifier;
  std::string_view contents;  // the whole file
  bool linked_module = false;

  void encode(Encoder& e) const;
};

struct StructField {
  std::string_view js_name;
  bool readonly = false;
  std::vector<std::string_view> comments;
  bool generate_typescript = false;
  bool generate_jsdoc = false;

  void encode(Encoder& e) const;
};

struct Struct {
  std::string_view js_name;
  std::vector<StructField> fields;
  std::vector<std::string_view> comments;
  bool is_inspectable = false;
  bool generate_typescript = false;
  std::optional<std::vector<std::string_view>> js_namespace;
  bool private_ = false;  // `private`
  std::optional<std::string_view> parent;
  std::optional<std::string_view> extends_js_class;
  std::optional<std::vector<std::string_view>> extends_js_namespace;

  void encode(Encoder& e) const;
};

struct EnumVariant {
  std::string_view js_name;
  uint32_t value = 0;
  std::vector<std::string_view> comments;

  void encode(Encoder& e) const;
};

struct Enum {
  std::string_view js_name;
  bool signed_ = false;  // `signed`
  std::vector<EnumVariant> variants;
  std::vector<std::string_view> comments;
  bool generate_typescript = false;
  std::optional<std::vector<std::string_view>> js_namespace;
  bool private_ = false;  // `private`

  void encode(Encoder& e) const;
};

// The root: one per frame.
struct Program {
  std::vector<Export> exports;
  std::vector<Enum> enums;
  std::vector<Import> imports;
  std::vector<Struct> structs;
  std::vector<LitOrExpr> typescript_custom_sections;
  std::vector<LocalModule> local_modules;
  std::vector<std::string_view> inline_js;
  std::string_view unique_crate_identifier;
  std::optional<std::string_view> package_json;
  std::vector<LinkedModule> linked_modules;

  void encode(Encoder& e) const;
};

}  // namespace encode
