// ClassMarker: the arguments of `#[__korvex_class_marker(...)]`, which the conversion of an exported
// impl block puts on each method: the class, its script name and namespace, and the crate paths in
// force for the block. Parsed by the class-marker driver, read by the method conversion.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/parse.h"
#include "syntax/path.h"
#include "syntax/token.h"

namespace support {

// `Class = "JsClass", js_namespace = ["a", "b"], korvex = p, korvex_futures = p, ecmacore = p`; the
// keyed arguments in any order, each optional and at most once.
struct ClassMarker {
  syntax::Ident class_;
  std::string js_class;  // one leading `r#` removed
  std::optional<std::vector<std::string>> js_namespace;
  syntax::Path korvex;          // default: bare `korvex`
  syntax::Path korvex_futures;  // default: bare `korvex_futures`
  syntax::Path ecmacore;        // default: bare `ecmacore`

  // Parse errors are `syntax::Error`s spanned at the offending key or token.
  static ClassMarker parse(syntax::ParseStream& input);
};

}  // namespace support
