// The edited sheet's own objects following inserted and deleted lines and cell blocks, and the
// workbook's reference texts outside cell formulas.
#include "tabryn/engine/ops/sheet_shift.h"

#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using cmd::sheet::shift_objects_for_block;
using cmd::sheet::shift_objects_for_lines;

// Both helpers dereference the parse result unchecked and take only valid A1 text.
RangeRef R(const char* a1) { return *RangeRef::parse(a1); }
CellRef C(const char* a1) { return *CellRef::parse(a1); }

// "none" stands for a range that the change removed.
std::string text_of(const std::optional<RangeRef>& r) { return r ? r->fmt_a1() : "none"; }

// Line positions in the edits are zero-based: Insert{4, 2, Rows} puts two rows before row 5,
// Delete{2, 3, Rows} removes rows 3 to 5.
TEST(SheetShift, RangesFollowOrGo) {
  struct Case {
    const char* range;
    StructuralEdit change;
    const char* after;
  } cases[] = {
      {"A1:A1048576", StructuralEdit::Insert{0, 1, Axis::Rows}, "A2:A1048576"},
      {"A5:A10", StructuralEdit::Insert{4, 2, Axis::Rows}, "A7:A12"},
      {"A3:A5", StructuralEdit::Delete{2, 3, Axis::Rows}, "none"},
      {"A1:A4", StructuralEdit::Delete{2, 3, Axis::Rows}, "A1:A2"},
      {"B1:B10", StructuralEdit::DeleteCells{R("B2:B3"), Axis::Rows}, "B1:B8"},
      {"A1:C10", StructuralEdit::DeleteCells{R("B2:B3"), Axis::Rows}, "A1:C10"},
      {"C1:C10", StructuralEdit::Move{R("C1:C10"), C("A1")}, "A1:A10"},
      {"C1:C11", StructuralEdit::Move{R("C1:C10"), C("A1")}, "C1:C11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    EXPECT_EQ(text_of(cmd::sheet::shift_range(R(c.range), c.change)), c.after);
  }
}

TEST(SheetShift, MergesTablesAndKeyedMapsFollowLines) {
  Sheet s = Sheet::make("Sheet1");
  s.merges = {R("A1:A2"), R("A1:B2"), R("D5:E6")};
  Table t;
  t.name = "T";
  t.range = R("B1:E10");
  for (const char* n : {"Name", "Qty", "Price", "column5"}) t.columns.push_back({.name = n});
  s.tables.push_back(t);
  s.comments[C("A3")] = Comment{.text = "gone"};
  s.comments[C("A9")] = Comment{.text = "moves"};
  s.sparklines.push_back(Sparkline{.cell = C("H2"), .source = "A2:E2"});
  s.print.title_rows = std::pair{1u, 2u};
  s.print.row_breaks = {1, 5};
  // Deleting one row at index 1 removes row 2, so row 3 becomes row 2 and so on.
  shift_objects_for_lines(s, Axis::Rows, 1, 1, false);  // row 2 deleted
  // A1:A2 shrank to one cell and went; A1:B2 became A1:B1 and D5:E6 moved up to D4:E5.
  ASSERT_EQ(s.merges.size(), 2u);  // A1:A2 shrank to one cell and went
  EXPECT_EQ(s.merges[0].fmt_a1(), "A1:B1");
  EXPECT_EQ(s.merges[1].fmt_a1(), "D4:E5");
  EXPECT_EQ(s.tables[0].range.fmt_a1(), "B1:E9");
  ASSERT_EQ(s.comments.size(), 2u);
  // Both notes survive: the former A3 is now the first key, A2, and the former A9 moved to A8.
  EXPECT_EQ(s.comments.begin()->first.fmt_a1(), "A2");
  EXPECT_EQ(s.sparklines[0].cell.fmt_a1(), "H2");  // on the deleted row: keeps its cell
  // The print title span loses its last line.
  EXPECT_EQ(*s.print.title_rows, (std::pair{1u, 1u}));
  // The break at the deleted index goes; the later one moves up by one.
  EXPECT_EQ(s.print.row_breaks, (std::vector<uint32_t>{4}));

  // Columns inserted inside the table get new names; at its first column the table moves instead.
  shift_objects_for_lines(s, Axis::Cols, 2, 2, true);
  // Two columns at index 2 (C) fall inside B:E, so the table widens by two.
  EXPECT_EQ(s.tables[0].range.fmt_a1(), "B1:G9");
  std::vector<std::string> names;
  for (const TableColumn& c : s.tables[0].columns) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Column6", "Column7", "Qty", "Price", "column5"}));
  // The generated name is also written into the header cell, row 0 column 2 (C1).
  EXPECT_EQ(s.cell_value(0, 2).display_text(), "Column6");
  // Two columns at index 1, the table's first column B, push the whole table right without adding
  // columns.
  shift_objects_for_lines(s, Axis::Cols, 1, 2, true);
  EXPECT_EQ(s.tables[0].range.fmt_a1(), "D1:I9");
  EXPECT_EQ(s.tables[0].columns.size(), 6u);
  // Deleting six columns from index 3 (D) covers D:I, the whole table, which is removed.
  shift_objects_for_lines(s, Axis::Cols, 3, 6, false);
  EXPECT_TRUE(s.tables.empty());
}

TEST(SheetShift, RuleFormulasAreRebasedToTheirNewTopLeft) {
  Sheet s = Sheet::make("Data");
  CondFormat cf;
  cf.ranges = {R("A2:A10")};
  cf.rule = CfRule::Expression{.formula = "A2>B$1"};
  s.cond_formats.push_back(cf);
  Validation v;
  v.ranges = {R("C5:C9")};
  v.kind = ValidationKind::Custom;
  v.f1 = "=C5<>\"\"";
  s.validations.push_back(v);
  // Rows 2 and 3 deleted: the format now starts at A2, which held A4 before; its formula is the one
  // A4 had (A4>B$1), adjusted (A2>B$1).
  shift_objects_for_lines(s, Axis::Rows, 1, 2, false);
  EXPECT_EQ(s.cond_formats[0].ranges[0].fmt_a1(), "A2:A8");
  EXPECT_EQ(s.cond_formats[0].rule.get_if<CfRule::Expression>()->formula, "A2>B$1");
  // The validation range and formula are rebased the same way: C5:C9 becomes C3:C7 and its formula
  // refers to C3.
  EXPECT_EQ(s.validations[0].ranges[0].fmt_a1(), "C3:C7");
  EXPECT_EQ(s.validations[0].f1, "=C3<>\"\"");
  // A row inserted above moves both; a reference to the header row B$1 stays.
  shift_objects_for_lines(s, Axis::Rows, 0, 1, true);
  // The absolute row $1 becomes $2 because the inserted line at index 0 lies above it.
  EXPECT_EQ(s.cond_formats[0].rule.get_if<CfRule::Expression>()->formula, "A3>B$2");
  // The whole range deleted: the format goes.
  shift_objects_for_lines(s, Axis::Rows, 2, 7, false);
  EXPECT_TRUE(s.cond_formats.empty());
}

TEST(SheetShift, DrawingsFollowByTheirMode) {
  Sheet s = Sheet::make("S");
  auto chart = [](AnchorMode mode) {
    Chart c;
    // Each chart starts at B2 and is eight default rows tall, covering rows 2 to 9.
    c.anchor = Anchor{.cell = C("B2"), .width = 64, .height = 8 * kDefaultRowHeight, .mode = mode};
    return c;
  };
  s.charts = {chart(AnchorMode::MoveAndSize), chart(AnchorMode::MoveOnly), chart(AnchorMode::Absolute)};
  // Two rows at index 5 fall inside the charts' span: the move-and-size chart grows by two rows
  // and the move-only one keeps its height.
  shift_objects_for_lines(s, Axis::Rows, 5, 2, true);  // inside the charts' rows
  EXPECT_EQ(s.charts[0].anchor.height, 10 * kDefaultRowHeight);
  EXPECT_EQ(s.charts[1].anchor.height, 8 * kDefaultRowHeight);
  shift_objects_for_lines(s, Axis::Rows, 0, 1, true);  // above them
  EXPECT_EQ(s.charts[0].anchor.cell.fmt_a1(), "B3");
  EXPECT_EQ(s.charts[1].anchor.cell.fmt_a1(), "B3");
  // Lines above move the two chart kinds that follow cells; the absolute chart keeps B2.
  EXPECT_EQ(s.charts[2].anchor.cell.fmt_a1(), "B2");
}

TEST(SheetShift, BlockChangesLeaveLineRecordsAndDrawings) {
  Sheet s = Sheet::make("S");
  s.cols[1].size = 30;
  s.hyperlinks[C("D2")] = Hyperlink{.target = "https://example.org"};
  s.hyperlinks[C("B2")] = Hyperlink{.target = "gone"};
  s.charts.push_back(Chart{});
  s.charts[0].anchor.cell = C("C2");
  // Deleting B2:C2 with a left shift moves D2 two columns left into B2 and drops the link that was
  // inside the block.
  shift_objects_for_block(s, StructuralEdit::DeleteCells{R("B2:C2"), Axis::Cols});
  // Column records and drawing anchors are left alone by a cell-block change.
  EXPECT_EQ(s.cols.at(1).size, 30.0f);
  ASSERT_EQ(s.hyperlinks.size(), 1u);
  EXPECT_EQ(s.hyperlinks.begin()->first.fmt_a1(), "B2");
  EXPECT_EQ(s.charts[0].anchor.cell.fmt_a1(), "C2");
}

TEST(SheetShift, WorkbookTextsOutsideCellsFollow) {
  Workbook wb = Workbook::make();
  wb.sheet_mut(0)->name = "Data";
  Sheet other = Sheet::make("Report");
  Chart c;
  c.series.push_back(Series{.name = std::string("Data!$B$1"), .values = "=Data!$B$2:$B$10"});
  c.series[0].bubble_sizes = "Data!C2:C10";
  c.source = "Data!A1:C10";
  other.charts.push_back(c);
  other.sparklines.push_back(Sparkline{.cell = C("A1"), .source = "Data!B5:M5"});
  PivotTable p;
  p.source = "Data!$A$1:$E$200";
  other.pivots.push_back(p);
  CondFormat cf;
  cf.ranges = {R("A1:A5")};
  cf.rule = CfRule::Expression{.formula = "A1>Data!$Z$9"};
  other.cond_formats.push_back(cf);
  wb.push_sheet(std::move(other));
  // The sheet is named "data" in lowercase, so sheet names here are matched without regard to
  // case; rows 3 to 5 of Data are deleted.
  cmd::sheet::shift_workbook_refs(wb, "data", StructuralEdit::Delete{2, 3, Axis::Rows});
  const Sheet& r = *wb.sheets[1];
  // The leading "=" of the values text is not kept; the range loses three rows at its bottom.
  EXPECT_EQ(r.charts[0].series[0].values, "Data!$B$2:$B$7");
  // The name's B1 lies above the deletion and keeps its text.
  EXPECT_EQ(*r.charts[0].series[0].name, "Data!$B$1");
  EXPECT_EQ(*r.charts[0].series[0].bubble_sizes, "Data!C2:C7");
  EXPECT_EQ(*r.charts[0].source, "Data!A1:C10");  // stays
  // The sparkline read only row 5, one of the deleted rows, so its source becomes "#REF!".
  EXPECT_EQ(r.sparklines[0].source, "#REF!");
  EXPECT_EQ(r.pivots[0].source, "Data!$A$1:$E$197");
  EXPECT_EQ(r.cond_formats[0].rule.get_if<CfRule::Expression>()->formula, "A1>Data!$Z$6");
}

}  // namespace
}  // namespace tabryn
