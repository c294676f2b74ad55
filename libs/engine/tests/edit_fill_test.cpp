// The fill commands: AutoFill modes and directions, Fill Down/Right/Up/Left and the Series fill.
#include "edit_test_fixture.h"
#include "tabryn/engine/ops/sheet_region.h"

namespace tabryn::edit_testing {
namespace {

// Adds column(), which joins the shown values of rows first to last of one column with commas, so
// an empty cell shows as an empty field.
class Fill : public EditTest {
 protected:
  // The shown values of a column's cells joined by ",".
  std::string column(char col, int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
      if (r > first) out += ",";
      // The column is one letter, so only columns A to Z can be named.
      const std::string a1 = std::string(1, col) + std::to_string(r);
      out += value(a1.c_str());
    }
    return out;
  }
};

TEST_F(Fill, AutoFillModesAndDirections) {
  struct Case {
    const char* name;
    nlohmann::json values;  // from A1 down
    const char* values_at;
    const char* source;
    const char* target;
    const char* mode;  // null for none
    int first, last;
    const char* expected;
  } cases[] = {
      {"series", {{1}, {2}}, "A1", "A1:A2", "A1:A10", nullptr, 1, 10, "1,2,3,4,5,6,7,8,9,10"},
      {"copy", {{1}, {2}}, "A1", "A1:A2", "A1:A6", "copy", 1, 6, "1,2,1,2,1,2"},
      {"alternate copies two cells", {{1}, {2}}, "A1", "A1:A2", "A1:A6", "alternate", 1, 6, "1,2,1,2,1,2"},
      {"any other mode is series", {{1}, {2}}, "A1", "A1:A2", "A1:A4", "Series", 1, 4, "1,2,3,4"},
      {"a lone number is copied", {{5}}, "A1", "A1", "A1:A4", nullptr, 1, 4, "5,5,5,5"},
      {"alternate counts it up", {{5}}, "A1", "A1", "A1:A4", "alternate", 1, 4, "5,6,7,8"},
      {"upwards", {{1}, {2}, {3}}, "A5", "A5:A7", "A1:A7", nullptr, 1, 7, "-3,-2,-1,0,1,2,3"},
      {"upwards copy", {{1}, {2}, {3}}, "A5", "A5:A7", "A1:A7", "copy", 1, 7, "3,1,2,3,1,2,3"},
      {"each cell alone", {{"Mon"}, {"x"}}, "A1", "A1:A2", "A1:A6", nullptr, 1, 6, "Mon,x,Tue,x,Wed,x"},
      {"alternate copies lists", {{"Mon"}}, "A1", "A1", "A1:A3", "alternate", 1, 3, "Mon,Mon,Mon"},
  };
  // Closing document 0 and making a new workbook gives each case an empty sheet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.close_document(0);
    e.new_workbook();
    ok("range.setValues", {{"range", c.values_at}, {"values", c.values}});
    nlohmann::json p = {{"source", c.source}, {"target", c.target}};
    // mode is sent only when the case sets one.
    if (c.mode) p["mode"] = c.mode;
    EXPECT_EQ(ok("edit.autoFill", p), "null");
    // Filling upwards runs the 1,2,3 step back to -3, and upwards copy repeats the block aligned
    // to its end. Mon continues as Tue, Wed while x is copied; alternate counts a lone number up
    // but copies a list item.
    EXPECT_EQ(column('A', c.first, c.last), c.expected);
  }
  // The selection covers source and target, active at the source's top-left cell.
  EXPECT_EQ(join_a1(doc().selection.ranges), "A1:A3");
  EXPECT_EQ(doc().selection.active.fmt_a1(), "A1");
}

TEST_F(Fill, AutoFillFormulasStylesAndGeometry) {
  ok("cell.set", {{"cell", "A1"}, {"input", "=B1*2"}});
  ok("cell.set", {{"cell", "C1"}, {"input", "=$B$1"}});
  ok("edit.autoFill", {{"source", "A1"}, {"target", "A1:A3"}});
  // The relative B1 moves one row with each copy.
  EXPECT_EQ(formula("A2"), "B2*2");
  EXPECT_EQ(formula("A3"), "B3*2");
  // The copies hold the source's tree, read at their own place.
  ASSERT_TRUE(cell("A3") && cell("A3")->formula);
  // A3 shares A1's held tree and reads it at its own place, giving B3*2.
  EXPECT_TRUE(cell("A3")->formula->is_shared_copy());
  EXPECT_EQ(cell("A3")->formula->held_tree(), cell("A1")->formula->held_tree());
  EXPECT_EQ(cell("A3")->formula->expr()->to_text(), "B3*2");
  ok("edit.autoFill", {{"source", "C1"}, {"target", "C1:C3"}});
  // An absolute reference stays as it is.
  EXPECT_EQ(formula("C3"), "$B$1");
  ok("cell.set", {{"cell", "E2"}, {"input", "=E1"}});
  ok("edit.autoFill", {{"source", "E2"}, {"target", "E1:E2"}});
  // A reference pushed off the sheet is no plain offset: that copy holds a tree of its own.
  EXPECT_EQ(formula("E1"), "#REF!");
  EXPECT_FALSE(cell("E1")->formula->is_shared_copy());

  // Two source columns over more rows and columns: vertical, column H left alone.
  ok("range.setValues", {{"range", "F1"}, {"values", {{1, 2}}}});
  // Source F1:G1 goes down into rows 2 and 3, so G3 gets 2 and H2 stays absent.
  ok("edit.autoFill", {{"source", "F1:G1"}, {"target", "F1:H3"}});
  EXPECT_EQ(value("G3"), "2");
  EXPECT_EQ(cell("H2"), nullptr);
  // One cell to the right is horizontal.
  ok("range.setValues", {{"range", "A10"}, {"values", {{"Jan"}}}});
  // The single-cell source with the target to its right fills across, Jan continuing to Mar.
  ok("edit.autoFill", {{"source", "A10"}, {"target", "A10:C10"}});
  EXPECT_EQ(value("C10"), "Mar");

  // Formats takes only the styles; values keeps the targets' styles.
  const uint32_t pct = style_with_format("0%");
  put("A20", Cell(Value::number(1), pct));
  put("A21", Cell(Value::number(7)));
  ok("edit.autoFill", {{"source", "A20"}, {"target", "A20:A21"}, {"mode", "formats"}});
  EXPECT_EQ(value("A21"), "7");
  // A21 keeps its 7 and takes the source's 0% format.
  EXPECT_EQ(num_fmt("A21"), "0%");
  put("B20", Cell(Value::number(3)));
  put("B21", Cell(Value(), pct));
  put("B22", Cell(Value::number(9)));
  ok("edit.autoFill", {{"source", "B20"}, {"target", "B20:B21"}, {"mode", "values"}});
  // B21 gets 3 and keeps its own 0%, and B22 lies outside the target.
  EXPECT_EQ(value("B21"), "3");
  EXPECT_EQ(num_fmt("B21"), "0%");
  put("C20", Cell(Value(), pct));
  ok("edit.autoFill", {{"source", "D20"}, {"target", "D20:D21"}, {"mode", "values"}});
  // D20 is empty, so D21 stays absent.
  EXPECT_EQ(cell("D21"), nullptr);

  // Target equal to the source changes nothing.
  const auto before = doc().book;
  ok("edit.autoFill", {{"source", "A1"}, {"target", "A1"}});
  // A1's =B1*2 still shows 0 because B1 is empty.
  EXPECT_EQ(value("A1"), "0");
}

TEST_F(Fill, PicturesFollowExceptInFormatsModeAndUndoRestores) {
  auto wb = std::make_shared<Workbook>(book());
  // A picture with empty data, placed at A1 below.
  auto pic = std::make_shared<const CellPicture>(CellPicture{.data = {}, .mime = "image/png", .alt = "logo"});
  wb->sheet_mut(0)->set_cell_picture(0, 0, pic);
  doc().book = wb;
  // Copy mode carries the picture down to A3 ({2,0}), while formats mode does not carry it to C1
  // ({0,2}).
  ok("edit.autoFill", {{"source", "A1"}, {"target", "A1:A3"}, {"mode", "copy"}});
  EXPECT_TRUE(sheet().cell_pictures.contains(CellRef{2, 0}));
  ok("edit.autoFill", {{"source", "A1"}, {"target", "A1:C1"}, {"mode", "formats"}});
  EXPECT_FALSE(sheet().cell_pictures.contains(CellRef{0, 2}));
  // The two undos reverse both fills, taking away A3's picture and the cell.
  ok("edit.undo");
  ok("edit.undo");
  EXPECT_FALSE(sheet().cell_pictures.contains(CellRef{2, 0}));
  EXPECT_EQ(cell("A3"), nullptr);
}

TEST_F(Fill, AutoFillRefusals) {
  EXPECT_EQ(fails("edit.autoFill", {{"source", "A1"}}), "invalid parameters for `edit.autoFill`: missing `target`");
  // A target on another sheet is reported the same way as a missing one.
  EXPECT_EQ(fails("edit.autoFill", {{"source", "A1"}, {"target", "Sheet2!A1:A5"}}),
            "invalid parameters for `edit.autoFill`: missing `target`");
  // A:E is refused as too large, while A:D is accepted.
  EXPECT_EQ(fails("edit.autoFill", {{"source", "A1"}, {"target", "A:E"}}),
            "invalid parameters for `edit.autoFill`: range too large");
  ok("edit.autoFill", {{"source", "A1"}, {"target", "A:D"}});
  // Without a source the selection is the source.
  ok("range.setValues", {{"range", "B1"}, {"values", {{2}, {4}}}});
  ok("selection.set", {{"range", "B1:B2"}});
  // With no source the selection B1:B2 (2 and 4) is used, and its step of 2 gives 8 at B4.
  ok("edit.autoFill", {{"target", "B1:B4"}});
  EXPECT_EQ(value("B4"), "8");
}

TEST_F(Fill, FillCommandsCopyTheEdgeLine) {
  ok("cell.set", {{"cell", "A1"}, {"input", "=B1+1"}});
  ok("edit.fillDown", {{"range", "A1:A5"}});
  // The top row is copied down, its relative B1 moving to B5.
  EXPECT_EQ(formula("A5"), "B5+1");
  ok("range.setValues", {{"range", "C1"}, {"values", {{1}, {2}}}});
  ok("edit.fillDown", {{"range", "C1:C5"}});
  // Only C1 is copied, so C2's 2 is overwritten with 1.
  EXPECT_EQ(column('C', 1, 5), "1,1,1,1,1");
  ok("range.setValues", {{"range", "D2"}, {"values", {{"x"}}}});
  // A single cell takes the cell above it, D2, and Fill Right on E2 takes D2 on its left.
  ok("edit.fillDown", {{"range", "D3"}});
  EXPECT_EQ(value("D3"), "x");
  ok("edit.fillRight", {{"range", "E2"}});
  EXPECT_EQ(value("E2"), "x");
  ok("range.setValues", {{"range", "F5"}, {"values", {{3}}}});
  ok("edit.fillUp", {{"range", "F1:F5"}});
  // Fill Up copies the bottom cell F5 and Fill Left the rightmost cell J9.
  EXPECT_EQ(column('F', 1, 5), "3,3,3,3,3");
  ok("range.setValues", {{"range", "J9"}, {"values", {{4}}}});
  ok("edit.fillLeft", {{"range", "H9:J9"}});
  EXPECT_EQ(value("H9"), "4");
  // Top row, single cells for Up and Left: nothing changes (and no undo step).
  const size_t steps = doc().undo.size();
  ok("edit.fillDown", {{"range", "A1:C1"}});
  // The top row is itself the edge line, so nothing is copied into B1.
  EXPECT_EQ(value("B1"), "");
  ok("edit.fillUp", {{"range", "F3"}});
  EXPECT_EQ(doc().undo.size(), steps + 2);
  // A whole column is cut to the used range.
  ok("edit.fillDown", {{"range", "K:K"}});
  // The refusal names edit.fill whichever direction was asked.
  EXPECT_EQ(fails("edit.fillDown", {{"range", "A1:E1048575"}}), "invalid parameters for `edit.fill`: range too large");
  ok("range.setValues", {{"range", "L1"}, {"values", {{"top"}}}});
  ok("edit.fillDown", {{"range", "L:L"}});
  // The used range reaches row 9 (H9:J9), so L:L is cut to L1:L9 and L10 stays absent.
  EXPECT_EQ(value("L9"), "top");
  EXPECT_EQ(cell("L10"), nullptr);
}

TEST_F(Fill, SeriesCommand) {
  // Each call starts an empty workbook, writes values from A1, runs the series and returns column
  // col from row 1 to last.
  auto series = [&](nlohmann::json values, nlohmann::json p, char col, int last) {
    e.close_document(0);
    e.new_workbook();
    ok("range.setValues", {{"range", "A1"}, {"values", std::move(values)}});
    ok("edit.fillSeries", std::move(p));
    return column(col, 1, last);
  };
  EXPECT_EQ(series({{1}}, {{"range", "A1:A5"}}, 'A', 5), "1,2,3,4,5");
  EXPECT_EQ(series({{0}}, {{"range", "A1:A4"}, {"step", 0.1}}, 'A', 4), "0,0.1,0.2,0.3");
  // Growth multiplies by the step: 3, 6, 12, 24.
  EXPECT_EQ(series({{3}}, {{"range", "A1:A4"}, {"type", "growth"}, {"step", 2}}, 'A', 4), "3,6,12,24");
  // The series stops at 10 and leaves the rest blank; a negative step counts down to 0.
  EXPECT_EQ(series({{1}}, {{"range", "A1:A6"}, {"step", 3}, {"stop", 10}}, 'A', 6), "1,4,7,10,,");
  EXPECT_EQ(series({{3}}, {{"range", "A1:A5"}, {"step", -1}, {"stop", 0}}, 'A', 5), "3,2,1,0,");
  // The start 5 is already past the stop 3, so nothing more is written.
  EXPECT_EQ(series({{5}}, {{"range", "A1:A3"}, {"stop", 3}}, 'A', 3), "5,,");
  // A text start gives no series, and A2, A3 stay empty.
  EXPECT_EQ(series({{"x"}, {nullptr}}, {{"range", "A1:A3"}}, 'A', 3), "x,,");
  EXPECT_EQ(series({{1}}, {{"range", "A1:A3"}, {"type", "autofill"}}, 'A', 3), "1,2,3");
  // Wider than tall: along the row.
  series({{1}}, {{"range", "A1:E1"}}, 'A', 1);
  EXPECT_EQ(value("E1"), "5");
  // Dates: weekdays from Friday 15 March 2024, months counted from the start.
  const std::string fri = "45366";  // 2024-03-15
  // Weekdays skip Saturdays and Sundays, so two weekdays from Friday 45366 is Tuesday 45370, then
  // 45372 and 45376.
  EXPECT_EQ(series({{45366}}, {{"range", "A1:A4"}, {"type", "date"}, {"dateUnit", "weekday"}, {"step", 2}}, 'A', 4),
            fri + ",45370,45372,45376");
  // The 1.9 step moves one month at a time, and each date keeps the start's day 31, cut to the
  // month's end, rather than building on 29 Feb.
  EXPECT_EQ(series({{45322}}, {{"range", "A1:A4"}, {"type", "date"}, {"dateUnit", "month"}, {"step", 1.9}}, 'A', 4),
            "45322,45351,45382,45412");  // 31 Jan, 29 Feb, 31 Mar, 30 Apr 2024
  // Three million weekdays run past the supported dates, and the series is refused.
  EXPECT_EQ(fails("edit.fillSeries", {{"range", "A1:A3"}, {"type", "date"}, {"dateUnit", "weekday"}, {"step", 3000000}}),
            "The weekday series runs past the supported date range.");
}

}  // namespace
}  // namespace tabryn::edit_testing
