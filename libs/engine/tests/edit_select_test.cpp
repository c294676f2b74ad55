// The selection commands, Go To and Go To Special.
#include <functional>

#include "cmd/edit_fill_find.h"
#include "edit_test_fixture.h"
#include "tabryn/engine/ops/sheet_region.h"

namespace tabryn::edit_testing {
namespace {

// Fixture whose readers give the selection's ranges joined as A1 text, the active cell and the
// anchor.
class Select : public EditTest {
 protected:
  std::string selection() { return join_a1(doc().selection.ranges); }
  std::string active() { return doc().selection.active.fmt_a1(); }
  std::string anchor() { return doc().selection.anchor.fmt_a1(); }
  // Appends the sheet "Sheet2".
  void add_sheet() {
    auto wb = std::make_shared<Workbook>(book());
    wb->sheets.push_back(std::make_shared<Sheet>(Sheet::make("Sheet2")));
    doc().book = wb;
  }
  // Direct model edits for set-ups the commands do not make.
  void edit_sheet(const std::function<void(Sheet&)>& f, size_t s = 0) {
    // Runs f on a copy of sheet s and installs the changed copy as the document's book.
    auto wb = std::make_shared<Workbook>(book());
    f(*wb->sheet_mut(s));
    doc().book = wb;
  }
};

TEST_F(Select, SetSwitchesSheetsAndWidensOverMerges) {
  // In a list of ranges, the start of the last range becomes both the active cell and the anchor.
  EXPECT_EQ(ok("selection.set", {{"range", "A1:B2,D4"}}), R"({"active":"D4","selection":"A1:B2,D4"})");
  EXPECT_EQ(anchor(), "D4");
  // An explicit active cell leaves the anchor at the start of the range, C3.
  ok("selection.set", {{"range", "C3:D4"}, {"active", "D4"}});
  EXPECT_EQ(active() + anchor(), "D4C3");
  // Setting only the active cell moves it, even outside the ranges, and leaves the ranges and the
  // anchor as they were.
  ok("selection.set", {{"active", "B2"}});
  EXPECT_EQ(selection() + active() + anchor(), "C3:D4B2C3");

  add_sheet();
  ok("selection.set", {{"range", "Sheet1!A1"}});
  // A sheet-qualified range makes that sheet active.
  ok("selection.set", {{"range", "Sheet2!B2"}});
  EXPECT_EQ(book().active_sheet, 1u);
  EXPECT_EQ(selection(), "B2");
  // An unknown sheet name fails, and so does an empty item between commas.
  EXPECT_NE(fails("selection.set", {{"range", "Nope!B2"}}).find("no sheet named `Nope`"), std::string::npos);
  EXPECT_NE(fails("selection.set", {{"sheet", "Sheet1"}, {"range", "A1,,B2"}}).find("not a range: ``"), std::string::npos);
  EXPECT_EQ(book().active_sheet, 1u);  // a failed command leaves no trace, its sheet switch included

  edit_sheet([](Sheet& s) { s.merges.push_back(*RangeRef::parse("B2:C3")); }, 1);
  // B2 starts the merge B2:C3, so the selection widens to the whole merge while the active cell
  // stays at B2.
  EXPECT_EQ(ok("selection.set", {{"range", "B2"}}), R"({"active":"B2","selection":"B2:C3"})");
}

// selection.move steps by dr and dc, clamped to the sheet: 5000000 stops at row 1048576, and -1
// from row 1 stays put. Hidden rows are skipped, a merge is stepped over as one block, and a step
// of 1.0 leaves the selection unchanged.
TEST_F(Select, MoveClampsSkipsHiddenLinesAndLeavesMerges) {
  struct Case {
    const char* from;
    nlohmann::json params;
    const char* selection;
    const char* active;
  } cases[] = {
      {"A1", {{"dr", -1}}, "A1", "A1"},
      {"A1", {{"dr", 5000000}}, "A1048576", "A1048576"},
      {"A1", {{"dr", 1.0}}, "A1", "A1"},
      {"A1", {{"dr", 1}}, "A3", "A3"},  // row 2 is hidden
      {"E1", {{"dr", 1}}, "E5", "E5"},  // E1:F4 is merged
      {"E1", {{"dc", 1}}, "G1", "G1"},
      {"D1", {{"dc", 1}}, "E1:F4", "E1"},  // entering a merge selects it
  };
  // Row index 1 (row 2) is hidden, and E1:F4 is merged.
  edit_sheet([](Sheet& s) {
    s.rows[1].hidden = true;
    s.merges.push_back(*RangeRef::parse("E1:F4"));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.params.dump());
    ok("selection.set", {{"range", c.from}});
    ok("selection.move", c.params);
    EXPECT_EQ(selection(), c.selection);
    EXPECT_EQ(active(), c.active);
  }
  ok("selection.set", {{"range", "B3:B5"}});
  // extend keeps the anchor B3 and moves the far end from B5 to B6. Four visible steps back from
  // B6 skip row 2 and reach B1.
  ok("selection.move", {{"dr", 1}, {"extend", true}});
  EXPECT_EQ(selection() + active(), "B3:B6B3");
  ok("selection.move", {{"dr", -4}, {"extend", true}});
  EXPECT_EQ(selection() + active(), "B1:B3B3");  // row 2 is hidden
  ok("range.setValues", {{"range", "H1"}, {"values", {{1, 2, 3, 4}}}});
  ok("selection.set", {{"range", "H1"}});
  // jump moves to the edge of the run of data, from H1 to K1.
  EXPECT_EQ(ok("selection.move", {{"dc", 1}, {"jump", true}}), R"({"active":"K1","selection":"K1"})");
}

// selection.next moves the active cell inside the selection without changing it, column by column
// by default: C3, C4, D3, D4, then back to C3. Going backwards, D4 wraps to... or steps to D3.
// With byRow the order is C3, D3, C4, and a single cell stays where it is.
TEST_F(Select, NextRowColumnAndSelectAll) {
  ok("selection.set", {{"range", "C3:D4"}, {"active", "D4"}});
  EXPECT_EQ(ok("selection.next"), R"({"active":"C3"})");
  EXPECT_EQ(ok("selection.next", {{"forward", false}}), R"({"active":"D4"})");
  ok("selection.next", {{"forward", false}});
  EXPECT_EQ(active(), "D3");
  ok("selection.set", {{"range", "C3:D4"}});
  ok("selection.next", {{"byRow", true}});
  EXPECT_EQ(active(), "D3");
  ok("selection.next", {{"byRow", true}});
  EXPECT_EQ(active(), "C4");
  ok("selection.set", {{"range", "B2"}});
  EXPECT_EQ(ok("selection.next"), R"({"active":"B2"})");

  ok("selection.set", {{"range", "A1:B2,D5:E7"}});
  // From A1:B2,D5:E7 the result is the rows of D5:E7 only, with the anchor in column A of its
  // first row.
  EXPECT_EQ(ok("selection.row"), R"({"selection":"5:7"})");
  EXPECT_EQ(anchor(), "A5");
  ok("selection.set", {{"range", "C2:D3"}});
  EXPECT_EQ(ok("selection.column"), R"({"selection":"C:D"})");
  EXPECT_EQ(anchor(), "C1");

  // The first selectAll selects the data region around B2, and the second selects the whole sheet.
  // From an empty cell outside the data it goes straight to the whole sheet.
  ok("range.setValues", {{"range", "A1"}, {"values", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}});
  ok("selection.set", {{"range", "B2"}});
  EXPECT_EQ(ok("edit.selectAll"), R"({"selection":"A1:C3"})");
  EXPECT_EQ(ok("edit.selectAll"), R"({"selection":"A1:XFD1048576"})");
  ok("selection.set", {{"range", "H9"}});
  EXPECT_EQ(ok("edit.selectAll"), R"({"selection":"A1:XFD1048576"})");
  // The current region of a lone empty cell is the cell itself. From C3 it is A1:C3, with C3 still
  // active and the anchor moved to the region's top-left.
  EXPECT_EQ(ok("selection.currentRegion"), R"({"selection":"H9"})");
  ok("selection.set", {{"range", "C3"}});
  EXPECT_EQ(ok("selection.currentRegion"), R"({"selection":"A1:C3"})");
  EXPECT_EQ(active() + anchor(), "C3A1");
}

TEST_F(Select, GoToReferencesNamesAndTables) {
  add_sheet();
  ok("selection.set", {{"sheet", 0}, {"range", "A1"}});
  // A sheet-qualified absolute reference switches to that sheet, and "range" is accepted in place
  // of "reference".
  EXPECT_EQ(ok("edit.goTo", {{"reference", "Sheet2!$B$5"}}), R"({"active":"B5","selection":"B5"})");
  EXPECT_EQ(book().active_sheet, 1u);
  EXPECT_EQ(ok("edit.goTo", {{"range", "C7"}}), R"({"active":"C7","selection":"C7"})");
  EXPECT_EQ(fails("edit.goTo", {{"reference", "nosuchname"}}), "Reference isn't valid.");
  // A list of references is refused.
  EXPECT_EQ(fails("edit.goTo", {{"reference", "A1,B2"}}), "Reference isn't valid.");
  EXPECT_EQ(fails("edit.goTo", nlohmann::json::object()), "invalid parameters for `edit.goTo`: missing `reference`");

  auto wb = std::make_shared<Workbook>(book());
  wb->names.push_back(DefinedName{.name = "Spot", .scope = std::nullopt, .formula = "Sheet1!$D$4", .comment = "", .hidden = false});
  Table t;
  t.name = "Sales";
  t.range = *RangeRef::parse("A1:C10");
  t.header_row = true;
  t.totals_row = true;
  wb->sheet_mut(0)->tables.push_back(t);
  t.name = "Bare";
  t.range = *RangeRef::parse("E1:F10");
  t.header_row = t.totals_row = false;
  wb->sheet_mut(0)->tables.push_back(t);
  t.name = "One";
  t.range = *RangeRef::parse("H1:I1");
  t.header_row = true;
  wb->sheet_mut(0)->tables.push_back(t);
  doc().book = wb;
  // Names and table names match in any case. Sales loses its header and totals rows (A1:C10 gives
  // A2:C9), Bare keeps its whole range, and One, whose only row is its header, keeps H1:I1.
  EXPECT_EQ(ok("edit.goTo", {{"reference", "spot"}}), R"({"active":"D4","selection":"D4"})");
  EXPECT_EQ(book().active_sheet, 0u);
  EXPECT_EQ(ok("edit.goTo", {{"reference", "SALES"}}), R"({"active":"A2","selection":"A2:C9"})");
  EXPECT_EQ(ok("edit.goTo", {{"reference", "Bare"}}), R"({"active":"E1","selection":"E1:F10"})");
  EXPECT_EQ(ok("edit.goTo", {{"reference", "One"}}), R"({"active":"H1","selection":"H1:I1"})");
}

TEST_F(Select, GoToSpecialKindsAndLimits) {
  ok("range.setValues", {{"range", "A1"}, {"values", {{1}, {2}, {3}}}});
  ok("cell.set", {{"cell", "B2"}, {"input", "x"}});
  ok("cell.set", {{"cell", "C3"}, {"input", "=A1/0"}});
  ok("selection.set", {{"range", "A1"}});
  // With a single cell selected the scan covers the used area. Constants count three numbers and
  // one text, and the active cell and the anchor go to the first area.
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "constants"}}), R"({"count":4,"selection":"A1:A3,B2"})");
  EXPECT_EQ(active() + anchor(), "A1A1");
  ok("selection.set", {{"range", "A1"}});
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "formulas"}}), R"({"count":1,"selection":"C3"})");
  ok("selection.set", {{"range", "A1"}});
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "errors"}}), R"({"count":1,"selection":"C3"})");
  ok("selection.set", {{"range", "A1"}});
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "numbers"}}), R"({"count":3,"selection":"A1:A3"})");
  ok("selection.set", {{"range", "A1"}});
  // Without a kind the blank cells of A1:C3 are found, and the active cell moves to the first of
  // them.
  EXPECT_EQ(ok("edit.goToSpecial"), R"({"count":4,"selection":"B1,B3,C1:C2"})");
  EXPECT_EQ(active(), "B1");
  // A rectangle selected is the scan; "text" only finds B2 there.
  ok("selection.set", {{"range", "A1:B10"}});
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "text"}}), R"({"count":1,"selection":"B2"})");
  ok("selection.set", {{"range", "A1:A3"}});
  // Finding nothing fails and leaves the selection as it was.
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "blanks"}}), "No cells were found.");
  EXPECT_EQ(selection(), "A1:A3");
  // Kind names are case-sensitive.
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "Formulas"}}),
            "invalid parameters for `edit.goToSpecial`: unknown kind `Formulas`");
  // The whole columns A:C are scanned, but A:D is refused as too large for this kind.
  ok("selection.set", {{"range", "A:C"}});
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "comments"}}), "No cells were found.");
  ok("selection.set", {{"range", "A:D"}});
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "comments"}}),
            "invalid parameters for `edit.goToSpecial`: range too large");
  // lastCell goes to the bottom-right of the used area, C3, whatever is selected.
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "lastCell"}}), R"({"active":"C3","selection":"C3"})");
  ok("selection.set", {{"range", "B2"}});
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "currentRegion"}}), R"({"selection":"A1:C3"})");

  // A checkerboard of 5,000 matches keeps 2,000 areas and counts them all.
  e.close_document(0);
  e.new_workbook();
  edit_sheet([](Sheet& s) {
    for (uint32_t r = 0; r < 100; ++r) {
      for (uint32_t c = 0; c < 100; ++c) {
        // Cells where r+c is even fill half of the 100x100 block: 5,000 number cells, none of them
        // touching another.
        if ((r + c) % 2 == 0) s.set_cell(r, c, Cell(Value::number(1)));
      }
    }
  });
  ok("selection.set", {{"range", "A1"}});
  auto r = e.run_command("edit.goToSpecial", {{"kind", "numbers"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["count"], 5000);
  // The selection keeps only kMaxSpecialAreas areas, while count still reports every match.
  EXPECT_EQ(doc().selection.ranges.size(), cmd::edit::kMaxSpecialAreas);
  ok("edit.goToSpecial", {{"kind", "lastCell"}});
  e.close_document(0);
  e.new_workbook();
  // In an empty new workbook lastCell is A1.
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "lastCell"}}), R"({"active":"A1","selection":"A1"})");
}

}  // namespace
}  // namespace tabryn::edit_testing
