// Tests of enum conversion: which kind an enum becomes, the values, signedness and hole of numeric
// enums with their range edges, string enums and dynamic unions, and every message with its span.
#include "support/parser/enums.h"

#include <gtest/gtest.h>

#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::join;
using testing::run_at;
using testing::text;

// Values print as the unsigned 32-bit numbers that are stored, so -1 reads 4294967295; the `i32`
// or `u32` tag tells how the bits are meant. The JS name of a variant follows a slash only when it
// differs, as in `r#A/A`.
std::string describe_numeric(const ast::Enum& e) {
  std::string out = "numeric " + e.rust_name.to_string() + " js=" + e.js_name + (e.is_signed ? " i32" : " u32");
  std::vector<std::string> variants;
  for (const ast::Variant& v : e.variants) {
    variants.push_back(v.rust_name.to_string() + (v.js_name != v.rust_name.to_string() ? "/" + v.js_name : "") +
                       "=" + std::to_string(v.value) + (v.comments.empty() ? "" : "[" + join(v.comments, "|") + "]"));
  }
  out += " [" + join(variants) + "] hole=" + std::to_string(e.hole);
  if (e.js_namespace) out += " ns=" + join(*e.js_namespace, ".");
  if (!e.generate_typescript) out += " no_ts";
  if (e.is_private) out += " private";
  if (!e.comments.empty()) out += " docs=[" + join(e.comments, "|") + "]";
  return out;
}

std::string describe_import(const ast::Import& import) {
  // String enums and unions are expected to leave these fields of the import empty; a string enum
  // keeps its namespace in its own record. Anything set here replaces the whole description and so
  // fails the row.
  if (import.module || import.js_namespace || import.reexport) return "import with module/namespace/reexport";
  if (const auto* s = syntax::get_if<ast::StringEnum>(&import.kind.value)) {
    std::vector<std::string> variants;
    // `variants` and `variant_values` are parallel, so index `i` has to be valid in both.
    for (size_t i = 0; i < s->variants.size(); ++i) variants.push_back(s->variants[i].to_string() + "=" + s->variant_values[i]);
    // An inherited visibility prints as nothing, so its separating space is left out too.
    std::string out = "string " + text(s->vis) + (s->vis.is_inherited() ? "" : " ") + s->rust_name.to_string() +
                      " js=" + s->js_name + " [" + join(variants) + "] attrs=" + std::to_string(s->rust_attrs.size());
    if (s->js_namespace) out += " ns=" + join(*s->js_namespace, ".");
    if (!s->generate_typescript) out += " no_ts";
    if (s->is_private) out += " private";
    if (!s->comments.empty()) out += " docs=[" + join(s->comments, "|") + "]";
    return out;
  }
  if (const auto* u = syntax::get_if<ast::DynamicUnion>(&import.kind.value)) {
    std::vector<std::string> variants;
    // Three parallel vectors describe the variants. A unit variant has a string value and an empty
    // type list; a variant with a field has a type and an empty value.
    for (size_t i = 0; i < u->variants.size(); ++i) {
      std::vector<std::string> types;
      for (const syntax::Type& t : u->variant_types[i]) types.push_back(text(t));
      variants.push_back(u->variants[i].to_string() + "=\"" + u->variant_values[i] + "\":(" + join(types) + ")");
    }
    std::string out = "union " + text(u->vis) + (u->vis.is_inherited() ? "" : " ") + u->rust_name.to_string() +
                      " js=" + u->js_name + " [" + join(variants) + "]";
    if (u->fallback) out += " fallback";
    if (u->is_private) out += " private";
    return out;
  }
  return "other import";
}

// The record, then " | out: <tokens>" when something was written; or the error.
std::string convert_enum(const char* args, const char* item) {
  return run_at([&] {
    testing::Converted c = testing::convert(args, item);
    std::string out;
    // Both lists are printed, so a record that landed in the wrong one, or an extra record,
    // changes the text. Numeric enums go to `enums`, string enums and unions to `imports`.
    for (const ast::Enum& e : c.program.enums) out += describe_numeric(e);
    for (const ast::Import& i : c.program.imports) out += describe_import(i);
    // A numeric enum is written back out as a Rust item, while string enums and unions write
    // nothing at this stage, so their rows have no `out` part.
    if (!c.out.empty()) out += " | out: " + syntax::print(c.out);
    if (!c.unused.empty()) out += " | unused: " + c.unused;
    return out;
  });
}

// `args` is the text inside the attribute and `item` the enum it sits on. Errors name `attr.rs`
// for positions in the first and `t.rs` for positions in the second.
struct Case {
  const char* args;
  const char* item;
  const char* expected;
};

TEST(NumericEnum, ValuesSignednessAndHoles) {
  // The hole is the smallest unsigned value that no variant uses: 0, 2, 1, 4 leaves 3, and 5, 6
  // leaves 0. A variant without a value takes the previous one plus 1, so `B` after -1 is 0. The
  // minus sign itself makes an enum signed, even in `-0`, whereas the two signs of `--1` cancel
  // out and leave it unsigned.
  const Case cases[] = {
      {"", "pub enum E { A, B, C }", "numeric E js=E u32 [A=0,B=1,C=2] hole=3 | out: pub enum E {A , B , C}"},
      {"", "pub enum E { A = 1, B = 0 }", "numeric E js=E u32 [A=1,B=0] hole=2 | out: pub enum E {A = 1 , B = 0}"},
      {"", "pub enum E { A = 5, B }", "numeric E js=E u32 [A=5,B=6] hole=0 | out: pub enum E {A = 5 , B}"},
      {"", "pub enum E { A = 0, B = 2, C = 1, D = 4 }", "numeric E js=E u32 [A=0,B=2,C=1,D=4] hole=3 | out: pub enum E {A = 0 , B = 2 , C = 1 , D = 4}"},
      {"", "pub enum E { A = -1, B }", "numeric E js=E i32 [A=4294967295,B=0] hole=1 | out: pub enum E {A = - 1 , B}"},
      {"", "pub enum E { A = -0 }", "numeric E js=E i32 [A=0] hole=1 | out: pub enum E {A = - 0}"},
      {"", "pub enum E { A = --1 }", "numeric E js=E u32 [A=1] hole=0 | out: pub enum E {A = -- 1}"},
      {"", "pub enum E { A = 0x10, B = 0b11, C = 1_0u8 }",
       "numeric E js=E u32 [A=16,B=3,C=10] hole=0 | out: pub enum E {A = 0x10 , B = 0b11 , C = 1_0u8}"},
      // The edges of both ranges.
      {"", "pub enum E { A = 4294967295 }", "numeric E js=E u32 [A=4294967295] hole=0 | out: pub enum E {A = 4294967295}"},
      {"", "pub enum E { A = -2147483648, B = 2147483647 }",
       "numeric E js=E i32 [A=2147483648,B=2147483647] hole=0 | out: pub enum E {A = - 2147483648 , B = 2147483647}"},
      // Names, docs and arguments; generics are kept; attributes on variants are not read.
      {"js_name = Other, skip_typescript, private, js_namespace = [\"a\", \"b\"]",
       "/// E\n#[derive(Clone)] pub enum r#E<T> { /// a\n r#A, #[korvex(catch)] B }",
       "numeric r#E js=Other u32 [r#A/A=0[ a],B=1] hole=2 ns=a.b no_ts private docs=[ E] | out: # [doc = \" E\"] # "
       "[derive (Clone)] pub enum r#E < T > {# [doc = \" a\"] r#A , # [korvex (catch)] B}"},
      {"js_name = \"default\"", "pub enum E { A }", "numeric E js=default u32 [A=0] hole=1 | out: pub enum E {A}"},
      {"catch", "pub enum E { A }", "numeric E js=E u32 [A=0] hole=1 | out: pub enum E {A} | unused: catch"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_enum(c.args, c.item), c.expected) << c.item;
}

TEST(NumericEnum, Errors) {
  // Shared by every row whose discriminant is not a plain, optionally negated integer literal;
  // those rows differ only in the item.
  constexpr const char* kLiteral =
      "C-style enums with #[korvex] may only have numeric literal values that fit in a 32-bit integer as "
      "discriminants. Expressions or variables are not supported.";
  auto literal_at = [&](const char* where) { return std::string("error: ") + kLiteral + " @ " + where; };
  // Each value starts at column 17, and the error points there and not at the variant. Parentheses
  // are refused even around a literal. 9223372036854775808 is 2^63, one more than a signed 64-bit
  // integer holds, and its negated form fails as well because the digits are read before the sign
  // is applied.
  const std::string cases_literal[][2] = {
      {"pub enum E { A = 1 + 1 }", literal_at("t.rs:1:17")},
      {"pub enum E { A = X }", literal_at("t.rs:1:17")},
      {"pub enum E { A = -(1) }", literal_at("t.rs:1:17")},
      {"pub enum E { A = (1) }", literal_at("t.rs:1:17")},
      {"pub enum E { A = 1.0 }", literal_at("t.rs:1:17")},
      {"pub enum E { A = foo::<u8, u16>(), B }", literal_at("t.rs:1:17")},
      {"pub enum E { A = 9223372036854775808 }", literal_at("t.rs:1:17")},
      {"pub enum E { A = -9223372036854775808 }", literal_at("t.rs:1:17")},
  };
  for (const auto& c : cases_literal) EXPECT_EQ(convert_enum("", c[0].c_str()), c[1]) << c[0];

  // Range errors point at the variant. 9223372036854775807 can still be read, so it gets the range
  // message and not the literal one. One negative value makes the whole enum signed, so 2147483648
  // next to -1 is too large. Implicit values are checked too: `C` after `B = 1` becomes 2 and
  // collides with `r#A`. For -1 beside 4294967295, which share the same 32 bits, the range error
  // is reported and not the duplicate.
  const Case cases[] = {
      {"", "pub enum E {}", "error: cannot export empty enums to JS @ t.rs:1:0"},
      {"", "pub(crate) enum E { A }", "error: only public enums are allowed with #[korvex] @ t.rs:1:0"},
      {"", "enum E { A }", "error: only public enums are allowed with #[korvex] @ t.rs:1:0"},
      {"", "pub enum E { A = 4294967295, B }",
       "error: C-style enums with #[korvex] can only support unsigned numbers that can be represented by `u32`, but "
       "`4294967296` is too large for `u32` @ t.rs:1:29"},
      {"", "pub enum E { A = -1, B = 2147483648 }",
       "error: C-style enums with #[korvex] can only support signed numbers that can be represented by `i32`, but "
       "`2147483648` is too large for `i32` @ t.rs:1:21"},
      {"", "pub enum E { A = -2147483649 }",
       "error: C-style enums with #[korvex] can only support signed numbers that can be represented by `i32`, but "
       "`-2147483649` is too small for `i32` @ t.rs:1:13"},
      {"", "pub enum E { A = 9223372036854775807 }",
       "error: C-style enums with #[korvex] can only support unsigned numbers that can be represented by `u32`, but "
       "`9223372036854775807` is too large for `u32` @ t.rs:1:13"},
      {"", "pub enum E { A = -9223372036854775807 }",
       "error: C-style enums with #[korvex] can only support signed numbers that can be represented by `i32`, but "
       "`-9223372036854775807` is too small for `i32` @ t.rs:1:13"},
      {"", "pub enum E { A = 1, B = 1 }", "error: discriminant value `1` is already used by A in this enum @ t.rs:1:20"},
      {"", "pub enum E { r#A = 2, B = 1, C }",
       "error: discriminant value `2` is already used by r#A in this enum @ t.rs:1:29"},
      {"", "pub enum E { A = -1, B = 4294967295 }",
       "error: C-style enums with #[korvex] can only support signed numbers that can be represented by `i32`, but "
       "`4294967295` is too large for `i32` @ t.rs:1:21"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_enum(c.args, c.item), c.expected) << c.item;
}

TEST(StringEnumAndUnion, Records) {
  // The doc comment counts as an attribute, so with the derive the first row has two. In the last
  // row the discriminant 3 on a variant with a field does not reach the record, and only the
  // field's type is kept, without its attribute or visibility. Neither kind has to be public,
  // unlike numeric enums.
  const Case cases[] = {
      {"", "/// d\n#[derive(Debug)] enum E { A = \"a\", B = \"b\\\"c\", C = r\"x\" }",
       "string E js=E [A=a,B=b\"c,C=x] attrs=2 docs=[ d]"},
      {"js_name = S, skip_typescript, private, js_namespace = x", "pub(crate) enum E { A = \"a\" }",
       "string pub (crate) E js=S [A=a] attrs=0 ns=x no_ts private"},
      {"", "enum E { A = \"a\", B(u32) }", "union E js=E [A=\"a\":(),B=\"\":(u32)]"},
      {"fallback, private, js_namespace = x", "pub enum E<T> { A(#[x] pub Vec<T>) = 3, B = \"b\" }",
       "union pub E js=E [A=\"\":(Vec < T >),B=\"b\":()] fallback private"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_enum(c.args, c.item), c.expected) << c.item;
}

TEST(StringEnumAndUnion, Errors) {
  // The kind depends on all variants together, not on the first: in `A = 1, B = "b"` the later
  // string makes the earlier number wrong, so the error points at column 17. A byte string does
  // not count as a string. The reserved-word error points at the enum's name even when the word
  // came from `js_name`, while the symbol error points into the attribute text.
  const Case cases[] = {
      {"", "enum E { A = \"a\", B }", "error: all variants of a string enum must have a string value @ t.rs:1:18"},
      {"", "enum E { A = \"a\", B = 1 }",
       "error: enums with #[korvex] cannot mix string and non-string values @ t.rs:1:22"},
      {"", "enum E { A = \"a\", B = b\"b\" }",
       "error: enums with #[korvex] cannot mix string and non-string values @ t.rs:1:22"},
      {"", "pub enum E { A = 1, B = \"b\" }",
       "error: enums with #[korvex] cannot mix string and non-string values @ t.rs:1:17"},
      {"", "enum E { A, B(u32) }", "error: all unit variants of a string enum must have a string value @ t.rs:1:9"},
      {"", "enum E { A = 1, B(u32) }",
       "error: enums with #[korvex] cannot mix string and non-string values @ t.rs:1:13"},
      {"", "enum E { A(u32, u32) }", "error: enum variants with fields must have exactly one unnamed field @ t.rs:1:10"},
      {"", "enum E { A() }", "error: enum variants with fields must have exactly one unnamed field @ t.rs:1:10"},
      {"", "enum E { A { x: u32 } }", "error: enum variants cannot have named fields @ t.rs:1:11"},
      {"fallback", "enum E { A = \"a\" }",
       "error: the `fallback` attribute is only supported on dynamic unions (enums with at least one tuple variant) "
       "@ t.rs:1:0"},
      {"fallback", "pub enum E { A }",
       "error: the `fallback` attribute is only supported on dynamic unions (enums with at least one tuple variant) "
       "@ t.rs:1:0"},
      {"js_name = \"class\"", "enum E { A = \"a\" }", "error: enum cannot use the JS keyword `class` as its name @ t.rs:1:5"},
      {"", "pub enum delete { A }", "error: enum cannot use the JS keyword `delete` as its name @ t.rs:1:9"},
      {"js_name = \"[Symbol.iterator]\"", "pub enum E { A }",
       "error: enums with #[korvex] do not support symbols in js_name @ attr.rs:1:10"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_enum(c.args, c.item), c.expected) << c.item;
}

TEST(Enum, WithoutDriverSetReadsItsOwnAttributes) {
  const std::string out = run_at([] {
    // Without arguments from outside, the conversion gathers the enum's own `#[korvex(...)]`. That
    // attribute must vanish from the output, while `#[repr(u8)]` passes through untouched.
    testing::Converted c = testing::convert(std::nullopt, "#[korvex(js_name = X)] #[repr(u8)] pub enum E { A }");
    // `at(0)` throws if no enum was recorded, so a missing record fails the test and is not read
    // out of bounds.
    return describe_numeric(c.program.enums.at(0)) + " | out: " + syntax::print(c.out);
  });
  EXPECT_EQ(out, "numeric E js=X u32 [A=0] hole=1 | out: # [repr (u8)] pub enum E {A}");
}

TEST(Enum, FailureLeavesProgramAndOutputUntouched) {
  // One failing item per kind: a numeric enum whose implicit 0 is repeated, a string enum with a
  // missing value, and a union whose unit variant has no string. Each has a valid first variant,
  // so the failure comes after part of the work is done.
  for (const char* item : {"pub enum E { A, B = 0 }", "enum E { A = \"a\", B }", "enum E { A(u8), B }"}) {
    // Clears what the previous item left behind, since a conversion that throws may not have
    // balanced its sets.
    reset_attrs_used();
    ast::Program program;
    syntax::TokenStream out;
    auto parsed = syntax::get<syntax::ItemEnum>(syntax::parse_all<syntax::Item>(testing::toks(item)).value);
    // Called directly and not through `convert`, because `program` and `out` have to outlive the
    // exception to be examined.
    EXPECT_THROW(MacroParse<syntax::ItemEnum>::macro_parse(std::move(parsed), program, {out, KorvexAttrs()}),
                 error::Diagnostic)
        << item;
    // Nothing may be written or recorded until the whole enum has been accepted; otherwise a
    // caller that reports the error would also pass on half an item.
    EXPECT_TRUE(out.empty()) << item;
    EXPECT_TRUE(program.enums.empty() && program.imports.empty()) << item;
  }
}

}  // namespace
}  // namespace parser
