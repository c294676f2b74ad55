// The data command rows and the range helpers the data commands share.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cmd/data_commands.h"
#include "edit_test_fixture.h"
#include "tabryn/engine/command.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using json = nlohmann::json;

TEST(DataCommandRows, NineteenRowsInOrder) {
  const char* ids[] = {"data.sortAscending", "data.sortDescending", "data.sort",        "data.filter",
                       "data.filterBy",      "data.clearFilter",    "data.reapply",     "data.removeDuplicates",
                       "data.textToColumns", "data.validation",     "data.validate",    "data.circleInvalid",
                       "data.group",         "data.ungroup",        "data.hideDetail",  "data.showDetail",
                       "data.showLevels",    "data.subtotal",       "data.flashFill"};
  // The 19 data commands sit together in the command table in this order. Each one has a run
  // function and needs a workbook to be enabled.
  const auto& rows = command::table();
  auto first = std::find_if(rows.begin(), rows.end(), [&](const CommandDef& d) { return d.id == ids[0]; });
  ASSERT_NE(first, rows.end());
  for (size_t i = 0; i < std::size(ids); ++i) {
    ASSERT_NE(first + i, rows.end());
    EXPECT_EQ(first[i].id, ids[i]);
    EXPECT_TRUE(first[i].run) << ids[i];
    EXPECT_EQ(first[i].enabled, command::enabled_needs_workbook) << ids[i];
  }
  const CommandDef* validate = command::find_command("data.validate");
  // data.validate only checks an input, so it is neither journaled nor undoable.
  // data.circleInvalid is journaled but adds no undo step.
  EXPECT_FALSE(validate->journal);
  EXPECT_FALSE(validate->undoable);
  const CommandDef* circle = command::find_command("data.circleInvalid");
  EXPECT_TRUE(circle->journal);
  EXPECT_FALSE(circle->undoable);
  EXPECT_EQ(*command::find_command("data.filter")->shortcut, "Ctrl+Shift+L");
  EXPECT_EQ(*command::find_command("data.ungroup")->shortcut, "Alt+Shift+Left");
  EXPECT_EQ(command::find_command("data.sort")->label, "Sort\xE2\x80\xA6");
  EXPECT_EQ(command::find_command("data.textToColumns")->params,
            "{range?, delimiters?: [\",\", \"\\t\", \" \", \";\"], other?: \"|\", fixedWidths?: [5, 10], "
            "treatConsecutive?: bool, textQualifier?: \"\\\"\", destination?: \"B1\"}");
  EXPECT_EQ(command::find_command("data.circleInvalid")->menu.size(), 3u);
}

class DataRange : public edit_testing::EditTest {
 protected:
  // These helpers write cells straight into the sheet, with no command or undo step.
  void text(const char* a1, std::string_view t, uint32_t style = 0) {
    Cell c;
    c.value = Value::text(t);
    c.style = style;
    put(a1, std::move(c));
  }
  void number(const char* a1, double x, uint32_t style = 0) {
    Cell c;
    c.value = Value::number(x);
    c.style = style;
    put(a1, std::move(c));
  }
  uint32_t bold_style() {
    // The workbook is copied, the bold variant of style 0 is interned into the copy, and the copy
    // is installed. The return value is the index of the new style.
    auto wb = std::make_shared<Workbook>(book());
    Style s = wb->styles.style(0);
    s.font.bold = true;
    const uint32_t i = wb->styles.intern(std::move(s));
    doc().book = wb;
    return i;
  }
  void add_table(const char* range, bool header, bool totals) {
    auto wb = std::make_shared<Workbook>(book());
    Table t;
    t.name = "Table1";
    t.range = *RangeRef::parse(range);
    t.header_row = header;
    t.totals_row = totals;
    wb->sheet_mut(0)->tables.push_back(t);
    doc().book = wb;
  }
  void select(const char* range, const char* active) {
    doc().selection.ranges = {*RangeRef::parse(range)};
    // The active cell and the anchor are the same cell.
    doc().selection.active = doc().selection.anchor = *CellRef::parse(active);
  }
  std::string range_of(const json& p = json::object()) {
    auto r = cmd::data::data_range(e, p);
    return r ? r->fmt_a1() : r.error().text();
  }
  bool header(const char* range) { return cmd::data::detect_header(book(), sheet(), *RangeRef::parse(range)); }
};

TEST_F(DataRange, TablesSelectionsAndTheRangeParameter) {
  // A block B2:C4 and a table over E1:F5 with a header and a totals row.
  for (const char* a1 : {"B2", "C2", "B3", "C3", "B4", "C4"}) number(a1, 1);
  add_table("E1:F5", true, true);
  select("E3:E3", "E3");
  // The totals row is left out, but the header row is kept.
  EXPECT_EQ(range_of(), "E1:F4");
  select("C3:C3", "C3");
  // A cell inside the filled block widens to the whole block B2:C4.
  EXPECT_EQ(range_of(), "B2:C4");
  // A selection overlapping the used range is clipped to it; one beside it stays as it is.
  select("A1:C9", "A1");
  EXPECT_EQ(range_of(), "B2:C4");
  select("H10:J12", "H10");
  EXPECT_EQ(range_of(), "H10:J12");
  // The `range` member wins, whatever it holds; a sheet prefix still means the active sheet.
  EXPECT_EQ(range_of({{"range", "Other!D7:D9"}}), "D7:D9");
  // A sheet prefix is dropped, and only the first area of a list is used.
  EXPECT_EQ(range_of({{"range", "D7:D9,A1"}}), "D7:D9");
  select("H10:J12", "H10");
  // A null `range` falls back to the selection.
  EXPECT_EQ(range_of({{"range", nullptr}}), "H10:J12");
  EXPECT_EQ(range_of({{"range", "nonsense!!"}}).rfind("invalid parameters", 0), 0u);
}

TEST_F(DataRange, TableOfHeaderAndTotalsOnlyAndEmptySheet) {
  select("A1:C3", "B2");
  // On an empty sheet only the active cell is used.
  EXPECT_EQ(range_of(), "B2");
  add_table("E1:F2", true, true);
  select("E2:E2", "E2");
  // A table with just a header and a totals row gives its whole range.
  EXPECT_EQ(range_of(), "E1:F2");
  Engine none;
  EXPECT_EQ(cmd::data::data_range(none, json::object()).error().kind(), CmdError::NoWorkbook);
}

TEST_F(DataRange, HeaderGuess) {
  const uint32_t bold = bold_style();
  text("A1", "Name");
  number("A2", 5);
  text("B1", "x");
  text("B2", "y");
  text("C1", "Head", bold);
  text("C2", "z");
  text("D1", "p");
  EXPECT_TRUE(header("A1:A3"));   // text over a number
  EXPECT_FALSE(header("B1:B3"));  // text over text, neither bold
  EXPECT_TRUE(header("C1:C3"));   // text over text, one bold
  EXPECT_FALSE(header("D1:D2"));  // text over an empty cell
  EXPECT_FALSE(header("A1:C1"));  // one row is never a header
  // A table's header_row flag overrides the guess.
  add_table("A1:A3", false, false);
  EXPECT_FALSE(header("A1:A3"));  // a table's own flag decides
}

TEST(DataColumnSpec, LettersAndOffsets) {
  struct Case {
    json value;
    uint32_t first;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"$B", 4, 1},     {"b", 0, 1},         {"B", 9, 1},          {"$$xfd", 0, 16383},
      {"XFE", 0, {}},   {"ABCD", 0, {}},     {"B2", 0, {}},        {"", 0, {}},
      {"$", 0, {}},     {2, 3, 5},           {0, 7, 7},            {-1, 0, {}},
      {1.5, 0, {}},     {2.0, 0, {}},        {true, 0, {}},        {json::array({"A"}), 0, {}},
      {json::object(), 0, {}},               {4294967295u, 0, 4294967295u},
      {4294967295u, 1, {}},                  {uint64_t(1) << 40, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump() + " from " + std::to_string(c.first));
    EXPECT_EQ(cmd::data::parse_column_spec(c.value, c.first), c.expected);
  }
}

}  // namespace
}  // namespace tabryn
