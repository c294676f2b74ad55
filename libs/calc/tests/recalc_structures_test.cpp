// The compact structures behind a fast full recalculation: the batch registration of the graph against
// one-by-one registration, the inline and spilled forms of a formula's areas and of a cell's dependents,
// the numbered pending cells of a wave, and the run's shared area reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "recalc_fixture.h"
#include "tabryn/calc/dep_graph.h"
#include "tabryn/calc/eval_run.h"

namespace tabryn::calc {
namespace {

using testing::Book;

CellKey key(uint32_t r, uint32_t c, uint64_t s = 0) { return {s, r, c}; }

struct Registration {
  CellKey cell;
  std::vector<Area> areas;
  bool is_volatile = false;
};

// Formulas of every storage shape: single cells (repeated and shared), column strips, wide rectangles,
// several areas, a sheet number beyond 32 bits, none at all, volatile ones.
std::vector<Registration> mixed_formulas() {
  std::vector<Registration> out;
  for (uint32_t r = 0; r < 300; ++r) out.push_back({key(r, 1), {Area{r, 0, r, 0, 0}}});
  for (uint32_t r = 0; r < 40; ++r) out.push_back({key(r, 2), {Area{0, 0, 0, 0, 0}}});  // 40 readers of A1
  out.push_back({key(0, 3), {Area{0, 0, 0, 0, 0}, Area{0, 0, 0, 0, 0}, Area{0, 0, 4, 0, 0}}});
  out.push_back({key(1, 3), {Area{0, 0, 9, 63, 0}}});
  out.push_back({key(2, 3), {Area{0, 0, 9, 64, 0}, Area{7, 7, 7, 7, 1}}});
  out.push_back({key(3, 3), {Area{5, 5, 5, 5, (size_t(1) << 33)}}});
  out.push_back({key(4, 3), {}, true});
  out.push_back({key(5, 3), {Area{2, 0, 2, 0, 0}}, true});
  out.push_back({key(0, 0, 1), {Area{1, 1, 3, 1, 0}, Area{0, 0, 0, 0, 1}}});
  return out;
}

void expect_same_graph(const DepGraph& a, const DepGraph& b, const std::vector<Registration>& regs) {
  EXPECT_EQ(a.formula_cells_sorted(), b.formula_cells_sorted());
  for (const Registration& r : regs) {
    SCOPED_TRACE(std::to_string(r.cell.row) + "," + std::to_string(r.cell.col));
    EXPECT_EQ(a.precedents_of(r.cell), b.precedents_of(r.cell));
    EXPECT_EQ(a.precedents_of(r.cell), r.areas);
    const auto d = a.deps_of(r.cell);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->is_volatile, r.is_volatile);
  }
  for (uint64_t sheet : {uint64_t(0), uint64_t(1), uint64_t(1) << 33}) {
    for (uint32_t row = 0; row < 12; ++row) {
      for (uint32_t col = 0; col < 70; col += 3) {
        std::vector<CellKey> x, y;
        a.dependents_of(sheet, row, col, x);
        b.dependents_of(sheet, row, col, y);
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        ASSERT_EQ(x, y) << sheet << " " << row << " " << col;
      }
    }
    EXPECT_EQ(a.dependents_of_range_sorted(sheet, RangeRef{{0, 0}, {400, 80}}),
              b.dependents_of_range_sorted(sheet, RangeRef{{0, 0}, {400, 80}}));
  }
  std::vector<CellKey> va, vb;
  for (const CellKey& k : a.volatile_cells()) va.push_back(k);
  for (const CellKey& k : b.volatile_cells()) vb.push_back(k);
  std::sort(va.begin(), va.end());
  std::sort(vb.begin(), vb.end());
  EXPECT_EQ(va, vb);
}

TEST(RecalcStructures, BatchRegistrationMatchesOneByOne) {
  const std::vector<Registration> regs = mixed_formulas();
  DepGraph single;
  FormulaBatch batch;
  for (const Registration& r : regs) {
    single.insert(r.cell, FormulaDeps{r.areas, r.is_volatile});
    batch.add(r.cell, r.areas, r.is_volatile);
  }
  single.finish();
  DepGraph batched;
  batched.insert_new_batch(batch);
  batched.finish();
  expect_same_graph(batched, single, regs);
  // A copy (the what-if tools copy the calculation state) answers the same, and both forget alike.
  DepGraph copy = batched;
  expect_same_graph(copy, single, regs);
  for (DepGraph* g : {&batched, &single, &copy}) {
    g->remove(key(0, 3));
    g->remove(key(2, 3));
    g->remove(key(7, 2));
    g->finish();
  }
  std::vector<CellKey> a1_readers;
  copy.dependents_of(0, 0, 0, a1_readers);
  std::sort(a1_readers.begin(), a1_readers.end());
  std::vector<CellKey> want{key(0, 1), key(1, 3)};  // B1 reads A1, D2 reads A1:BL10
  for (uint32_t r = 0; r < 40; ++r) {
    if (r != 7) want.push_back(key(r, 2));
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(a1_readers, want);
  EXPECT_TRUE(batched.precedents_of(key(0, 3)).empty());
  EXPECT_EQ(batched.dependents_of_range_sorted(0, RangeRef{{0, 0}, {9, 70}}),
            single.dependents_of_range_sorted(0, RangeRef{{0, 0}, {9, 70}}));
}

// Formulas filled down columns in the shapes fill produces: a cell next to each, growing sums, a moving
// window two columns wide, a fixed table, a moving cell beside a fixed one, a fill broken half way, runs too
// short to compact and a column whose cells read nothing.
std::vector<Registration> filled_formulas() {
  std::vector<Registration> out;
  for (uint32_t r = 0; r < 100; ++r) out.push_back({key(r, 1), {Area{r, 0, r, 0, 0}}});
  for (uint32_t r = 0; r < 50; ++r) out.push_back({key(r, 2), {Area{0, 0, r, 0, 0}}});
  for (uint32_t r = 5; r < 60; ++r) out.push_back({key(r, 3), {Area{r, 0, r + 2, 1, 0}}});
  for (uint32_t r = 0; r < 30; ++r) out.push_back({key(r, 4), {Area{0, 0, 9, 1, 0}}});
  for (uint32_t r = 0; r < 20; ++r) out.push_back({key(r, 5), {Area{r + 1, 1, r + 1, 1, 0}, Area{3, 3, 3, 3, 0}}});
  for (uint32_t r = 0; r < 20; ++r) out.push_back({key(r, 6), {Area{r < 10 ? r : r + 5, 0, r < 10 ? r : r + 5, 0, 0}}});
  for (uint32_t r = 0; r < 3; ++r) out.push_back({key(r, 7), {Area{r, 1, r, 1, 0}}});
  for (uint32_t r = 0; r < 8; ++r) out.push_back({key(r, 8), {}});
  out.push_back({key(40, 1, 1), {Area{0, 0, 0, 0, 0}}});
  std::sort(out.begin(), out.end(), [](const Registration& a, const Registration& b) { return a.cell < b.cell; });
  return out;
}

// Every query over a block around the formulas answers the same sets.
void expect_same_answers(const DepGraph& a, const DepGraph& b) {
  EXPECT_EQ(a.formula_cells_sorted(), b.formula_cells_sorted());
  EXPECT_EQ(a.formula_count(), b.formula_count());
  for (uint32_t row = 0; row < 110; ++row) {
    for (uint32_t col = 0; col < 10; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      std::vector<CellKey> x, y;
      a.dependents_of(0, row, col, x);
      b.dependents_of(0, row, col, y);
      sort_dedup(x);
      sort_dedup(y);
      ASSERT_EQ(x, y);
      EXPECT_EQ(a.contains(key(row, col)), b.contains(key(row, col)));
      EXPECT_EQ(a.precedents_of(key(row, col)), b.precedents_of(key(row, col)));
    }
  }
  for (const RangeRef& r : {RangeRef{{0, 0}, {0, 0}}, RangeRef{{4, 0}, {8, 1}}, RangeRef{{60, 0}, {99, 0}},
                            RangeRef{{3, 3}, {3, 3}}, RangeRef{{0, 0}, {200, 9}}, RangeRef{{98, 0}, {140, 2}}}) {
    EXPECT_EQ(a.dependents_of_range_sorted(0, r), b.dependents_of_range_sorted(0, r));
  }
  auto up_left = [](const DepGraph& g, uint32_t row, uint32_t col) {
    std::vector<CellKey> v = g.formula_cells_up_left(0, row, col);
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(up_left(a, 30, 3), up_left(b, 30, 3));
  EXPECT_EQ(up_left(a, 200, 9), up_left(b, 200, 9));
}

TEST(RecalcStructures, FilledRunsAnswerAsCellByCell) {
  const std::vector<Registration> regs = filled_formulas();
  DepGraph single;
  FormulaBatch batch;
  for (const Registration& r : regs) {
    single.insert(r.cell, FormulaDeps{r.areas, r.is_volatile});
    batch.add(r.cell, r.areas, r.is_volatile);
  }
  single.finish();
  DepGraph batched;
  batched.insert_new_batch(batch);
  batched.finish();
  EXPECT_GE(batched.run_count(), 6u);
  expect_same_answers(batched, single);
  for (const Registration& r : regs) EXPECT_EQ(batched.precedents_of(r.cell), r.areas);

  // Edits inside, at the ends of and next to runs: removals split them, new formulas replace run cells.
  struct Edit {
    CellKey cell;
    std::optional<std::vector<Area>> areas;  // nothing: removed
  };
  const std::vector<Edit> edits = {
      {key(50, 1), std::nullopt},
      {key(0, 1), std::nullopt},
      {key(99, 1), std::vector<Area>{Area{0, 0, 0, 0, 0}}},
      {key(25, 2), std::vector<Area>{Area{0, 0, 25, 0, 0}}},
      {key(26, 2), std::vector<Area>{Area{7, 7, 7, 7, 0}}},
      {key(6, 3), std::nullopt},
      {key(7, 3), std::nullopt},
      {key(58, 3), std::nullopt},
      {key(29, 4), std::nullopt},
      {key(30, 4), std::vector<Area>{Area{0, 0, 9, 1, 0}}},
      {key(1, 5), std::nullopt},
      {key(4, 8), std::nullopt},
      {key(51, 1), std::nullopt},
  };
  DepGraph copy = batched;
  for (const Edit& e : edits) {
    for (DepGraph* g : {&batched, &single, &copy}) {
      if (e.areas) {
        g->insert(e.cell, FormulaDeps{*e.areas, false});
      } else {
        g->remove(e.cell);
      }
      g->finish();
    }
    SCOPED_TRACE(std::to_string(e.cell.row) + "," + std::to_string(e.cell.col));
    expect_same_answers(batched, single);
  }
  expect_same_answers(copy, single);
}

TEST(RecalcStructures, DependentSetGrowsAndShrinks) {
  DependentSet s;
  EXPECT_TRUE(s.empty());
  s.insert(key(5, 0));
  s.insert(key(5, 0));
  EXPECT_EQ(s.size(), 1u);
  s.erase(key(9, 9));
  EXPECT_EQ(s.size(), 1u);
  // Past one member a sorted list, past 32 a hash set; the members stay the same throughout.
  std::vector<CellKey> want{key(5, 0)};
  for (uint32_t r = 40; r > 0; --r) {
    s.insert(key(r, 1));
    want.push_back(key(r, 1));
    std::vector<CellKey> got;
    s.for_each([&](const CellKey& k) { got.push_back(k); });
    std::sort(got.begin(), got.end());
    std::vector<CellKey> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(got, sorted) << r;
  }
  const DependentSet copy = s;
  for (const CellKey& k : want) s.erase(k);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(copy.size(), want.size());
}

TEST(RecalcStructures, PendingCellsInAnyOrder) {
  auto tree = std::make_shared<const Expr>(Expr::number(1));
  auto other = std::make_shared<const Expr>(Expr::number(2));
  PendingMap p;
  const std::vector<CellKey> cells = {key(9, 0), key(2, 3), key(2, 3), key(0, 0, 1), key(3, 0), key(1000, 0)};
  for (const CellKey& k : cells) p.add(k, PendingFormula{k == key(2, 3) && p.contains(k) ? other.get() : tree.get()});
  // A repeat given out of order keeps the formula given first.
  p.add(key(2, 3), PendingFormula{other.get()});
  p.seal();
  EXPECT_EQ(p.size(), 5u);
  EXPECT_TRUE(std::is_sorted(p.keys().begin(), p.keys().end()));
  for (const CellKey& k : cells) {
    const uint32_t i = p.find(k);
    ASSERT_NE(i, PendingMap::kNone);
    EXPECT_EQ(p.key(i), k);
  }
  EXPECT_EQ(p.formula(p.find(key(2, 3))).tree, tree.get());
  for (const CellKey& k : {key(4, 0), key(2, 0), key(0, 0), key(9, 0, 1), key(1001, 0)}) {
    EXPECT_EQ(p.find(k), PendingMap::kNone);
  }
  EXPECT_EQ(PendingMap().find(key(0, 0)), PendingMap::kNone);
}

// Lookups over one table read repeatedly give the same answers whether or not the table holds formulas and
// whether an array of the same wave spills into it part-way through.
TEST(RecalcStructures, RepeatedAreaReadsSeeEveryChange) {
  Book b;
  for (uint32_t r = 1; r <= 40; ++r) {
    b.put("D" + std::to_string(r), std::to_string(r));
    b.put("E" + std::to_string(r), r == 5 ? "=D5*100" : std::to_string(r * 3));
  }
  b.put("D38", "");
  b.put("E38", "");
  b.put("D39", "");
  b.put("E39", "");
  // Read before and after C38 spills 38, 1000 into D38:E38 (the wave's array is seen once it exists).
  for (uint32_t r = 1; r <= 60; ++r) {
    if (r == 38) continue;
    b.put("A" + std::to_string(r), "=VLOOKUP(38,$D$1:$E$40,2,FALSE)");
    b.put("B" + std::to_string(r), "=VLOOKUP(5,$D$1:$E$40,2,FALSE)");
  }
  b.put("C38", "={0,38,1000}");
  b.put("G1", "=SUM(D1:D37)");
  b.full();
  EXPECT_EQ(b.num("C38"), 0);
  EXPECT_EQ(b.num("E38"), 1000);
  for (uint32_t r : {1u, 20u, 37u, 39u, 60u}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(b.num("A" + std::to_string(r)), 1000);
    EXPECT_EQ(b.num("B" + std::to_string(r)), 500);
  }
  EXPECT_EQ(b.num("G1"), 37 * 38 / 2);
  // The key leaves the table, then comes back with a formula of its own.
  b.edit("D5", "7");
  EXPECT_TRUE(b.is_error("B1", CellError::NA));
  EXPECT_TRUE(b.is_error("B60", CellError::NA));
  b.edit("D5", "=2+3");
  EXPECT_EQ(b.num("B1"), 500);
  EXPECT_EQ(b.num("B60"), 500);
}

}  // namespace
}  // namespace tabryn::calc
