// The slicer commands through the engine: inserting on a table column, toggling values into the
// sheet's AutoFilter, clearing, deleting, and the items a column offers.
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "cmd/slicer_items.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using nlohmann::json;

// Builds a TableColumn that carries only a name, which is all the tables in these tests need for
// each column.
TableColumn column(const char* name) {
  TableColumn c;
  c.name = name;
  return c;
}

std::string compact(const json& j) { return tabryn::json::to_compact_text(j); }
// Always reads the first sheet of the active document, so every assertion below looks at Sheet1.
const Sheet& sheet(const Engine& e) { return *e.active_document()->book->sheets[0]; }

// Returns the compact JSON of a successful reply or else the error text, so one string comparison
// checks either outcome; a command that returns no value shows as "null".
std::string run(Engine& e, std::string_view id, const json& p = json::object()) {
  auto r = e.run_command(id, p);
  return r ? compact(*r) : r.error().text();
}

// Table1 over A1:B5 (Region, Sales) with regions East, West, East, North; a second table far right.
void regions(Engine& e, std::vector<std::string> names = {"East", "West", "East", "North"}) {
  e.new_workbook();
  // A successful cell.set replies with a JSON object, so checking only the first character accepts
  // any such reply and fails on an error text.
  ASSERT_EQ(run(e, "cell.set", {{"cell", "A1"}, {"input", "Region"}}).substr(0, 1), "{");
  ASSERT_EQ(run(e, "cell.set", {{"cell", "B1"}, {"input", "Sales"}}).substr(0, 1), "{");
  for (size_t i = 0; i < names.size(); ++i) {
    // Data starts one row under the header: name i goes to row i + 2, and its Sales value is i +
    // 1.
    const std::string row = std::to_string(i + 2);
    ASSERT_EQ(run(e, "cell.set", {{"cell", "A" + row}, {"input", names[i]}}).substr(0, 1), "{");
    ASSERT_EQ(run(e, "cell.set", {{"cell", "B" + row}, {"input", static_cast<int>(i + 1)}}).substr(0, 1), "{");
  }
  // With four names, last is 4, so the table spans rows 0 to 4 over columns 0 and 1, that is
  // A1:B5, header included.
  const uint32_t last = static_cast<uint32_t>(names.size());
  // The table is pushed into sheet 0 inside one committed edit, so it exists without any table
  // command being run.
  ASSERT_TRUE(e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Table t;
    t.id = 1;
    t.name = "Table1";
    t.range = {{0, 0}, {last, 1}};
    t.columns = {column("Region"), column("Sales")};
    (*tx.sheet_mut(0))->tables.push_back(t);
    return {};
  }));
}

TEST(SlicerCommands, ToggleFiltersTheTableAndBack) {
  Engine e;
  regions(e);
  // Slicer ids continue after the table's id 1, so the first slicer is 2 and the next one 3.
  EXPECT_EQ(run(e, "insert.slicer", {{"table", "Table1"}, {"column", "Region"}}), R"({"slicer":2})");
  const Slicer& s = sheet(e).slicers.back();
  // With the table ending in column B, the default anchor is D1 in the first row, leaving column C
  // empty between them.
  EXPECT_EQ(s.anchor.cell, *CellRef::parse("D1"));
  EXPECT_EQ(s.anchor.width, 168.0f);
  EXPECT_EQ(s.anchor.mode, AnchorMode::MoveOnly);
  EXPECT_FALSE(sheet(e).autofilter);  // inserting filters nothing

  // A plain toggle selects East alone; hidden_after_one covers sheet rows 1 to 4, so the West and
  // North rows are hidden.
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "East"}}), "null");
  ASSERT_TRUE(sheet(e).autofilter);
  EXPECT_EQ(sheet(e).autofilter->range, *RangeRef::parse("A1:B5"));
  const bool hidden_after_one[] = {false, true, false, true};
  for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(sheet(e).row_hidden(r + 1), hidden_after_one[r]) << r;
  // The value is matched without case, so "east" toggles East off again; the selection returns to
  // none and every row shows.
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "east"}}), "null");
  EXPECT_FALSE(sheet(e).slicers.back().selected);
  for (uint32_t r = 1; r <= 4; ++r) EXPECT_FALSE(sheet(e).row_hidden(r)) << r;

  // Multi: from everything, East is taken out; then put back, which is everything again.
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "east"}, {"multi", true}}), "null");
  // A multi toggle with nothing selected starts from all values, so taking East out leaves West
  // and North in the order they first appear.
  EXPECT_EQ(compact(json(*sheet(e).slicers.back().selected)), R"(["West","North"])");
  EXPECT_TRUE(sheet(e).row_hidden(1));
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "east"}, {"multi", true}}), "null");
  EXPECT_FALSE(sheet(e).slicers.back().selected);
  // The only picked value taken out with multi leaves an empty selection that hides every row.
  ASSERT_EQ(run(e, "slicer.toggle", {{"value", "West"}}), "null");
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "West"}, {"multi", true}}), "null");
  // An engaged but empty selection is kept apart from no selection: the first hides every row, the
  // second filters nothing.
  EXPECT_TRUE(sheet(e).slicers.back().selected->empty());
  for (uint32_t r = 1; r <= 4; ++r) EXPECT_TRUE(sheet(e).row_hidden(r)) << r;

  EXPECT_EQ(run(e, "slicer.clear"), "null");
  for (uint32_t r = 1; r <= 4; ++r) EXPECT_FALSE(sheet(e).row_hidden(r)) << r;
  ASSERT_EQ(run(e, "slicer.toggle", {{"value", "North"}}), "null");
  // Undo rolls back the last toggle, which returns the slicer to having no selection.
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_FALSE(sheet(e).slicers.back().selected);
}

TEST(SlicerCommands, DeleteKeepsOtherCriteria) {
  Engine e;
  regions(e);
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "Table1"}, {"column", "Region"}}), R"({"slicer":2})");
  // Table and column names are looked up without case, so "table1" and "sales" find Table1 and
  // Sales.
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "table1"}, {"column", "sales"}}), R"({"slicer":3})");
  ASSERT_EQ(run(e, "slicer.toggle", {{"slicer", 2}, {"value", "East"}}), "null");
  // Sales 3 belongs to the second East row (sheet row 3), so with both criteria only that row
  // passes.
  ASSERT_EQ(run(e, "slicer.toggle", {{"value", "3"}}), "null");  // the last inserted: Sales
  // Each slicer adds its own criterion to the sheet's one AutoFilter instead of replacing the
  // other's.
  EXPECT_EQ(sheet(e).autofilter->criteria.size(), 2u);
  EXPECT_EQ(run(e, "slicer.delete", {{"slicer", "3"}}), "null");  // a text id means the last one
  ASSERT_EQ(sheet(e).slicers.size(), 1u);
  ASSERT_EQ(sheet(e).autofilter->criteria.size(), 1u);
  // The criterion left is keyed by column offset 0 within the table, the Region column.
  EXPECT_EQ(sheet(e).autofilter->criteria[0].first, 0u);
  EXPECT_FALSE(sheet(e).row_hidden(1));  // East row 2, visible again after Sales lost its criterion
  // The West row is still hidden by the Region criterion that remains.
  EXPECT_TRUE(sheet(e).row_hidden(2));
}

TEST(SlicerCommands, ParameterCases) {
  Engine e;
  regions(e);
  // Moving the selection to H9, outside the table, leaves insert.slicer with no table to infer.
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "H9"}}));
  struct Case {
    const char* id;
    json params;
    const char* reply;
  };
  // An unknown table gets the same reply as no table at all; table.insertSlicer reports its errors
  // under the name insert.slicer.
  const Case cases[] = {
      {"insert.slicer", json::object(), "Select a cell inside a table first, or pass `table`."},
      {"insert.slicer", {{"table", "Nope"}}, "Select a cell inside a table first, or pass `table`."},
      {"table.insertSlicer", {{"table", "Table1"}, {"column", "Cost"}},
       "invalid parameters for `insert.slicer`: table has no column `Cost`"},
      {"slicer.toggle", {{"value", "East"}}, "invalid parameters for `slicer`: no slicer on this sheet"},
      {"slicer.delete", json::object(), "invalid parameters for `slicer`: no slicer on this sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(run(e, c.id, c.params), c.reply);
  }
  // With no column given, the table's first column is used; columns 0 is raised to 1, width 10 to
  // 60 and height 20000 lowered to 10000.
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "Table1"}, {"columns", 0}, {"width", 10}, {"height", 20000}}),
            R"({"slicer":2})");
  const Slicer& s = sheet(e).slicers.back();
  EXPECT_EQ(s.column, "Region");
  EXPECT_EQ(s.columns, 1u);
  EXPECT_EQ(s.anchor.width, 60.0f);
  EXPECT_EQ(s.anchor.height, 10000.0f);
  // A columns count of 25 is capped at 10, and `at` sets the anchor cell in place of the default.
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "Table1"}, {"columns", 25}, {"at", "H2"}}), R"({"slicer":3})");
  EXPECT_EQ(sheet(e).slicers.back().columns, 10u);
  EXPECT_EQ(sheet(e).slicers.back().anchor.cell, *CellRef::parse("H2"));
  EXPECT_EQ(run(e, "slicer.toggle", json::object()), "invalid parameters for `slicer.toggle`: missing `value`");
  EXPECT_EQ(run(e, "slicer.toggle", {{"value", "South"}}),
            "invalid parameters for `slicer.toggle`: value is not in the column");
}

// A table ending in the sheet's last column puts the default anchor in that column.
TEST(SlicerCommands, AnchorStopsAtTheLastColumn) {
  Engine e;
  e.new_workbook();
  ASSERT_TRUE(e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Table t;
    t.id = 1;
    t.name = "Edge";
    // The table fills the sheet's last two columns, so there is no column to its right for the
    // anchor.
    t.range = {{0, kLastCol - 1}, {3, kLastCol}};
    t.columns = {column("A"), column("B")};
    (*tx.sheet_mut(0))->tables.push_back(t);
    return {};
  }));
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "edge"}, {"column", "b"}}), R"({"slicer":2})");
  // The anchor is held at row 0 of the last column, and the column keeps the spelling stored in
  // the table, "B".
  EXPECT_EQ(sheet(e).slicers.back().anchor.cell, (CellRef{0, kLastCol}));
  EXPECT_EQ(sheet(e).slicers.back().column, "B");
}

TEST(SlicerItems, FoldAsciiOnlyAndSkipBlanks) {
  Engine e;
  // Seven names give a table over A1:B8; the list holds ASCII case variants, an empty cell and two
  // spellings that differ only beyond ASCII.
  regions(e, {"East", "west", "EAST", "", "West", "\xC3\x89ST", "\xC3\xA9st"});
  const Workbook& book = *e.active_document()->book;
  // "ÉST" and "ést" differ beyond ASCII: two items, as the filter tells them apart too.
  EXPECT_EQ(compact(json(slicer::slicer_items(book, 0, "table1", "REGION"))),
            "[\"East\",\"west\",\"\xC3\x89ST\",\"\xC3\xA9st\"]");
  // An unknown column, or sheet index 5 in a one-sheet book, yields no items.
  EXPECT_TRUE(slicer::slicer_items(book, 0, "Table1", "Cost").empty());
  EXPECT_TRUE(slicer::slicer_items(book, 5, "Table1", "Region").empty());
  ASSERT_EQ(run(e, "insert.slicer", {{"table", "Table1"}}), R"({"slicer":2})");
  // Toggling one of the non-ASCII spellings keeps its own row (row 7) and hides the other (row 6),
  // so the filter does not fold beyond ASCII.
  ASSERT_EQ(run(e, "slicer.toggle", {{"value", "\xC3\xA9st"}}), "null");
  EXPECT_FALSE(sheet(e).row_hidden(7));  // its own row stays
  EXPECT_TRUE(sheet(e).row_hidden(6));
  Slicer s;
  s.selected = std::vector<std::string>{"EAST"};
  // item_states matches items to the selection with the same ASCII folding, so "EAST" marks East
  // as selected but not west.
  const auto states = slicer::item_states({"East", "west"}, s);
  EXPECT_TRUE(states[0].second);
  EXPECT_FALSE(states[1].second);
}

}  // namespace
}  // namespace tabryn
