/*
 * Tests how pictures held in cells work with the cell store. Placing a picture writes a
 * formula-less #VALUE! error cell that takes the position's style. Writing a value, taking a cell
 * or taking a range removes any picture at those positions. Sheet clones share the picture objects
 * until one side replaces its own, and the other side then keeps the old one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

// Each picture is 64 bytes all equal to tag, so a test can tell pictures apart by their first
// byte.
std::shared_ptr<const CellPicture> picture(uint8_t tag) {
  return std::make_shared<const CellPicture>(
      CellPicture{SharedBytes(std::vector<uint8_t>(64, tag)), "image/png", "p"});
}

// A placed picture shows as a plain #VALUE! error with no formula behind it.
bool holds_value_error(const Sheet& s, uint32_t r, uint32_t c) {
  const Cell* cell = s.cells.get(r, c);
  return cell && cell->value.is_error() && cell->value.as_error() == CellError::Value && !cell->formula;
}

// The style comes from the stored cell first, then the row, then the column.
TEST(CellPicture, PlacingTakesThePositionsStyle) {
  Sheet s = Sheet::make("S");
  s.cells.set(0, 0, Cell(Value::number(5), 3));
  s.rows[4].style = 4;
  s.cols[2].style = 9;

  s.set_cell_picture(0, 0, picture(1));
  ASSERT_TRUE(holds_value_error(s, 0, 0));
  // The cell at A1 already had style 3, so it keeps that style when the picture turns it into an
  // error cell.
  EXPECT_EQ(s.cells.get(0, 0)->style, 3u);

  s.set_cell_picture(4, 2, picture(2));  // empty cell: the row's style wins over the column's
  ASSERT_TRUE(holds_value_error(s, 4, 2));
  EXPECT_EQ(s.cells.get(4, 2)->style, 4u);

  s.set_cell_picture(7, 2, picture(3));  // column style
  EXPECT_EQ(s.cells.get(7, 2)->style, 9u);

  // A second picture at the same place replaces the first.
  auto second = picture(4);
  s.set_cell_picture(0, 0, second);
  // Pictures sit at (0,0), (4,2) and (7,2). Replacing the one at (0,0) adds nothing, so the count
  // stays at three.
  EXPECT_EQ(s.cell_pictures.size(), 3u);
  EXPECT_EQ(s.cell_pictures.at({0, 0}), second);
}

TEST(CellPicture, SetValueAndTakeCellRemoveThePicture) {
  Sheet s = Sheet::make("S");
  s.cells.set(1, 1, Cell(Value::number(1), 6));
  s.set_cell_picture(1, 1, picture(1));

  s.set_value(1, 1, Value::text("hello"));
  EXPECT_TRUE(s.cell_pictures.empty());
  ASSERT_NE(s.cells.get(1, 1), nullptr);
  EXPECT_EQ(s.cells.get(1, 1)->value.as_text(), "hello");
  // The new value keeps the style that the pictured cell had.
  EXPECT_EQ(s.cells.get(1, 1)->style, 6u);

  // An empty value with style 0 leaves nothing stored.
  s.set_value(9, 9, Value());
  EXPECT_EQ(s.cells.get(9, 9), nullptr);

  s.set_cell_picture(2, 2, picture(2));
  auto taken = s.take_cell(2, 2);
  ASSERT_TRUE(taken.has_value());
  // The taken cell is the picture's error cell, which is handed back before the position is
  // cleared.
  EXPECT_TRUE(taken->value.is_error());
  EXPECT_TRUE(s.cell_pictures.empty());
  EXPECT_EQ(s.cells.get(2, 2), nullptr);

  // A picture without a stored cell is still removed; nothing is returned.
  s.cell_pictures[{3, 3}] = picture(3);
  EXPECT_FALSE(s.take_cell(3, 3).has_value());
  EXPECT_TRUE(s.cell_pictures.empty());
}

TEST(CellPicture, TakeRangeRemovesPicturesInsideOnly) {
  Sheet s = Sheet::make("S");
  // Pictures at C3 (inside B2:C3), D3 and A2 (outside).
  s.set_cell_picture(2, 2, picture(1));
  s.set_cell_picture(2, 3, picture(2));
  s.set_cell_picture(1, 0, picture(3));
  s.cells.set(1, 1, Cell(Value::number(11)));  // B2
  s.cells.set(1, 2, Cell(Value::number(12)));  // C2
  s.cells.set(2, 1, Cell(Value::number(21)));  // B3

  auto taken = s.take_range(*RangeRef::parse("B2:C3"));
  std::vector<CellRef> where;
  for (const auto& t : taken) where.push_back({t.row, t.col});
  // Cells come back in row-major order, and the picture's error cell at C3 is among them.
  EXPECT_EQ(where, (std::vector<CellRef>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  EXPECT_EQ(s.cell_pictures.count({2, 2}), 0u);
  EXPECT_EQ(s.cell_pictures.count({2, 3}), 1u);
  EXPECT_EQ(s.cell_pictures.count({1, 0}), 1u);
  // The picture outside the range at D3 still has its error cell.
  EXPECT_TRUE(holds_value_error(s, 2, 3));

  // A range holding no cells and no pictures gives an empty result.
  EXPECT_TRUE(s.take_range(*RangeRef::parse("H8:J9")).empty());
}

TEST(CellPicture, SheetCopiesShareThePictures) {
  Sheet a = Sheet::make("S");
  a.set_cell_picture(0, 0, picture(1));
  Sheet b = a.clone();
  // The clone points at the same picture object rather than holding a copy of it.
  EXPECT_EQ(a.cell_pictures.at({0, 0}).get(), b.cell_pictures.at({0, 0}).get());

  auto other = picture(2);
  b.set_cell_picture(0, 0, other);
  EXPECT_EQ(b.cell_pictures.at({0, 0}), other);
  EXPECT_NE(a.cell_pictures.at({0, 0}), other);
  // The original still has the first picture, whose bytes are all 1.
  EXPECT_EQ(a.cell_pictures.at({0, 0})->data.bytes()[0], 1);
}

}  // namespace
}  // namespace tabryn
