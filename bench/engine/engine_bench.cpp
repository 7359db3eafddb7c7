// The engine's share of one expansion: an invocation's input as macro/ sends it, through the C entry
// point (decode, parse, convert, generate, encode), without the compiler around it. The cargo-level
// benchmark (bench/run.py) measures the whole expansion pass; this one shows what of it is ours.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine/entry.h"
#include "support/ffi.h"
#include "syntax/bridge.h"
#include "syntax/lex.h"

namespace {

std::vector<uint8_t> attribute_input(std::string_view attr, std::string_view item) {
  const std::vector<syntax::TokenStream> streams = {syntax::lex(attr), syntax::lex(item)};
  return syntax::bridge::encode_input(0, streams);
}

void expand(benchmark::State& state, std::string_view attr, std::string_view item) {
  bench::crate_environment();
  const std::vector<uint8_t> input = attribute_input(attr, item);
  if (std::string why; !bench::expands(input, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    KorvexBuffer out{};
    korvex_expand(input.data(), input.size(), &out);
    benchmark::DoNotOptimize(out.data);
    korvex_free_buffer(&out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NumericFunction(benchmark::State& state) {
  expand(state, "", "pub fn add(a: u32, b: u32) -> u32 { a.wrapping_add(b) }");
}
BENCHMARK(BM_NumericFunction);

void BM_StringsAndOptions(benchmark::State& state) {
  expand(state, "js_name = greet",
         "/// Greets.\npub fn hello(name: &str, times: Option<u32>, loud: bool) -> String { name.repeat(times.unwrap_or(1) as usize) }");
}
BENCHMARK(BM_StringsAndOptions);

// The strings-and-options function under a new name at every call, as the functions of a crate come:
// its names, hashes and describe function are new to the engine each time (the case above repeats
// one input, whose texts are all interned and whose describe function is emitted once). The inputs
// are made before the timed loop; past the first 32,768 calls the names come round again.
void BM_FreshStringsAndOptions(benchmark::State& state) {
  bench::crate_environment();
  constexpr size_t kNames = 32768;
  static uint64_t taken = 0;  // names are fresh across the benchmark's repeated runs too
  std::vector<std::vector<uint8_t>> inputs;
  inputs.reserve(kNames);
  for (size_t i = 0; i < kNames; ++i) {
    inputs.push_back(attribute_input("", "/// Greets.\npub fn hello" + std::to_string(taken++) +
                                             "(name: &str, times: Option<u32>, loud: bool) -> String { "
                                             "name.repeat(times.unwrap_or(1) as usize) }"));
  }
  if (std::string why; !bench::expands(attribute_input("", "pub fn probe(name: &str) {}"), why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& in = inputs[next];
    next = (next + 1) % kNames;
    KorvexBuffer out{};
    korvex_expand(in.data(), in.size(), &out);
    benchmark::DoNotOptimize(out.data);
    korvex_free_buffer(&out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshStringsAndOptions);

void BM_AsyncFunction(benchmark::State& state) {
  expand(state, "", "pub async fn later(x: &str) -> Result<u32, JsValue> { Ok(x.len() as u32) }");
}
BENCHMARK(BM_AsyncFunction);

void BM_NumericEnum(benchmark::State& state) {
  expand(state, "js_namespace = ui", "pub enum Light { Red, Amber = 4, Green, Blue, Cyan, Magenta, Yellow, Black }");
}
BENCHMARK(BM_NumericEnum);

void BM_ExternBlock(benchmark::State& state) {
  expand(state, "inline_js = \"export function hello() { return 1; }\"",
         "extern \"C\" { fn hello(x: &str) -> u32; type Twin; #[korvex(method)] fn len(this: &Twin) -> u32; "
         "#[korvex(thread_local_v2)] static LEVEL: JsValue; "
         "#[korvex(static_string, thread_local_v2)] static GREETING: JsString = \"hello\"; }");
}
BENCHMARK(BM_ExternBlock);

void BM_DynamicUnion(benchmark::State& state) {
  expand(state, "", "pub enum Pet { Named = \"named\", Weight(f64), Tag(JsValue), Label(String) }");
}
BENCHMARK(BM_DynamicUnion);

}  // namespace

BENCHMARK_MAIN();
