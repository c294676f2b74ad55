// CSV text of a sheet whose numbers carry formats: General, two decimals, grouped, scientific and a
// two-digit-year date, 100,000 rows of ten columns. Every formatted number is checked to read back
// as the same value, so this measures that check (most pass; the scientific ones of later rows fall
// back to their shortest digits); the answer's first line is verified.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/files/export.h"

namespace {

using namespace tabryn;

Workbook make_book(uint32_t rows) {
  Workbook wb = Workbook::make();
  const char* codes[] = {"General", "0.00", "#,##0.00", "0.00E+00", "d-mmm-yy"};
  uint32_t styles[5];
  for (int i = 0; i < 5; ++i) {
    Style s;
    s.num_fmt = std::make_shared<const std::string>(codes[i]);
    styles[i] = wb.styles.intern(std::move(s));
  }
  Sheet& sheet = *wb.sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < 10; ++c) {
      const double x = c % 5 == 4 ? 9000.0 + r % 30000 : (r + 1) * 1.25 + c * 0.25;
      sheet.set_cell(r, c, Cell(Value::number(x), styles[c % 5]));
    }
  }
  return wb;
}

void BM_CsvOfFormattedNumbers(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const Workbook wb = make_book(rows);
  std::string out;
  for (auto _ : state) {
    auto r = io::delimited_text(wb, *wb.sheets[0], ',');
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    out = std::move(*r);
    benchmark::DoNotOptimize(out.data());
  }
  const std::string first = out.substr(0, out.find('\r'));
  const std::string want = "1.25,1.50,1.75,2.00E+00,21-Aug-1924,2.5,2.75,3.00,3.25E+00,21-Aug-1924";
  if (first != want) state.SkipWithError(("unexpected first line: " + first).c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows) * 10);
  state.counters["MB"] = static_cast<double>(out.size()) / 1e6;
}

BENCHMARK(BM_CsvOfFormattedNumbers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
