// The program model: the records of one macro invocation. Item conversion fills a `Program`; metadata
// encoding and code generation read it without looking at the source again. Exports, structs and
// enums first, then the import side (`Import`, its kinds, `ImportModule`), then `Program` itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/hash/siphash.h"
#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/token.h"
#include "syntax/ty.h"
#include "syntax/vis.h"

namespace ast {

using syntax::Attribute;
using syntax::Ident;
using syntax::Span;
using syntax::Type;

using Strings = std::vector<std::string>;

// The bare one-segment path `name` at the call site: the default crate paths.
syntax::Path bare_path(std::string_view name);

// True when `KORVEX_USE_ECMACORE` is set, whatever its value (the empty one too); read at every
// call. Futures glue then comes from `<ecmacore>::futures` instead of the `korvex_futures` path.
bool use_ecmacore_futures();

// ---- Functions and exports -------------------------------------------------------------------------

// Whether a free function is the module's start function: no `start`, `start`, `start` + `private`.
enum class StartKind : uint8_t { None, Public, Private };
inline bool is_start(StartKind kind) { return kind != StartKind::None; }

// How a method takes `self`: `self` / `mut self` / `self: T`; `&mut self`; `&self`.
enum class SelfKind : uint8_t { ByValue, ByMutRef, ByRef };

// How an imported static is stored: `thread_local`, `thread_local_v2`.
enum class ThreadLocalKind : uint8_t { V1, V2 };

// What an operation is on the script side. An absent getter or setter name is inferred from the
// function's name at encoding time (`Function::infer_getter_property`, `infer_setter_property`).
struct OperationKind {
  struct Regular {};
  struct RegularThis {};  // a free function whose first parameter receives the script's `this`
  struct Getter {
    std::optional<std::string> name;  // `getter = name`
  };
  struct Setter {
    std::optional<std::string> name;  // `setter = name`
  };
  struct IndexingGetter {};
  struct IndexingSetter {};
  struct IndexingDeleter {};

  syntax::OneOf<Regular, RegularThis, Getter, Setter, IndexingGetter, IndexingSetter, IndexingDeleter> value;
};

struct Operation {
  OperationKind kind;
  // Free functions and methods without receiver; for imports, `static_method_of` given.
  bool is_static = false;
};

// A constructor (`constructor`) or an operation.
struct MethodKind {
  struct Constructor {};

  syntax::OneOf<Constructor, Operation> value;

  bool is_constructor() const { return value.index() == 0; }
  const Operation* operation() const { return syntax::get_if<Operation>(&value); }
};

struct FunctionArgumentData {
  syntax::PatType pat_type;  // `Self` already replaced by the class inside impl blocks
  std::optional<std::string> js_name;
  std::optional<std::string> js_type;  // `unchecked_param_type` / `unchecked_optional_param_type`
  std::optional<std::string> desc;     // `param_description`
  bool optional = false;               // `unchecked_optional_param_type`
  bool slice_to_array = false;         // on the parameter, the imported function or its block
};

struct FunctionReturnData {
  Type ty;
  std::optional<std::string> js_type;  // `unchecked_return_type`
  std::optional<std::string> desc;     // `return_description`
};

// A converted signature, shared by exports and imported functions.
struct Function {
  std::string name;  // script-facing: `js_name`, else the identifier without `r#`
  std::vector<FunctionArgumentData> arguments;  // typed parameters, receiver excluded
  syntax::Optional<FunctionReturnData> ret;
  std::vector<Attribute> rust_attrs;  // the item's remaining attributes
  syntax::Visibility rust_vis;
  Span name_span;  // of the `js_name` value, else of the identifier
  bool is_unsafe = false;
  bool is_async = false;
  bool jspi = false;
  bool generate_typescript = true;
  bool generate_jsdoc = true;
  bool variadic = false;

  // The property of a getter without explicit name: `name` unchanged.
  std::string infer_getter_property() const { return name; }
  // The property of a setter without explicit name: `name` after `set_`; a `Diagnostic` at
  // `name_span` when it does not start so.
  std::string infer_setter_property() const;
};

// One exported free function or method.
struct Export {
  Strings comments;
  Function function;
  std::optional<std::string> js_class;       // methods: the class marker's class name
  std::optional<Strings> js_namespace;       // the function's, or the class marker's
  MethodKind method_kind;                    // free functions: a static operation
  syntax::Optional<Ident> rust_class;           // methods: the class marker's identifier
  Ident rust_name;
  syntax::Path korvex;
  syntax::Path korvex_futures;
  syntax::Path ecmacore;
  StartKind start = StartKind::None;
  std::optional<SelfKind> receiver;  // absent without a `self` parameter

  // The shim's export symbol: namespace parts and "__" before the base name, the crate's short hash
  // after it.
  std::string export_name() const;
  // "__korvex_generated", "_" and the class when there is one, "_", and the letters, digits and `_`
  // of `function.name`; at the call site. A class name that cannot stand in an identifier is a
  // `Diagnostic` at the class identifier.
  Ident rust_symbol() const;
};

// ---- Structs and enums -----------------------------------------------------------------------------

struct StructField {
  syntax::Member rust_name;  // field name or tuple index
  std::string js_name;
  Ident struct_name;
  Type ty;
  Ident getter;  // getter export symbol
  Ident setter;  // setter export symbol
  Strings comments;
  syntax::Path korvex;
  std::optional<Span> getter_with_clone;
  bool readonly = false;
  bool generate_typescript = true;
  bool generate_jsdoc = true;
  bool is_parent_field = false;  // injected for `extends`: no metadata, no accessors
};

struct Struct {
  Ident rust_name;
  std::string js_name;
  std::string qualified_name;  // `shared::qualified_name(js_namespace, js_name)`
  std::vector<StructField> fields;  // the injected parent field first when there is one
  Strings comments;
  std::optional<Strings> js_namespace;
  syntax::Optional<syntax::Path> extends;
  std::optional<std::string> extends_js_class;
  std::optional<Strings> extends_js_namespace;
  syntax::Path korvex;
  bool is_inspectable = false;
  bool generate_typescript = true;
  bool is_private = false;  // `private`
};

struct Variant {
  Ident rust_name;
  std::string js_name;  // the identifier without `r#`
  Strings comments;
  uint32_t value = 0;  // the discriminant; negative ones as their two's-complement bits
};

struct Enum {
  Ident rust_name;
  std::string js_name;
  std::vector<Variant> variants;
  Strings comments;
  std::optional<Strings> js_namespace;
  syntax::Path korvex;
  uint32_t hole = 0;    // a value that no variant uses
  bool is_signed = false;  // `signed`: some discriminant is negative; carried as `i32`
  bool generate_typescript = true;
  bool is_private = false;  // `private`
};

// The text of one `typescript_custom_section` constant. Alternatives: Expr, any constant other than
// a string literal, computed when the user's crate compiles (`concat!("a", "b")`); Lit, the value of a
// string literal (`"interface A {}"`).
struct LitOrExpr {
  struct Lit {
    std::string value;
  };

  syntax::OneOf<syntax::Expr, Lit> value;
};

// ---- Imports ---------------------------------------------------------------------------------------

// Where an import comes from. Alternatives: Named `module = "m"` (or a local path "/x.js"), RawNamed
// `raw_module = "m"`, Inline `inline_js = "..."` (an index into the program's `inline_js`, with a copy
// of that snippet for the hashes that name the imports).
struct ImportModule {
  struct Named {
    std::string name;
    Span span;
  };
  struct RawNamed {
    std::string name;
    Span span;
  };
  struct Inline {
    uint64_t index = 0;
    std::string snippet;  // the text at `index`; the metadata carries the index alone
  };

  syntax::OneOf<Named, RawNamed, Inline> value;

  // One tag byte (Named 1, RawNamed 3, Inline 2), then the name as a text, or the index as 8 bytes
  // and the snippet as a text; never the span.
  void hash(hash::SipHasher13& h) const;
};

// A class member or a plain function.
struct ImportFunctionKind {
  struct Method {
    std::string class_;  // the `js_class` value, else the class type's last identifier
    Type ty;             // the class type
    MethodKind kind;
  };
  struct Normal {};

  syntax::OneOf<Method, Normal> value;

  const Method* method() const { return syntax::get_if<Method>(&value); }
};

struct ImportFunction {
  Function function;
  Ident rust_name;
  syntax::Optional<Type> js_ret;  // under `catch` the `Ok` type (absent for unit), else the return type
  ImportFunctionKind kind;
  Ident shim;
  std::string doc_comment;  // the doc literals joined with "\n"
  syntax::Path korvex;
  syntax::Path korvex_futures;
  syntax::Path ecmacore;
  syntax::Generics generics;
  bool catch_ = false;
  bool variadic = false;
  bool structural = false;  // `structural` given, or `final` absent
  bool assert_no_shim = false;
  bool suspending = false;
  bool experimental_generic_mono = false;
};

struct ImportStatic {
  syntax::Visibility vis;
  Type ty;
  Ident shim;
  Ident rust_name;
  std::string js_name;
  syntax::Path korvex;
  std::optional<ThreadLocalKind> thread_local_;  // absent: the older static form
};

// A static string literal made into a script string.
struct ImportString {
  syntax::Visibility vis;
  Type ty;
  Ident shim;
  Ident rust_name;
  syntax::Path korvex;
  syntax::Path ecmacore;
  std::string string;
  ThreadLocalKind thread_local_ = ThreadLocalKind::V1;
};

struct ImportType {
  syntax::Visibility vis;
  Ident rust_name;
  std::string js_name;
  std::vector<Attribute> attrs;
  std::optional<std::string> typescript_type;
  std::optional<std::string> doc_comment;  // conversion leaves it absent
  std::string instanceof_shim;
  syntax::Optional<syntax::Expr> is_type_of;
  std::vector<syntax::Path> extends;
  std::vector<Ident> vendor_prefixes;
  syntax::Path korvex;
  syntax::Generics generics;  // type parameters without a default get `JsValue`
  bool no_deref = false;
  bool no_upcast = false;
  bool no_promising = false;
  bool no_into_js_generic = false;
};

struct StringEnum {
  syntax::Visibility vis;
  Ident rust_name;
  std::string js_name;
  std::vector<Ident> variants;
  Strings variant_values;  // same order as `variants`
  Strings comments;
  std::vector<Attribute> rust_attrs;
  std::optional<Strings> js_namespace;
  syntax::Path korvex;
  bool generate_typescript = true;
  bool is_private = false;  // `private`
};

// An enum of string-valued unit variants and one-field tuple variants. `variants`, `variant_values`
// and `variant_types` have the same length.
struct DynamicUnion {
  syntax::Visibility vis;
  Ident rust_name;
  std::string js_name;
  std::vector<Ident> variants;
  Strings variant_values;                   // "" for tuple variants
  std::vector<std::vector<Type>> variant_types;  // empty for string variants
  Strings comments;
  std::vector<Attribute> rust_attrs;
  syntax::Path korvex;
  bool generate_typescript = true;
  bool is_private = false;  // `private`
  bool fallback = false;    // the last typed variant takes every other value
};

// What one import is. Alternatives: Function, Static, String, Type, StringEnum, DynamicUnion.
struct ImportKind {
  syntax::OneOf<ImportFunction, ImportStatic, ImportString, ImportType, StringEnum, DynamicUnion> value;

  // Copy, move and destruction are out of line (ast.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <syntax::AlternativeOf<ImportKind> Alternative>
  ImportKind(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  ImportKind(const ImportKind& other);
  ImportKind(ImportKind&& other) noexcept;
  ImportKind& operator=(const ImportKind& other);
  ImportKind& operator=(ImportKind&& other) noexcept;
  ~ImportKind();

  // Whether the import may be placed on the imported type that its namespace names: functions only.
  bool fits_on_impl() const { return value.index() == 0; }
};

struct Import {
  syntax::Optional<ImportModule> module;
  std::optional<Strings> js_namespace;
  // Absent: not re-exported; present and empty: `reexport`; present with a name: `reexport = name`.
  std::optional<std::optional<std::string>> reexport;
  ImportKind kind;
};

// ---- The program -----------------------------------------------------------------------------------

// The records of one invocation. `Program{}` is the empty program with the bare crate paths.
struct Program {
  std::vector<Export> exports;
  std::vector<Import> imports;
  std::vector<ImportModule> linked_modules;  // the module of a `link_to!`; empty elsewhere
  std::vector<Enum> enums;
  std::vector<Struct> structs;  // filled only by the derive pass
  std::vector<LitOrExpr> typescript_custom_sections;
  Strings inline_js;  // `ImportModule::Inline` indexes this
  syntax::Path korvex = bare_path("korvex");
  syntax::Path ecmacore = bare_path("ecmacore");
  syntax::Path korvex_futures = bare_path("korvex_futures");

  // "__zorvex_link_" and the short hash of the linked module at `index`: of (1, its text) for an
  // inline module, of (0, the module) otherwise. An index out of range is an `Abort`.
  std::string link_function_name(size_t index) const;
};

// The result of converting `link_to!`: a fresh program holding exactly the one linked module.
struct LinkToModule {
  Program program;
};

}  // namespace ast
