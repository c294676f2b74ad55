// Page-layout geometry (margins come in as float points, so positions match to 1e-4 units): view units from paper points and scale, where lines are drawn, which line lies
// under a point, the cell area of a page and the header and footer sections.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/engine/print/page_geometry.h"
#include "tabryn/model/workbook.h"

namespace tabryn::paper {
namespace {

// Letter portrait with 0.7 inch sides, 0.75 inch top and bottom and 0.3 inch header and footer.
PaperInputs letter(float scale, std::vector<Band> rows, std::vector<Band> cols) {
  PaperInputs in;
  in.paper_width = 612;
  in.paper_height = 792;
  in.margin_left = in.margin_right = 50.4f;
  in.margin_top = in.margin_bottom = 54;
  in.header_distance = in.footer_distance = 21.6f;
  in.scale = scale;
  in.print_range = {CellRef{0, 0}, CellRef{0, 0}};
  in.row_bands = std::move(rows);
  in.col_bands = std::move(cols);
  return in;
}

class PageGeometry : public ::testing::Test {
 protected:
  Workbook wb = Workbook::make();
  Sheet& sheet() { return *wb.sheet_mut(0); }
};

TEST_F(PageGeometry, UnitsFollowTheScale) {
  struct Case {
    float scale;
    double width, height, gap, margin_left;
  } cases[] = {
      {1, 816, 1056, 14, 67.2},
      {0.5f, 1632, 2112, 28, 134.4},
      {0.1f, 8160, 10560, 140, 672},
      {0.05f, 8160, 10560, 140, 672},  // the view stops at 10 per cent
      {4, 204, 264, 3.5, 16.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const PaperLayout l = assemble_layout(sheet(), letter(c.scale, {{0, 9}}, {{0, 9}}));
    EXPECT_NEAR(l.page_width, c.width, 1e-3);
    EXPECT_NEAR(l.page_height, c.height, 1e-3);
    EXPECT_NEAR(l.gap, c.gap, 1e-4);
    EXPECT_NEAR(l.margin_left, c.margin_left, 1e-3);
    EXPECT_EQ(l.scale, c.scale);
    EXPECT_EQ(l.paper_width_points, 612);
  }
}

TEST_F(PageGeometry, PrintedBandsAndCompleteness) {
  PaperInputs in = letter(1, {{0, 2}, {3, 5}, {6, kLastRow}}, {{0, 9}, {10, 19}});
  in.print_range = {CellRef{4, 2}, CellRef{6, 3}};  // C5:D7
  const PaperLayout l = assemble_layout(sheet(), in);
  EXPECT_EQ(l.first_row_band, 1u);
  EXPECT_EQ(l.last_row_band, 2u);
  EXPECT_EQ(l.first_col_band, 0u);
  EXPECT_EQ(l.last_col_band, 0u);
  EXPECT_TRUE(l.rows_complete);
  EXPECT_FALSE(l.cols_complete);
  const PaperLayout empty = assemble_layout(sheet(), letter(1, {}, {}));
  EXPECT_EQ(empty.first_row_band, 0u);
  EXPECT_EQ(empty.last_col_band, 0u);
  EXPECT_FALSE(empty.rows_complete);
}

// The view takes printing's figures for the sheet and reaches from A1 past the print range to the
// wanted extent, cut at the sheet's own breaks; the printed bands are those of the print range.
TEST_F(PageGeometry, BuildLayoutFollowsPrinting) {
  EXPECT_FALSE(build_layout(wb, 1, 0, 0).has_value());
  sheet().set_value(4, 2, Value::number(1));
  sheet().set_value(9, 3, Value::number(2));
  sheet().print.row_breaks = {6};
  const auto l = build_layout(wb, 0, 99, 5);
  ASSERT_TRUE(l.has_value());
  EXPECT_FLOAT_EQ(l->paper_width_points, 612);
  EXPECT_FLOAT_EQ(l->paper_height_points, 792);
  ASSERT_GE(l->row_bands.size(), 2u);
  EXPECT_EQ(l->row_bands[0], (Band{0, 5}));
  EXPECT_EQ(l->row_bands[1].first, 6u);
  EXPECT_EQ(l->row_bands.back().second, 99u);
  EXPECT_EQ(l->col_bands.front().first, 0u);
  EXPECT_EQ(l->col_bands.back().second, 5u);
  EXPECT_EQ(l->first_row_band, 0u);
  EXPECT_EQ(l->last_row_band, 1u);
  EXPECT_FALSE(l->rows_complete);
}

TEST_F(PageGeometry, ViewExtent) {
  const RangeRef a1_b3{CellRef{0, 0}, CellRef{2, 1}};
  EXPECT_EQ(view_extent(a1_b3, 200, 30), (RangeRef{CellRef{0, 0}, CellRef{200, 30}}));  // A1:AE201
  EXPECT_EQ(view_extent({CellRef{5, 5}, CellRef{900, 3}}, 10, 10), (RangeRef{CellRef{0, 0}, CellRef{900, 10}}));
  EXPECT_EQ(view_extent(a1_b3, 5'000'000, 99'999), (RangeRef{CellRef{0, 0}, CellRef{kLastRow, kLastCol}}));
}

TEST_F(PageGeometry, LinesUnderPoints) {
  sheet().cols[12].hidden = true;  // M, in the second page column
  sheet().cols[13].size = 100;     // N
  const PaperLayout l = assemble_layout(sheet(), letter(1, {{0, 49}, {50, 99}}, {{0, 9}, {10, 19}}));
  // Pages 816 wide, gap 14: page column 1 starts at 844; its cells at 844 + 67.2.
  const double cells1 = 844 + 67.2;
  struct Case {
    const char* name;
    double x;
    uint32_t col;
  } cases[] = {
      {"left gap", 0, 0},
      {"left margin", 14 + 30, 0},
      {"first cell", 14 + 67.2 + 1, 0},
      {"second cell", 14 + 67.2 + 64.5, 1},
      {"right of the band's last column", 836, 9},
      {"split in the middle of the gap", 837, 10},
      {"hidden column is skipped", cells1 + 128.5, 13},
      {"wide column", cells1 + 128 + 99.9, 13},
      {"after the wide column", cells1 + 128 + 100.5, 14},
      {"past the last page", 1e9, 19},
      {"negative", -50, 0},
      {"not a number", NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(col_at(l, c.x), c.col);
  }
  // Rows the same way: rows 20 units tall, top margin 72 units.
  EXPECT_EQ(row_at(l, 14 + 72 + 20 * 3 + 1), 3u);
  EXPECT_EQ(row_at(l, 14 + 1056 + 14 + 1), 50u);
}

TEST_F(PageGeometry, LinePositions) {
  sheet().cols[1].size = 100;
  const PaperLayout l = assemble_layout(sheet(), letter(1, {{0, 49}}, {{0, 9}, {10, 19}}));
  struct Case {
    const char* name;
    uint32_t col;
    LinePosition pos;
  } cases[] = {
      {"A", 0, {67.2 + 14, 0}},
      {"C after a wide B", 2, {67.2 + 14 + 164, 164}},
      {"K starts the second page", 10, {67.2 + 830 + 14, 0}},
      {"L", 11, {67.2 + 830 + 14 + 64, 64}},
      {"beyond the last band", 25, {67.2 + 830 + 14 + 64 * 15, 64 * 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinePosition p = position_of(l, Axis::Col, c.col);
    EXPECT_NEAR(p.view, c.pos.view, 1e-4);
    EXPECT_NEAR(p.within, c.pos.within, 1e-4);
  }
  EXPECT_NEAR(position_of(l, Axis::Row, 3).view, 72 + 14 + 60, 1e-4);
  const PaperLayout none = assemble_layout(sheet(), letter(1, {}, {}));
  EXPECT_NEAR(position_of(none, Axis::Col, 2).view, 67.2 + 14 + 164, 1e-4);
}

TEST_F(PageGeometry, CellArea) {
  // Two columns of 64 units and two rows of 20 on the page: the cells end well before the margins.
  const PaperLayout l = assemble_layout(sheet(), letter(1, {{0, 1}}, {{0, 1}}));
  const double left = 14 + 67.2, top = 14 + 72;
  struct Case {
    const char* name;
    double x, y;
    bool on;
  } cases[] = {
      {"first cell", left + 1, top + 1, true},
      {"last cell", left + 127, top + 39, true},
      {"right of the last column", left + 129, top + 1, false},
      {"below the last row", left + 1, top + 41, false},
      {"left margin", left - 1, top + 1, false},
      {"top margin", left + 1, top - 1, false},
      {"gap", 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hit_test(l, c.x, c.y), c.on);
  }
  // A band wider than the printable width ends at the right margin.
  const PaperLayout wide = assemble_layout(sheet(), letter(1, {{0, 99}}, {{0, 99}}));
  EXPECT_TRUE(hit_test(wide, 14 + 816 - 67.2 - 0.5, top + 1));
  EXPECT_FALSE(hit_test(wide, 14 + 816 - 67.2 + 0.5, top + 1));
  EXPECT_FALSE(hit_test(assemble_layout(sheet(), letter(1, {}, {{0, 1}})), left + 1, top + 1));
}

TEST_F(PageGeometry, HeaderAndFooterSections) {
  const PaperLayout l = assemble_layout(sheet(), letter(1, {{0, 49}, {50, 99}}, {{0, 9}, {10, 19}}));
  using H = HeaderFooterHit;
  const auto header = HeaderFooterArea::Header, footer = HeaderFooterArea::Footer;
  struct Case {
    const char* name;
    double x, y;
    std::optional<H> hit;
  } cases[] = {
      {"top margin far left", 14.5, 15, H{0, 0, 0, header}},
      {"top margin centre", 14 + 408, 20, H{0, 0, 1, header}},
      {"bottom margin far right", 14 + 815, 14 + 1055, H{0, 0, 2, footer}},
      {"second page column footer", 844 + 10, 14 + 1000, H{0, 1, 0, footer}},
      {"second page row header", 14 + 700, 1084 + 1, H{1, 0, 2, header}},
      {"cells", 14 + 400, 14 + 500, std::nullopt},
      {"gap between pages", 835, 20, std::nullopt},
      {"above the pages", 100, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(header_footer_at(l, c.x, c.y), c.hit);
  }
  // Margins leaving less than 3 units of printable width: sections a third of 3 units each.
  PaperInputs in = letter(1, {{0, 9}}, {{0, 9}});
  in.margin_left = in.margin_right = 305;
  const PaperLayout narrow = assemble_layout(sheet(), in);
  const double printable_left = 14 + 305 / 0.75;
  EXPECT_EQ(header_footer_at(narrow, printable_left + 0.5, 20)->section, 0);
  EXPECT_EQ(header_footer_at(narrow, printable_left + 1.5, 20)->section, 1);
  EXPECT_EQ(header_footer_at(narrow, printable_left + 2.5, 20)->section, 2);
}

}  // namespace
}  // namespace tabryn::paper
