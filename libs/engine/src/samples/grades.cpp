// The gradebook: eight students with four scores each, an average and a letter grade per student by
// formula, a table, a highlight for the grade "A" and a data bar on the averages.
#include <fmt/format.h>

#include "samples/step_run.h"

namespace tabryn::sample {

namespace {

using nlohmann::json;

// Given names A to H, so the rows read in alphabetical order; one name carries a letter outside ASCII
// so the sample also shows that such text survives every step.
json data_block() {
  return json::array({
      row("Student", "Essay", "Midterm", "Project", "Final", "Average", "Grade"),
      row("Ada Whitford", 92, 88, 95, 91),
      row("Bruno Keller", 78, 82, 74, 80),
      row("Chloé Martin", 85, 91, 89, 94),
      row("Dmitri Vance", 67, 72, 80, 70),
      row("Elena Ortiz", 98, 95, 97, 99),
      row("Farid Haddad", 74, 69, 71, 77),
      row("Grace Lin", 88, 84, 90, 86),
      row("Hugo Brandt", 59, 64, 70, 62),
  });
}

}  // namespace

bool grades(Engine& engine) {
  StepRun step(engine);
  step("range.setValues", {{"range", "A1"}, {"values", data_block()}});
  for (int r = 2; r <= 9; ++r) {
    step("cell.set", {{"cell", fmt::format("F{}", r)}, {"input", fmt::format("=AVERAGE(B{0}:E{0})", r)}});
    step("cell.set",
         {{"cell", fmt::format("G{}", r)},
          {"input", fmt::format(R"(=IFS(F{0}>=90,"A",F{0}>=80,"B",F{0}>=70,"C",F{0}>=60,"D",TRUE,"F"))", r)}});
  }
  step("home.numberFormat", {{"range", "F2:F9"}, {"code", "0.0"}});
  step("insert.table", {{"range", "A1:G9"}, {"style", "TableStyleLight9"}, {"name", "Grades"}});
  step("home.columnWidth", {{"cols", "A:A"}, {"width", 120}});
  step("home.conditionalFormat",
       {{"range", "G2:G9"},
        {"rule", {{"type", "cellIs"}, {"operator", "equal"}, {"value", "A"}, {"preset", "greenFillDarkGreenText"}}}});
  step("home.conditionalFormat", {{"range", "F2:F9"}, {"rule", {{"type", "dataBar"}, {"color", "#63BE7B"}}}});
  return step.ok();
}

}  // namespace tabryn::sample
