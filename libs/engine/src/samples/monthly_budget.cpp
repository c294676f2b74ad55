// The household budget: ten spending categories with budgeted and actual amounts, the difference and
// the share used per category, a total row, a highlight for overspending, a colour scale, a bar chart
// and frozen header rows.
#include <fmt/format.h>

#include "samples/step_run.h"

namespace tabryn::sample {

namespace {

using nlohmann::json;

// Written at B4, so the header sits in row 4 and the ten categories in rows 5 to 14 (columns B to
// F). Each row gives only category, budget and actual; Difference and % Used are filled by
// formulas.
json data_block() {
  return json::array({
      row("Category", "Budget", "Actual", "Difference", "% Used"),
      row("Rent", 1850, 1850),
      row("Groceries", 620, 684.35),
      row("Utilities", 240, 212.8),
      row("Transport", 180, 203.5),
      row("Internet & phone", 95, 95),
      row("Insurance", 210, 210),
      row("Dining out", 200, 265.9),
      row("Entertainment", 120, 88.25),
      row("Savings", 600, 600),
      row("Art supplies", 150, 172.4),
  });
}

}  // namespace

// Every step goes through one StepRun, and the result is whatever step.ok() reports after the last
// step.
bool monthly_budget(Engine& engine) {
  StepRun step(engine);
  step("range.setValues", {{"range", "B2"}, {"values", json::array({row("Monthly Budget — October 2026")})}});
  step("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  step("range.setValues", {{"range", "B4"}, {"values", data_block()}});
  // E is budget minus actual and F is actual over budget. Groceries in row 6 gives 620 − 684.35 =
  // −64.35 and 684.35 / 620 ≈ 1.10.
  for (int r = 5; r <= 14; ++r) {
    step("cell.set", {{"cell", fmt::format("E{}", r)}, {"input", fmt::format("=C{0}-D{0}", r)}});
    step("cell.set", {{"cell", fmt::format("F{}", r)}, {"input", fmt::format("=D{0}/C{0}", r)}});
  }
  step("range.setValues", {{"range", "B15"}, {"values", json::array({row("Total")})}});
  for (const char* c : {"C", "D", "E"}) {
    step("cell.set", {{"cell", fmt::format("{}15", c)}, {"input", fmt::format("=SUM({0}5:{0}14)", c)}});
  }
  // F15 divides the totals rather than summing the row shares.
  step("cell.set", {{"cell", "F15"}, {"input", "=D15/C15"}});
  step("home.cellStyle", {{"range", "B4:F4"}, {"name", "Heading 3"}});
  step("home.cellStyle", {{"range", "B15:F15"}, {"name", "Total"}});
  step("home.numberFormat", {{"range", "C5:E15"}, {"format", "Accounting"}});
  step("home.numberFormat", {{"range", "F5:F15"}, {"code", "0%"}});
  // A negative difference means overspending. The range stops at row 14, so the total row is never
  // highlighted.
  step("home.conditionalFormat",
       {{"range", "E5:E14"},
        {"rule", {{"type", "cellIs"}, {"operator", "less"}, {"value", 0}, {"preset", "lightRedFillDarkRedText"}}}});
  step("home.conditionalFormat",
       {{"range", "F5:F14"},
        {"rule", {{"type", "colorScale"}, {"colors", json::array({"#63BE7B", "#FFEB84", "#F8696B"})}}}});
  step("home.columnWidth", {{"cols", "B:B"}, {"width", 130}});
  step("home.columnWidth", {{"cols", "C:E"}, {"width", 90}});
  // The chart step is given no range of its own; the selection of category, budget and actual
  // columns is set just before it.
  step("selection.set", {{"range", "B4:D14"}});
  step("insert.chart",
       {{"type", "bar"}, {"title", "Budget vs Actual"}, {"at", "H3"}, {"width", 440}, {"height", 300}});
  // Freezing at A5 keeps rows 1 to 4, with the title and the header, in view.
  step("view.freezePanes", {{"cell", "A5"}});
  return step.ok();
}

}  // namespace tabryn::sample
