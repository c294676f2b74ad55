// The data commands end to end through the engine: a sort of 1,000,000 rows by 5 columns on two
// keys, duplicate removal over 1,000,000 rows and text to columns over 100,000 cells. Each run
// starts from the same workbook and checks its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

// Rows of five columns under a header: a category text of 50 kinds, a number, and three more numbers.
std::shared_ptr<const Workbook> sort_book(uint32_t rows) {
  auto wb = std::make_shared<Workbook>(Workbook::make());
  Sheet* s = wb->sheet_mut(0);
  std::mt19937 rng(1);
  const char* heads[] = {"Region", "Amount", "B", "C", "D"};
  for (uint32_t c = 0; c < 5; ++c) s->set_cell(0, c, Cell(Value::text(heads[c])));
  for (uint32_t r = 1; r <= rows; ++r) {
    s->set_cell(r, 0, Cell(Value::text(fmt::format("cat{:02}", rng() % 50))));
    for (uint32_t c = 1; c < 5; ++c) s->set_cell(r, c, Cell(Value::number(double(rng() % 100000))));
  }
  return wb;
}

Engine& engine_with(Engine& e, std::shared_ptr<const Workbook> book) {
  e.new_workbook();
  e.active_document()->book = std::move(book);
  return e;
}

void BM_DataSortTwoKeys(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  const auto book = sort_book(rows);
  Engine e;
  engine_with(e, book);
  const json params = {{"range", fmt::format("A1:E{}", rows + 1)},
                       {"keys", {{{"column", "A"}}, {{"column", "B"}, {"order", "desc"}}}}};
  for (auto _ : state) {
    e.active_document()->book = book;
    auto r = e.run_command("data.sort", params);
    check(r.has_value(), "sort ran");
    const Sheet& s = *e.active_document()->book->sheets[0];
    check(s.cell_value(1, 0).as_text() == "cat00" && s.cell_value(rows, 0).as_text() == "cat49", "sorted keys");
    check(s.cell_value(1, 1).as_number() >= s.cell_value(2, 1).as_number(), "second key descending");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DataSortTwoKeys)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 1,000,000 rows of a key text (1,000 kinds in mixed case) and a number: all but the first 1,000
// distinct keys are duplicates.
std::shared_ptr<const Workbook> duplicates_book(uint32_t rows) {
  auto wb = std::make_shared<Workbook>(Workbook::make());
  Sheet* s = wb->sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("Key")));
  s->set_cell(0, 1, Cell(Value::text("Amount")));
  for (uint32_t r = 1; r <= rows; ++r) {
    const uint32_t k = r % 1000;
    s->set_cell(r, 0, Cell(Value::text(fmt::format("{}{}", (r & 1) ? "Item" : "ITEM", k))));
    s->set_cell(r, 1, Cell(Value::number(double(k))));
  }
  return wb;
}

void BM_DataRemoveDuplicates(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  const auto book = duplicates_book(rows);
  Engine e;
  engine_with(e, book);
  const json params = {{"range", fmt::format("A1:B{}", rows + 1)}};
  for (auto _ : state) {
    e.active_document()->book = book;
    auto r = e.run_command("data.removeDuplicates", params);
    check(r.has_value() && (*r)["remaining"] == 1000, "duplicates removed");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DataRemoveDuplicates)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 100,000 cells of "name,12.5,2024-01-02,x" split at commas into four columns.
void BM_DataTextToColumns(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  auto wb = std::make_shared<Workbook>(Workbook::make());
  Sheet* s = wb->sheet_mut(0);
  for (uint32_t r = 0; r < rows; ++r) s->set_cell(r, 0, Cell(Value::text(fmt::format("name{},{}.5,TRUE,x", r, r))));
  const std::shared_ptr<const Workbook> book = wb;
  Engine e;
  engine_with(e, book);
  const json params = {{"range", fmt::format("A1:A{}", rows)}, {"delimiters", {","}}};
  for (auto _ : state) {
    e.active_document()->book = book;
    auto r = e.run_command("data.textToColumns", params);
    const Sheet& out = *e.active_document()->book->sheets[0];
    check(r.has_value() && out.cell_value(rows - 1, 1).as_number() == (rows - 1) + 0.5, "pieces entered");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DataTextToColumns)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
