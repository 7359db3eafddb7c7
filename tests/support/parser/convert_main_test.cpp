// Tests of `#[korvex(main)]`: the rewritten function as token text for the synchronous and the
// asynchronous forms, the crate paths it names, the shape checks and their order.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/parser/convert_fixture.h"

namespace parser {
namespace {

using testing::convert;
using testing::run_at;

// Gives the rewritten tokens as text, with a tail if the function was also exported or an argument
// stayed unread. As no expected text here has the `exported` tail, each rewrite also pins that
// `main` is not recorded as an export. When the conversion fails, `run_at` returns the error and
// its position instead, which lets `Errors` use the same helper.
std::string main_fn(const char* args, const char* item) {
  return run_at([&] {
    testing::Converted c = convert(args, item);
    std::string out = syntax::print(c.out);
    if (!c.program.exports.empty()) out += " | exported";
    if (!c.unused.empty()) out += " | unused: " + c.unused;
    return out;
  });
}

// Leaves `KORVEX_USE_ECMACORE` unset, or set for one scope.
class MainTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a value inherited from the shell would change
  // the futures path that the asynchronous cases expect.
  void SetUp() override { unsetenv("KORVEX_USE_ECMACORE"); }
  // Also runs after a failed assertion, so a value set by one test does not reach the next.
  void TearDown() override { unsetenv("KORVEX_USE_ECMACORE"); }
};

// The user's function moves inside as `__korvex_generated_main` with its return type, body and
// `async`; the outer `main` keeps attributes and visibility but has neither `async` nor a return
// type. The synchronous form calls the inner function and wraps its result. The asynchronous form
// does so inside the block given to `spawn_local`, where `__ret` is a future and is awaited within
// `Some(...)`.
TEST_F(MainTest, Rewrites) {
  struct Case {
    const char* args;
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      {"main", "fn main() {}",
       "fn main () {fn __korvex_generated_main () {} use korvex :: __rt :: Main ; let __ret = "
       "__korvex_generated_main () ; (& mut & mut & mut korvex :: __rt :: MainWrapper (Some (__ret))) . "
       "__korvex_main ()}"},
      {"main", "/// doc\n#[inline] pub(crate) fn main() -> Result<(), E> { run()?; Ok(()) }",
       "# [doc = \" doc\"] # [inline] pub (crate) fn main () {fn __korvex_generated_main () -> Result < () , E > "
       "{run () ?; Ok (())} use korvex :: __rt :: Main ; let __ret = __korvex_generated_main () ; (& mut & mut & "
       "mut korvex :: __rt :: MainWrapper (Some (__ret))) . __korvex_main ()}"},
      {"main", "async fn main() -> Result<(), E> { f().await }",
       "fn main () {async fn __korvex_generated_main () -> Result < () , E > {f () . await} korvex_futures :: "
       "spawn_local (async move {use korvex :: __rt :: Main ; let __ret = __korvex_generated_main () ; (& mut & mut "
       "& mut korvex :: __rt :: MainWrapper (Some (__ret . await))) . __korvex_main ()} ,)}"},
      // Crate paths are taken before `main` is looked at; `js_name` is never read.
      {"korvex = my::path, js_name = x, main", "fn main() {}",
       "fn main () {fn __korvex_generated_main () {} use my :: path :: __rt :: Main ; let __ret = "
       "__korvex_generated_main () ; (& mut & mut & mut my :: path :: __rt :: MainWrapper (Some (__ret))) . "
       "__korvex_main ()} | unused: js_name"},
      {"main, korvex_futures = f::g", "async fn main() {}",
       "fn main () {async fn __korvex_generated_main () {} f :: g :: spawn_local (async move {use korvex :: __rt :: "
       "Main ; let __ret = __korvex_generated_main () ; (& mut & mut & mut korvex :: __rt :: MainWrapper (Some (__ret "
       ". await))) . __korvex_main ()} ,)}"},
  };
  for (const Case& c : cases) EXPECT_EQ(main_fn(c.args, c.item), c.expected) << c.item;
}

TEST_F(MainTest, EcmacoreFutures) {
  // Has to be set before the conversion below. The default `korvex_futures` path then gives way to
  // `futures` under the `ecmacore` path, so `e::c` yields `e :: c :: futures`.
  setenv("KORVEX_USE_ECMACORE", "", /*overwrite=*/1);
  const std::string out = main_fn("main, ecmacore = e::c", "async fn main() {}");
  EXPECT_NE(out.find("{async fn __korvex_generated_main () {} e :: c :: futures :: spawn_local (async move"),
            std::string::npos)
      << out;
  // The synchronous form does not name the futures path.
  EXPECT_EQ(main_fn("main, ecmacore = e::c", "fn main() {}").find("futures"), std::string::npos);
}

// The generated tokens have the call site as their position, while those taken from the user keep
// their own, so that a compile error in the return type or body still points into the user's
// source.
TEST_F(MainTest, KeepsSpansOfTheUserTokens) {
  testing::Converted c = convert("main", "fn main() -> u8 { 1 }");
  // fn, main, (), then the new body at the call site holding the user's return type and body.
  ASSERT_EQ(c.out.size(), 4u);
  EXPECT_EQ(testing::at(c.out[1].span()), "t.rs:1:3");
  EXPECT_TRUE(c.out[3].span().is_call_site());
  // The inner function starts at index 0, with its new name at 1 and the parentheses at 2. The
  // arrow is two tokens, 3 and 4, which puts `u8` at 5 and the body at 6.
  const syntax::TokenStream& body = c.out[3].group().stream();
  EXPECT_TRUE(body[0].span().is_call_site());            // fn
  EXPECT_EQ(testing::at(body[3].span()), "t.rs:1:10");   // -
  EXPECT_EQ(testing::at(body[5].span()), "t.rs:1:13");   // u8
  EXPECT_EQ(testing::at(body[6].span()), "t.rs:1:16");   // { 1 }
}

// Inputs that break two rules fix the order: `const fn start()` is reported for its name, not for
// `const`, and `fn main<T>(a: T)` for its generics, not for its argument.
TEST_F(MainTest, Errors) {
  struct Case {
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      {"const fn start() {}", "error: the main function has to be called main @ t.rs:1:9"},
      {"pub const fn main() {}", "error: the main function cannot be const @ t.rs:1:4"},
      {"fn main<T>() where T: Copy {}", "error: the main function cannot have generics @ t.rs:1:7"},
      {"fn main<T>(a: T) {}", "error: the main function cannot have generics @ t.rs:1:7"},
      {"fn main(a: u8) {}", "error: the main function cannot have arguments @ t.rs:1:8"},
  };
  for (const Case& c : cases) EXPECT_EQ(main_fn("main", c.item), c.expected) << c.item;
}

}  // namespace
}  // namespace parser
