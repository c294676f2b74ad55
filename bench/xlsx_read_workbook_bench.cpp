// Reading a whole XLSX package: 100,000 rows of 10 cells (numbers and shared strings) through
// xlsx::read_workbook into a Workbook. Each run checks the cell count and two values; peak resident
// memory is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"

namespace {

using namespace tabryn;

constexpr size_t kCols = 10;
constexpr size_t kStrings = 1000;

// Reports the process's peak resident set in MB, assuming Linux, where ru_maxrss is in kilobytes.
// The peak covers the whole process, so it includes the package built before the timed loop and
// any earlier benchmark.
double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

// Even columns hold numbers, odd columns shared strings.
std::string package_of(size_t rows) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sheet = decl + "<worksheet xmlns=\"" + ns + "\"><sheetData>";
  for (size_t r = 1; r <= rows; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (size_t c = 0; c < kCols; ++c) {
      // The column letter is 'A' + c, so this is only a valid reference while kCols stays at 26 or
      // fewer.
      const std::string ref = std::string(1, char('A' + c)) + std::to_string(r);
      if (c % 2 == 0) {
        // The value is r * 10 + c with ".5" appended. For r = 1 and c = 0 this writes "10.5", the
        // number the run checks at A1.
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 10 + c) + ".5</v></c>";
      } else {
        // The index (r + c) % kStrings always falls in 0..999, inside the shared string table. For
        // r = 1 and c = 1 it is 2, so B1 reads "text 2", which the run checks.
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r + c) % kStrings) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  std::string sst = decl + "<sst xmlns=\"" + ns + "\">";
  for (size_t i = 0; i < kStrings; ++i) sst += "<si><t>text " + std::to_string(i) + "</t></si>";
  sst += "</sst>";
  const std::string rels_open =
      decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // The relationships chain from the package root to the workbook, and from the workbook to the
  // one sheet (rId1) and the shared strings (rId2).
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels", rels_open + "<Relationship Id=\"rId1\" Type=\"" + rns +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", decl + "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns +
                              "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels_open + "<Relationship Id=\"rId1\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
      {"xl/sharedStrings.xml", std::move(sst)},
  };
  auto zip = package::write_zip(parts);
  if (!zip) {
    std::fprintf(stderr, "package writer failed\n");
    std::abort();
  }
  return std::move(*zip);
}

void BM_ReadWorkbook(benchmark::State& state) {
  const size_t rows = static_cast<size_t>(state.range(0));
  // The package is built once, outside the timed loop, so only read_workbook is measured.
  const std::string bytes = package_of(rows);
  for (auto _ : state) {
    auto read = xlsx::read_workbook(bytes);
    if (!read || read->workbook.sheets.size() != 1) {
      state.SkipWithError("read failed");
      return;
    }
    const Sheet& s = *read->workbook.sheets[0];
    // cell_value takes 0-based indices, so (0, 0) is A1 and (0, 1) is B1. len() must equal every
    // written cell, rows * kCols.
    if (s.cells.len() != rows * kCols || s.cell_value(0, 0).as_number() != 10.5 ||
        s.cell_value(0, 1).as_text() != "text 2") {
      state.SkipWithError("wrong cells");
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["cells"] = double(rows * kCols);
  state.counters["package_MB"] = double(bytes.size()) / 1e6;
  // Peak memory is sampled once, after all iterations.
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ReadWorkbook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
