// Legacy workbook import: a 1,000,000-cell .xls built in code (two sheets of 50,000 rows by 10
// columns: shared strings, numbers, RK numbers and a formula column) read into a Workbook.
#include <benchmark/benchmark.h>

#include <string>

#include "biff_writer.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xls_read.h"

namespace {

using namespace tabryn::test_biff;

// 50,000 rows fit the 16-bit row field that the casts below narrow to.
constexpr int kRowsPerSheet = 50000;
constexpr int kCols = 10;

std::string sheet_body(int sheet) {
  std::string body;
  // Reserves about 20 bytes per cell up front.
  body.reserve(size_t(kRowsPerSheet) * kCols * 20);
  for (int r = 0; r < kRowsPerSheet; ++r) {
    const auto row = uint16_t(r);
    // Column 0 indexes the 1,000 shared strings by r % 1000.
    body += labelsst(row, 0, uint32_t(r % 1000));
    for (uint16_t c = 1; c <= 6; ++c) body += number(row, c, r * 0.5 + c + sheet);
    body += rk(row, 7, (uint32_t(r) << 2) | 2);
    body += rk(row, 8, 0x3FF00000);
    // Column 9 is a formula whose tokens are in postfix order: the references to columns B and H
    // of the same row, then the addition. Its cached result is r + 1.
    body += formula_cell(row, 9, r + 1.0, t_ref(row, 1, false, false) + t_ref(row, 7, false, false) + t_add);
  }
  return body;
}

std::string build_book() {
  std::vector<std::string> strings;
  for (int i = 0; i < 1000; ++i) strings.push_back("item " + std::to_string(i));
  BookLayout b;
  // The shared string table holds the 1,000 texts and is placed after the sheets.
  b.after_sheets = sst(strings, 1000);
  b.sheets = {{"One", sheet_body(0)}, {"Two", sheet_body(1)}};
  return tabryn::test_cfb::build({{u"Workbook", workbook_stream(b)}}, {12, 4096, 4});
}

void BM_XlsImport1MCells(benchmark::State& state) {
  static const std::string file = build_book();
  for (auto _ : state) {
    auto read = tabryn::xls::read_globals(file);
    // Checks that both sheets exist and that the last row of the second sheet has its formula
    // cell.
    if (!read || read->first.sheets.size() != 2 || !read->first.sheets[1]->cells.get(kRowsPerSheet - 1, 9)) {
      state.SkipWithError("import failed");
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  // 2 sheets × 50,000 rows × 10 columns give 1,000,000 cells.
  state.counters["cells"] = double(2 * kRowsPerSheet * kCols);
  state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_XlsImport1MCells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
