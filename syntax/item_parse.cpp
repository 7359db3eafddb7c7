// Item parsing: signatures and parameters, data types and their fields, impls, traits, extern blocks,
// constants, statics, aliases, `use` trees, modules, macros and whole files. Forms that nothing reads
// and that have no node (`fn f();` at item level, `macro` items) are kept as Verbatim tokens.
#include "syntax/item.h"

namespace syntax {

namespace {

// Copies the tokens between two positions of the same input, which is how items without a node
// keep their source form. `start` must be a fork taken earlier from the stream that `input` has
// since advanced; the callers fork it before the attributes, so those are part of the result.
TokenStream tokens_since(const ParseStream& start, const ParseStream& input) {
  return start.cursor().tokens_until(input.cursor());
}

// `const`/`async`/`unsafe`/`safe`/`extern "abi"` qualifiers followed by `fn`.
bool peek_signature(const ParseStream& input) {
  // Works on a fork, so the caller's position stays put. Qualifiers are skipped in their fixed
  // order and the answer rests on the `fn` after them: `unsafe extern "C" fn f()` gives true,
  // while `unsafe extern "C" {` and `const X: u8` give false.
  ParseStream ahead = input.fork();
  ahead.parse_if<Tok::Const>();
  ahead.parse_if<Tok::Async>();
  ahead.parse_if<Tok::Unsafe>();
  // `safe` is also usable as a plain name, so `safe!(..)` must not lose its first token here and
  // is left for the macro check.
  if (ahead.peek(Tok::Safe) && !ahead.peek2(Tok::Not)) ahead.parse_token_tree();
  if (ahead.peek(Tok::Extern)) {
    ahead.parse_token_tree();
    if (ahead.cursor().literal()) ahead.parse_token_tree();
  }
  return ahead.peek(Tok::Fn);
}

// Recognises `self`, `mut self`, `&self` and `&'a mut self` without moving `input`. The last test
// turns down `self::CONST`, where `self` begins a path and not a receiver.
bool peek_receiver(const ParseStream& input) {
  ParseStream ahead = input.fork();
  if (ahead.peek(Tok::And)) {
    ahead.parse_token_tree();
    if (ahead.peek(Tok::Lifetime)) ahead.parse<Lifetime>();
  }
  ahead.parse_if<Tok::Mut>();
  return ahead.peek(Tok::SelfValue) && !ahead.peek2(Tok::PathSep);
}

// Call this once peek_receiver has said yes; the pieces are read in the same order as there.
// `self_token` starts as a default token and gets its real one below.
Receiver parse_receiver(ParseStream& input, std::vector<Attribute> attrs) {
  Receiver r{std::move(attrs), std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
  if (input.peek(Tok::And)) {
    auto and_token = input.parse<Token<Tok::And>>();
    Optional<Lifetime> lifetime;
    if (input.peek(Tok::Lifetime)) lifetime = input.parse<Lifetime>();
    r.reference.emplace(and_token, std::move(lifetime));
  }
  r.mutability = input.parse_if<Tok::Mut>();
  r.self_token = input.parse<Token<Tok::SelfValue>>();
  // An explicit type, as in `self: Box<Self>`. Peeking for `:` also matches the first half of
  // `::`, hence the second test, which recurs wherever a lone colon is looked for.
  if (input.peek(Tok::Colon) && !input.peek(Tok::PathSep)) {
    r.colon_token = input.parse<Token<Tok::Colon>>();
    r.ty = Box<Type>(Type::parse(input));
  }
  return r;
}

// Tells `x: u8` from a bare type such as `u8` by trying the pattern on a fork. A failed pattern is
// an answer here, not an error to report, so the exception stops at this function.
bool peek_pattern_and_colon(const ParseStream& input) {
  ParseStream ahead = input.fork();
  try {
    Pat::parse_single(ahead);
  } catch (const Error&) {
    return false;
  }
  return ahead.peek(Tok::Colon) && !ahead.peek(Tok::PathSep);
}

// `anonymous`: where edition 2015 trait methods may have parameters without patterns
// (`fn f(u8);`), set when one has none; null elsewhere.
void parse_fn_args(ParseStream& content, Signature& sig, bool* anonymous) {
  // Handles one parameter per turn and writes straight into `sig`. A turn ends as a variadic
  // (which ends the list), a receiver, a parameter without a pattern, or `pat: Type`, tested in
  // that order.
  while (!content.is_empty()) {
    std::vector<Attribute> attrs = Attribute::parse_outer(content);
    // The parameter's pattern is parsed ahead once: the checks for `pat: ...` and for `pat:` read
    // it, and the parameter takes it. Only where that parse counted chain links (which a second
    // parse counts again, see `count_link`) do the checks and the parameter parse it anew, as ever.
    const bool dots = content.peek(Tok::DotDotDot);
    ParseStream ahead = content.fork();
    Optional<Pat> pat;
    const uint32_t links = content.link_count();
    if (!dots) {
      try {
        pat = Pat::parse_single(ahead);
      } catch (const Error&) {
        // Not a pattern: no variadic, and the parse below reports it.
      }
    }
    // The trial parse ran on the fork, so a changed count on `content` means it counted links. For
    // `x: u8` nothing is counted and the pattern is reused; otherwise, or when no pattern was
    // found, take_pat parses from `content` again and any error surfaces there.
    const bool reuse = pat && content.link_count() == links;
    const bool colon_follows = pat && ahead.peek(Tok::Colon) && !ahead.peek(Tok::PathSep);
    // Leaves `content` just after the pattern either way: by parsing it, or by jumping to where
    // the fork stopped. It may move out of `pat`, so call it at most once per parameter and read
    // nothing from `pat` afterwards.
    auto take_pat = [&] {
      if (!reuse) return Pat::parse_single(content);
      content.advance_to(ahead);
      return std::move(*pat);
    };
    // Covers both `...` and `args: ...`. For the second, the cursor steps over the colon on the
    // fork and looks at the token behind it; `args: u8` fails that test and goes on as a normal
    // parameter.
    if (dots || (colon_follows && ParseStream::peek_at(ahead.cursor().punct().next(), Tok::DotDotDot))) {
      Variadic v{std::move(attrs), std::nullopt, {}, std::nullopt};
      if (!dots) {
        // The pattern is taken in its own statement because the arguments of the emplace call
        // below may be evaluated in either order, while `content` must be past the pattern before
        // the colon is read.
        Pat p = take_pat();
        v.pat.emplace(Box<Pat>(std::move(p)), content.parse<Token<Tok::Colon>>());
      }
      v.dots = content.parse<Token<Tok::DotDotDot>>();
      v.comma = content.parse_if<Tok::Comma>();
      sig.variadic = std::move(v);
      return;  // tokens after `...` are "unexpected token"
    }
    // A parameter parsed ahead as a binding other than `self` (`x`, `mut x`, `ref x`) is no receiver.
    const PatIdent* binding = pat ? get_if<PatIdent>(&pat->value) : nullptr;
    // Spares the fork in peek_receiver for ordinary names. `r#self` counts as another name because
    // it is raw. `&self` is not a plain binding, so `binding` is null for it and peek_receiver
    // decides.
    const bool no_receiver = binding && (binding->ident.is_raw() || binding->ident.text() != "self");
    // The receiver test comes before the pattern branches because `self` can also parse as a
    // binding pattern; with the order swapped, `self: Box<Self>` would become a typed parameter
    // and Signature::receiver would miss it.
    if (!no_receiver && peek_receiver(content)) {
      sig.inputs.push_value(FnArg{parse_receiver(content, std::move(attrs))});
    } else if (anonymous && !(reuse ? colon_follows : peek_pattern_and_colon(content))) {
      *anonymous = true;
      // The type is read just to check it and move past it. Nothing goes into `sig.inputs`, so
      // once the flag is set the signature is incomplete and the caller must keep the tokens
      // instead.
      Type::parse(content);
    } else {
      Pat p = take_pat();
      auto colon = content.parse<Token<Tok::Colon>>();
      sig.inputs.push_value(FnArg{PatType{std::move(attrs), Box<Pat>(std::move(p)), colon, Box<Type>(Type::parse(content))}});
    }
    if (content.is_empty()) break;
    auto comma = content.parse<Token<Tok::Comma>>();
    // A parameter without a pattern added no value, so its comma must not be added either. In `fn
    // f(u8, x: u8, y: u8)` the first comma finds 0 values and 0 commas and is dropped; the second
    // finds 1 and 0 and is kept.
    if (sig.inputs.size() > sig.inputs.puncts().size()) sig.inputs.push_punct(comma);
  }
}

// `=` or `;` after the type of a `const`/`static`: nothing reads a constant without value, so such
// items become Verbatim.
bool peek_value(const ParseStream& input) { return input.peek(Tok::Eq) && !input.peek(Tok::EqEq); }

// `const NAME<G>: T = expr where ..;` pieces shared by items of impls and modules; nothing when the
// constant has no value (`const X: u8;`), which the callers keep as Verbatim.
struct ConstParts {
  Token<Tok::Const> const_token;
  Ident ident;
  // Its where clause is the one written after the value, not one before `=`.
  Generics generics;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;
  Token<Tok::Semi> semi_token;
};

// Returns nothing only after reading through the `;`, so the caller can cut the whole item out
// with tokens_since. Malformed input throws instead.
Optional<ConstParts> parse_const(ParseStream& input) {
  auto const_token = input.parse<Token<Tok::Const>>();
  // `_` is a token of its own and not an ordinary identifier, so `const _: T = ..;` needs the
  // permissive read.
  Ident ident = input.peek(Tok::Underscore) ? input.parse_any_ident() : input.parse<Ident>();
  Generics generics = Generics::parse(input);
  auto colon = input.parse<Token<Tok::Colon>>();
  Box<Type> ty(Type::parse(input));
  if (!peek_value(input)) {
    input.parse<Token<Tok::Semi>>();
    return std::nullopt;
  }
  auto eq = input.parse<Token<Tok::Eq>>();
  Box<Expr> expr(Expr::parse(input));
  // Generics::parse leaves the where clause to its callers, since its place differs between items:
  // after the value here, after the fields of a tuple struct, after the return type of a function.
  generics.where_clause = WhereClause::parse_optional(input);
  auto semi = input.parse<Token<Tok::Semi>>();
  return ConstParts{const_token, std::move(ident), std::move(generics), colon, std::move(ty), eq, std::move(expr), semi};
}

Item parse_item_after_vis(ParseStream& input, const ParseStream& start, std::vector<Attribute> attrs, Visibility vis);

// Shared by whole files and `mod` bodies, and mutually recursive with Item::parse through the
// latter. Empty input gives an empty list; an item that fails throws, so no partial list is
// returned.
std::vector<Item> parse_items_until_end(ParseStream& content) {
  std::vector<Item> items;
  ParseStream::Siblings siblings(content);
  while (!content.is_empty()) {
    siblings.next();
    items.push_back(Item::parse(content));
  }
  return items;
}

// `struct`/`union` bodies: where clause, then `{...}` (or `;` for a unit struct); tuple structs put
// the where clause after the fields.
void parse_struct_body(ParseStream& input, Generics& generics, Fields& fields, Optional<Token<Tok::Semi>>& semi) {
  generics.where_clause = WhereClause::parse_optional(input);
  // A tuple body is accepted only if no where clause came first. `struct P<T>(T) where T: Copy;`
  // takes this branch, reads the clause after the fields and then requires the `;`.
  if (!generics.where_clause && input.peek(Tok::Paren)) {
    fields = Fields{FieldsUnnamed::parse(input)};
    generics.where_clause = WhereClause::parse_optional(input);
    semi = input.parse<Token<Tok::Semi>>();
    return;
  }
  // A braced body takes no semicolon, so `semi` keeps the empty value the caller gave it.
  if (input.peek(Tok::Brace)) {
    fields = Fields{FieldsNamed::parse(input)};
    return;
  }
  if (input.peek(Tok::Semi)) {
    fields = Fields{FieldsUnit{}};
    semi = input.parse<Token<Tok::Semi>>();
    return;
  }
  // The results of these peeks are not used: they register the tokens that would have been
  // accepted, which error() then names.
  Lookahead la = input.lookahead();
  la.peek(Tok::Where);
  la.peek(Tok::Brace);
  la.peek(Tok::Paren);
  la.peek(Tok::Semi);
  throw la.error();
}

Item parse_use(ParseStream& input, std::vector<Attribute> attrs, Visibility vis) {
  auto use_token = input.parse<Token<Tok::Use>>();
  auto leading = input.parse_if<Tok::PathSep>();
  UseTree tree = UseTree::parse(input);
  auto semi = input.parse<Token<Tok::Semi>>();
  return Item{ItemUse{std::move(attrs), std::move(vis), use_token, leading, std::move(tree), semi}};
}

Item parse_impl(ParseStream& input, const ParseStream& start, std::vector<Attribute> attrs) {
  ItemImpl impl{std::move(attrs), input.parse_if<Tok::Default>(), input.parse_if<Tok::Unsafe>(), {}, {},
                std::nullopt, std::nullopt, Box<Type>(Type{TokenStream()}), {}, {}};
  impl.impl_token = input.parse<Token<Tok::Impl>>();
  // `impl<T>` has generics; `impl <T as Trait>::Assoc {}` would have a qualified self type.
  if (input.peek(Tok::Lt) &&
      (input.peek2(Tok::Gt) || input.peek2(Tok::Lifetime) || input.peek2(Tok::Const) || input.peek2(Tok::Pound) ||
       (input.peek2(Tok::Ident) &&
        (ParseStream::peek_at(input.cursor().skip().skip(), Tok::Colon) ||
         ParseStream::peek_at(input.cursor().skip().skip(), Tok::Comma) ||
         ParseStream::peek_at(input.cursor().skip().skip(), Tok::Gt) ||
         ParseStream::peek_at(input.cursor().skip().skip(), Tok::Eq))))) {
    // Decided by the token after `<` and, for a name, the one after that. `<T: Copy>`, `<T, U>`
    // and `<T>` are generics; in `<T as Trait>::Assoc` the third token is `as`, so the `<` is left
    // for Type::parse.
    impl.generics = Generics::parse(input);
  }
  impl.constness = input.parse_if<Tok::Const>();
  auto bang = (input.peek(Tok::Not) && !input.peek(Tok::Ne)) ? input.parse_if<Tok::Not>() : std::nullopt;
  // Whether this is the trait or the self type is unknown until `for` is seen, so it is parsed as
  // a type and reinterpreted. `impl Clone for A` turns `Clone` into the trait path; `impl A` keeps
  // `A` as the self type.
  Type first = Type::parse(input);
  if (input.peek(Tok::For)) {
    auto* path = syntax::get_if<TypePath>(&first.value);
    // A trait must be a plain path. Other types, such as `&T`, and qualified paths such as `<A as
    // B>::C` are refused before `for`.
    if (!path || path->qself) throw Error(input.span(), "expected a trait path before `for`");
    auto for_token = input.parse<Token<Tok::For>>();
    impl.trait_ = ImplTrait{bang, std::move(path->path), for_token};
    impl.self_ty = Box<Type>(Type::parse(input));
  } else {
    // `!` marks a negative impl, as in `impl !Send for A`, and makes no sense without a trait.
    if (bang) throw input.expected("`for`");
    impl.self_ty = Box<Type>(std::move(first));
  }
  impl.generics.where_clause = WhereClause::parse_optional(input);
  // An impl that ends in `;` has no node. By now the attributes have moved into `impl`, which is
  // dropped, but `start` lies before them, so the returned tokens still hold them.
  if (input.peek(Tok::Semi)) {
    input.parse_token_tree();
    return Item{tokens_since(start, input)};
  }
  impl.brace = input.braced([&](ParseStream& content) {
    std::vector<Attribute> inner = Attribute::parse_inner(content);
    // Inner attributes (`#![..]`) go behind the outer ones, which keeps source order within one
    // list. They have to be read before the first member, whose parser takes outer attributes
    // only.
    impl.attrs.insert(impl.attrs.end(), inner.begin(), inner.end());
    while (!content.is_empty()) impl.items.push_back(ImplItem::parse(content));
  });
  return Item{std::move(impl)};
}

Item parse_trait(ParseStream& input, const ParseStream& start, std::vector<Attribute> attrs, Visibility vis) {
  auto unsafety = input.parse_if<Tok::Unsafe>();
  auto auto_token = input.parse_if<Tok::Auto>();
  auto trait_token = input.parse<Token<Tok::Trait>>();
  Ident ident = input.parse<Ident>();
  Generics generics = Generics::parse(input);
  // `trait A = B + C;` is an alias and leaves early. With `unsafe` or `auto` in front the `=` is
  // not accepted, and the parse fails later where the body's brace is required.
  if (input.peek(Tok::Eq) && !unsafety && !auto_token) {
    auto eq = input.parse<Token<Tok::Eq>>();
    auto bounds = parse_bounds(input);
    generics.where_clause = WhereClause::parse_optional(input);
    auto semi = input.parse<Token<Tok::Semi>>();
    return Item{ItemTraitAlias{std::move(attrs), std::move(vis), trait_token, std::move(ident), std::move(generics), eq,
                               std::move(bounds), semi}};
  }
  (void)start;
  ItemTrait t{std::move(attrs), std::move(vis), unsafety, auto_token, trait_token, std::move(ident), std::move(generics),
              std::nullopt, {}, {}, {}};
  t.colon_token = input.parse_if<Tok::Colon>();
  if (t.colon_token) t.supertraits = parse_bounds(input);
  t.generics.where_clause = WhereClause::parse_optional(input);
  t.brace = input.braced([&](ParseStream& content) {
    std::vector<Attribute> inner = Attribute::parse_inner(content);
    t.attrs.insert(t.attrs.end(), inner.begin(), inner.end());
    while (!content.is_empty()) t.items.push_back(TraitItem::parse(content));
  });
  return Item{std::move(t)};
}

Item parse_foreign_mod(ParseStream& input, std::vector<Attribute> attrs) {
  // The optional `unsafe` precedes the ABI in the source, and the braced initialiser keeps that
  // order of reading.
  ItemForeignMod m{std::move(attrs), input.parse_if<Tok::Unsafe>(), Abi::parse(input), {}, {}};
  m.brace = input.braced([&](ParseStream& content) {
    std::vector<Attribute> inner = Attribute::parse_inner(content);
    m.attrs.insert(m.attrs.end(), inner.begin(), inner.end());
    while (!content.is_empty()) m.items.push_back(ForeignItem::parse(content));
  });
  return Item{std::move(m)};
}

// `path! (...)` / `macro_rules! name {...}` with an optional `;`.
std::tuple<Optional<Ident>, Macro, Optional<Token<Tok::Semi>>> parse_macro_item(ParseStream& input) {
  Path path = Path::parse_mod_style(input);
  auto bang = input.parse<Token<Tok::Not>>();
  Optional<Ident> ident;
  // For `macro_rules!` a name is mandatory; for other macros one is taken if present. The
  // permissive read also lets keywords serve as the name.
  if (path.is_ident("macro_rules") || input.peek(Tok::Ident)) ident = input.parse_any_ident();
  auto [delimiter, tokens] = parse_delimited(input);
  Macro mac{std::move(path), bang, delimiter, std::move(tokens)};
  Optional<Token<Tok::Semi>> semi;
  // `m! { .. }` ends by itself and may be followed by `;`, whereas `m!(..)` and `m![..]` need one
  // to end the item.
  if (syntax::holds_alternative<Brace>(delimiter.value)) {
    semi = input.parse_if<Tok::Semi>();
  } else {
    semi = input.parse<Token<Tok::Semi>>();
  }
  return {std::move(ident), std::move(mac), semi};
}

bool peek_macro_item(const ParseStream& input) {
  ParseStream ahead = input.fork();
  // Path parsing reports an error on a token that cannot start a path, so such tokens are turned
  // away first. The path itself may be long: `a::b::m!(..)` is recognised, while `a != b` is not,
  // because `!=` is excluded below.
  if (!(ahead.peek(Tok::Ident) || ahead.peek(Tok::PathSep) || ahead.peek(Tok::SelfValue) || ahead.peek(Tok::Super) ||
        ahead.peek(Tok::Crate))) {
    return false;
  }
  Path::parse_mod_style(ahead);
  return ahead.peek(Tok::Not) && !ahead.peek(Tok::Ne);
}

// `type Name<T>: Bounds where .. = Ty where ..;` pieces shared by items of impls, traits and modules.
struct TypeAliasParts {
  Token<Tok::Type> type_token;
  Ident ident;
  Generics generics;
  Optional<Token<Tok::Colon>> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  Optional<std::pair<Token<Tok::Eq>, Box<Type>>> value;
  // The clause after the value. One written before `=` is stored in `generics` instead, so an
  // alias can carry both.
  Optional<WhereClause> trailing_where;
  Token<Tok::Semi> semi_token;
};

TypeAliasParts parse_type_alias(ParseStream& input) {
  // The name and the `;` are placeholders for the aggregate and are overwritten below. Only the
  // `type` keyword is really read here.
  TypeAliasParts parts{input.parse<Token<Tok::Type>>(), Ident("x", Span::call_site()), {}, {}, {}, {}, {}, {}};
  parts.ident = input.parse<Ident>();
  parts.generics = Generics::parse(input);
  parts.colon_token = input.parse_if<Tok::Colon>();
  if (parts.colon_token) parts.bounds = parse_bounds(input);
  parts.generics.where_clause = WhereClause::parse_optional(input);
  if (input.peek(Tok::Eq)) {
    // Read into a variable first, because the arguments of emplace have no fixed order and the
    // type must be parsed after the `=`. The same pattern serves the renames, discriminants and
    // default values further down.
    auto eq = input.parse<Token<Tok::Eq>>();
    parts.value.emplace(eq, Box<Type>(Type::parse(input)));
    parts.trailing_where = WhereClause::parse_optional(input);
  }
  parts.semi_token = input.parse<Token<Tok::Semi>>();
  return parts;
}

// `start` must lie before the attributes and visibility already passed in, or items kept as tokens
// would lose them. The checks run from the more specific to the more general, with macros last,
// since several items share a first token.
Item parse_item_after_vis(ParseStream& input, const ParseStream& start, std::vector<Attribute> attrs, Visibility vis) {
  // Functions are tested first because `const fn`, `unsafe fn` and `extern "C" fn` begin like
  // constants, unsafe items and extern blocks. Further down, a leading `const` or `extern` can
  // then be taken at face value.
  if (peek_signature(input)) {
    Signature sig = Signature::parse(input);
    if (input.peek(Tok::Semi)) {
      input.parse_token_tree();
      return Item{tokens_since(start, input)};
    }
    return Item{ItemFn{std::move(attrs), std::move(vis), std::move(sig), Box<Block>(Block::parse(input))}};
  }
  // Has to precede the extern block test, which accepts a bare `extern`.
  if (input.peek(Tok::Extern) && input.peek2(Tok::Crate)) {
    auto extern_token = input.parse<Token<Tok::Extern>>();
    auto crate_token = input.parse<Token<Tok::Crate>>();
    // `extern crate self as name;` is allowed, and `self` is a keyword that the ordinary
    // identifier parse does not take.
    Ident ident = input.peek(Tok::SelfValue) ? input.parse_any_ident() : input.parse<Ident>();
    Optional<std::pair<Token<Tok::As>, Ident>> rename;
    if (input.peek(Tok::As)) {
      auto as = input.parse<Token<Tok::As>>();
      rename.emplace(as, input.peek(Tok::Underscore) ? input.parse_any_ident() : input.parse<Ident>());
    }
    auto semi = input.parse<Token<Tok::Semi>>();
    return Item{ItemExternCrate{std::move(attrs), std::move(vis), extern_token, crate_token, std::move(ident),
                                std::move(rename), semi}};
  }
  if (input.peek(Tok::Extern) || (input.peek(Tok::Unsafe) && input.peek2(Tok::Extern))) {
    if (!vis.is_inherited()) throw input.error("visibility is not permitted on an `extern` block");
    return parse_foreign_mod(input, std::move(attrs));
  }
  if (input.peek(Tok::Use)) return parse_use(input, std::move(attrs), std::move(vis));
  if (input.peek(Tok::Static)) {
    auto static_token = input.parse<Token<Tok::Static>>();
    auto mutability = input.parse_if<Tok::Mut>();
    Ident ident = input.parse<Ident>();
    auto colon = input.parse<Token<Tok::Colon>>();
    Box<Type> ty(Type::parse(input));
    if (!peek_value(input)) {
      input.parse<Token<Tok::Semi>>();
      return Item{tokens_since(start, input)};
    }
    auto eq = input.parse<Token<Tok::Eq>>();
    Box<Expr> expr(Expr::parse(input));
    auto semi = input.parse<Token<Tok::Semi>>();
    return Item{ItemStatic{std::move(attrs), std::move(vis), static_token, mutability, std::move(ident), colon,
                           std::move(ty), eq, std::move(expr), semi}};
  }
  if (input.peek(Tok::Const)) {
    Optional<ConstParts> c = parse_const(input);
    if (!c) return Item{tokens_since(start, input)};
    return Item{ItemConst{std::move(attrs), std::move(vis), c->const_token, std::move(c->ident), std::move(c->generics),
                          c->colon_token, std::move(c->ty), c->eq_token, std::move(c->expr), c->semi_token}};
  }
  if (input.peek(Tok::Struct)) {
    // The keyword and the name are consumed in the order they appear in the braced list. Generics
    // and fields follow in separate statements because parse_struct_body also fills in the where
    // clause of `s.generics`.
    ItemStruct s{std::move(attrs), std::move(vis), input.parse<Token<Tok::Struct>>(), input.parse<Ident>(), {},
                 Fields{FieldsUnit{}}, std::nullopt};
    s.generics = Generics::parse(input);
    parse_struct_body(input, s.generics, s.fields, s.semi_token);
    return Item{std::move(s)};
  }
  if (input.peek(Tok::Enum)) {
    ItemEnum e{std::move(attrs), std::move(vis), input.parse<Token<Tok::Enum>>(), input.parse<Ident>(), {}, {}, {}};
    e.generics = Generics::parse(input);
    e.generics.where_clause = WhereClause::parse_optional(input);
    e.brace = input.braced([&](ParseStream& content) {
      e.variants = Punctuated<Variant, Token<Tok::Comma>>::parse_terminated(content);
    });
    return Item{std::move(e)};
  }
  // `union` is a keyword only in front of a name. Without the second test a macro called `union!`
  // would be taken for a union.
  if (input.peek(Tok::Union) && input.peek2(Tok::Ident)) {
    ItemUnion u{std::move(attrs), std::move(vis), input.parse<Token<Tok::Union>>(), input.parse<Ident>(), {}, {}};
    u.generics = Generics::parse(input);
    u.generics.where_clause = WhereClause::parse_optional(input);
    // Goes directly to named fields: a union has no tuple or unit form, so anything but `{` is an
    // error.
    u.fields = FieldsNamed::parse(input);
    return Item{std::move(u)};
  }
  if (input.peek(Tok::Type)) {
    TypeAliasParts parts = parse_type_alias(input);
    // A module alias with bounds (`type A: B = C;`) or without a value (`type A;`) has no node.
    if (parts.colon_token || !parts.value) return Item{tokens_since(start, input)};
    return Item{ItemType{std::move(attrs), std::move(vis), parts.type_token, std::move(parts.ident),
                         std::move(parts.generics), parts.value->first, std::move(parts.value->second),
                         std::move(parts.trailing_where), parts.semi_token}};
  }
  if (input.peek(Tok::Mod) || (input.peek(Tok::Unsafe) && input.peek2(Tok::Mod))) {
    ItemMod m{std::move(attrs), std::move(vis), input.parse_if<Tok::Unsafe>(), input.parse<Token<Tok::Mod>>(),
              input.parse<Ident>(), std::nullopt, std::nullopt};
    // `mod a;` leaves `content` empty and sets `semi_token`; `mod a { }` does the reverse, with an
    // empty item list. Users can tell the two apart by that.
    if (input.peek(Tok::Semi)) {
      m.semi_token = input.parse<Token<Tok::Semi>>();
    } else {
      std::vector<Item> items;
      Brace brace = input.braced([&](ParseStream& content) {
        std::vector<Attribute> inner = Attribute::parse_inner(content);
        m.attrs.insert(m.attrs.end(), inner.begin(), inner.end());
        items = parse_items_until_end(content);
      });
      m.content.emplace(brace, std::move(items));
    }
    return Item{std::move(m)};
  }
  if (input.peek(Tok::Trait) || (input.peek(Tok::Unsafe) && (input.peek2(Tok::Trait) || input.peek2(Tok::Auto))) ||
      (input.peek(Tok::Auto) && input.peek2(Tok::Trait))) {
    return parse_trait(input, start, std::move(attrs), std::move(vis));
  }
  // `default` may also be a plain name, so the next token must confirm it. `default unsafe` is
  // accepted on two tokens, and parse_impl then insists on `impl`.
  if (input.peek(Tok::Impl) || (input.peek(Tok::Unsafe) && input.peek2(Tok::Impl)) ||
      (input.peek(Tok::Default) && (input.peek2(Tok::Impl) || input.peek2(Tok::Unsafe)))) {
    if (!vis.is_inherited()) throw input.error("visibility is not permitted on an `impl`");
    return parse_impl(input, start, std::move(attrs));
  }
  if (input.peek(Tok::Macro)) {
    // `macro m(..) { .. }` / `macro m { .. }`: kept as written.
    input.parse_token_tree();
    input.parse_any_ident();
    if (input.peek(Tok::Paren)) input.parse_token_tree();
    if (!input.peek(Tok::Brace)) throw input.expected("`{`");
    input.parse_token_tree();
    return Item{tokens_since(start, input)};
  }
  // A macro call takes no visibility, so `pub m!{}` falls through to the error below.
  if (vis.is_inherited() && peek_macro_item(input)) {
    auto [ident, mac, semi] = parse_macro_item(input);
    return Item{ItemMacro{std::move(attrs), std::move(ident), std::move(mac), semi}};
  }
  throw input.expected("item");
}

}  // namespace

// ---- Entry points ----------------------------------------------------------------------------------

bool peek_item_start(const ParseStream& input) {
  // Guesses from the first few tokens whether an item begins, without consuming them or proving
  // that it parses. Outer attributes are not skipped, so `#[inline] fn f()` gives false, and so
  // does an ordinary macro call.
  if (input.peek(Tok::Pub) || input.peek(Tok::Fn) || input.peek(Tok::Struct) || input.peek(Tok::Enum) ||
      input.peek(Tok::Trait) || input.peek(Tok::Impl) || input.peek(Tok::Mod) || input.peek(Tok::Use) ||
      input.peek(Tok::Type) || input.peek(Tok::Macro)) {
    return true;
  }
  if (input.peek(Tok::Extern)) return true;
  // These words are also valid names: `union = 1` is an expression, while `union U` and `auto
  // trait` start items.
  if (input.peek(Tok::Union) || input.peek(Tok::Auto)) return input.peek2(Tok::Ident) || input.peek2(Tok::Trait);
  if (input.peek(Tok::MacroRules)) return input.peek2(Tok::Not) && !input.peek2(Tok::Ne);
  if (input.peek(Tok::Static)) return input.peek2(Tok::Ident) || input.peek2(Tok::Mut);
  if (input.peek(Tok::Const)) {
    // A `const { .. }` block or a const closure is an expression, so `const` alone is not enough:
    // a name, `_` or a function signature must follow.
    return input.peek2(Tok::Ident) || input.peek2(Tok::Underscore) || peek_signature(input);
  }
  if (input.peek(Tok::Unsafe)) {
    // Separates unsafe items from an `unsafe { .. }` block, which matches none of these.
    return input.peek2(Tok::Impl) || input.peek2(Tok::Trait) || input.peek2(Tok::Auto) || input.peek2(Tok::Mod) ||
           input.peek2(Tok::Extern) || peek_signature(input);
  }
  if (input.peek(Tok::Async)) return peek_signature(input);
  if (input.peek(Tok::Default)) return input.peek2(Tok::Impl) || input.peek2(Tok::Unsafe) || input.peek2(Tok::Fn);
  return false;
}

// Nested modules come back here through parse_items_until_end, so the depth guard is held for the
// whole call. The fork precedes the attributes so that tokens_since can return the item complete.
Item Item::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  ParseStream start = input.fork();
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Visibility vis = Visibility::parse(input);
  return parse_item_after_vis(input, start, std::move(attrs), std::move(vis));
}

// Parses whatever item comes next and then checks its kind, so on a mismatch the input has already
// moved past that item. The error therefore points at the item's first token, or at the input if
// it prints no tokens.
ItemStruct ItemStruct::parse(ParseStream& input) {
  Item item = Item::parse(input);
  if (auto* s = syntax::get_if<ItemStruct>(&item.value)) return std::move(*s);
  TokenStream tokens = to_token_stream(item);
  throw Error(tokens.empty() ? input.span() : tokens[0].span(), "expected a struct");
}

File File::parse(ParseStream& input) {
  File file;
  // File-level `#![..]` attributes must be taken first, since the item parser reads outer
  // attributes only. The items then run to the end of the input, so leftovers become an item
  // error.
  file.attrs = Attribute::parse_inner(input);
  file.items = parse_items_until_end(input);
  return file;
}

// ---- Fields and variants ---------------------------------------------------------------------------

Field Field::parse_named(ParseStream& input) {
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Visibility vis = Visibility::parse(input);
  Ident ident = input.parse<Ident>();
  auto colon = input.parse<Token<Tok::Colon>>();
  return Field{std::move(attrs), std::move(vis), std::move(ident), colon, Box<Type>(Type::parse(input))};
}

Field Field::parse_unnamed(ParseStream& input) {
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Visibility vis = Visibility::parse(input);
  // The two empty values are the name and the colon, which tuple fields lack.
  return Field{std::move(attrs), std::move(vis), std::nullopt, std::nullopt, Box<Type>(Type::parse(input))};
}

FieldsNamed FieldsNamed::parse(ParseStream& input) {
  FieldsNamed fields;
  fields.brace = input.braced([&](ParseStream& content) {
    // parse_terminated_with takes the field parser as an argument because Field has two, one per
    // kind of body; Variant and UseTree have a single `parse` and use the plain form.
    fields.named = Punctuated<Field, Token<Tok::Comma>>::parse_terminated_with(content, Field::parse_named);
  });
  return fields;
}

FieldsUnnamed FieldsUnnamed::parse(ParseStream& input) {
  FieldsUnnamed fields;
  fields.paren = input.parenthesized([&](ParseStream& content) {
    fields.unnamed = Punctuated<Field, Token<Tok::Comma>>::parse_terminated_with(content, Field::parse_unnamed);
  });
  return fields;
}

Variant Variant::parse(ParseStream& input) {
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  // Checked explicitly to give a clear message; otherwise `pub` would fail as a bad identifier.
  if (input.peek(Tok::Pub)) throw input.error("visibility is not permitted on an enum variant");
  Variant v{std::move(attrs), input.parse<Ident>(), Fields{FieldsUnit{}}, std::nullopt};
  if (input.peek(Tok::Brace)) {
    v.fields = Fields{FieldsNamed::parse(input)};
  } else if (input.peek(Tok::Paren)) {
    v.fields = Fields{FieldsUnnamed::parse(input)};
  }
  // The discriminant comes after the fields, so `A(u8) = 3` yields both. A variant with neither
  // keeps the unit fields set above.
  if (input.peek(Tok::Eq)) {
    auto eq = input.parse<Token<Tok::Eq>>();
    v.discriminant.emplace(eq, Box<Expr>(Expr::parse(input)));
  }
  return v;
}

// ---- Signatures ------------------------------------------------------------------------------------

namespace {

Signature parse_signature(ParseStream& input, bool* anonymous) {
  // The tokens before the generics are read first, so that no placeholder name or `fn` is made for
  // them. (A braced list evaluates in order.)
  auto constness = input.parse_if<Tok::Const>();
  auto asyncness = input.parse_if<Tok::Async>();
  auto unsafety = input.parse_if<Tok::Unsafe>();
  Optional<Abi> abi;
  if (input.peek(Tok::Extern)) abi = Abi::parse(input);
  auto fn_token = input.parse<Token<Tok::Fn>>();
  Signature sig{constness, asyncness, unsafety, std::move(abi), std::move(fn_token), input.parse<Ident>(),
                Generics::parse(input), {}, {}, std::nullopt, {}};
  // parse_fn_args fills `sig` in place and, where `anonymous` is given, may set it. The caller
  // owns that flag and has to clear it beforehand, because nothing here resets it.
  sig.paren = input.parenthesized([&](ParseStream& content) { parse_fn_args(content, sig, anonymous); });
  sig.output = ReturnType::parse(input);
  sig.generics.where_clause = WhereClause::parse_optional(input);
  return sig;
}

}  // namespace

Signature Signature::parse(ParseStream& input) { return parse_signature(input, /*anonymous=*/nullptr); }

// Looks at the first parameter only and returns null for free or associated functions. The pointer
// refers into `inputs`, so it must not outlive the signature or a change to that list.
const Receiver* Signature::receiver() const {
  if (inputs.empty()) return nullptr;
  return syntax::get_if<Receiver>(&inputs[0].value);
}

// ---- Impl, trait and foreign items -----------------------------------------------------------------

ImplItemFn ImplItemFn::parse(ParseStream& input) {
  // Filters the general parser's result. `fn f();` comes back from it as tokens rather than as a
  // method, which is why the message asks for a body.
  ImplItem item = ImplItem::parse(input);
  if (auto* f = syntax::get_if<ImplItemFn>(&item.value)) return std::move(*f);
  TokenStream tokens = to_token_stream(item);
  throw Error(tokens.empty() ? input.span() : tokens[0].span(), "expected a method with a body");
}

ImplItem ImplItem::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  ParseStream start = input.fork();
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Visibility vis = Visibility::parse(input);
  Optional<Token<Tok::Default>> defaultness;
  // `default!(..)` is a macro call, so the word is taken as a qualifier only when no `!` follows.
  if (input.peek(Tok::Default) && !input.peek2(Tok::Not)) defaultness = input.parse<Token<Tok::Default>>();
  if (peek_signature(input)) {
    Signature sig = Signature::parse(input);
    if (input.peek(Tok::Semi)) {
      input.parse_token_tree();
      return ImplItem{tokens_since(start, input)};
    }
    return ImplItem{ImplItemFn{std::move(attrs), std::move(vis), defaultness, std::move(sig), Box<Block>(Block::parse(input))}};
  }
  if (input.peek(Tok::Const)) {
    Optional<ConstParts> c = parse_const(input);
    if (!c) return ImplItem{tokens_since(start, input)};
    return ImplItem{ImplItemConst{std::move(attrs), std::move(vis), defaultness, c->const_token, std::move(c->ident),
                                  std::move(c->generics), c->colon_token, std::move(c->ty), c->eq_token,
                                  std::move(c->expr), c->semi_token}};
  }
  if (input.peek(Tok::Type)) {
    TypeAliasParts parts = parse_type_alias(input);
    if (parts.colon_token || !parts.value) return ImplItem{tokens_since(start, input)};
    return ImplItem{ImplItemType{std::move(attrs), std::move(vis), defaultness, parts.type_token, std::move(parts.ident),
                                 std::move(parts.generics), parts.value->first, std::move(parts.value->second),
                                 std::move(parts.trailing_where), parts.semi_token}};
  }
  if (vis.is_inherited() && !defaultness && peek_macro_item(input)) {
    auto [ident, mac, semi] = parse_macro_item(input);
    // Impls and traits have no place for a macro with a name after its `!`, as in `macro_rules! m
    // {..}`. The error points at the first segment of the macro's path.
    if (ident) throw Error(mac.path.segments[0].ident.span(), "expected an item of an impl, found `macro_rules!`");
    return ImplItem{ImplItemMacro{std::move(attrs), std::move(mac), semi}};
  }
  throw input.expected("`fn`, `const`, `type` or a macro invocation");
}

TraitItem TraitItem::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  ParseStream start = input.fork();
  // No visibility is read for trait members, so `pub fn f();` matches none of the branches and
  // ends in the error at the bottom.
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  if (peek_signature(input)) {
    bool anonymous = false;
    Signature sig = parse_signature(input, &anonymous);
    if (anonymous) {
      // Parameters without patterns have no node: the method is kept as written.
      if (input.peek(Tok::Brace)) {
        // The body is skipped as one token tree without parsing its statements, since the method
        // is returned as tokens anyway.
        input.parse_token_tree();
      } else {
        input.parse<Token<Tok::Semi>>();
      }
      return TraitItem{tokens_since(start, input)};
    }
    TraitItemFn f{std::move(attrs), std::move(sig), std::nullopt, std::nullopt};
    // Exactly one of `default_block` and `semi_token` ends up set: a provided method has a body, a
    // required one ends in `;`.
    if (input.peek(Tok::Brace)) {
      f.default_block = Box<Block>(Block::parse(input));
    } else {
      f.semi_token = input.parse<Token<Tok::Semi>>();
    }
    return TraitItem{std::move(f)};
  }
  if (input.peek(Tok::Const)) {
    auto const_token = input.parse<Token<Tok::Const>>();
    Ident ident = input.parse<Ident>();
    Generics generics = Generics::parse(input);
    auto colon = input.parse<Token<Tok::Colon>>();
    Box<Type> ty(Type::parse(input));
    Optional<std::pair<Token<Tok::Eq>, Box<Expr>>> default_value;
    // Unlike in modules and impls, a constant without a value is normal here and gets a node. The
    // where clause is read after the value, or directly after the type if there is none.
    if (peek_value(input)) {
      auto eq = input.parse<Token<Tok::Eq>>();
      default_value.emplace(eq, Box<Expr>(Expr::parse(input)));
    }
    generics.where_clause = WhereClause::parse_optional(input);
    auto semi = input.parse<Token<Tok::Semi>>();
    return TraitItem{TraitItemConst{std::move(attrs), const_token, std::move(ident), std::move(generics), colon,
                                    std::move(ty), std::move(default_value), semi}};
  }
  if (input.peek(Tok::Type)) {
    TypeAliasParts parts = parse_type_alias(input);
    // Bounds and a missing value are both ordinary for an associated type, so the parts are passed
    // on whole and no form is kept as tokens.
    return TraitItem{TraitItemType{std::move(attrs), parts.type_token, std::move(parts.ident), std::move(parts.generics),
                                   parts.colon_token, std::move(parts.bounds), std::move(parts.value),
                                   std::move(parts.trailing_where), parts.semi_token}};
  }
  if (peek_macro_item(input)) {
    auto [ident, mac, semi] = parse_macro_item(input);
    if (ident) throw Error(mac.path.segments[0].ident.span(), "expected an item of a trait, found `macro_rules!`");
    return TraitItem{TraitItemMacro{std::move(attrs), std::move(mac), semi}};
  }
  throw input.expected("`fn`, `const`, `type` or a macro invocation");
}

ForeignItem ForeignItem::parse(ParseStream& input) {
  ParseStream::DepthGuard guard(input);
  ParseStream start = input.fork();
  std::vector<Attribute> attrs = Attribute::parse_outer(input);
  Visibility vis = Visibility::parse(input);
  Optional<Token<Tok::Safe>> safe_token;
  // `safe` is removed before peek_signature and Signature::parse run, as a signature has no field
  // for it. It counts as a qualifier only in front of `fn` or `static`; elsewhere it stays an
  // ordinary name.
  if (input.peek(Tok::Safe) && (input.peek2(Tok::Fn) || input.peek2(Tok::Static))) safe_token = input.parse<Token<Tok::Safe>>();
  if (peek_signature(input)) {
    Signature sig = Signature::parse(input);
    // The compiler hands over a function with a body too (and refuses it later): kept as written.
    if (input.peek(Tok::Brace)) {
      // The body is parsed in full and dropped, so a syntax error inside it is still reported
      // here.
      Block::parse(input);
      return ForeignItem{tokens_since(start, input)};
    }
    auto semi = input.parse<Token<Tok::Semi>>();
    return ForeignItem{ForeignItemFn{std::move(attrs), std::move(vis), safe_token, std::move(sig), semi}};
  }
  // `unsafe` alone is not enough, since functions may start with it too; those were dealt with
  // above.
  if (input.peek(Tok::Static) || (input.peek(Tok::Unsafe) && input.peek2(Tok::Static))) {
    auto unsafe_token = input.parse_if<Tok::Unsafe>();
    auto static_token = input.parse<Token<Tok::Static>>();
    auto mutability = input.parse_if<Tok::Mut>();
    Ident ident = input.parse<Ident>();
    auto colon = input.parse<Token<Tok::Colon>>();
    Box<Type> ty(Type::parse(input));
    // A static with a value (the static strings of an extern block): kept as written.
    if (input.peek(Tok::Eq)) {
      input.parse<Token<Tok::Eq>>();
      Expr::parse(input);
      input.parse<Token<Tok::Semi>>();
      return ForeignItem{tokens_since(start, input)};
    }
    auto semi = input.parse<Token<Tok::Semi>>();
    return ForeignItem{ForeignItemStatic{std::move(attrs), std::move(vis), safe_token, unsafe_token, static_token,
                                         mutability, std::move(ident), colon, std::move(ty), semi}};
  }
  if (input.peek(Tok::Type)) {
    // A foreign type is opaque, as in `type T;`. It does not go through parse_type_alias, so
    // bounds or a value end in an error at the `;`.
    auto type_token = input.parse<Token<Tok::Type>>();
    Ident ident = input.parse<Ident>();
    Generics generics = Generics::parse(input);
    generics.where_clause = WhereClause::parse_optional(input);
    auto semi = input.parse<Token<Tok::Semi>>();
    return ForeignItem{ForeignItemType{std::move(attrs), std::move(vis), type_token, std::move(ident),
                                       std::move(generics), semi}};
  }
  if (vis.is_inherited() && peek_macro_item(input)) {
    auto [ident, mac, semi] = parse_macro_item(input);
    return ForeignItem{ForeignItemMacro{std::move(attrs), std::move(mac), semi}};
  }
  throw input.expected("`fn`, `static`, `type` or a macro invocation");
}

// ---- Use trees -------------------------------------------------------------------------------------

UseTree UseTree::parse(ParseStream& input) {
  // Recurses once per path segment and per group level, which is why it holds a depth guard. For
  // `a::{b, c as _}` it builds a path `a` around a group of the name `b` and the rename of `c`. A
  // leading `::` is not accepted here; parse_use takes it first.
  ParseStream::DepthGuard guard(input);
  if (input.peek(Tok::Star)) return UseTree{UseGlob{input.parse<Token<Tok::Star>>()}};
  if (input.peek(Tok::Brace)) {
    UseGroup group;
    group.brace = input.braced([&](ParseStream& content) {
      group.items = Punctuated<UseTree, Token<Tok::Comma>>::parse_terminated(content);
    });
    return UseTree{std::move(group)};
  }
  Ident ident = [&] {
    // These path keywords are not ordinary identifiers. They are listed one by one so that other
    // keywords still fail in the strict parse.
    if (input.peek(Tok::SelfValue) || input.peek(Tok::Super) || input.peek(Tok::Crate) || input.peek(Tok::SelfType)) {
      return input.parse_any_ident();
    }
    return input.parse<Ident>();
  }();
  if (input.peek(Tok::PathSep)) {
    auto colon2 = input.parse<Token<Tok::PathSep>>();
    return UseTree{UsePath{std::move(ident), colon2, Box<UseTree>(UseTree::parse(input))}};
  }
  if (input.peek(Tok::As)) {
    auto as = input.parse<Token<Tok::As>>();
    Ident rename = input.peek(Tok::Underscore) ? input.parse_any_ident() : input.parse<Ident>();
    return UseTree{UseRename{std::move(ident), as, std::move(rename)}};
  }
  return UseTree{std::move(ident)};
}

// Gives access to the attributes whatever the kind of item. The pointer refers into this item, and
// null means it was kept as tokens, with its attributes among them. A new kind of node must have
// an `attrs` member or this will not compile.
std::vector<Attribute>* Item::attrs() {
  return syntax::visit(
      [](auto& node) -> std::vector<Attribute>* {
        if constexpr (std::is_same_v<std::decay_t<decltype(node)>, TokenStream>) {
          return nullptr;
        } else {
          return &node.attrs;
        }
      },
      value);
}

}  // namespace syntax
