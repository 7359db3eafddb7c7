// Visibility: every form round-trips; `pub (A, B)` of a tuple field stays `pub` before a type.
#include "syntax/vis.h"

#include <gtest/gtest.h>

#include "syntax/eq.h"
#include "syntax/ty.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::error_of;
using testing::roundtrip;

TEST(VisParse, RoundTripsEveryForm) {
  // The empty string is a valid form too: it means no visibility was written. `roundtrip` signals
  // success with an empty result, so any other text is a failure.
  for (const char* text : {"", "pub", "pub(crate)", "pub(self)", "pub(super)", "pub(in a::b)", "pub(in crate::x)"}) {
    EXPECT_EQ(roundtrip<Visibility>(text), "") << text;
  }
  // `kind` is the index of the active alternative, so reordering the variant breaks these numbers.
  // Both `pub(crate)` and `pub(in a)` share index 2.
  struct Case {
    const char* text;
    size_t kind;
  } cases[] = {{"", 0}, {"pub", 1}, {"pub(crate)", 2}, {"pub(in a)", 2}};
  for (const auto& c : cases) EXPECT_EQ(testing::parse_text<Visibility>(c.text).value.index(), c.kind) << c.text;
}

TEST(VisParse, TupleFieldTypeIsNotARestriction) {
  auto field = [](ParseStream& in) {
    Visibility vis = Visibility::parse(in);
    Type ty = Type::parse(in);
    return std::pair(vis.value.index(), ty.value.index());
  };
  using Kinds = std::pair<size_t, size_t>;  // visibility, type
  // The group opens with `crate`, yet `::A, B` follows, so the visibility must stop after `pub`
  // (index 1) and leave the whole group for the type parser.
  EXPECT_EQ(parse_all_with(testing::toks("pub (crate::A, B)"), field), Kinds(1, 13));
  EXPECT_EQ(parse_all_with(testing::toks("pub (u8)"), field), Kinds(1, 7));
  EXPECT_EQ(parse_all_with(testing::toks("pub(crate) (u8)"), field), Kinds(2, 7));
}

TEST(VisParse, MalformedRestrictionsGiveSpannedErrors) {
  // Columns count from zero: 3 is the opening parenthesis, so running out of tokens inside the
  // group is reported at the group itself.
  EXPECT_EQ(error_of<Visibility>("pub(in)"), "unexpected end of input, expected identifier @ 1:3");
  EXPECT_EQ(error_of<Visibility>("pub(crate) x"), "unexpected token @ 1:11");
}

TEST(VisEq, IgnoresSpansAndNothingElse) {
  using testing::parse_text;
  // Different spacing gives the two sides different spans, which equality must ignore.
  EXPECT_TRUE(parse_text<Visibility>("pub(crate)") == parse_all<Visibility>(lex(" pub ( crate )", "x.rs")));
  EXPECT_FALSE(parse_text<Visibility>("pub(crate)") == parse_text<Visibility>("pub(super)"));
  EXPECT_FALSE(parse_text<Visibility>("pub(in a)") == parse_text<Visibility>("pub(in ::a)"));
  EXPECT_FALSE(parse_text<Visibility>("pub") == parse_text<Visibility>(""));
}

}  // namespace
}  // namespace syntax
