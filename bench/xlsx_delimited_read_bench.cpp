// Reading delimited text into a workbook: 100,000 records of 10 fields (integers, decimals, texts,
// ISO and US dates), all through typed-value recognition. Checks the stored cell count and one value.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/delimited.h"

namespace {

constexpr int kRows = 100000;

std::string make_text() {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    fmt::format_to(std::back_inserter(out), "{},{:.3f},name{},2024-{:02}-{:02},{},text {} here,{:.2f},{}/{}/2023,abc,{}\n", r,
                   r * 1.5, r % 1000, r % 12 + 1, r % 28 + 1, r * 7, r, r / 3.0, r % 12 + 1, r % 28 + 1, r % 5);
  }
  return out;
}

void BM_ReadDelimited(benchmark::State& state) {
  const std::string text = make_text();
  for (auto _ : state) {
    auto wb = tabryn::csv::read_delimited(text, {});
    if (!wb) {
      state.SkipWithError("the read failed");
      return;
    }
    const tabryn::Sheet& sheet = *wb->sheets[0];
    const tabryn::Cell* last = sheet.cells.get(kRows - 1, 0);
    if (sheet.cells.len() != size_t{kRows} * 10 || !last || last->value.as_number() != kRows - 1) {
      state.SkipWithError("wrong cells after the read");
      return;
    }
    benchmark::DoNotOptimize(wb);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDelimited)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
