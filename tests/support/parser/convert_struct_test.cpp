// Tests of exported structs: recognising the runtime's parent wrapper, the attribute pass that refuses
// user-declared parents and injects the `extends` parent, and the derive pass that builds the `Struct`
// record (which fields are exported, their names, symbols and flags) with every message at its span.
#include "support/parser/struct_item.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/expand.h"
#include "tests/support/crate_env.h"
#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::join;
using testing::run_at;
using testing::text;

// Puts the type behind a dummy name `a`, because parse_named accepts a whole `name: type` field
// and not a type alone. The tests can then list bare types and still go through the real field
// parser.
syntax::Field field_of(std::string_view type) {
  return syntax::parse_all_with(testing::toks("a: " + std::string(type)), syntax::Field::parse_named);
}

TEST(ParentWrapper, RecognisesTheRuntimeTypeByItsWrittenPath) {
  // The check is textual, since a macro sees tokens and cannot resolve names. Accepted are a bare
  // `Parent`, `korvex::Parent` and `crate::Parent`, with a leading `::` only before `korvex`, and
  // the last segment needs exactly one type argument in angle brackets. So `Parent<'a, T>` passes
  // with its one type, while `Parent<T, U>` has two and `Parent<'a>` has none.
  const std::pair<const char*, bool> cases[] = {
      {"Parent<T>", true},
      {"korvex::Parent<T>", true},
      {"crate::Parent<T>", true},
      {"::korvex::Parent<T>", true},
      {"korvex::Parent::<T>", true},
      {"Parent<'a, T>", true},  // only type arguments count
      {"<X as korvex>::Parent<T>", true},  // the qualified self is ignored
      {"my::Parent<T>", false},
      {"::crate::Parent<T>", false},
      {"::Parent<T>", false},
      {"r#korvex::Parent<T>", false},  // raw prefixes are kept when comparing
      {"korvex::Parent", false},
      {"Parent<T, U>", false},
      {"Parent<'a>", false},
      {"Parent<{ 1 }>", false},
      {"Parent<Item = T>", false},
      {"Parent(T)", false},
      {"&Parent<T>", false},
      {"(Parent<T>)", false},  // parentheses are not looked through
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(is_parent_wrapper_type(field_of(type)), expected) << type;

  // Under a configured crate path its own `Parent` counts too, with the same leading `::`.
  const syntax::Path my_rt = syntax::parse_all<syntax::Path>(testing::toks("my::rt"));
  // The configured path adds a spelling and removes none, so `korvex::Parent<T>` still matches.
  // `my::rt` was given without a leading `::`, which is why `::my::rt::Parent<T>` does not, and
  // the rule of one type argument holds here as well.
  const std::pair<const char*, bool> configured[] = {
      {"my::rt::Parent<T>", true}, {"korvex::Parent<T>", true}, {"::my::rt::Parent<T>", false},
      {"my::Parent<T>", false},    {"my::rt::Parent<T, U>", false},
  };
  for (const auto& [type, expected] : configured) EXPECT_EQ(is_parent_wrapper_type(field_of(type), my_rt), expected) << type;
}

TEST(ParentWrapper, SeesThroughInvisibleGroups) {
  // Groups without delimiters arise when a macro_rules macro passes on a captured type. Plain
  // source text cannot spell them, so the group is built by hand and appended after the lexed `a:
  // `.
  syntax::TokenStream grouped{syntax::Group(syntax::Delimiter::None, testing::toks("korvex::Parent<T>"),
                                            syntax::Span::call_site())};
  syntax::TokenStream tokens = testing::toks("a: ");
  tokens.extend(grouped);
  const syntax::Field field = syntax::parse_all_with(tokens, syntax::Field::parse_named);
  EXPECT_TRUE(is_parent_wrapper_type(field));
  // Finding the path must look through the group as well, or messages that quote the type would
  // read "<unknown>" for a field the check has just recognised.
  EXPECT_EQ(path_to_string(field_type_path(field)), "korvex::Parent");
}

TEST(PathToString, SegmentsAsWrittenWithoutArguments) {
  // A null path is a valid input. field_type_path has no path to give for a type such as `&u8`,
  // and its result can be passed straight on without a check.
  EXPECT_EQ(path_to_string(nullptr), "<unknown>");
  EXPECT_EQ(path_to_string(field_type_path(field_of("&u8"))), "<unknown>");
  // Generic arguments are dropped on each segment, not just the last, and so is the qualified
  // self: `<T as Tr>::X` leaves `Tr::X`. The leading `::` and raw prefixes stay, so the text
  // matches what the user wrote.
  const std::pair<const char*, const char*> cases[] = {
      {"u8", "u8"},
      {"::a::B<C>", "::a::B"},
      {"r#type::Vec<u8>::Iter", "r#type::Vec::Iter"},
      {"<T as Tr>::X", "Tr::X"},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(path_to_string(field_type_path(field_of(type))), expected) << type;
}

// The attribute pass: the struct printed after `inject_parent_field`, or the error. `extends` and
// `korvex` are path texts ("" for no `extends`; the crate path defaults to `::korvex`).
std::string inject(const char* extends, const char* item, const char* korvex = "::korvex") {
  return run_at([&] {
    auto s = syntax::parse_all<syntax::ItemStruct>(testing::toks(item));
    // Stays empty for "", which stands for a struct without `extends`. The injection function is
    // called either way, because it also refuses reserved fields on structs that have no parent.
    std::optional<syntax::Path> parent;
    if (*extends) parent = syntax::parse_all<syntax::Path>(testing::attr_toks(extends));
    inject_parent_field(s, parent, syntax::parse_all<syntax::Path>(testing::attr_toks(korvex)));
    return text(s);
  });
}

TEST(InjectParentField, AddsTheParentFieldFirst) {
  struct Case {
    const char* extends;
    const char* item;
    const char* expected;
  };
  // Without `extends` the struct comes back as it was; `Parent` with no type argument and
  // `my::Parent<X>` are not reserved. With it, a comma follows the new field only if other fields
  // come after: `{ a: u8 }` gains one, `{}` does not. A trailing comma of the user's is kept.
  const Case cases[] = {
      {"", "pub struct S { pub a: u8, b: my::Parent<X> }", "pub struct S {pub a : u8 , b : my :: Parent < X >}"},
      {"", "struct S(Parent);", "struct S (Parent) ;"},
      {"P", "pub struct S { pub a: u8, b: u16, }",
       "pub struct S {parent : :: korvex :: Parent < P > , pub a : u8 , b : u16 ,}"},
      {"P", "struct S { a: u8 }", "struct S {parent : :: korvex :: Parent < P > , a : u8}"},
      {"a::B<C>", "struct S {}", "struct S {parent : :: korvex :: Parent < a :: B < C > >}"},
      // A unit struct gets braces in place of its `;`, after a where clause.
      {"P", "struct S;", "struct S {parent : :: korvex :: Parent < P >}"},
      {"P", "struct S where u8: Copy;", "struct S where u8 : Copy {parent : :: korvex :: Parent < P >}"},
      {"P", "#[derive(Clone)] pub struct S;", "# [derive (Clone)] pub struct S {parent : :: korvex :: Parent < P >}"},
  };
  for (const Case& c : cases) EXPECT_EQ(inject(c.extends, c.item), c.expected) << c.item;
  // The crate path is copied as given: `my::rt` has no leading `::`, so the injected type has none
  // either, unlike the default `::korvex`.
  EXPECT_EQ(inject("P", "struct S;", "my::rt"), "struct S {parent : my :: rt :: Parent < P >}");
}

TEST(InjectParentField, KeepsSpansAndGivesTheNewTokensTheCallSite) {
  auto s = syntax::parse_all<syntax::ItemStruct>(testing::toks("struct S { a: u8, b: u8 }"));
  // Any other span on the new tokens would make compiler messages about them point into the user's
  // source, at text that says something else.
  inject_parent_field(s, syntax::parse_all<syntax::Path>(testing::attr_toks("P")), ast::bare_path("korvex"));
  const auto& named = syntax::get<syntax::FieldsNamed>(s.fields.value);
  // Has to stop the test on failure, because the lines below index the fields and commas directly.
  ASSERT_EQ(named.named.size(), 3u);
  EXPECT_TRUE(named.named[0].ident->span().is_call_site());
  // Comma 0 is the one added after the injected field, so the user's own comma moves to index 1
  // and must still report its old column, 16.
  EXPECT_TRUE(named.named.puncts()[0].span().is_call_site());
  EXPECT_EQ(testing::at(named.named.puncts()[1].span()), "t.rs:1:16");  // the user's comma
  EXPECT_EQ(testing::at(named.named[1].ident->span()), "t.rs:1:11");
  EXPECT_EQ(testing::at(named.brace.span), "t.rs:1:9");
}

TEST(InjectParentField, Errors) {
  // The message quotes the path as the user wrote it, so this text fits only a field typed
  // `korvex::Parent`. The cases with a bare `Parent` spell out their own message.
  const std::string declared =
      "error: do not declare a `korvex::Parent` field; the `#[korvex(extends = ...)]` macro injects "
      "`parent: korvex::Parent<...>` automatically @ ";
  // Used when there is no `extends`: the type is refused all the same, but the advice differs, as
  // nothing would be injected.
  auto reserved = [](const char* path, const char* at) {
    return "error: `" + std::string(path) +
           "` looks like `korvex::Parent<T>`, which is reserved for the `#[korvex(extends = ...)]` macro. If you "
           "intended a different `Parent` type, qualify it (e.g. `my_crate::tree::Parent`) so this check skips it. @ " +
           at;
  };
  const std::string named_parent =
      "error: struct with `#[korvex(extends = ...)]` cannot have a field named `parent`; the macro injects one @ ";
  const std::string tuple = "error: tuple structs cannot use `#[korvex(extends = ...)]`; use a named-field struct @ ";
  struct Case {
    const char* extends;
    const char* item;
    std::string expected;
  };
  // Columns tell which token is blamed: the type for a reserved field (21 in the first case, where
  // `p` is at 18), the field name for `parent`, the struct name for a tuple struct. With two
  // reserved fields only the first is reported, and `r#parent` counts as `parent`.
  const Case cases[] = {
      {"P", "struct S { a: u8, p: korvex::Parent<X> }", declared + "t.rs:1:21"},
      {"", "struct S { a: u8, p: ::korvex::Parent<X>, q: Parent<Y> }", reserved("::korvex::Parent", "t.rs:1:21")},
      {"", "struct S(u8, crate::Parent<X>);", reserved("crate::Parent", "t.rs:1:13")},
      // The reserved field is found before the tuple shape and the `parent` name.
      {"P", "struct S(Parent<X>);", "error: do not declare a `Parent` field; the `#[korvex(extends = ...)]` macro "
                                    "injects `parent: korvex::Parent<...>` automatically @ t.rs:1:9"},
      {"P", "struct S { parent: u8, p: Parent<X> }",
       "error: do not declare a `Parent` field; the `#[korvex(extends = ...)]` macro injects `parent: "
       "korvex::Parent<...>` automatically @ t.rs:1:26"},
      {"P", "struct S { a: u8, parent: u8 }", named_parent + "t.rs:1:18"},
      {"P", "struct S { r#parent: u8 }", named_parent + "t.rs:1:11"},
      {"P", "pub struct S(pub u8);", tuple + "t.rs:1:11"},
      {"P", "pub struct S();", tuple + "t.rs:1:11"},
  };
  for (const Case& c : cases) EXPECT_EQ(inject(c.extends, c.item), c.expected) << c.item;
  // A field `parent` needs `extends` to be a fault.
  EXPECT_EQ(inject("", "struct S { parent: u8 }"), "struct S {parent : u8}");
  // Under a configured crate path its `Parent` is reserved as well.
  EXPECT_EQ(inject("", "struct S { p: my::rt::Parent<X> }", "my::rt"), reserved("my::rt::Parent", "t.rs:1:14"));
}

// The derive pass: the record, one field per `|`, then the unused arguments; or the error. The balance
// of argument sets is checked after a success.
std::string describe_field(const ast::StructField& f) {
  // The JavaScript name is printed only where it differs from the Rust text, so `r#type` shows as
  // `r#type/type` and a plain `a` just as `a`. The flags below likewise appear only when they
  // depart from the default, which keeps the expected strings short.
  std::string out = text(f.rust_name) + (f.js_name != text(f.rust_name) ? "/" + f.js_name : "") + ": " + text(f.ty);
  if (f.readonly) out += " readonly";
  // The span is printed to show which attribute supplied the flag, the field's own or the one on
  // the struct.
  if (f.getter_with_clone) out += " clone@" + testing::at(*f.getter_with_clone);
  if (!f.generate_typescript) out += " no_ts";
  if (!f.generate_jsdoc) out += " no_jsdoc";
  if (f.is_parent_field) out += " parent";
  if (!f.comments.empty()) out += " docs=[" + join(f.comments, "|") + "]";
  return out;
}

std::string describe_struct(const ast::Struct& s) {
  std::string out = s.rust_name.to_string() + " js=" + s.js_name;
  // Shown only when a namespace has changed it: `Point` in `geo.d2` gives `geo__d2__Point`, while
  // without a namespace both names are equal.
  if (s.qualified_name != s.js_name) out += " q=" + s.qualified_name;
  if (s.js_namespace) out += " ns=" + join(*s.js_namespace, ".");
  if (s.extends) out += " extends=" + text(*s.extends);
  if (s.extends_js_class) out += " class=" + *s.extends_js_class;
  if (s.extends_js_namespace) out += " class_ns=" + join(*s.extends_js_namespace, ".");
  if (s.is_inspectable) out += " inspectable";
  if (!s.generate_typescript) out += " no_ts";
  if (s.is_private) out += " private";
  if (!s.comments.empty()) out += " docs=[" + join(s.comments, "|") + "]";
  // The runtime path is left out when it is the plain `korvex`, so its presence in a result means
  // that an argument set it.
  if (text(s.korvex) != "korvex") out += " korvex=" + text(s.korvex);
  for (const ast::StructField& f : s.fields) out += " | " + describe_field(f);
  return out;
}

std::string convert(const char* item) {
  return run_at([&] {
    // Argument state outlives a call, and a conversion that throws never reaches the check below.
    // Clearing first keeps leftovers of one case out of the next one's unused list.
    reset_attrs_used();
    auto s = syntax::parse_all<syntax::ItemStruct>(testing::toks(item));
    // convert_struct also changes `s`, taking the `#[korvex(...)]` attributes off, so a struct has
    // to be parsed anew for each conversion.
    std::string out = describe_struct(convert_struct(s, ast::Program{}));
    syntax::TokenStream report;
    // Has to come after the conversion, which marks arguments as it reads them; run earlier, it
    // would list arguments that are about to be used. The list is then read from the shared state,
    // not from `report`.
    check_unused_attrs(report);
    std::string unused;
    for (const UnusedState& u : attrs_state().unused_attrs) {
      unused += ' ';
      unused += u.ident.to_string();
      // The "!" marks entries that carry an error flag, as `module` does in the results below and
      // `catch` does not.
      if (u.error) unused += '!';
    }
    return unused.empty() ? out : out + " || unused:" + unused;
  });
}

// Shared by the conversion tests below. `expected` is a std::string and not a literal so that the
// error table can join a common message and a position.
struct Case {
  const char* item;
  std::string expected;
};

TEST(ConvertStruct, ExportsPlainPubFieldsInOrder) {
  // Only a bare `pub` exports a field; `pub(crate)` and `pub(super)` do not. Leaving a field out
  // never renumbers the rest: in `P(pub u32, u32, pub String)` the last one stays 2, since
  // accessors must reach the real tuple index.
  const Case cases[] = {
      {"pub struct S { pub a: u8, b: u16, pub(crate) c: u32, pub(super) d: u8, pub e: Vec<u8> }",
       "S js=S | a: u8 | e: Vec < u8 >"},
      {"#[korvex()] pub struct S { #[korvex(skip)] pub a: u8, pub b: u8 }", "S js=S | b: u8"},
      // Nothing reads the arguments of a field that is not exported.
      {"pub struct S { #[korvex(skip, readonly)] a: u8 }", "S js=S || unused: skip readonly"},
      // Tuple fields are named by their position among all fields.
      {"pub struct P(pub u32, u32, pub String);", "P js=P | 0: u32 | 2: String"},
      {"pub struct S;", "S js=S"},
      {"pub struct S {}", "S js=S"},
      {"pub struct S where u8: Copy { pub a: u8 }", "S js=S | a: u8"},
      {"pub struct S { pub r#type: u8, #[korvex(js_name = \"fooBar\")] pub a: u8, #[korvex(js_name = b2)] pub b: u8 }",
       "S js=S | r#type/type: u8 | a/fooBar: u8 | b/b2: u8"},
      // A field's computed key is taken as written.
      {"pub struct S { #[korvex(js_name = \"[Symbol.iterator]\")] pub a: u8 }", "S js=S | a/[Symbol.iterator]: u8"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.item), c.expected) << c.item;
}

TEST(ConvertStruct, StructAndFieldArguments) {
  // Several `#[korvex(...)]` attributes on one struct are merged. With `getter_with_clone` on the
  // struct, `a` reports column 9, the struct's argument, while `b` reports its own at column 68.
  // Unused arguments list the field's before the struct's, hence `constructor module! catch`.
  const Case cases[] = {
      {"/// A point.\n#[derive(Clone)] #[korvex(js_name = Point, js_namespace = [\"geo\", \"d2\"])] "
       "#[korvex(inspectable, skip_typescript, private)] pub struct P { /// x\n/// more\n pub x: f64 }",
       "P js=Point q=geo__d2__Point ns=geo.d2 inspectable no_ts private docs=[ A point.] | x: f64 docs=[ x| more]"},
      {"pub struct S { #[korvex(readonly, skip_typescript)] pub a: u8, #[korvex(skip_jsdoc)] pub b: u8 }",
       "S js=S | a: u8 readonly no_ts | b: u8 no_jsdoc"},
      // The struct's `getter_with_clone` serves every field without its own.
      {"#[korvex(getter_with_clone)] pub struct S { pub a: String, #[korvex(getter_with_clone)] pub b: String }",
       "S js=S | a: String clone@t.rs:1:9 | b: String clone@t.rs:1:68"},
      {"pub struct S { pub a: String, #[korvex(getter_with_clone)] pub b: String }",
       "S js=S | a: String | b: String clone@t.rs:1:39"},
      {"#[korvex(js_name = \"default\")] pub struct S;", "S js=default"},
      {"pub struct default;", "default js=default"},
      {"pub struct r#S;", "r#S js=S"},
      // Arguments that structs and fields do not read are reported.
      {"#[korvex(catch, korvex = ::kx)] pub struct S { #[korvex(constructor, module = \"m\")] pub a: u8 }",
       "S js=S korvex=:: kx | a: u8 || unused: constructor module! catch"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.item), c.expected) << c.item;
}

TEST(ConvertStruct, ParentClass) {
  // Without `extends_js_class` the parent's JavaScript name is the last path segment minus any raw
  // prefix: `a::Base2` gives `Base2` and `r#B` gives `B`. The `extends` path itself is kept as
  // written, because it has to name the Rust type.
  const Case cases[] = {
      // The injected field is exported without `pub`, and `skip` cannot remove it.
      {"#[korvex(extends = Base)] pub struct S { parent: ::korvex::Parent<Base>, pub a: u8 }",
       "S js=S extends=Base class=Base | parent: :: korvex :: Parent < Base > parent | a: u8"},
      {"#[korvex(extends = a::Base2)] #[korvex(extends_js_namespace = [\"x\"])] pub struct S { #[korvex(skip)] "
       "parent: korvex::Parent<a::Base2> }",
       "S js=S extends=a :: Base2 class=Base2 class_ns=x | parent: korvex :: Parent < a :: Base2 > parent"},
      {"#[korvex(extends = r#B, extends_js_class = \"JsBase\")] pub struct S { parent: crate::Parent<r#B> }",
       "S js=S extends=r#B class=JsBase | parent: crate :: Parent < r#B > parent"},
      {"#[korvex(extends = r#B)] pub struct S { parent: Parent<r#B> }",
       "S js=S extends=r#B class=B | parent: Parent < r#B > parent"},
      {"#[korvex(extends = self::S)] pub struct S { parent: Parent<self::S> }",
       "S js=S extends=self :: S class=S | parent: Parent < self :: S > parent"},
      // Under a configured crate path the field that the attribute pass wrote is found, and the records
      // name that path.
      {"#[korvex(korvex = my::rt, extends = P)] pub struct S { parent: my::rt::Parent<P> }",
       "S js=S extends=P class=P korvex=my :: rt | parent: my :: rt :: Parent < P > parent"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.item), c.expected) << c.item;
}

TEST(ConvertStruct, FieldSymbolsAndMembers) {
  reset_attrs_used();
  auto s = syntax::parse_all<syntax::ItemStruct>(testing::toks(
      "#[korvex(js_name = Pt, js_namespace = geo)] #[korvex(extends = B)] pub struct P { parent: Parent<B>, "
      "pub r#type: u8, #[korvex(js_name = \"x.y\")] pub a: u8 }"));
  const ast::Struct record = convert_struct(s, ast::Program{});
  // The loop indexes `symbols` by field number, so any other count has to end the test here.
  ASSERT_EQ(record.fields.size(), 3u);
  // A symbol joins the qualified struct name in lower case and the field's JavaScript name: `Pt`
  // in `geo` becomes `geo__pt`. Characters that cannot stand in an identifier become underscores,
  // so `x.y` ends in `x_y`, and `r#type` loses its prefix.
  const std::pair<const char*, const char*> symbols[] = {
      {"__kvx_get_geo__pt_parent", "__kvx_set_geo__pt_parent"},
      {"__kvx_get_geo__pt_type", "__kvx_set_geo__pt_type"},
      {"__kvx_get_geo__pt_x_y", "__kvx_set_geo__pt_x_y"},
  };
  for (size_t i = 0; i < record.fields.size(); ++i) {
    const ast::StructField& f = record.fields[i];
    EXPECT_EQ(f.getter.to_string(), symbols[i].first);
    EXPECT_EQ(f.setter.to_string(), symbols[i].second);
    EXPECT_TRUE(f.getter.span().is_call_site());
    EXPECT_TRUE(f.setter.span().is_call_site());
    // Holds the Rust name `P`, not `Pt`, since generated Rust code must refer to the type by the
    // name it was declared with.
    EXPECT_EQ(f.struct_name.to_string(), "P");
    EXPECT_EQ(text(f.korvex), "korvex");
  }
  EXPECT_EQ(text(record.korvex), "korvex");
  // The `#[korvex(...)]` attributes are taken off the struct and its fields.
  EXPECT_EQ(text(s), "pub struct P {parent : Parent < B >, pub r#type : u8 , pub a : u8}");
  // This test calls convert_struct directly, without the unused check that `convert` makes, so it
  // clears the state itself before the second conversion.
  reset_attrs_used();

  auto tuple = syntax::parse_all<syntax::ItemStruct>(testing::toks("pub struct T(u8, pub u8);"));
  const ast::Struct t = convert_struct(tuple, ast::Program{});
  ASSERT_EQ(t.fields.size(), 1u);
  // The record holds one field, yet its index is 1: the position is counted among all the tuple's
  // fields, including the private first one. The getter's suffix follows the same number.
  const auto& index = syntax::get<syntax::Index>(t.fields[0].rust_name.value);
  EXPECT_EQ(index.index, 1u);
  EXPECT_TRUE(index.span.is_call_site());
  EXPECT_EQ(t.fields[0].getter.to_string(), "__kvx_get_t_1");
  reset_attrs_used();
}

TEST(ConvertStruct, Errors) {
  const std::string generics = "error: structs with #[korvex] cannot have lifetime or type parameters currently @ ";
  // Reported at the struct name, in both directions: `extends` without a matching parent field,
  // and a parent field without `extends`. A `my::rt::Parent` field counts as missing unless that
  // crate path is configured.
  const std::string internal =
      "error: internal error: inconsistent Parent<T> field state; this should have been caught by "
      "inject_parent_field @ ";
  // The order of checks shows where a struct has two faults: generics win over a broken argument
  // list. Arguments of a private field are still parsed, so `readonly = 1` fails there even though
  // its value would go unread. Self-inheritance compares with the Rust name, so `js_name = X` does
  // not hide `extends = S` on `S`.
  const Case cases[] = {
      {"pub struct S<T> { pub a: T }", generics + "t.rs:1:12"},
      {"pub struct S<'a> { pub a: &'a u8 }", generics + "t.rs:1:12"},
      {"pub struct S<const N: usize>;", generics + "t.rs:1:12"},
      // Generics fail before the arguments are parsed.
      {"#[korvex(js_name = )] pub struct S<T>;", generics + "t.rs:1:34"},
      {"#[korvex(js_name = )] pub struct S;", "error: unexpected end of input, expected an identifier @ t.rs:1:8"},
      {"#[korvex = 1] pub struct S;", "error: malformed #[korvex] attribute @ t.rs:1:0"},
      {"pub struct S { #[korvex(readonly = 1)] a: u8 }", "error: expected `,` @ t.rs:1:33"},
      {"#[korvex(extends = A)] #[korvex(extends = B)] pub struct S { parent: Parent<A> }",
       "error: `extends` may only be specified once on an exported struct @ t.rs:1:32"},
      {"#[korvex(extends = Self)] pub struct S { parent: Parent<Self> }",
       "error: `extends = Self` (or naming the same struct) is not allowed; a class cannot inherit from itself @ "
       "t.rs:1:9"},
      {"#[korvex(js_name = X, extends = S)] pub struct S;",
       "error: `extends = Self` (or naming the same struct) is not allowed; a class cannot inherit from itself @ "
       "t.rs:1:22"},
      {"#[korvex(extends_js_class = B)] pub struct S;",
       "error: `extends_js_class` requires `extends = ...` to be set too (extends_js_class declares the parent's JS "
       "identity; extends declares the parent's Rust type) @ t.rs:1:43"},
      {"#[korvex(extends_js_namespace = b)] pub struct S;",
       "error: `extends_js_namespace` requires `extends = ...` to be set too (extends_js_namespace declares the "
       "parent's JS namespace; extends declares the parent's Rust type) @ t.rs:1:47"},
      {"#[korvex(js_name = \"[Symbol.iterator]\")] pub struct S;",
       "error: structs with #[korvex] do not support symbols in js_name @ t.rs:1:19"},
      {"#[korvex(js_name = \"[Symbol.x-y]\")] pub struct S;",
       "error: the only computed-key form supported in `js_name` is `\"[Symbol.<ident>]\"` @ t.rs:1:19"},
      {"#[korvex(js_name = \"class\")] pub struct S;", "error: struct cannot use the JS keyword `class` as its name @ t.rs:1:40"},
      {"pub struct class;", "error: struct cannot use the JS keyword `class` as its name @ t.rs:1:11"},
      // The parent field and `extends` come together, or the attribute pass did not run.
      {"#[korvex(extends = P)] pub struct S { pub a: u8 }", internal + "t.rs:1:34"},
      {"pub struct S { pub parent: Parent<P> }", internal + "t.rs:1:11"},
      {"#[korvex(extends = P)] pub struct S { parent: my::rt::Parent<P> }", internal + "t.rs:1:34"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.item), c.expected) << c.item;
  // The last case throws partway through, so its argument state is cleared here and not left for
  // the next test in the process.
  reset_attrs_used();
}

// The derive driver converts the struct it is handed and generates from the record; conversion
// errors come back unchanged.
TEST(ConvertStruct, ThroughTheDeriveDriver) {
  support::testing::CrateEnv env;
  env.demo_package();
  env.set("CARGO_MANIFEST_DIR", std::filesystem::temp_directory_path().string());
  reset_attrs_used();
  // A thrown error would come back as text too, so `outcome` can be searched either way and is
  // printed when a check fails.
  std::string outcome = run_at([] {
    return syntax::print(support::expand_struct_marker(testing::toks(
        "#[korvex(js_name = \"Pt\")] #[__korvex_retried] pub struct S { pub a: u8, b: u8 }")));
  });
  // The glue is named from the record: the exported field has accessors, the private one none.
  EXPECT_NE(outcome.find("__kvx_get_pt_a"), std::string::npos) << outcome;
  // Says something only together with the check above: an error text would lack this symbol as
  // well, but it would also lack the accessor of `a`.
  EXPECT_EQ(outcome.find("__kvx_get_pt_b"), std::string::npos) << outcome;
  // The message and column are the same as when convert_struct is called directly, which shows
  // that the driver neither rewords the error nor moves its span.
  EXPECT_EQ(run_at([] {
              return syntax::print(support::expand_struct_marker(
                  testing::toks("#[korvex(extends = S)] #[__korvex_retried] pub struct S;")));
            }),
            "error: `extends = Self` (or naming the same struct) is not allowed; a class cannot inherit from itself @ "
            "t.rs:1:9");
  reset_attrs_used();
}

}  // namespace
}  // namespace parser
