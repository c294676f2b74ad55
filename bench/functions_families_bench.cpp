// Whole-column aggregation: SUM, COUNT, AVERAGE, SUMIFS and COUNTIFS over a column of 1,048,576 rows, once
// through the functions over a dense array and once through the sparse kernels that visit stored cells only.
// Each benchmark checks its answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabryn/functions/families/family_tables.h"
#include "tabryn/functions/families/math.h"
#include "tabryn/functions/registry.h"

namespace {

using namespace tabryn;
using functions::Arg;

// 2^20 rows. Both columns span them all; at step 100 the stored rows are 0, 100, ..., 1,048,500,
// which is 10,486 cells.
constexpr uint64_t kRows = 1'048'576;

// The registry is built once, on the first call, from only the math and statistics families; every
// benchmark looks its function up here.
const functions::FunctionRegistry& reg() {
  static constexpr functions::FamilyTable kFamilies[] = {&functions::definitions_math,
                                                         &functions::definitions_statistics};
  static const functions::FunctionRegistry r{kFamilies};
  return r;
}

// Every `step`-th row stored: numbers 1, 2, 3 ... and a label "a" or "b" in a second column.
struct Column {
  // Stored cells in ascending row order, one every `step` rows. The `labels` vector holds the same
  // rows.
  std::vector<math::SparseCell> numbers;
  std::vector<math::SparseCell> labels;
  // The same column as a kRows x 1 array. Rows that are not stored keep a default-constructed
  // Value.
  Value dense_numbers;
  Value dense_labels;
  // Expected answers, summed while the column is built, so each benchmark can check its result
  // without a second pass.
  double sum = 0;
  double count_a = 0;
  double sum_a = 0;
};

// Row r holds r % 1000, so row 1,500 holds 500. The label alternates by stored index, not by row:
// at step 100, row 0 gets "a", row 100 gets "b" and row 200 gets "a".
Column make_column(uint64_t step) {
  Column c;
  std::vector<Value> nums(kRows);
  std::vector<Value> labels(kRows);
  const Value a = Value::text("a");
  const Value b = Value::text("b");
  for (uint64_t r = 0; r < kRows; r += step) {
    const double x = static_cast<double>(r % 1000);
    // `label` binds to `a` or `b` itself. The address test below tells which one was chosen
    // without comparing text.
    const Value& label = (r / step) % 2 == 0 ? a : b;
    c.numbers.push_back({r, Value::number(x)});
    c.labels.push_back({r, label});
    nums[r] = Value::number(x);
    labels[r] = label;
    // Every value is an integer below 1000, so each partial sum is an integer far below 2^53. That
    // makes the sums exact in double, and `check` can compare with == whatever order a function
    // adds in.
    c.sum += x;
    if (&label == &a) {
      c.count_a += 1;
      c.sum_a += x;
    }
  }
  c.dense_numbers = Value::from_array(*Array::from_vec(kRows, 1, std::move(nums)));
  c.dense_labels = Value::from_array(*Array::from_vec(kRows, 1, std::move(labels)));
  return c;
}

// Both columns are built lazily on their first use, before any timed loop starts. Any step other
// than 1 returns the step-100 column.
const Column& column(uint64_t step) {
  static const Column full = make_column(1);
  static const Column sparse = make_column(100);
  return step == 1 ? full : sparse;
}

void check(benchmark::State& state, const Value& v, double expected) {
  if (!v.is_number() || v.as_number() != expected) state.SkipWithError("wrong answer");
}

void BM_DenseSum(benchmark::State& state) {
  const Column& c = column(state.range(0));
  functions::NullFunctionEnv env;
  const Arg args[] = {{c.dense_numbers, true}};
  for (auto _ : state) {
    // The name is looked up in the registry on every iteration, so the lookup cost is part of the
    // time measured.
    Value v = functions::call_function(*reg().find("SUM"), args, env);
    check(state, v, c.sum);
    benchmark::DoNotOptimize(v);
  }
}

void BM_DenseCount(benchmark::State& state) {
  const Column& c = column(state.range(0));
  functions::NullFunctionEnv env;
  const Arg args[] = {{c.dense_numbers, true}};
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("COUNT"), args, env);
    // Only stored cells are numbers. The default-constructed Values in the empty rows must not be
    // counted.
    check(state, v, static_cast<double>(c.numbers.size()));
    benchmark::DoNotOptimize(v);
  }
}

void BM_DenseAverage(benchmark::State& state) {
  const Column& c = column(state.range(0));
  functions::NullFunctionEnv env;
  const Arg args[] = {{c.dense_numbers, true}};
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("AVERAGE"), args, env);
    check(state, v, c.sum / static_cast<double>(c.numbers.size()));
    benchmark::DoNotOptimize(v);
  }
}

void BM_DenseSumifs(benchmark::State& state) {
  const Column& c = column(state.range(0));
  functions::NullFunctionEnv env;
  // The sum range comes first, then the criteria range and its criterion "a", which is not marked
  // as a range.
  const Arg args[] = {{c.dense_numbers, true}, {c.dense_labels, true}, {Value::text("a"), false}};
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("SUMIFS"), args, env);
    check(state, v, c.sum_a);
    benchmark::DoNotOptimize(v);
  }
}

void BM_DenseCountifs(benchmark::State& state) {
  const Column& c = column(state.range(0));
  functions::NullFunctionEnv env;
  const Arg args[] = {{c.dense_labels, true}, {Value::text("a"), false}};
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("COUNTIFS"), args, env);
    check(state, v, c.count_a);
    benchmark::DoNotOptimize(v);
  }
}

void BM_StreamSumCountAverage(benchmark::State& state) {
  const Column& c = column(state.range(0));
  for (auto _ : state) {
    math::ReferenceNumbers acc;
    // Only stored cells are fed to the accumulator, so the empty rows cost nothing here.
    for (const math::SparseCell& cell : c.numbers) acc.add(cell.value);
    if (acc.sum != c.sum || acc.count != c.numbers.size()) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(acc);
  }
}

void BM_SparseSumifs(benchmark::State& state) {
  const Column& c = column(state.range(0));
  // A kRows x 1 grid that names only the stored cells. The kernel sees the full extent but visits
  // stored cells only.
  const math::SparseGrid values{kRows, 1, c.numbers};
  const math::SparseGrid ranges[] = {{kRows, 1, c.labels}};
  const Value crits[] = {Value::text("a")};
  for (auto _ : state) {
    auto r = math::sumifs_sparse(values, ranges, crits, false);
    // The kernel's result can be empty. An empty result counts as a wrong answer, just as a wrong
    // sum does.
    if (!r || *r != c.sum_a) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r);
  }
}

void BM_SparseCountifs(benchmark::State& state) {
  const Column& c = column(state.range(0));
  const math::SparseGrid ranges[] = {{kRows, 1, c.labels}, {kRows, 1, c.numbers}};
  // Every stored number is at least 0, so ">=0" excludes nothing. Both grids store the same rows,
  // so the answer stays count_a.
  const Value crits[] = {Value::text("a"), Value::text(">=0")};
  for (auto _ : state) {
    auto r = math::countifs_sparse(ranges, crits);
    if (!r || *r != c.count_a) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r);
  }
}

// Argument: 1 = every row stored, 100 = every hundredth row stored.
BENCHMARK(BM_DenseSum)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
// state.range(0) is the argument 1 or 100, which `column` maps to the full or the sparse column.
BENCHMARK(BM_DenseCount)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseAverage)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSumifs)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseCountifs)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSumCountAverage)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseSumifs)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseCountifs)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
