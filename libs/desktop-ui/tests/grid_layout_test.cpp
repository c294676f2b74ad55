// Grid geometry: positions and lookups with hidden lines and frozen panes, header sizes, pane
// rectangles, freeze splits and zoom steps.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/grid_layout.h"
#include "tabryn/model/sheet.h"

namespace tabryn::ui::grid {
namespace {

// The painted area, 1000 by 600 points at the origin. The pane rectangles below end at its right
// and bottom edges (1000, 600), and the freeze split keeps its 40-point margin from its right
// edge.
constexpr tk::Rect kArea{{0, 0}, {1000, 600}};

TEST(GridLayout, ColumnPositionsScaleAndHiddenLines) {
  Sheet sh = Sheet::make("S");
  GridLayout l = GridLayout::make(sh, kArea, 0, 0);
  EXPECT_FLOAT_EQ(l.scale, 0.8f);
  EXPECT_EQ(l.col_header_height, 21);
  EXPECT_EQ(l.col_sizes->offset_of(4), 256);  // column E starts 256 units in
  EXPECT_FLOAT_EQ(l.col_x(4), l.cells_left + 204.8f);
  EXPECT_EQ(l.col_at_x(l.cells_left + 204.9f), 4u);
  EXPECT_EQ(l.col_at_x(l.cells_left - 50), 0u);
  EXPECT_EQ(l.row_at_y(l.cells_top + 16.1f), 1u);

  sh.cols[2].hidden = true;  // C hidden: D starts where C would
  sh.rows[1].size = 40;
  l = GridLayout::make(sh, kArea, 0, 0);
  EXPECT_FLOAT_EQ(l.col_x(3), l.col_x(2));
  EXPECT_EQ(l.col_at_x(l.col_x(2) + 1), 3u);  // a hidden column is never the answer
  // Hiding C gives its rectangle zero width. Row 2's 40 units become 32 points at scale 0.8, so
  // row 3 starts 16 + 32 = 48 points below cells_top.
  EXPECT_FLOAT_EQ(l.cell_rect(1, 2).width(), 0);
  EXPECT_FLOAT_EQ(l.cell_rect(1, 3).height(), 32);
  EXPECT_FLOAT_EQ(l.row_y(2), l.cells_top + 48);
}

// Each case gives the expected row header width for a zoom and a vertical scroll. The width grows
// as scrolling brings rows with more digits into view: 28, 35 and 42 at zoom 100. It also changes
// with zoom: 21 at 50 and 56 at 200.
TEST(GridLayout, RowHeaderWidthFollowsTheDigitsOfTheRowsShown) {
  struct Case {
    uint16_t zoom;
    float scroll_y;
    float width;
  };
  const Case cases[] = {{100, 0, 28}, {100, 2000, 35}, {100, 20000, 42}, {50, 0, 21}, {200, 0, 56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.scroll_y);
    Sheet sh = Sheet::make("S");
    sh.zoom = c.zoom;
    EXPECT_EQ(GridLayout::make(sh, kArea, 0, c.scroll_y).row_header_width, c.width);
  }
  // With headings hidden, both header sizes are zero, so the cells begin at the area's left edge.
  Sheet sh = Sheet::make("S");
  sh.show_headings = false;
  GridLayout l = GridLayout::make(sh, kArea, 0, 0);
  EXPECT_EQ(l.row_header_width, 0);
  EXPECT_EQ(l.col_header_height, 0);
  EXPECT_EQ(l.cells_left, 0);
}

TEST(GridLayout, FrozenPanesPositionsAndPaneRectangles) {
  Sheet sh = Sheet::make("S");
  sh.freeze = std::make_pair(2u, 3u);
  // The freeze is 2 rows and 3 columns. A 640-unit scroll is ten 64-unit columns, so the first
  // scrolled column shown after the frozen three is 3 + 10 = 13. Likewise 200 units is ten 20-unit
  // rows, giving row 2 + 10 = 12.
  GridLayout l = GridLayout::make(sh, kArea, 640, 200);  // scrolled 10 columns and 10 rows
  EXPECT_FLOAT_EQ(l.frozen_width, 3 * 64 * 0.8f);
  EXPECT_FLOAT_EQ(l.frozen_height, 2 * 20 * 0.8f);
  EXPECT_FLOAT_EQ(l.col_x(1), l.cells_left + 51.2f);
  EXPECT_FLOAT_EQ(l.col_x(13), l.cells_left + l.frozen_width);  // the first scrolled column shown
  EXPECT_EQ(l.col_at_x(l.cells_left + l.frozen_width + 1), 13u);
  EXPECT_EQ(l.row_at_y(l.cells_top + l.frozen_height + 1), 12u);
  EXPECT_EQ(l.row_at_y(l.cells_top + 1), 0u);

  const float L = l.cells_left, T = l.cells_top, FW = l.frozen_width, FH = l.frozen_height;
  // A range reaching into both frozen and scrolled parts yields four rectangles, ordered top-left,
  // top-right, bottom-left, bottom-right. D5:E6 starts at column 3 and row 4, past both frozen
  // parts, so it lies only in the scrolled pane. Without a freeze there is one pane.
  auto all = l.pane_rects(*RangeRef::parse("A1:Z100"));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (tk::Rect{{L, T}, {L + FW, T + FH}}));
  EXPECT_EQ(all[1], (tk::Rect{{L + FW, T}, {1000, T + FH}}));
  EXPECT_EQ(all[2], (tk::Rect{{L, T + FH}, {L + FW, 600}}));
  EXPECT_EQ(all[3], (tk::Rect{{L + FW, T + FH}, {1000, 600}}));
  auto inner = l.pane_rects(*RangeRef::parse("D5:E6"));
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0], (tk::Rect{{L + FW, T + FH}, {1000, 600}}));
  sh.freeze.reset();
  EXPECT_EQ(GridLayout::make(sh, kArea, 0, 0).pane_rects(*RangeRef::parse("A1:Z100")).size(), 1u);
}

TEST(GridLayout, FreezeSplitTakesTheNearerBoundaryAndKeepsAMargin) {
  Sheet sh = Sheet::make("S");
  GridLayout l = GridLayout::make(sh, kArea, 0, 0);
  const float L = l.cells_left, T = l.cells_top;
  struct Case {
    float x, y;
    bool columns;
    uint32_t split;
  };
  const Case cases[] = {
      {L - 5, T + 5, true, 0},            // left of the cells
      {L + 51.2f + 20, T, true, 1},       // nearer B's left edge
      {L + 51.2f + 30, T, true, 2},       // nearer C's left edge
      {L + 51.2f + 25.6f, T, true, 1},    // a tie goes to the lower
      {999, T, true, 18},                 // capped 40 points before the right edge: (1000-L-40)/0.8
      {L + 5, T + 16 * 3 + 9, false, 4},  // rows alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(l.freeze_split_at(c.x, c.y, c.columns), c.split);
  }
  // In a 60-point area, the row header and the 40-point margin leave no room for any column, so
  // the split is 0.
  GridLayout narrow = GridLayout::make(sh, {{0, 0}, {60, 600}}, 0, 0);
  EXPECT_EQ(narrow.freeze_split_at(59, 100, true), 0u);
}

// From 100 the steps go to 120 up and 85 down. A value between stops moves to the next stop in the
// asked direction, landing on 100 when it is crossed (98 up, 102 down). Results stay within 10 to
// 400, so 500 up gives 400 and 5 down gives 10.
TEST(GridLayout, ZoomStepsNeverStepOverOneHundred) {
  struct Case {
    uint16_t zoom;
    bool up;
    uint16_t next;
  };
  const Case cases[] = {{100, true, 120}, {115, true, 140}, {98, true, 100}, {102, false, 100}, {100, false, 85},
                        {400, true, 400}, {500, true, 400}, {10, false, 10},  {5, false, 10},    {399, true, 400},
                        {11, false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << (c.up ? " up" : " down"));
    EXPECT_EQ(zoom_step(c.zoom, c.up), c.next);
  }
}

TEST(GridLayout, LookupsReachTheLastRowWithManyCustomRows) {
  Sheet sh = Sheet::make("S");
  // Sets rows 0, 1000, and so on up to 1,048,000 to 30 units, each 10 above the default 20.
  for (uint32_t r = 0; r < kRowCount; r += 1000) sh.rows[r].size = 30;
  GridLayout l = GridLayout::make(sh, kArea, 0, 0);
  // Row 1,048,000 has a custom size; the offsets count 1,049 custom rows of 30.
  const double expect = 1'048'000.0 * 20 + 1048 * 10;
  EXPECT_DOUBLE_EQ(l.row_sizes->offset_of(1'048'000), expect);
  // Scrolling by exactly that offset puts row 1,048,000 at the top. A point 1e7 further down lies
  // past the sheet's end, so the lookup stops at kLastRow.
  GridLayout far = GridLayout::make(sh, kArea, 0, static_cast<float>(expect));
  EXPECT_EQ(far.row_at_y(far.cells_top + 1), 1'048'000u);
  EXPECT_EQ(far.row_at_y(far.cells_top + 1e7f), kLastRow);
}

}  // namespace
}  // namespace tabryn::ui::grid
