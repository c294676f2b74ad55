// The insert commands for tables and charts: their rows, table creation, options, totals row, rename
// and conversion, charts built from a block, their recommendations, properties and orientation.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/chart_series.h"
#include "tabryn/engine/ops/table_ops.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"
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

// Starts a new workbook and then types the entries into it, so each scenario begins without
// earlier tables, charts or defined names. That is why the next table created after a call is
// named Table1 again.
void fresh(Engine& e, std::initializer_list<std::pair<const char*, json>> entries) {
  e.new_workbook();
  type(e, entries);
}
// Reads a cell the way the assertions compare it. A formula cell gives "=" plus its text, so a
// totals cell reads as "=SUBTOTAL(109,Table1[Qty])" and not as its result. Other cells give their
// display text, and an empty cell gives "".
std::string shown(const Engine& e, const char* a1, size_t s = 0) {
  // The parse result is dereferenced directly, so callers must pass valid A1 text such as "B4".
  const CellRef c = *CellRef::parse(a1);
  const Cell* cell = sheet(e, s).cells.get(c.row, c.col);
  if (cell && cell->formula) return "=" + cell->formula->text;
  const Value v = sheet(e, s).cell_value(c.row, c.col);
  if (v.is_empty()) return "";
  return v.display_text();
}
// The call uses at(0), so a sheet without tables throws instead of returning a table. Tests call
// it only after an insert.table has succeeded.
const Table& table0(const Engine& e, size_t s = 0) { return sheet(e, s).tables.at(0); }
// Reads the last entry of the sheet's chart list. The tests call it only after an insert that just
// succeeded, so it is the chart that insert added.
const Chart& last_chart(const Engine& e) { return sheet(e).charts.back(); }
// Indexes kChartKindNames by the enum's integer value. Kinds then compare as readable text such as
// "LineMarkers", and a failed expectation prints that name.
std::string kind_name(ChartKind k) { return std::string(kChartKindNames[int(k)]); }

// Month/Sales/Cost over A1:C4.
void month_block(Engine& e) {
  // Row 1 holds the headers Month, Sales and Cost. Rows 2 to 4 hold Jan/Feb/Mar with Sales 1, 3, 5
  // and Cost 2, 4, 6. The chart tests derive names, categories and values from this layout.
  fresh(e, {{"A1", "Month"}, {"B1", "Sales"}, {"C1", "Cost"}, {"A2", "Jan"}, {"B2", 1}, {"C2", 2},
            {"A3", "Feb"}, {"B3", 3}, {"C3", 4}, {"A4", "Mar"}, {"B4", 5}, {"C4", 6}});
}

// ---- the rows ----

TEST(InsertTable, RowsInOrderWithTheirTextsAndFlags) {
  // One expected command row. A null shortcut means the row must have none, and an empty menu
  // string means the row has no menu path.
  struct Row {
    const char* id;
    const char* label;
    const char* shortcut;
    const char* menu;
    const char* synopsis;
  } expected[] = {
      {"insert.table", "Table", "Cmd+T", "Insert>Tables", R"({range?, header?: true, style?: "TableStyleMedium2", name?})"},
      {"home.formatAsTable", "Format as Table", nullptr, "Home>Styles", R"({range?, style: "TableStyleMedium2", header?})"},
      {"table.totalRow", "Total Row", nullptr, "Table>Table Style Options", "{table?, on?: bool}"},
      {"table.bandedRows", "Banded Rows", nullptr, "Table>Table Style Options", "{table?, on?}"},
      {"table.bandedColumns", "Banded Columns", nullptr, "Table>Table Style Options", "{table?, on?}"},
      {"table.headerRow", "Header Row", nullptr, "Table>Table Style Options", "{table?, on?}"},
      {"table.firstColumn", "First Column", nullptr, "Table>Table Style Options", "{table?, on?}"},
      {"table.lastColumn", "Last Column", nullptr, "Table>Table Style Options", "{table?, on?}"},
      {"table.style", "Table Styles", nullptr, "Table>Table Styles", "{table?, style}"},
      {"table.rename", "Table Name", nullptr, "Table>Properties", "{table?, name}"},
      {"table.convertToRange", "Convert to Range", nullptr, "Table>Tools", "{table?}"},
      {"table.totalFunction", "Totals Function", nullptr, "",
       R"({table?, column: "Sales", function: sum|average|count|countNums|max|min|stdDev|var|none})"},
      {"insert.chart", "Insert Chart", nullptr, "Insert>Charts",
       R"({range?, type?: column|bar|line|pie|doughnut|area|scatter|bubble|radar|combo|histogram|waterfall|funnel|treemap|sunburst|boxWhisker|stock, subtype?: clustered|stacked|stacked100|markers, title?, at?: "H2", width?, height?})"},
      {"insert.recommendedCharts", "Recommended Charts", nullptr, "Insert>Charts",
       "{range?, type?, subtype?} (no type: the first of insert.chartRecommendations; the ribbon button opens the "
       "dialog)"},
      {"insert.chartRecommendations", "Chart Recommendations", nullptr, "",
       "{range?} \xE2\x86\x92 [{type, subtype, label}] chart types that suit the data's shape, best first"},
      {"chart.set", "Chart Properties", nullptr, "Chart Design",
       "{chart?: id, type?, title?, legend?: none|bottom|top|left|right, dataLabels?, gridlines?, style?, xTitle?, "
       "yTitle?, at?, width?, height?, dx?, dy?}"},
      {"chart.switchRowColumn", "Switch Row/Column", nullptr, "Chart Design>Data", "{chart?}"},
      {"chart.delete", "Delete Chart", nullptr, "", "{chart?}"},
  };
  // The loop below reads this table by offset from insert.table. The eighteen expected rows must
  // therefore sit contiguously in exactly this order.
  const auto& rows = command::table();
  // The block follows the sheet-structure rows and precedes the data rows.
  auto first = std::find_if(rows.begin(), rows.end(), [](const CommandDef& d) { return d.id == "insert.table"; });
  ASSERT_NE(first, rows.end());
  // This check is needed because the next line reads first[-1], the row just before the block.
  ASSERT_NE(first, rows.begin());
  EXPECT_TRUE(first[-1].id.starts_with("home.") || first[-1].id.starts_with("sheet."));
  // Each expected row is compared with the row at the same offset from insert.table. SCOPED_TRACE
  // names the command in any failure.
  for (size_t i = 0; i < std::size(expected); ++i) {
    const CommandDef& row = first[static_cast<std::ptrdiff_t>(i)];
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(row.id, expected[i].id);
    EXPECT_EQ(row.label, expected[i].label);
    // Presence is checked on its own, so both a missing shortcut and an unexpected one fail. The
    // text is compared only when both sides have a shortcut.
    EXPECT_EQ(row.shortcut.has_value(), expected[i].shortcut != nullptr);
    if (expected[i].shortcut && row.shortcut) EXPECT_EQ(*row.shortcut, expected[i].shortcut);
    std::string menu;
    // Joins the menu segments with ">". Segments {"Insert","Tables"} give "Insert>Tables", and a
    // row with no segments gives "".
    for (std::string_view m : row.menu) menu += (menu.empty() ? "" : ">") + std::string(m);
    EXPECT_EQ(menu, expected[i].menu);
    EXPECT_EQ(row.params, expected[i].synopsis);
    // Every row in the block uses the same enabled predicate, which requires an open workbook. The
    // loop over a bare Engine further down relies on this.
    EXPECT_EQ(row.enabled, command::enabled_needs_workbook);
    // Only insert.chartRecommendations is a query. It is neither journaled nor undoable, while
    // every other row in the block is both.
    const bool query = row.id == "insert.chartRecommendations";
    EXPECT_EQ(row.journal, !query);
    EXPECT_EQ(row.undoable, !query);
    // find_command must return the address of this very table row, not of an equal row elsewhere.
    EXPECT_EQ(command::find_command(row.id), &row);
  }
  // Lookup is case-sensitive, so the capitalised id finds nothing.
  EXPECT_EQ(command::find_command("Insert.Table"), nullptr);
  // insert.table and home.formatAsTable share one run function. Any difference between them, as in
  // the header test below, comes from their parameters alone.
  EXPECT_EQ(first[static_cast<std::ptrdiff_t>(0)].run, first[static_cast<std::ptrdiff_t>(1)].run);

  // A newly constructed Engine has no workbook open. Every command in the block is refused with
  // the same message, even when given plausible range, column and name parameters.
  Engine e;
  for (const auto& r : expected) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(error_of(e, r.id, {{"range", "A1"}, {"column", "x"}, {"name", "x"}}),
              "command `" + std::string(r.id) + "` is not available right now: no workbook open");
  }
}

// ---- reference texts, names and series ----

TEST(InsertHelpers, RangeTextsReadAsTheirRectangle) {
  // One input text for parse_range_text and the normalised A1 rectangle it should yield.
  struct Case {
    const char* text;
    const char* expected;  // A1 text, or null for nothing
  } cases[] = {
      {"D9:B2", "B2:D9"},   {"=Sheet2!A1", "A1"}, {"$C:$A", "A:C"}, {"5:3", "3:5"},   {"  A1  ", "A1"},
      {"Sales", nullptr},   {"SUM(A1:B2)", nullptr}, {"(A1:B2)", nullptr}, {"A1,B2", nullptr}, {"", nullptr},
      {"'Q1 Data'!$B$2:$B$5", "B2:B5"},
  };
  // Reversed corners are reordered (D9:B2 becomes B2:D9). A sheet prefix, "$" signs, a leading "="
  // and surrounding blanks are dropped, and whole columns or rows are kept. Names, function calls,
  // parentheses, unions and empty text give nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_range_text(c.text);
    // The assertion stops the case before r is dereferenced when no range was parsed.
    ASSERT_EQ(r.has_value(), c.expected != nullptr);
    if (r) EXPECT_EQ(r->fmt_a1(), c.expected);
  }
}

TEST(InsertHelpers, TableNamesFollowTheNamingRule) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"A1", false},  {"TAB1", false}, {"$B$2", false}, {"1Table", false},      {"My Table", false},
      {"a\\b", false}, {"", false},    {"Tab-1", false},  {"Tab_1", true},        {"_x", true},
      {"\\abc", true}, {"Sales.2024", true}, {"ABCD1", true}, {"A1B", true}, {"Ventes\xC3\xA9t\xC3\xA9", true},
  };
  // Text that reads as a cell address is refused: "A1", "TAB1" in column TAB, and "$B$2". "ABCD1"
  // and "A1B" are not addresses and are accepted. Leading digits, blanks, hyphens, an inner
  // backslash and empty text are refused. Underscores, dots, a leading backslash and the escaped
  // UTF-8 case pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table::is_valid_name(c.name), c.valid);
  }
}

// series_from_range looks for a header row and a label column before splitting a block into
// series. The last argument chooses series per row (true) or per column (false).
TEST(InsertHelpers, SeriesFromABlockTestItsHeaders) {
  Engine e;
  month_block(e);
  // Renders each series as "[name categories values]", with "-" standing for an absent name or
  // absent categories.
  auto texts = [](const std::vector<Series>& list) {
    std::string out;
    for (const Series& s : list) {
      out += "[" + s.name.value_or("-") + " " + s.categories.value_or("-") + " " + s.values + "]";
    }
    return out;
  };
  const Sheet& s = sheet(e);
  // For A1:C4, row 1 and column A are text, so each numeric column becomes a series. Its name is
  // the header cell, its categories are A2:A4 and its values are the cells below the header. All
  // references are absolute and sheet-qualified.
  EXPECT_EQ(texts(chart::series_from_range(s, *RangeRef::parse("A1:C4"), false)),
            "[Sheet1!$B$1 Sheet1!$A$2:$A$4 Sheet1!$B$2:$B$4][Sheet1!$C$1 Sheet1!$A$2:$A$4 Sheet1!$C$2:$C$4]");
  // A single numeric cell gets neither a name nor categories. Its values are still written as a
  // range, $B$2:$B$2.
  EXPECT_EQ(texts(chart::series_from_range(s, *RangeRef::parse("B2"), false)), "[- - Sheet1!$B$2:$B$2]");
  // An all-numeric block has no headers, so each of its two columns becomes an unnamed series
  // without categories.
  EXPECT_EQ(texts(chart::series_from_range(s, *RangeRef::parse("B2:C4"), false)),
            "[- - Sheet1!$B$2:$B$4][- - Sheet1!$C$2:$C$4]");
  // One row with a label in front: a header column but no header row.
  EXPECT_EQ(texts(chart::series_from_range(s, *RangeRef::parse("A2:C2"), true)), "[Sheet1!$A$2 - Sheet1!$B$2:$C$2]");
  // Read by columns, A2:C2 gives one series per column. The text in A2 becomes the category of
  // each series rather than a name.
  EXPECT_EQ(texts(chart::series_from_range(s, *RangeRef::parse("A2:C2"), false)),
            "[- Sheet1!$A$2:$A$2 Sheet1!$B$2:$B$2][- Sheet1!$A$2:$A$2 Sheet1!$C$2:$C$2]");

  // After this rename the sheet name contains a blank, so the references built next must quote it.
  ASSERT_TRUE(e.run_command("sheet.rename", {{"name", "Q1 Data"}}));
  EXPECT_EQ(chart::series_from_range(sheet(e), *RangeRef::parse("B2"), false).front().values,
            "'Q1 Data'!$B$2:$B$2");

  // first_series_as_x makes the first series the X values of the others. For Scatter the first
  // series is removed (3 series become 2) and "X" becomes the categories of the rest; the test
  // checks the second remaining series. For Bubble the list keeps all three entries.
  std::vector<Series> xy(3);
  xy[0].values = "X";
  xy[1].values = "Y1";
  xy[2].values = "Y2";
  auto bubble = xy;
  chart::first_series_as_x(ChartKind::Bubble, bubble);
  EXPECT_EQ(bubble.size(), 3u);
  chart::first_series_as_x(ChartKind::Scatter, xy);
  ASSERT_EQ(xy.size(), 2u);
  EXPECT_EQ(xy[0].values, "Y1");
  EXPECT_EQ(xy[1].categories, "X");
}

TEST(InsertHelpers, TypeWordsGiveKinds) {
  struct Case {
    const char* type;
    const char* subtype;
    ChartKind kind;
  } cases[] = {
      {"column", "", ChartKind::ColumnClustered},     {"column", "stacked100", ChartKind::ColumnStacked100},
      {"bar", "stacked", ChartKind::BarStacked},      {"line", "markers", ChartKind::LineMarkers},
      {"line", "stacked100", ChartKind::Line},        {"area", "stacked", ChartKind::AreaStacked},
      {"scatter", "lines", ChartKind::ScatterLines},  {"pie", "stacked", ChartKind::Pie},
      {"boxWhisker", "", ChartKind::BoxWhisker},      {"Line", "markers", ChartKind::ColumnClustered},
  };
  // kind_from_type combines the type word and the subtype. An empty subtype gives the default
  // kind, and a subtype that doesn't apply falls back to the base kind: line/stacked100 gives Line
  // and pie/stacked gives Pie. Type words are case-sensitive, so "Line" is unknown and yields
  // ColumnClustered.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.subtype);
    EXPECT_EQ(chart::kind_from_type(c.type, c.subtype), c.kind);
  }
}

// ---- creating tables ----

TEST(InsertTableCommand, DuplicateHeadersBecomeUniqueAndTheTotalsRowCounts) {
  Engine e;
  // The headers "Sales" and "sales" clash apart from case, and D1 is empty. F1 refers to
  // Table1[Sales] before any table exists.
  fresh(e, {{"A1", "Sales"}, {"B1", "sales"}, {"C1", "Sales2"}, {"A2", 1}, {"B2", 2}, {"C2", 3}, {"D2", 4},
            {"A3", 5}, {"B3", 6}, {"C3", 7}, {"D3", 8}, {"F1", "=SUM(Table1[Sales])"}});
  // With header true, row 1 is taken as the header, so the range stays A1:D3 with no shifted rows.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:D3"}, {"header", true}}), R"({"range":"A1:D3","table":"Table1"})");
  // Headers are made unique case-insensitively and in order. "sales" clashes with "Sales" and
  // becomes "sales2". "Sales2" then clashes with that and becomes "Sales22". The empty D1 is named
  // by position, Column4.
  EXPECT_EQ(shown(e, "A1") + "," + shown(e, "B1") + "," + shown(e, "C1") + "," + shown(e, "D1"),
            "Sales,sales2,Sales22,Column4");
  const Table& t = table0(e);
  EXPECT_EQ(t.style, "TableStyleMedium2");
  // These are the defaults of a newly created table: TableStyleMedium2, banded rows, a filter
  // button, a header row and no totals row.
  EXPECT_TRUE(t.banded_rows && t.filter_button && t.header_row && !t.totals_row);
  EXPECT_EQ(shown(e, "F1"), "=SUM(Table1[Sales])");
  // Once Table1 exists, the earlier formula in F1 resolves: Sales holds 1 and 5, so it gives 6.
  EXPECT_EQ(sheet(e).cell_value(0, 5).as_number(), 6);

  // With B2 selected inside the table, the table.* commands below find Table1 without a "table"
  // parameter.
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "B2"}}));
  EXPECT_EQ(ok(e, "table.totalRow"), "null");
  // count is stored as SUBTOTAL code 103 on the Sales column. The last column, D, keeps the
  // default sum, code 109. Sales has the values 1 and 5, so the count is 2.
  EXPECT_EQ(ok(e, "table.totalFunction", {{"column", "Sales"}, {"function", "count"}}), "null");
  EXPECT_EQ(shown(e, "A4"), "=SUBTOTAL(103,Table1[Sales])");
  EXPECT_EQ(shown(e, "D4"), "=SUBTOTAL(109,Table1[Column4])");
  EXPECT_EQ(table0(e).range.fmt_a1(), "A1:D4");
  EXPECT_EQ(sheet(e).cell_value(3, 0).as_number(), 2);

  // The rename rewrites every structured reference, both in F1 outside the table and in the totals
  // row. F1's value stays 6.
  EXPECT_EQ(ok(e, "table.rename", {{"name", "Revenue"}}), "null");
  EXPECT_EQ(shown(e, "F1"), "=SUM(Revenue[Sales])");
  EXPECT_EQ(shown(e, "A4"), "=SUBTOTAL(103,Revenue[Sales])");
  EXPECT_EQ(table0(e).name, "Revenue");
  EXPECT_EQ(sheet(e).cell_value(0, 5).as_number(), 6);
}

TEST(InsertTableCommand, AHeaderRowGoesInThroughACellShift) {
  Engine e;
  // The block holds only numbers, so no header is detected. D1 beside the block and A5 below it
  // refer into it.
  fresh(e, {{"A1", 1}, {"B1", 2}, {"A2", 3}, {"B2", 4}, {"D1", "=A1"}, {"A5", "=A2*2"}});
  const auto steps = e.active_document()->undo.size();
  // The block's cells move down one row to make room for a generated header, so A1:B2 becomes
  // A1:B3. The header cells read Column1 and Column2.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:B2"}}), R"({"range":"A1:B3","table":"Table1"})");
  EXPECT_EQ(shown(e, "A1") + "," + shown(e, "B1") + "," + shown(e, "A2") + "," + shown(e, "B3"),
            "Column1,Column2,1,4");
  // Formulas beside and below follow the cells that moved.
  EXPECT_EQ(shown(e, "D1"), "=A2");
  EXPECT_EQ(shown(e, "A6"), "=A3*2");
  // The shift, the header and the table together add exactly one undo step.
  EXPECT_EQ(e.active_document()->undo.size(), steps + 1);

  // A single cell given as the range gets a header above it.
  fresh(e, {{"B2", 7}});
  // Given a single cell, the table takes that cell for the header and moves its value 7 down to
  // B3.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "B2"}}), R"({"range":"B2:B3","table":"Table1"})");
  EXPECT_EQ(shown(e, "B2") + "," + shown(e, "B3"), "Column1,7");

  // One row of texts is not a header.
  fresh(e, {{"A1", "x"}, {"B1", "y"}});
  // A lone row of texts is treated as data: it moves down under a generated header, so "x" ends up
  // in A2.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:B1"}}), R"({"range":"A1:B2","table":"Table1"})");
  EXPECT_EQ(shown(e, "A2"), "x");

  // Name, Age and an empty C1: no header detected.
  fresh(e, {{"A1", "Name"}, {"B1", "Age"}, {"A2", "Ann"}, {"B2", 30}});
  // The empty C1 prevents header detection, so a header row is inserted and the range grows to
  // A1:C3. With header true, formatAsTable keeps A1:C2 and fills C1 with Column3.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:C2"}}), R"({"range":"A1:C3","table":"Table1"})");
  fresh(e, {{"A1", "Name"}, {"B1", "Age"}, {"A2", "Ann"}, {"B2", 30}});
  EXPECT_EQ(ok(e, "home.formatAsTable", {{"range", "A1:C2"}, {"header", true}}), R"({"range":"A1:C2","table":"Table1"})");
  EXPECT_EQ(shown(e, "C1"), "Column3");
}

TEST(InsertTableCommand, HeaderCellsShowTheirValuesAsText) {
  Engine e;
  fresh(e, {{"A1", 2024}, {"B1", "=1+1"}, {"C1", "=NA()"}, {"A2", 1}, {"B2", 2}, {"C2", 3}});
  // No range is passed, so the table uses the block around the selected B2, which is A1:C2 here.
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "B2"}}));
  EXPECT_EQ(ok(e, "insert.table", {{"header", true}}), R"({"range":"A1:C2","table":"Table1"})");
  // The header cells are turned into their shown text. The number 2024, the formula =1+1 and the
  // error from =NA() become "2024", "2" and "#N/A", and C1 is then a text value.
  EXPECT_EQ(shown(e, "A1") + "," + shown(e, "B1") + "," + shown(e, "C1"), "2024,2,#N/A");
  EXPECT_TRUE(sheet(e).cell_value(0, 2).is_text());
}

TEST(InsertTableCommand, RefusalsLeaveTheWorkbookAsItWas) {
  Engine e;
  fresh(e, {{"A1", "a"}, {"B1", "b"}, {"A2", 1}, {"B2", 2}});
  // Table1 covers A1:B5 with empty rows 3 to 5. Rows 5 and column B are used by the overlap cases
  // below.
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:B5"}, {"header", true}}));
  ASSERT_TRUE(e.run_command("formulas.defineName", {{"name", "Budget"}, {"refersTo", "=Sheet1!$H$1"}}));
  struct Case {
    json params;
    const char* error;
  } cases[] = {
      {{{"range", "B5:C9"}}, "A table can't overlap another table."},
      {{{"range", "D1:E2"}, {"name", "My Table"}}, "The name that you entered is not valid."},
      {{{"range", "D1:E2"}, {"name", "table1"}}, "The name entered already exists. Enter a unique name."},
      {{{"range", "D1:E2"}, {"name", "BUDGET"}}, "The name entered already exists. Enter a unique name."},
      {{{"range", "A7:B8"}, {"header", false}, {"name", "Plan_B"}}, "The name entered already exists. Enter a unique name."},
      {{{"range", "A:E"}, {"header", false}}, "A table can't overlap another table."},
      {{{"range", "D1:XFD5000"}}, "invalid parameters for `insert.table`: range too large"},
  };
  // Plan_B is defined only now, just before the snapshot is taken, so that its case finds the
  // clash.
  ASSERT_TRUE(e.run_command("formulas.defineName", {{"name", "Plan_B"}, {"refersTo", "=1"}}));
  // Taken after every name exists, so each refusal must leave the document's book equal to this
  // snapshot.
  const auto with_names = e.active_document()->book;
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(error_of(e, "insert.table", c.params), c.error);
    EXPECT_EQ(e.active_document()->book, with_names);
  }
  // Without a header the rows below would move: a table lower down in the same columns refuses.
  fresh(e, {{"D20", "h"}, {"E20", "i"}, {"D21", 1}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "D20:E21"}}));
  EXPECT_EQ(error_of(e, "insert.table", {{"range", "A1:D10"}, {"header", false}}),
            "This operation isn't allowed: it would shift cells in a table on your worksheet.");
  // A1:C10 leaves column D alone, so it is accepted. It grows to A1:C11 for its header and takes
  // the next generated name, Table2.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:C10"}, {"header", false}}), R"({"range":"A1:C11","table":"Table2"})");
  // Data on the last row cannot be pushed off the sheet.
  fresh(e, {{"A1048576", 1}});
  EXPECT_EQ(error_of(e, "insert.table", {{"range", "A1:A2"}, {"header", false}}),
            "To prevent possible loss of data, cells can't be pushed off the end of the worksheet.");
  // A generated name that a defined name holds is refused too.
  fresh(e, {{"A1", 1}});
  // A defined name holding the generated name Table1 makes the insert fail. The table does not
  // move on to another name.
  ASSERT_TRUE(e.run_command("formulas.defineName", {{"name", "Table1"}, {"refersTo", "=1"}}));
  EXPECT_EQ(error_of(e, "insert.table", {{"range", "A1:A2"}}), "The name entered already exists. Enter a unique name.");
}

TEST(InsertTableCommand, TablesSharingAnEdgeAreAccepted) {
  Engine e;
  fresh(e, {{"A1", "a"}});
  // A1:B5 and C1:D5 share the edge between columns B and C without overlapping, so both are
  // accepted.
  EXPECT_EQ(ok(e, "insert.table", {{"range", "A1:B5"}, {"header", true}}), R"({"range":"A1:B5","table":"Table1"})");
  EXPECT_EQ(ok(e, "insert.table", {{"range", "C1:D5"}, {"header", true}}), R"({"range":"C1:D5","table":"Table2"})");
  // B5:C9 overlaps Table1 at B5 and Table2 at C5.
  EXPECT_EQ(error_of(e, "insert.table", {{"range", "B5:C9"}, {"header", true}}), "A table can't overlap another table.");
  // The unknown sheet is reported before the range is looked at.
  EXPECT_EQ(error_of(e, "insert.table", {{"range", "XFD1:XFD2"}, {"sheet", "Nope"}}),
            "invalid parameters for `sheet`: no sheet named `Nope`");
}

// ---- options and totals ----

TEST(InsertTableOptions, FlagsToggleOrTakeTheirValue) {
  Engine e;
  fresh(e, {{"A1", "a"}, {"B1", "b"}, {"A2", 1}, {"B2", 2}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:B2"}}));
  // An unknown table name is reported as a parameter error.
  EXPECT_EQ(error_of(e, "table.bandedRows", {{"table", "Nope"}}), "invalid parameters for `table`: no table named `Nope`");
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "D4"}}));
  // With D4 selected outside any table and no "table" parameter, the command reports that a table
  // cell must be selected.
  EXPECT_EQ(error_of(e, "table.bandedRows"), "command `table` is not available right now: select a cell in a table");
  // Table names match regardless of case. Without "on" the flag toggles, so banded rows, on by
  // default, turn off.
  EXPECT_EQ(ok(e, "table.bandedRows", {{"table", "TABLE1"}}), "null");
  EXPECT_FALSE(table0(e).banded_rows);
  // A numeric on value of 1 sets the flag rather than toggling it.
  EXPECT_EQ(ok(e, "table.bandedRows", {{"table", "Table1"}, {"on", 1}}), "null");
  EXPECT_TRUE(table0(e).banded_rows);
  ok(e, "table.bandedColumns", {{"table", "Table1"}, {"on", true}});
  ok(e, "table.firstColumn", {{"table", "Table1"}});
  ok(e, "table.lastColumn", {{"table", "Table1"}, {"on", false}});
  EXPECT_TRUE(table0(e).banded_cols && table0(e).first_col && !table0(e).last_col);
  ok(e, "table.headerRow", {{"table", "Table1"}});
  EXPECT_FALSE(table0(e).filter_button);
  EXPECT_TRUE(table0(e).header_row);
  // An empty style string is stored as it is.
  ok(e, "table.style", {{"table", "Table1"}, {"style", ""}});
  EXPECT_EQ(table0(e).style, "");
  // A non-string style leaves the table with TableStyleMedium2, the default style.
  ok(e, "table.style", {{"table", "Table1"}, {"style", 3}});
  EXPECT_EQ(table0(e).style, "TableStyleMedium2");
}

TEST(InsertTableOptions, TheTotalsRowPushesDataDownAndClearsWhenOff) {
  Engine e;
  // A4 holds data just below the table, and D4 refers to it. The totals row must move both.
  fresh(e, {{"A1", "Item"}, {"B1", "Qty"}, {"A2", "x"}, {"B2", 4}, {"A3", "y"}, {"B3", 5},
            {"A4", "kept"}, {"D4", "=A4"}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:B3"}}));
  // Turning the totals row on inserts a row under the table. "kept" moves from A4 to A5 and D4's
  // =A4 becomes =A5. The row gets the label "Total" in the first column and a sum in the last: 4 +
  // 5 = 9.
  EXPECT_EQ(ok(e, "table.totalRow", {{"table", "Table1"}, {"on", true}}), "null");
  EXPECT_EQ(table0(e).range.fmt_a1(), "A1:B4");
  EXPECT_EQ(shown(e, "A4") + "," + shown(e, "B4") + "," + shown(e, "A5"), "Total,=SUBTOTAL(109,Table1[Qty]),kept");
  EXPECT_EQ(shown(e, "D4"), "=A5");
  EXPECT_EQ(sheet(e).cell_value(3, 1).as_number(), 9);
  // Asking for the state it has changes nothing.
  const auto steps = e.active_document()->undo.size();
  EXPECT_EQ(ok(e, "table.totalRow", {{"table", "Table1"}, {"on", true}}), "null");
  EXPECT_EQ(e.active_document()->undo.size(), steps);

  // The typed value replaces the SUBTOTAL in the totals row.
  type(e, {{"B4", "typed"}});
  // Toggling the row off clears it, including the typed text, and the range shrinks back to A1:B3.
  // "kept" stays in A5; it is not pulled back up.
  EXPECT_EQ(ok(e, "table.totalRow", {{"table", "Table1"}}), "null");
  EXPECT_EQ(table0(e).range.fmt_a1(), "A1:B3");
  EXPECT_EQ(shown(e, "A4") + "|" + shown(e, "B4") + "|" + shown(e, "A5"), "||kept");

  // A function chosen without a totals row waits for it; the first column's label comes back.
  ok(e, "table.totalFunction", {{"table", "Table1"}, {"column", "ITEM"}, {"function", "countNums"}});
  ok(e, "table.totalFunction", {{"table", "Table1"}, {"column", "Qty"}, {"function", "AVERAGE"}});
  EXPECT_EQ(shown(e, "A4"), "");
  ok(e, "table.totalRow", {{"table", "Table1"}});
  // When the row returns, Item shows the stored countNums as code 102 and Qty shows code 109.
  EXPECT_EQ(shown(e, "A4") + "," + shown(e, "B4"), "=SUBTOTAL(102,Table1[Item]),=SUBTOTAL(109,Table1[Qty])");
  // Setting none on the first column brings back its "Total" label.
  ok(e, "table.totalFunction", {{"table", "Table1"}, {"column", "Item"}, {"function", "none"}});
  EXPECT_EQ(shown(e, "A4"), "Total");
  // An unknown column name still succeeds.
  ok(e, "table.totalFunction", {{"table", "Table1"}, {"column", "Nope"}, {"function", "max"}});
  // A non-string column counts as missing.
  EXPECT_EQ(error_of(e, "table.totalFunction", {{"table", "Table1"}, {"column", 3}}),
            "invalid parameters for `table.totalFunction`: missing `column`");

  // A table that ends on the sheet's last row has no room.
  fresh(e, {{"A1048575", "h"}, {"A1048576", 1}});
  // The table ends on the sheet's last row, so there is no row below it for totals.
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1048575:A1048576"}}));
  EXPECT_EQ(error_of(e, "table.totalRow", {{"table", "Table1"}}), "There's no room below the table for the total row.");
  // One column gets the label only.
  fresh(e, {{"A1", "h"}, {"A2", 1}});
  // With one column there is no separate last column for a sum, so the only column gets the label
  // and keeps TotalsFunc::None.
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:A2"}}));
  ok(e, "table.totalRow", {{"table", "Table1"}});
  EXPECT_EQ(shown(e, "A3"), "Total");
  EXPECT_EQ(table0(e).columns[0].totals, TotalsFunc::None);
}

// ---- rename and convert ----

TEST(InsertTableRename, RewritesEveryFormulaUnlessADefinedNameShadowsIt) {
  Engine e;
  fresh(e, {{"A1", "Amount"}, {"A2", 5}, {"A3", 7}});
  // The formula on the new sheet refers to the table Sales from another sheet.
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:A3"}, {"name", "Sales"}}));
  ASSERT_TRUE(e.run_command("home.insertSheet", json::object()));
  type(e, {{"B1", "=SUM(Sales[Amount])+ROWS(Sales)"}});
  const size_t other = book(e).active_sheet;
  // A rename that only changes case is allowed, and the formula on the other sheet is rewritten.
  EXPECT_EQ(ok(e, "table.rename", {{"table", "Sales"}, {"name", "sales"}}), "null");
  EXPECT_EQ(shown(e, "B1", other), "=SUM(sales[Amount])+ROWS(sales)");
  EXPECT_EQ(error_of(e, "table.rename", {{"table", "Sales"}, {"name", "A1"}}), "The name that you entered is not valid.");
  EXPECT_EQ(error_of(e, "table.rename", {{"table", "Sales"}}), "invalid parameters for `table.rename`: missing `name`");
  ASSERT_TRUE(e.run_command("formulas.defineName", {{"name", "Budget"}, {"refersTo", "=1"}}));
  EXPECT_EQ(error_of(e, "table.rename", {{"table", "Sales"}, {"name", "budget"}}),
            "The name entered already exists. Enter a unique name.");
  // The formula still evaluates after the rename. The sum of 5 and 7 is 12, and ROWS of the table
  // gives 2, so the result is 14.
  EXPECT_EQ(sheet(e, other).cell_value(0, 1).as_number(), 14);

  // A bare name that a defined name of the old text also answers is left to the defined name.
  fresh(e, {{"A1", "Amount"}, {"A2", 5}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:A2"}, {"name", "Plan"}}));
  type(e, {{"C1", "=ROWS(Plan)+SUM(Plan[Amount])"}});
  // The result is kept instead of asserted, so that the expectation on C1 below still runs and the
  // last line can report the error text.
  const auto defined = e.run_command("formulas.defineName", {{"name", "Plan"}, {"refersTo", "=Sheet1!$A$1:$A$9"}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "E1:E2"}, {"name", "Other"}, {"header", true}}));
  // "other" matches the table Other regardless of case.
  EXPECT_EQ(error_of(e, "table.rename", {{"table", "Plan"}, {"name", "other"}}),
            "The name entered already exists. Enter a unique name.");
  EXPECT_EQ(ok(e, "table.rename", {{"table", "Plan"}, {"name", "Plan2"}}), "null");
  // While a defined name Plan exists, the bare Plan in ROWS(Plan) refers to it and is left
  // unchanged. The structured reference Plan[Amount] can only mean the table and is rewritten.
  EXPECT_EQ(shown(e, "C1"), defined ? "=ROWS(Plan)+SUM(Plan2[Amount])" : "=ROWS(Plan2)+SUM(Plan2[Amount])");
  EXPECT_TRUE(defined) << defined.error().text();
}

TEST(InsertTableConvert, StructuredReferencesBecomeAbsoluteAndStylesStay) {
  Engine e;
  fresh(e, {{"A1", "Item"}, {"B1", "Qty"}, {"A2", "x"}, {"B2", 4}, {"A3", "y"}, {"B3", 5}});
  ASSERT_TRUE(e.run_command("insert.table", {{"range", "A1:B3"}}));
  ASSERT_TRUE(e.run_command("home.insertSheet", json::object()));
  // Both formulas sit on another sheet. One refers to a single column's data, the other to [#All]
  // from Item to Qty, which includes the header.
  type(e, {{"A1", "=SUM(Table1[Qty])"}, {"A2", "=COUNTA(Table1[[#All],[Item]:[Qty]])"}});
  const size_t other = book(e).active_sheet;
  ASSERT_TRUE(e.run_command("sheet.activate", {{"sheet", 0}}));
  // Converting removes the table and turns its references into absolute, sheet-qualified ranges.
  // Table1[Qty] becomes B2:B3 with only the data rows, and [#All] becomes A1:B3. The sum is 4 + 5
  // = 9.
  EXPECT_EQ(ok(e, "table.convertToRange", {{"table", "Table1"}}), "null");
  EXPECT_TRUE(sheet(e, 0).tables.empty());
  EXPECT_EQ(shown(e, "A1", other), "=SUM(Sheet1!$B$2:$B$3)");
  EXPECT_EQ(shown(e, "A2", other), "=COUNTA(Sheet1!$A$1:$B$3)");
  EXPECT_EQ(sheet(e, other).cell_value(0, 0).as_number(), 9);
  // The header row keeps its table look as the cells' own style.
  const Cell* head = sheet(e, 0).cells.get(0, 0);
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(book(e).styles.style(head->style).font.bold);
  // The table is gone after the first conversion, so a second one reports it as unknown.
  EXPECT_EQ(error_of(e, "table.convertToRange", {{"table", "Table1"}}),
            "invalid parameters for `table`: no table named `Table1`");
}

// ---- charts ----

TEST(InsertChart, AColumnChartOverMonthsWithTwoSeries) {
  Engine e;
  month_block(e);
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "A1:C4"}}));
  // The chart has no range parameter, so it is built from the selection. Chart ids count from 1.
  EXPECT_EQ(ok(e, "insert.chart"), R"({"chart":1})");
  const Chart& c = last_chart(e);
  // These are the defaults for a two-series block: a clustered column chart, title "Chart Title",
  // anchor E1 to the right of the block, 480 by 288, moving and sizing with cells, legend at the
  // bottom, gridlines and style 1.
  EXPECT_EQ(kind_name(c.kind), "ColumnClustered");
  EXPECT_EQ(c.title, "Chart Title");
  EXPECT_EQ(c.anchor.cell.fmt_a1(), "E1");
  EXPECT_EQ(c.anchor.width, 480.0f);
  EXPECT_EQ(c.anchor.height, 288.0f);
  EXPECT_EQ(c.anchor.mode, AnchorMode::MoveAndSize);
  EXPECT_EQ(c.legend, LegendPosition::Bottom);
  EXPECT_TRUE(c.gridlines);
  EXPECT_EQ(c.style, 1u);
  // The source is kept without "$" signs. The series references are absolute.
  EXPECT_EQ(c.source, "Sheet1!A1:C4");
  EXPECT_FALSE(c.by_rows);
  ASSERT_EQ(c.series.size(), 2u);
  EXPECT_EQ(c.series[0].name, "Sheet1!$B$1");
  EXPECT_EQ(c.series[0].categories, "Sheet1!$A$2:$A$4");
  EXPECT_EQ(c.series[0].values, "Sheet1!$B$2:$B$4");

  // A pie over a single series takes that series' name, "Sales", as its title. It gets a
  // right-hand legend and no gridlines.
  EXPECT_EQ(ok(e, "insert.chart", {{"range", "A1:B4"}, {"type", "pie"}}), R"({"chart":2})");
  EXPECT_EQ(last_chart(e).title, "Sales");
  EXPECT_EQ(last_chart(e).legend, LegendPosition::Right);
  EXPECT_FALSE(last_chart(e).gridlines);
  // The string width "500" is ignored, leaving the default 480, while the numeric height 5 is
  // taken. An empty title is kept as empty rather than replaced by a default.
  ok(e, "insert.chart", {{"range", "A1:C4"}, {"type", "line"}, {"subtype", "markers"}, {"title", ""},
                         {"width", "500"}, {"height", 5}, {"at", "H2"}, {"mode", "absolute"}});
  EXPECT_EQ(kind_name(last_chart(e).kind), "LineMarkers");
  EXPECT_EQ(last_chart(e).title, "");
  EXPECT_EQ(last_chart(e).anchor.width, 480.0f);
  EXPECT_EQ(last_chart(e).anchor.height, 5.0f);
  EXPECT_EQ(last_chart(e).anchor.cell.fmt_a1(), "H2");
  EXPECT_EQ(last_chart(e).anchor.mode, AnchorMode::Absolute);
  // "at" may only name a cell on the sheet the command works on.
  EXPECT_EQ(error_of(e, "insert.chart", {{"range", "A1:C4"}, {"at", "Sheet2!B2"}}),
            "invalid parameters for `cell`: `Sheet2!B2` for `at` names a sheet other than the one this command works on");
  // The anchor stays on the sheet for data in its last columns.
  type(e, {{"XFD1", 1}});
  // For data in the last column XFD the anchor cell is XFD1, inside the sheet. A single value with
  // no header gives no title at all.
  ok(e, "insert.chart", {{"range", "XFD1"}});
  EXPECT_EQ(last_chart(e).anchor.cell.fmt_a1(), "XFD1");
  EXPECT_EQ(last_chart(e).title, std::nullopt);
}

TEST(InsertChart, RefusalsAndTheRecommendedChart) {
  Engine e;
  fresh(e, {{"A1", 1}, {"B1", 2}, {"A2", 3}, {"B2", 5}, {"A3", 4}, {"B3", 6}});
  const auto before = e.active_document()->book;
  // ALM is column 1001, so 1001 × 1000 cells is over the limit. The accepted ALL1000 at the end of
  // this test is 1000 × 1000.
  EXPECT_EQ(error_of(e, "insert.chart", {{"range", "A1:ALM1000"}}),
            "invalid parameters for `insert.chart`: range too large for a chart");
  // Whole columns A:B count as too large here, and the error names insert.chart.
  EXPECT_EQ(error_of(e, "insert.recommendedCharts", {{"range", "A:B"}}),
            "invalid parameters for `insert.chart`: range too large for a chart");
  // An empty range D1:E4 gives no recommendations and reports that data must be selected.
  EXPECT_EQ(error_of(e, "insert.chartRecommendations", {{"range", "D1:E4"}}), "Select data for the chart first.");
  EXPECT_EQ(error_of(e, "chart.delete"), "invalid parameters for `chart`: no such chart");
  EXPECT_EQ(error_of(e, "chart.set", {{"chart", 1}}), "invalid parameters for `chart`: no such chart");
  // None of the refusals above changed the workbook.
  EXPECT_EQ(e.active_document()->book, before);

  // Two numeric columns without headers are recommended as a scatter. Column A becomes the X
  // values, so a single series remains with categories A1:A3.
  EXPECT_EQ(ok(e, "insert.recommendedCharts", {{"range", "A1:B3"}}), R"({"chart":1})");
  EXPECT_EQ(kind_name(last_chart(e).kind), "Scatter");
  ASSERT_EQ(last_chart(e).series.size(), 1u);
  EXPECT_EQ(last_chart(e).series[0].categories, "Sheet1!$A$1:$A$3");
  ok(e, "insert.recommendedCharts", {{"range", "A1:B3"}, {"type", "bar"}});
  EXPECT_EQ(kind_name(last_chart(e).kind), "BarClustered");
  // A null type is taken as the type word and not as an absent type. It gives ColumnClustered
  // rather than the recommendation.
  ok(e, "insert.recommendedCharts", {{"range", "A1:B3"}, {"type", nullptr}});
  EXPECT_EQ(kind_name(last_chart(e).kind), "ColumnClustered");
  // Three charts exist by now, so this one gets id 4.
  EXPECT_EQ(ok(e, "insert.chart", {{"range", "A1:ALL1000"}}), R"({"chart":4})");
}

TEST(InsertChart, RecommendationsFollowTheShapeAndChangeNothing) {
  struct Case {
    std::vector<std::pair<const char*, json>> cells;
    const char* range;
    const char* labels;
  } cases[] = {
      {{{"A1", 1}, {"A2", 2}, {"A3", 3}, {"A4", 4}, {"A5", 5}}, "A1:A5",
       "Clustered Column,Clustered Bar,Pie,Doughnut,Line with Markers"},
      {{{"A1", 1}, {"A2", -2}, {"A3", 3}}, "A1:A3", "Clustered Column,Clustered Bar,Line with Markers"},
      {{{"A1", 1}}, "A1", "Clustered Column,Clustered Bar,Line with Markers"},
      {{{"A1", "h"}, {"A2", 1}, {"A13", 1}, {"A14", 2}}, "A1:A14", "Line,Clustered Column,Area"},
      {{{"A1", 1}, {"B1", 2}, {"A2", 3}, {"B2", 4}}, "A1:B2", "Scatter,Line with Markers,Clustered Column"},
      {{{"A1", "n"}, {"A2", "a"}, {"B2", 1}, {"C2", 2}, {"A3", "b"}, {"B3", 3}, {"C3", 4}}, "A1:C3",
       "Clustered Column,Clustered Bar,Stacked Column,Line with Markers,Stacked Bar"},
      {{{"A1", 1}, {"B1", 2}, {"C1", 3}, {"D1", 4}, {"E1", 5}, {"F1", 6}, {"A2", 1}, {"F2", 2}}, "A1:F2",
       "Clustered Column,Clustered Bar,Stacked Column,Line with Markers,Stacked Bar"},
      {{{"A1", 1}, {"B1", 2}, {"A20", 3}}, "A1:B20", "Scatter,Line with Markers,Clustered Column"},
      {{{"A1", 1}, {"B1", 2}, {"C1", 1}, {"A20", 3}}, "A1:C20", "Line,Clustered Column,Area,Stacked Column"},
  };
  Engine e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    e.new_workbook();
    // Cells are set through cell.set, so any cell whose command fails stops the case at once.
    for (const auto& [cell, input] : c.cells) ASSERT_TRUE(e.run_command("cell.set", {{"cell", cell}, {"input", input}}));
    const auto steps = e.active_document()->undo.size();
    const auto journal = e.journal.size();
    // The recommendation query must not add undo steps or journal entries; the checks below
    // compare both counts.
    auto r = e.run_command("insert.chartRecommendations", {{"range", c.range}});
    ASSERT_TRUE(r) << r.error().text();
    std::string labels;
    for (const auto& rec : *r) labels += (labels.empty() ? "" : ",") + rec["label"].get<std::string>();
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(e.active_document()->undo.size(), steps);
    EXPECT_EQ(e.journal.size(), journal);
  }
}

TEST(InsertChart, PropertiesAndDeletionByIdOrLast) {
  Engine e;
  month_block(e);
  // Inserting three charts over the same block gives ids 1 to 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.run_command("insert.chart", {{"range", "A1:C4"}}));
  // With no chart given, chart.set targets the last chart.
  EXPECT_EQ(ok(e, "chart.set", {{"legend", "Top"}, {"style", 40}, {"width", 5}, {"title", nullptr}, {"dx", -12.5}}),
            "null");
  const Chart& c = last_chart(e);
  // "Top" is not accepted as a legend word, so Bottom stays. Style 40 ends up as 16 and width 5 as
  // 20. A null title removes the title, and a negative dx is stored.
  EXPECT_EQ(c.legend, LegendPosition::Bottom);
  EXPECT_EQ(c.style, 16u);
  EXPECT_EQ(c.anchor.width, 20.0f);
  EXPECT_EQ(c.anchor.dx, -12.5f);
  EXPECT_EQ(c.title, std::nullopt);
  // Chart 2 is targeted by id.
  ok(e, "chart.set", {{"chart", 2}, {"legend", "none"}, {"style", 0}, {"height", 50000}, {"at", "C5"},
                      {"type", "pie"}, {"xTitle", "X"}});
  const Chart& second = sheet(e).charts[1];
  // Style 0 becomes 1 and height 50000 becomes 10000. Switching to pie through chart.set keeps
  // gridlines on, unlike a new pie.
  EXPECT_EQ(second.legend, LegendPosition::None);
  EXPECT_EQ(second.style, 1u);
  EXPECT_EQ(second.anchor.height, 10000.0f);
  EXPECT_EQ(second.anchor.cell.fmt_a1(), "C5");
  EXPECT_EQ(kind_name(second.kind), "Pie");
  EXPECT_TRUE(second.gridlines);
  EXPECT_EQ(second.x_title, "X");
  // Style -2 gives 1, and false as the legend means None. A stacked subtype leaves the pie a pie.
  ok(e, "chart.set", {{"chart", 2}, {"style", -2}, {"legend", false}, {"subtype", "stacked"}});
  EXPECT_EQ(sheet(e).charts[1].style, 1u);
  EXPECT_EQ(sheet(e).charts[1].legend, LegendPosition::None);
  EXPECT_EQ(kind_name(sheet(e).charts[1].kind), "Pie");

  // Only three charts exist, so id 4 is refused. A string id "1" is accepted like a number.
  EXPECT_EQ(error_of(e, "chart.delete", {{"chart", 4}}), "invalid parameters for `chart`: no such chart");
  EXPECT_EQ(ok(e, "chart.delete", {{"chart", 2}}), "null");
  EXPECT_EQ(ok(e, "chart.delete", {{"chart", "1"}}), "null");
  ASSERT_EQ(sheet(e).charts.size(), 1u);
  EXPECT_EQ(sheet(e).charts[0].id, 1u);
}

TEST(InsertChart, SwitchingRowsAndColumnsRebuildsTheSeries) {
  Engine e;
  month_block(e);
  ASSERT_TRUE(e.run_command("insert.chart", {{"range", "A1:C4"}}));
  // Switching to rows gives one series per data row, three in all. A2 names the first series, the
  // header cells B1:C1 become its categories and B2:C2 its values.
  EXPECT_EQ(ok(e, "chart.switchRowColumn"), "null");
  const Chart& c = last_chart(e);
  ASSERT_EQ(c.series.size(), 3u);
  EXPECT_TRUE(c.by_rows);
  EXPECT_EQ(c.series[0].name, "Sheet1!$A$2");
  EXPECT_EQ(c.series[0].categories, "Sheet1!$B$1:$C$1");
  EXPECT_EQ(c.series[0].values, "Sheet1!$B$2:$C$2");
  // Switching back restores the two column series.
  EXPECT_EQ(ok(e, "chart.switchRowColumn"), "null");
  EXPECT_EQ(last_chart(e).series.size(), 2u);
  EXPECT_FALSE(last_chart(e).by_rows);

  // A whole-column source (from a file) is cut to the used rows; on an empty sheet it is too large,
  // and a source naming a sheet that is gone is read on the chart's own sheet.
  for (const char* source : {"Sheet1!A:C", "Gone!A:C"}) {
    SCOPED_TRACE(source);
    Workbook wb = *e.active_document()->book;
    Chart wide;
    wide.id = 9;
    wide.source = source;
    wb.sheet_mut(0)->charts = {wide};
    e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Wide"));
    e.active = e.documents.size() - 1;
    EXPECT_EQ(ok(e, "chart.switchRowColumn"), "null");
    ASSERT_EQ(last_chart(e).series.size(), 3u);
    EXPECT_EQ(last_chart(e).series[0].values, "Sheet1!$B$2:$C$2");
  }
  // The workbook is empty, so cutting A:C to used rows finds nothing and the whole columns are
  // refused as too large.
  Workbook empty = Workbook::make();
  Chart wide;
  wide.source = "Sheet1!A:C";
  empty.sheet_mut(0)->charts = {wide};
  e.documents.push_back(Document::make(std::move(empty), std::nullopt, "Empty"));
  e.active = e.documents.size() - 1;
  EXPECT_EQ(error_of(e, "chart.switchRowColumn"),
            "invalid parameters for `chart.switchRowColumn`: range too large for a chart");
  std::vector<Series> derived(2);
  // derive_source recovers a rectangle and an orientation from series references. Names in row 1,
  // categories in column A and values in columns B to C give A1:C4, read by columns.
  derived[0] = {.name = "Sheet1!$B$1", .categories = "Sheet1!$A$2:$A$4", .values = "Sheet1!$B$2:$B$4"};
  derived[1] = {.name = "Sheet1!$C$1", .categories = "Sheet1!$A$2:$A$4", .values = "Sheet1!$C$2:$C$4"};
  const auto source = chart::derive_source(derived);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->source, "Sheet1!A1:C4");
  EXPECT_FALSE(source->by_rows);
  // A series on another sheet gives no source.
  derived[1].values = "Sheet2!$C$2:$C$4";
  EXPECT_FALSE(chart::derive_source(derived));
  // A series whose values lack a sheet prefix gives no source.
  derived[1].values = "$C$2:$C$4";
  EXPECT_FALSE(chart::derive_source(derived));
  std::vector<Series> rows(1);
  // A single series spanning one row is read by rows. The source keeps the quoted sheet name but
  // drops the "$" signs.
  rows[0].values = "'Q1 Data'!$B$2:$D$2";
  EXPECT_EQ(chart::derive_source(rows)->source, "'Q1 Data'!B2:D2");
  EXPECT_TRUE(chart::derive_source(rows)->by_rows);
}

TEST(InsertChart, OneUndoStepEachAndUndoRemovesTheChart) {
  Engine e;
  month_block(e);
  // The chart insert must add one undo step, and undoing that step leaves the sheet with no
  // charts.
  const auto steps = e.active_document()->undo.size();
  ASSERT_TRUE(e.run_command("insert.chart", {{"range", "A1:C4"}}));
  EXPECT_EQ(e.active_document()->undo.size(), steps + 1);
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_TRUE(sheet(e).charts.empty());
}

}  // namespace
}  // namespace tabryn
