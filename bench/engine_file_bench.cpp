// Opening a 1,000,000-cell CSV file (about 70 MB), saving it as a JSON workbook, opening that and
// saving it back as CSV, all through the file commands. Reports the throughput of each step and the
// process's peak memory, and checks that the cells and the rows come back.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/workbook_json.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr int kCols = 10;  // 1,000,000 cells

// Five number columns and five text columns of about 125 characters.
std::string make_csv() {
  std::string text;
  text.reserve(72u << 20);
  const std::string filler(110, 'x');
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (c > 0) text.push_back(',');
      if (c % 2 == 0) {
        // Fractions without trailing zeros, so the General numbers written back match the text.
        static constexpr const char* kFractions[] = {"25", "5", "125", "75"};
        text += std::to_string(r * 10 + c) + "." + kFractions[(r + c) % 4];
      } else {
        text += "row " + std::to_string(r) + " col " + std::to_string(c) + " " + filler;
      }
    }
    text += "\r\n";
  }
  return text;
}

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_OpenCsvSaveJsonAndCsv(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tabryn_file_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string csv_path = (dir / "big.csv").string();
  const std::string json_path = (dir / "big.json").string();
  const std::string out_path = (dir / "back.csv").string();
  const std::string csv = make_csv();
  std::ofstream(csv_path, std::ios::binary) << csv;
  const double csv_mb = static_cast<double>(csv.size()) / 1e6;

  using Clock = std::chrono::steady_clock;
  auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  double open_s = 0, json_s = 0, reopen_s = 0, back_s = 0, json_mb = 0;
  for (auto _ : state) {
    tabryn::Engine engine;
    auto t0 = Clock::now();
    auto opened = engine.run_command("file.open", {{"path", csv_path}});
    auto t1 = Clock::now();
    if (!opened) {
      state.SkipWithError(opened.error().text().c_str());
      break;
    }
    if (engine.active_document()->book->sheets[0]->cells.len() != size_t{kRows} * kCols) {
      state.SkipWithError("wrong cell count after the CSV open");
      break;
    }
    auto saved = engine.run_command("file.save", {{"path", json_path}});
    auto t2 = Clock::now();
    engine.run_command("file.close", {{"force", true}});
    auto reopened = engine.run_command("file.open", {{"path", json_path}});
    auto t3 = Clock::now();
    auto back = engine.run_command("file.save", {{"path", out_path}});
    auto t4 = Clock::now();
    if (!saved || !reopened || !back) {
      state.SkipWithError("a step failed");
      break;
    }
    std::ifstream in(out_path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    if (written != csv) {
      state.SkipWithError("the CSV written back differs from the CSV read");
      break;
    }
    json_mb = static_cast<double>(fs::file_size(json_path)) / 1e6;
    open_s += secs(t0, t1);
    json_s += secs(t1, t2);
    reopen_s += secs(t2, t3);
    back_s += secs(t3, t4);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && open_s > 0) {
    state.counters["csv_MB"] = csv_mb;
    state.counters["json_MB"] = json_mb;
    state.counters["open_csv_MBps"] = csv_mb * n / open_s;
    state.counters["save_json_MBps"] = json_mb * n / json_s;
    state.counters["open_json_MBps"] = json_mb * n / reopen_s;
    state.counters["save_csv_MBps"] = csv_mb * n / back_s;
    state.counters["peak_rss_MB"] = peak_rss_mb();
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_OpenCsvSaveJsonAndCsv)->Iterations(1)->Unit(benchmark::kMillisecond);

// The mixed workbook of the recalculation benchmark saved as a JSON workbook without values: column A
// numbers 1..1000 repeating over 100,000 rows, Bn = An*2+B(n-1), Cn = SUM($A$1:An) for the first
// 10,000 rows, Dn = VLOOKUP(An,$A$1:$B$1000,2,FALSE). Opening it computes all 210,000 formulas; the
// CSV written from it is checked on a few rows against plain running sums.
constexpr uint32_t kMixedRows = 100000;
constexpr uint32_t kMixedSums = 10000;

double mixed_a(uint32_t r) { return static_cast<double>(r % 1000 + 1); }

std::string mixed_json() {
  using namespace tabryn;
  Workbook w = Workbook::make();
  Sheet* s = w.sheet_mut(0);
  auto formula = [](const std::string& text) { return Cell(Value(), FormulaRef(Formula::parse(text)), 0); };
  for (uint32_t r = 0; r < kMixedRows; ++r) {
    const std::string n = std::to_string(r + 1);
    s->set_cell(r, 0, Cell(Value::number(mixed_a(r))));
    s->set_cell(r, 1, formula(r == 0 ? "A1*2" : "A" + n + "*2+B" + std::to_string(r)));
    if (r < kMixedSums) s->set_cell(r, 2, formula("SUM($A$1:A" + n + ")"));
    s->set_cell(r, 3, formula("VLOOKUP(A" + n + ",$A$1:$B$1000,2,FALSE)"));
  }
  return json::write_workbook_json(w);
}

// The expected CSV line of row r (integers, so the General format writes them exactly).
std::string mixed_line(uint32_t r) {
  std::vector<double> b(kMixedRows);
  double run_b = 0, run_c = 0, c = 0;
  for (uint32_t i = 0; i < kMixedRows; ++i) {
    run_b += mixed_a(i) * 2;
    b[i] = run_b;
    if (i < kMixedSums) run_c += mixed_a(i);
    if (i == r) c = run_c;
  }
  auto num = [](double x) { return std::to_string(static_cast<int64_t>(x)); };
  std::string line = num(mixed_a(r)) + "," + num(b[r]) + ",";
  if (r < kMixedSums) line += num(c);
  return line + "," + num(b[static_cast<uint32_t>(mixed_a(r)) - 1]);
}

void BM_OpenMixedJsonSaveCsv(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tabryn_mixed_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string json_path = (dir / "mixed.json").string();
  const std::string out_path = (dir / "mixed.csv").string();
  std::ofstream(json_path, std::ios::binary) << mixed_json();
  for (auto _ : state) {
    tabryn::Engine engine;
    auto opened = engine.run_command("file.open", {{"path", json_path}});
    auto saved = opened ? engine.run_command("file.save", {{"path", out_path}}) : opened;
    state.PauseTiming();
    if (!saved) {
      state.SkipWithError(saved.error().text().c_str());
      break;
    }
    std::ifstream in(out_path, std::ios::binary);
    std::string line;
    bool right = true;
    uint32_t r = 0;
    for (; std::getline(in, line); ++r) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (r == 0 || r == 1 || r == 999 || r == 1000 || r == 9999 || r == 10000 || r == 54321 || r == kMixedRows - 1) {
        right = right && line == mixed_line(r);
      }
    }
    if (!right || r != kMixedRows) {
      state.SkipWithError("wrong values in the CSV written");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["json_MB"] = static_cast<double>(fs::file_size(json_path)) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
  fs::remove_all(dir);
}

BENCHMARK(BM_OpenMixedJsonSaveCsv)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
