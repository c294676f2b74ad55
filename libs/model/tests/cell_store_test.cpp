/*
 * Tests CellStore, which keeps cells in bands of 64 rows. Each band holds sorted rows of sorted,
 * non-empty cells, and copies of a store share bands until one side writes. The tests cover band
 * creation and pruning, bounds, sharing across copies, content diffs, restyling, shifts,
 * deletions, range walks, whole-row writes and row rearrangement. A randomised run checks every
 * operation against a plain std::map, and the same checks confirm that an earlier copy is never
 * disturbed.
 */
#include "tabryn/model/cell_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tabryn/model/formula_cell.h"

namespace tabryn {
namespace {

Cell num(double x, uint32_t style = 0) { return Cell(Value::number(x), style); }

// Every structural promise of the store: sorted, non-empty rows and bands, rows inside their band's
// span, and `len` equal to the number of entries.
void expect_invariants(const CellStore& s) {
  size_t count = 0;
  for (size_t i = 0; i < s.bands().size(); ++i) {
    const BandEntry& e = s.bands()[i];
    if (i > 0) {
      ASSERT_LT(s.bands()[i - 1].number, e.number);
    }
    ASSERT_TRUE(e.band);
    ASSERT_FALSE(e.band->rows.empty());
    for (size_t r = 0; r < e.band->rows.size(); ++r) {
      const BandRow& row = e.band->rows[r];
      // A row's band is its row number shifted right by kBandShift. With the 64-row bands shown in
      // the first test, row 130 falls in band 2.
      ASSERT_EQ(row.row >> kBandShift, e.number);
      if (r > 0) {
        ASSERT_LT(e.band->rows[r - 1].row, row.row);
      }
      ASSERT_FALSE(row.cells.empty());
      for (size_t c = 0; c < row.cells.size(); ++c) {
        if (c > 0) {
          ASSERT_LT(row.cells[c - 1].col, row.cells[c].col);
        }
        // Style-only cells are stored, so is_empty must be false for them and true only for a cell
        // with nothing in it.
        ASSERT_FALSE(row.cells[c].is_empty());
        ++count;
      }
    }
  }
  // The length counts every stored cell, style-only ones included.
  ASSERT_EQ(count, s.len());
}

TEST(CellStore, BandsAreCreatedAndPrunedPerSixtyFourRows) {
  CellStore s;
  s.set(0, 0, num(1));
  EXPECT_EQ(s.bands().size(), 1u);
  // Row 63 is the last row of band 0.
  s.set(63, 5, num(2));
  EXPECT_EQ(s.bands().size(), 1u);
  // Row 64 opens band 1.
  s.set(64, 0, num(3));
  EXPECT_EQ(s.bands().size(), 2u);
  EXPECT_EQ(s.len(), 3u);

  // An empty cell at a stored position removes it; at an empty position it creates nothing.
  s.set(63, 5, Cell());
  EXPECT_EQ(s.len(), 2u);
  // Row 500 would belong to band 7, but writing an empty cell there creates no band.
  s.set(500, 1, Cell());
  EXPECT_EQ(s.bands().size(), 2u);

  // A style-only cell is stored but not occupied.
  s.set(2, 2, Cell(Value(), 3));
  ASSERT_NE(s.get(2, 2), nullptr);
  EXPECT_EQ(s.get(2, 2)->style, 3u);
  EXPECT_FALSE(s.is_occupied(2, 2));
  EXPECT_TRUE(s.is_occupied(0, 0));

  // Removing the last cell of row 70 drops the row and, being the band's only row, band 1.
  s.set(70, 4, num(4));
  // Removing (64, 0) leaves row 70 as band 1's only row.
  s.remove(64, 0);
  ASSERT_TRUE(s.remove(70, 4).has_value());
  EXPECT_EQ(s.band(1), nullptr);
  // A second remove of the same position finds nothing.
  EXPECT_FALSE(s.remove(70, 4).has_value());
  expect_invariants(s);
}

TEST(CellStore, BoundsWalkRowsAndColumns) {
  CellStore s;
  EXPECT_FALSE(s.bounds().has_value());
  s.set(5, 2, num(1));
  s.set(200, 0, num(2));
  auto b = s.bounds();
  ASSERT_TRUE(b);
  // Rows and columns are bounded independently. The cells at (5, 2) and (200, 0) give rows 5 to
  // 200 and columns 0 to 2, a box that covers positions with no stored cell.
  EXPECT_EQ(*b, (RangeRef{{5, 0}, {200, 2}}));
}

TEST(CellStore, CopySharesBandsUntilWritten) {
  CellStore a;
  a.set(1, 1, num(1));
  a.set(100, 1, num(2));
  CellStore b = a;
  b.set(10, 3, num(9));
  // Writing into band 0 through b copies only that band. Band 1 stays shared.
  EXPECT_NE(a.band(0)->get(), b.band(0)->get());
  EXPECT_EQ(a.band(1)->get(), b.band(1)->get());
  EXPECT_EQ(a.get(10, 3), nullptr);
  // The diff lists exactly the positions whose content differs between the two stores.
  EXPECT_EQ(CellStore::diff(a, b), (std::vector<CellRef>{{10, 3}}));

  // Absent cells are neither removed nor copied.
  CellStore c = a;
  EXPECT_FALSE(c.remove(2, 2).has_value());
  EXPECT_EQ(c.get_mut(2, 2), nullptr);
  c.set(3, 3, Cell());
  // Removing an absent cell, asking get_mut for it, or writing an empty cell where none is stored
  // all leave band 0 shared.
  EXPECT_EQ(a.band(0)->get(), c.band(0)->get());
  EXPECT_TRUE(CellStore::diff(a, c).empty());
}

TEST(CellStore, RestyleCopiesOnlyChangedBandsAndDropsEmptiedCells) {
  CellStore a;
  a.set(1, 1, num(1, 2));
  a.set(1, 5, Cell(Value(), 2));    // style only, outside the columns restyled below
  a.set(70, 1, Cell(Value(), 3));   // style only, becomes empty
  a.set(200, 1, num(4, 7));         // already has the result
  CellStore b = a;
  // The mapping turns style 2 into 5 and style 3 into 0, and leaves every other style alone. Only
  // columns 0 to 2 of rows 0 to 300 are restyled.
  b.restyle_in(RangeRef{{0, 0}, {300, 2}}, [](uint32_t s) { return s == 2 ? 5u : s == 3 ? 0u : s; });
  expect_invariants(b);
  EXPECT_EQ(b.get(1, 1)->style, 5u);
  EXPECT_EQ(b.get(1, 5)->style, 2u);
  // The cell at (70, 1) was style-only and now has style 0, so it is empty and dropped. Band 1
  // goes with it.
  EXPECT_EQ(b.get(70, 1), nullptr);
  EXPECT_EQ(b.band(1), nullptr);
  // Band 3 holds rows 192 to 255, including row 200, whose style 7 maps to itself. It stays shared
  // with a because nothing in it changed.
  EXPECT_EQ(a.band(3)->get(), b.band(3)->get());
  EXPECT_EQ(b.len(), 3u);
  EXPECT_EQ(a.get(1, 1)->style, 2u);
  EXPECT_EQ(a.len(), 4u);
}

TEST(CellStore, ShiftsReleaseCellsLeavingTheSheet) {
  CellStore s;
  s.set(0, 16378, num(1));
  s.set(0, 16380, num(2));
  // The cell at column 16380, moved five columns right, would land past the last column, so it is
  // released. The one at 16378 lies left of the shift start and stays.
  s.shift_cols_right(16380, 5);
  EXPECT_NE(s.get(0, 16378), nullptr);
  EXPECT_EQ(s.len(), 1u);

  CellStore r;
  r.set(10, 0, num(10));
  r.set(11, 0, num(11));
  // Every row from 10 down moves one row, which leaves row 10 empty.
  r.shift_rows_down(10, 1);
  EXPECT_EQ(r.get(10, 0), nullptr);
  EXPECT_EQ(r.get(11, 0)->value.as_number(), 10);
  EXPECT_EQ(r.get(12, 0)->value.as_number(), 11);
  expect_invariants(r);
}

TEST(CellStore, DiffComparesContent) {
  struct Case {
    const char* what;
    Cell a;
    Cell b;
    bool differ;
  };
  // The cases show that numbers are compared with ==, so signed zeros are equal and NaN differs
  // even from itself. Texts are compared byte by byte and so by case, and formulas by their text.
  Value nan = Value::number(std::nan(""));
  Case cases[] = {
      {"equal numbers", num(1), num(1), false},
      {"signed zeros are equal", num(0.0), num(-0.0), false},
      {"NaN equals nothing", Cell(nan), Cell(nan), true},
      {"style", num(1, 1), num(1, 2), true},
      {"texts by bytes", Cell(Value::text("a")), Cell(Value::text("a")), false},
      {"text case", Cell(Value::text("a")), Cell(Value::text("A")), true},
      {"kind", num(1), Cell(Value::boolean(true)), true},
      {"formula texts", Cell(Value(), FormulaRef(Formula("A1")), 0),
       Cell(Value(), FormulaRef(Formula("A1")), 0), false},
      {"formula vs none", Cell(Value::number(1), FormulaRef(Formula("A1")), 0), num(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellStore a, b;
    a.set(3, 3, c.a);
    b.set(3, 3, c.b);
    EXPECT_EQ(CellStore::diff(a, b).size(), c.differ ? 1u : 0u);
  }
}

TEST(CellStore, RangeWalks) {
  CellStore s;
  for (uint32_t r = 60; r < 70; ++r)
    for (uint32_t c = 0; c < 6; ++c) s.set(r, c, num(r * 100 + c));
  std::vector<CellRef> seen;
  for (CellEntry e : s.iter_range({{62, 2}, {66, 3}})) {
    EXPECT_EQ(e.cell.value.as_number(), e.row * 100 + e.col);
    seen.push_back({e.row, e.col});
  }
  // Rows 62 to 66 by columns 2 to 3 give 10 cells. seen[2] being (63, 2) shows the walk is
  // row-major.
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.front(), (CellRef{62, 2}));
  EXPECT_EQ(seen[2], (CellRef{63, 2}));
  EXPECT_EQ(seen.back(), (CellRef{66, 3}));
  // Columns 4 to 100 of row 65 hold only columns 4 and 5.
  auto row = s.row_range(65, 4, 100);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0].col, 4u);
  EXPECT_TRUE(s.row_range(71, 0, 10).empty());
  // A reversed range yields nothing.
  EXPECT_EQ(s.iter_range({{66, 3}, {62, 2}}).begin(), s.iter_range({{66, 3}, {62, 2}}).end());
}

// ---- randomised comparison with a plain ordered map ----

struct Ref {
  double value;
  uint32_t style;
};
using RefMap = std::map<CellRef, Ref>;

class Random {
 public:
  explicit Random(uint32_t seed) : g_(seed) {}
  // The result lies between 0 and n - 1, so n must be at least 1.
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(g_); }
  // Rows cluster in the first few bands and at the bottom edge of the sheet.
  uint32_t row() { return below(8) == 0 ? kLastRow - below(70) : below(300); }
  // One column in eight lies within six columns of the last one, so shifts often push cells off
  // the sheet.
  uint32_t col() { return below(8) == 0 ? kLastCol - below(6) : below(24); }

 private:
  std::mt19937 g_;
};

// This is the reference model of a shift. Entries inside the rectangle move count places along the
// axis, and any pushed past the last row or column are dropped. Every call passes a rectangle that
// reaches the last row or column on the moving axis, so a moved entry never lands on an entry left
// in place.
void move_ref(RefMap& m, bool by_row, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1,
              uint32_t count) {
  RefMap out;
  for (auto& [k, v] : m) {
    bool inside = k.row >= r0 && k.row <= r1 && k.col >= c0 && k.col <= c1;
    if (!inside) {
      out[k] = v;
      continue;
    }
    uint64_t to = (by_row ? uint64_t(k.row) : uint64_t(k.col)) + count;
    if (to > (by_row ? kLastRow : kLastCol)) continue;
    CellRef nk = by_row ? CellRef{uint32_t(to), k.col} : CellRef{k.row, uint32_t(to)};
    out[nk] = v;
  }
  m = std::move(out);
}

// Deletion in the reference map: inside the other axis's band lo..hi, entries at at..at + count - 1
// go and later ones move back by count.
void delete_ref(RefMap& m, bool by_row, uint32_t lo, uint32_t hi, uint32_t at, uint32_t count) {
  RefMap out;
  for (auto& [k, v] : m) {
    const uint32_t other = by_row ? k.col : k.row;
    const uint32_t x = by_row ? k.row : k.col;
    if (other < lo || other > hi || x < at) {
      out[k] = v;
      continue;
    }
    // The sum is taken in 64 bits so at + count can't wrap. With at 10 and count 3, rows 10 to 12
    // go and row 13 becomes row 10.
    if (uint64_t(x) < uint64_t(at) + count) continue;
    const uint32_t to = x - count;
    out[by_row ? CellRef{to, k.col} : CellRef{k.row, to}] = v;
  }
  m = std::move(out);
}

// This relies on iter() yielding cells in the same order as the map's CellRef keys.
void expect_same(const CellStore& s, const RefMap& m) {
  expect_invariants(s);
  ASSERT_EQ(s.len(), m.size());
  auto it = m.begin();
  for (CellEntry e : s.iter()) {
    ASSERT_NE(it, m.end());
    ASSERT_EQ((CellRef{e.row, e.col}), it->first);
    ASSERT_EQ(e.cell.value.as_number(), it->second.value);
    ASSERT_EQ(e.cell.style, it->second.style);
    ++it;
  }
  ASSERT_EQ(it, m.end());
}

// The result is sorted and lists positions whose value or style differs, plus positions present in
// only one map.
std::vector<CellRef> ref_diff(const RefMap& a, const RefMap& b) {
  std::vector<CellRef> out;
  for (auto& [k, v] : a) {
    auto f = b.find(k);
    if (f == b.end() || f->second.value != v.value || f->second.style != v.style) out.push_back(k);
  }
  for (auto& [k, v] : b)
    if (!a.count(k)) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CellStore, RandomisedAgainstReferenceMap) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    Random rnd(seed);
    CellStore s;
    RefMap m;
    CellStore snap;
    RefMap snap_ref;
    for (int step = 0; step < 1500; ++step) {
      // Ops 0 to 54 set a cell, 55 to 69 remove one and 70 to 74 restyle through get_mut. Ops 75
      // to 79 take a range, 80 to 95 run the four kinds of shift, 96 to 99 compare with the
      // snapshot, and 100 to 102 delete.
      uint32_t op = rnd.below(103);
      if (op < 55) {
        uint32_t r = rnd.row(), c = rnd.col();
        // One write in ten stores an empty cell, which must act as an erase.
        if (rnd.below(10) == 0) {
          s.set(r, c, Cell());
          m.erase({r, c});
        } else {
          double v = rnd.below(1000);
          // Written styles are only 0 to 2, so style 7 can come only from the get_mut branch.
          uint32_t st = rnd.below(3);
          s.set(r, c, num(v, st));
          m[{r, c}] = {v, st};
        }
      } else if (op < 70) {
        uint32_t r = rnd.row(), c = rnd.col();
        auto got = s.remove(r, c);
        auto f = m.find({r, c});
        ASSERT_EQ(got.has_value(), f != m.end());
        if (got) {
          ASSERT_EQ(got->value.as_number(), f->second.value);
          m.erase(f);
        }
      } else if (op < 75) {
        uint32_t r = rnd.row(), c = rnd.col();
        if (Cell* cell = s.get_mut(r, c)) {
          cell->style = 7;
          m.at({r, c}).style = 7;
        } else {
          ASSERT_FALSE(m.count({r, c}));
        }
      } else if (op < 80) {
        uint32_t ra = rnd.row(), rb = rnd.row(), ca = rnd.col(), cb = rnd.col();
        RangeRef rr{{std::min(ra, rb), std::min(ca, cb)}, {std::max(ra, rb), std::max(ca, cb)}};
        std::vector<CellRef> walked;
        for (CellEntry e : s.iter_range(rr)) walked.push_back({e.row, e.col});
        // The range is walked before it is taken, so the two results can be compared for count,
        // and the taken cells' order is checked against the map's.
        std::vector<TakenCell> taken = s.take_range(rr);
        ASSERT_EQ(walked.size(), taken.size());
        std::vector<CellRef> want;
        for (auto it = m.begin(); it != m.end();) {
          if (rr.contains(it->first)) {
            want.push_back(it->first);
            it = m.erase(it);
          } else {
            ++it;
          }
        }
        ASSERT_EQ(taken.size(), want.size());
        for (size_t i = 0; i < taken.size(); ++i) ASSERT_EQ((CellRef{taken[i].row, taken[i].col}), want[i]);
      } else if (op < 84) {
        uint32_t first = rnd.col(), count = rnd.below(4);
        s.shift_cols_right(first, count);
        // A whole-sheet-high rectangle from column first to the last column stands for a full
        // column shift.
        move_ref(m, false, 0, kLastRow, first, kLastCol, count);
      } else if (op < 88) {
        uint32_t first = rnd.row(), count = rnd.below(70);
        s.shift_rows_down(first, count);
        move_ref(m, true, first, kLastRow, 0, kLastCol, count);
      } else if (op < 92) {
        uint32_t ra = rnd.row(), rb = rnd.row(), first = rnd.col(), count = rnd.below(4);
        // The store gets the two rows unsorted while the reference gets them sorted, so the store
        // must accept either order. The same holds for the other partial shifts and deletions.
        s.shift_right_in_rows(ra, rb, first, count);
        move_ref(m, false, std::min(ra, rb), std::max(ra, rb), first, kLastCol, count);
      } else if (op < 96) {
        uint32_t ca = rnd.col(), cb = rnd.col(), first = rnd.row(), count = rnd.below(70);
        s.shift_down_in_cols(ca, cb, first, count);
        move_ref(m, true, first, kLastRow, std::min(ca, cb), std::max(ca, cb), count);
      } else if (op == 100) {
        uint32_t at = rnd.row(), count = rnd.below(70);
        s.delete_rows(at, count);
        // A whole-width band of columns stands for deleting full rows.
        delete_ref(m, true, 0, kLastCol, at, count);
      } else if (op == 101) {
        uint32_t ra = rnd.row(), rb = rnd.row(), at = rnd.col(), count = rnd.below(4);
        s.delete_cols_in_rows(ra, rb, at, count);
        delete_ref(m, false, std::min(ra, rb), std::max(ra, rb), at, count);
      } else if (op == 102) {
        uint32_t ca = rnd.col(), cb = rnd.col(), at = rnd.row(), count = rnd.below(70);
        s.delete_rows_in_cols(ca, cb, at, count);
        delete_ref(m, true, std::min(ca, cb), std::max(ca, cb), at, count);
      } else {
        // Compare with an earlier copy, then keep this state as the new copy.
        std::vector<CellRef> d = CellStore::diff(snap, s);
        // Sorting first means the diff's own order is not checked, only which positions it lists.
        std::sort(d.begin(), d.end());
        ASSERT_EQ(d, ref_diff(snap_ref, m));
        // The new snapshot shares bands with s, and the final check shows that later writes to s
        // never changed it.
        snap = s;
        snap_ref = m;
      }
      // Every 50 steps the full contents are compared, not just the diffs.
      if (step % 50 == 0) expect_same(s, m);
      // A fatal failure inside a helper returns only from that helper, so the test checks for one
      // here and stops.
      if (::testing::Test::HasFatalFailure()) return;
    }
    expect_same(s, m);
    // The copy taken along the way was never disturbed by the writes to its source.
    expect_same(snap, snap_ref);
  }
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

// A whole row lands like cell-by-cell writes: between stored rows, into a row that already holds
// cells (merged by column, replacing one), and in a copy without touching the original's band.
TEST(CellStore, SetRowMatchesCellWrites) {
  CellStore s;
  s.set(3, 0, num(1));
  s.set(5, 4, num(2));
  CellStore before = s;
  std::vector<CellSlot> fresh = {CellSlot(1, num(10)), CellSlot(7, num(11))};
  // Row 4 held no cells and lies between stored rows 3 and 5.
  s.set_row(4, fresh);
  std::vector<CellSlot> merged = {CellSlot(2, num(20)), CellSlot(4, num(21))};
  // Row 5 had only column 4. Column 4 is replaced with 21 and column 2 is added, giving 1 + 2 + 2
  // = 5 cells in all.
  s.set_row(5, merged);
  EXPECT_EQ(s.len(), 5u);
  std::vector<std::tuple<uint32_t, uint32_t, double>> got;
  for (const CellEntry& e : s.iter()) got.emplace_back(e.row, e.col, e.cell.value.as_number());
  const std::vector<std::tuple<uint32_t, uint32_t, double>> want = {
      {3, 0, 1}, {4, 1, 10}, {4, 7, 11}, {5, 2, 20}, {5, 4, 21}};
  EXPECT_EQ(got, want);
  // The earlier copy still has its two cells and the old value at (5, 4).
  EXPECT_EQ(before.len(), 2u);
  EXPECT_EQ(before.get(5, 4)->value.as_number(), 2);
}


// The store's content as (row, col, number, formula text, style), row-major.
using Content = std::vector<std::tuple<uint32_t, uint32_t, double, std::string, uint32_t>>;

// Values that are not numbers are shown as -1, so style-only cells are told apart by their formula
// and style.
Content content_of(const CellStore& s) {
  Content out;
  for (const CellEntry& e : s.iter()) {
    out.emplace_back(e.row, e.col, e.cell.value.is_number() ? e.cell.value.as_number() : -1.0,
                     e.cell.formula ? e.cell.formula->text : std::string(), e.cell.style);
  }
  return out;
}

TEST(CellStore, RearrangeRowsMatchesCellByCellMoves) {
  // Rows 60..140 (three bands) of columns 0..6; every third cell a formula, every fifth style-only,
  // some positions left empty, and rows 70 and 130 empty throughout.
  auto fill = [](CellStore& s) {
    for (uint32_t r = 60; r <= 140; ++r) {
      if (r == 70 || r == 130) continue;
      for (uint32_t c = 0; c <= 6; ++c) {
        // For example, r = 60 gives k = 420 at column 0, which is divisible by 5 and so
        // style-only. Column 1 gives 421, which leaves remainder 1 by 4 and so is skipped. Column
        // 2 gives 422, a number cell with value 422 and style 0.
        const uint32_t k = r * 7 + c;
        if (k % 4 == 1) continue;
        if (k % 5 == 0) {
          s.set(r, c, Cell(Value(), 3));
        } else if (k % 3 == 0) {
          s.set(r, c, Cell(Value::number(k), FormulaRef(Formula("A" + std::to_string(r + 1))), 1));
        } else {
          s.set(r, c, num(k, c % 2));
        }
      }
    }
  };
  struct Case {
    const char* name;
    RangeRef range;
    std::vector<uint32_t> from;  // empty: reversed rows of the range
    bool reversed;
  };
  const Case cases[] = {
      {"whole rows reversed across bands", {{62, 0}, {138, 6}}, {}, true},
      {"columns in the middle only", {{62, 2}, {138, 4}}, {}, true},
      {"span wider than the stored columns", {{60, 1}, {140, 900}}, {}, true},
      {"a few rows inside one band", {{64, 0}, {67, 6}}, {2, 0, 3, 1}, false},
      {"rows into and out of empty rows", {{68, 0}, {72, 3}}, {2, 3, 4, 0, 1}, false},
      {"rows kept up front, the rest cleared", {{61, 0}, {139, 6}}, {0, 5, 9, 70, 77}, false},
      {"nothing kept clears the span", {{80, 3}, {100, 5}}, std::vector<uint32_t>(), false},
      {"range past the stored rows", {{120, 0}, {300, 6}}, {180, 1, 2, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> from = c.from;
    // n is the number of rows in the range, and from[k] is the offset of the source row that lands
    // on row start + k.
    const uint32_t n = c.range.end.row - c.range.start.row + 1;
    if (c.reversed) {
      // The reversed order is from[k] = n - 1 - k, so the first row takes the last.
      for (uint32_t k = 0; k < n; ++k) from.push_back(n - 1 - k);
    }
    CellStore original;
    fill(original);
    const Content before = content_of(original);
    // The reference: every cell of the span taken out, then written to its new row.
    CellStore want = original;
    std::vector<TakenCell> taken = want.take_range(c.range);
    // dest maps each source offset to its new row. UINT32_MAX marks a source row that is not kept,
    // whose cells are dropped. In "a few rows inside one band", order {2, 0, 3, 1} sends rows 66,
    // 64, 67 and 65 to rows 64 to 67.
    std::vector<uint32_t> dest(n, UINT32_MAX);
    // A shorter list leaves the remaining rows empty. In "rows kept up front", rows 61 to 65 get
    // old rows 61, 66, 70, 131 and 138, and rows 66 to 139 end empty.
    for (uint32_t k = 0; k < from.size(); ++k) dest[from[k]] = c.range.start.row + k;
    for (TakenCell& t : taken) {
      const uint32_t to = dest[t.row - c.range.start.row];
      // Every cell of the span was taken first, so a destination row never keeps stale cells.
      if (to != UINT32_MAX) want.set(to, t.col, std::move(t.cell));
    }

    CellStore got = original;
    // A valid order returns true.
    ASSERT_TRUE(got.rearrange_rows(c.range, from));
    expect_invariants(got);
    EXPECT_EQ(content_of(got), content_of(want));
    // The copy it came from still holds its old cells.
    EXPECT_EQ(content_of(original), before);

    // A store holding its bands alone moves them and gets the same result.
    CellStore alone;
    fill(alone);
    ASSERT_TRUE(alone.rearrange_rows(c.range, from));
    expect_invariants(alone);
    EXPECT_EQ(content_of(alone), content_of(want));
  }
}

TEST(CellStore, RearrangeRowsKeepsUntouchedBandsSharedAndRefusesBadOrders) {
  CellStore a;
  for (uint32_t r = 0; r < 192; ++r) a.set(r, 0, num(r));
  CellStore b = a;
  // Only rows of the middle band move.
  std::vector<uint32_t> from(192);
  // There are 192 rows, three full bands. Swapping 70 and 100 moves rows only within band 1, which
  // covers rows 64 to 127.
  for (uint32_t k = 0; k < 192; ++k) from[k] = k;
  std::swap(from[70], from[100]);
  ASSERT_TRUE(b.rearrange_rows({{0, 0}, {191, 0}}, from));
  EXPECT_EQ(a.band(0)->get(), b.band(0)->get());
  EXPECT_NE(a.band(1)->get(), b.band(1)->get());
  EXPECT_EQ(a.band(2)->get(), b.band(2)->get());
  EXPECT_EQ(b.get(70, 0)->value.as_number(), 100);
  EXPECT_EQ(b.get(100, 0)->value.as_number(), 70);

  struct Case {
    const char* name;
    std::vector<uint32_t> from;
  };
  // The range 10 to 13 has four rows, so it allows at most four entries, each an offset from 0 to
  // 3 used no more than once.
  const Case bad[] = {
      {"longer than the range", {0, 1, 2, 3, 4}},
      {"a row past the range", {0, 4}},
      {"a row twice", {1, 1}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    CellStore s = a;
    EXPECT_FALSE(s.rearrange_rows({{10, 0}, {13, 0}}, c.from));
    EXPECT_EQ(content_of(s), content_of(a));
    // A refused order changes nothing and leaves band 0 shared, so the check happens before any
    // band is copied.
    EXPECT_EQ(s.band(0)->get(), a.band(0)->get());
  }
}

}  // namespace
}  // namespace tabryn
