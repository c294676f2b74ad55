// Writing the worksheet elements after the cells at scale: n hyperlinks (half external), n notes
// (every fourth a conversation with two replies), n/10 conditional formats with distinct styles,
// n/10 validations and n/100 tables, for n = 1,000 and 10,000. The first run checks the texts.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/worksheet_writer.h"

namespace {

using namespace tabryn;

Workbook build(uint32_t n) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  for (uint32_t i = 0; i < n; ++i) {
    const std::string row = std::to_string(i + 1);
    // Odd i links to an external URL and even i to a cell in the sheet, so half the links are
    // external. With n even, the last link (i = n - 1) is external, and the check expects it to
    // carry rId n/2.
    s.hyperlinks[{i, 0}] = Hyperlink{i % 2 ? "https://example.org/p" + row : "Sheet1!B" + row, std::nullopt, false};
    Comment c;
    c.author = "Author " + std::to_string(i % 7);
    c.text = "Note number " + row;
    // Every fourth note becomes a conversation with two replies and one date.
    if (i % 4 == 0) {
      c.threaded = true;
      c.replies = {{"Bo", "first"}, {"Cy", "second"}};
      c.dates = {"2024-05-01T10:00:00.000Z"};
    }
    s.comments[{i, 1}] = std::move(c);
  }
  for (uint32_t i = 0; i < n / 10; ++i) {
    Style st;
    st.fill.pattern = PatternType::Solid;
    // Each format gets a different colour, so every style is distinct. The check therefore expects
    // n / 10 differential styles.
    st.fill.fg = Color::from_rgb(i);
    const RangeRef r{{i, 2}, {i + 5, 2}};
    s.cond_formats.push_back(CondFormat{{r}, CfRule::ContainsText{"x" + std::to_string(i), st}, i % 50, false});
    Validation v;
    v.ranges = {r};
    v.kind = ValidationKind::Whole;
    v.op = CfOperator::Greater;
    v.f1 = std::to_string(i);
    s.validations.push_back(std::move(v));
  }
  for (uint32_t i = 0; i < n / 100; ++i) {
    Table t;
    t.name = "Data";
    // Tables start every 10 rows and span 9 rows, so they never overlap one another.
    t.range = {{i * 10, 10}, {i * 10 + 8, 14}};
    t.columns = {TableColumn{.name = "A"}, TableColumn{.name = "a"}};
    s.tables.push_back(std::move(t));
  }
  return wb;
}

void BM_SheetExtras(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const Workbook wb = build(n);
  size_t bytes = 0;
  bool checked = false;
  for (auto _ : state) {
    PackageParts parts;
    auto sheet = xlsx::write_worksheet(wb, 0, true, parts);
    bytes = sheet.xml.size();
    for (const auto& p : parts.parts) bytes += p.second.size();
    // The content is checked only on the first run, so later runs time the writer alone.
    if (!checked) {
      const std::string last_link = "<hyperlink ref=\"A" + std::to_string(n) + "\" r:id=\"rId" + std::to_string(n / 2);
      if (sheet.xml.find(last_link) == std::string::npos || parts.dxfs.size() != n / 10 ||
          parts.table_counter != n / 100 || parts.comments_counter != 1) {
        state.SkipWithError("the written sheet does not hold the extras");
        return;
      }
      checked = true;
    }
  }
  // Reports the output of the last run, in MiB.
  state.counters["output_MB"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_SheetExtras)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
