/*
 * Checks how a workbook picks the next free object id across its sheets. It also checks that a
 * workbook copy shares sheets and picture bytes until a sheet is written.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

template <class T>
T with_id(uint32_t id) {
  T t;
  t.id = id;
  return t;
}

Workbook two_sheets() {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Sheet2"));
  return wb;
}

TEST(ObjectIds, NextIdCountsEveryObjectKindButPivots) {
  Workbook wb = two_sheets();
  // With no objects the first id is 1; after ids 3 and 7 on different sheets, the next is one past
  // the largest.
  EXPECT_EQ(wb.next_object_id(), 1u);

  wb.sheet_mut(0)->tables.push_back(with_id<Table>(3));
  wb.sheet_mut(1)->charts.push_back(with_id<Chart>(7));
  EXPECT_EQ(wb.next_object_id(), 8u);

  // Pivot tables keep their own numbers.
  wb.sheet_mut(0)->pivots.push_back(with_id<PivotTable>(50));
  EXPECT_EQ(wb.next_object_id(), 8u);

  struct Case {
    const char* kind;
    void (*add)(Sheet&, uint32_t);
  } cases[] = {
      {"image", [](Sheet& s, uint32_t id) { s.images.push_back(with_id<Image>(id)); }},
      {"shape", [](Sheet& s, uint32_t id) { s.shapes.push_back(with_id<Shape>(id)); }},
      {"slicer", [](Sheet& s, uint32_t id) { s.slicers.push_back(with_id<Slicer>(id)); }},
      {"table", [](Sheet& s, uint32_t id) { s.tables.push_back(with_id<Table>(id)); }},
  };
  // Each kind added on sheet 1 at 20, 30, 40 and 50 moves the next id to one past it, so every
  // listed kind is counted.
  uint32_t id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.add(*wb.sheet_mut(1), id);
    EXPECT_EQ(wb.next_object_id(), id + 1);
    id += 10;
  }
}

TEST(ObjectIds, LargestIdDoesNotWrapToZero) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  // One past the largest id would overflow, so the expected answer is 3, the smallest id no object
  // uses, rather than a wrapped 0.
  s.charts.push_back(with_id<Chart>(std::numeric_limits<uint32_t>::max()));
  s.shapes.push_back(with_id<Shape>(1));
  s.shapes.push_back(with_id<Shape>(2));
  s.images.push_back(with_id<Image>(4));
  EXPECT_EQ(wb.next_object_id(), 3u);
}

// A workbook copy (an undo snapshot) shares each sheet and so every picture's bytes; writing to the
// copy's sheet copies the sheet record, whose images and cell pictures still share their bytes.
TEST(ObjectIds, WorkbookCopiesShareImageBytes) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.images.push_back(with_id<Image>(1));
  s.images[0].data = SharedBytes(std::vector<uint8_t>(4096, 7));
  s.set_cell_picture(0, 0, std::make_shared<const CellPicture>(CellPicture{SharedBytes(std::vector<uint8_t>(512, 9)), "image/png", ""}));

  Workbook snapshot = wb;
  // sheet_mut on a sheet shared with the snapshot returns a separate record, so the value set at
  // (5, 5) never reaches the snapshot.
  Sheet& written = *wb.sheet_mut(0);
  written.set_value(5, 5, Value::number(1));
  const Sheet& old = *snapshot.sheet(0);
  ASSERT_NE(&written, &old);
  EXPECT_TRUE(written.images[0].data.shares_with(old.images[0].data));
  EXPECT_EQ(written.cell_pictures.at({0, 0}).get(), old.cell_pictures.at({0, 0}).get());
  EXPECT_EQ(old.cells.get(5, 5), nullptr);
}

}  // namespace
}  // namespace tabryn
