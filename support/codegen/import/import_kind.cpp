// The glue of one import, by kind: each kind's record goes to its generator with the caller's stream.
#include "support/codegen/import/import.h"

#include <optional>

#include "support/codegen/import/dynamic_union.h"
#include "support/codegen/import/import_static.h"
#include "support/codegen/import/import_type.h"
#include "support/codegen/import/string_enum.h"

namespace codegen {

void try_to_tokens(const ast::ImportKind& kind, syntax::TokenStream& out) {
  syntax::visit(
      [&](const auto& record) {
        using R = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<R, ast::ImportFunction>) {
          // Without class generics or gates of a class declaration: the program output takes the
          // per-declaration road itself for the methods of imported classes.
          try_to_tokens_with_class_generics(record, out, std::nullopt, {});
        } else if constexpr (std::is_same_v<R, ast::ImportType>) {
          try_to_tokens(record, out);
        } else {
          to_tokens(record, out);
        }
      },
      kind.value);
}

}  // namespace codegen
