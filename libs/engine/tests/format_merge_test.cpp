// Merging and unmerging cells: the merged areas, the cleared cells, Merge & Center's toggle and
// centring, and protection.
#include <memory>

#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

// Fixture helpers that read the first sheet's merge list and the style a cell actually displays.
class Merge : public EditTest {
 protected:
  // Joins the merged areas in their stored order as comma-separated A1 text, giving "" when there
  // are none, so expectations depend on that order.
  std::string merges() {
    std::string out;
    for (const RangeRef& r : sheet().merges) out += (out.empty() ? "" : ",") + r.fmt_a1();
    return out;
  }
  // Fills the diagonal of B2:D4, so a merge over that block has an anchor value at B2 and two
  // values to clear.
  void fill_b2_c3_d4() {
    put("B2", Cell(Value::number(1)));
    put("C3", Cell(Value::number(2), 0));
    put("D4", Cell(Value::text("x")));
  }
  // Reads the horizontal alignment from the cell's effective style index, looked up in the
  // workbook's style table.
  HAlign h_at(const char* a1) {
    auto at = CellRef::parse(a1);
    return book().styles.style(sheet().effective_style(at->row, at->col)).align.h;
  }
};

TEST_F(Merge, MergeCellsKeepsTheAnchorAndClearsTheRest) {
  fill_b2_c3_d4();
  // Copies the workbook, interns a bold style and sets it on zero-based (2,2), which is C3, then
  // swaps the copy in. The returned index lets the test check that C3 keeps this style.
  const uint32_t bold = [&] {
    auto wb = std::make_shared<Workbook>(book());
    Style st;
    st.font.bold = true;
    const uint32_t i = wb->styles.intern(st);
    wb->sheet_mut(0)->set_style(2, 2, i);
    doc().book = wb;
    return i;
  }();
  // F1 depends on C3, so clearing C3 shows up through recalculation: 2 + 1 = 3 before the merge.
  ok("cell.set", {{"cell", "F1"}, {"input", "=C3+1"}});
  EXPECT_EQ(value("F1"), "3");
  EXPECT_EQ(ok("home.mergeCells", {{"range", "B2:D4"}}), "null");
  EXPECT_EQ(merges(), "B2:D4");
  EXPECT_EQ(value("B2"), "1");
  EXPECT_EQ(value("C3"), "");
  EXPECT_EQ(cell("C3")->style, bold);  // formats stay
  // D4 had no style of its own, so its cell record is removed outright, while C3 keeps a record
  // for its bold style.
  EXPECT_EQ(cell("D4"), nullptr);
  // The cleared C3 reads as 0, so 0 + 1 = 1.
  EXPECT_EQ(value("F1"), "1");  // the formula now reads an empty C3
  // One undo restores both the cleared values and the merge list.
  ok("edit.undo");
  EXPECT_EQ(value("C3"), "2");
  EXPECT_EQ(merges(), "");
}

TEST_F(Merge, MergeAndCenterTogglesOnExactAreas) {
  fill_b2_c3_d4();
  ok("home.mergeCells", {{"range", "B2:D4"}});
  // B2:D4 is exactly an existing merged area, so Merge & Center unmerges it instead of merging
  // again.
  ok("home.mergeCenter", {{"range", "B2:D4"}});
  EXPECT_EQ(merges(), "");
  EXPECT_NE(h_at("B2"), HAlign::Center);  // unmerging does not centre
  ok("home.mergeCenter", {{"range", "B2:D4"}});
  EXPECT_EQ(merges(), "B2:D4");
  EXPECT_EQ(h_at("B2"), HAlign::Center);
  EXPECT_EQ(h_at("D4"), HAlign::Center);
  // Only one of two ranges merged: both are merged and centred.
  ok("home.mergeCenter", {{"range", "B2:D4,F1:G1"}});
  // The area already merged stays first and the new one is appended after it.
  EXPECT_EQ(merges(), "B2:D4,F1:G1");
  EXPECT_EQ(h_at("G1"), HAlign::Center);
}

TEST_F(Merge, AreasAcrossOverlapsSingleCellsAndColumns) {
  struct Case {
    const char* before;  // merged areas already there
    const char* command;
    const char* range;
    const char* after;
  };
  // Merge Across on a single column gives one-cell rows, so nothing is merged. A new area replaces
  // any merged area it overlaps. Merging the single cell C3 only drops the area that covers it.
  // Unmerging G1 removes only the area that contains G1.
  const Case cases[] = {
      {"", "home.mergeAcross", "B2:D4", "B2:D2,B3:D3,B4:D4"},
      {"", "home.mergeAcross", "B2:B4", ""},
      {"B2:C3", "home.mergeCells", "C3:E5", "C3:E5"},
      {"B2:C3,F1:G1", "home.mergeCells", "C3", "F1:G1"},
      {"", "home.mergeCells", "A:C", "A:C"},
      {"B2:C3,F1:G1", "home.unmergeCells", "G1", "B2:C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.range);
    // Each case starts from a fresh copy whose merge list is exactly the parsed `before` list.
    auto wb = std::make_shared<Workbook>(book());
    wb->sheet_mut(0)->merges.clear();
    // Splits on commas; for the last piece `find` returns npos, so `substr(0, npos)` takes the
    // rest.
    for (std::string_view rest = c.before; !rest.empty();) {
      const size_t comma = rest.find(',');
      wb->sheet_mut(0)->merges.push_back(*RangeRef::parse(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    }
    doc().book = wb;
    // C2 is filled after the merges are set up, so in the Merge Across case it is a non-anchor
    // cell of B2:D2.
    put("C2", Cell(Value::number(5)));
    ok(c.command, {{"range", c.range}});
    EXPECT_EQ(merges(), c.after);
  }
  // Merge Across cleared C2 of B2:D2; a whole-column merge clears nothing.
  put("B1", Cell(Value::number(1)));
  // B1 lies inside A:C but is not its A1 anchor.
  ok("home.mergeCells", {{"range", "A:C"}});
  EXPECT_EQ(value("B1"), "1");
}

TEST_F(Merge, UnmergeFromTheActiveCellAndProtection) {
  fill_b2_c3_d4();
  ok("home.mergeCells", {{"range", "B2:D4"}});
  // The selection is C3, with zero-based (2,2) as the active cell. C3 sits inside B2:D4 but is not
  // its anchor, and unmerging with no range still finds the area.
  doc().selection = Selection{{*RangeRef::parse("C3")}, {2, 2}, {2, 2}};
  ok("home.unmergeCells");
  EXPECT_EQ(merges(), "");
  // A sheet protected without format permission: the centring is refused and the merge rolls back.
  auto wb = std::make_shared<Workbook>(book());
  SheetProtection p;
  p.format_cells = false;
  wb->sheet_mut(0)->protection = p;
  wb->sheet_mut(0)->set_style(0, 0, 0);
  doc().book = wb;
  // Merging H1:I1 alone would be allowed, but the centring step is refused, so the whole command
  // fails and the merge list stays empty.
  const std::string err = fails("home.mergeCenter", {{"range", "H1:I1"}});
  EXPECT_EQ(err, "The cell or chart you're trying to change is on a protected sheet.");
  EXPECT_EQ(merges(), "");
}

}  // namespace
}  // namespace tabryn::edit_testing
