// Drawing objects and hyperlinks through row and column insertions and deletions.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/structural_anchors.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

// Runs drawing anchors and hyperlinks through row and column insertions and deletions, and checks
// where each one lands. The anchor helper fills the fields these cases keep fixed, so each case
// varies only row, column, mode, height and dy. shift_anchor also receives a CornerCell alongside
// the anchor.
Anchor anchor(uint32_t row, uint32_t col, AnchorMode mode, float h = 100, float dy = 0) {
  return Anchor{{row, col}, 3, dy, 80, h, mode};
}

TEST(OpsAnchors, ShiftAnchor) {
  const Sheet sheet = Sheet::make("S");  // default 20 px rows, 64 px columns
  // These edits insert three rows at index 4, delete rows 3 to 5, and delete columns 1 and 2. The
  // last field marks the column edit.
  const AxisEdit insert_rows{true, 4, 3, false};
  const AxisEdit delete_rows{false, 3, 3, false};
  const AxisEdit delete_cols{false, 1, 2, true};
  struct Case {
    const char* what;
    Anchor in;
    CornerCell corner;
    AxisEdit edit;
    Anchor out;
  } cases[] = {
      {"below the insert moves down", anchor(10, 0, AnchorMode::MoveAndSize, 45), {1, 12, 0, 5}, insert_rows,
       Anchor{{13, 0}, 3, 0, 61, 45, AnchorMode::MoveAndSize}},
      {"spanning the insert grows", anchor(2, 0, AnchorMode::MoveAndSize, 125), {1, 8, 0, 5}, insert_rows,
       Anchor{{2, 0}, 3, 0, 61, 185, AnchorMode::MoveAndSize}},
      {"move-only in the deleted band", anchor(4, 0, AnchorMode::MoveOnly), {0, 0, 0, 0}, delete_rows,
       Anchor{{3, 0}, 3, 0, 80, 100, AnchorMode::MoveOnly}},
      {"corner deleted collapses onto the top row", anchor(1, 0, AnchorMode::MoveAndSize, 0, 2), {0, 4, 0, 12},
       delete_rows, Anchor{{1, 0}, 3, 2, 0, 10, AnchorMode::MoveAndSize}},
      {"absolute never moves", anchor(9, 9, AnchorMode::Absolute), {0, 0, 0, 0}, insert_rows,
       anchor(9, 9, AnchorMode::Absolute)},
      {"column change keeps rows", anchor(7, 5, AnchorMode::MoveOnly), {0, 0, 0, 0}, delete_cols,
       Anchor{{7, 3}, 3, 0, 80, 100, AnchorMode::MoveOnly}},
  };
  // MoveAndSize results take their size from the corner cell: 125 px spanning the three inserted
  // 20 px rows becomes 185. A drawing below the insert only moves, from row 10 to 13. A MoveOnly
  // anchor inside a deleted band lands on the band's first row, 4 to 3. Column 5 becomes 3 once
  // two earlier columns go.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Anchor got = sheet::shift_anchor(sheet, c.in, c.corner, c.edit);
    EXPECT_EQ(got, c.out);
  }
}

TEST(OpsAnchors, CornerCollapseWithOffsetBelowDy) {
  const Sheet sheet = Sheet::make("S");
  // Corner y offset 12 with dy 2: height 10. With the corner's offset below dy the height is 0.
  const AxisEdit del{false, 3, 3, false};
  Anchor a{{1, 0}, 0, 2, 10, 90, AnchorMode::MoveAndSize};
  EXPECT_FLOAT_EQ(sheet::shift_anchor(sheet, a, CornerCell{0, 4, 0, 12}, del).height, 10);
  // A dy of 15 is past the corner's 12 px offset, so the height is clamped to zero rather than
  // going negative.
  a.dy = 15;
  EXPECT_FLOAT_EQ(sheet::shift_anchor(sheet, a, CornerCell{0, 4, 0, 12}, del).height, 0);
}

TEST(OpsAnchors, HyperlinksFollowOrVanish) {
  std::map<CellRef, Hyperlink> links;
  links[{1, 0}] = Hyperlink{"https://a.example", std::nullopt, true};
  links[{3, 0}] = Hyperlink{"Sheet2!A1", std::nullopt, false};
  links[{6, 2}] = Hyperlink{"https://c.example", std::string("tip"), true};
  // Deleting rows 2 and 3 drops the link at row 3 and moves the one at row 6 up to row 4. Row 1
  // lies above the band and stays.
  const StructuralEdit del{StructuralEdit::Delete{2, 2, Axis::Rows}};
  auto moved = sheet::move_hyperlinks(links, del);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved.begin()->first, (CellRef{1, 0}));
  EXPECT_EQ(std::next(moved.begin())->first, (CellRef{4, 2}));
  EXPECT_EQ(std::next(moved.begin())->second.tooltip, "tip");
  EXPECT_FALSE(sheet::move_hyperlink({{3, 0}, links[{3, 0}]}, del).has_value());
}

}  // namespace
}  // namespace tabryn
