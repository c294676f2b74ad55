// Saving a workbook as XLSX at sheet scale: 100,000 rows of 10 cells (numbers with 1,000 formulas
// among them, texts with repeats) over 20 styles, written to package bytes. The first run checks the package (its
// parts, shared strings and a cell's text); peak resident memory above the built workbook is reported
// as a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "tabryn/xlsx/worksheet_writer.h"

namespace {

using namespace tabryn;

// kRows * kCols gives 1,000,000 cells.
constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;
constexpr uint32_t kFormulaEvery = 100;  // one formula per 100 rows: 1,000 formulas
// Columns 5..9 take the index (r * 5 + c - 5) % kDistinctTexts. These are five consecutive numbers
// per row, so all 5,000 texts appear and 500,000 text cells are written.
constexpr uint32_t kDistinctTexts = 5000;

// The peak resident set in kB since the last reset; resetting needs Linux's clear_refs.
long peak_rss_kb() {
  // Reads the VmHWM line of /proc/self/status. stol skips the spaces after the label and stops at
  // " kB". The result is 0 where the file or line is absent.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}
long current_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}
// Writing "5" to clear_refs resets the peak resident set. VmHWM then measures only from this
// point.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

Workbook build() {
  Workbook wb = Workbook::make();
  std::vector<uint32_t> styles;
  for (int i = 0; i < 20; ++i) {
    Style s;
    s.font.bold = i % 2 == 1;
    s.font.size = float(10 + i % 5);
    // Every fourth style keeps "General". The others get a format with the index appended, so no
    // two custom formats are equal.
    s.num_fmt = std::make_shared<const std::string>(i % 4 == 0 ? "General" : "0.00;[Red]-0.00_" + std::to_string(i));
    styles.push_back(wb.styles.intern(s));
  }
  Sheet& sh = *wb.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      // Styles cycle with (r + c), so all 20 are used on every row.
      const uint32_t style = styles[(r + c) % styles.size()];
      // A formula goes in column E of every hundredth row, starting at row 0. Row 0 gets "A1+B1"
      // with the cached value 0 * 2.25 = 0, which check() looks for.
      if (c == 4 && r % kFormulaEvery == 0) {
        const std::string f = "A" + std::to_string(r + 1) + "+B" + std::to_string(r + 1);
        sh.cells.set(r, c, Cell(Value::number(r * 2.25), FormulaRef(Formula::parse(f)), style));
      } else if (c < 5) {
        sh.cells.set(r, c, Cell(Value::number(c == 0 ? double(r) : r * 1.25 + c), style));
      } else {
        sh.cells.set(r, c, Cell(Value::text("item " + std::to_string((r * 5 + c - 5) % kDistinctTexts)), style));
      }
    }
  }
  return wb;
}

bool check(const std::string& bytes) {
  auto pkg = package::open_zip(bytes);
  if (!pkg) return false;
  auto sst = package::read_part(*pkg, "xl/sharedStrings.xml", package::kMaxPartBytes);
  auto sheet = package::read_part(*pkg, "xl/worksheets/sheet1.xml", package::kMaxPartBytes);
  if (!sst || !*sst || !sheet || !*sheet) return false;
  // 100,000 rows with 5 text cells each give a count of 500,000.
  const std::string counts = "count=\"500000\" uniqueCount=\"" + std::to_string(kDistinctTexts) + "\"";
  return (**sst).find(counts) != std::string::npos &&
         (**sheet).find("<c r=\"J100000\" s=\"") != std::string::npos &&
         (**sheet).find("<f>A1+B1</f><v>0</v>") != std::string::npos;
}

void BM_WriteMillionCells(benchmark::State& state) {
  // The static workbook is built once and shared across iterations.
  static const Workbook wb = build();
  bool checked = false;
  double peak_mb = 0;
  size_t size = 0;
  for (auto _ : state) {
    // Timing pauses around the reset and the baseline sample. The peak minus the baseline is then
    // the growth caused by the write alone.
    state.PauseTiming();
    reset_peak_rss();
    const long before = current_rss_kb();
    state.ResumeTiming();
    auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
    state.PauseTiming();
    // The largest growth over the runs is kept.
    peak_mb = std::max(peak_mb, double(peak_rss_kb() - before) / 1024.0);
    if (!bytes) {
      state.SkipWithError(bytes.error().fmt().c_str());
      return;
    }
    size = bytes->size();
    // check() runs on the first package only, with timing paused.
    if (!checked && !check(*bytes)) {
      state.SkipWithError("the written package does not hold the workbook");
      return;
    }
    checked = true;
    state.ResumeTiming();
  }
  state.counters["cells"] = double(kRows) * kCols;
  state.counters["package_MB"] = double(size) / 1048576.0;
  state.counters["peak_MB_above_workbook"] = peak_mb;
}
BENCHMARK(BM_WriteMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worksheet text alone, without styles, archive or compression.
void BM_WorksheetText(benchmark::State& state) {
  static const Workbook wb = build();
  size_t size = 0;
  for (auto _ : state) {
    PackageParts parts;
    auto sheet = xlsx::write_worksheet(wb, 0, true, parts);
    size = sheet.xml.size();
    // Every one of the 5,000 distinct texts must be gathered as a shared string.
    if (parts.shared_strings.strings.size() != kDistinctTexts) {
      state.SkipWithError("wrong number of shared strings");
      return;
    }
  }
  state.counters["sheet_MB"] = double(size) / 1048576.0;
}
BENCHMARK(BM_WorksheetText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
