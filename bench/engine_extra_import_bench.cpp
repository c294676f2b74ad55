// The script, import and function-library commands through Engine::run_command: "data.fromTextCsv" of
// 100,000 rows × 10 fields onto a new sheet as a table, "automate.runScript" of 10,000 "cell.set"
// steps, and "formulas.recentlyUsed" over a journal of 10,000 entries.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

void BM_ImportCsv100kRows(benchmark::State& state) {
  constexpr uint32_t kRows = 100000;
  constexpr uint32_t kFields = 10;
  std::string text;
  // The header line h0..h9 becomes a row too, so the import reports kRows + 1 rows.
  for (uint32_t c = 0; c < kFields; ++c) text += (c ? ",h" : "h") + std::to_string(c);
  text += '\n';
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kFields; ++c) {
      if (c) text += ',';
      // Odd columns are texts item0..item96. Even columns are the number r * kFields + c, so the
      // last row's first field is 99,999 * 10 = 999,990.
      text += c % 2 ? "item" + std::to_string(r % 97) : std::to_string(r * kFields + c);
    }
    text += '\n';
  }
  const nlohmann::json params{{"text", text}};
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto r = e.run_command("data.fromTextCsv", params);
    state.PauseTiming();
    bench::check(r && (*r)["rows"] == kRows + 1 && (*r)["cols"] == kFields, "import size");
    // The import lands on a new sheet after the first, so it is read from sheets[1].
    const Sheet& s = *e.active_document()->book->sheets[1];
    bench::check(s.tables.size() == 1 && s.cell_value(kRows, 0).as_number() == double((kRows - 1) * kFields),
                 "import cells");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}
BENCHMARK(BM_ImportCsv100kRows)->Unit(benchmark::kMillisecond);

void BM_RunScript10kSteps(benchmark::State& state) {
  constexpr uint32_t kSteps = 10000;
  nlohmann::json steps = nlohmann::json::array();
  for (uint32_t i = 0; i < kSteps; ++i) {
    // Step i enters the text of i into A(i+1). The check expects row 9,999 to read back as the
    // number 9,999.
    steps.push_back({{"command", "cell.set"}, {"params", {{"cell", "A" + std::to_string(i + 1)}, {"input", std::to_string(i)}}}});
  }
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // The script is created untimed, so only automate.runScript is measured.
    bench::check(bool(e.run_command("automate.newScript", {{"name", "fill"}, {"commands", steps}})), "new script");
    state.ResumeTiming();
    auto r = e.run_command("automate.runScript", {{"name", "fill"}});
    state.PauseTiming();
    bench::check(r && (*r)["ran"] == kSteps, "ran");
    bench::check(e.active_document()->book->sheets[0]->cell_value(kSteps - 1, 0).as_number() == kSteps - 1, "cells");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_RunScript10kSteps)->Unit(benchmark::kMillisecond);

void BM_RecentlyUsed10kEntries(benchmark::State& state) {
  constexpr uint32_t kEntries = 10000;
  Engine e;
  e.new_workbook();
  // Entries with formulas of the same two functions, so the walk reads the whole journal.
  for (uint32_t i = 0; i < kEntries; ++i) {
    // The entries go straight into the journal without running commands. Each uses SUM and ROUND,
    // so the answer must be exactly those two names with SUM first.
    e.journal.push_back({"cell.set", {{"cell", "B1"}, {"input", "=SUM(A1:A" + std::to_string(i + 1) + ")+ROUND(A1,2)"}}});
  }
  for (auto _ : state) {
    auto r = e.run_command("formulas.recentlyUsed", nlohmann::json::object());
    bench::check(r && r->size() == 2 && (*r)[0] == "SUM", "names");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_RecentlyUsed10kEntries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
