// Criteria matching and lifted calls over a million cells; each run checks its count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabryn/functions/criteria.h"
#include "tabryn/functions/registry.h"

namespace {

using tabryn::Value;
using tabryn::criteria::Criteria;

const std::vector<Value>& cells() {
  // Even positions hold only the even numbers 0 to 98, since i is even. Odd positions cycle
  // through the five words, giving each word 100,000 times.
  static const std::vector<Value> all = [] {
    std::vector<Value> v;
    v.reserve(1'000'000);
    const char* words[] = {"apple", "Banana", "cherry", "Apricot", "date"};
    for (int i = 0; i < 1'000'000; ++i) {
      if (i % 2 == 0) {
        v.push_back(Value::number(i % 100));
      } else {
        v.push_back(Value::text(words[(i / 2) % 5]));
      }
    }
    return v;
  }();
  return all;
}

void run(benchmark::State& state, std::string_view text, size_t expected) {
  const auto& all = cells();
  for (auto _ : state) {
    // The parse happens inside the loop, so the parse cost is counted along with the million
    // matches.
    const Criteria c = Criteria::parse_text(text);
    size_t n = 0;
    for (const Value& v : all) n += c.matches(v) ? 1 : 0;
    if (n != expected) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
}

// Of the 50 even values, 25 are at least 50, which gives 250,000.
void BM_CriteriaNumber(benchmark::State& s) { run(s, ">=50", 250'000); }
// "banana" must match "Banana", so all 100,000 of those cells count.
void BM_CriteriaLiteralText(benchmark::State& s) { run(s, "banana", 100'000); }
// "a*" matches "apple" and "Apricot": 2 × 100,000.
void BM_CriteriaWildcard(benchmark::State& s) { run(s, "a*", 200'000); }
// Everything except the 100,000 "apple" cells matches, the numbers included.
void BM_CriteriaNotEqual(benchmark::State& s) { run(s, "<>apple", 900'000); }

BENCHMARK(BM_CriteriaNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CriteriaLiteralText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CriteriaWildcard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CriteriaNotEqual)->Unit(benchmark::kMillisecond);

tabryn::Value plus_one(std::span<const tabryn::functions::Arg> args, tabryn::functions::FunctionEnv&) {
  // Only the first argument is read, as a number.
  return tabryn::Value::number(args[0].value.as_number() + 1);
}

void BM_LiftedCall(benchmark::State& state) {
  using namespace tabryn::functions;
  static constexpr FunctionDef def{"PLUSONE", kScalarKinds, "PLUSONE(x)", "Adds one.", 1, 1, &plus_one,
                                   Category::MathTrig, false};
  // The single argument is an n×1 array of 0 to n−1. Dispatch must give back an array whose last
  // element is (n−1)+1 = n.
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<Value> data;
  data.reserve(n);
  for (size_t i = 0; i < n; ++i) data.push_back(Value::number(double(i)));
  const Arg args[] = {{Value::from_array(*tabryn::Array::from_vec(n, 1, std::move(data))), true}};
  NullFunctionEnv env;
  for (auto _ : state) {
    const Value r = dispatch_call(def, args, env);
    if (!r.is_array() || r.as_array().data.back().as_number() != double(n)) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_LiftedCall)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
