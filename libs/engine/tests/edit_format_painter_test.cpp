// "edit.formatPainter": picking up formats and painting them, once or sticky.
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

// Fixture whose select sets one range, with the active cell and the anchor both at its start.
class FormatPainter : public EditTest {
 protected:
  void select(const char* a1) {
    auto r = RangeRef::parse(a1);
    doc().selection = Selection{{*r}, r->start, r->start};
  }
  // The style index painted at a cell (0 when none is stored).
  uint32_t style(const char* a1) {
    const Cell* c = cell(a1);
    return c ? c->style : 0;
  }
};

// Painting tiles the picked-up block over the target, so a two-row source laid over C1:C4 repeats
// a, b, a, b. Only styles change, the selection becomes the target, and a painter that is not
// sticky is used up after one apply.
TEST_F(FormatPainter, TilesTheSourceBlock) {
  EXPECT_EQ(fails("edit.formatPainter", {{"apply", "C1"}}), "Pick up a format first.");
  const uint32_t a = style_with_format("0.0");
  const uint32_t b = style_with_format("0.00");
  put("A1", Cell(Value(), a));
  put("A2", Cell(Value::number(7), b));
  put("C2", Cell(Value::number(5)));
  select("A1:A2");
  // Without apply the call picks up the formats of the current selection and returns null.
  EXPECT_EQ(ok("edit.formatPainter"), "null");
  EXPECT_EQ(ok("edit.formatPainter", {{"apply", "C1:C4"}}), "null");
  EXPECT_EQ(style("C1"), a);
  EXPECT_EQ(style("C2"), b);
  EXPECT_EQ(style("C3"), a);
  EXPECT_EQ(style("C4"), b);
  EXPECT_EQ(value("C2"), "5");  // values stay
  EXPECT_EQ(doc().selection.ranges.front(), *RangeRef::parse("C1:C4"));
  EXPECT_EQ(fails("edit.formatPainter", {{"apply", "E1"}}), "Pick up a format first.");
}

// A single-cell target grows to the source's size, so D1 becomes D1:E2. A larger target is cut at
// its own edge: G1:H1 takes only the first source row. Tiling J1:L3 from a 2x2 source puts column
// A's styles in J and L, and row 1's in row 3.
TEST_F(FormatPainter, GrowsASingleCellAndCutsAtTheTargetsEdge) {
  const uint32_t a = style_with_format("0.0");
  const uint32_t b = style_with_format("0.00");
  put("A1", Cell(Value(), a));
  put("B1", Cell(Value(), b));
  put("A2", Cell(Value(), b));
  select("A1:B2");
  ok("edit.formatPainter", {{"sticky", true}});
  ok("edit.formatPainter", {{"apply", "D1"}});
  EXPECT_EQ(doc().selection.ranges.front(), *RangeRef::parse("D1:E2"));
  EXPECT_EQ(style("E1"), b);
  // The source had no cell at B2, so E2 gets style 0.
  EXPECT_EQ(style("E2"), 0u);
  ok("edit.formatPainter", {{"apply", "G1:H1"}});
  EXPECT_EQ(style("G2"), 0u);
  ok("edit.formatPainter", {{"apply", "J1:L3"}});
  EXPECT_EQ(style("L1"), a);
  EXPECT_EQ(style("K1"), b);
  EXPECT_EQ(style("J3"), a);
  EXPECT_TRUE(e.format_painter);  // sticky
  // An "apply" that is no range picks up again.
  select("B1");
  // An apply that does not parse picks up again from the current selection, and the new pick-up is
  // not sticky.
  ok("edit.formatPainter", {{"apply", "not a range"}});
  EXPECT_EQ(e.format_painter->range, *RangeRef::parse("B1"));
  EXPECT_FALSE(e.format_painter->sticky);
}

// Empty source cells take their format from row and column styles. Row 1's style reaches E5 and
// column B's reaches F6, while C2, which has neither, leaves G6 without a cell.
TEST_F(FormatPainter, RowAndColumnStylesOfEmptySources) {
  const uint32_t row_style = style_with_format("0.0");
  const uint32_t col_style = style_with_format("0.00");
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->rows[0].style = row_style;
  wb->sheet_mut(0)->cols[1].style = col_style;
  doc().book = wb;
  select("A1:C2");
  ok("edit.formatPainter");
  ok("edit.formatPainter", {{"apply", "E5:G6"}});
  EXPECT_EQ(style("E5"), row_style);
  EXPECT_EQ(style("F6"), col_style);
  EXPECT_EQ(cell("G6"), nullptr);
}

// A whole-column target is painted only down to a row cap: row 1,000,000 gets a cell and row
// 1,000,001 does not.
TEST_F(FormatPainter, WholeColumnsStopAtTheCap) {
  ok("cell.set", {{"cell", "A1"}, {"input", "1.5%"}});
  select("A1");
  ok("edit.formatPainter");
  ok("edit.formatPainter", {{"apply", "A:B"}});
  EXPECT_NE(cell("B1000000"), nullptr);
  EXPECT_EQ(cell("A1000001"), nullptr);
}

// The picked-up style is carried into a new workbook and interned there once, so two source cells
// with the same style add a single style.
TEST_F(FormatPainter, AcrossDocumentsStylesAreInternedOnce) {
  const uint32_t a = style_with_format("0.000");
  put("A1", Cell(Value(), a));
  put("A2", Cell(Value(), a));
  select("A1:A2");
  ok("edit.formatPainter");
  e.new_workbook();
  const size_t before = book().styles.styles.size();
  ok("edit.formatPainter", {{"apply", "B1:B4"}});
  EXPECT_EQ(book().styles.styles.size(), before + 1);
  EXPECT_EQ(num_fmt("B3"), "0.000");
}

}  // namespace
}  // namespace tabryn::edit_testing
