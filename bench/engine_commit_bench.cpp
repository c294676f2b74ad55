// Single-cell commits through the engine's command bookkeeping into a sheet of 1,000,000 cells (10
// columns, so a 64-row band holds 640 cells), each leaving an undo snapshot (the newest 100 kept) and
// a journal entry. Snapshots and the saved workbook share every untouched band, so the heap grows
// with the bands written, not with the workbook.
#include <malloc.h>

#include <cstdint>
#include <random>
#include <set>

#include <benchmark/benchmark.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;  // 1,000,000 cells

std::expected<nlohmann::json, CmdError> write_one(Engine& e, const CommandDef&, const nlohmann::json& p) {
  const uint32_t row = p["row"].get<uint32_t>();
  const uint32_t col = p["col"].get<uint32_t>();
  const double x = p["x"].get<double>();
  return e.commit([&](EditTx& tx) -> std::expected<nlohmann::json, CmdError> {
    auto s = tx.sheet_mut(0);
    if (!s) return std::unexpected(s.error());
    (*s)->cells.set(row, col, Cell(Value::number(x)));
    tx.changed.push_back({0, row, col});
    return nullptr;
  });
}

constexpr CommandDef kWrite{.id = "bench.write",
                            .label = "Write",
                            .params = "{}",
                            .enabled = command::enabled_needs_workbook,
                            .run = write_one,
                            .journal = true,
                            .undoable = true};

size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_SingleCellCommits(benchmark::State& state) {
  Engine e;
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) s->cells.set(r, c, Cell(Value::number(r * 10.0 + c)));
  }
  e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Bench"));
  e.active = 0;

  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> row(0, kRows - 1), col(0, kCols - 1);
  const size_t heap0 = heap_in_use();
  uint64_t commits = 0;
  std::set<uint32_t> bands;
  for (auto _ : state) {
    const uint32_t r = row(rng), c = col(rng);
    bands.insert(r / kBandRows);
    auto res = e.run_row(kWrite, {{"row", r}, {"col", c}, {"x", -1.0}});
    if (!res) state.SkipWithError("commit failed");
    ++commits;
  }
  const size_t heap1 = heap_in_use();
  const Document& d = e.documents[0];
  // Check the answer: every snapshot is kept up to the limit, and the live sheet still holds 1,000,000 cells.
  if (d.undo.size() != std::min<uint64_t>(commits, kMaxUndo) || d.book->sheets[0]->cells.len() != kRows * kCols) {
    state.SkipWithError("wrong result");
  }
  state.counters["heap_growth_MB"] = static_cast<double>(heap1 - heap0) / 1e6;
  // The live workbook keeps its own copy of every band written since it diverged from the saved
  // workbook; the kept snapshots add one band each at most.
  state.counters["bands_written"] = static_cast<double>(bands.size());
  state.counters["undo_steps"] = static_cast<double>(d.undo.size());
  state.counters["KB_per_band_written"] = static_cast<double>(heap1 - heap0) / 1e3 / static_cast<double>(bands.size());
}
BENCHMARK(BM_SingleCellCommits)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
