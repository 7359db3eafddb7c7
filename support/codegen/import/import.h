// What the program output asks of the import-side generators: the class declarations an imported
// method is generated for, the describe function of an import, and the glue of each import kind.
#pragma once
#include <optional>
#include <vector>
#include "support/ast/ast.h"
#include "support/codegen/section.h"
#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/token.h"

namespace codegen {

// One declaration of the class an imported method belongs to: its generics and its gating attributes.
// A function that is not a method of an imported type has a single entry with neither.
struct ClassEntry {
  std::optional<syntax::Generics> generics;
  std::vector<syntax::Attribute> cfgs;
};

// The entries of `function` over the imported types of the program; never empty.
std::vector<ClassEntry> imported_class_generics(const ast::ImportFunction& function, const ImportedTypes& types);

// `#[cfg(any(all(<entry 1>), all(<entry 2>), …))]`, or nothing when `entries` is empty or one of them
// is ungated.
std::vector<syntax::Attribute> cfg_union_attrs(const std::vector<ClassEntry>& entries);

// Appends the describe function of an imported function (nothing for other kinds), with `extra_attrs`
// before it. Throws `error::Diagnostic` when the function's generic parameters cannot be described.
void try_to_tokens_describe_import(const ast::ImportKind& kind, const syntax::Path& korvex,
                                   const std::vector<syntax::Attribute>& extra_attrs, syntax::TokenStream& out);

// Appends the wrapper and extern declaration of `function` for one class declaration, gated by
// `extra_cfgs`. Throws `error::Diagnostic`.
void try_to_tokens_with_class_generics(const ast::ImportFunction& function, syntax::TokenStream& out,
                                       const std::optional<syntax::Generics>& class_generics,
                                       const std::vector<syntax::Attribute>& extra_cfgs);

// Appends the glue of one import by kind: a function through `try_to_tokens_with_class_generics`
// without class generics or gates, every other kind through its own generator. Throws only the
// function generator's `error::Diagnostic`, unchanged; what it appended before stays in `out`.
void try_to_tokens(const ast::ImportKind& kind, syntax::TokenStream& out);

}  // namespace codegen
