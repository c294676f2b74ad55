// tabryn-cli's range printing (the routine behind `cat` and `run --print`) over 100,000 rows of ten
// columns (1,000,000 cells, numbers and texts), as an aligned table and as CSV, with standard output
// sent to a file whose size and first line are checked.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "cli.h"
#include "runner.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

// An engine whose sheet holds `rows` rows of ten columns.
std::unique_ptr<Engine> filled(size_t rows) {
  auto e = cli::new_engine_with_workbook();
  nlohmann::json values = nlohmann::json::array();
  for (size_t r = 0; r < rows; ++r) {
    nlohmann::json row = nlohmann::json::array();
    for (size_t c = 0; c < 10; ++c) {
      if (c % 3 == 0) {
        row.push_back("text " + std::to_string(r * 10 + c));
      } else {
        row.push_back(static_cast<double>(r) * 1.5 + static_cast<double>(c));
      }
    }
    values.push_back(std::move(row));
  }
  if (!cli::run_command(*e, "range.setValues", {{"range", "A1"}, {"values", std::move(values)}})) return nullptr;
  return e;
}

// Standard output into a temporary file for the duration of one print.
struct Capture {
  std::string path = "/tmp/tabryn_cli_cat_bench.out";
  int saved = -1;
  Capture() {
    std::fflush(stdout);
    saved = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
  }
  ~Capture() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

void print_bench(benchmark::State& state, bool csv) {
  const auto rows = static_cast<size_t>(state.range(0));
  auto e = filled(rows);
  if (!e) {
    state.SkipWithError("fill failed");
    return;
  }
  std::string path;
  for (auto _ : state) {
    Capture cap;
    path = cap.path;
    auto r = cli::cmd_cat(*e, std::nullopt, std::nullopt, false, csv);
    if (!r) state.SkipWithError("cat failed");
  }
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  size_t lines = 1;
  for (std::string l; std::getline(in, l);) ++lines;
  const std::string want = csv ? "text 0,1,2,text 3,4,5,text 6,7,8,text 9" : "text 0";
  if (lines != rows || first.rfind(want, 0) != 0) state.SkipWithError("unexpected output");
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows * 10));
}

void BM_CatTable(benchmark::State& state) { print_bench(state, false); }
void BM_CatCsv(benchmark::State& state) { print_bench(state, true); }
BENCHMARK(BM_CatTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
