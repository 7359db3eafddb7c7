// Parsing of the class-marker arguments.
#include "support/class_marker.h"

#include "support/ast/ast.h"
#include "syntax/lit.h"
#include "syntax/punctuated.h"

namespace support {

// Reads the marker's arguments left to right: the fixed `Class = "JsClass"` head, then keyed
// arguments for as long as a comma follows. Each key fills an optional slot, which also serves to
// detect duplicates, and defaults go in only at the end. A comma commits to another key, so a
// trailing one is an error, while any other token ends the loop and stays in `input`.
ClassMarker ClassMarker::parse(syntax::ParseStream& input) {
  using syntax::Tok;
  syntax::Ident class_ident = input.parse<syntax::Ident>();
  input.parse<syntax::Token<Tok::Eq>>();
  std::string js_class = input.parse<syntax::LitStr>().value();
  if (js_class.starts_with("r#")) js_class.erase(0, 2);

  // Stays disengaged when the key is absent, which differs from `js_namespace = []`, an engaged
  // empty list.
  std::optional<std::vector<std::string>> js_namespace;
  std::optional<syntax::Path> korvex, korvex_futures, ecmacore;
  while (input.peek(Tok::Comma)) {
    input.parse<syntax::Token<Tok::Comma>>();
    syntax::Ident key = input.parse<syntax::Ident>();
    // Made anew in each round, as it captures the current `key` for the error span.
    auto read_path = [&](std::optional<syntax::Path>& slot, const char* duplicate) {
      if (slot) throw syntax::Error(key.span(), duplicate);
      input.parse<syntax::Token<Tok::Eq>>();
      slot = syntax::Path::parse(input);
    };
    // The raw check sends `r#js_namespace` to the final error branch, as with the other keys.
    if (key.text() == "js_namespace" && !key.is_raw()) {
      if (js_namespace) throw syntax::Error(key.span(), "found duplicate `js_namespace`");
      input.parse<syntax::Token<Tok::Eq>>();
      std::vector<std::string> parts;
      input.bracketed([&](syntax::ParseStream& content) {
        auto list = syntax::Punctuated<syntax::LitStr, syntax::Token<Tok::Comma>>::parse_terminated(content);
        for (const auto& lit : list) parts.push_back(lit.value());
      });
      js_namespace = std::move(parts);
    } else if (key.text() == "korvex" && !key.is_raw()) {
      read_path(korvex, "found duplicate `korvex`");
    } else if (key.text() == "korvex_futures" && !key.is_raw()) {
      read_path(korvex_futures, "found duplicate `korvex_futures`");
    } else if (key.text() == "ecmacore" && !key.is_raw()) {
      read_path(ecmacore, "found duplicate `ecmacore`");
    } else {
      throw syntax::Error(key.span(), "expected `js_namespace`, `korvex`, `korvex_futures`, or `ecmacore`");
    }
  }
  // An explicit path wins over its bare default.
  return ClassMarker{std::move(class_ident),
                     std::move(js_class),
                     std::move(js_namespace),
                     korvex ? std::move(*korvex) : ast::bare_path("korvex"),
                     korvex_futures ? std::move(*korvex_futures) : ast::bare_path("korvex_futures"),
                     ecmacore ? std::move(*ecmacore) : ast::bare_path("ecmacore")};
}

}  // namespace support
