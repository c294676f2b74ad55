// The statistics, math and forecast hot paths: NORM.S.DIST, NORM.S.INV and T.INV.2T lifted over many
// cells, MMULT and MINVERSE of 500 x 500 matrices, and FORECAST.ETS over long histories. Each benchmark
// checks its answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tabryn/functions/families/family_tables.h"
#include "tabryn/functions/registry.h"

namespace {

using namespace tabryn;
using functions::Arg;

// The registry is built once from the math, statistics and forecast families, which cover every
// function benchmarked here.
const functions::FunctionRegistry& reg() {
  static constexpr functions::FamilyTable kFamilies[] = {&functions::definitions_math,
                                                         &functions::definitions_statistics,
                                                         &functions::definitions_forecast};
  static const functions::FunctionRegistry r{kFamilies};
  return r;
}

// `values` are laid out row-major: element r * cols + c is row r, column c.
Value grid(size_t rows, size_t cols, std::vector<Value> values) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(values)));
}

// True only for an array of exactly n elements, all numbers. A scalar result or an error fails.
bool all_numbers(const Value& v, size_t n) {
  if (!v.is_array() || v.as_array().data.size() != n) return false;
  for (const Value& x : v.as_array().data) {
    if (!x.is_number()) return false;
  }
  return true;
}

// One lifted call over `cells` values of the first argument.
void lifted(benchmark::State& state, const char* name, std::vector<Value> firsts, std::vector<Value> rest) {
  // The values become one n x 1 column passed as the first argument. The result must hold one
  // number per cell, so the call has to lift over that column.
  const size_t n = firsts.size();
  std::vector<Arg> args;
  args.push_back({grid(n, 1, std::move(firsts)), false});
  for (Value& v : rest) args.push_back({std::move(v), false});
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find(name), args, env);
    if (!all_numbers(v, n)) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(v);
  }
}

constexpr size_t kCells = 100'000;

void BM_NormSDist(benchmark::State& state) {
  std::vector<Value> z(kCells);
  // z runs from -6 up to just below 6, in steps of 12 / 100,000.
  for (size_t i = 0; i < kCells; ++i) z[i] = Value::number(-6.0 + 12.0 * static_cast<double>(i) / kCells);
  lifted(state, "NORM.S.DIST", std::move(z), {Value::boolean(true)});
}

void BM_NormSInv(benchmark::State& state) {
  std::vector<Value> p(kCells);
  // Midpoints keep every p strictly inside (0, 1): the first is 0.000005 and the last is 0.999995,
  // so neither end of the inverse is reached.
  for (size_t i = 0; i < kCells; ++i) p[i] = Value::number((static_cast<double>(i) + 0.5) / kCells);
  lifted(state, "NORM.S.INV", std::move(p), {});
}

void BM_TInv2T(benchmark::State& state) {
  constexpr size_t kT = 10'000;
  std::vector<Value> p(kT);
  for (size_t i = 0; i < kT; ++i) p[i] = Value::number((static_cast<double>(i) + 0.5) / kT);
  // 12 is the degrees of freedom, the same for every cell.
  lifted(state, "T.INV.2T", std::move(p), {Value::number(12)});
}

constexpr size_t kSide = 500;

// A diagonally dominant matrix: well conditioned, no zero elements.
Value square() {
  std::vector<Value> v(kSide * kSide);
  for (size_t r = 0; r < kSide; ++r) {
    for (size_t c = 0; c < kSide; ++c) {
      // Each off-diagonal value is 1 / (1 + m) with m in 0 to 96, so at most 1. A row's 499 of
      // them sum to at most 499, below the diagonal's 1,000.
      v[r * kSide + c] = Value::number(r == c ? 1000.0 : 1.0 / static_cast<double>(1 + ((r * 31 + c * 17) % 97)));
    }
  }
  return grid(kSide, kSide, std::move(v));
}

void BM_Mmult(benchmark::State& state) {
  // square() is called twice, so the two operands are separate arrays with equal contents. Both
  // are built before timing starts.
  const Arg args[] = {{square(), true}, {square(), true}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("MMULT"), args, env);
    if (!all_numbers(v, kSide * kSide)) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(v);
  }
}

void BM_Minverse(benchmark::State& state) {
  const Arg args[] = {{square(), true}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("MINVERSE"), args, env);
    if (!all_numbers(v, kSide * kSide)) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(v);
  }
}

// A trend with a period-12 season and a little deterministic noise.
void BM_ForecastEts(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<Value> values(n);
  std::vector<Value> timeline(n);
  for (size_t t = 0; t < n; ++t) {
    const double x = static_cast<double>(t);
    // The sine factor makes the season repeat every 12 steps. The last term adds between 0 and 1
    // of noise that is the same on every run.
    values[t] = Value::number(100 + 0.05 * x + 5 * std::sin(x * 0.5235987755982988) + ((t * 7919) % 11) * 0.1);
    timeline[t] = Value::number(x + 1);
  }
  // The target is n + 3 on a timeline of 1 to n, which is three steps past the last point.
  const Arg args[] = {{Value::number(static_cast<double>(n) + 3), false},
                      {grid(n, 1, std::move(values)), true},
                      {grid(n, 1, std::move(timeline)), true}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("FORECAST.ETS"), args, env);
    if (!v.is_number()) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(v);
  }
}

BENCHMARK(BM_NormSDist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormSInv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TInv2T)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mmult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minverse)->Unit(benchmark::kMillisecond);
// The argument is the history length read into n: 10,000 and 200,000 points.
BENCHMARK(BM_ForecastEts)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
