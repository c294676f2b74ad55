// ODS import: a 1,000,000-cell .ods built in code (two sheets of 50,000 rows by 10 columns, written
// the way office suites write them: a text cell with its paragraph, numbers with their displayed
// text, a formula column with its saved result, a date, and the padding cells to the grid's edge)
// read into a Workbook.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "ods_writer.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/ods_read.h"
#include "tabryn/xlsx/package.h"

namespace {

constexpr int kRowsPerSheet = 50000;
constexpr int kCols = 10;

std::string sheet(int index) {
  std::string s = fmt::format(R"(<table:table table:name="S{}">)", index);
  s.reserve(size_t(kRowsPerSheet) * 1100);
  for (int r = 0; r < kRowsPerSheet; ++r) {
    s += "<table:table-row table:style-name=\"ro1\">";
    fmt::format_to(std::back_inserter(s),
                   R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>item {}</text:p></table:table-cell>)",
                   r % 1000);
    for (int c = 1; c <= 7; ++c) {
      const double v = r * 0.5 + c + index;
      fmt::format_to(std::back_inserter(s),
                     R"(<table:table-cell office:value-type="float" office:value="{}" calcext:value-type="float"><text:p>{}</text:p></table:table-cell>)",
                     v, v);
    }
    fmt::format_to(std::back_inserter(s),
                   R"(<table:table-cell table:formula="of:=[.B{}]+[.H{}]" office:value-type="float" office:value="{}" calcext:value-type="float"><text:p>{}</text:p></table:table-cell>)",
                   r + 1, r + 1, r + 1, r + 1);
    s += R"(<table:table-cell office:value-type="date" office:date-value="2024-01-05" calcext:value-type="date"><text:p>01/05/24</text:p></table:table-cell>)";
    s += R"(<table:table-cell table:number-columns-repeated="16374"/></table:table-row>)";
  }
  s += R"(<table:table-row table:number-rows-repeated="998576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
  s += "</table:table>";
  return s;
}

const std::string& book() {
  static const std::string file = tabryn::test_ods::package(sheet(0) + sheet(1));
  return file;
}

void BM_OdsImport1MCells(benchmark::State& state) {
  const std::string& file = book();
  for (auto _ : state) {
    auto read = tabryn::ods::read(file);
    if (!read || read->first.sheets.size() != 2 || read->first.sheets[1]->cells.len() != size_t(kRowsPerSheet) * kCols) {
      state.SkipWithError(read ? "wrong cell count" : read.error().fmt().c_str());
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["cells"] = double(2 * kRowsPerSheet * kCols);
  state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_OdsImport1MCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of the import that is the package layer: opening the archive and inflating content.xml.
void BM_OdsInflateContent(benchmark::State& state) {
  const std::string& file = book();
  size_t bytes = 0;
  for (auto _ : state) {
    auto pkg = tabryn::package::open_zip(file);
    if (!pkg) {
      state.SkipWithError("open failed");
      return;
    }
    auto content = tabryn::package::read_part(*pkg, "content.xml", tabryn::ods::kMaxPartBytes);
    if (!content || !*content) {
      state.SkipWithError("no content");
      return;
    }
    bytes = (*content)->size();
    benchmark::DoNotOptimize(content);
  }
  state.counters["content_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_OdsInflateContent)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
