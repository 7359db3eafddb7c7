// Tests of the syntax nodes' own sum and optional types: every value made is destroyed once, across
// copies, moves and assignments between alternatives; a value can be replaced by one of its own
// parts; asking for what is not held is an internal error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "syntax/abort.h"
#include "syntax/one_of.h"
#include "syntax/optional.h"

namespace syntax {
namespace {

// Counts the live instances, so that a double destruction or a leak shows as a wrong balance.
struct Counted {
  static inline int live = 0;
  std::string text;
  explicit Counted(std::string t = "") : text(std::move(t)) { ++live; }
  Counted(const Counted& other) : text(other.text) { ++live; }
  Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
  bool operator==(const Counted& other) const { return text == other.text; }
};

using Sum = OneOf<int, Counted, std::string>;

TEST(OneOf, EveryValueIsDestroyedOnce) {
  Counted::live = 0;
  {
    Sum a = Counted("a");
    Sum b = a;             // copy
    Sum c = std::move(b);  // move: b keeps its moved-from Counted
    EXPECT_EQ(Counted::live, 3);
    a = 7;                 // Counted -> int
    EXPECT_EQ(Counted::live, 2);
    a = c;                 // int -> Counted, by copy
    a = a;                 // self
    c = std::string("s");  // Counted -> string
    EXPECT_EQ(Counted::live, 2);
    b.emplace<Counted>("e");
    EXPECT_EQ(get<Counted>(b).text, "e");
    EXPECT_EQ(get<Counted>(a).text, "a");
    EXPECT_EQ(get<std::string>(c), "s");
    EXPECT_TRUE(a == Sum(Counted("a")));
    EXPECT_FALSE(a == b);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(OneOf, VisitAndAccess) {
  Sum s = std::string("text");
  EXPECT_EQ(s.index(), 2u);
  EXPECT_TRUE(holds_alternative<std::string>(s));
  EXPECT_EQ(get_if<int>(&s), nullptr);
  ASSERT_NE(get_if<std::string>(&s), nullptr);
  const size_t size = visit([](const auto& v) -> size_t {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) return v.size();
    return 0;
  }, s);
  EXPECT_EQ(size, 4u);
  EXPECT_THROW(get<int>(s), Abort);
  EXPECT_THROW(get<0>(s), Abort);
}

// A tree node whose value is replaced by its child's: the child lives inside the value that the
// assignment destroys.
struct Node {
  OneOf<int, std::unique_ptr<Node>> value;
};

TEST(OneOf, ReplacedByItsOwnChild) {
  Node root{std::make_unique<Node>(Node{std::make_unique<Node>(Node{42})})};
  root.value = std::move(get<std::unique_ptr<Node>>(root.value)->value);  // same alternative
  root.value = std::move(get<std::unique_ptr<Node>>(root.value)->value);  // another alternative
  EXPECT_EQ(get<int>(root.value), 42);
}

struct Part {
  int n = 0;
  Optional<std::unique_ptr<Part>> inner;
};

TEST(Optional, EveryValueIsDestroyedOnce) {
  Counted::live = 0;
  {
    Optional<Counted> a = Counted("a");
    Optional<Counted> b = a;
    Optional<Counted> c;
    c = std::move(b);
    EXPECT_EQ(Counted::live, 3);
    a = std::nullopt;
    EXPECT_EQ(Counted::live, 2);
    a = c;
    a = a;
    c = Optional<Counted>();
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(a->text, "a");
    EXPECT_FALSE(c.has_value());
    EXPECT_THROW(c.value(), Abort);
    EXPECT_EQ(c.value_or(Counted("f")).text, "f");
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Optional, ReplacedByItsOwnPart) {
  auto innermost = std::make_unique<Part>(Part{3, {}});
  auto middle = std::make_unique<Part>(Part{2, std::move(innermost)});
  Part root{1, std::move(middle)};
  root.inner = std::move((*root.inner)->inner);
  ASSERT_TRUE(root.inner.has_value());
  EXPECT_EQ((*root.inner)->n, 3);
  root.inner = std::move((*root.inner)->inner);  // an empty part
  EXPECT_FALSE(root.inner.has_value());
}

}  // namespace
}  // namespace syntax
