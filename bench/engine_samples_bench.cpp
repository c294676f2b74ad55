// Building each sample workbook on its private engine, as "file.new" does (the target is well under
// 50 ms each). Each run checks a key figure of the finished sheet.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>

#include "tabryn/engine/sample.h"
#include "tabryn/model/workbook.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

struct Expect {
  std::string_view key;
  uint32_t row, col;  // a computed cell
  double value;
};

constexpr Expect kExpected[] = {
    {"sales", 9, 6, 362100},   // G10, Online's annual total
    {"budget", 14, 2, 4265},   // C15, the budget total
    {"grades", 1, 5, 91.5},    // F2, the first average
};

void BM_BuildSample(benchmark::State& state) {
  const Expect& e = kExpected[state.range(0)];
  state.SetLabel(std::string(e.key));
  for (auto _ : state) {
    auto book = sample::build(e.key);
    check(book.has_value(), "sample built");
    const Value v = book->sheets[0]->cell_value(e.row, e.col);
    check(v.is_number() && std::fabs(v.as_number() - e.value) < 1e-9, "key figure");
    benchmark::DoNotOptimize(book);
  }
}
BENCHMARK(BM_BuildSample)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
