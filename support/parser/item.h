// Item conversion: the interfaces of the item converters (`MacroParse`, `ConvertToAst`), the dispatch
// over the item under `#[korvex]`, free functions and TypeScript constants. Called by the attribute
// driver (support/expand.h); methods, structs and extern blocks have their own converters.
#pragma once

#include <optional>
#include <vector>

#include "support/ast/ast.h"
#include "support/parser/attrs.h"
#include "support/parser/fn_arg_attrs.h"
#include "syntax/item.h"

namespace parser {

// A converter that adds records to a program and may write tokens:
//   `static void macro_parse(Node node, ast::Program& program, Context ctx)`, throwing
//   `error::Diagnostic`. Specialised per node kind.
template <class Node>
struct MacroParse;

// A converter that returns one model value:
//   `static Result convert(Node node, Context ctx)`, throwing `error::Diagnostic`.
template <class Node>
struct ConvertToAst;

// Any item: dispatches on its kind, converts free functions and constants, writes the items that stay
// (free functions, `main`, impl blocks, numeric enums) to `out`.
template <>
struct MacroParse<syntax::Item> {
  struct Context {
    std::optional<KorvexAttrs> attrs;  // the macro's own arguments; none: read from the item
    syntax::TokenStream& out;
  };
  static void macro_parse(syntax::Item item, ast::Program& program, Context ctx);
};

// A constant holding TypeScript text: one entry of `Program::typescript_custom_sections`.
template <>
struct MacroParse<syntax::ItemConst> {
  using Context = KorvexAttrs;
  static void macro_parse(syntax::ItemConst item, ast::Program& program, Context attrs);
};

// An exported free function's `Function`: checks visibility and `const`, converts the signature,
// consumes the set and avoids script reserved words in the name.
template <>
struct ConvertToAst<syntax::ItemFn> {
  using Result = ast::Function;
  struct Context {
    KorvexAttrs attrs;
    std::vector<FnArgAttrs> arg_attrs;
  };
  static Result convert(syntax::ItemFn item, Context ctx);
};

// The driver's entry: `MacroParse<syntax::Item>::macro_parse`.
void macro_parse_item(syntax::Item item, ast::Program& program, std::optional<KorvexAttrs> attrs,
                      syntax::TokenStream& out);

// Converters of other kinds of items, each with its own source: the block as it now stands is
// written by the dispatch after `macro_parse_impl_block` succeeds.
void macro_parse_impl_block(syntax::ItemImpl& block, ast::Program& program, KorvexAttrs attrs);
void macro_parse_extern_block(syntax::ItemForeignMod block, ast::Program& program, KorvexAttrs attrs);

}  // namespace parser
