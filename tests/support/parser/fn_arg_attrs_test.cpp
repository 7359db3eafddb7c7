// Tests of parameter attributes over small signatures, and of the two parameter checks they run:
// script type texts and `slice_to_array` parameters.
#include "support/parser/fn_arg_attrs.h"

#include <gtest/gtest.h>

#include "support/codegen/import/slice_arg.h"
#include "support/parser/attrs_used.h"
#include "support/parser/param_checks.h"
#include "tests/support/parser/fixture.h"

namespace parser {
namespace {

using testing::run;
using testing::toks;

// Runs parameter-attribute extraction and the type checks on source text and compares the outcome
// as one string. `extract` resets the attribute tracking, parses a signature, renders the records
// through `describe` and prints the signature after the call has changed it, so one expected
// string covers the records, the removed attributes and the error positions. The first two tests
// feed tables through `extract`; the third calls the extraction directly and then asks the tracker
// for leftovers. The last two call the slice detector and the type-text check without a signature.
std::string describe(const FnArgAttrs& a) {
  std::string out = "{";
  // `out` starts as "{", so a size above 1 means a part is already there and a space is due:
  // "type=T" then "optional" gives "{type=T optional}", and a record with nothing set stays "{}".
  auto add = [&](const std::string& part) { out += (out.size() > 1 ? " " : "") + part; };
  if (a.js_name) add("name=" + *a.js_name);
  if (a.js_type) add("type=" + *a.js_type);
  if (a.optional) add("optional");
  if (a.desc) add("desc=" + *a.desc);
  if (a.slice_to_array) add("slice");
  return out + "}";
}

// The records, then " | " and the signature as it is left; or the error.
std::string extract(std::string_view sig_text, std::optional<bool> slice_flag = std::nullopt) {
  // A case that throws leaves the walk early, so the tracking starts afresh here and one row
  // cannot disturb the next.
  reset_attrs_used();
  return run([&] {
    auto sig = syntax::parse_all<syntax::Signature>(toks(sig_text));
    // `sig` is changed in place: `korvex` attributes are taken out while others such as `#[other]`
    // stay, which the printed signature shows. A receiver like `&self` yields no record; a typed
    // parameter without attributes yields an empty one.
    std::vector<FnArgAttrs> records = extract_args_attrs(sig, slice_flag);
    std::string out;
    for (const FnArgAttrs& r : records) out += describe(r);
    return out + " | " + syntax::print(syntax::to_token_stream(sig));
  });
}

// `sig` is whatever text the test parses: a signature for the extraction test, a bare type for the
// slice detector.
struct Case {
  const char* sig;
  const char* expected;
};

TEST(ExtractArgsAttrs, ExportedFunctions) {
  // Columns count from 0 and show which token is blamed. A required parameter after optional ones
  // is reported at the type value of the nearest optional before it, so with two optionals it is
  // `B` at 98, not `A` at 46. With optional, plain and optional types on one parameter, the second
  // optional key at 75 is blamed, not the first at 14. A repeated `js_name` leaves the second one
  // unused.
  const Case cases[] = {
      {"fn f(x: u8)", "{} | fn f (x : u8)"},
      {"fn f(#[other] &self, #[korvex(js_name = a)] x: u8, #[korvex(unchecked_param_type = \"T\")] y: u8)",
       "{name=a}{type=T} | fn f (# [other] & self , x : u8 , y : u8)"},
      {"fn f(#[korvex(unchecked_optional_param_type = \"T\", param_description = \"d\")] x: u8)",
       "{type=T optional desc=d} | fn f (x : u8)"},
      {"fn f(#[korvex(unchecked_optional_param_type = A)] x: u8, #[korvex(unchecked_optional_param_type = B)] y: u8)",
       "{type=A optional}{type=B optional} | fn f (x : u8 , y : u8)"},
      {"fn f(a: u8, #[korvex(unchecked_optional_param_type = A)] x: u8)", "{}{type=A optional} | fn f (a : u8 , x : u8)"},
      // Every error below ends the walk at once.
      {"fn f(#[korvex(unchecked_optional_param_type = \"T\")] x: u8, y: u8)",
       "error: a required parameter cannot follow an optional parameter @ 1:46"},
      {"fn f(#[korvex(unchecked_optional_param_type = A)] x: u8, #[korvex(unchecked_optional_param_type = B)] y: u8, "
       "z: u8)",
       "error: a required parameter cannot follow an optional parameter @ 1:98"},
      {"fn f(#[korvex(unchecked_param_type = A, unchecked_optional_param_type = B)] x: u8)",
       "error: cannot use both `unchecked_param_type` and `unchecked_optional_param_type` on the same parameter @ 1:40"},
      {"fn f(#[korvex(unchecked_optional_param_type = A, unchecked_param_type = B, unchecked_optional_param_type = C)] "
       "x: u8)",
       "error: cannot use both `unchecked_param_type` and `unchecked_optional_param_type` on the same parameter @ 1:75"},
      {"fn f(#[korvex(unchecked_param_type = \"class\")] x: u8)", "error: collides with JS keyword @ 1:37"},
      {"fn f(#[korvex(unchecked_param_type = \"a*/b\")] x: u8)", "error: contains comment close syntax @ 1:37"},
      {"fn f(#[korvex(js_name = \"[Symbol.iterator]\")] x: u8)",
       "error: function arguments do not support symbols in js_name @ 1:24"},
      {"fn f(#[korvex(js_name = class)] x: u8)", "error: invalid JS identifier @ 1:24"},
      {"fn f(#[korvex(js_name = \"a-b\")] x: u8)", "error: invalid JS identifier @ 1:24"},
      {"fn f(#[korvex(param_description = \"*/\")] x: u8)", "error: contains comment close syntax @ 1:34"},
      {"fn f(#[korvex(catch, js_name = a, js_name = b)] x: u8)",
       "error: unused korvex attribute @ 1:14; unused korvex attribute @ 1:34"},
      {"fn f(#[korvex = 1] x: u8)", "error: malformed #[korvex] attribute @ 1:5"},
      // Exported functions never run the slice check.
      {"fn f<T>(#[korvex(slice_to_array)] x: &mut [T])", "{slice} | fn f < T > (x : & mut [T])"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract(c.sig), c.expected) << c.sig;
}

TEST(ExtractArgsAttrs, ImportedFunctionsAndSliceToArray) {
  const char* kMutMessage =
      "`slice_to_array` cannot be applied to a `&mut` slice: JS receives an owned `Array`, so its writes are never "
      "written back into the caller's slice — use a shared slice if JS only needs to read the elements, or remove "
      "`slice_to_array` (it may be inherited from the function or the enclosing `extern \"C\"` block) to keep the "
      "writable typed-array view";
  const char* kGenericMessage =
      "`slice_to_array` requires a concrete slice element type (e.g. `&[u16]`); a type parameter cannot work here "
      "because `VectorRefIntoWasmAbi` is implemented per concrete ABI shape — drop `slice_to_array`, or take the "
      "argument by value";
  // `expected` is a `std::string`, unlike in `Case`, because rows are joined from the long
  // messages above and a pointer into such a temporary would dangle.
  struct FlagCase {
    const char* sig;
    std::optional<bool> flag;
    std::string expected;
  };
  // A true flag marks even `c: u32`, and then an explicit `slice_to_array` counts as unused
  // because the flag has already supplied it. A false flag leaves the choice to the attribute but
  // still runs the slice check, unlike an absent flag. Slice errors are gathered over the
  // parameters and point at the start of the whole type, so `Option<&mut [u8]>` is reported at
  // `Option`, column 27.
  const FlagCase cases[] = {
      {"fn f(a: &[u8], b: Option<&[u16]>, c: u32)", true, "{slice}{slice}{slice} | fn f (a : & [u8] , b : Option <& [u16] >, c : u32)"},
      {"fn f(#[korvex(slice_to_array)] a: &[u8], b: &[u8])", false, "{slice}{} | fn f (a : & [u8] , b : & [u8])"},
      {"fn f(#[korvex(slice_to_array)] a: &[u8])", true, "error: unused korvex attribute @ 1:14"},
      {"fn f(xs: &mut [u8])", true, std::string("error: ") + kMutMessage + " @ 1:9"},
      {"fn f<T>(#[korvex(slice_to_array)] xs: &[T])", false, std::string("error: ") + kGenericMessage + " @ 1:38"},
      {"fn f<T>(xs: &[Vec<T>], ys: Option<&mut [u8]>)", true,
       std::string("error: ") + kGenericMessage + " @ 1:12; " + kMutMessage + " @ 1:27"},
      // A later error of another kind wins over the gathered slice errors.
      {"fn f(xs: &mut [u8], #[korvex(catch)] y: u8)", true, "error: unused korvex attribute @ 1:29"},
      {"fn f<T>(xs: &[u8], ys: Option<&[T]>)", true, std::string("error: ") + kGenericMessage + " @ 1:23"},
  };
  for (const FlagCase& c : cases) EXPECT_EQ(extract(c.sig, c.flag), c.expected) << c.sig;
}

TEST(ExtractArgsAttrs, BalancesTheSetsItCreates) {
  reset_attrs_used();
  auto sig = syntax::parse_all<syntax::Signature>(toks("fn f(#[korvex(js_name = a)] x: u8, y: u8)"));
  // The records are dropped because only the tracking state matters here. One parameter has an
  // attribute and the other has none, so both paths must leave nothing for `check_unused_attrs` to
  // report.
  extract_args_attrs(sig, std::nullopt);
  syntax::TokenStream out;
  check_unused_attrs(out);
  EXPECT_TRUE(out.empty());
}

TEST(ParamChecks, DetectSliceOrOptionSlice) {
  // A match is a reference to a slice, bare or inside a single `Option`, which is recognised by
  // the last path segment. A second `Option`, an array, parentheses or a qualified `<X as
  // Tr>::Option` path gives no match.
  const Case cases[] = {
      {"&[u8]", "u8"},
      {"&'a mut [u8]", "u8 mut"},
      {"Option<&[u8]>", "u8 optional"},
      {"std::option::Option<&mut [u8]>", "u8 optional mut"},
      {"Option<Option<&[u8]>>", "none"},
      {"&Vec<u8>", "none"},
      {"&[u8; 4]", "none"},
      {"(&[u8])", "none"},
      {"<X as Tr>::Option<&[u8]>", "none"},
  };
  for (const Case& c : cases) {
    auto ty = syntax::parse_all<syntax::Type>(toks(c.sig));
    auto slice = codegen::detect_slice_or_option_slice(ty);
    std::string got = "none";
    if (slice) {
      got = syntax::print(syntax::to_token_stream(slice->elem));
      if (slice->optional) got += " optional";
      if (slice->mutable_) got += " mut";
    }
    EXPECT_EQ(got, c.expected) << c.sig;
  }
}

TEST(ParamChecks, InvalidType) {
  // A call-site span has no line or column, so the errors below end in "call_site". The check
  // returns nothing, hence the "ok" that each lambda supplies.
  syntax::Span span = syntax::Span::call_site();
  EXPECT_EQ(run([&] { check_invalid_type("string | undefined", span); return std::string("ok"); }), "ok");
  EXPECT_EQ(run([&] { check_invalid_type("this", span); return std::string("ok"); }),
            "error: collides with JS keyword @ call_site");
  EXPECT_EQ(run([&] { check_invalid_type("/* a */", span); return std::string("ok"); }),
            "error: contains comment close syntax @ call_site");
}

}  // namespace
}  // namespace parser
