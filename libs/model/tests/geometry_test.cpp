/*
 * Checks sheet geometry and lookups. It covers row and column sizes and offsets built from
 * per-line entries over default sizes of 20 and 64, and the offset-to-index search in both its
 * direct and precomputed-span forms. It also covers style resolution, merges, tables, autofilter
 * state, and how stored cells, spills, styles and pictures combine.
 */
#include "tabryn/model/geometry.h"

#include <gtest/gtest.h>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

LineInfo sized(float s) {
  LineInfo i;
  i.size = s;
  return i;
}
LineInfo hidden() {
  LineInfo i;
  i.hidden = true;
  return i;
}

TEST(Geometry, RowOffsets) {
  Sheet s = Sheet::make("S");
  // Ten default rows of 20 give 200; setting row 2 to 50 adds 30 for 230, and hiding it removes
  // its 20 for 180.
  EXPECT_EQ(s.row_offset(10), 200.0);
  s.rows[2] = sized(50);
  EXPECT_EQ(s.row_offset(10), 230.0);
  s.rows[2] = hidden();
  EXPECT_EQ(s.row_offset(10), 180.0);
  s.rows[10] = sized(99);  // the row's own entry does not move its top edge
  EXPECT_EQ(s.row_offset(10), 180.0);
  EXPECT_EQ(s.row_height(10), 99.0f);
  EXPECT_EQ(s.row_height(2), 0.0f);
  EXPECT_EQ(s.row_height(3), 20.0f);
}

// A hidden column is 0 wide whatever its size, and an entry that only sets a style keeps the
// default 64, so col_offset(3) is 64 + 0 + 64 = 128.
TEST(Geometry, ColumnWidths) {
  Sheet s = Sheet::make("S");
  LineInfo h = sized(100);
  h.hidden = true;
  s.cols[1] = h;
  LineInfo styled;
  styled.style = 4;
  s.cols[2] = styled;
  EXPECT_EQ(s.col_width(1), 0.0f);
  EXPECT_EQ(s.col_width(2), 64.0f);
  EXPECT_EQ(s.col_offset(3), 128.0);
}

TEST(Geometry, IndexAtOffset) {
  LineMap none;
  LineMap hidden1{{1, hidden()}};
  // In mixed, rows 0 and 1 span 0 to 40 and row 2 spans 40 to 90. Hidden rows 3 and 4 take no
  // space, row 5 spans 90 to 110, row 6 spans 110 to 115, and row 7 starts at 115.
  LineMap mixed{{2, sized(50)}, {3, hidden()}, {4, hidden()}, {6, sized(5)}};
  struct Case {
    const LineMap* map;
    double x;
    uint32_t want;
  };
  // Negative offsets clamp to 0 and offsets past the sheet clamp to the last index. An offset on a
  // boundary belongs to the following visible line, so 20 in hidden1 skips hidden row 1 and lands
  // on row 2.
  const Case cases[] = {
      {&none, 0, 0},         {&none, -5, 0},         {&none, 19.9, 0},
      {&none, 20, 1},        {&none, 1e12, kLastRow}, {&hidden1, 20, 2},
      {&hidden1, 19, 0},     {&mixed, 40, 2},        {&mixed, 89.9, 2},
      {&mixed, 90, 5},       {&mixed, 110, 6},       {&mixed, 114.9, 6},
      {&mixed, 115, 7},      {&mixed, 135, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(lines::index_at_offset(c.x, 20, *c.map, kMaxRows), c.want);
    // The precomputed spans answer alike.
    EXPECT_EQ(lines::sizes(*c.map, 20.0f, kMaxRows).index_at(c.x), c.want);
  }
  LineSizes sz = lines::sizes(mixed, 20.0f, kMaxRows);
  // There is one span per map entry: mixed's four entries give four spans, the first starting at
  // 40 and the one for row 6 at 110.
  ASSERT_EQ(sz.spans.size(), 4u);
  EXPECT_EQ(sz.spans[0].start, 40.0);
  EXPECT_EQ(sz.spans[3].start, 110.0);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(sz.offset_of(i), lines::offset(mixed, 20.0f, i)) << i;
  // The last column when the offset is far past the sheet.
  EXPECT_EQ(lines::index_at_offset(1e9, 64, none, kMaxCols), kLastCol);
}

TEST(Geometry, EffectiveStyleMergesAndTables) {
  Sheet s = Sheet::make("S");
  LineInfo row5;
  row5.style = 5;
  s.rows[3] = row5;
  LineInfo col7;
  col7.style = 7;
  s.cols[4] = col7;
  s.set_cell(3, 0, Cell(Value::number(1), 0));
  EXPECT_EQ(s.effective_style(3, 0), 0u);   // a stored cell's own style, even 0
  EXPECT_EQ(s.effective_style(3, 4), 5u);   // the row before the column
  EXPECT_EQ(s.effective_style(2, 4), 7u);
  EXPECT_EQ(s.effective_style(2, 2), 0u);

  // The two merges overlap at (1, 1), where the one listed first is returned.
  s.merges = {{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}};
  EXPECT_EQ(s.merge_at(1, 1), (RangeRef{{0, 0}, {1, 1}}));
  EXPECT_EQ(s.merge_at(2, 2), (RangeRef{{1, 1}, {2, 2}}));
  EXPECT_FALSE(s.merge_at(3, 3));
  Table t;
  t.name = "T";
  t.range = {{10, 0}, {20, 3}};
  s.tables.push_back(t);
  // The table's range includes its last row and column.
  ASSERT_NE(s.table_at(20, 3), nullptr);
  EXPECT_EQ(s.table_at(21, 3), nullptr);
}

TEST(Geometry, FilteredRowsAndFilterButtons) {
  Sheet s = Sheet::make("S");
  // The autofilter covers rows 2 to 10 and columns 1 to 3, with its header at row 2; hidden rows
  // 30 and 41 lie outside it.
  s.autofilter = AutoFilter{{{2, 1}, {10, 3}}, {}};
  for (uint32_t r : {2u, 5u, 30u, 41u}) s.rows[r] = hidden();
  // Without criteria nothing is filtered, but the header row still carries buttons.
  EXPECT_FALSE(s.row_filtered(5));
  EXPECT_TRUE(s.is_filter_header(2, 1));
  EXPECT_TRUE(s.is_filter_header(2, 3));
  EXPECT_FALSE(s.is_filter_header(2, 4));
  EXPECT_FALSE(s.is_filter_header(3, 1));
  s.autofilter->criteria.push_back({0, FilterCriterion::make_values({"a"}, false)});
  EXPECT_TRUE(s.row_filtered(5));
  EXPECT_FALSE(s.row_filtered(2));  // the header row is never reported
  EXPECT_FALSE(s.row_filtered(6));  // visible

  Table t;
  t.name = "T";
  t.range = {{30, 0}, {40, 2}};
  t.header_row = true;
  t.totals_row = true;
  t.filter_button = true;
  s.tables.push_back(t);
  // A hidden row outside every filter range is not filtered, and neither is row 30 while its table
  // has no criteria.
  EXPECT_FALSE(s.row_filtered(41));
  EXPECT_FALSE(s.row_filtered(30));
  EXPECT_TRUE(s.is_filter_header(30, 2));
  s.tables[0].filter.push_back({1, FilterCriterion::make_top10(false, false, 3)});
  EXPECT_FALSE(s.row_filtered(30));  // header row
  s.rows[31] = hidden();
  EXPECT_TRUE(s.row_filtered(31));
  s.rows[40] = hidden();
  EXPECT_FALSE(s.row_filtered(40));  // totals row
  s.tables[0].header_row = false;
  EXPECT_FALSE(s.is_filter_header(30, 2));
  EXPECT_TRUE(s.row_filtered(30));  // without a header row the data starts at the first row
}

TEST(SheetCells, ValuesSpillsStylesAndPictures) {
  Sheet s = Sheet::make("S");
  // A formula at A1 spilling over A1:C3.
  s.set_cell(0, 0, Cell(Value(), FormulaRef(Formula("SEQUENCE(3,3)")), 0));
  s.spill_ranges[{0, 0}] = {{0, 0}, {2, 2}};
  s.spill_values[{0, 0}] = Value::number(1);
  s.spill_values[{1, 1}] = Value::number(5);
  EXPECT_EQ(s.used_range(), (RangeRef{{0, 0}, {2, 2}}));
  // At the anchor the stored cell's own value wins over the spill value, but a style-only cell
  // does not hide the spill value beneath it.
  EXPECT_TRUE(s.cell_value(0, 0).is_empty());  // the anchor shows its own (not yet computed) value
  s.set_style(1, 1, 3);                          // a style-only cell under the spill
  EXPECT_EQ(s.cell_value(1, 1).as_number(), 5);
  EXPECT_TRUE(s.cell_value(9, 9).is_empty());

  s.set_cell(4, 4, Cell(Value::number(7), 2));
  // Clearing the style of a cell that has a value keeps the cell, while clearing it on a
  // style-only cell removes the entry.
  s.set_style(4, 4, 0);
  ASSERT_NE(s.cells.get(4, 4), nullptr);
  EXPECT_EQ(s.cells.get(4, 4)->value.as_number(), 7);
  s.set_style(1, 1, 0);
  EXPECT_EQ(s.cells.get(1, 1), nullptr);

  s.cell_pictures[{6, 6}] = std::make_shared<const CellPicture>();
  // Storing an empty cell removes both the cell entry and the picture at that position.
  s.set_cell(6, 6, Cell());
  EXPECT_TRUE(s.cell_pictures.empty());
  EXPECT_EQ(s.cells.get(6, 6), nullptr);
}

}  // namespace
}  // namespace tabryn
