// Tests of the `#[korvex(...)]` argument language: argument text to parsed arguments or the exact
// error, the keyword table's wiring to the accessors, gathering attributes with `find`, and the
// accessors with checks of their own.
#include "support/parser/attrs.h"

#include <gtest/gtest.h>

#include "support/parser/attrs_used.h"
#include "tests/support/parser/fixture.h"

namespace parser {
namespace {

using testing::describe;
using testing::run;
using testing::toks;
using testing::where;

// The text goes in unescaped, so a resolved tab or an inner quote shows up raw in the result: the
// value `x"y` prints as `"x"y"`.
std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// `keyword` or `keyword=value` as the parsed argument holds it.
std::string describe(const KorvexAttr& attr) {
  // The keyword's text does not depend on how the argument spelled it: both `this` and `r#this`
  // print as `r#this`.
  std::string out(attr.text());
  syntax::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The argument's form decides which alternative the value holds, so the shape of the
        // output also shows how the value was stored.
        if constexpr (std::is_same_v<T, StrValue>) {
          out += "=" + in_quotes(v.text);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          // An optional value that was left out prints the bare keyword, which keeps `getter`
          // distinct from `getter = x`.
          if (v) out += "=" + in_quotes(*v);
        } else if constexpr (std::is_same_v<T, NamespaceValue>) {
          // A namespace prints in brackets even with one segment, so `js_namespace = foo` becomes
          // `js_namespace=["foo"]`. `"a.b"` likewise shows as a single segment, because the dot
          // does not split it.
          out += "=[";
          for (size_t i = 0; i < v.ns.segments.size(); ++i) out += (i ? "," : "") + in_quotes(v.ns.segments[i]);
          out += "]";
        } else if constexpr (!std::is_same_v<T, std::monostate>) {
          // Paths, types, identifiers and expressions print as tokens, hence the spacing in `a ::
          // b`. A flag holds `std::monostate` and adds nothing after its keyword.
          out += "=" + syntax::print(syntax::to_token_stream(v));
        }
      },
      attr.value);
  return out;
}

// The arguments of `tokens` as "a, b=..." or the error.
std::string parse_args(const syntax::TokenStream& tokens) {
  // A parse error leaves the lambda before any text is returned, so a failing row yields the error
  // alone and none of the arguments parsed before it.
  return run([&] {
    KorvexAttrs set = syntax::parse_all<KorvexAttrs>(tokens);
    std::string out;
    // This walks the entries directly and not through accessors, so order and duplicates stay
    // visible and no entry is marked as used.
    for (const auto& entry : set.attrs) out += (out.empty() ? "" : ", ") + describe(entry.attr);
    // The text must be complete before this call, since the set is moved away. `check_used`
    // records unread entries and does not throw for them, so it cannot disturb the result.
    KorvexAttrs::check_used(std::move(set));
    return out;
  });
}

// The overload on tokens exists for input that no source text can spell, such as the invisible
// groups below.
std::string parse_args(std::string_view text) { return parse_args(toks(text)); }

// One table row: the argument or attribute text to parse, and the complete expected output, which
// is either the described arguments or the error with its position.
struct Case {
  const char* input;
  const char* expected;
};

// Positions are line:column with columns counted from 0. In `catch, _foo` the unknown keyword
// starts after seven characters, hence `1:7`. Where the input ends too early there is no token to
// point at, and the error falls back to `call_site`.
TEST(KorvexAttrParse, ArgumentText) {
  // The check against JS keywords looks at the first namespace segment only: `["class", "x"]`
  // fails, while `["default", "class"]` passes, as does a leading `this`. Errors inside a path or
  // type given as a string point at the string literal, not at a place within it.
  const Case cases[] = {
      // Keywords: `this` and `final` in both spellings, every other one only plainly.
      {"catch", "catch"},
      {"this, r#this, final, r#final", "r#this, r#this, r#final, r#final"},
      {"r#catch", "error: unknown attribute @ 1:0"},
      {"Catch", "error: unknown attribute @ 1:0"},
      {"catch, _foo", "error: unknown attribute: it's safe to remove unused attributes entirely. @ 1:7"},
      {"foo_", "error: unknown attribute @ 1:0"},
      {"\"catch\"", "error: expected an identifier @ 1:0"},
      {"(catch)", "error: expected an identifier @ 1:0"},
      {"= x", "error: expected an identifier @ 1:0"},
      // The list: empty, trailing comma, misplaced commas, a value after a flag.
      {"", ""},
      {"catch,", "catch"},
      {", catch", "error: expected an identifier @ 1:0"},
      {"catch,, method", "error: expected an identifier @ 1:6"},
      {"catch = 1", "error: expected `,` @ 1:6"},
      {"catch method", "error: expected `,` @ 1:6"},
      // String or identifier: escapes resolved, raw strings, reserved words, raw identifiers.
      {"js_name = \"a\\tb\"", "js_name=\"a\tb\""},
      {"js_name = r#\"x\"y\"#", "js_name=\"x\"y\""},
      {"js_name = fn, js_class = r#type", "js_name=\"fn\", js_class=\"r#type\""},
      {"module = 1", "error: expected an identifier @ 1:9"},
      {"module", "error: unexpected end of input, expected `=` @ call_site"},
      {"module x", "error: expected `=` @ 1:7"},
      // Optional string or identifier.
      {"getter, setter = x, reexport = \"Y\"", "getter, setter=\"x\", reexport=\"Y\""},
      {"getter = 1", "error: expected an identifier @ 1:9"},
      // Namespaces.
      {"js_namespace = [\"a\", \"b\"]", "js_namespace=[\"a\",\"b\"]"},
      {"js_namespace = \"a.b\"", "js_namespace=[\"a.b\"]"},
      {"js_namespace = foo", "js_namespace=[\"foo\"]"},
      {"js_namespace = \"\"", "js_namespace=[\"\"]"},
      {"js_namespace = []", "error: Empty namespace lists are not allowed. @ 1:15"},
      {"js_namespace = [\"a\", 1]", "error: expected string literals @ 1:21"},
      {"js_namespace = [1, 2]", "error: expected string literals @ 1:16"},
      {"js_namespace = [a, b]", "error: expected string literals @ 1:16"},
      {"js_namespace = [a b]", "error: expected an identifier @ 1:15"},
      {"js_namespace = class", "error: Namespace cannot start with the JS keyword `class` @ 1:15"},
      {"extends_js_namespace = [\"class\", \"x\"]",
       "error: Namespace cannot start with the JS keyword `class` @ 1:24"},
      {"js_namespace = [\"default\", \"class\"], extends_js_namespace = this",
       "js_namespace=[\"default\",\"class\"], extends_js_namespace=[\"this\"]"},
      // Paths, written directly or in a string: leading `::`, `crate`, `self`, `super`.
      {"korvex = ::my::korvex, ecmacore = crate::e, korvex_futures = super::f",
       "korvex=:: my :: korvex, ecmacore=crate :: e, korvex_futures=super :: f"},
      {"korvex = \"self::k\", extends = \"::a::B\"", "korvex=self :: k, extends=:: a :: B"},
      {"korvex = \"a::b c\"", "error: expected a path: unexpected token @ 1:9"},
      {"extends = 1", "error: expected identifier @ 1:10"},
      // Type paths and identifiers.
      {"static_method_of = Foo<u8>, static_method_of = \"<T as a::B>::C\"",
       "static_method_of=Foo < u8 >, static_method_of=< T as a :: B >:: C"},
      {"static_method_of = \"\"", "error: expected a type path: unexpected end of input, expected identifier @ 1:19"},
      {"vendor_prefix = fn, vendor_prefix = \"webkit\"", "vendor_prefix=fn, vendor_prefix=webkit"},
      {"vendor_prefix = \"fn\"", "error: expected an identifier: expected identifier, found keyword `fn` @ 1:16"},
      // Expressions end at the comma that ends the argument, not at one inside a closure.
      {"is_type_of = |a, b| a, catch", "is_type_of=| a , b | a, catch"},
      {"is_type_of = JsValue::is_object", "is_type_of=JsValue :: is_object"},
  };
  // The input is added to the failure message because the rows share one assertion, and a mismatch
  // does not stop the remaining rows.
  for (const Case& c : cases) EXPECT_EQ(parse_args(c.input), c.expected) << c.input;
}

TEST(KorvexAttrParse, ThroughInvisibleGroups) {
  // What `macro_rules!` fragments (`$s:literal`, `$k:ident`, `$p:path`) hand over.
  auto none = [](std::string_view text) { return syntax::Group(syntax::Delimiter::None, toks(text)); };
  // The stream is put together by hand because a group with the `None` delimiter has no spelling
  // in source text. Keywords, string values and paths each get wrapped once.
  syntax::TokenStream in = toks("js_name =");
  in.push(none("\"x\""));
  in.extend(toks(","));
  in.push(none("catch"));
  in.extend(toks(", js_class ="));
  in.push(none("Y"));
  in.extend(toks(", korvex ="));
  in.push(none("::a::b"));
  // The result has to equal what the same arguments give without the groups.
  EXPECT_EQ(parse_args(in), "js_name=\"x\", catch, js_class=\"Y\", korvex=:: a :: b");
}

TEST(KorvexAttrParse, KeywordAndValueSpans) {
  // Each keyword here starts right after a comma and a space: `js_name` at 0, `getter` at 15 and
  // `js_namespace` at 23, which puts the opening bracket at 38 and its two strings at 39 and 44.
  KorvexAttrs set = syntax::parse_all<KorvexAttrs>(toks("js_name = \"x\", getter, js_namespace = [\"a\", \"b\"]"));
  ASSERT_EQ(set.attrs.size(), 3u);
  // An entry's own span covers the keyword, while the `second` an accessor returns locates the
  // value, so a message can point at either.
  EXPECT_EQ(where(set.attrs[0].attr.span), "1:0");
  EXPECT_EQ(where(set.js_name()->second), "1:10");
  EXPECT_EQ(where(set.attrs[1].attr.span), "1:15");
  auto ns = set.js_namespace();
  ASSERT_TRUE(ns);
  // A namespace carries one span per segment, in the same order as the segments.
  ASSERT_EQ(ns->second.size(), 2u);
  EXPECT_EQ(where(ns->second[0]), "1:39");
  EXPECT_EQ(where(ns->second[1]), "1:44");
  KorvexAttrs::check_used(std::move(set));
}

// One sample argument per keyword, in table order.
std::string sample_argument(const KeywordInfo& info) {
  std::string kw(info.text);
  // The value is the simplest one each form accepts. A sample that failed to parse would break the
  // whole combined argument list in the test below.
  switch (info.form) {
    case AttrForm::Flag: return kw;
    case AttrForm::StrOrIdent: return kw + " = \"v\"";
    // Left without a value on purpose: the accessor still has to report the keyword as present.
    case AttrForm::OptStrOrIdent: return kw;
    case AttrForm::Namespace: return kw + " = [\"n\"]";
    case AttrForm::TypePath: return kw + " = T";
    case AttrForm::Path: return kw + " = a::b";
    case AttrForm::Ident: return kw + " = v";
    case AttrForm::Expr: return kw + " = 1";
  }
  // Reached only for a form outside the cases above; it keeps the function returning a value on
  // every path.
  return kw;
}

// Pairs a keyword with a plain function pointer, so that accessors with different return types can
// be called from one loop.
struct AccessorRow {
  Keyword keyword;
  bool (*read)(const KorvexAttrs&);  // calls the accessor; true when it found something
};

// Accessors return either a pointer or an optional. Only the outer layer is tested, so a bare
// `getter`, present but without a value, counts as found.
template <class T>
bool found(const T& result) {
  if constexpr (std::is_pointer_v<T>) return result != nullptr;
  else return result.has_value();
}

// Including the keyword table with this macro makes one row per `KORVEX_ATTR` entry, so a new
// entry is covered without an edit here. The lambdas capture nothing, which is what lets them
// convert to function pointers.
const AccessorRow kAccessors[] = {
#define KORVEX_ATTR(name, text, form, accessor, unused) \
  {Keyword::name, [](const KorvexAttrs& set) { return found(set.accessor()); }},
#include "support/parser/keywords.def"
};

TEST(KorvexAttrs, EveryAccessorReadsItsOwnKeyword) {
  std::string text;
  // Joins one sample of every keyword into a single list, so that each accessor has all the others
  // present as possible wrong matches.
  for (const KeywordInfo& info : kKeywords) text += (text.empty() ? "" : ", ") + sample_argument(info);
  KorvexAttrs set = syntax::parse_all<KorvexAttrs>(toks(text));
  ASSERT_EQ(set.attrs.size(), kKeywordCount);
  // The parser must give entry `i` the enumerator with value `i`, which holds only while the enum
  // and the table keep the same order.
  for (size_t i = 0; i < kKeywordCount; ++i) EXPECT_EQ(set.attrs[i].attr.keyword, static_cast<Keyword>(i));

  EXPECT_EQ(std::size(kAccessors), 55u);
  for (const AccessorRow& row : kAccessors) {
    // Clears the marks left by the previous row; otherwise entries read earlier would still count
    // as used and fail the comparison below.
    for (auto& entry : set.attrs) entry.used = false;
    // The row takes a const set, yet reading still changes `used`: marking an entry is a side
    // effect of every successful read.
    EXPECT_TRUE(row.read(set)) << keyword_info(row.keyword).text;
    for (const auto& entry : set.attrs) {
      // Checks both directions at once: the accessor's own entry must be marked, and no other
      // entry may be.
      EXPECT_EQ(entry.used, entry.attr.keyword == row.keyword)
          << "reading " << keyword_info(row.keyword).text << " marked " << entry.attr.text();
    }
  }
  // With everything marked, `check_used` finds nothing to add to the shared list of unused
  // keywords.
  for (auto& entry : set.attrs) entry.used = true;
  KorvexAttrs::check_used(std::move(set));

  // One counter per `AttrForm` value, indexed by the enumerator; the switch in `sample_argument`
  // lists the same eight forms.
  size_t forms[8] = {};
  size_t errors = 0;
  for (const KeywordInfo& info : kKeywords) {
    ++forms[static_cast<size_t>(info.form)];
    // The comparison adds 0 or 1, which counts the keywords whose unused report is an error and
    // not a warning.
    errors += info.unused == UnusedReport::Error;
  }
  // These totals are fixed on purpose: adding a keyword of one of the forms below, or moving a
  // keyword between forms, fails here until the number is changed to match.
  EXPECT_EQ(forms[static_cast<size_t>(AttrForm::Flag)], 33u);
  EXPECT_EQ(forms[static_cast<size_t>(AttrForm::StrOrIdent)], 12u);
  EXPECT_EQ(forms[static_cast<size_t>(AttrForm::OptStrOrIdent)], 3u);
  EXPECT_EQ(forms[static_cast<size_t>(AttrForm::Namespace)], 2u);
  EXPECT_EQ(forms[static_cast<size_t>(AttrForm::Path)], 4u);
  EXPECT_EQ(errors, 9u);
}

TEST(KorvexAttrs, FirstArgumentOfAKeywordWins) {
  KorvexAttrs set = syntax::parse_all<KorvexAttrs>(toks("js_name = a, catch, js_name = b"));
  // Asking for a keyword that is absent marks nothing, as the flags checked below show.
  EXPECT_FALSE(set.method());
  EXPECT_EQ(set.js_name()->first, "a");
  // Reading again gives the same answer, because an accessor marks the entry and does not remove
  // it.
  EXPECT_EQ(set.js_name()->first, "a");
  EXPECT_TRUE(set.attrs[0].used);
  EXPECT_FALSE(set.attrs[1].used);
  // The second `js_name` stays unread even though its keyword was asked for, so a duplicate ends
  // up reported as unused.
  EXPECT_FALSE(set.attrs[2].used);
  auto getter = syntax::parse_all<KorvexAttrs>(toks("getter"));
  ASSERT_TRUE(getter.getter());
  // Two layers: the outer one says that `getter` was written, the inner one is empty because no
  // name followed it.
  EXPECT_FALSE(*getter.getter());
  KorvexAttrs::check_used(std::move(set));
  KorvexAttrs::check_used(std::move(getter));
}

// ---- find --------------------------------------------------------------------------------------------

std::vector<syntax::Attribute> outer_attrs(std::string_view text) {
  return syntax::parse_all_with(toks(text), [](syntax::ParseStream& in) { return syntax::Attribute::parse_outer(in); });
}

// The merged arguments, then " | " and the attributes left in place; or the error.
std::string find_in(std::string_view text) {
  return run([&] {
    std::vector<syntax::Attribute> attrs = outer_attrs(text);
    // `find` edits the list it is given: korvex attributes are taken out and the others stay in
    // their order, which is why `attrs` is printed only afterwards.
    KorvexAttrs set = KorvexAttrs::find(attrs);
    std::string out;
    for (const auto& entry : set.attrs) out += (out.empty() ? "" : ", ") + describe(entry.attr);
    KorvexAttrs::check_used(std::move(set));
    syntax::TokenStream rest;
    syntax::print_outer_attrs(rest, attrs);
    return out + " | " + syntax::print(rest);
  });
}

// `#[korvex]` and `#[korvex()]` contribute no arguments but are still removed. Paths such as
// `korvex::x` and `::korvex` count as well, while `other(korvex)` stays. Columns run over the
// whole text: `nope` follows 17 characters of the first attribute and its space, then 9 of
// `#[korvex(`, giving `1:26`.
TEST(KorvexAttrsFind, GathersKorvexAttributes) {
  const Case cases[] = {
      {"#[korvex(js_name = a)] #[inline] #[korvex(catch)]", "js_name=\"a\", catch | # [inline]"},
      {"#[korvex] #[korvex()] #[doc = \"d\"]", " | # [doc = \"d\"]"},
      {"#[korvex::x(catch)] #[::korvex(method)] #[other(korvex)]", "catch, method | # [other (korvex)]"},
      {"#[inline] #[korvex = \"x\"]", "error: malformed #[korvex] attribute @ 1:10"},
      {"#[korvex[catch]]", "error: malformed #[korvex] attribute @ 1:0"},
      {"#[korvex(catch)] #[korvex(nope)]", "error: unknown attribute @ 1:26"},
      {"#[korvex(js_name = \"[Symbol.iterator]\")]", "js_name=\"[Symbol.iterator]\" | "},
      {"#[korvex(js_name = a)] #[korvex(js_name = \"[foo]\")]",
       "error: the only computed-key form supported in `js_name` is `\"[Symbol.<ident>]\"` @ 1:42"},
  };
  for (const Case& c : cases) EXPECT_EQ(find_in(c.input), c.expected) << c.input;
}

TEST(KorvexAttrsFind, MalformedAttributeSpansTheWholeAttribute) {
  std::vector<syntax::Attribute> attrs = outer_attrs("#[korvex = \"x\"]");
  // The error is caught by hand because the test looks at both ends of its span, which the text
  // form used elsewhere reduces to a starting position.
  try {
    KorvexAttrs::find(attrs);
    FAIL() << "no error";
  } catch (const error::Diagnostic& d) {
    // A diagnostic can also hold several messages; this access expects exactly one.
    const auto& m = syntax::get<error::Diagnostic::Message>(d.inner());
    ASSERT_TRUE(m.span);
    EXPECT_EQ(where(m.span->first), "1:0");   // `#`
    EXPECT_EQ(where(m.span->second), "1:1");  // the bracket group
  }
  // The malformed attribute has already left the list when the error is thrown, so a caller cannot
  // count on `attrs` being unchanged after a failure.
  EXPECT_TRUE(attrs.empty());
}

TEST(KorvexAttrsFind, BalancesItsOwnSets) {
  // The counters and the unused list outlive a test, and earlier tests in this process leave
  // records in them.
  reset_attrs_used();
  std::vector<syntax::Attribute> attrs = outer_attrs("#[korvex(catch)] #[korvex(method)]");
  KorvexAttrs set = KorvexAttrs::find(attrs);
  // Three sets are created, one per attribute plus the merged one. The two per-attribute sets are
  // already checked, so only the returned set is still owed a check.
  EXPECT_EQ(attrs_state().parsed, 3u);
  EXPECT_EQ(attrs_state().checked, 2u);
  // The arguments now belong to the merged set, so checking the emptied sets must not report
  // `catch` or `method` as unused.
  EXPECT_TRUE(attrs_state().unused_attrs.empty());
  set.catch_();
  set.method();
  KorvexAttrs::check_used(std::move(set));
  syntax::TokenStream out;
  // After the last check the counts are 3 and 3. Any imbalance would abort here, and an unread
  // keyword would write tokens.
  check_unused_attrs(out);
  EXPECT_TRUE(out.empty());
}

// ---- Accessors with checks ---------------------------------------------------------------------------

TEST(KorvexAttrs, ThreadLocalForms) {
  // Both orders give the same message and point at `thread_local`: column 0 when it comes first,
  // column 17 when it follows `thread_local_v2, `.
  const Case cases[] = {
      {"", "none"},
      {"thread_local", "v1"},
      {"thread_local_v2", "v2"},
      {"thread_local, thread_local_v2", "error: `thread_local` can't be used with `thread_local_v2` @ 1:0"},
      {"thread_local_v2, thread_local", "error: `thread_local` can't be used with `thread_local_v2` @ 1:17"},
  };
  for (const Case& c : cases) {
    // The set lives outside the lambda so that its flags can still be examined after the accessor
    // has thrown.
    KorvexAttrs set = syntax::parse_all<KorvexAttrs>(toks(c.input));
    std::string got = run([&]() -> std::string {
      auto kind = set.get_thread_local();
      return !kind ? "none" : *kind == ast::ThreadLocalKind::V1 ? "v1" : "v2";
    });
    EXPECT_EQ(got, c.expected) << c.input;
    // Both keywords are marked even when they conflict, so the conflict is not followed by a
    // second complaint about an unused attribute.
    for (const auto& entry : set.attrs) EXPECT_TRUE(entry.used) << c.input;
    KorvexAttrs::check_used(std::move(set));
  }
}

TEST(KorvexAttrs, JsNameNoSymbol) {
  auto check = [](std::string_view text) {
    KorvexAttrs set = syntax::parse_all<KorvexAttrs>(toks(text));
    std::string got = run([&]() -> std::string {
      // The argument is the subject of the error sentence and appears word for word at its start.
      auto name = set.js_name_no_symbol("structs with #[korvex]");
      return name ? std::string(name->first) + " @ " + where(name->second) : "none";
    });
    // Runs after an error too, because `run` has turned the exception into text by then; the set
    // is thus consumed on every path.
    KorvexAttrs::check_used(std::move(set));
    return got;
  };
  EXPECT_EQ(check(""), "none");
  EXPECT_EQ(check("js_name = Foo"), "Foo @ 1:10");
  EXPECT_EQ(check("js_name = \"[Symbol.iterator]\""),
            "error: structs with #[korvex] do not support symbols in js_name @ 1:10");
}

}  // namespace
}  // namespace parser
