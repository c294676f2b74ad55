// The quarterly sales dashboard: a table of six regions' quarterly revenue with totals, growth and
// sparklines, a total row, a data bar and an icon set, a column and a pie chart, four key figures
// and a note.
#include <fmt/format.h>

#include "samples/step_run.h"
#include "tabryn/core/cow.h"
#include "tabryn/engine/engine.h"

namespace tabryn::sample {

namespace {

using nlohmann::json;

json data_block() {
  return json::array({
      row("Region", "Q1", "Q2", "Q3", "Q4", "Total", "Growth", "Trend"),
      row("North", 48200, 51340, 56010, 61870),
      row("South", 39150, 37980, 42400, 45120),
      row("East", 55300, 58910, 57230, 63480),
      row("West", 61020, 64400, 70150, 76390),
      row("Central", 28740, 31260, 33980, 36510),
      row("Online", 72410, 81630, 95220, 112840),
  });
}

// "insert.chart" over B4:B10 gives the pie the region names as its only data; the pie is meant to
// show each region's annual total, so its one series is set in the model: no command, no undo step.
void point_pie_at_totals(Engine& engine) {
  Document* doc = engine.active_document();
  if (!doc) return;
  const Sheet* first = doc->book->sheet(0);
  // This does nothing when the first sheet has no chart, which is the case if the pie insert step
  // failed.
  if (!first || first->charts.empty()) return;
  // The check above reads the sheet through a const pointer. The write goes through make_mut on
  // the document's book and then through sheet_mut.
  Workbook& book = make_mut(doc->book);
  Sheet* sheet = book.sheet_mut(0);
  Series s;
  // The series is named by the "Total" header in G4. It takes the region names in B5:B10 as
  // categories and the annual totals in G5:G10 as values.
  s.name = "Sales!$G$4";
  s.categories = "Sales!$B$5:$B$10";
  s.values = "Sales!$G$5:$G$10";
  // This replaces every series of the last chart on the sheet. That chart is the pie only because
  // this function runs directly after the pie's insert step.
  sheet->charts.back().series = {std::move(s)};
}

}  // namespace

// Returns true only if every step succeeded. A failed step does not stop the later ones, because
// StepRun only records the result. point_pie_at_totals is not a step, so it never affects the
// result.
bool sales_dashboard(Engine& engine) {
  StepRun step(engine);
  step("range.setValues", {{"range", "B4"}, {"values", data_block()}});
  step("range.setValues", {{"range", "B2"}, {"values", json::array({row("Quarterly Sales Dashboard")})}});
  step("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  step("range.setValues", {{"range", "B3"}, {"values", json::array({row("Fiscal year 2026 · all figures in USD")})}});
  step("home.cellStyle", {{"range", "B3"}, {"name", "Explanatory Text"}});
  // Rows 5 to 10 are the six regions. For r = 5, G5 gets =SUM(C5:F5), which is 217420. H5 gets
  // =F5/C5-1, which is 61870/48200-1, about 0.284. I5 gets a line sparkline over C5:F5.
  for (int r = 5; r <= 10; ++r) {
    step("cell.set", {{"cell", fmt::format("G{}", r)}, {"input", fmt::format("=SUM(C{0}:F{0})", r)}});
    step("cell.set", {{"cell", fmt::format("H{}", r)}, {"input", fmt::format("=F{0}/C{0}-1", r)}});
    step("insert.sparkline",
         {{"range", fmt::format("C{0}:F{0}", r)}, {"location", fmt::format("I{}", r)}, {"type", "line"}, {"markers", true}});
  }
  // The table spans the header row and the six region rows. The key-figure formulas below refer to
  // it by the name Sales, so the name must stay the same.
  step("insert.table", {{"range", "B4:I10"}, {"style", "TableStyleMedium2"}, {"name", "Sales"}});
  // The total row lands in row 11. That is why the number formats reach row 11 while the data bar
  // and the icon set stop at row 10.
  step("table.totalRow", {{"table", "Sales"}, {"on", true}});
  // Total functions are chosen by column header, so these names must match the header row in
  // data_block.
  for (const char* column : {"Q1", "Q2", "Q3", "Q4", "Total"}) {
    step("table.totalFunction", {{"table", "Sales"}, {"column", column}, {"function", "sum"}});
  }
  step("table.totalFunction", {{"table", "Sales"}, {"column", "Growth"}, {"function", "average"}});
  step("table.totalFunction", {{"table", "Sales"}, {"column", "Trend"}, {"function", "none"}});
  step("home.numberFormat", {{"range", "C5:G11"}, {"code", "\"$\"#,##0"}});
  step("home.numberFormat", {{"range", "H5:H11"}, {"code", "0.0%"}});
  step("home.conditionalFormat", {{"range", "G5:G10"}, {"rule", {{"type", "dataBar"}, {"color", "#5B9BD5"}}}});
  step("home.conditionalFormat", {{"range", "H5:H10"}, {"rule", {{"type", "iconSet"}, {"set", "3Arrows"}}}});
  step("home.columnWidth", {{"cols", "A:A"}, {"width", 20}});
  step("home.columnWidth", {{"cols", "B:B"}, {"width", 132}});
  step("home.columnWidth", {{"cols", "G:G"}, {"width", 84}});
  step("home.columnWidth", {{"cols", "I:I"}, {"width", 76}});
  // Each insert.chart takes its data from the current selection, so a selection step comes before
  // each one. The column chart gets the region names and the four quarters.
  step("selection.set", {{"range", "B4:F10"}});
  step("insert.chart",
       {{"type", "column"}, {"title", "Revenue by Region"}, {"at", "K3"}, {"width", 460}, {"height", 270}});
  // This selection gives the pie only the region names. point_pie_at_totals then repoints its
  // series at the totals.
  step("selection.set", {{"range", "B4:B10"}});
  step("insert.chart",
       {{"type", "pie"}, {"title", "Share of Annual Total"}, {"at", "K19"}, {"width", 460}, {"height", 260}});
  // This must run right after the pie insert, while the pie is still the sheet's last chart.
  point_pie_at_totals(engine);
  step("range.setValues", {{"range", "B14"},
                           {"values", json::array({row("Best region"), row("Average quarter"), row("Online share"),
                                                   row("Year-over-year")})}});
  // MATCH with 0 finds the exact position of the largest Total, and on a tie it takes the first
  // one. INDEX then returns that row's region. With this data, Online's 362100 is the largest
  // total.
  step("cell.set", {{"cell", "C14"}, {"input", "=INDEX(Sales[Region],MATCH(MAX(Sales[Total]),Sales[Total],0))"}});
  step("cell.set", {{"cell", "C15"}, {"input", "=AVERAGE(C5:F10)"}});
  // This is Online's total (G10) over the sum of all six totals.
  step("cell.set", {{"cell", "C16"}, {"input", "=G10/SUM(G5:G10)"}});
  // This is the combined growth of all regions, Q4 sum over Q1 sum minus 1. It is not the average
  // of column H.
  step("cell.set", {{"cell", "C17"}, {"input", "=SUM(F5:F10)/SUM(C5:C10)-1"}});
  step("home.numberFormat", {{"range", "C15"}, {"code", "\"$\"#,##0"}});
  step("home.numberFormat", {{"range", "C16:C17"}, {"code", "0.0%"}});
  step("home.bold", {{"range", "B14:B17"}, {"on", true}});
  step("home.borders", {{"range", "B14:C17"}, {"preset", "outside"}});
  step("home.fillColor", {{"range", "B14:C17"}, {"color", "#F2F7FC"}});
  step("review.newNote", {{"cell", "H4"}, {"text", "Q4 vs Q1 growth for each region."}});
  return step.ok();
}

}  // namespace tabryn::sample
