// Print layouts: paper and margins, the printed range, fitting, titles and the band cut.
#include "print/layout.h"

#include <gtest/gtest.h>

#include "tabryn/model/sheet.h"

namespace tabryn::print {
namespace {

class PrintLayoutTest : public ::testing::Test {
 protected:
  Workbook wb = Workbook::make();
  // put writes a number to sheet s; layout fails the test when sheet_layout returns nothing and
  // then hands back an empty PrintLayout so the case can go on.
  Sheet& sheet(size_t i = 0) { return *wb.sheet_mut(i); }
  void put(uint32_t row, uint32_t col, double v = 1, size_t s = 0) { sheet(s).set_value(row, col, Value::number(v)); }
  PrintLayout layout(PrintOptions options = {}, std::optional<RangeRef> range = std::nullopt, size_t s = 0) {
    auto l = sheet_layout(wb.sheets, s, options, range);
    EXPECT_TRUE(l);
    return l ? *l : PrintLayout{};
  }
  void add_sheet(const char* name) { wb.sheets.push_back(std::make_shared<const Sheet>(Sheet::make(name))); }
};

TEST_F(PrintLayoutTest, PaperOrientationAndMargins) {
  struct Case {
    const char* paper;
    Orientation orientation;
    float left, right;  // inches
    float width, height, margin_left, margin_right;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Paper names ignore case, spaces, hyphens and underscores, an unknown name such as Foolscap
  // falls back to Letter, and landscape swaps the sides. Margins are inches times 72 points. When
  // the two side margins exceed the Letter room, they are scaled together to 540 points: 5 and 5
  // inches give 270 each, and a NaN margin counts as 36 points beside the 1440 of 30 inches.
  const Case cases[] = {
      {" A-4 ", Orientation::Portrait, 0.7f, 0.7f, 595.28f, 841.89f, 0.7f * 72, 0.7f * 72},
      {"a_4", Orientation::Landscape, 0.7f, 0.7f, 841.89f, 595.28f, 0.7f * 72, 0.7f * 72},
      {"Letter", Orientation::Landscape, 0.7f, 0.7f, 792, 612, 0.7f * 72, 0.7f * 72},
      {"Ledger", Orientation::Portrait, 0.7f, 0.7f, 1224, 792, 0.7f * 72, 0.7f * 72},
      {"Foolscap", Orientation::Portrait, 0.7f, 0.7f, 612, 792, 0.7f * 72, 0.7f * 72},
      {"Letter", Orientation::Portrait, 5, 5, 612, 792, 270, 270},
      {"Letter", Orientation::Portrait, nan, 30, 612, 792, 36 * (540.0f / 1476.0f), 1440 * (540.0f / 1476.0f)},
  };
  put(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    sheet().print.paper = c.paper;
    sheet().print.orientation = c.orientation;
    sheet().print.margins.left = c.left;
    sheet().print.margins.right = c.right;
    const PrintLayout l = layout();
    EXPECT_FLOAT_EQ(l.page_width, c.width);
    EXPECT_FLOAT_EQ(l.page_height, c.height);
    EXPECT_FLOAT_EQ(l.margin_left, c.margin_left);
    EXPECT_FLOAT_EQ(l.margin_right, c.margin_right);
  }
}

TEST_F(PrintLayoutTest, PrintedRange) {
  struct Case {
    const char* area;      // "" for none
    const char* given;     // "" for none
    bool fill;             // cells to row 50 in A:C, and a chart at D10
    const char* expected;
  };
  // An area of whole columns or rows shrinks to the cells it holds, so A:C prints A1 on an empty
  // sheet, while a box such as B2:D4 prints as given. With no area, the used cells plus the
  // chart's cells give A1:E50. A given range overrides the area and shrinks the same way.
  const Case cases[] = {
      {"A:C", "", true, "A1:C50"},
      {"A:C", "", false, "A1"},
      {"5:7", "", true, "A5:C7"},
      {"B2:D4", "", false, "B2:D4"},
      {"", "", false, "A1"},
      {"", "", true, "A1:E50"},
      {"", "B:B", true, "B1:B50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area) + " " + c.given);
    wb = Workbook::make();
    if (c.fill) {
      put(49, 2);
      put(0, 0);
      Chart chart;
      chart.anchor = {.cell = {9, 3}, .dx = 10, .dy = 0, .width = 100, .height = 30};
      sheet().charts.push_back(chart);
    }
    if (*c.area) sheet().print.print_area = RangeRef::parse(c.area);
    std::optional<RangeRef> given;
    if (*c.given) given = RangeRef::parse(c.given);
    EXPECT_EQ(layout({}, given).range.fmt_a1(), c.expected);
  }
  wb = Workbook::make();
  Chart chart;
  chart.anchor = {.cell = {9, 3}, .dx = 0, .dy = 0, .width = 100, .height = 30};
  sheet().charts.push_back(chart);
  // A sheet holding only a chart prints the cells the chart covers, D10:E11.
  EXPECT_EQ(sheet_print_range(sheet())->fmt_a1(), "D10:E11");
}

TEST_F(PrintLayoutTest, BandsAndPageOrder) {
  // Letter portrait at 100%: 684 points of height, 912 rows units, 45 rows of 20; 681.6 units wide.
  put(0, 0);
  put(99, 19);
  PrintLayout l = layout();
  // 100 rows at 45 per band give 0-44, 45-89 and 90-99, and the 20 columns split into two column
  // bands, the first 0-9.
  ASSERT_EQ(l.row_bands.size(), 3u);
  EXPECT_EQ(l.row_bands[0], (Band{0, 44}));
  EXPECT_EQ(l.row_bands[2], (Band{90, 99}));
  ASSERT_EQ(l.col_bands.size(), 2u);
  EXPECT_EQ(l.col_bands[0], (Band{0, 9}));
  // Each pair is (row band, column band); pages run down all row bands before moving across.
  const std::vector<std::pair<size_t, size_t>> order{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(l.pages, order);

  // Breaks given out of order are honoured in row order, each starting a band, and after the last
  // one bands of 45 resume, so 20 starts 20-64; column break 3 ends the first column band at C.
  sheet().print.row_breaks = {20, 5};
  sheet().print.col_breaks = {3};
  l = layout();
  EXPECT_EQ(l.row_bands[0], (Band{0, 4}));
  EXPECT_EQ(l.row_bands[1], (Band{5, 19}));
  EXPECT_EQ(l.row_bands[2], (Band{20, 64}));
  EXPECT_EQ(l.col_bands[0], (Band{0, 2}));
  // A row taller than a page gets a page of its own.
  sheet().print.row_breaks.clear();
  // Row 50 at 5000 units exceeds a page, so the band before it ends at 49.
  sheet().rows[50].size = 5000;
  l = layout();
  EXPECT_EQ(l.row_bands[1], (Band{45, 49}));
  EXPECT_EQ(l.row_bands[2], (Band{50, 50}));
}

TEST_F(PrintLayoutTest, TitlesTakeRoomOnLaterPages) {
  put(0, 0);
  put(199, 0);
  // The pair is given high to low and comes back as rows 0 to 2; later pages then hold 42 rows of
  // their own.
  sheet().print.title_rows = std::pair<uint32_t, uint32_t>{2, 0};
  PrintLayout l = layout();
  EXPECT_EQ(l.title_rows, (Band{0, 2}));
  EXPECT_EQ(l.row_bands[0], (Band{0, 44}));  // in place on the first page
  EXPECT_EQ(l.row_bands[1], (Band{45, 86}));  // three title rows above each later page
  l = layout({}, RangeRef::parse("A10:A199"));
  EXPECT_EQ(l.row_bands[0], (Band{9, 50}));  // titles above the range take room on the first page too
  // A title run of 0 to 900 is capped at 500 rows, 0-499.
  sheet().print.title_rows = std::pair<uint32_t, uint32_t>{0, 900};
  EXPECT_EQ(layout().title_rows, (Band{0, 499}));
}

TEST_F(PrintLayoutTest, ScaleAndFitting) {
  struct Case {
    uint16_t scale;
    std::optional<std::pair<uint16_t, uint16_t>> fit_to;
    std::optional<bool> fit_option;
    uint32_t last_row, last_col;
    float want_scale;
    size_t col_bands;
  };
  // The sheet scale is clamped to 10..400%. The fit_to_page option overrides the sheet's fit_to
  // both ways. A 0 by 0 fit_to does no fitting. A 1 by 0 fit_to fits the width only, shrinking
  // until 40 columns make one column band whatever the row count.
  const Case cases[] = {
      {5, std::nullopt, std::nullopt, 0, 0, 0.1f, 1},
      {1000, std::nullopt, std::nullopt, 0, 0, 4.0f, 1},
      {50, std::nullopt, true, 2, 2, 1.0f, 1},              // fitting never enlarges
      {100, std::pair<uint16_t, uint16_t>{1, 1}, false, 0, 39, 1.0f, 4},
      {100, std::pair<uint16_t, uint16_t>{0, 0}, std::nullopt, 0, 39, 1.0f, 4},
      {100, std::pair<uint16_t, uint16_t>{1, 0}, std::nullopt, 999, 39, 511.2f / 1920.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    wb = Workbook::make();
    put(0, 0);
    put(c.last_row, c.last_col);
    sheet().print.scale = c.scale;
    sheet().print.fit_to = c.fit_to;
    sheet().print.row_breaks = {1};
    PrintOptions o;
    o.fit_to_page = c.fit_option;
    const PrintLayout l = layout(o);
    EXPECT_FLOAT_EQ(l.scale, c.want_scale);
    EXPECT_EQ(l.col_bands.size(), c.col_bands);
  }
  // Forty columns on one page: the fit ignores the manual break and keeps one row band.
  wb = Workbook::make();
  put(0, 39);
  sheet().print.row_breaks = {1};
  put(3, 0);
  PrintOptions fit;
  fit.fit_to_page = true;
  const PrintLayout l = layout(fit);
  EXPECT_EQ(l.col_bands, (std::vector<Band>{{0, 39}}));
  EXPECT_EQ(l.row_bands, (std::vector<Band>{{0, 3}}));
  // honour_breaks records that the fit dropped the manual breaks.
  EXPECT_FALSE(l.honour_breaks);
}

TEST_F(PrintLayoutTest, HeadingsSizeByLastRow) {
  put(999, 0);
  sheet().print.headings = true;
  sheet().default_row_height = 80;
  const PrintLayout l = layout();
  // The row heading is 7 points per digit of the last row number, 1000, plus 10.
  EXPECT_FLOAT_EQ(l.row_heading_width, 7 * 4 + 10);
  // The column heading is one default row tall: 80 row units make 60 points at the ratio of 912
  // units to 684 points noted above.
  EXPECT_FLOAT_EQ(l.col_heading_height, 60);
}

TEST_F(PrintLayoutTest, BandLimitLeavesTheRestUnpaginated) {
  put(0, 0);
  const PrintLayout l = layout({}, RangeRef::parse("A1:A100000"));
  // The last kept band, 1999*45 to 2000*45-1, shows the limit is 2000 bands of 45 rows; rows past
  // it get no band.
  ASSERT_EQ(l.row_bands.size(), kPrintBandLimit);
  EXPECT_EQ(l.row_bands.back(), (Band{1999 * 45, 2000 * 45 - 1}));
  // Asked for 3, paginate_bands returns three row bands.
  auto [rows, cols] = paginate_bands(sheet(), l, 3);
  EXPECT_EQ(rows.size(), 3u);
}

TEST_F(PrintLayoutTest, JobsSkipHiddenAndEmptySheetsAndStopAt2000Pages) {
  add_sheet("Hidden");
  add_sheet("Empty");
  add_sheet("Big");
  put(0, 0, 1, 1);
  sheet(1).visibility = SheetVisibility::Hidden;
  put(0, 0, 1, 3);
  PrintOptions all;
  all.all_sheets = true;
  // Sheet1 and Empty have no cells and Hidden is hidden, so only Big, index 3, is laid out.
  std::vector<PrintLayout> job = collect_layouts(wb, all);
  ASSERT_EQ(job.size(), 1u);  // Sheet1 is empty too
  EXPECT_EQ(job[0].sheet, 3u);

  // Nothing printable at all: the active sheet alone, one page of A1.
  sheet(3).set_cell(0, 0, Cell{});
  job = collect_layouts(wb, all);
  ASSERT_EQ(job.size(), 1u);
  EXPECT_EQ(job[0].sheet, 0u);
  EXPECT_EQ(job[0].pages.size(), 1u);

  // 1,500 pages on each of two sheets: the second is cut to 500, the third is dropped.
  add_sheet("More");
  for (size_t s : {0u, 3u, 4u}) {
    put(0, 0, 1, s);
    // Row 1499*45+44 is the last row of band 1499, giving exactly 1500 row bands of one column
    // each.
    put(1499 * 45 + 44, 0, 1, s);
  }
  job = collect_layouts(wb, all);
  ASSERT_EQ(job.size(), 2u);
  EXPECT_EQ(job[0].pages.size(), 1500u);
  EXPECT_EQ(job[1].pages.size(), 500u);
  EXPECT_EQ(job[1].sheet, 3u);
}

}  // namespace
}  // namespace tabryn::print
