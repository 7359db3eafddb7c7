// Tests of the naming scheme (glue symbol names, symbol-safe export names, qualified names), the
// script identifier checks and the reserved-word tables.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/identifier.h"
#include "shared/naming.h"
#include "shared/version.h"

namespace {

TEST(ExportNameSuffix, MakesNamesSymbolSafe) {
  struct Case {
    std::string name;
    std::string expected;
    bool borrowed;
  };
  const Case cases[] = {
      {"foo_Bar9", "foo_Bar9", /*borrowed=*/true},
      {"", "", /*borrowed=*/true},
      {"a.b", "a_b", /*borrowed=*/false},
      {"x[0]", "x0", /*borrowed=*/false},
      {"a-b c", "a_b_c", /*borrowed=*/false},
      {"\u00e9", "_", /*borrowed=*/false},             // two bytes, one character
      {"\U0001F600x", "_x", /*borrowed=*/false},       // four bytes, one character
      {"\u65e5\u672c.[]", "___", /*borrowed=*/false},  // three-byte characters, "." kept as "_"
  };
  for (const Case& c : cases) {
    const shared::CowStr got = shared::export_name_suffix(c.name);
    EXPECT_EQ(got.view(), c.expected) << c.name;
    EXPECT_EQ(got.is_borrowed(), c.borrowed) << c.name;
    if (c.borrowed) {
      EXPECT_EQ(got.view().data(), c.name.data()) << "copied: " << c.name;
    }
  }
}

TEST(Naming, BuildsGlueNames) {
  struct Case {
    std::function<std::string()> build;
    std::string expected;
  };
  const Case cases[] = {
      {[] { return shared::new_function("Foo"); }, "__kvx_foo_new"},
      {[] { return shared::free_function("Foo"); }, "__kvx_foo_free"},
      {[] { return shared::unwrap_function("Foo"); }, "__kvx_foo_unwrap"},
      {[] { return shared::upcast_function("Child", "Parent"); }, "__kvx_upcast_child_to_parent"},
      {[] { return shared::struct_field_get("Point", "x.y"); }, "__kvx_get_point_x_y"},
      // The field is made safe but keeps its case; the struct is lower-cased but not made safe.
      {[] { return shared::struct_field_set("My.Point", "X[1]"); }, "__kvx_set_my.point_X1"},
      {[] { return shared::dynamic_union_variant("MyUnion", 3); }, "__kvx_dynamic_union_myunion_3"},
      {[] { return shared::dynamic_union_variant("U", 4294967295u); },
       "__kvx_dynamic_union_u_4294967295"},
      {[] { return shared::mangled_symbol("a.B", "00ff"); }, "a.B_00ff"},
      {[] { return shared::free_function_export_name("a.b"); }, "a_b"},
      {[] { return shared::free_function_export_name("plain"); }, "plain"},
      {[] { return shared::struct_function_export_name("MyStruct", "get.x"); }, "mystruct_get_x"},
      // U+0130 lower-cases to two characters, "i" and U+0307.
      {[] { return shared::new_function("\u0130X"); }, "__kvx_i\u0307x_new"},
      // Per character: a final capital sigma gives U+03C3, not the final form U+03C2.
      {[] { return shared::free_function("\u039f\u03a3"); }, "__kvx_\u03bf\u03c3_free"},
      // Outside the BMP: DESERET CAPITAL LONG I.
      {[] { return shared::unwrap_function("\U00010400"); }, "__kvx_\U00010428_unwrap"},
      // Spaces and punctuation pass through the lower-casing.
      {[] { return shared::upcast_function("A B-C", "\u00c9"); }, "__kvx_upcast_a b-c_to_\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.build(), c.expected);
}

TEST(Naming, QualifiedName) {
  using Namespace = std::optional<std::vector<std::string>>;
  EXPECT_EQ(shared::qualified_name(Namespace(), "X"), "X");
  EXPECT_EQ(shared::qualified_name(Namespace(std::vector<std::string>{}), "X"), "X");
  EXPECT_EQ(shared::qualified_name(Namespace({"ns"}), "X"), "ns__X");
  EXPECT_EQ(shared::qualified_name(Namespace({"a", "b"}), "Point"), "a__b__Point");
  EXPECT_EQ(shared::qualified_name(Namespace({"a.b"}), "C.d"), "a.b__C.d");
}

TEST(Naming, Version) { EXPECT_EQ(shared::version(), "0.2.128"); }

TEST(Identifier, MaybeValidChars) {
  using Entries = std::vector<std::optional<char32_t>>;
  EXPECT_EQ(shared::identifier::maybe_valid_chars(""), Entries{std::nullopt});
  EXPECT_EQ(shared::identifier::maybe_valid_chars("a1-"), (Entries{U'a', U'1', std::nullopt}));
  EXPECT_EQ(shared::identifier::maybe_valid_chars("1a"), (Entries{std::nullopt, U'a'}));
  EXPECT_EQ(shared::identifier::maybe_valid_chars("\u00e9\U00010400"),
            (Entries{U'\u00e9', U'\U00010400'}));
  // A stray byte is one entry that is never valid.
  EXPECT_EQ(shared::identifier::maybe_valid_chars("a\xff"), (Entries{U'a', std::nullopt}));
}

TEST(Identifier, IsValidIdent) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {"$a", true},
      {"_1", true},
      {"_", true},
      {"$", true},
      {"1a", false},
      {"a b", false},
      {"a\u200cb", true},  // zero-width non-joiner continues
      {"a\u200d", true},   // zero-width joiner continues
      {"\u200cb", false},  // but neither starts
      {"\U00010400x", true},
      {"x\U0001F600", false},
      {"\u00b7a", false},  // XID_Continue only
      {"a\u00b7", true},
      // Compatibility characters outside XID_Start.
      {"\u309b", true},
      {"\ufc5e", true},
      {"\ufe7e", true},
      {"\u0e33", true},
      {"a\u309b\ufc63\ufdfb\u037a", true},
      // Dropped from the continue list but in XID_Continue all the same.
      {"a\u0e33\u0eb3\uff9e", true},
      {"\xff", false},
      {"a\xc3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shared::identifier::is_valid_ident(c.text), c.valid) << c.text;
}

TEST(Identifier, CharacterClasses) {
  EXPECT_TRUE(shared::identifier::is_id_start(U'\uff9f'));
  EXPECT_FALSE(shared::identifier::is_id_start(U'0'));
  EXPECT_FALSE(shared::identifier::is_id_start(0x200C));
  EXPECT_TRUE(shared::identifier::is_id_continue(U'_'));
  EXPECT_TRUE(shared::identifier::is_id_continue(U'0'));
  EXPECT_FALSE(shared::identifier::is_id_continue(U'-'));
  EXPECT_FALSE(shared::identifier::is_id_start(0xD800));
  EXPECT_FALSE(shared::identifier::is_id_continue(0x110000));
}

TEST(Identifier, Keywords) {
  EXPECT_TRUE(shared::identifier::is_js_keyword("class"));
  EXPECT_TRUE(shared::identifier::is_js_keyword("arguments"));
  EXPECT_TRUE(shared::identifier::is_js_keyword("yield"));
  EXPECT_FALSE(shared::identifier::is_js_keyword("Class"));
  EXPECT_FALSE(shared::identifier::is_js_keyword("async"));
  EXPECT_FALSE(shared::identifier::is_js_keyword("clas"));
  EXPECT_FALSE(shared::identifier::is_js_keyword(""));
  EXPECT_FALSE(shared::identifier::is_non_value_js_keyword("this"));
  EXPECT_FALSE(shared::identifier::is_non_value_js_keyword("foo"));
  EXPECT_TRUE(shared::identifier::is_non_value_js_keyword("class"));
  for (std::string_view word : shared::identifier::VALUE_JS_KEYWORDS) {
    EXPECT_TRUE(shared::identifier::is_js_keyword(word)) << word;
    EXPECT_FALSE(shared::identifier::is_non_value_js_keyword(word)) << word;
  }
  EXPECT_TRUE(std::is_sorted(shared::identifier::JS_KEYWORDS.begin(),
                             shared::identifier::JS_KEYWORDS.end()));
}

}  // namespace
