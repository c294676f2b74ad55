// The what-if commands: the table rows, data tables, goal seek, scenarios and their summary, the
// advanced filter, consolidation and the forecast sheet, through the engine.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "tabryn/core/input.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"
#include "whatif/whatif_ops.h"
#include "command_replies.h"

namespace tabryn {
namespace {

using nlohmann::json;
using command_replies::book;
using command_replies::compact;
using command_replies::sheet;
using command_replies::type;
using command_replies::error_of;
using command_replies::ok;

// Starts a new workbook each time, so every fill discards the cells of the previous one.
void fill(Engine& e, std::initializer_list<std::pair<const char*, json>> entries) {
  e.new_workbook();
  type(e, entries);
}
Value at(const Engine& e, const char* a1, size_t s = 0) {
  const CellRef c = *CellRef::parse(a1);
  return sheet(e, s).cell_value(c.row, c.col);
}
// Non-numbers give NaN, which never compares equal, so an EXPECT_EQ against a number fails for
// them.
double num(const Engine& e, const char* a1, size_t s = 0) {
  const Value v = at(e, a1, s);
  return v.is_number() ? v.as_number() : std::nan("");
}
// Non-text values give a marker that no test expects.
std::string text(const Engine& e, const char* a1, size_t s = 0) {
  const Value v = at(e, a1, s);
  return v.is_text() ? std::string(v.as_text()) : std::string("<not text>");
}
bool has_formula(const Engine& e, const char* a1, size_t s = 0) {
  const CellRef c = *CellRef::parse(a1);
  const Cell* cell = sheet(e, s).cells.get(c.row, c.col);
  return cell && cell->formula;
}
// The formula text with a leading "=", or empty when the cell has no formula.
std::string formula(const Engine& e, const char* a1, size_t s = 0) {
  const CellRef c = *CellRef::parse(a1);
  const Cell* cell = sheet(e, s).cells.get(c.row, c.col);
  return cell && cell->formula ? "=" + cell->formula->text : std::string();
}

// ---- the table ----

TEST(WhatIfTable, RowsInOrderBeforeTheForecastSheet) {
  // The ten what-if rows stand together in the command table, starting at goal seek and ending
  // with the forecast sheet. Each has a run function and no not-built note.
  const char* ids[] = {"data.goalSeek",       "data.scenarioManager", "data.scenarioAdd",
                       "data.scenarioShow",   "data.scenarioDelete",  "data.scenarioSummary",
                       "data.dataTable",      "data.advancedFilter",  "data.consolidate",
                       "data.forecastSheet"};
  const auto& rows = command::table();
  auto first = std::find_if(rows.begin(), rows.end(), [](const CommandDef& d) { return d.id == "data.goalSeek"; });
  ASSERT_NE(first, rows.end());
  for (size_t i = 0; i < std::size(ids); ++i) {
    // Guards the walk from the first row so it can't run past the table's end.
    ASSERT_NE(first + i, rows.end());
    EXPECT_EQ(first[i].id, ids[i]);
    EXPECT_TRUE(first[i].run) << ids[i];
    EXPECT_TRUE(first[i].not_built.empty()) << ids[i];
  }
  // Command ids are matched case-sensitively.
  EXPECT_EQ(command::find_command("data.goalseek"), nullptr);
  const CommandDef* manager = command::find_command("data.scenarioManager");
  // Listing scenarios changes nothing, so it is neither journaled nor undoable.
  EXPECT_FALSE(manager->journal);
  EXPECT_FALSE(manager->undoable);
  EXPECT_EQ(command::find_command("data.advancedFilter")->label, "Advanced\xE2\x80\xA6");
}

TEST(WhatIfTable, EveryRowNeedsAWorkbook) {
  // A fresh engine has no workbook, so every what-if row is refused as disabled.
  Engine e;
  for (std::string_view id : {"data.goalSeek", "data.scenarioManager", "data.scenarioAdd", "data.scenarioShow",
                              "data.scenarioDelete", "data.scenarioSummary", "data.dataTable",
                              "data.advancedFilter", "data.consolidate", "data.forecastSheet"}) {
    auto r = e.run_command(id, json::object());
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().kind(), CmdError::Disabled) << id;
  }
}

// ---- references and reply values ----

TEST(WhatIfRefs, RangesCellsAndValues) {
  Engine e;
  // The used area runs from A1 to E20. Whole columns and rows are clipped to it.
  fill(e, {{"A1", 1}, {"E20", 2}});
  struct Case {
    const char* text;
    const char* expected;
  } ranges[] = {{"Z:Z", "Z1"}, {"A:C", "A1:C20"}, {"A:Z", "A1:E20"}, {" A1:B2 ", "A1:B2"}, {"1:1", "A1:E1"}};
  for (const Case& c : ranges) {
    SCOPED_TRACE(c.text);
    auto r = whatif::resolve_sheet_range(book(e), c.text, "x");
    ASSERT_TRUE(r);
    // A one-cell range prints as that single cell.
    EXPECT_EQ(r->second.start == r->second.end ? r->second.start.fmt_a1()
                                               : r->second.start.fmt_a1() + ":" + r->second.end.fmt_a1(),
              c.expected);
  }
  // resolve_cell rejects a range and names the parameter and command in its error.
  EXPECT_EQ(whatif::resolve_cell(e, json{{"changing", "B2:B3"}}, "changing", "data.goalSeek").error().text(),
            "invalid parameters for `data.goalSeek`: `changing` is not a cell: `B2:B3`");
  // Dollar signs are accepted, and $B$2 resolves to zero-based {1, 1}.
  EXPECT_EQ(whatif::resolve_cell(e, json{{"changing", "$B$2"}}, "changing", "x")->cell, (CellRef{1, 1}));
  EXPECT_EQ(whatif::resolve_cell(e, json{{"c", "Nope!B2"}}, "c", "x").error().text(),
            "invalid parameters for `x`: no sheet named `Nope`");
  // Errors become their text and infinite numbers become null in replies.
  EXPECT_EQ(compact(whatif::value_to_json(Value::error(CellError::Div0))), "\"#DIV/0!\"");
  EXPECT_EQ(compact(whatif::value_to_json(Value::number(INFINITY))), "null");
  // Cell lists are trimmed and deduplicated in first-seen order, so the repeated B3 appears once.
  auto cells = whatif::resolve_cell_list(book(e), "B2:B3, B3 ,C2", "x", 32);
  ASSERT_TRUE(cells);
  EXPECT_EQ(whatif::cells_to_a1_list(cells->second), "B2,B3,C2");
  // The cap counts cells, not parts: 20 plus 13 is 33, over 32.
  EXPECT_EQ(whatif::resolve_cell_list(book(e), "A1:A20,B1:B13", "x", 32).error().text(),
            "invalid parameters for `x`: too many cells (at most 32)");
}

// ---- data table ----

TEST(DataTable, ColumnModeFillsTheBodyWithConstants) {
  Engine e;
  // D3:D6 hold the inputs 1 to 4, E2:F2 hold the formulas, and the body is E3:F6, which is 8
  // cells. E3's own formula is overwritten by the results.
  fill(e, {{"B1", 1}, {"D3", 1}, {"D4", 2}, {"D5", 3}, {"D6", 4}, {"E2", "=B1*10"}, {"F2", "=B1+100"}, {"E3", "=1"}});
  // Manual calculation shows that the table still computes a result for each input.
  e.run_command("formulas.calculationOptions", {{"mode", "manual"}});
  auto r = e.run_command("data.dataTable", {{"range", "D2:F6"}, {"columnInput", "B1"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"cells":8,"mode":"column","range":"E3:F6","static":true})");
  // 1*10 is 10 and 4*10 is 40. The F column gives 2+100, which is 102. B1 gets its 1 back.
  EXPECT_EQ(num(e, "E3"), 10);
  EXPECT_FALSE(has_formula(e, "E3"));
  EXPECT_EQ(num(e, "E6"), 40);
  EXPECT_EQ(num(e, "F4"), 102);
  EXPECT_EQ(num(e, "B1"), 1);
}

TEST(DataTable, RowAndTwoVariableModes) {
  Engine e;
  // The corner D2 holds the formula. Row values E2:F2 go into A1 and column values D3:D4 into A2,
  // so E3 is 1*10 and F4 is 2*20.
  fill(e, {{"A1", 2}, {"A2", 3}, {"D2", "=A1*A2"}, {"E2", 1}, {"F2", 2}, {"D3", 10}, {"D4", 20}});
  auto two = e.run_command("data.dataTable", {{"range", "D2:F4"}, {"rowInput", "A1"}, {"columnInput", "A2"}});
  ASSERT_TRUE(two) << two.error().text();
  EXPECT_EQ((*two)["mode"], "twoVariable");
  EXPECT_EQ(num(e, "E3"), 10);
  EXPECT_EQ(num(e, "F4"), 40);
  // In row mode the formulas sit in D3:D4 and the row values go into A1: E3 is 1+1 and F4 is 5*5.
  fill(e, {{"A1", 2}, {"E2", 1}, {"F2", 5}, {"D3", "=A1+1"}, {"D4", "=A1*A1"}});
  auto row = e.run_command("data.dataTable", {{"range", "D2:F4"}, {"rowInput", "A1"}});
  ASSERT_TRUE(row) << row.error().text();
  EXPECT_EQ((*row)["mode"], "row");
  EXPECT_EQ(num(e, "E3"), 2);
  EXPECT_EQ(num(e, "F4"), 25);
}

TEST(DataTable, Refusals) {
  Engine e;
  fill(e, {{"A1", 1}});
  struct Case {
    json params;
    const char* text;
  } cases[] = {
      {{{"range", "D2:F6"}}, "invalid parameters for `data.dataTable`: give `rowInput`, `columnInput` or both"},
      {{{"range", "D2:F6"}, {"rowInput", ""}}, "invalid parameters for `data.dataTable`: give `rowInput`, `columnInput` or both"},
      {{{"range", "D2:F6"}, {"rowInput", 3}}, "invalid parameters for `data.dataTable`: give `rowInput`, `columnInput` or both"},
      {{{"range", "D2:D6"}, {"columnInput", "B1"}},
       "invalid parameters for `data.dataTable`: the table needs at least two rows and two columns"},
      {{{"range", "A1:B100002"}, {"columnInput", "C1"}},
       "invalid parameters for `data.dataTable`: the table body is too large (100000 cells max)"},
      {{{"range", "D2:F6"}, {"columnInput", "E4"}}, "Input cell reference is not valid."},
      {{{"range", "D2:F6"}, {"columnInput", "D2"}}, "Input cell reference is not valid."},
      {{{"columnInput", "B1"}}, "invalid parameters for `data.dataTable`: missing `range`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(error_of(e, "data.dataTable", c.params), c.text);
  }
}

// ---- goal seek ----

TEST(GoalSeek, FindsTheInputAndWritesIt) {
  Engine e;
  // B3 is B2*2, so the target 10 needs B2 = 5. The search reaches it in 3 iterations and writes
  // it. A single undo restores the 1.
  fill(e, {{"B2", 1}, {"B3", "=B2*2"}});
  auto r = e.run_command("data.goalSeek", {{"set", "B3"}, {"to", 10}, {"changing", "B2"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["iterations"], 3);
  EXPECT_EQ((*r)["converged"], true);
  EXPECT_NEAR((*r)["value"].get<double>(), 5, 0.0005);
  EXPECT_NEAR(num(e, "B2"), 5, 0.0005);
  EXPECT_NEAR(num(e, "B3"), 10, 0.001);
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_EQ(num(e, "B2"), 1);

  // The target text "50%" reads as 0.5, so B2 becomes 0.25.
  auto pct = e.run_command("data.goalSeek", {{"set", "B3"}, {"to", "50%"}, {"changing", "B2"}});
  ASSERT_TRUE(pct);
  EXPECT_NEAR(num(e, "B2"), 0.25, 0.0005);
}

TEST(GoalSeek, RefusalsAndTextResults) {
  Engine e;
  // D2 joins "a" to D1, so it is text whatever D1 holds.
  fill(e, {{"B2", 1}, {"B3", "=B2*2"}, {"C1", 4}, {"D1", "x"}, {"D2", "=\"a\"&D1"}});
  struct Case {
    json params;
    const char* text;
  } cases[] = {
      {{{"set", "B3"}, {"to", true}, {"changing", "B2"}}, "invalid parameters for `data.goalSeek`: `to` must be a number"},
      {{{"set", "B3"}, {"to", "abc"}, {"changing", "B2"}}, "invalid parameters for `data.goalSeek`: `to` must be a number"},
      {{{"set", "C1"}, {"to", 1}, {"changing", "B2"}}, "Cell must contain a formula."},
      {{{"set", "B3"}, {"to", 1}, {"changing", "B3"}}, "Cell must contain a value."},
      {{{"to", 1}, {"changing", "B2"}}, "invalid parameters for `data.goalSeek`: missing `set`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(error_of(e, "data.goalSeek", c.params), c.text);
  }
  // No trial gives a number: nothing is written and the text stays.
  auto r = e.run_command("data.goalSeek", {{"set", "D2"}, {"to", 1}, {"changing", "D1"}});
  // With no numeric trial, the reply has converged false and a null value.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["converged"], false);
  EXPECT_TRUE((*r)["value"].is_null());
  EXPECT_EQ(text(e, "D1"), "x");
}

// The start value 5 already gives zero, so no iteration runs.
TEST(GoalSeekSearch, EdgeCases) {
  // Already at the target: no iteration.
  auto at = whatif::goal_seek_search(5, [](double x) { return x * 2 - 10; }, 100, 0.001);
  EXPECT_EQ(at.iterations, 0u);
  EXPECT_TRUE(at.converged);
  // No root: the smallest residual seen.
  auto none = whatif::goal_seek_search(3, [](double x) { return x * x + 1; }, 100, 0.001);
  EXPECT_FALSE(none.converged);
  EXPECT_LT(std::abs(none.x), 0.1);
  EXPECT_GE(none.fx, 1);
  // The trial limit caps very large settings.
  auto capped = whatif::goal_seek_search(1, [](double) { return std::nan(""); }, 32767, 0.001);
  EXPECT_EQ(capped.iterations, 10000u);
  // A zero or negative tolerance uses the default one.
  auto tol = whatif::goal_seek_search(0, [](double x) { return x - 3; }, 100, -1);
  EXPECT_TRUE(tol.converged);
}

// ---- scenarios ----

TEST(Scenarios, AddShowDeleteAndTheStore) {
  Engine e;
  fill(e, {{"B2", 1}, {"B3", 2}, {"A1", 3}});
  // The name is trimmed and the cells are normalised to B2,B3. A formula value is kept as its
  // text.
  auto add = e.run_command("data.scenarioAdd", {{"name", " Best "}, {"changing", "$B$2:B3"}, {"values", {"=A1*2", 7}}});
  ASSERT_TRUE(add) << add.error().text();
  EXPECT_EQ(compact(*add), R"({"changing":"B2,B3","comment":"","name":"Best","sheet":"Sheet1","values":["=A1*2",7]})");
  // Names are unique per sheet, ignoring case.
  EXPECT_EQ(error_of(e, "data.scenarioAdd", {{"name", "best"}, {"changing", "B2"}}),
            "A scenario named 'best' already exists on this sheet.");
  auto show = e.run_command("data.scenarioShow", {{"name", "Best"}});
  ASSERT_TRUE(show) << show.error().text();
  // Showing writes the values, so B2 gets the formula and computes A1*2, which is 6.
  EXPECT_EQ(formula(e, "B2"), "=A1*2");
  EXPECT_EQ(num(e, "B2"), 6);
  EXPECT_EQ(num(e, "B3"), 7);
  // Show does not trim the name it is given.
  EXPECT_EQ(error_of(e, "data.scenarioShow", {{"name", " Best "}}),
            "invalid parameters for `data.scenarioShow`: no scenario named ` Best `");
  auto listed = e.run_command("data.scenarioManager", json::object());
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["scenarios"].size(), 1u);
  // Delete matches ignoring case and reports the stored spelling. Removing the last scenario also
  // removes the hidden store name.
  auto del = e.run_command("data.scenarioDelete", {{"name", "BEST"}});
  ASSERT_TRUE(del);
  EXPECT_EQ(compact(*del), R"({"deleted":"Best"})");
  for (const DefinedName& n : book(e).names) EXPECT_NE(n.name, "_tb_scenarios");
}

TEST(Scenarios, LongListsAreCutIntoLiterals) {
  Engine e;
  // The store is a hidden defined name holding the scenarios as JSON text.
  fill(e, {{"B2", 1}});
  // The JSON text: 63 characters of frame plus the comment; 600 in all.
  const std::string frame = R"([{"name":"A","sheet":"Sheet1","changing":"B2","values":[1],"comment":""}])";
  const std::string comment(600 - frame.size(), 'c');
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "A"}, {"changing", "B2"}, {"values", {1}}, {"comment", comment}}));
  const DefinedName* store = nullptr;
  for (const DefinedName& n : book(e).names) {
    if (n.name == "_tb_scenarios") store = &n;
  }
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->hidden);
  // Two & joins mean the 600-character text is stored as three joined literals.
  EXPECT_EQ(std::count(store->formula.begin(), store->formula.end(), '&'), 2);
}

TEST(Scenarios, UnreadableStoreIsNotReplaced) {
  Engine e;
  fill(e, {{"B2", 1}});
  {
    // Replaces the document's workbook with a copy whose store formula holds text that isn't valid
    // JSON.
    auto wb = std::make_shared<Workbook>(book(e));
    wb->names.push_back(DefinedName{"_tb_scenarios", std::nullopt, "\"[{\"", std::string(), true});
    e.active_document()->book = wb;
  }
  // Adding refuses rather than overwrite the unreadable store.
  EXPECT_EQ(error_of(e, "data.scenarioAdd", {{"name", "A"}, {"changing", "B2"}}),
            "The scenarios stored in this workbook cannot be read.");
}

TEST(Scenarios, SummarySheetLayout) {
  Engine e;
  // B10 is B2*B3. Scenario One sets both cells to 2 and 5, and Two sets only B3, to 0.5.
  fill(e, {{"B2", 2}, {"B3", 3}, {"B10", "=B2*B3"}});
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "One"}, {"changing", "B2:B3"}, {"values", {2, 5}}}));
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "Two"}, {"changing", "B3"}, {"values", {"50%"}}}));
  auto r = e.run_command("data.scenarioSummary", {{"resultCells", "B10"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"changingCells":2,"resultCells":1,"scenarios":2,"sheet":"Scenario Summary"})");
  // The summary is a new sheet, index 1, which becomes active.
  EXPECT_EQ(book(e).active_sheet, 1u);
  EXPECT_EQ(text(e, "B2", 1), "Scenario Summary");
  EXPECT_EQ(text(e, "C3", 1), "Current Values:");
  EXPECT_EQ(text(e, "D3", 1), "One");
  EXPECT_EQ(text(e, "E3", 1), "Two");
  EXPECT_EQ(text(e, "B4", 1), "Changing Cells:");
  EXPECT_EQ(text(e, "B5", 1), "$B$2");
  EXPECT_EQ(num(e, "C5", 1), 2);
  // Two leaves B2 alone, so its column shows the current 2.
  EXPECT_EQ(num(e, "E5", 1), 2);
  EXPECT_EQ(num(e, "E6", 1), 0.5);
  EXPECT_EQ(text(e, "B7", 1), "Result Cells:");
  EXPECT_EQ(text(e, "B8", 1), "$B$10");
  // The current result is 2*3, which is 6. One gives 2*5, which is 10, and Two gives 2*0.5, which
  // is 1.
  EXPECT_EQ(num(e, "C8", 1), 6);
  EXPECT_EQ(num(e, "D8", 1), 10);
  EXPECT_EQ(num(e, "E8", 1), 1);
  EXPECT_EQ(text(e, "B10", 1).substr(0, 6), "Notes:");
  // Column B, index 1, is widened to 110.
  EXPECT_EQ(sheet(e, 1).cols.at(1).size, 110.0f);
  // The source sheet keeps its current values after the summary.
  EXPECT_EQ(num(e, "B10"), 6);
  e.run_command("edit.selectSheet", {{"sheet", 0}});
  // Result cells on the summary sheet itself are refused.
  auto again = e.run_command("data.scenarioSummary", {{"resultCells", "Scenario Summary!B10"}});
  ASSERT_FALSE(again);
}

TEST(Scenarios, SummaryNamesAndRefusals) {
  Engine e;
  fill(e, {{"B2", 1}});
  EXPECT_EQ(error_of(e, "data.scenarioSummary", json::object()), "There are no scenarios on this sheet.");
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "A"}, {"changing", "B2"}}));
  {
    // A sheet named "scenario summary" in lowercase still takes the name, since names compare
    // ignoring case. The next free name gets " 2".
    auto wb = std::make_shared<Workbook>(book(e));
    if (!wb->sheet_index("scenario summary")) wb->push_sheet(Sheet::make("scenario summary"));
    wb->active_sheet = 0;
    e.active_document()->book = wb;
  }
  auto r = e.run_command("data.scenarioSummary", json::object());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["sheet"], "Scenario Summary 2");
  EXPECT_EQ((*r)["resultCells"], 0);
  // Without result cells the notes stand in row 6 + n.
  EXPECT_EQ(text(e, "B7", book(e).active_sheet).substr(0, 6), "Notes:");
  // The new summary sheet is appended at the end.
  EXPECT_EQ(book(e).sheets.back()->name, "Scenario Summary 2");
}

TEST(Scenarios, ReplaceKeepsThePlaceAndValuesFromCells) {
  Engine e;
  fill(e, {{"B2", "=1/0"}, {"B3", "x"}});
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "Best"}, {"changing", "B2,B3,B4"}}));
  ASSERT_TRUE(e.run_command("data.scenarioAdd", {{"name", "Other"}, {"changing", "B2"}, {"values", {1}}}));
  // Replacing by "best" keeps the first position and takes the new spelling. The nested array
  // value is stored as its JSON text.
  auto r = e.run_command("data.scenarioAdd", {{"name", "best"}, {"changing", "B2"}, {"values", {{1, 2}}}, {"replace", true}});
  ASSERT_TRUE(r) << r.error().text();
  auto listed = e.run_command("data.scenarioManager", {{"sheet", "*"}});
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["scenarios"][0]["name"], "best");
  EXPECT_EQ(compact((*listed)["scenarios"][0]["values"]), R"(["[1,2]"])");
  fill(e, {{"B2", "=1/0"}, {"B3", "x"}});
  auto cells = e.run_command("data.scenarioAdd", {{"name", "Now"}, {"changing", "B2:B4"}});
  ASSERT_TRUE(cells);
  // Without `values`, the values come from the cells: an error as its text, text as is, and an
  // empty cell as null.
  EXPECT_EQ(compact((*cells)["values"]), R"(["#DIV/0!","x",null])");
  EXPECT_EQ(error_of(e, "data.scenarioAdd", {{"name", "N"}, {"changing", "B2:B4"}, {"values", {1}}}),
            "invalid parameters for `data.scenarioAdd`: 1 values for 3 changing cells");
  // A1:A33 is 33 cells, one over the cap.
  EXPECT_EQ(error_of(e, "data.scenarioAdd", {{"name", "N"}, {"changing", "A1:A33"}}),
            "invalid parameters for `data.scenarioAdd`: too many cells (at most 32)");
  // A name that is only spaces trims to nothing and counts as missing.
  EXPECT_EQ(error_of(e, "data.scenarioAdd", {{"name", "  "}, {"changing", "B2"}}),
            "invalid parameters for `data.scenarioAdd`: missing `name`");
}

// ---- advanced filter ----

void sales_list(Engine& e) {
  // The list is A1:B5. The criteria rows are ORed: H2 asks Region East and I3 asks Sales >1000.
  fill(e, {{"A1", "Region"}, {"B1", "Sales"}, {"A2", "East"},  {"B2", 500},   {"A3", "West"}, {"B3", 1500},
           {"A4", "North"},  {"B4", 200},     {"A5", "east"},  {"B5", 900},   {"H1", "Region"}, {"I1", "Sales"},
           {"H2", "East"},   {"I3", ">1000"}});
}

TEST(AdvancedFilter, InPlaceHidesFailingRows) {
  Engine e;
  sales_list(e);
  auto r = e.run_command("data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:I3"}});
  ASSERT_TRUE(r) << r.error().text();
  // East 500, West 1500 and east 900 match, the last ignoring case. Only North, zero-based row 3,
  // is hidden.
  EXPECT_EQ(compact(*r), R"({"hiddenRows":1,"matched":3})");
  EXPECT_TRUE(sheet(e).row_hidden(3));
  EXPECT_FALSE(sheet(e).row_hidden(1));
  // Now only Region West is asked, so East and North are hidden and West shows.
  type(e, {{"H2", "West"}, {"I3", ""}});
  ASSERT_TRUE(e.run_command("data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:I2"}}));
  EXPECT_TRUE(sheet(e).row_hidden(1));
  EXPECT_FALSE(sheet(e).row_hidden(2));
  EXPECT_TRUE(sheet(e).row_hidden(3));
  // A row left visible gets no row record.
  EXPECT_TRUE(sheet(e).rows.find(2) == sheet(e).rows.end());
}

TEST(AdvancedFilter, CopyToWritesValuesAndFormats) {
  Engine e;
  sales_list(e);
  type(e, {{"B2", "=250*2"}});
  ASSERT_TRUE(e.run_command("home.bold", {{"range", "B2"}}));
  // Copying writes the header and the three matches into K1:L4.
  auto r = e.run_command("data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:I3"}, {"copyTo", "K1"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"matched":3,"range":"K1:L4"})");
  EXPECT_EQ(text(e, "K2"), "East");
  EXPECT_EQ(num(e, "L2"), 500);
  // Values are copied, not formulas: B2's =250*2 arrives as 500, and its bold format comes along.
  EXPECT_FALSE(has_formula(e, "L2"));
  const CellRef l2{1, 11};
  EXPECT_TRUE(book(e).styles.style(sheet(e).cells.get(l2.row, l2.col)->style).font.bold);
  EXPECT_EQ(text(e, "K4"), "east");
  EXPECT_EQ(error_of(e, "data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:I3"}, {"copyTo", "B3"}}),
            "The extract range can't overlap the list range.");
  // A reply from a command that succeeded is returned as a marked text. Unique East and east
  // collapse to one row, ignoring case.
  EXPECT_EQ(error_of(e, "data.advancedFilter", {{"range", "A1:A5"}, {"criteria", "H1:H2"}, {"copyTo", "K1"}, {"unique", true}}),
            "<succeeded: {\"matched\":1,\"range\":\"K1:K2\"}>");
  // The old extract in column K, rows 1 to 5, is cleared before writing.
  EXPECT_TRUE(at(e, "K3").is_empty()) << "the list-sized area is cleared first";
  EXPECT_EQ(num(e, "L2"), 500) << "outside the list-sized area";
}

TEST(AdvancedFilter, CriteriaTexts) {
  struct Case {
    const char* criterion;
    Value v;
    const char* shown;
    bool holds;
  } cases[] = {
      {"abc", Value::text("Abcdef"), "Abcdef", true}, {"abc", Value::text("xabc"), "xabc", false},
      {"=abc", Value::text("ABC"), "ABC", true},      {"=abc", Value::text("abcd"), "abcd", false},
      {"=a*c", Value::text("ac"), "ac", true},        {">100", Value::number(150), "150", true},
      {">100", Value::text("zzz"), "zzz", false},     {">m", Value::text("n"), "n", true},
      {">m", Value::number(5), "5", false},           {"<>100", Value(), "", true},
      {"<>100", Value::number(100), "100", false},    {"=", Value(), "", true},
      {"<>", Value(), "", false},                     {"<>", Value::text("a"), "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.criterion) + " vs " + c.shown);
    EXPECT_EQ(whatif::text_criterion_holds(c.criterion, c.v, c.shown, DateSystem::D1900), c.holds);
  }
}

TEST(AdvancedFilter, LabelsAndComputedCriteria) {
  Engine e;
  sales_list(e);
  type(e, {{"J1", "Nothing"}, {"J2", "x"}});
  // The unmatched label is reported in lowercase.
  EXPECT_EQ(error_of(e, "data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:J2"}}),
            "The criteria label `nothing` doesn't match a column of the list.");
  // A formula under a blank label is a computed criterion, written for the first data row. The
  // average is (500+1500+200+900)/4, which is 775, so 1500 and 900 match and two rows hide.
  type(e, {{"J1", ""}, {"J2", "=B2>AVERAGE($B$2:$B$5)"}, {"H2", ""}, {"I3", ""}});
  auto r = e.run_command("data.advancedFilter", {{"range", "A1:B5"}, {"criteria", "H1:J2"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"hiddenRows":2,"matched":2})");
}

// ---- consolidate ----

TEST(Consolidate, ByLabelsMergesLabelsIgnoringCase) {
  Engine e;
  // Labels are trimmed and merged ignoring case, keeping the first spelling. The row with a blank
  // label (E3's 99) is left out.
  fill(e, {{"A1", "Fruit"}, {"B1", "Q1"}, {"A2", "Apples"}, {"B2", 3}, {"A3", "Pears"}, {"B3", 4},
           {"D1", "Fruit"}, {"E1", "Q1"}, {"D2", "apples "}, {"E2", 10}, {"D3", ""}, {"E3", 99}});
  auto r = e.run_command("data.consolidate", {{"sources", {"A1:B3", "D1:E3"}}, {"destination", "G1"},
                                              {"topRow", true}, {"leftColumn", true}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"columns":1,"range":"G1:H3","rows":2})");
  EXPECT_EQ(text(e, "G2"), "Apples");
  // Apples sums to 3+10, which is 13.
  EXPECT_EQ(num(e, "H2"), 13);
  EXPECT_EQ(text(e, "G3"), "Pears");
  EXPECT_EQ(text(e, "H1"), "Q1");
  // The corner above the labels stays empty.
  EXPECT_TRUE(at(e, "G1").is_empty());
}

TEST(Consolidate, ByPositionAndFunctions) {
  Engine e;
  fill(e, {{"A1", 1}, {"B1", 2}, {"A2", "t"}, {"D1", 10}, {"E1", 20}, {"F1", 30}});
  // A source list may be one text split by ';'. Sources align at their top-left corner, so the
  // block is 3 columns by 2 rows.
  auto r = e.run_command("data.consolidate", {{"sources", "A1:B2;D1:F1"}, {"destination", "H1"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"columns":3,"range":"H1:J2","rows":2})");
  // H1 is 1+10, which is 11. H2 sums only the text "t", giving 0, and I2 has no source cell at
  // all.
  EXPECT_EQ(num(e, "H1"), 11);
  EXPECT_EQ(num(e, "J1"), 30);
  EXPECT_EQ(num(e, "H2"), 0);
  EXPECT_TRUE(at(e, "I2").is_empty());
  ASSERT_TRUE(e.run_command("data.consolidate", {{"sources", {"A1:B2"}}, {"destination", "H5"}, {"function", "average"}}));
  // Averaging no numbers gives #DIV/0!, while countnums gives 0.
  EXPECT_EQ(at(e, "H6").as_error(), CellError::Div0);
  ASSERT_TRUE(e.run_command("data.consolidate", {{"sources", {"A1:B2"}}, {"destination", "H8"}, {"function", "countnums"}}));
  EXPECT_EQ(num(e, "H9"), 0);
  // Function names are case-sensitive.
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", {"A1:B2"}}, {"function", "Sum"}}),
            "invalid parameters for `data.consolidate`: unknown function `Sum`");
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", json::array()}}),
            "invalid parameters for `data.consolidate`: give at least one source range in `sources`");
  // The destination is in the last row, so labels plus data can't fit below it.
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", {"A1:B2"}}, {"destination", "A1048576"}, {"topRow", true}}),
            "The consolidated data doesn't fit below and right of the destination.");
  // A tall source and a wide one would make a block far larger than the sources themselves.
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", {"A1:A1000000", "A1:P1"}}, {"destination", "Z1"}}),
            "invalid parameters for `data.consolidate`: the consolidated block is too large (10000000 cells max)");
  json many = json::array();
  for (int i = 0; i < 256; ++i) many.push_back("A1");
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", many}}),
            "invalid parameters for `data.consolidate`: too many sources (255 max)");
  // Source size is refused before the destination is considered.
  EXPECT_EQ(error_of(e, "data.consolidate", {{"sources", {"A1:E1000001"}}}),
            "invalid parameters for `data.consolidate`: the sources are too large");
}

// ---- forecast sheet ----

void monthly_history(Engine& e) {
  // 24 months from January 2020, typed as ISO dates in A2:A25, with values 100+3i+2*(i%12): i=0
  // gives 100 and i=13 gives 141.
  e.new_workbook();
  type(e, {{"A1", "Month"}, {"B1", "Sales"}});
  for (int i = 0; i < 24; ++i) {
    const std::string row = std::to_string(i + 2);
    const std::string date = fmt::format("{}-{:02}-01", 2020 + i / 12, i % 12 + 1);
    type(e, {{("A" + row).c_str(), date}});
    auto r = e.run_command("cell.set", {{"cell", "B" + row}, {"input", 100 + i * 3 + (i % 12) * 2}});
    ASSERT_TRUE(r);
  }
}

TEST(ForecastSheet, DefaultRunOverMonthlyHistory) {
  Engine e;
  monthly_history(e);
  // The reply reports 24 history rows, 8 forecast periods, one chart and one table.
  auto r = e.run_command("data.forecastSheet", {{"timeline", "A1:A25"}, {"values", "B1:B25"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(compact(*r), R"({"chart":1,"fitted":24,"history":24,"periods":8,"sheet":"Sheet2","table":"Table1"})");
  const size_t s = 0;  // inserted before the active sheet
  EXPECT_EQ(book(e).active_sheet, 0u);
  EXPECT_EQ(sheet(e, s).name, "Sheet2");
  EXPECT_EQ(text(e, "A1", s), "Month");
  EXPECT_EQ(text(e, "C1", s), "Forecast(Sales)");
  EXPECT_EQ(text(e, "E1", s), "Upper Confidence Bound(Sales)");
  // The last history row seeds the forecast and bound columns with the actual value, so the lines
  // join.
  EXPECT_EQ(formula(e, "C25", s), "=B25");
  EXPECT_EQ(formula(e, "D25", s), "=C25");
  EXPECT_EQ(formula(e, "C26", s), "=FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,1,1)");
  // The forecast rows are 26 to 33, which is 8 periods. Row 34 is left empty.
  EXPECT_TRUE(has_formula(e, "C33", s));
  EXPECT_FALSE(has_formula(e, "C34", s));
  EXPECT_TRUE(num(e, "C26", s) > 0);
  ASSERT_EQ(sheet(e, s).tables.size(), 1u);
  EXPECT_EQ(sheet(e, s).tables[0].range.fmt_a1(), "A1:E33");
  EXPECT_EQ(sheet(e, s).tables[0].name, "Table1");
  ASSERT_EQ(sheet(e, s).charts.size(), 1u);
  EXPECT_EQ(sheet(e, s).charts[0].anchor.cell.fmt_a1(), "G2");
  EXPECT_EQ(sheet(e, s).charts[0].series.size(), 4u);
  // Series 1 is the forecast column C.
  EXPECT_EQ(*sheet(e, s).charts[0].series[1].name, "Sheet2!$C$1");
  EXPECT_EQ(sheet(e, s).charts[0].series[1].values, "Sheet2!$C$2:$C$33");
}

TEST(ForecastSheet, OptionsAndRefusals) {
  Engine e;
  monthly_history(e);
  // The forecast starts at A22, so only rows 2 to 21 are fitted. 2.2 periods round up to 3.
  auto stats = e.run_command("data.forecastSheet", {{"timeline", "A1:A25"}, {"values", "B1:B25"}, {"statistics", true},
                                                    {"forecastStart", "2021-09-01"}, {"periods", 2.2}});
  ASSERT_TRUE(stats) << stats.error().text();
  EXPECT_EQ((*stats)["fitted"], 20);
  EXPECT_EQ((*stats)["periods"], 3);
  EXPECT_EQ(text(e, "G1"), "Statistic");
  EXPECT_EQ(formula(e, "C21"), "=B21");
  EXPECT_EQ(formula(e, "C22"), "=FORECAST.ETS(A22,$B$2:$B$21,$A$2:$A$21,1,1)");
  // The statistics table in column G pushes the chart to J2.
  EXPECT_EQ(sheet(e).charts[0].anchor.cell.fmt_a1(), "J2");
  // The history sheet is now index 1, since the forecast sheet was inserted before it.
  e.run_command("edit.selectSheet", {{"sheet", 1}});
  struct Case {
    json params;
    const char* text;
  } cases[] = {
      {{{"timeline", "A1:A25"}}, "invalid parameters for `data.forecastSheet`: give both `timeline` and `values`, or neither"},
      {{{"range", "A1:B25"}, {"seasonality", 2.5}},
       "invalid parameters for `data.forecastSheet`: `seasonality` is \"auto\", 0 (none) or a season length from 2 to 8,760"},
      {{{"range", "A1:B25"}, {"confidence", 100}},
       "invalid parameters for `data.forecastSheet`: `confidence` is between 0 and 1 (or 0 and 100%)"},
      {{{"range", "A1:B25"}, {"chart", "Pie"}}, "invalid parameters for `data.forecastSheet`: `chart` is line or column, not `pie`"},
      {{{"range", "A1:A25"}}, "Select a timeline column and a values column for the forecast."},
      {{{"range", "A1:B25"}, {"end", "2021-12-01"}}, "The forecast end must be after the last point of the timeline."},
      {{{"range", "A1:B25"}, {"periods", 0.5}},
       "invalid parameters for `data.forecastSheet`: `periods` is from 1 to 10000 for 24 rows of history"},
      {{{"range", "A1:B25"}, {"forecastStart", "2020-02-01"}},
       "The forecast start needs at least two values before it to fit the forecast."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(error_of(e, "data.forecastSheet", c.params), c.text);
  }
}

}  // namespace
}  // namespace tabryn
