// The outline commands and the groups computed from the line records.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_fixture.h"
#include "tabryn/engine/ops/data_ops.h"

namespace tabryn {
namespace {

using json = nlohmann::json;
using outline::OutlineGroup;

class DataOutline : public edit_testing::EditTest {
 protected:
  // Level, hidden and collapsed of 1-based rows first..last as "level" + "h" + "c".
  std::vector<std::string> rows(uint32_t first, uint32_t last) {
    std::vector<std::string> out;
    for (uint32_t r = first; r <= last; ++r) {
      // Row records are keyed 0-based, so sheet row r is key r - 1. A row with no record counts as
      // level 0, shown and not collapsed.
      auto it = sheet().rows.find(r - 1);
      std::string s = std::to_string(it == sheet().rows.end() ? 0 : it->second.outline);
      if (it != sheet().rows.end() && it->second.hidden) s += "h";
      if (it != sheet().rows.end() && it->second.collapsed) s += "c";
      out.push_back(s);
    }
    return out;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(DataOutline, GroupHideShowAndUngroup) {
  ok("data.group", {{"rows", "2:5"}});
  // A cell range groups its rows: A3:C4 raises rows 3 and 4 to level 2 inside the outer group.
  ok("data.group", {{"rows", "A3:C4"}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  // Groups are given as 0-based first row, last row and level: rows 3 to 4 are {2, 3, 2} and rows
  // 2 to 5 are {1, 4, 1}.
  EXPECT_EQ(outline::outline_groups(sheet().rows),
            (std::vector<OutlineGroup>{{2, 3, 2, false}, {1, 4, 1, false}}));
  EXPECT_EQ(outline::outline_depth(sheet().rows), 2);
  // Row 6 summarises the outer group: no group overlaps it, so that group collapses.
  doc().selection = Selection::single_cell(5, 0);
  ok("data.hideDetail");
  // Every detail row of the outer group hides, and the summary row 6 is marked collapsed.
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1h", "2h", "2h", "1h", "0c"}));
  // The inner group collapsed before the outer one was shown again keeps its rows hidden.
  ok("data.showDetail");
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  // Hiding rows 3:4 collapses only the inner group and marks its summary row 5.
  ok("data.hideDetail", {{"rows", "3:4"}});
  ok("data.hideDetail", {{"rows", "6"}});
  ok("data.showDetail", {{"rows", "6"}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  // Level 0 or a level no group has changes nothing.
  ok("data.hideDetail", {{"rows", "2:5"}, {"level", 5}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  // Row 5 still summarises the inner group, so it stays collapsed.
  ok("data.ungroup", {{"rows", "2:5"}});
  // Ungrouping lowers each level in 2:5 by one, so the inner group becomes level 1 and the outer
  // group is gone.
  EXPECT_EQ(rows(1, 6), (Texts{"0", "0", "1h", "1h", "0c", "0"}));
  // The level stops at 7 however many times the row is grouped.
  for (int i = 0; i < 9; ++i) ok("data.group", {{"rows", "8:8"}});
  EXPECT_EQ(rows(8, 8), (Texts{"7"}));
}

TEST_F(DataOutline, ShowLevelsAndTargets) {
  ok("data.group", {{"rows", "2:5"}});
  ok("data.group", {{"rows", "3:4"}});
  // Level 0 hides every grouped row and marks both summary rows, 5 and 6, collapsed.
  ok("data.showLevels", {{"rows", 0}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1h", "2h", "2h", "1hc", "0c"}));
  // Level 2 shows the level-1 rows and keeps level-2 rows hidden under a collapsed row 5.
  ok("data.showLevels", {{"rows", 2}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  ok("data.showLevels", {{"rows", 20}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  const std::string message =
      "invalid parameters for `data.showLevels`: give `rows` or `cols`: the outline level to show (1 = top-level "
      "summaries only)";
  EXPECT_EQ(fails("data.showLevels"), message);
  // A missing or negative level gives the same usage message.
  EXPECT_EQ(fails("data.showLevels", {{"rows", -1}}), message);
  // A selection of whole columns groups columns; `by` can insist on rows.
  doc().selection.ranges = {*RangeRef::parse("B:C")};
  ok("data.group");
  EXPECT_EQ(sheet().cols.at(1).outline, 1);
  EXPECT_EQ(sheet().cols.at(2).outline, 1);
  ok("data.ungroup", {{"by", "columns"}});
  EXPECT_EQ(sheet().cols.at(1).outline, 0);
}

TEST(DataOutlineGroups, GapsAndLevelZeroSplitGroups) {
  LineMap map;
  for (uint32_t r : {1u, 2u, 4u, 5u}) map[r].outline = 1;
  map[3].outline = 0;
  // The fourth member is true for rows 4 and 5, whose rows are all hidden.
  map[4].hidden = map[5].hidden = true;
  map[9].outline = 9;  // stored beyond the commands' reach: counts as 7
  // The level-0 row 3 splits the level-1 rows into two groups. Row 9 alone yields one group for
  // each level from 7 down to 1.
  EXPECT_EQ(outline::outline_groups(map), (std::vector<OutlineGroup>{{1, 2, 1, false},
                                                                     {4, 5, 1, true},
                                                                     {9, 9, 7, false},
                                                                     {9, 9, 6, false},
                                                                     {9, 9, 5, false},
                                                                     {9, 9, 4, false},
                                                                     {9, 9, 3, false},
                                                                     {9, 9, 2, false},
                                                                     {9, 9, 1, false}}));
  EXPECT_EQ(outline::outline_depth(map), 7);
  // An empty map has depth 0.
  EXPECT_EQ(outline::outline_depth(LineMap{}), 0);
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

class DataSubtotal : public edit_testing::EditTest {
 protected:
  void set(const std::string& a1, const std::string& input) { ok("cell.set", {{"cell", a1}, {"input", input}}); }
  void regions() {
    // Column A gets Region, then East, East, West, West, West, North. Column C gets Sales, then
    // 10, 20, …, 60.
    const char* regions[] = {"Region", "East", "East", "West", "West", "West", "North"};
    for (int r = 0; r < 7; ++r) {
      set("A" + std::to_string(r + 1), regions[r]);
      set("C" + std::to_string(r + 1), r == 0 ? "Sales" : std::to_string(r * 10));
    }
  }
};

TEST_F(DataSubtotal, TotalsBelowEachRunAndAGrandTotal) {
  regions();
  const size_t steps = doc().undo.size();
  const size_t journal = e.journal.size();
  // Each total row is inserted below its run, pushing later rows down: East totals at 4, West (now
  // 5 to 7) at 8, North at 10.
  EXPECT_EQ(ok("data.subtotal", {{"range", "A1:C7"}, {"groupBy", "A"}, {"columns", {"C"}}}), R"({"groups":3})");
  EXPECT_EQ(value("A4"), "East Total");
  EXPECT_EQ(formula("C4"), "SUBTOTAL(9,C2:C3)");
  EXPECT_EQ(value("C4"), "30");
  EXPECT_EQ(value("A8"), "West Total");
  EXPECT_EQ(formula("C8"), "SUBTOTAL(9,C5:C7)");
  EXPECT_EQ(value("A10"), "North Total");
  // SUBTOTAL code 9 sums, so C4 is 10 + 20 = 30.
  EXPECT_EQ(formula("C10"), "SUBTOTAL(9,C9:C9)");
  EXPECT_EQ(value("A11"), "Grand Total");
  // The grand total spans every row including the inner totals, and SUBTOTAL skips nested SUBTOTAL
  // cells: 10 + … + 60 = 210.
  EXPECT_EQ(formula("C11"), "SUBTOTAL(9,C2:C10)");
  EXPECT_EQ(value("C11"), "210");
  EXPECT_TRUE(book().styles.style(cell("A4")->style).font.bold);
  EXPECT_EQ(sheet().rows.at(1).outline, 1);
  // Data row 2 is at level 1, while the total row 4 (key 3) stays at level 0.
  EXPECT_EQ(sheet().rows.count(3) ? sheet().rows.at(3).outline : 0, 0);
  // One undo step and one journal entry for the whole.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  EXPECT_EQ(e.journal.size(), journal + 1);
  ok("edit.undo");
  EXPECT_EQ(value("A4"), "West");
  EXPECT_EQ(value("A8"), "");
}

TEST_F(DataSubtotal, CountWordsAndAFailedStepUndoesTheRest) {
  regions();
  // With no groupBy or columns given, the totals still group by A and total C. The `count`
  // function uses code 3 and "Count" labels.
  EXPECT_EQ(ok("data.subtotal", {{"range", "A1:C7"}, {"function", "count"}}), R"({"groups":3})");
  EXPECT_EQ(value("A4"), "East Count");
  EXPECT_EQ(formula("C4"), "SUBTOTAL(3,C2:C3)");
  EXPECT_EQ(value("A11"), "Grand Count");
  ok("edit.undo");
  // Rows may be inserted but the locked cells refuse their labels: nothing of the command stays.
  auto wb = std::make_shared<Workbook>(book());
  SheetProtection p;
  p.insert_rows = true;
  wb->sheet_mut(0)->protection = p;
  doc().book = wb;
  const auto before = doc().book;
  const size_t steps = doc().undo.size();
  EXPECT_FALSE(fails("data.subtotal", {{"range", "A1:C7"}}).empty());
  // The failure leaves the same workbook pointer and undo stack, and the rows are not shifted.
  EXPECT_EQ(doc().book, before);
  EXPECT_EQ(doc().undo.size(), steps);
  EXPECT_EQ(value("A7"), "North");
}

}  // namespace
}  // namespace tabryn
