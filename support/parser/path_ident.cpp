// The class identifier of a path, shared by the impl-block and imported-function conversions.
#include "support/parser/path_ident.h"


#include "support/error/diagnostic.h"

namespace parser {

// Checks every segment, not only the one returned: with `allow_generics` unset, `a<T>::Foo` fails
// although `Foo` itself is plain. With it set, `a::Foo<T>` gives `Foo`, and the arguments are
// dropped.
syntax::Ident extract_path_ident(const syntax::Path& path, bool allow_generics) {
  using error::Diagnostic;
  for (const syntax::PathSegment& segment : path.segments) {
    const auto& arguments = segment.arguments.value;
    if (syntax::holds_alternative<syntax::AngleBracketedGenericArguments>(arguments) && !allow_generics) {
      throw Diagnostic::spanned_error(path, "paths with type parameters are not supported in this position");
    }
    if (syntax::holds_alternative<syntax::ParenthesizedGenericArguments>(arguments)) {
      throw Diagnostic::spanned_error(path, "parenthesized paths are not supported yet");
    }
  }
  // The loop does nothing on an empty path, so this guard must stand before `back()`.
  if (path.segments.empty()) throw Diagnostic::spanned_error(path, "empty idents are not supported");
  return path.segments.back().ident;
}

}  // namespace parser
