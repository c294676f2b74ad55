// Cell-keyed containers and key sorting at a million cells; each run checks its answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tabryn/calc/cell_containers.h"
#include "tabryn/calc/value_eq.h"

namespace {

using namespace tabryn::calc;

// The key fields (i%3, i/100, i%100) are distinct for every i, because i/100 and i%100 together
// fix i. The shuffle with fixed seed 42 gives the same random order on every run.
std::vector<CellKey> keys(size_t n) {
  std::vector<CellKey> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back({i % 3, static_cast<uint32_t>(i / 100), static_cast<uint32_t>(i % 100)});
  std::mt19937_64 rng(42);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

void BM_CellMapInsertFind(benchmark::State& state) {
  const auto ks = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The map is sized up front. Since all keys are distinct, every lookup must succeed.
    auto map = with_room<CellMap<uint32_t>>(ks.size());
    for (const CellKey& k : ks) map_insert(map, k, k.col);
    size_t found = 0;
    for (const CellKey& k : ks) found += map.contains(k) ? 1 : 0;
    if (found != ks.size()) state.SkipWithError("lost keys");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CellMapInsertFind)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_CellSetClosure(benchmark::State& state) {
  const auto ks = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CellSet visited(ks.size());
    size_t fresh = 0;
    // Over the two passes each key is new once and a duplicate once, so fresh ends at n whichever
    // way insert reports novelty.
    for (const CellKey& k : ks) fresh += visited.insert(k) ? 0 : 1;
    for (const CellKey& k : ks) fresh += visited.insert(k) ? 0 : 1;
    // The set is consumed into a list, which must hold each key once.
    auto list = std::move(visited).into_list();
    if (fresh != ks.size() || list.size() != ks.size()) state.SkipWithError("wrong set");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CellSetClosure)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SortDedupKeys(benchmark::State& state) {
  const auto ks = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto copy = ks;
    // Appending copies of the first tenth gives sort_dedup 1.1n keys, and it must return exactly
    // the n originals in order.
    copy.insert(copy.end(), ks.begin(), ks.begin() + ks.size() / 10);
    sort_dedup(copy);
    if (copy.size() != ks.size() || !std::is_sorted(copy.begin(), copy.end())) state.SkipWithError("not sorted");
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortDedupKeys)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ValueEqWriteBack(benchmark::State& state) {
  std::vector<tabryn::Value> a;
  std::vector<tabryn::Value> b;
  for (int i = 0; i < 1'000'000; ++i) {
    // a and b are built alike, alternating numbers and one text, so every pair must compare equal.
    a.push_back(i % 2 ? tabryn::Value::number(i) : tabryn::Value::text("cell text"));
    b.push_back(i % 2 ? tabryn::Value::number(i) : tabryn::Value::text("cell text"));
  }
  for (auto _ : state) {
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) same += value_eq(a[i], b[i]) ? 1 : 0;
    if (same != a.size()) state.SkipWithError("unequal");
    benchmark::DoNotOptimize(same);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_ValueEqWriteBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
