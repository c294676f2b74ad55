// The dependency graph: registration by shape, dependents queries, compaction thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tabryn/calc/dep_graph.h"

namespace tabryn::calc {
namespace {

// Argument order is first row, first column, last row, last column, and the sheet defaults to 0,
// so every area here lies on the first sheet unless a fifth value is given.
Area area(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2, size_t sheet = 0) { return {r1, c1, r2, c2, sheet}; }
// The flag defaults to false, so unless a test passes true the registered formula is not volatile.
FormulaDeps deps(std::vector<Area> a, bool v = false) { return FormulaDeps{std::move(a), v}; }
// CellKey holds sheet, row, column in that order; this helper takes row and column first and the
// sheet last.
CellKey key(uint32_t r, uint32_t c, uint64_t s = 0) { return {s, r, c}; }

// Sorting makes comparisons independent of the order dependents_of appends in. It does not remove
// duplicates, so a key can appear twice when two of its areas cover the cell.
std::vector<CellKey> deps_of(const DepGraph& g, uint32_t r, uint32_t c) {
  std::vector<CellKey> out;
  g.dependents_of(0, r, c, out);
  std::sort(out.begin(), out.end());
  return out;
}

// The storage an area gets depends on its shape. Up to 64 columns gives one entry in each column's
// index. Wider areas and whole rows go to the rectangle index. A whole column gets that column's
// index.
TEST(RecalcGraph, StorageFollowsShape) {
  DepGraph g;
  g.insert(key(0, 100), deps({area(0, 0, 9, 63)}));             // 64 columns: one entry per column
  g.insert(key(0, 101), deps({area(0, 0, 9, 64)}));             // 65 columns: one rectangle
  g.insert(key(0, 102), deps({area(0, 70, kLastRow, 70)}));     // whole column
  g.insert(key(0, 103), deps({area(4, 0, 4, kLastCol)}));       // whole row
  g.finish();
  for (uint32_t c = 0; c < 64; ++c) ASSERT_NE(g.column_index(0, c), nullptr) << c;
  EXPECT_EQ(g.column_index(0, 64), nullptr);
  ASSERT_NE(g.column_index(0, 70), nullptr);
  // Column 70 holds only key(0,102). The 65-column area stops at column 64 and so never reaches
  // it.
  EXPECT_EQ(g.column_index(0, 70)->live_entries().size(), 1u);
  ASSERT_NE(g.rect_index(0), nullptr);
  // The two entries are the 65-column area of key(0,101) and the whole row 5 of key(0,103).
  EXPECT_EQ(g.rect_index(0)->live_entries().size(), 2u);
  // Row 5, column 63 lies inside 0..9 × 0..63 and also inside 0..9 × 0..64.
  EXPECT_EQ(deps_of(g, 5, 63), (std::vector<CellKey>{key(0, 100), key(0, 101)}));
  EXPECT_EQ(deps_of(g, 4, 200), (std::vector<CellKey>{key(0, 103)}));
  EXPECT_EQ(deps_of(g, 1'000'000, 70), (std::vector<CellKey>{key(0, 102)}));
  // Row 10 is one row below where both 10-row areas end.
  EXPECT_TRUE(deps_of(g, 10, 0).empty());
}

TEST(RecalcGraph, RepeatsAndReRegistration) {
  DepGraph g;
  g.insert(key(9, 0), deps({area(0, 0, 0, 0), area(0, 0, 0, 0)}));  // =A1+A1
  g.insert(key(9, 1), deps({area(0, 0, 0, 0), area(0, 0, 4, 0)}));  // =A1+SUM(A1:A5)
  g.finish();
  std::vector<CellKey> out;
  // Two identical areas count once. The two different areas of key(9,1) both cover A1, so that key
  // is reported twice.
  g.dependents_of(0, 0, 0, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), key(9, 0)), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), key(9, 1)), 2);
  EXPECT_EQ(g.dependents_sorted(key(0, 0)), (std::vector<CellKey>{key(9, 0), key(9, 1)}));

  // Fewer areas drop the others; the same areas change nothing.
  g.insert(key(9, 1), deps({area(2, 0, 2, 0)}));
  // Re-registering key(9,1) replaces its old areas instead of adding to them.
  g.finish();
  EXPECT_EQ(deps_of(g, 0, 0), (std::vector<CellKey>{key(9, 0)}));
  EXPECT_EQ(deps_of(g, 2, 0), (std::vector<CellKey>{key(9, 1)}));
  EXPECT_EQ(g.precedents_of(key(9, 1)), (std::vector<Area>{area(2, 0, 2, 0)}));
  EXPECT_TRUE(g.precedents_of(key(50, 50)).empty());

  g.remove(key(9, 0));
  // A1 has no dependents left because key(9,1) now refers only to A3.
  EXPECT_FALSE(g.has_cell_dependents(key(0, 0)));
  g.remove(key(40, 40));  // not registered: nothing changes
  EXPECT_EQ(g.formula_count(), 1u);
}

TEST(RecalcGraph, CompactionThresholds) {
  DepGraph g;
  // 41 formulas on column A, then 40 removed: rebuilt (40 > max(32, 20)).
  for (uint32_t i = 0; i < 41; ++i) g.insert(key(i, 5), deps({area(0, 0, i + 1, 0)}));
  g.finish();
  ASSERT_NE(g.column_index(0, 0), nullptr);
  // All 41 areas start in column A, so finish sorts all 41 into that one column index.
  EXPECT_EQ(g.column_index(0, 0)->sorted_size(), 41u);
  for (uint32_t i = 1; i < 41; ++i) g.remove(key(i, 5));
  // Removal only marks entries; the sorted part keeps its 41 entries until the next finish.
  EXPECT_EQ(g.column_index(0, 0)->removed_count(), 40u);
  g.finish();
  EXPECT_EQ(g.column_index(0, 0)->sorted_size(), 1u);
  EXPECT_EQ(g.column_index(0, 0)->removed_count(), 0u);

  // A removed and re-added entry is revived in place, not queued.
  g.remove(key(0, 5));
  EXPECT_EQ(g.column_index(0, 0)->removed_count(), 1u);
  g.insert(key(0, 5), deps({area(0, 0, 1, 0)}));
  // The key comes back in the same column, so its marked entry is reused. Nothing waits in
  // pending, and the removed count drops back to 0.
  EXPECT_EQ(g.column_index(0, 0)->pending_size(), 0u);
  EXPECT_EQ(g.column_index(0, 0)->removed_count(), 0u);

  // 32 additions wait; the 33rd makes the compaction rebuild.
  DepGraph h;
  for (uint32_t i = 0; i < 32; ++i) h.insert(key(i, 1), deps({area(0, 0, 3, 0)}));
  h.finish();
  // After finish the 32 additions still wait unsorted, so queries must look through both the
  // pending and the sorted parts.
  EXPECT_EQ(h.column_index(0, 0)->pending_size(), 32u);
  h.insert(key(32, 1), deps({area(0, 0, 3, 0)}));
  h.finish();
  EXPECT_EQ(h.column_index(0, 0)->pending_size(), 0u);
  EXPECT_EQ(h.column_index(0, 0)->sorted_size(), 33u);

  // Removing every formula of a column drops its index.
  for (uint32_t i = 0; i < 33; ++i) h.remove(key(i, 1));
  h.finish();
  // With no live entries left, the column has no index at all rather than an empty one.
  EXPECT_EQ(h.column_index(0, 0), nullptr);
}

// Queries between insert and finish answer as after finish, for cells and rectangles of every shape.
TEST(RecalcGraph, QueriesMatchABruteForce) {
  DepGraph g;
  std::vector<std::pair<CellKey, std::vector<Area>>> formulas;
  // A fixed seed gives the same formulas and probes on every run, so a failure can be reproduced.
  uint64_t seed = 12345;
  auto rnd = [&](uint32_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((seed >> 33) % n);
  };
  for (uint32_t i = 0; i < 400; ++i) {
    const uint32_t r = rnd(200), c = rnd(100);
    // h is 0 one time in four. w goes up to 119 one time in five, so some areas are wider than 64
    // columns and land in the rectangle index while the rest go to column indexes.
    const uint32_t h = rnd(4) == 0 ? 0 : rnd(50), w = rnd(5) == 0 ? rnd(120) : rnd(3);
    std::vector<Area> a = {area(r, c, r + h, c + w)};
    // The second area is given ends of 0,0. The two clamps below then make it a single cell, and
    // they leave the first area unchanged.
    if (rnd(2) == 0) a.push_back(area(rnd(200), rnd(100), 0, 0));
    a.back().row2 = std::max(a.back().row2, a.back().row1);
    a.back().col2 = std::max(a.back().col2, a.back().col1);
    formulas.push_back({key(1000 + i, 0, 0), a});
  }
  auto expect_matches = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int probe = 0; probe < 300; ++probe) {
      // Every third probe keeps its end equal to its start, which makes it a single-cell query.
      const RangeRef q{{rnd(220), rnd(130)}, {0, 0}};
      RangeRef rect = q;
      rect.end = {q.start.row + (probe % 3 == 0 ? 0 : rnd(80)), q.start.col + (probe % 3 == 0 ? 0 : rnd(80))};
      std::vector<CellKey> want;
      for (const auto& [k, areas] : formulas) {
        for (const Area& a : areas) {
          // Two areas overlap only when their row ranges and their column ranges both intersect.
          if (a.row1 <= rect.end.row && a.row2 >= rect.start.row && a.col1 <= rect.end.col && a.col2 >= rect.start.col) {
            want.push_back(k);
          }
        }
      }
      // A formula whose two areas both meet the probe is counted once, matching the unique sorted
      // result.
      sort_dedup(want);
      EXPECT_EQ(g.dependents_of_range_sorted(0, rect), want);
    }
  };
  for (const auto& [k, a] : formulas) g.insert(k, deps(a));
  // The probes run before finish, so areas that are still pending must already answer.
  expect_matches("before finish");
  g.finish();
  expect_matches("after finish");
  // Every third formula is removed, and kept mirrors that so the brute force drops the same
  // formulas.
  for (size_t i = 0; i < formulas.size(); i += 3) g.remove(formulas[i].first);
  std::vector<std::pair<CellKey, std::vector<Area>>> kept;
  for (size_t i = 0; i < formulas.size(); ++i) {
    if (i % 3 != 0) kept.push_back(formulas[i]);
  }
  formulas = kept;
  // Entries that are marked removed but not yet compacted must not be reported.
  expect_matches("after removals");
  g.finish();
  expect_matches("after removals and finish");
}

TEST(RecalcGraph, RectangleQueryAroundTheProbeLimit) {
  DepGraph g;
  // One single cell sits at the corner of the 64 × 64 square. The other sits just below the
  // square, in row 64.
  g.insert(key(500, 500), deps({area(63, 63, 63, 63)}));
  g.insert(key(500, 501), deps({area(64, 0, 64, 0)}));
  g.finish();
  // 64 x 64 = 4096 cells are probed one by one; 4097 and more scan the single-cell map.
  EXPECT_EQ(g.dependents_of_range_sorted(0, RangeRef{{0, 0}, {63, 63}}), (std::vector<CellKey>{key(500, 500)}));
  // Rows 0..64 by columns 0..63 make 4160 cells, which is past the limit. The scan must still find
  // both single cells.
  EXPECT_EQ(g.dependents_of_range_sorted(0, RangeRef{{0, 0}, {64, 63}}),
            (std::vector<CellKey>{key(500, 500), key(500, 501)}));
}

}  // namespace
}  // namespace tabryn::calc
