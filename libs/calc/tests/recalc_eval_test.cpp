// Full and incremental recalculation of real workbooks: chains in both directions, cycles, iterative
// calculation, Manual mode, unparsable formulas and the profile line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recalc_fixture.h"
#include "tabryn/calc/eval_pass.h"
#include "tabryn/calc/one_off.h"

namespace tabryn::calc {
namespace {

using testing::Book;

TEST(RecalcEval, FullThenIncremental) {
  Book b;
  b.put("A1", "2");
  b.put("B1", "=A1*2+1");
  b.put("C1", "=B1+A1");
  b.put("D1", "=SUM(A1:C1)");
  b.full();
  EXPECT_EQ(b.num("B1"), 5);
  EXPECT_EQ(b.num("C1"), 7);
  EXPECT_EQ(b.num("D1"), 14);
  b.edit("A1", "10");
  EXPECT_EQ(b.num("B1"), 21);
  EXPECT_EQ(b.num("C1"), 31);
  EXPECT_EQ(b.num("D1"), 62);
  EXPECT_EQ(b.state.evaluated_count, 3u);
  // A formula with an empty result shows 0; one-off evaluation leaves it Empty.
  b.edit("E1", "=Z99");
  EXPECT_EQ(b.num("E1"), 0);
  EXPECT_TRUE(eval_formula_text(b.wb, 0, 0, 0, "=Z99").is_empty());
}

// Precedents later in cell order are evaluated first, from a work list: no nesting limit, no false cycle.
TEST(RecalcEval, LongChainsInBothDirections) {
  constexpr uint32_t kN = 100'000;
  for (bool downwards : {true, false}) {
    SCOPED_TRACE(downwards ? "each cell reads the one below" : "each cell reads the one above");
    Book b;
    Sheet* s = b.wb.sheet_mut(0);
    for (uint32_t i = 0; i < kN; ++i) {
      std::string f;
      if (downwards) {
        f = i + 1 == kN ? "1" : "=A" + std::to_string(i + 2) + "+1";
      } else {
        f = i == 0 ? "1" : "=A" + std::to_string(i) + "+1";
      }
      s->set_cell(i, 0, testing::cell_from_input(f));
    }
    b.full();
    EXPECT_TRUE(b.state.circular.empty());
    EXPECT_EQ(b.num("A1"), downwards ? kN : 1);
    EXPECT_EQ(b.num("A100000"), downwards ? 1 : kN);
    EXPECT_EQ(b.num("A50000"), downwards ? 50001 : 50000);
    // Incremental: changing the far end recomputes the whole chain.
    b.edit(downwards ? "A100000" : "A1", "5");
    EXPECT_EQ(b.num(downwards ? "A1" : "A100000"), kN + 4);
  }
}

TEST(RecalcEval, OnlyRealCyclesGiveCirc) {
  Book b;
  b.put("A1", "=B1+1");
  b.put("B1", "=A1");
  b.put("C1", "=A1*0+7");  // reads the cycle: the error travels
  b.put("D1", "=E1+1");    // no cycle, precedent later in order
  b.put("E1", "3");
  b.put("F1", "=F1");      // a cell reading itself
  b.full();
  EXPECT_TRUE(b.is_error("A1", CellError::Circ));
  EXPECT_TRUE(b.is_error("B1", CellError::Circ));
  EXPECT_TRUE(b.is_error("C1", CellError::Circ));
  EXPECT_TRUE(b.is_error("F1", CellError::Circ));
  EXPECT_EQ(b.num("D1"), 4);
  ASSERT_FALSE(b.state.circular.empty());
  EXPECT_EQ(b.state.circular.front(), (CellKey{0, 0, 0}));
  EXPECT_EQ(circular_status(b.state, b.wb), "Circular References: Sheet1!A1");
  // Breaking the cycle clears the errors.
  b.edit("B1", "4");
  EXPECT_EQ(b.num("A1"), 5);
  EXPECT_EQ(b.num("C1"), 7);
}

TEST(RecalcEval, IterativeCalculationConverges) {
  Book b;
  b.wb.calc.iterative = true;
  b.put("A1", "=B1+1");
  b.put("B1", "=A1/2");
  ::testing::internal::CaptureStderr();
  setenv("TABRYN_PROFILE", "", 1);
  b.full();
  unsetenv("TABRYN_PROFILE");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NEAR(b.num("A1"), 2, 0.002);
  EXPECT_NEAR(b.num("B1"), 1, 0.002);
  EXPECT_TRUE(b.state.circular.empty());
  EXPECT_NE(err.find("  iterative calculation: "), std::string::npos) << err;

  // A cycle whose values do not move settles after the first pass.
  Book c;
  c.wb.calc.iterative = true;
  c.put("A1", "=B1");
  c.put("B1", "=A1");
  c.full();
  EXPECT_EQ(c.num("A1"), 0);
  EXPECT_EQ(c.num("B1"), 0);

  // One iteration evaluates the cycle once from the earlier values.
  Book d;
  d.wb.calc.iterative = true;
  d.wb.calc.max_iterations = 1;
  d.put("A1", "=B1+1");
  d.put("B1", "=A1/2");
  d.full();
  EXPECT_EQ(d.num("A1"), 1);
  EXPECT_EQ(d.num("B1"), 0);
}

// A cycle closed through a long chain whose precedents come later in cell order: the work list finds the
// real cycle and iterates it.
TEST(RecalcEval, IterationThroughALongChain) {
  Book b;
  b.wb.calc.iterative = true;
  b.wb.calc.max_change = 1e-9;
  Sheet* s = b.wb.sheet_mut(0);
  for (uint32_t i = 0; i + 1 < 1000; ++i) s->set_cell(i, 0, testing::cell_from_input("=A" + std::to_string(i + 2) + "+1"));
  s->set_cell(999, 0, testing::cell_from_input("=A1/2"));
  b.full();
  EXPECT_NEAR(b.num("A1"), 1998, 1e-6);
  EXPECT_NEAR(b.num("A1000"), 999, 1e-6);
  EXPECT_TRUE(b.state.circular.empty());
}

// After undo the stored workbook is swapped in and only the graph is rebuilt; later edits see the right
// dependents, listed in ascending order.
TEST(RecalcEval, RebuildWithoutEvaluating) {
  Book b;
  b.put("A1", "1");
  b.put("C1", "=A1+1");
  b.put("B1", "=A1*2");
  b.full();
  Workbook before = b.wb;
  b.edit("C1", "=7");
  b.wb = before;
  DepGraph::rebuild(b.state, b.wb);
  EXPECT_EQ(b.num("C1"), 2);
  EXPECT_EQ(b.state.graph.dependents_sorted(CellKey{0, 0, 0}), (std::vector<CellKey>{{0, 0, 1}, {0, 0, 2}}));
  EXPECT_EQ(b.state.graph.precedents_of(CellKey{0, 0, 2}), (std::vector<Area>{Area{0, 0, 0, 0, 0}}));
  b.edit("A1", "10");
  EXPECT_EQ(b.num("C1"), 11);
  EXPECT_EQ(b.num("B1"), 20);
}

TEST(RecalcEval, ManualModeRecalculatesOnlyWhenAsked) {
  Book b;
  b.put("A1", "1");
  b.put("B1", "=A1+1");
  b.full();
  b.wb.calc.mode = CalcMode::Manual;
  b.edit("A1", "5");
  EXPECT_EQ(b.num("B1"), 2);  // the precedent changed, the formula waits
  b.edit("C1", "=A1*3");      // a changed formula itself is evaluated
  EXPECT_EQ(b.num("C1"), 15);
  EXPECT_EQ(b.num("B1"), 2);
  b.full();  // Calculate Now
  EXPECT_EQ(b.num("B1"), 6);
}

TEST(RecalcEval, UnparsableFormulaShowsName) {
  for (bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "full");
    Book b;
    b.put("A1", "1");
    b.put("B1", "=A1+1");
    b.full();
    if (incremental) {
      b.edit("B1", "=(");
    } else {
      b.put("B1", "=(");
      b.full();
    }
    EXPECT_TRUE(b.is_error("B1", CellError::Name));
    EXPECT_TRUE(b.state.graph.dependents_sorted(CellKey{0, 0, 0}).empty());
  }
}

TEST(RecalcEval, ProfileLineOnIncrementalRecalculation) {
  Book b;
  b.put("A1", "1");
  b.put("B1", "=A1+1");
  b.full();
  ::testing::internal::CaptureStderr();
  setenv("TABRYN_PROFILE", "", 1);
  b.edit("A1", "2");
  unsetenv("TABRYN_PROFILE");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("recalc: 1 seeds, closure 1 cells "), std::string::npos) << err;
  EXPECT_NE(err.find("  eval 1 formulas "), std::string::npos) << err;
  ::testing::internal::CaptureStderr();
  b.edit("A1", "3");
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
}

TEST(RecalcEval, VolatileFormulasJoinEveryRecalculation) {
  Book b;
  b.state.fixed_now = 45000.25;
  b.put("A1", "=NOW()");
  b.put("B1", "=A1+1");
  b.put("C1", "=RAND()");
  b.full();
  EXPECT_EQ(b.num("A1"), 45000.25);
  EXPECT_EQ(b.num("B1"), 45001.25);
  const double first = b.num("C1");
  b.state.fixed_now = 45001.0;
  recalc_changed(b.state, b.wb, std::vector<CellKey>{});  // an empty edit still refreshes volatile cells
  EXPECT_EQ(b.num("B1"), 45002.0);
  EXPECT_NE(b.num("C1"), first);
  // One-off evaluation draws from its own fixed stream and the clock.
  const Value r1 = eval_formula_text(b.wb, 0, 5, 5, "RAND()");
  const Value r2 = eval_formula_text(b.wb, 0, 5, 5, "=RAND()");
  ASSERT_TRUE(r1.is_number());
  EXPECT_EQ(r1.as_number(), r2.as_number());
  EXPECT_NE(eval_formula_text(b.wb, 0, 0, 0, "=NOW()").as_number(), 45001.0);
}

TEST(RecalcEval, OneOffEvaluation) {
  Book b;
  b.put("A1", "4");
  b.put("B1", "=A1*2");
  b.full();
  b.put("A1", "100");  // stored but not recalculated: one-off reads the stored B1
  struct Case {
    const char* text;
    double want;
  };
  for (const Case& c : {Case{"=1+1", 2}, Case{"1+1", 2}, Case{"=B1+1", 9}, Case{"A1/4", 25}}) {
    SCOPED_TRACE(c.text);
    const Value v = eval_formula_text(b.wb, 0, 3, 3, c.text);
    ASSERT_TRUE(v.is_number());
    EXPECT_EQ(v.as_number(), c.want);
  }
  const Value bad = eval_formula_text(b.wb, 0, 0, 0, "=(");
  EXPECT_TRUE(bad.is_error() && bad.as_error() == CellError::Name);
}

TEST(RecalcEval, OtherSheetsAndDeletedSheets) {
  Book b;
  const size_t s2 = b.add_sheet("Data");
  b.put("A1", "7", s2);
  b.put("A1", "=Data!A1*2");
  b.full();
  EXPECT_EQ(b.num("A1"), 14);
  b.edit("A1", "8", s2);
  EXPECT_EQ(b.num("A1"), 16);
  // A changed cell of a sheet that no longer exists is only dropped from the graph.
  recalc_changed(b.state, b.wb, std::vector<CellKey>{CellKey{9, 0, 0}});
  EXPECT_EQ(b.num("A1"), 16);
}

}  // namespace
}  // namespace tabryn::calc
