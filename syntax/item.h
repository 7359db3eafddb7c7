// Item nodes of the syntax trees: functions and their signatures, structs, enums, unions, impls,
// traits, extern blocks, constants, statics, type aliases, `use` trees, modules, `extern crate`,
// macros, and the file (inner attributes and items). Parsing is in item_parse.cpp, printing in
// item_print.cpp.
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"
#include "syntax/parse.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "syntax/stmt.h"
#include "syntax/ty.h"
#include "syntax/vis.h"

namespace syntax {

// ---- Fields ----------------------------------------------------------------------------------------

// A field of a struct, union or variant: `pub name: T` (named) or `pub T` (unnamed).
struct Field {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Ident> ident;
  Optional<Token<Tok::Colon>> colon_token;
  Box<Type> ty;

  void to_tokens(TokenStream& out) const;
  // `#[a] pub name: T`.
  static Field parse_named(ParseStream& input);
  // `#[a] pub T`.
  static Field parse_unnamed(ParseStream& input);
};

// `{ a: A, pub b: B }`.
struct FieldsNamed {
  Brace brace;
  Punctuated<Field, Token<Tok::Comma>> named;

  void to_tokens(TokenStream& out) const;
  static FieldsNamed parse(ParseStream& input);
};

// `(A, pub B)`.
struct FieldsUnnamed {
  Paren paren;
  Punctuated<Field, Token<Tok::Comma>> unnamed;

  void to_tokens(TokenStream& out) const;
  static FieldsUnnamed parse(ParseStream& input);
};

// No fields: `struct S;`, the variant `A` of `enum E { A }`.
struct FieldsUnit {
  // (nothing)
};

// The fields of a struct or variant. Alternatives: Named `{ a: A }`, Unnamed `(A)`, Unit (nothing).
struct Fields {
  OneOf<FieldsNamed, FieldsUnnamed, FieldsUnit> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  Fields() = default;
  template <AlternativeOf<Fields> Alternative>
  Fields(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Fields(const Fields& other);
  Fields(Fields&& other) noexcept;
  Fields& operator=(const Fields& other);
  Fields& operator=(Fields&& other) noexcept;
  ~Fields();

  void to_tokens(TokenStream& out) const;
};

// One enum variant: `#[a] A`, `B(u8)`, `C { x: u8 }`, `D = 4`.
struct Variant {
  std::vector<Attribute> attrs;
  Ident ident;
  Fields fields;
  Optional<std::pair<Token<Tok::Eq>, Box<Expr>>> discriminant;

  void to_tokens(TokenStream& out) const;
  static Variant parse(ParseStream& input);
};

// ---- Functions -------------------------------------------------------------------------------------

// `self`, `mut self`, `&self`, `&'a mut self`, `self: Box<Self>`.
struct Receiver {
  std::vector<Attribute> attrs;
  Optional<std::pair<Token<Tok::And>, Optional<Lifetime>>> reference;
  Optional<Token<Tok::Mut>> mutability;
  Token<Tok::SelfValue> self_token;
  Optional<Token<Tok::Colon>> colon_token;
  Optional<Box<Type>> ty;

  void to_tokens(TokenStream& out) const;
};

// A function parameter. Alternatives: Receiver `&self`, Typed (`PatType`) `#[a] (x, y): (u8, u8)`.
struct FnArg {
  OneOf<Receiver, PatType> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  FnArg() = default;
  template <AlternativeOf<FnArg> Alternative>
  FnArg(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  FnArg(const FnArg& other);
  FnArg(FnArg&& other) noexcept;
  FnArg& operator=(const FnArg& other);
  FnArg& operator=(FnArg&& other) noexcept;
  ~FnArg();

  void to_tokens(TokenStream& out) const;
};

// `...` or `args: ...` ending the parameters of a foreign C-variadic function.
struct Variadic {
  std::vector<Attribute> attrs;
  Optional<std::pair<Box<Pat>, Token<Tok::Colon>>> pat;
  Token<Tok::DotDotDot> dots;
  Optional<Token<Tok::Comma>> comma;

  void to_tokens(TokenStream& out) const;
};

// `const async unsafe extern "C" fn name<T>(self, x: T, ...) -> R where T: Copy`.
struct Signature {
  Optional<Token<Tok::Const>> constness;
  Optional<Token<Tok::Async>> asyncness;
  Optional<Token<Tok::Unsafe>> unsafety;
  Optional<Abi> abi;
  Token<Tok::Fn> fn_token;
  Ident ident;
  Generics generics;
  Paren paren;
  Punctuated<FnArg, Token<Tok::Comma>> inputs;
  Optional<Variadic> variadic;
  ReturnType output;

  // The receiver, if the first parameter is one.
  const Receiver* receiver() const;
  void to_tokens(TokenStream& out) const;
  static Signature parse(ParseStream& input);
};

// `pub fn f() { ... }`.
struct ItemFn {
  std::vector<Attribute> attrs;
  Visibility vis;
  Signature sig;
  Box<Block> block;

  void to_tokens(TokenStream& out) const;
};

// ---- Data types ------------------------------------------------------------------------------------

// `struct S<T> { a: T }`, `struct S(u8);`, `struct S;`.
struct ItemStruct {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Struct> struct_token;
  Ident ident;
  Generics generics;
  Fields fields;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
  static ItemStruct parse(ParseStream& input);
};

// `enum E<T> { A, B(T) }`.
struct ItemEnum {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Enum> enum_token;
  Ident ident;
  Generics generics;
  Brace brace;
  Punctuated<Variant, Token<Tok::Comma>> variants;

  void to_tokens(TokenStream& out) const;
};

// `union U { a: u8, b: u16 }`.
struct ItemUnion {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Union> union_token;
  Ident ident;
  Generics generics;
  FieldsNamed fields;

  void to_tokens(TokenStream& out) const;
};

// ---- Constants, statics, aliases -------------------------------------------------------------------

// `const N: usize = 3;`, `const _: () = ();`.
struct ItemConst {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Const> const_token;
  Ident ident;
  Generics generics;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `static mut X: u8 = 0;`.
struct ItemStatic {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Static> static_token;
  Optional<Token<Tok::Mut>> mutability;
  Ident ident;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `type A<T> = B<T>;`, `type A<T> where T: X = B<T>;`, `type A<T> = B<T> where T: X;`: a where
// clause before `=` sits in `generics`, one after the type in `trailing_where`.
struct ItemType {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Type> type_token;
  Ident ident;
  Generics generics;
  Token<Tok::Eq> eq_token;
  Box<Type> ty;
  Optional<WhereClause> trailing_where;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// ---- Impls and traits ------------------------------------------------------------------------------

// `const X: u8 = 1;` in an impl.
struct ImplItemConst {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Default>> defaultness;
  Token<Tok::Const> const_token;
  Ident ident;
  Generics generics;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Token<Tok::Eq> eq_token;
  Box<Expr> expr;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// A method or associated function in an impl: `pub fn f(&self) {}`; also parsed on its own.
struct ImplItemFn {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Default>> defaultness;
  Signature sig;
  Box<Block> block;

  void to_tokens(TokenStream& out) const;
  static ImplItemFn parse(ParseStream& input);
};

// `type Item = u8;`, `type Item<'a> = &'a T where Self: 'a;` in an impl (where clauses as in
// `ItemType`).
struct ImplItemType {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Default>> defaultness;
  Token<Tok::Type> type_token;
  Ident ident;
  Generics generics;
  Token<Tok::Eq> eq_token;
  Box<Type> ty;
  Optional<WhereClause> trailing_where;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `m!(...);` in an impl.
struct ImplItemMacro {
  std::vector<Attribute> attrs;
  Macro mac;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// An item of an impl. Alternatives: ImplItemConst, ImplItemFn, ImplItemType, ImplItemMacro, and
// Verbatim (`TokenStream`): a form nothing reads (`fn f();` without body, `const X: u8;`).
struct ImplItem {
  OneOf<ImplItemConst, ImplItemFn, ImplItemType, ImplItemMacro, TokenStream> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<ImplItem> Alternative>
  ImplItem(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  ImplItem(const ImplItem& other);
  ImplItem(ImplItem&& other) noexcept;
  ImplItem& operator=(const ImplItem& other);
  ImplItem& operator=(ImplItem&& other) noexcept;
  ~ImplItem();

  void to_tokens(TokenStream& out) const;
  static ImplItem parse(ParseStream& input);
};

// `!Trait for` of a trait impl: the optional `!`, the trait's path and `for`.
struct ImplTrait {
  Optional<Token<Tok::Not>> bang_token;
  Path path;
  Token<Tok::For> for_token;

  void to_tokens(TokenStream& out) const;
};

// `default unsafe impl<T> const !Trait for Type where ... { #![inner] items }`.
struct ItemImpl {
  std::vector<Attribute> attrs;
  Optional<Token<Tok::Default>> defaultness;
  Optional<Token<Tok::Unsafe>> unsafety;
  Token<Tok::Impl> impl_token;
  Generics generics;
  Optional<Token<Tok::Const>> constness;
  Optional<ImplTrait> trait_;
  Box<Type> self_ty;
  Brace brace;
  std::vector<ImplItem> items;

  void to_tokens(TokenStream& out) const;
};

// `const X: u8 = 1;` / `const X: u8;` in a trait.
struct TraitItemConst {
  std::vector<Attribute> attrs;
  Token<Tok::Const> const_token;
  Ident ident;
  Generics generics;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Optional<std::pair<Token<Tok::Eq>, Box<Expr>>> default_value;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `fn f(&self);` or with a default body in a trait.
struct TraitItemFn {
  std::vector<Attribute> attrs;
  Signature sig;
  Optional<Box<Block>> default_block;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `type Item: Bound = Default;`, `type Item<'a>: Bound where Self: 'a;` in a trait (where clauses
// as in `ItemType`).
struct TraitItemType {
  std::vector<Attribute> attrs;
  Token<Tok::Type> type_token;
  Ident ident;
  Generics generics;
  Optional<Token<Tok::Colon>> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  Optional<std::pair<Token<Tok::Eq>, Box<Type>>> default_type;
  Optional<WhereClause> trailing_where;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `m!(...);` in a trait.
struct TraitItemMacro {
  std::vector<Attribute> attrs;
  Macro mac;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// An item of a trait. Alternatives: TraitItemConst, TraitItemFn, TraitItemType, TraitItemMacro,
// and Verbatim (`TokenStream`).
struct TraitItem {
  OneOf<TraitItemConst, TraitItemFn, TraitItemType, TraitItemMacro, TokenStream> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<TraitItem> Alternative>
  TraitItem(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  TraitItem(const TraitItem& other);
  TraitItem(TraitItem&& other) noexcept;
  TraitItem& operator=(const TraitItem& other);
  TraitItem& operator=(TraitItem&& other) noexcept;
  ~TraitItem();

  void to_tokens(TokenStream& out) const;
  static TraitItem parse(ParseStream& input);
};

// `pub unsafe auto trait T<A>: Super + 'a where ... { #![inner] items }`.
struct ItemTrait {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Unsafe>> unsafety;
  Optional<Token<Tok::Auto>> auto_token;
  Token<Tok::Trait> trait_token;
  Ident ident;
  Generics generics;
  Optional<Token<Tok::Colon>> colon_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> supertraits;
  Brace brace;
  std::vector<TraitItem> items;

  void to_tokens(TokenStream& out) const;
};

// `trait A<T> = B + C where ...;`.
struct ItemTraitAlias {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Trait> trait_token;
  Ident ident;
  Generics generics;
  Token<Tok::Eq> eq_token;
  Punctuated<TypeParamBound, Token<Tok::Plus>> bounds;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// ---- Extern blocks ---------------------------------------------------------------------------------

// `pub safe fn f(x: u8, ...) -> u8;` in an extern block (`unsafe` sits in the signature).
struct ForeignItemFn {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Safe>> safe_token;
  Signature sig;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `pub unsafe static mut X: u8;` in an extern block.
struct ForeignItemStatic {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Safe>> safe_token;
  Optional<Token<Tok::Unsafe>> unsafe_token;
  Token<Tok::Static> static_token;
  Optional<Token<Tok::Mut>> mutability;
  Ident ident;
  Token<Tok::Colon> colon_token;
  Box<Type> ty;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `type T;` in an extern block.
struct ForeignItemType {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Type> type_token;
  Ident ident;
  Generics generics;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `m!(...);` in an extern block.
struct ForeignItemMacro {
  std::vector<Attribute> attrs;
  Macro mac;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// An item of an extern block. Alternatives: ForeignItemFn, ForeignItemStatic, ForeignItemType,
// ForeignItemMacro, and Verbatim (`TokenStream`).
struct ForeignItem {
  OneOf<ForeignItemFn, ForeignItemStatic, ForeignItemType, ForeignItemMacro, TokenStream> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<ForeignItem> Alternative>
  ForeignItem(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  ForeignItem(const ForeignItem& other);
  ForeignItem(ForeignItem&& other) noexcept;
  ForeignItem& operator=(const ForeignItem& other);
  ForeignItem& operator=(ForeignItem&& other) noexcept;
  ~ForeignItem();

  void to_tokens(TokenStream& out) const;
  static ForeignItem parse(ParseStream& input);
};

// `unsafe extern "C" { #![inner] items }`.
struct ItemForeignMod {
  std::vector<Attribute> attrs;
  Optional<Token<Tok::Unsafe>> unsafety;
  Abi abi;
  Brace brace;
  std::vector<ForeignItem> items;

  void to_tokens(TokenStream& out) const;
};

// ---- Modules, uses, macros -------------------------------------------------------------------------

struct UseTree;

// `a::rest` of a use tree.
struct UsePath {
  Ident ident;
  Token<Tok::PathSep> colon2_token;
  Box<UseTree> tree;

  void to_tokens(TokenStream& out) const;
};

// `a as b`, `a as _`.
struct UseRename {
  Ident ident;
  Token<Tok::As> as_token;
  Ident rename;

  void to_tokens(TokenStream& out) const;
};

// `*`.
struct UseGlob {
  Token<Tok::Star> star_token;

  void to_tokens(TokenStream& out) const { star_token.to_tokens(out); }
};

// `{a, b::c, self}`.
struct UseGroup {
  Brace brace;
  Punctuated<UseTree, Token<Tok::Comma>> items;

  void to_tokens(TokenStream& out) const;
};

// A use tree. Alternatives: UsePath `a::b`, Name (`Ident`) `a`, UseRename `a as b`, UseGlob `*`,
// UseGroup `{a, b}`.
struct UseTree {
  OneOf<UsePath, Ident, UseRename, UseGlob, UseGroup> value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<UseTree> Alternative>
  UseTree(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  UseTree(const UseTree& other);
  UseTree(UseTree&& other) noexcept;
  UseTree& operator=(const UseTree& other);
  UseTree& operator=(UseTree&& other) noexcept;
  ~UseTree();

  void to_tokens(TokenStream& out) const;
  static UseTree parse(ParseStream& input);
};

// `pub use ::a::{b, c as d};`.
struct ItemUse {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Use> use_token;
  Optional<Token<Tok::PathSep>> leading_colon;
  UseTree tree;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `mod m;` or `mod m { #![inner] items }`.
struct ItemMod {
  std::vector<Attribute> attrs;
  Visibility vis;
  Optional<Token<Tok::Unsafe>> unsafety;
  Token<Tok::Mod> mod_token;
  Ident ident;
  Optional<std::pair<Brace, std::vector<Item>>> content;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `extern crate a as b;`, `extern crate self as name;`.
struct ItemExternCrate {
  std::vector<Attribute> attrs;
  Visibility vis;
  Token<Tok::Extern> extern_token;
  Token<Tok::Crate> crate_token;
  Ident ident;
  Optional<std::pair<Token<Tok::As>, Ident>> rename;
  Token<Tok::Semi> semi_token;

  void to_tokens(TokenStream& out) const;
};

// `macro_rules! name { ... }` (`ident` holds the name) or a macro invocation `m!(...);` as an item.
struct ItemMacro {
  std::vector<Attribute> attrs;
  Optional<Ident> ident;
  Macro mac;
  Optional<Token<Tok::Semi>> semi_token;

  void to_tokens(TokenStream& out) const;
};

// An item. Alternatives:
//   ItemConst `const N: u8 = 1;`, ItemEnum `enum E {}`, ItemExternCrate `extern crate a;`,
//   ItemFn `fn f() {}`, ItemForeignMod `extern "C" {}`, ItemImpl `impl T {}`, ItemMacro `m!();`,
//   ItemMod `mod m;`, ItemStatic `static X: u8 = 0;`, ItemStruct `struct S;`, ItemTrait `trait T {}`,
//   ItemTraitAlias `trait A = B;`, ItemType `type A = B;`, ItemUnion `union U {}`, ItemUse `use a;`,
//   and Verbatim (`TokenStream`): items nothing reads (`macro m() {}`, `impl` items without body).
struct Item {
  OneOf<ItemConst, ItemEnum, ItemExternCrate, ItemFn, ItemForeignMod, ItemImpl, ItemMacro, ItemMod,
               ItemStatic, ItemStruct, ItemTrait, ItemTraitAlias, ItemType, ItemUnion, ItemUse, TokenStream>
      value;

  // Copy, move and destruction are out of line (item.cpp), so that the variant's operations over
  // all the alternatives are instantiated once, not in every file that handles the node.
  template <AlternativeOf<Item> Alternative>
  Item(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  Item(const Item& other);
  Item(Item&& other) noexcept;
  Item& operator=(const Item& other);
  Item& operator=(Item&& other) noexcept;
  ~Item();

  std::vector<Attribute>* attrs();
  void to_tokens(TokenStream& out) const;
  static Item parse(ParseStream& input);
};

// Whether an item starts here (after outer attributes): `fn`, `pub`, `struct`, `m!`, ...
bool peek_item_start(const ParseStream& input);

// A source file: inner attributes and items.
struct File {
  std::vector<Attribute> attrs;
  std::vector<Item> items;

  void to_tokens(TokenStream& out) const;
  static File parse(ParseStream& input);
};

}  // namespace syntax
