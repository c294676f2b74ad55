// tabryn-cli check over a folder of 200 generated workbooks (a few hundred cells and formulas each)
// and over one workbook of 1,000,000 cells (100,000 rows of nine numbers and one formula). Reports
// files per second and the process's peak resident memory; each run checks that every file agreed.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "check/check.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

using namespace tabryn;
namespace fs = std::filesystem;

// Builds a workbook whose first sheet holds `rows` rows of nine numbers in A..I and, in J, a SUM
// formula over that row stored together with the sum computed here, so a check that recomputes the
// formula should find it agrees with the saved value.
Workbook generated(uint32_t rows, uint32_t seed) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) {
    double sum = 0;
    for (uint32_t c = 0; c < 9; ++c) {
      // Deterministic in r, c and seed; for example r=2, c=3, seed=5 gives (62+21+5)%1000 = 88,
      // and 88/8 = 11, so every value lies between 0 and 124.875.
      const double x = double((r * 31 + c * 7 + seed) % 1000) / 8;
      sum += x;
      s->set_cell(r, c, Cell(Value::number(x)));
    }
    const std::string row = std::to_string(r + 1);
    // For r=0 the text is "=SUM(A1:I1)"; the row number is r+1 because cells are zero-based but A1
    // references are one-based.
    s->set_cell(r, 9, Cell(Value::number(sum), FormulaRef(Formula::parse("=SUM(A" + row + ":I" + row + ")")), 0));
  }
  return book;
}

fs::path folder_of(const std::string& name, size_t files, uint32_t rows) {
  const fs::path dir = fs::temp_directory_path() / name;
  // Clearing the folder first keeps files from an earlier run out of the count that walk_dir
  // finds.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (size_t i = 0; i < files; ++i) {
    // The "x.xlsx" name only picks the save format by its extension; the real file name is chosen
    // on the next line.
    auto bytes = io::save_bytes_by_extension(generated(rows, uint32_t(i)), "x.xlsx");
    if (!bytes) return {};
    std::ofstream(dir / ("book" + std::to_string(i) + ".xlsx"), std::ios::binary) << *bytes;
  }
  return dir;
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
double peak_rss_mib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

void run_check(benchmark::State& state, const fs::path& dir) {
  std::vector<fs::path> files;
  // Files are listed once, outside the timed loop, so each iteration times only the checking.
  check::walk_dir(dir, 0, files);
  size_t checked = 0;
  for (auto _ : state) {
    auto reports = check::check_files(files, check::CheckOptions{});
    if (check::exit_code(reports) != 0) {
      state.SkipWithError("a generated workbook did not agree with itself");
      break;
    }
    checked += reports.size();
  }
  // kIsRate divides the total number of files checked by the elapsed time.
  state.counters["files_per_s"] = benchmark::Counter(double(checked), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_CheckFolderOf200(benchmark::State& state) {
  // Static, so the 200 files of 30 rows each are written once per process rather than once per
  // benchmark run.
  static const fs::path dir = folder_of("tabryn-check-bench-200", 200, 30);
  run_check(state, dir);
}
BENCHMARK(BM_CheckFolderOf200)->Unit(benchmark::kMillisecond);

void BM_CheckMillionCells(benchmark::State& state) {
  static const fs::path dir = folder_of("tabryn-check-bench-1m", 1, 100000);
  run_check(state, dir);
}
BENCHMARK(BM_CheckMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
