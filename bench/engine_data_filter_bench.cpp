// AutoFilter over 1,000,000 data rows: re-application alone for each kind of criterion, the whole
// "data.filterBy" command (commit and recalculation included) and a filter menu's value list; and
// "data.circleInvalid" over the 100,000 cells of one rule. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/autofilter.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

// One million data rows sit below the header row, so the filter range and the sheet's used rows
// run from row 0 to row kRows.
constexpr uint32_t kRows = 1000000;

// Headers in row 1; below them region texts East, West, North in turn in A and 0..999 in B.
Workbook regions_book() {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("Region")));
  s->set_cell(0, 1, Cell(Value::text("Amount")));
  const Value names[] = {Value::text("East"), Value::text("West"), Value::text("North")};
  for (uint32_t r = 1; r <= kRows; ++r) {
    // Row r takes names[r % 3]. Row 1 is West, row 2 is North and row 3 is East, so over rows
    // 1..1,000,000 West appears 333,334 times and East and North 333,333 times each.
    s->set_cell(r, 0, Cell(names[r % 3]));
    // Row 1000 wraps to 0, so each value 0..999 appears exactly 1,000 times in column B.
    s->set_cell(r, 1, Cell(Value::number(r % 1000)));
  }
  // The filter covers A1:B1000001 with row 0 as its header and starts with no criteria.
  s->autofilter = AutoFilter{RangeRef{{0, 0}, {kRows, 1}}, {}};
  return book;
}

// Only rows that have an entry in the row map can be counted, so a row with no entry counts as
// visible.
size_t hidden_count(const Workbook& book) {
  size_t n = 0;
  for (const auto& [row, info] : book.sheet(0)->rows) n += info.hidden;
  return n;
}

void apply_bench(benchmark::State& state, FilterEntry entry, size_t expected_hidden) {
  Workbook base = regions_book();
  base.sheet_mut(0)->autofilter->criteria = {std::move(entry)};
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made while timing is paused, so each pass filters a fresh, unfiltered workbook
    // and only apply_autofilter is measured.
    Workbook book = base;
    state.ResumeTiming();
    apply_autofilter(book, 0);
    state.PauseTiming();
    check(hidden_count(book) == expected_hidden, "hidden rows");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ApplyValues1M(benchmark::State& state) {
  // Keeping East and North hides the West rows: 333,333 + 1 = 333,334.
  apply_bench(state, {0, FilterCriterion::make_values({"East", "North"}, false)}, kRows / 3 + 1);
}
BENCHMARK(BM_ApplyValues1M)->Unit(benchmark::kMillisecond);

void BM_ApplyCustomNumber1M(benchmark::State& state) {
  // 900..999 pass: a tenth of the rows.
  apply_bench(state, {1, FilterCriterion::make_custom({">=", "900"}, std::nullopt, true)}, kRows - kRows / 10);
}
BENCHMARK(BM_ApplyCustomNumber1M)->Unit(benchmark::kMillisecond);

void BM_ApplyTop10Percent1M(benchmark::State& state) {
  // The expected count leaves 100,000 rows visible, which matches the rows whose B lies in
  // 900..999, since each value fills 1,000 rows.
  apply_bench(state, {1, FilterCriterion::make_top10(false, true, 10)}, kRows - kRows / 10);
}
BENCHMARK(BM_ApplyTop10Percent1M)->Unit(benchmark::kMillisecond);

void BM_FilterByCommand1M(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  e.active_document()->book = std::make_shared<const Workbook>(regions_book());
  // Keeping only East hides West and North: 333,334 + 333,333 = 666,667, which equals kRows -
  // kRows / 3.
  const json params{{"column", "A"}, {"values", {"East"}}};
  for (auto _ : state) {
    auto r = e.run_command("data.filterBy", params);
    check(r && (*r)["hiddenRows"] == kRows - kRows / 3, "filterBy hidden rows");
    state.PauseTiming();
    // The undo runs untimed so the next pass filters the unfiltered sheet again rather than one
    // the command already filtered.
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FilterByCommand1M)->Unit(benchmark::kMillisecond);

void BM_ColumnItems1M(benchmark::State& state) {
  const Workbook book = regions_book();
  for (auto _ : state) {
    const std::vector<FilterListItem> items = autofilter_column_items(book, 0, 1);
    // Exactly 1,000 items are expected, one per distinct number, in ascending order, so the header
    // text is not among them.
    check(items.size() == 1000 && items.front().text == "0" && items.back().text == "999", "value list");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnItems1M)->Unit(benchmark::kMillisecond);

void BM_CircleInvalid100k(benchmark::State& state) {
  Engine e;
  e.new_workbook();
  auto book = std::make_shared<Workbook>(regions_book());
  Validation rule;
  // The rule covers B2:B100001. Values 0..899 are valid and 900..999 are not, so 100 of every
  // 1,000 rows fail, giving 10,000 invalid cells.
  rule.ranges = {RangeRef{{1, 1}, {100000, 1}}};
  rule.kind = ValidationKind::Whole;
  rule.op = CfOperator::Between;
  rule.f1 = "0";
  rule.f2 = "899";
  rule.show_error = true;
  book->sheet_mut(0)->validations.push_back(rule);
  // The rule is pushed before the workbook is handed to the document, so the command sees it.
  e.active_document()->book = book;
  for (auto _ : state) {
    auto r = e.run_command("data.circleInvalid", json::object());
    check(r && (*r)["invalid"].size() == 10000, "invalid cells");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CircleInvalid100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
