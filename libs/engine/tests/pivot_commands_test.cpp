// The pivot commands through the engine: creating a PivotTable and a PivotChart, rearranging fields,
// value settings, filters and sorts, layout options, refreshing, new sources and deletion, with the
// refusals users see.
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/jsonfmt/value_text.h"
#include "command_replies.h"

namespace tabryn {
namespace {

using nlohmann::json;
using command_replies::compact;
using command_replies::error_of;
using command_replies::ok;

// Dereferences the active document, so the engine must already hold a workbook.
const Workbook& book(const Engine& e) { return *e.active_document()->book; }
void type(Engine& e, const char* cell, const json& input) {
  // Types through the `cell.set` command. A failure stops only this helper, since a gtest
  // assertion returns from the function it sits in, and the calling test carries on.
  auto r = e.run_command("cell.set", {{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << cell << ": " << r.error().text();
}
// The text of a cell of sheet `s` ("" for an empty one).
std::string at(const Engine& e, size_t s, const char* a1) {
  // The address is dereferenced unchecked, so callers must pass a valid A1 reference.
  const CellRef c = *CellRef::parse(a1);
  const Value v = book(e).sheets[s]->cell_value(c.row, c.col);
  return v.is_empty() ? "" : v.display_text();
}
// Region, Product, Sales over Sheet1!A1:C5.
void sales(Engine& e) {
  e.new_workbook();
  const char* rows[5][3] = {{"Region", "Product", "Sales"}, {"East", "Apples", "10"}, {"West", "Pears", "20"},
                            {"East", "Pears", "5"}, {"North", "Apples", "7"}};
  const char* cols = "ABC";
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Builds names such as "C2" from the column letter and the one-based row.
      const std::string cell = std::string(1, cols[c]) + std::to_string(r + 1);
      // Sales figures below the header go in as numbers so the pivot can sum them; everything else
      // goes in as text.
      if (c == 2 && r > 0) {
        type(e, cell.c_str(), std::stod(rows[r][c]));
      } else {
        type(e, cell.c_str(), rows[r][c]);
      }
    }
  }
}
// The starting state for most tests: the sales data with a PivotTable summing Sales by Region.
void region_pivot(Engine& e) {
  sales(e);
  ok(e, "insert.pivotTable", {{"source", "A1:C5"}, {"rows", {"Region"}}, {"values", {"Sales"}}});
}

TEST(PivotCommands, CreatesChartsRearrangesAndRefreshes) {
  Engine e;
  sales(e);
  // The report goes on a new sheet, Sheet2, at A3. That sheet is placed before Sheet1 and made
  // active. A3:B7 holds the header, three regions and the grand total.
  EXPECT_EQ(ok(e, "insert.pivotTable", {{"source", "A1:C5"}, {"rows", {"Region"}}, {"values", {"Sales"}}}),
            R"({"anchor":"A3","fields":["Region","Product","Sales"],"id":1,"name":"PivotTable1","range":"A3:B7",)"
            R"("sheet":"Sheet2","source":"Sheet1!$A$1:$C$5"})");
  ASSERT_EQ(book(e).sheets.size(), 2u);
  EXPECT_EQ(book(e).sheets[0]->name, "Sheet2");
  EXPECT_EQ(book(e).active_sheet, 0u);
  // Regions come out in alphabetical order. East is 10 + 5 = 15, and the grand total is 10 + 20 +
  // 5 + 7 = 42.
  const char* expected[5][2] = {{"Row Labels", "Sum of Sales"}, {"East", "15"}, {"North", "7"}, {"West", "20"},
                                {"Grand Total", "42"}};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 2; ++c) {
      // The column letter comes from 'A' plus the index, and the row from r + 3, because the
      // report starts on row 3.
      const std::string cell = std::string(1, char('A' + c)) + std::to_string(r + 3);
      EXPECT_EQ(at(e, 0, cell.c_str()), expected[r][c]) << cell;
    }
  }

  // With no parameters, the chart binds to the PivotTable on the active sheet.
  EXPECT_EQ(ok(e, "insert.pivotChart"), R"({"chart":1,"pivot":"PivotTable1","series":1})");
  {
    const Chart& c = book(e).sheets[0]->charts.at(0);
    EXPECT_EQ(c.title, "Total");
    // CellRef{2, 3} is D3, to the right of the A3:B7 report.
    EXPECT_EQ(c.anchor.cell, (CellRef{2, 3}));
    ASSERT_EQ(c.series.size(), 1u);
    // The series covers rows 4 to 6 only, the three region items, and leaves out the header and
    // the grand total.
    EXPECT_EQ(c.series[0].categories, "Sheet2!$A$4:$A$6");
    EXPECT_EQ(c.series[0].values, "Sheet2!$B$4:$B$6");
  }

  // C3 lies inside the wider report that a column field will need.
  type(e, "C3", "x");
  EXPECT_EQ(error_of(e, "pivot.addField", {{"field", "Product"}, {"area", "columns"}}),
            "There's already data in Sheet2!C3. Do you want to replace it? (Run again with replace: true to "
            "overwrite.)");
  // With `replace`, the report grows to A3:D8: one more header row, plus columns for Apples, Pears
  // and Grand Total.
  EXPECT_EQ(ok(e, "pivot.addField", {{"field", "Product"}, {"area", "columns"}, {"replace", true}}),
            R"({"area":"columns","field":"Product","range":"A3:D8"})");
  EXPECT_EQ(at(e, 0, "A3"), "Sum of Sales");
  EXPECT_EQ(at(e, 0, "B3"), "Column Labels");
  EXPECT_EQ(at(e, 0, "A4"), "Row Labels");
  EXPECT_EQ(at(e, 0, "B4"), "Apples");
  EXPECT_EQ(at(e, 0, "C4"), "Pears");
  EXPECT_EQ(at(e, 0, "D4"), "Grand Total");
  {
    // A column field splits the chart into one series per column item, each name stored as quoted
    // formula text.
    const Chart& c = book(e).sheets[0]->charts.at(0);
    ASSERT_EQ(c.series.size(), 2u);
    EXPECT_EQ(c.series[0].name, "\"Apples\"");
    EXPECT_EQ(c.series[1].name, "\"Pears\"");
  }

  // Without an index, the first value field changes, and its caption follows the new function.
  EXPECT_EQ(ok(e, "pivot.valueSettings", {{"func", "avg"}}), R"({"name":"Average of Sales","range":"A3:D8"})");
  EXPECT_EQ(at(e, 0, "A5"), "East");
  // D5 is East's row total, the average of 10 and 5; D8 is the overall average, 42 / 4.
  EXPECT_EQ(at(e, 0, "D5"), "7.5");
  EXPECT_EQ(at(e, 0, "D8"), "10.5");
  EXPECT_EQ(ok(e, "data.refreshAll"), R"({"errors":[],"refreshed":1})");
}

TEST(PivotCommands, Refusals) {
  Engine e;
  region_pivot(e);
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // Area, order and layout words are lowercased before matching but not trimmed, as the echoed
  // `rowz` and ` rows` show. `pivot` values that match no PivotTable are echoed as given, 7.0 and
  // -1 included. Field names clash regardless of case. The subtotals refusal carries the
  // `pivot.layout` prefix.
  const Case cases[] = {
      {"pivot.filter", R"({"field":"Region","selected":[]})", "You must select at least one item."},
      {"pivot.filter", R"({"field":"Region","selected":true})",
       "invalid parameters for `pivot.filter`: `selected` is a list of item labels or null"},
      {"pivot.filter", R"({"field":"Nope","selected":"x"})",
       "invalid parameters for `pivot.filter`: no field `Nope` in the source data"},
      {"pivot.refresh", R"({"pivot":"Other"})", "invalid parameters for `pivot`: no PivotTable `Other`"},
      {"pivot.refresh", R"({"pivot":7.0})", "invalid parameters for `pivot`: no PivotTable `7.0`"},
      {"pivot.refresh", R"({"pivot":-1})", "invalid parameters for `pivot`: no PivotTable `-1`"},
      {"pivot.addField", R"({"field":"Region","area":" rows"})",
       "invalid parameters for `pivot.addField`: unknown area ` rows` (rows|columns|values|filters)"},
      {"pivot.addField", R"({"field":"Region","area":"ROWZ"})",
       "invalid parameters for `pivot.addField`: unknown area `rowz` (rows|columns|values|filters)"},
      {"pivot.addField", R"({"field":"Region"})",
       "invalid parameters for `pivot.addField`: missing `area` (rows|columns|values|filters)"},
      {"pivot.addField", R"({"field":"Sales","area":"values","func":"median"})",
       "invalid parameters for `pivot.addField`: unknown function `median`"},
      {"pivot.addField", R"({"field":"Sales","area":"values","name":"region"})", "PivotTable field name already exists."},
      {"pivot.moveField", R"({"field":"Product","from":"rows","to":"columns"})",
       "invalid parameters for `pivot.moveField`: `Product` isn't in the rows area"},
      {"pivot.removeField", R"({"field":"Product"})",
       "invalid parameters for `pivot.removeField`: `Product` isn't in the PivotTable"},
      {"pivot.sort", R"({"field":"Region","order":"UP"})",
       "invalid parameters for `pivot.sort`: unknown order `up` (asc|desc|none)"},
      {"pivot.sort", R"({"field":"Sales"})",
       "invalid parameters for `pivot.sort`: `Sales` isn't in the rows or columns area"},
      {"pivot.valueSettings", R"({"showAs":"percent_of_column_total"})",
       "invalid parameters for `pivot.valueSettings`: unknown showAs `percent_of_column_total`"},
      {"pivot.valueSettings", R"({"index":3})",
       "invalid parameters for `pivot.valueSettings`: no value field at that index"},
      {"pivot.valueSettings", R"({"name":"   "})", "The name isn't valid."},
      {"pivot.layout", R"({"layout":"Grid"})",
       "invalid parameters for `pivot.layout`: unknown layout `grid` (compact|outline|tabular)"},
      {"pivot.subtotals", R"({"mode":"middle"})",
       "invalid parameters for `pivot.layout`: unknown subtotals `middle` (top|bottom|none)"},
      {"pivot.grandTotals", R"({"mode":"both"})",
       "invalid parameters for `pivot.grandTotals`: unknown mode `both` (off|on|rows|columns)"},
      {"insert.pivotTable", R"({"source":"Sheet1!A1:C5","name":"pivottable1"})",
       "A PivotTable with that name already exists."},
      {"insert.pivotTable", R"({"source":"Sheet1!A1:C5","destination":"Sheet9!H3"})",
       "invalid parameters for `insert.pivotTable`: no sheet named `Sheet9`"},
      {"insert.pivotTable", R"({"source":"Sheet1!A1:C5","destination":"H3x"})",
       "invalid parameters for `insert.pivotTable`: not a cell: `H3x`"},
      {"insert.pivotTable", R"({"source":"Sheet1!A1:C5","rows":[3]})",
       "invalid parameters for `insert.pivotTable`: fields are names or {field, func?, name?}"},
      {"insert.pivotTable", R"({"source":"Sheet1!A1:C5","rows":[{"name":"x"}]})",
       "invalid parameters for `insert.pivotTable`: a field object needs `field`"},
      {"table.summarizePivot", R"({"table":"Nope"})",
       "command `table.summarizePivot` is not available right now: select a cell in a table"},
  };
  // The sheet count before the refusals is compared afterwards, showing none of them inserted a
  // sheet.
  const size_t sheets = book(e).sheets.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params);
    EXPECT_EQ(error_of(e, c.id, json::parse(c.params)), c.error);
  }
  EXPECT_EQ(book(e).sheets.size(), sheets);

  // No PivotTable on the active sheet: the refusal names the parameter to pass.
  ok(e, "sheet.activate", {{"sheet", "Sheet1"}});
  // Sheet1 holds no PivotTable, so with nothing passed the command has no target.
  EXPECT_EQ(error_of(e, "pivot.refresh"),
            "command `pivot` is not available right now: select a cell in a PivotTable (or pass `pivot`)");
  // A PivotTable on another sheet can be named in any case; the reply counts the four source
  // records.
  EXPECT_EQ(ok(e, "pivot.refresh", {{"pivot", "pivottable1"}}), R"({"range":"A3:B7","records":4})");
}

TEST(PivotCommands, FieldsMoveBetweenAreasKeepingSettings) {
  Engine e;
  region_pivot(e);
  // Only East and West stay as items.
  ok(e, "pivot.filter", {{"field", "Region"}, {"selected", {"East", "West"}}});
  EXPECT_EQ(at(e, 0, "A4"), "East");
  EXPECT_EQ(at(e, 0, "A5"), "West");
  // "z-a" is taken as descending, which puts West first.
  ok(e, "pivot.sort", {{"field", "Region"}, {"order", "z-a"}});
  EXPECT_EQ(at(e, 0, "A4"), "West");
  // Moving to columns keeps the sort and the item selection.
  EXPECT_EQ(ok(e, "pivot.moveField", {{"field", "region"}, {"from", "rows"}, {"to", "columns"}}),
            R"({"field":"Region","range":"A3:D5","to":"columns"})");
  // The moved field keeps its descending sort on the columns side, and its selection remains in
  // the filters list.
  const PivotTable& p = book(e).sheets[0]->pivots.at(0);
  ASSERT_EQ(p.columns.size(), 1u);
  EXPECT_EQ(p.columns[0].sort, PivotSort::Desc);
  ASSERT_EQ(p.filters.size(), 1u);
  EXPECT_EQ(p.filters[0].selected, (std::vector<std::string>{"East", "West"}));
  // The value placeholder moves to rows.
  ok(e, "pivot.addField", {{"field", "Sales"}, {"area", "values"}, {"func", "count"}});
  // The escaped bytes spell the placeholder's name, which the reply returns as `Σ Values`. Moving
  // it to rows sets values_on_rows.
  EXPECT_EQ(ok(e, "pivot.moveField", {{"field", "\xCE\xA3 Values"}, {"from", "columns"}, {"to", "rows"}}),
            R"({"field":"Σ Values","range":"A3:D6","to":"rows"})");
  EXPECT_TRUE(book(e).sheets[0]->pivots.at(0).values_on_rows);
  // A value field is removed by its caption, leaving only Sum of Sales.
  EXPECT_EQ(ok(e, "pivot.removeField", {{"field", "Count of Sales"}, {"area", "values"}}), R"({"range":"A3:D5"})");
  EXPECT_EQ(book(e).sheets[0]->pivots.at(0).values.size(), 1u);
}

TEST(PivotCommands, ChangeSourceDropsMissingFieldsAndDeleteClears) {
  Engine e;
  region_pivot(e);
  ok(e, "pivot.addField", {{"field", "Product"}, {"area", "filters"}});
  // Sales is missing from A1:B5, so its value field is dropped and listed. The Product filter puts
  // a filter row above the report, so the report starts at A1.
  EXPECT_EQ(ok(e, "pivot.changeSource", {{"source", "Sheet1!A1:B5"}}),
            R"({"dropped":["Sales"],"range":"A1:B7","source":"Sheet1!A1:B5"})");
  // Layout and subtotals are set in one call, and upper-case words are accepted.
  ok(e, "pivot.layout", {{"layout", "TABULAR"}, {"subtotals", "top"}});
  const PivotTable& p = book(e).sheets[0]->pivots.at(0);
  EXPECT_EQ(p.layout, PivotLayout::Tabular);
  EXPECT_TRUE(p.subtotals_top);
  ok(e, "pivot.grandTotals", {{"mode", "Columns"}});
  // Mode `Columns` leaves grand_totals_rows off.
  EXPECT_FALSE(book(e).sheets[0]->pivots.at(0).grand_totals_rows);
  // Deleting replies with an empty object, removes the PivotTable and clears its cells.
  EXPECT_EQ(ok(e, "pivot.delete"), "{}");
  EXPECT_TRUE(book(e).sheets[0]->pivots.empty());
  EXPECT_EQ(at(e, 0, "A3"), "");
  // With no PivotTable left, nothing is refreshed.
  EXPECT_EQ(ok(e, "data.refreshAll"), R"({"errors":[],"refreshed":0})");
}

TEST(PivotCommands, DeleteAndChangeSourceNeverGuessAmongSeveral) {
  Engine e;
  region_pivot(e);
  // A second PivotTable goes at H3; `rows` may be a single name instead of a list.
  ok(e, "insert.pivotTable", {{"source", "Sheet1!A1:C5"}, {"destination", "H3"}, {"rows", "Product"}});
  // Moves the selection away from both reports, so no PivotTable is selected.
  ok(e, "edit.goTo", {{"reference", "Z100"}});
  const std::string refusal =
      "command `pivot` is not available right now: select a cell in a PivotTable (or pass `pivot`)";
  // Delete and change-source refuse to pick one of two PivotTables by themselves.
  EXPECT_EQ(error_of(e, "pivot.delete"), refusal);
  EXPECT_EQ(error_of(e, "pivot.changeSource", {{"source", "Sheet1!A1:B5"}}), refusal);
  // Every other command falls back on the last PivotTable of the sheet.
  EXPECT_EQ(ok(e, "pivot.refresh"), R"({"range":"H3:H6","records":4})");
  // The numeric `pivot` value 2 selects a PivotTable by id; the first one inserted replied with id
  // 1.
  EXPECT_EQ(ok(e, "pivot.delete", {{"pivot", 2}}), "{}");
}

TEST(PivotCommands, GroupCollapseAndDescriptions) {
  Engine e;
  region_pivot(e);
  // Date grouping on a text field is refused with a user message, while an unknown grouping word
  // fails as a parameter.
  EXPECT_EQ(error_of(e, "pivot.group", {{"field", "Region"}, {"by", "years"}}), "Cannot group that selection.");
  EXPECT_EQ(error_of(e, "pivot.group", {{"field", "Region"}, {"by", "week"}}),
            "invalid parameters for `pivot.group`: unknown grouping `week` (years|quarters|months|days|none)");
  EXPECT_EQ(error_of(e, "pivot.group", {{"field", "Sales"}, {"by", "years"}}),
            "invalid parameters for `pivot.group`: `Sales` isn't in the rows or columns area");
  // `none` is accepted on a text row field.
  EXPECT_EQ(ok(e, "pivot.group", {{"field", "Region"}, {"by", "none"}}), R"({"range":"A3:B7"})");
  // Collapsing every item lists the labels in item order, each once.
  EXPECT_EQ(ok(e, "pivot.collapse", {{"field", "region"}}), R"({"collapsed":["East","North","West"],"range":"A3:B7"})");
  // Items match in any case, and unknown ones such as "Nowhere" are ignored. Expanding North
  // leaves East and West collapsed.
  EXPECT_EQ(ok(e, "pivot.collapse", {{"field", "Region"}, {"items", {"north", "Nowhere"}}, {"collapse", false}}),
            R"({"collapsed":["East","West"],"range":"A3:B7"})");

  // The description is JSON with sorted keys, so the test looks for fixed substrings.
  const std::string fields = ok(e, "pivot.fields");
  EXPECT_NE(fields.find(R"("fields":[{"areas":["rows"],"date":false,"name":"Region","numeric":false,)"
                        R"("samples":["East","North","West"]})"),
            std::string::npos)
      << fields;
  EXPECT_NE(fields.find(R"("records":4)"), std::string::npos) << fields;
  EXPECT_NE(fields.find(R"("subtotals":"top")"), std::string::npos) << fields;
  const std::string listed = ok(e, "pivot.list");
  // Only the first 24 characters are compared: the keys start with anchor, then a key beginning
  // "calcula".
  EXPECT_EQ(listed.substr(0, 24), R"([{"anchor":"A3","calcula)");
  // Reading commands leave no undo step.
  const size_t undo = e.active_document()->undo.size();
  // `pivot.fieldList` must leave the undo stack as it was.
  ok(e, "pivot.fieldList");
  EXPECT_EQ(e.active_document()->undo.size(), undo);
}

TEST(PivotCommands, CalculatedFields) {
  Engine e;
  region_pivot(e);
  // `formula` is checked before the PivotTable is looked up, so the unknown `pivot` goes
  // unreported.
  EXPECT_EQ(error_of(e, "pivot.calculatedField", {{"name", "Tax"}, {"pivot", "nope"}}),
            "invalid parameters for `pivot.calculatedField`: missing `formula`");
  // Name and formula are trimmed, and the formula keeps its "=". The field joins the values as Sum
  // of Tax in a third column.
  EXPECT_EQ(ok(e, "pivot.calculatedField", {{"name", " Tax "}, {"formula", " Sales*0.1 "}}),
            R"({"calculatedFields":[{"formula":"=Sales*0.1","name":"Tax"}],"formula":"=Sales*0.1","name":"Tax",)"
            R"("range":"A3:C7"})");
  EXPECT_EQ(at(e, 0, "C3"), "Sum of Tax");
  // C7 is the grand total, 42 × 0.1.
  EXPECT_EQ(at(e, 0, "C7"), "4.2");
  // A change keeps the stored name and adds no second value field.
  ok(e, "pivot.calculatedField", {{"name", "tax"}, {"formula", "=Sales*0.2"}});
  // The lower-case name finds the existing field, so there are still two value fields, and the
  // total becomes 42 × 0.2 = 8.4.
  EXPECT_EQ(book(e).sheets[0]->pivots.at(0).values.size(), 2u);
  EXPECT_EQ(at(e, 0, "C7"), "8.4");
  struct Case {
    const char* params;
    const char* error;
  };
  // The refusals cover a name already used by a source field (in any case), a blank name, an
  // unknown field, a formula naming its own field, a blank formula, and deleting a field that
  // doesn't exist.
  const Case cases[] = {
      {R"({"name":"sales","formula":"=1"})", "PivotTable field name already exists."},
      {R"({"name":"   ","formula":"=1"})",
       "invalid parameters for `pivot.calculatedField`: `name` must be 1 to 255 characters"},
      {R"({"name":"Bad","formula":"=Nope*2"})",
       "invalid parameters for `pivot.calculatedField`: There's no field named 'Nope'."},
      {R"({"name":"Tax","formula":"=Tax+1"})",
       "invalid parameters for `pivot.calculatedField`: `Tax` refers to itself through its formula"},
      {R"({"name":"Empty","formula":"  "})", "invalid parameters for `pivot.calculatedField`: The formula is empty."},
      {R"({"name":"Gone","delete":true})", "invalid parameters for `pivot.calculatedField`: no calculated field `Gone`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(error_of(e, "pivot.calculatedField", json::parse(c.params)), c.error);
  }
  // None of the refusals changed the stored formula.
  EXPECT_EQ(book(e).sheets[0]->pivots.at(0).calculated_fields.at(0).formula, "=Sales*0.2");
  // Deletion matches in any case, replies with the stored name and drops the value column,
  // shrinking the report to A3:B7.
  EXPECT_EQ(ok(e, "pivot.calculatedField", {{"name", "TAX"}, {"delete", true}}),
            R"({"deleted":true,"name":"Tax","range":"A3:B7"})");
  // Without a name the front end is asked for the dialog.
  e.ui_requests.clear();
  // The reply is JSON null, and a single dialog request is queued, prefilled with the next free
  // name and a placeholder formula.
  EXPECT_EQ(ok(e, "pivot.calculatedField"), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, "pivotCalculatedField");
  EXPECT_EQ(compact(e.ui_requests[0].params), R"({"formula":"= 0","name":"Field1","pivot":"PivotTable1"})");
}

TEST(PivotCommands, RecommendedPivotTables) {
  Engine e;
  sales(e);
  const std::string listed = ok(e, "insert.recommendedPivotTables", {{"source", "A1:C5"}});
  EXPECT_EQ(listed,
            R"({"source":"Sheet1!$A$1:$C$5","suggestions":[)"
            R"({"columns":[],"index":0,"rows":["Region"],"title":"Sum of Sales by Region","values":[{"field":"Sales","func":"sum"}]},)"
            R"({"columns":["Product"],"index":1,"rows":["Region"],"title":"Sum of Sales by Region and Product",)"
            R"("values":[{"field":"Sales","func":"sum"}]},)"
            R"({"columns":[],"index":2,"rows":["Region"],"title":"Count of Region by Region","values":[{"field":"Region","func":"count"}]},)"
            R"({"columns":[],"index":3,"rows":["Product"],"title":"Average of Sales by Product",)"
            R"("values":[{"field":"Sales","func":"average"}]}]})");
  // `apply` must name one of the listed indexes.
  EXPECT_EQ(error_of(e, "insert.recommendedPivotTables", {{"source", "A1:C5"}, {"apply", 9}}),
            "invalid parameters for `insert.recommendedPivotTables`: no suggestion with that index");
  const size_t undo = e.active_document()->undo.size();
  // Applying index 3 builds Average of Sales by Product; B3 holds its value caption.
  const std::string made = ok(e, "insert.recommendedPivotTables", {{"source", "A1:C5"}, {"apply", 3}});
  EXPECT_NE(made.find(R"("suggestion":{"columns":[],"index":3,)"), std::string::npos) << made;
  EXPECT_EQ(at(e, 0, "B3"), "Average of Sales");
  // One command, one undo step.
  EXPECT_EQ(e.active_document()->undo.size(), undo + 1);
}

// Builds a PivotField with only its source column set.
PivotField field(const char* name) {
  PivotField f;
  f.source_col = name;
  return f;
}
PivotValue value(const char* col, const char* caption) {
  PivotValue v;
  v.source_col = col;
  v.name = caption;
  return v;
}

TEST(PivotFields, CaptionsAndPlaceholderPosition) {
  PivotTable p;
  // Captions clash regardless of case, so with "Sum of Sales" and "sum of sales2" taken, the next
  // free one is "Sum of Sales3".
  p.values = {value("Sales", "Sum of Sales"),
              value("Sales", "sum of sales2")};
  EXPECT_EQ(pivot::unique_value_caption(p.values, "Sum of Sales"), "Sum of Sales3");
  // With a third argument of 0, the requested caption comes back unchanged.
  EXPECT_EQ(pivot::unique_value_caption(p.values, "Sum of Sales", 0), "Sum of Sales");
  // Default captions use each function's own display word, such as "Count Numbers" and "StdDevp".
  EXPECT_EQ(pivot::default_value_caption(PivotFunc::CountNumbers, "Units"), "Count Numbers of Units");
  EXPECT_EQ(pivot::default_value_caption(PivotFunc::StdDevP, "Units"), "StdDevp of Units");

  PivotTable q;
  // Rows A and B with the values placeholder at 1, between them.
  q.rows = {field("A"), field("B")};
  q.values_on_rows = true;
  q.values_position = 1;
  // C goes in at 0, ahead of the placeholder, so the placeholder shifts to 2.
  pivot::insert_axis_field(q, true, field("C"), 0);
  EXPECT_EQ(q.values_position, 2u);
  pivot::insert_axis_field(q, true, field("D"), 2);  // at the placeholder: before it
  EXPECT_EQ(q.values_position, 3u);
  // Names match in any case. Removing A, which sits before the placeholder, moves the placeholder
  // back to 2.
  pivot::take_axis_field(q, "a");
  EXPECT_EQ(q.values_position, 2u);
  // Trace: after the inserts the rows are C, A, D, B with the placeholder at 3. Removing a leaves
  // C, D, B at 2, and removing B leaves C, D at 2. Removing D leaves only C, with the placeholder
  // past it.
  pivot::take_axis_field(q, "B");
  pivot::take_axis_field(q, "D");
  EXPECT_EQ(q.values_position, std::nullopt);  // past the last field: after it
}

}  // namespace
}  // namespace tabryn
