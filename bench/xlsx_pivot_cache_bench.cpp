// The pivot cache of a save: a source of N rows by 5 columns (two text columns with repeats, a date,
// whole numbers and fractions) with a pivot table on rows, columns and values, written to its cache
// parts. 1,000,000 rows is past the record limit, so the cache is the definition with its items and
// statistics; 400,000 rows (2,000,000 values) also writes every record. Each run checks the parts.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/pivot_write.h"

namespace {

using namespace tabryn;

Workbook source_book(uint32_t rows) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  const char* heads[] = {"Region", "Product", "Date", "Units", "Sales"};
  for (uint32_t c = 0; c < 5; ++c) s.cells.set(0, c, Cell(Value::text(heads[c])));
  const char* regions[] = {"East", "West", "North", "South"};
  std::vector<Value> products;
  for (int i = 0; i < 50; ++i) products.push_back(Value::text("Product " + std::to_string(i)));
  for (uint32_t r = 1; r <= rows; ++r) {
    s.cells.set(r, 0, Cell(Value::text(regions[r % 4])));
    s.cells.set(r, 1, Cell(products[(r * 7) % 50]));
    s.cells.set(r, 2, Cell(Value::number(45292 + r % 366)));
    s.cells.set(r, 3, Cell(Value::number(r % 97)));
    s.cells.set(r, 4, Cell(Value::number((r % 1000) * 1.25)));
  }
  PivotTable t;
  t.source = "Sheet1!$A$1:$E$" + std::to_string(rows + 1);
  t.anchor = CellRef{0, 7};
  t.rows = {PivotField{"Region", PivotSort::Asc, DateGroup::None, {}}};
  t.columns = {PivotField{"Product", PivotSort::Asc, DateGroup::None, {}}};
  t.values = {PivotValue{"Sales", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt}};
  s.pivots.push_back(t);
  return wb;
}

const std::string* find_part(const PackageParts& parts, std::string_view name) {
  for (const auto& [n, bytes] : parts.parts) {
    if (n == name) return &bytes;
  }
  return nullptr;
}

void BM_PivotCacheWrite(benchmark::State& state) {
  const uint32_t rows = uint32_t(state.range(0));
  const Workbook wb = source_book(rows);
  const bool records = uint64_t(rows) * 5 <= pivot::kMaxRecordValues;
  for (auto _ : state) {
    pivot::PivotWriteState pivots;
    PackageParts parts;
    Relationships sheet_rels;
    pivot::write_cache(pivots, wb, 0, parts, sheet_rels);
    const std::string* def = find_part(parts, "xl/pivotCache/pivotCacheDefinition1.xml");
    const std::string* recs = find_part(parts, "xl/pivotCache/pivotCacheRecords1.xml");
    if (def == nullptr || pivots.tables.size() != 1 || pivots.tables[0].fields[1].items.size() != 50 ||
        (def->find("saveData=\"0\"") == std::string::npos) != records || (recs != nullptr) != records) {
      state.SkipWithError("the cache parts are not as expected");
      break;
    }
    state.counters["part_bytes"] = double(def->size() + (recs ? recs->size() : 0));
    benchmark::DoNotOptimize(parts);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rows * 5);
}
BENCHMARK(BM_PivotCacheWrite)->Arg(10000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
