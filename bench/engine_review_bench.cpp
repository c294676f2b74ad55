// The review commands' hot paths: "review.spelling" over 10,000 text cells, a slicer's items over a
// 100,000-row table column, and protecting plus unprotecting a sheet with a password (two 100,000-
// round hashes). Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "cmd/slicer_items.h"
#include "cmd/spelling_words.h"
#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

// Only the name is set, and the rest of the column keeps its defaults.
TableColumn column(const char* name) {
  TableColumn c;
  c.name = name;
  return c;
}

constexpr uint32_t kSpellCells = 10000;
constexpr uint32_t kSlicerRows = 100000;

void BM_Spelling10kCells(benchmark::State& state) {
  std::string words;
  // The list holds 5000 generated words plus the eight words of the two sentences, so only "quikc"
  // is unknown.
  for (int i = 0; i < 5000; ++i) words += "word" + std::to_string(i) + "\n";
  words += "the\nquick\nbrown\nfox\njumps\nover\nlazy\ndog\n";
  // The word list is installed for the whole process and is removed again at the end of the
  // benchmark.
  spelling::install_word_list(std::make_shared<const spelling::WordList>(spelling::words_from_text(words)));
  Engine e;
  e.new_workbook();
  check(e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
          // The sheet pointer from sheet_mut is dereferenced without a check.
          Sheet* s = *tx.sheet_mut(0);
          for (uint32_t r = 0; r < kSpellCells; ++r) {
            // Every hundredth cell holds one misspelling, so the 500-issue stop is never reached.
            s->set_cell(r, 0, Cell(Value::text(r % 100 == 0 ? "the quikc brown fox" : "the quick brown fox jumps")));
          }
          return {};
        }).has_value(),
        "setup");
  for (auto _ : state) {
    auto r = e.run_command("review.spelling", json::object());
    // One issue is expected per misspelled cell: 10,000 / 100 = 100.
    check(r && (*r)["issues"].size() == kSpellCells / 100, "issue count");
    benchmark::DoNotOptimize(r);
  }
  spelling::install_word_list(nullptr);
}
BENCHMARK(BM_Spelling10kCells)->Unit(benchmark::kMillisecond);

void BM_SlicerItems100k(benchmark::State& state) {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("Region")));
  // Row 0 is the header. Rows 1 to 100,000 hold "Region 0" to "Region 49", so exactly 50 distinct
  // items must come back.
  for (uint32_t r = 1; r <= kSlicerRows; ++r) s->set_cell(r, 0, Cell(Value::text("Region " + std::to_string(r % 50))));
  Table t;
  t.id = 1;
  t.name = "Table1";
  // The range runs from the header row to row 100,000 in column A.
  t.range = {{0, 0}, {kSlicerRows, 0}};
  t.columns = {column("Region")};
  s->tables.push_back(t);
  for (auto _ : state) {
    // The slicer reads the workbook directly, with no engine or command involved.
    auto items = slicer::slicer_items(book, 0, "Table1", "Region");
    check(items.size() == 50, "item count");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_SlicerItems100k)->Unit(benchmark::kMillisecond);

void BM_ProtectUnprotect(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  // Each iteration protects and then unprotects the sheet, so every pass starts from an
  // unprotected sheet.
  for (auto _ : state) {
    check(e.run_command("review.protectSheet", {{"password", "secret"}}).has_value(), "protect");
    check(e.run_command("review.unprotectSheet", {{"password", "secret"}}).has_value(), "unprotect");
  }
}
BENCHMARK(BM_ProtectUnprotect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
