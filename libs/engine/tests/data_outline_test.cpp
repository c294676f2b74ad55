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
  ok("data.group", {{"rows", "A3:C4"}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  EXPECT_EQ(outline::outline_groups(sheet().rows),
            (std::vector<OutlineGroup>{{2, 3, 2, false}, {1, 4, 1, false}}));
  EXPECT_EQ(outline::outline_depth(sheet().rows), 2);
  // Row 6 summarises the outer group: no group overlaps it, so that group collapses.
  doc().selection = Selection::single_cell(5, 0);
  ok("data.hideDetail");
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1h", "2h", "2h", "1h", "0c"}));
  // The inner group collapsed before the outer one was shown again keeps its rows hidden.
  ok("data.showDetail");
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  ok("data.hideDetail", {{"rows", "3:4"}});
  ok("data.hideDetail", {{"rows", "6"}});
  ok("data.showDetail", {{"rows", "6"}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  // Level 0 or a level no group has changes nothing.
  ok("data.hideDetail", {{"rows", "2:5"}, {"level", 5}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  // Row 5 still summarises the inner group, so it stays collapsed.
  ok("data.ungroup", {{"rows", "2:5"}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "0", "1h", "1h", "0c", "0"}));
  for (int i = 0; i < 9; ++i) ok("data.group", {{"rows", "8:8"}});
  EXPECT_EQ(rows(8, 8), (Texts{"7"}));
}

TEST_F(DataOutline, ShowLevelsAndTargets) {
  ok("data.group", {{"rows", "2:5"}});
  ok("data.group", {{"rows", "3:4"}});
  ok("data.showLevels", {{"rows", 0}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1h", "2h", "2h", "1hc", "0c"}));
  ok("data.showLevels", {{"rows", 2}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2h", "2h", "1c", "0"}));
  ok("data.showLevels", {{"rows", 20}});
  EXPECT_EQ(rows(1, 6), (Texts{"0", "1", "2", "2", "1", "0"}));
  const std::string message =
      "invalid parameters for `data.showLevels`: give `rows` or `cols`: the outline level to show (1 = top-level "
      "summaries only)";
  EXPECT_EQ(fails("data.showLevels"), message);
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
  map[4].hidden = map[5].hidden = true;
  map[9].outline = 9;  // stored beyond the commands' reach: counts as 7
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
  EXPECT_EQ(outline::outline_depth(LineMap{}), 0);
}

}  // namespace
}  // namespace tabryn
