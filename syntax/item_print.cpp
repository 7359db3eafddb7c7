// Item printing: every item node back to its tokens, where clauses at the place the item's syntax
// puts them, inner attributes inside the braces they came from.
#include "syntax/item.h"

namespace syntax {

namespace {

// The where clause is stored in generics but printed separately, because Rust puts it in different
// places: before the braces of an enum, after a function's return type, after a const's value. A
// printer that emits generics must also call this once on each path.
void print_where(TokenStream& out, const Generics& generics) { syntax::to_tokens(generics.where_clause, out); }

// T needs a member to_tokens. The wrappers ImplItem, TraitItem and ForeignItem supply one and pass
// the call on to the item they hold.
template <class T>
void print_items(TokenStream& out, const std::vector<T>& items) {
  for (const auto& item : items) item.to_tokens(out);
}

// Ends a macro call in item position. A stored semicolon is printed whatever the delimiter.
// Without one, `m!(a)` and `m![a]` gain a semicolon, since Rust needs it there, while `m!{a}`
// stays as it is.
void print_macro_semi(TokenStream& out, const Macro& mac, const Optional<Token<Tok::Semi>>& semi) {
  if (semi) {
    semi->to_tokens(out);
  } else if (!syntax::holds_alternative<Brace>(mac.delimiter.value)) {
    // The made-up semicolon takes the delimiter's span, so a diagnostic on it points at the macro
    // call.
    Token<Tok::Semi>(mac.delimiter.span()).to_tokens(out);
  }
}

}  // namespace

// ---- Fields ----------------------------------------------------------------------------------------

void Field::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  // Tuple fields have no name and print as attributes, visibility and type, as in `pub u8`. A
  // named field whose colon is not set gets one at the name's span, giving `x: u8`.
  if (ident) {
    out.push(*ident);
    (colon_token ? *colon_token : Token<Tok::Colon>(ident->span())).to_tokens(out);
  }
  ty->to_tokens(out);
}

void FieldsNamed::to_tokens(TokenStream& out) const {
  brace.surround(out, [&](TokenStream& inner) { named.to_tokens(inner); });
}

void FieldsUnnamed::to_tokens(TokenStream& out) const {
  paren.surround(out, [&](TokenStream& inner) { unnamed.to_tokens(inner); });
}

// At most one of the two lookups matches. When the value holds neither kind, nothing is printed,
// which is what a unit struct or a plain enum variant needs.
void Fields::to_tokens(TokenStream& out) const {
  if (auto* n = syntax::get_if<FieldsNamed>(&value)) n->to_tokens(out);
  if (auto* u = syntax::get_if<FieldsUnnamed>(&value)) u->to_tokens(out);
}

void Variant::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  out.push(ident);
  fields.to_tokens(out);
  // The discriminant follows the fields, so a variant can print as `A = 3` or `A(u8) = 3`.
  if (discriminant) {
    discriminant->first.to_tokens(out);
    discriminant->second->to_tokens(out);
  }
}

// ---- Functions -------------------------------------------------------------------------------------

void Receiver::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // The pair holds the ampersand and the optional lifetime. Mutability is printed after both,
  // which gives `&'a mut self`.
  if (reference) {
    reference->first.to_tokens(out);
    syntax::to_tokens(reference->second, out);
  }
  // The qualified name is required: inside a member function a plain to_tokens would find the
  // one-argument member and hide the namespace's two-argument function.
  syntax::to_tokens(mutability, out);
  self_token.to_tokens(out);
  // The type is printed only when set, so shorthand receivers stay `self` or `&self`, and the
  // colon is made up only for the typed form.
  if (ty) {
    (colon_token ? *colon_token : Token<Tok::Colon>(self_token.span())).to_tokens(out);
    (*ty)->to_tokens(out);
  }
}

void FnArg::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& arg) { arg.to_tokens(out); }, value);
}

void Variadic::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // A named variadic prints its pattern and colon before the dots, as in `args: ...`; an unnamed
  // one prints the dots alone.
  if (pat) {
    pat->first->to_tokens(out);
    pat->second.to_tokens(out);
  }
  dots.to_tokens(out);
  syntax::to_tokens(comma, out);
}

void Signature::to_tokens(TokenStream& out) const {
  // Rust fixes this qualifier order: `const async unsafe extern "C" fn`. Each absent qualifier
  // adds nothing.
  syntax::to_tokens(constness, out);
  syntax::to_tokens(asyncness, out);
  syntax::to_tokens(unsafety, out);
  syntax::to_tokens(abi, out);
  fn_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  paren.surround(out, [&](TokenStream& inner) {
    inputs.to_tokens(inner);
    if (variadic) {
      // The variadic is kept outside inputs, so the comma between them may have to be made up.
      // Inputs `a: i32` give `a: i32, ...`; inputs `a: i32,` already end in a comma and get no
      // second one; empty inputs give just `...`.
      if (!inputs.empty() && !inputs.trailing_punct()) Token<Tok::Comma>(variadic->dots.span()).to_tokens(inner);
      variadic->to_tokens(inner);
    }
  });
  output.to_tokens(out);
  // Printed here, after the return type, so the function printers that use a signature must not
  // print the where clause again.
  print_where(out, generics);
}

void ItemFn::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  sig.to_tokens(out);
  block->brace.surround(out, [&](TokenStream& inner) {
    // attrs holds outer and inner attributes together; the outer ones went out before the
    // visibility. The inner ones must come before the statements, because Rust accepts them only
    // at the start of a body. The item's own are printed first, then the block's.
    print_inner_attrs(inner, attrs);
    print_inner_attrs(inner, block->attrs);
    inner.extend(block->stmts);
  });
}

// ---- Data types ------------------------------------------------------------------------------------

void ItemStruct::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  struct_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  // The where clause moves with the kind of struct: `struct P<T> where T: Copy { x: T }` has it
  // before the braces, while `struct P<T>(T) where T: Copy;` has it after the fields. The early
  // return keeps it from being printed twice.
  if (auto* named = syntax::get_if<FieldsNamed>(&fields.value)) {
    print_where(out, generics);
    named->to_tokens(out);
    // Braced structs need no semicolon, so one is printed only if it was stored, unlike the other
    // kinds below, where it is made up when absent.
    syntax::to_tokens(semi_token, out);
    return;
  }
  // For a unit struct this prints nothing, leaving the name, generics, any where clause and the
  // semicolon.
  fields.to_tokens(out);
  print_where(out, generics);
  (semi_token ? *semi_token : Token<Tok::Semi>(struct_token.span())).to_tokens(out);
}

void ItemEnum::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  enum_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  print_where(out, generics);
  brace.surround(out, [&](TokenStream& inner) { variants.to_tokens(inner); });
}

void ItemUnion::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  union_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  print_where(out, generics);
  fields.to_tokens(out);
}

// ---- Constants, statics, aliases -------------------------------------------------------------------

void ItemConst::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  const_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  eq_token.to_tokens(out);
  expr->to_tokens(out);
  // A const takes its where clause after the value, just before the semicolon.
  print_where(out, generics);
  semi_token.to_tokens(out);
}

void ItemStatic::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  static_token.to_tokens(out);
  syntax::to_tokens(mutability, out);
  out.push(ident);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  eq_token.to_tokens(out);
  expr->to_tokens(out);
  semi_token.to_tokens(out);
}

void ItemType::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  type_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  // An alias has two places for a where clause, held in separate fields: the one in generics goes
  // before the equals sign, and trailing_where goes after the type.
  print_where(out, generics);
  eq_token.to_tokens(out);
  ty->to_tokens(out);
  syntax::to_tokens(trailing_where, out);
  semi_token.to_tokens(out);
}

// ---- Impls and traits ------------------------------------------------------------------------------

void ImplItemConst::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  // Rust expects `default` after the visibility and before the item keyword, as in `pub default
  // const`.
  syntax::to_tokens(defaultness, out);
  const_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  eq_token.to_tokens(out);
  expr->to_tokens(out);
  print_where(out, generics);
  semi_token.to_tokens(out);
}

void ImplItemFn::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  syntax::to_tokens(defaultness, out);
  sig.to_tokens(out);
  block->brace.surround(out, [&](TokenStream& inner) {
    // Same order as for a free function: item attributes, block attributes, then statements.
    print_inner_attrs(inner, attrs);
    print_inner_attrs(inner, block->attrs);
    inner.extend(block->stmts);
  });
}

void ImplItemType::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  syntax::to_tokens(defaultness, out);
  type_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  print_where(out, generics);
  eq_token.to_tokens(out);
  ty->to_tokens(out);
  syntax::to_tokens(trailing_where, out);
  semi_token.to_tokens(out);
}

void ImplItemMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
  print_macro_semi(out, mac, semi_token);
}

// Calls the free to_tokens instead of a member, so an alternative needs only a matching overload
// to be printable.
void ImplItem::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& item) { syntax::to_tokens(item, out); }, value);
}

// Prints the part of an impl header up to and including `for`, such as `!Send for`. The self type
// must be printed straight after it.
void ImplTrait::to_tokens(TokenStream& out) const {
  syntax::to_tokens(bang_token, out);
  path.to_tokens(out);
  for_token.to_tokens(out);
}

void ItemImpl::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  syntax::to_tokens(defaultness, out);
  syntax::to_tokens(unsafety, out);
  impl_token.to_tokens(out);
  generics.to_tokens(out);
  syntax::to_tokens(constness, out);
  // An inherent impl has no trait part, so this adds nothing and the self type follows directly:
  // `impl<T> Foo<T>`.
  syntax::to_tokens(trait_, out);
  self_ty->to_tokens(out);
  print_where(out, generics);
  brace.surround(out, [&](TokenStream& inner) {
    print_inner_attrs(inner, attrs);
    print_items(inner, items);
  });
}

void TraitItemConst::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  const_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  // Without a default the const is only declared, as in `const N: usize;`. With one it prints
  // `const N: usize = 3;`.
  if (default_value) {
    default_value->first.to_tokens(out);
    default_value->second->to_tokens(out);
  }
  print_where(out, generics);
  semi_token.to_tokens(out);
}

void TraitItemFn::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  sig.to_tokens(out);
  // A method has either a body or a semicolon. When there is a default block, semi_token is
  // ignored; otherwise the stored semicolon is used, or one is made at the `fn` token's span.
  if (default_block) {
    (*default_block)->brace.surround(out, [&](TokenStream& inner) {
      print_inner_attrs(inner, attrs);
      print_inner_attrs(inner, (*default_block)->attrs);
      inner.extend((*default_block)->stmts);
    });
  } else {
    (semi_token ? *semi_token : Token<Tok::Semi>(sig.fn_token.span())).to_tokens(out);
  }
}

void TraitItemType::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  type_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  // A stored colon is kept even with no bounds, since `type A:;` is valid Rust. Bounds without a
  // stored colon get one at the name's span, so `A` and `Copy` never run together.
  if (colon_token || !bounds.empty()) {
    (colon_token ? *colon_token : Token<Tok::Colon>(ident.span())).to_tokens(out);
    bounds.to_tokens(out);
  }
  print_where(out, generics);
  if (default_type) {
    default_type->first.to_tokens(out);
    default_type->second->to_tokens(out);
  }
  syntax::to_tokens(trailing_where, out);
  semi_token.to_tokens(out);
}

void TraitItemMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
  print_macro_semi(out, mac, semi_token);
}

void TraitItem::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& item) { syntax::to_tokens(item, out); }, value);
}

void ItemTrait::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  syntax::to_tokens(unsafety, out);
  syntax::to_tokens(auto_token, out);
  trait_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  // Same colon rule as for an associated type: kept if stored, made up if there are supertraits.
  if (colon_token || !supertraits.empty()) {
    (colon_token ? *colon_token : Token<Tok::Colon>(ident.span())).to_tokens(out);
    supertraits.to_tokens(out);
  }
  print_where(out, generics);
  brace.surround(out, [&](TokenStream& inner) {
    print_inner_attrs(inner, attrs);
    print_items(inner, items);
  });
}

void ItemTraitAlias::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  trait_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  eq_token.to_tokens(out);
  bounds.to_tokens(out);
  // A trait alias has no body, so its where clause follows the bounds: `trait A<T> = B<T> where T:
  // Copy;`.
  print_where(out, generics);
  semi_token.to_tokens(out);
}

// ---- Extern blocks ---------------------------------------------------------------------------------

void ForeignItemFn::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  // `safe` is held beside the signature and must precede it, because the signature starts with the
  // remaining qualifiers, `unsafe` among them.
  syntax::to_tokens(safe_token, out);
  sig.to_tokens(out);
  semi_token.to_tokens(out);
}

void ForeignItemStatic::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  syntax::to_tokens(safe_token, out);
  // A static has no signature to carry `unsafe`, so it has a field of its own.
  syntax::to_tokens(unsafe_token, out);
  static_token.to_tokens(out);
  syntax::to_tokens(mutability, out);
  out.push(ident);
  colon_token.to_tokens(out);
  ty->to_tokens(out);
  semi_token.to_tokens(out);
}

void ForeignItemType::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  type_token.to_tokens(out);
  out.push(ident);
  generics.to_tokens(out);
  print_where(out, generics);
  semi_token.to_tokens(out);
}

void ForeignItemMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  mac.to_tokens(out);
  print_macro_semi(out, mac, semi_token);
}

void ForeignItem::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& item) { syntax::to_tokens(item, out); }, value);
}

void ItemForeignMod::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  syntax::to_tokens(unsafety, out);
  // The `extern` keyword is part of the abi, so no separate token is printed for it.
  abi.to_tokens(out);
  brace.surround(out, [&](TokenStream& inner) {
    print_inner_attrs(inner, attrs);
    print_items(inner, items);
  });
}

// ---- Modules, uses, macros -------------------------------------------------------------------------

void UsePath::to_tokens(TokenStream& out) const {
  out.push(ident);
  colon2_token.to_tokens(out);
  tree->to_tokens(out);
}

void UseRename::to_tokens(TokenStream& out) const {
  out.push(ident);
  as_token.to_tokens(out);
  out.push(rename);
}

void UseGroup::to_tokens(TokenStream& out) const {
  brace.surround(out, [&](TokenStream& inner) { items.to_tokens(inner); });
}

void UseTree::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& t) { syntax::to_tokens(t, out); }, value);
}

void ItemUse::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  use_token.to_tokens(out);
  // Set only for paths such as `use ::a::b;`. It belongs to the whole use item, not to the tree.
  syntax::to_tokens(leading_colon, out);
  tree.to_tokens(out);
  semi_token.to_tokens(out);
}

void ItemMod::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  syntax::to_tokens(unsafety, out);
  mod_token.to_tokens(out);
  out.push(ident);
  // Whether content is set, not whether it has items, picks the form: `mod m {}` has content with
  // an empty list and keeps its braces, while `mod m;` has none and ends in a semicolon, made up
  // at the name's span if needed.
  if (content) {
    content->first.surround(out, [&](TokenStream& inner) {
      print_inner_attrs(inner, attrs);
      print_items(inner, content->second);
    });
  } else {
    (semi_token ? *semi_token : Token<Tok::Semi>(ident.span())).to_tokens(out);
  }
}

void ItemExternCrate::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  vis.to_tokens(out);
  extern_token.to_tokens(out);
  crate_token.to_tokens(out);
  out.push(ident);
  if (rename) {
    rename->first.to_tokens(out);
    out.push(rename->second);
  }
  semi_token.to_tokens(out);
}

void ItemMacro::to_tokens(TokenStream& out) const {
  print_outer_attrs(out, attrs);
  // The macro is printed piece by piece, not through mac.to_tokens, because the optional name sits
  // between the bang and the delimiter, as in `macro_rules! name { ... }`.
  mac.path.to_tokens(out);
  mac.bang_token.to_tokens(out);
  syntax::to_tokens(ident, out);
  mac.delimiter.surround(out, mac.tokens);
  print_macro_semi(out, mac, semi_token);
}

void Item::to_tokens(TokenStream& out) const {
  syntax::visit([&](const auto& item) { syntax::to_tokens(item, out); }, value);
}

void File::to_tokens(TokenStream& out) const {
  // A file has no braces around it, so its inner attributes go straight to the output, and must
  // come before the first item.
  print_inner_attrs(out, attrs);
  print_items(out, items);
}

}  // namespace syntax
