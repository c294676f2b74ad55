/*
 * Checks how the references in a formula are adjusted for row and column inserts, deletes and
 * moves, through adjust_for_edit and Reference::adjust. adjusted parses a formula written without
 * "=", applies an edit from a home sheet to an edited sheet, and prints the result. check runs one
 * edit over many cases.
 */
#include <gtest/gtest.h>

#include "tabryn/formula/structural_edit.h"
#include "test_util.h"

namespace tabryn {
namespace {

// Unqualified references follow the edit only when home and edited match; qualified ones follow it
// when their sheet matches edited, whatever its case.
std::string adjusted(const char* text, const StructuralEdit& edit, std::string_view home = "H",
                     std::string_view edited = "H") {
  return test::parsed(text).adjust_for_edit(home, edited, edit).to_text();
}

struct Case {
  const char* text;
  const char* after;
};

void check(const StructuralEdit& edit, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(adjusted(c.text, edit), c.after);
  }
}

TEST(StructuralEdit, InsertRows) {
  // Insert{4,2} starts at zero-based row 4, which is row 5. Rows 5 and below move down two, row 4
  // stays, and a range across the point grows.
  check(StructuralEdit::Insert{4, 2, Axis::Rows},
        {{"A5", "A7"}, {"A4", "A4"}, {"A3:A6", "A3:A8"}, {"$A$5", "$A$7"}, {"5:6", "7:8"}, {"B:C", "B:C"},
         {"SUM(A5,Z1)", "SUM(A7,Z1)"}});
  // A single cell or row pushed past the last row becomes #REF!, while a range end stops at the
  // last row. B5:A1 comes out with its rows ascending and its columns in written order.
  check(StructuralEdit::Insert{0, 1, Axis::Rows},
        {{"A1048576", "#REF!"}, {"A1:A1048576", "A2:A1048576"}, {"1048576:1048576", "#REF!"}, {"B5:A1", "B2:A6"}});
  // A count of zero leaves every reference unchanged.
  check(StructuralEdit::Insert{3, 0, Axis::Rows}, {{"A5:B9", "A5:B9"}});
}

TEST(StructuralEdit, DeleteRows) {
  // References wholly inside the deleted rows become #REF!, ranges partly inside shrink, and
  // references below move up. A5 deleted inside SUM leaves SUM(#REF!).
  check(StructuralEdit::Delete{4, 2, Axis::Rows},
        {{"A5", "#REF!"}, {"A6", "#REF!"}, {"A7", "A5"}, {"A3:A10", "A3:A8"}, {"A5:A6", "#REF!"}, {"5:6", "#REF!"},
         {"A6:A9", "A5:A7"}, {"A1:A5", "A1:A4"}, {"SUM(A5)", "SUM(#REF!)"}, {"A10:$A$3", "A3:$A$8"}});
  check(StructuralEdit::Delete{0, 1, Axis::Rows}, {{"A1:A3", "A1:A2"}});
  // A block running past the sheet end deletes to the end; counts are not validated.
  check(StructuralEdit::Delete{10, 0xFFFFFFFFu, Axis::Rows}, {{"A5:A20", "A5:A10"}, {"A11", "#REF!"}});
}

TEST(StructuralEdit, ColumnEdits) {
  check(StructuralEdit::Insert{1, 1, Axis::Cols}, {{"B1", "C1"}, {"A1:B2", "A1:C2"}, {"1:2", "1:2"}, {"A:B", "A:C"}});
  check(StructuralEdit::Delete{1, 2, Axis::Cols}, {{"B1", "#REF!"}, {"D1", "B1"}, {"A:E", "A:C"}, {"XFD1", "XFB1"}});
}

TEST(StructuralEdit, MoveBlocks) {
  // References wholly inside the moved block shift by its displacement, keeping their $ flags. A
  // range that only partly covers the block is unchanged, as is D4 at the destination.
  check(StructuralEdit::Move{RangeRef{{0, 0}, {1, 1}}, CellRef{3, 3}},
        {{"A1", "D4"}, {"$B$2", "$E$5"}, {"A1:B2", "D4:E5"}, {"A1:C3", "A1:C3"}, {"D4", "D4"}});
  // A1 moves to the last row, so A2 would land past it and becomes #REF!.
  check(StructuralEdit::Move{RangeRef{{0, 0}, {1, 0}}, CellRef{kLastRow, 0}}, {{"A2", "#REF!"}, {"A1", "A1048576"}});
  // Moving whole rows shifts row references, while a column reference spanning those rows stays
  // put.
  check(StructuralEdit::Move{RangeRef{{0, 0}, {4, kLastCol}}, CellRef{10, 0}}, {{"2:3", "12:13"}, {"A:A", "A:A"}});
}

TEST(StructuralEdit, InsertAndDeleteCells) {
  // Cells in the block's columns B:C, from its top row down, move down by the block height of 2.
  // Cells outside those columns, and ranges reaching outside them such as A1:B5, are unchanged.
  check(StructuralEdit::InsertCells{RangeRef{{1, 1}, {2, 2}}, Axis::Rows},
        {{"B5", "B7"}, {"C3", "C5"}, {"D5", "D5"}, {"B1", "B1"}, {"B1:B5", "B1:B7"}, {"A1:B5", "A1:B5"}});
  check(StructuralEdit::DeleteCells{RangeRef{{1, 1}, {2, 1}}, Axis::Cols},
        {{"B2", "#REF!"}, {"C2", "B2"}, {"C5", "C5"}, {"C2:D3", "B2:C3"}});
}

TEST(StructuralEdit, MoveToSheetAndSheetMatching) {
  // References inside the moved block gain the Archive qualifier, and references qualified with
  // other sheets are left alone.
  StructuralEdit to_archive = StructuralEdit::MoveToSheet{"Archive", RangeRef{{0, 0}, {1, 1}}, CellRef{0, 0}};
  EXPECT_EQ(adjusted("A1+C3", to_archive), "Archive!A1+C3");
  EXPECT_EQ(adjusted("Sheet9!A1", to_archive), "Sheet9!A1");

  StructuralEdit ins = StructuralEdit::Insert{0, 1, Axis::Rows};
  EXPECT_EQ(adjusted("A1+h!A1+H:K!A1", ins, "H", "H"), "A2+h!A2+H:K!A1");
  EXPECT_EQ(adjusted("A1+h!A1", ins, "Other", "H"), "A1+h!A2");
  EXPECT_EQ(adjusted("A1+Other!A1", ins, "H", "Other"), "A1+Other!A2");
}

TEST(StructuralEdit, ReferenceAdjustKeepsFlagsInPlace) {
  // B$5:$A1 with one row inserted at the top: rows come out ordered, each flag stays on its corner.
  Reference r = Reference::area({4, 1, true, false}, {0, 0, false, true});
  auto out = r.adjust(StructuralEdit::Insert{0, 1, Axis::Rows});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->write_a1(), "B$2:$A6");
  EXPECT_FALSE(Reference::cell({4, 0}).adjust(StructuralEdit::Delete{4, 1, Axis::Rows}));
}

}  // namespace
}  // namespace tabryn
