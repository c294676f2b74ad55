// Binary workbook import: a 1,000,000-cell .xlsb built in code (two sheets of 50,000 rows by 10
// columns: shared strings, cell texts, real and RK numbers, booleans and formula results) read
// into a Workbook, and the record layer alone over the same worksheet part.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xlsb_read.h"
#include "tabryn/xlsx/xlsb_records.h"
#include "xlsb_writer.h"

namespace {

using namespace tabryn::test_xlsb;

constexpr uint32_t kRowsPerSheet = 50000;
constexpr uint32_t kCols = 10;

std::string sheet_data(uint32_t sheet) {
  std::string data;
  data.reserve(size_t(kRowsPerSheet) * kCols * 24);
  for (uint32_t r = 0; r < kRowsPerSheet; ++r) {
    data += row(r, 1);
    data += isst(0, r % 1000);
    for (uint32_t c = 1; c <= 4; ++c) data += real(c, r * 0.5 + c + sheet);
    data += rk(5, rk_int(int32_t(r)));
    data += rk(6, 0x3FF00000);
    data += boolean(7, r % 2 == 0);
    data += text(8, "note " + std::to_string(r % 100));
    data += fmla_num(9, r + 1.0);
  }
  return data;
}

BookSpec build_book() {
  BookSpec b;
  b.strings = std::vector<std::string>();
  for (int i = 0; i < 1000; ++i) b.strings->push_back("item " + std::to_string(i));
  b.sheets = {{"One", worksheet(sheet_data(0))}, {"Two", worksheet(sheet_data(1))}};
  return b;
}

void BM_XlsbImport1MCells(benchmark::State& state) {
  static const std::string file = build_package(build_book());
  for (auto _ : state) {
    auto read = tabryn::xlsb::read(file);
    if (!read || read->first.sheets.size() != 2 || !read->first.sheets[1]->cells.get(kRowsPerSheet - 1, 9) ||
        read->first.sheets[0]->cells.len() != size_t(kRowsPerSheet) * kCols) {
      state.SkipWithError("import failed");
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["cells"] = double(2 * kRowsPerSheet * kCols);
  state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_XlsbImport1MCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The record headers of one 500,000-cell worksheet part, without decoding any payload.
void BM_XlsbRecordStream(benchmark::State& state) {
  static const std::string part = worksheet(sheet_data(0));
  uint64_t records = 0;
  for (auto _ : state) {
    tabryn::ImportWarnings report;
    tabryn::xlsb::RecordReader reader(part);
    records = 0;
    while (true) {
      auto r = reader.next_record(report);
      if (!r) {
        state.SkipWithError("record stream failed");
        return;
      }
      if (!*r) break;
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = double(records);
  state.counters["MB"] = double(part.size()) / 1e6;
}
BENCHMARK(BM_XlsbRecordStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
