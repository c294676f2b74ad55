// Current region, data edge, merged-area growth and range lists.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

CellRef at(const char* a1) { return *CellRef::parse(a1); }
RangeRef rng(const char* a1) { return *RangeRef::parse(a1); }

// A sheet with a number in each listed cell.
Sheet filled(std::initializer_list<const char*> cells) {
  Sheet s = Sheet::make("S");
  // Each argument may be a single cell or a range, and every cell inside it gets the number 1.
  for (const char* a1 : cells) {
    const RangeRef r = rng(a1);
    for (uint32_t row = r.start.row; row <= r.end.row; ++row) {
      for (uint32_t col = r.start.col; col <= r.end.col; ++col) s.set_cell(row, col, Cell(Value::number(1)));
    }
  }
  return s;
}

std::string region(const Sheet& s, const char* a1) {
  const CellRef c = at(a1);
  return current_region(s, c.row, c.col).fmt_a1();
}

std::string jump(const Sheet& s, const char* from, int dr, int dc) {
  const CellRef c = at(from);
  // dr and dc give the direction of travel. The result is the cell where the jump stops.
  auto [r, col] = data_edge(s, c.row, c.col, dr, dc);
  return CellRef{r, col}.fmt_a1();
}

TEST(CurrentRegion, GrowsOverNeighboursAndCorners) {
  const Sheet corner = filled({"A1:B3", "C4"});
  const Sheet gap = filled({"A1", "A3"});
  struct Case {
    const Sheet* sheet;
    const char* start;
    const char* expected;
  } cases[] = {
      {&corner, "A1", "A1:C4"}, {&gap, "A1", "A1"}, {&gap, "A2", "A1:A3"}, {&corner, "E10", "E10"},
  };
  // Regions grow over diagonal neighbours too: C4 touches B3 only at a corner yet joins A1:C4.
  // Starting on an empty cell counts its neighbours, so A2 between A1 and A3 gives A1:A3. A lone
  // empty cell gives itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(region(*c.sheet, c.start), c.expected);
  }
  // A formula whose value is Empty counts for the region but not for a jump.
  Sheet f = Sheet::make("S");
  // The formula holds an Empty cached value.
  f.set_cell(0, 0, Cell(Value(), FormulaRef(Formula("B1")), 0));
  EXPECT_EQ(region(f, "A2"), "A1:A2");
  EXPECT_EQ(jump(f, "A2", -1, 0), "A1");
  // Spilled values count for both.
  Sheet sp = filled({"A1"});
  sp.spill_values[at("A2")] = Value::number(2);
  sp.spill_values[at("A3")] = Value::number(3);
  // Registering A1:A3 as A1's spill range puts A2 and A3 inside the used range.
  sp.spill_ranges[at("A1")] = rng("A1:A3");
  EXPECT_EQ(region(sp, "A1"), "A1:A3");
  EXPECT_EQ(jump(sp, "A1", 1, 0), "A3");
}

TEST(DataEdge, RunsSearchesAndSheetEdges) {
  const Sheet col = filled({"A1:A5"});
  const Sheet with_gap = filled({"A1:A5", "A8"});
  const Sheet holed = filled({"A1:A3", "A5"});
  const Sheet row = filled({"A1:D1"});
  const Sheet empty = Sheet::make("S");
  struct Case {
    const Sheet* sheet;
    const char* from;
    int dr, dc;
    const char* expected;
  } cases[] = {
      {&col, "A1", 1, 0, "A5"},       {&col, "A5", 1, 0, "A1048576"}, {&holed, "A3", 1, 0, "A5"},
      {&col, "A1", -1, 0, "A1"},      {&with_gap, "A5", 1, 0, "A8"},  {&row, "A1", 0, 1, "D1"},
      {&empty, "A1", 0, 1, "XFD1"},   {&empty, "C3", 0, 0, "C3"},     {&col, "A5", -1, 0, "A1"},
      {&empty, "B2", 1, 1, "XFD1048576"},
  };
  // From inside a run the jump stops at the run's end, and from its last cell it goes to the next
  // filled cell or the sheet edge. From the top row upwards it stays put. A zero direction stays
  // put, and a diagonal on an empty sheet reaches the bottom-right corner XFD1048576.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.dr) + "," + std::to_string(c.dc));
    EXPECT_EQ(jump(*c.sheet, c.from, c.dr, c.dc), c.expected);
  }
  // The search never walks beyond the used range: a value that only the spill map holds (outside
  // every spill range, so outside the used range) is never reached on the way to the edge.
  Sheet lone = Sheet::make("S");
  lone.spill_values[at("M1")] = Value::number(1);
  EXPECT_EQ(jump(lone, "A1", 0, 1), "XFD1");
  Sheet beyond = filled({"A1:A5"});
  beyond.spill_values[at("Z1")] = Value::number(1);
  EXPECT_EQ(jump(beyond, "A1", 0, 1), "XFD1");
}

TEST(ExpandToMerges, GrowsUntilStableInEitherOrder) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    Sheet s = Sheet::make("S");
    s.merges = {rng("B2:B3"), rng("C3:D3")};
    if (swapped) std::swap(s.merges[0], s.merges[1]);
    std::vector<RangeRef> ranges = {rng("B2:C2"), rng("F6")};
    // B2:C2 overlaps B2:B3 and grows to B2:C3, which then overlaps C3:D3 and grows to B2:D3.
    // Repeating until nothing changes makes the merge order irrelevant. F6 touches no merge.
    expand_to_merges(ranges, s);
    EXPECT_EQ(join_a1(ranges), "B2:D3,F6");
  }
  Sheet touching = Sheet::make("S");
  touching.merges = {rng("C1:D1")};
  std::vector<RangeRef> r = {rng("A1:B1")};
  // C1:D1 only borders A1:B1 and does not overlap it, so the range does not grow.
  expand_to_merges(r, touching);
  EXPECT_EQ(join_a1(r), "A1:B1");
}

TEST(JoinA1, ListsRangesInOrder) {
  const RangeRef two[] = {rng("A1:B2"), rng("D4")};
  EXPECT_EQ(join_a1(two), "A1:B2,D4");
  const RangeRef whole[] = {{{0, 0}, {kLastRow, kLastCol}}, rng("A:C"), rng("1:3")};
  // A range covering the whole sheet prints with explicit corners. Whole-column and whole-row
  // ranges print in the short A:C and 1:3 forms.
  EXPECT_EQ(join_a1(whole), "A1:XFD1048576,A:C,1:3");
  EXPECT_EQ(join_a1({}), "");
}

}  // namespace
}  // namespace tabryn
