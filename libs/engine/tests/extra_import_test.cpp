// The text and table import (delimited text and JSON arrays onto a new sheet as a table, a range
// copied the same way, the table list), table resize and table duplicates.
#include <filesystem>
#include <fstream>
#include <string>

#include "cmd/extra_import.h"
#include "edit_test_fixture.h"

namespace tabryn {
namespace {

using edit_testing::EditTest;

// Fixture over EditTest that adds a text dump of one sheet's top-left block, so each case can
// check many cells with a single string comparison.
class ExtraImportTest : public EditTest {
 protected:
  // The imported sheet's first cells as "a|b/1|2" (rows by "/", cells by "|").
  std::string grid(size_t s, uint32_t rows, uint32_t cols) {
    std::string out;
    for (uint32_t r = 0; r < rows; ++r) {
      // The separator goes before every row but the first, so the text never ends with '/'. Empty
      // cells still add their '|', so a 3-column dump always has two bars per row, as in "a|b|".
      if (r) out += '/';
      for (uint32_t c = 0; c < cols; ++c) {
        if (c) out += '|';
        // s is a sheet index. The tests pass 1, the sheet the import adds after Sheet1.
        out += sheet(s).cell_value(r, c).display_text();
      }
    }
    return out;
  }
};

TEST_F(ExtraImportTest, TextBecomesATableOnANewSheet) {
  struct Case {
    const char* name;
    nlohmann::json params;
    const char* result;
    const char* cells;  // the first three rows and columns of the new sheet
    const char* table;
  };
  // The tab case shows that a tab on the first line makes tab the delimiter, so commas stay inside
  // cells. The semicolon case shows that semicolons are not split unless given as the delimiter.
  // In the JSON case, headers are collected across objects in first-seen order (a, b, c), and the
  // 5 element is a fourth row outside the dump. "[]" still gives one Column1 header. The path stem
  // drops only the last extension. "SHEET1" clashes with Sheet1 despite its letter case.
  const Case cases[] = {
      {"comma-separated", {{"text", "a,b\n1,2\n3,4"}}, R"({"cols":2,"rows":3,"sheet":"Sheet2"})",
       "a|b|/1|2|/3|4|", "A1:B3"},
      {"a tab on the first line wins", {{"text", "a\tb,c\n1\t2,3"}}, R"({"cols":2,"rows":2,"sheet":"Sheet2"})",
       "a|b,c|/1|2,3|/||", "A1:B2"},
      {"semicolons stay together", {{"text", "a;b\n1;2"}}, R"({"cols":1,"rows":2,"sheet":"Sheet2"})",
       "a;b||/1;2||/||", "A1:A2"},
      {"a delimiter given", {{"text", "a;b\n1;2"}, {"delimiter", ";"}}, R"({"cols":2,"rows":2,"sheet":"Sheet2"})",
       "a|b|/1|2|/||", "A1:B2"},
      {"JSON header names in order of appearance",
       {{"text", R"( 
 [{"b":1,"a":2},{"c":true},5])"}},
       R"({"cols":3,"rows":4,"sheet":"Sheet2"})", "a|b|c/2|1|/||TRUE", "A1:C4"},
      {"an empty JSON array", {{"text", "[]"}}, R"({"cols":1,"rows":1,"sheet":"Sheet2"})", "Column1||/||/||", "A1"},
      {"a byte-order mark makes text delimited", {{"text", "\xEF\xBB\xBF[1]"}},
       R"({"cols":1,"rows":1,"sheet":"Sheet2"})", "[1]||/||/||", "A1"},
      {"a formula and a date", {{"text", "f,d\n=1+2,2024-01-15"}}, R"({"cols":2,"rows":2,"sheet":"Sheet2"})",
       "f|d|/3|45306|/||", "A1:B2"},
      {"the sheet named by the path's stem", {{"text", "a"}, {"path", "in/sales.2024.csv"}},
       R"({"cols":1,"rows":1,"sheet":"sales.2024"})", "a||/||/||", "A1"},
      {"a name in use falls back", {{"text", "a"}, {"sheet", "SHEET1"}}, R"({"cols":1,"rows":1,"sheet":"Sheet2"})",
       "a||/||/||", "A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing document 0 and starting a new workbook gives each case one sheet and an empty undo
    // list, so the sheet-count and undo checks below hold for every case.
    e.close_document(0);
    e.new_workbook();
    EXPECT_EQ(ok("data.fromTextCsv", c.params), c.result);
    ASSERT_EQ(book().sheets.size(), 2u);
    // The new sheet becomes active, at index 1 right after Sheet1.
    EXPECT_EQ(book().active_sheet, 1u);
    EXPECT_EQ(grid(1, 3, 3), c.cells);
    ASSERT_EQ(sheet(1).tables.size(), 1u);
    // The table spans the header plus data rows. For example, 3 rows by 2 columns gives A1:B3.
    EXPECT_EQ(sheet(1).tables[0].range.fmt_a1(), c.table);
    // The whole import is one step.
    ASSERT_EQ(doc().undo.size(), 1u);
    // Undoing the single step removes the added sheet again, so nothing of the import is left.
    ok("edit.undo");
    EXPECT_EQ(book().sheets.size(), 1u);
  }
}

TEST_F(ExtraImportTest, Refusals) {
  // A JSON array holding kMaxRows zeros, built by hand so it is refused below with "Nothing to
  // import.".
  std::string huge = "[";
  for (size_t i = 0; i < kMaxRows; ++i) huge += i ? ",0" : "0";
  huge += "]";
  struct Case {
    const char* id;
    nlohmann::json params;
    std::string error;
  };
  // The six cases cover a delimiter equal to the quote character, empty text, truncated JSON, a
  // trailing comma, the oversized array, and a path that names a directory rather than a file.
  const Case cases[] = {
      {"data.fromTextCsv", {{"text", "a\"b"}, {"delimiter", "\""}},
       "the file is not a valid spreadsheet: the delimiter and quote character must differ"},
      {"data.fromTextCsv", {{"text", ""}}, "The file is empty."},
      {"data.fromTextCsv", {{"text", "[1,2"}}, "invalid parameters for `data.getData`: EOF while parsing a list at line 1 column 4"},
      {"data.getData", {{"text", "[1,]"}}, "invalid parameters for `data.getData`: trailing comma at line 1 column 4"},
      {"data.getData", {{"text", huge}}, "Nothing to import."},
      {"data.getData", {{"path", std::filesystem::temp_directory_path().string()}},
       std::filesystem::temp_directory_path().string() + ": not a regular file"},
  };
  // The fixture is not reset between these cases, so each one also shows that a failed import
  // leaves no sheet behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(fails(c.id, c.params), c.error);
    EXPECT_EQ(book().sheets.size(), 1u);
  }
}

TEST_F(ExtraImportTest, ReadsAFileOrAsksForOne) {
  // The file name contains spaces to show that the whole stem becomes the sheet name.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tabryn import test.tsv";
  std::ofstream(file) << "x\ty\n1\t2\n";
  // A tab on the first line makes the file tab-delimited, giving 2 columns by 2 rows.
  EXPECT_EQ(ok("data.getData", {{"path", file.string()}}), R"({"cols":2,"rows":2,"sheet":"tabryn import test"})");
  std::filesystem::remove(file);

  // The journal size is captured first, to show below that a call which only asks the front end is
  // still recorded.
  const size_t journal = e.journal.size();
  // With neither text nor path the command succeeds with null and posts one "open" request instead
  // of importing.
  EXPECT_EQ(ok("data.fromTextCsv"), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, "open");
  EXPECT_EQ(e.journal.size(), journal + 1);
}

// Plain test, no fixture: sheet_name_of_path is a free function returning an optional name.
TEST(ImportNamesTest, SheetNameOfPath) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // Backslash separators are split like slashes. ".." and a leading-dot name are kept whole. The
  // 36-character stem is cut to its first 31 characters (26 letters plus "01234"). The last path
  // yields no name at all, which callers must handle.
  const Case cases[] = {
      {"a/b/sales.2024.csv", "sales.2024"},
      {"C:\\data\\q1.tsv", "q1"},
      {"..", ".."},
      {"dir/.hidden", ".hidden"},
      {"plain", "plain"},
      {"abcdefghijklmnopqrstuvwxyz0123456789.csv", "abcdefghijklmnopqrstuvwxyz01234"},
      {"caf\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9.csv",
       "caf\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"bad\xFF.csv", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cmd::extra::sheet_name_of_path(c.path), c.name);
  }
}

TEST_F(ExtraImportTest, RangeImportTakesTheBlockAroundOneCell) {
  const nlohmann::json rows = nlohmann::json::array(
      {nlohmann::json::array({"n", "v"}), nlohmann::json::array({"x", 1}), nlohmann::json::array({"y", 2})});
  // Writes a 3-row, 2-column block at B2:C4, leaving empty cells all around it.
  ok("range.setValues", {{"range", "B2"}, {"values", rows}});
  // C3 lies inside the block, so the call below, given no range, takes the whole surrounding block
  // B2:C4.
  ok("selection.set", {{"range", "C3"}});
  // A copied range names its sheet after the source sheet with " (2)" added.
  EXPECT_EQ(ok("data.fromTableRange"), R"j({"cols":2,"rows":3,"sheet":"Sheet1 (2)"})j");
  ASSERT_EQ(book().sheets.size(), 2u);
  // The block lands at A1 of the new sheet with its header row first.
  EXPECT_EQ(grid(1, 3, 2), "n|v/x|1/y|2");
  // Numbers are copied as numbers, not as their display text.
  EXPECT_EQ(sheet(1).cell_value(2, 1).as_number(), 2);
  // Sheet 0 is made active again so the next new sheet is inserted right after it, ahead of
  // "Sheet1 (2)".
  ok("sheet.activate", {{"sheet", 0}});
  // Only the given B2:C3 is copied (2 rows, not the whole block), and with no source-derived name
  // it gets the next free SheetN.
  EXPECT_EQ(ok("data.fromTableRange", {{"range", "B2:C3"}}), R"({"cols":2,"rows":2,"sheet":"Sheet2"})");
  // Each new sheet comes right after the active one.
  EXPECT_EQ(ok("data.queriesConnections"), R"([{"name":"Table2","range":"A1:B2","rows":1,"sheet":"Sheet2"},)"
                                           R"j({"name":"Table1","range":"A1:B3","rows":2,"sheet":"Sheet1 (2)"}])j");
}

// Fixture with a three-column table over A1:C10, header in row 1, whose Price column carries a Sum
// total.
class TableResizeTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    ok("range.setValues", {{"range", "A1"}, {"values", {{"Name", "Qty", "Price"}, {"a", 1, 2}, {"b", 3, 4}}}});
    ok("insert.table", {{"range", "A1:C10"}, {"header", true}});
    // The totals function is set on a copy of the workbook that is then swapped in. This needs no
    // command and adds no undo step.
    auto wb = std::make_shared<Workbook>(book());
    wb->sheet_mut(0)->tables[0].columns[2].totals = TotalsFunc::Sum;
    doc().book = wb;
  }
  // Every row ends in '/', unlike the import fixture's dump. For example, two rows of three give
  // "a|b|c/d|e|f/".
  std::string grid(uint32_t rows, uint32_t cols) {
    std::string out;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < cols; ++c) out += sheet(0).cell_value(r, c).display_text() + (c + 1 < cols ? "|" : "/");
    }
    return out;
  }
  // Lists the table's column names joined by commas, with "+" after any column whose totals
  // function is Sum.
  std::string columns() {
    std::string out;
    for (const TableColumn& c : sheet(0).tables[0].columns) {
      out += (out.empty() ? "" : ",") + c.name + (c.totals == TotalsFunc::Sum ? "+" : "");
    }
    return out;
  }
};

TEST_F(TableResizeTest, ColumnsFollowTheHeaderCellsOfTheNewRange) {
  struct Case {
    const char* name;
    const char* setup_cell;  // typed before the resize, with setup_input
    const char* setup_input;
    const char* range;
    const char* columns;  // "+" marks the column keeping its Sum
    const char* headers;  // the header row afterwards, D1 included
  };
  // In the letter-case case, D1's "name" matches the dropped Name column regardless of case, so
  // that column moves to the end and D1 is rewritten to "Name". A repeated header gets a numeric
  // suffix ("name2"), and an empty one gets a generated ColumnN.
  const Case cases[] = {
      {"a column added", "D1", "Region", "A1:D20", "Name,Qty,Price+,Region", "Name|Qty|Price|Region"},
      {"a column dropped", nullptr, nullptr, "A1:B10", "Name,Qty", "Name|Qty|Price|"},
      {"header only", nullptr, nullptr, "A1:C1", "Name,Qty,Price+", "Name|Qty|Price|"},
      {"letter case keeps the column", "D1", "name", "B1:D10", "Qty,Price+,Name", "Name|Qty|Price|Name"},
      {"an empty header", "D1", "", "A1:D10", "Name,Qty,Price+,Column4", "Name|Qty|Price|Column4"},
      {"a repeated header", "D1", "name", "A1:D10", "Name,Qty,Price+,name2", "Name|Qty|Price|name2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holding the starting workbook lets each case restore it at the end, undoing both the setup
    // cell and the resize.
    const WorkbookRef start = doc().book;
    if (c.setup_cell) ok("cell.set", {{"cell", c.setup_cell}, {"input", c.setup_input}});
    // "table1" finds the table named Table1, so lookup by table name ignores letter case.
    EXPECT_EQ(ok("table.resize", {{"range", c.range}, {"table", "table1"}}), "null");
    EXPECT_EQ(sheet(0).tables[0].range.fmt_a1(), c.range);
    EXPECT_EQ(columns(), c.columns);
    std::string headers;
    for (uint32_t col = 0; col < 4; ++col) headers += (col ? "|" : "") + sheet(0).cell_value(0, col).display_text();
    EXPECT_EQ(headers, c.headers);
    // Putting the old workbook back makes every case start from the same three columns and Sum.
    doc().book = start;
  }
}

TEST_F(TableResizeTest, Refusals) {
  // A second one-column table at F1:F2 gives the overlap case something to collide with.
  ok("range.setValues", {{"range", "F1"}, {"values", {{"k"}, {1}}}});
  ok("insert.table", {{"range", "F1:F2"}, {"header", true}});
  // B2 lies inside the first table, so calls without a "table" name resize that table.
  ok("selection.set", {{"range", "B2"}});
  const std::string headers =
      "The headers must remain in the same row, and the resulting table range must overlap the original table range.";
  struct Case {
    nlohmann::json params;
    std::string error;
  };
  // The cases in order: the header row moves down, the range does not overlap the table, the range
  // reaches into the F table, the range is qualified with a sheet name, and the table name is
  // unknown.
  const Case cases[] = {
      {{{"range", "A2:C10"}}, headers},
      {{{"range", "D1:E10"}}, headers},
      {{{"range", "A1:G10"}}, "A table can't overlap another table."},
      {{{"range", "Sheet1!A1:C5"}}, "invalid parameters for `table.resize`: missing `range`"},
      {{{"range", "A1:C5"}, {"table", "Nope"}}, "invalid parameters for `table.resize`: select a cell in a table"},
  };
  const WorkbookRef before = doc().book;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(fails("table.resize", c.params), c.error);
    // The workbook pointer is unchanged, so a refused resize commits nothing.
    EXPECT_EQ(doc().book, before);
  }
  // H9 is outside every table, so with no name there is no table to resize.
  ok("selection.set", {{"range", "H9"}});
  EXPECT_EQ(fails("table.resize", {{"range", "A1:C5"}}), "invalid parameters for `table.resize`: select a cell in a table");
}

TEST_F(TableResizeTest, RemoveDuplicatesReadsTheTableRange) {
  // Writes copies of the two data rows into A4:C5, just below the table.
  ok("range.setValues", {{"range", "A4"}, {"values", {{"a", 1, 2}, {"b", 3, 4}}}});
  // The table now covers the duplicates so the table command can reach them.
  ok("table.resize", {{"range", "A1:C5"}});
  // The range command's reply and resulting grid serve as the reference for the table command.
  const std::string expected = ok("data.removeDuplicates", {{"range", "A1:C5"}, {"header", true}});
  const std::string after = grid(5, 3);
  ok("edit.undo");
  // Given only the table name, the command uses the table's range and header and matches the range
  // command's reply and cells.
  EXPECT_EQ(ok("table.removeDuplicates", {{"table", "Table1"}}), expected);
  EXPECT_EQ(grid(5, 3), after);
  // A4 ends up empty: the removed duplicate rows are cleared, not left behind.
  EXPECT_EQ(value("A4"), "");
}

}  // namespace
}  // namespace tabryn
