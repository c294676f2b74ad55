// Typed-input recognition and General number text over a million values.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"

using namespace tabryn;

namespace {
// The fixed seed 7 makes every run draw the same sequence from the sixteen input shapes.
std::vector<std::string> make_inputs(size_t n) {
  static const char* shapes[] = {"123",       "-1.5",     "1,234.50",  "50%",       "$1,234.50",  "1 1/2",
                                 "10:30 pm",  "1/5/2024", "2024-01-05", "Jan 5, 2024", "hello world", "TRUE",
                                 "#N/A",      "1e5",      "(100)",      "5-Jan-2024"};
  std::vector<std::string> v;
  v.reserve(n);
  std::mt19937 rng(7);
  for (size_t i = 0; i < n; ++i) v.emplace_back(shapes[rng() % std::size(shapes)]);
  return v;
}

void BM_ParseInput(benchmark::State& state) {
  auto inputs = make_inputs(size_t(state.range(0)));
  for (auto _ : state) {
    size_t numbers = 0;
    // Counts the inputs whose parsed value is a number, using the 1900 date system; a count of
    // zero marks the run as failed.
    for (auto& s : inputs) numbers += core::parse_input(s, DateSystem::D1900).value.is_number();
    if (numbers == 0) state.SkipWithError("nothing recognised");
    benchmark::DoNotOptimize(numbers);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseInput)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_GeneralText(benchmark::State& state) {
  std::mt19937_64 rng(11);
  // The seed 11 and the range of plus or minus a million give the same values on every run.
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> xs(size_t(state.range(0)));
  for (auto& x : xs) x = dist(rng);
  for (auto _ : state) {
    size_t bytes = 0;
    for (double x : xs) bytes += core::format_general_number(x).size();
    benchmark::DoNotOptimize(bytes);
  }
  // A single spot check after timing: 1e15 must come out in scientific form.
  if (core::format_general_number(1e15) != "1E+15") state.SkipWithError("wrong text");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GeneralText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
