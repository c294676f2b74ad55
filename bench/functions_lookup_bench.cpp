// The dynamic-array and lookup functions over 100,000 rows, called through the registry: SORT, UNIQUE,
// FILTER, GROUPBY, XLOOKUP and MATCH. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabryn/functions/registry.h"

namespace {

using tabryn::Array;
using tabryn::CellError;
using tabryn::Value;
using tabryn::functions::Arg;

// kGroups is the number of distinct text keys spread over the kRows rows.
constexpr size_t kRows = 100'000;
constexpr size_t kGroups = 1'000;

Value column(std::vector<Value> data) {
  const size_t n = data.size();
  return Value::from_array(*Array::from_vec(n, 1, std::move(data)));
}

// Two columns: a text key of 1,000 distinct values (in scrambled order) and a number.
struct Table {
  Value keys;
  Value numbers;
  Value table;         // keys and numbers side by side
  Value sorted_ids;    // 0, 1, 2, ... as numbers
  Value include;       // every third row TRUE
};

const Table& table() {
  // A lambda initialises the static, so the table is built once, on the first call, before any
  // timed loop.
  static const Table t = [] {
    Table out;
    std::vector<Value> keys;
    std::vector<Value> numbers;
    std::vector<Value> both;
    std::vector<Value> ids;
    std::vector<Value> include;
    for (size_t i = 0; i < kRows; ++i) {
      // 7919 shares no factor with 1000, so rows 0 to 999 hit every key exactly once, and each key
      // repeats 100 times over the 100,000 rows. For example, row 1 gets key919.
      const size_t k = (i * 7919) % kGroups;
      keys.push_back(Value::text("key" + std::to_string(k)));
      // The numbers lie in 0 to 100,002 and are not in row order, which gives SORT real work.
      numbers.push_back(Value::number(static_cast<double>((i * 104729) % 100'003)));
      both.push_back(keys.back());
      both.push_back(numbers.back());
      ids.push_back(Value::number(static_cast<double>(i)));
      // TRUE on rows 0, 3, 6, ..., which is 33,334 rows, or (kRows + 2) / 3.
      include.push_back(Value::boolean(i % 3 == 0));
    }
    out.keys = column(std::move(keys));
    out.numbers = column(std::move(numbers));
    // `both` was filled key then number for each row, so read row-major it forms the kRows x 2
    // table.
    out.table = Value::from_array(*Array::from_vec(kRows, 2, std::move(both)));
    out.sorted_ids = column(std::move(ids));
    out.include = column(std::move(include));
    return out;
  }();
  return t;
}

// Resolves the name on every call and returns a #NAME? error if it is unknown. The raw result then
// passes through check_result before it is returned.
Value call(std::string_view name, std::vector<Arg> args) {
  tabryn::functions::NullFunctionEnv env;
  const auto* def = tabryn::functions::lookup_function(name);
  if (def == nullptr) return Value::error(CellError::Name);
  return tabryn::functions::check_result(tabryn::functions::call_function(*def, args, env));
}

void BM_Sort(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    // Sorts the table by its second column. The loop below stops at the first pair where a number
    // decreases.
    const Value r = call("SORT", {{t.table}, {Value::number(2)}});
    bool ascending = r.is_array() && r.as_array().rows == kRows;
    for (size_t i = 1; ascending && i < kRows; ++i) {
      ascending = r.as_array().at(i - 1, 1).as_number() <= r.as_array().at(i, 1).as_number();
    }
    if (!ascending) state.SkipWithError("wrong SORT result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_SortByText(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    // Sorts by the text column with -1, descending. "key999" is the greatest of key0 to key999 in
    // text order, so it must come first.
    const Value r = call("SORT", {{t.table}, {Value::number(1)}, {Value::number(-1)}});
    if (!r.is_array() || r.as_array().at(0, 0).as_text() != "key999") state.SkipWithError("wrong SORT result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_Unique(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    const Value r = call("UNIQUE", {{t.keys}});
    // A correct result holds exactly the 1,000 distinct keys.
    if (!r.is_array() || r.as_array().rows != kGroups) state.SkipWithError("wrong UNIQUE result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_Filter(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    const Value r = call("FILTER", {{t.table}, {t.include}});
    // One result row for each TRUE in `include`.
    if (!r.is_array() || r.as_array().rows != (kRows + 2) / 3) state.SkipWithError("wrong FILTER result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_GroupBySum(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    const Value r = call("GROUPBY", {{t.keys}, {t.numbers}, {Value::text("SUM")}});
    // One row per key and the total row.
    if (!r.is_array() || r.as_array().rows != kGroups + 1) state.SkipWithError("wrong GROUPBY result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

// Exact lookups of a key near the end: one linear scan per call.
void BM_XLookupExact(benchmark::State& state) {
  const Table& t = table();
  // sorted_ids holds each row's own index, so 99,990 sits at zero-based row 99,990, near the end
  // of the scan.
  const Value wanted = Value::number(static_cast<double>(kRows - 10));
  for (auto _ : state) {
    const Value r = call("XLOOKUP", {{wanted}, {t.sorted_ids}, {t.numbers}});
    if (!r.is_number()) state.SkipWithError("wrong XLOOKUP result");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_XLookupExactText(benchmark::State& state) {
  const Table& t = table();
  const Value wanted = Value::text("KEY999");  // case ignored; searched from the last row up
  for (auto _ : state) {
    // Two empty Values fill the fourth and fifth positions, so that -1 arrives as the sixth
    // argument.
    const Value r = call("XLOOKUP", {{wanted}, {t.keys}, {t.numbers}, {Value()}, {Value()}, {Value::number(-1)}});
    if (!r.is_number()) state.SkipWithError("wrong XLOOKUP result");
    benchmark::DoNotOptimize(r);
  }
}

void BM_XLookupBinary(benchmark::State& state) {
  const Table& t = table();
  const Value wanted = Value::number(54321.5);
  for (auto _ : state) {
    // 54,321.5 is not present. Match mode -1 takes the next smaller value, 54,321, and search mode
    // 2 is binary, which relies on sorted_ids ascending.
    const Value r = call("XLOOKUP", {{wanted}, {t.sorted_ids}, {t.sorted_ids}, {Value()}, {Value::number(-1)},
                                     {Value::number(2)}});
    if (!r.is_number() || r.as_number() != 54321) state.SkipWithError("wrong XLOOKUP result");
    benchmark::DoNotOptimize(r);
  }
}

void BM_MatchExact(benchmark::State& state) {
  const Table& t = table();
  const Value wanted = Value::number(static_cast<double>(kRows - 10));
  for (auto _ : state) {
    // Match type 0 is exact, and the position is 1-based: zero-based row 99,990 is position
    // 99,991, which is kRows - 9.
    const Value r = call("MATCH", {{wanted}, {t.sorted_ids}, {Value::number(0)}});
    if (!r.is_number() || r.as_number() != static_cast<double>(kRows - 9)) state.SkipWithError("wrong MATCH");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}

void BM_MatchSorted(benchmark::State& state) {
  const Table& t = table();
  const Value wanted = Value::number(54321.5);
  for (auto _ : state) {
    // With no match type, the largest value not above 54,321.5 is 54,321, at zero-based row
    // 54,321, so position 54,322.
    const Value r = call("MATCH", {{wanted}, {t.sorted_ids}});
    if (!r.is_number() || r.as_number() != 54322) state.SkipWithError("wrong MATCH");
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unique)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupBySum)->Unit(benchmark::kMillisecond);
// The lookups take single scans or searches, so they report microseconds rather than milliseconds.
BENCHMARK(BM_XLookupExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XLookupExactText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XLookupBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchSorted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
