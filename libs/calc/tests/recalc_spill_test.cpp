// Spilling through recalculation: spills written and read, blocked spills, clearing and shrinking, the spill
// reference operator, and legacy array formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recalc_fixture.h"
#include "tabryn/calc/spill.h"

namespace tabryn::calc {
namespace {

using testing::at;
using testing::Book;

TEST(RecalcSpill, SequenceSpillsAndIsBlocked) {
  for (const char* formula : {"=SEQUENCE(3)", "={1;2;3}"}) {
    SCOPED_TRACE(formula);
    Book b;
    b.put("A1", formula);
    b.put("B3", "=A3*10");  // reads a spilled cell
    b.full();
    EXPECT_EQ(b.num("A1"), 1);
    EXPECT_EQ(b.num("A2"), 2);
    EXPECT_EQ(b.num("A3"), 3);
    EXPECT_EQ(b.num("B3"), 30);
    EXPECT_EQ(b.wb.sheet(0)->spill_ranges.at(at("A1")), (RangeRef{at("A1"), at("A3")}));

    b.edit("A2", "x");  // a value in the way
    EXPECT_TRUE(b.is_error("A1", CellError::Spill));
    EXPECT_EQ(b.get("A2").as_text(), "x");
    EXPECT_TRUE(b.get("A3").is_empty());
    EXPECT_EQ(b.num("B3"), 0);
    EXPECT_TRUE(b.wb.sheet(0)->spill_values.empty());

    b.edit("A2", "");  // cleared: the spill comes back
    EXPECT_EQ(b.num("A1"), 1);
    EXPECT_EQ(b.num("A2"), 2);
    EXPECT_EQ(b.num("B3"), 30);
  }
}

// Readers evaluated before the anchor in the same wave see the new spill after a second wave; readers after
// it read the wave's array before anything is written.
TEST(RecalcSpill, ReadersBeforeAndAfterTheAnchor) {
  Book b;
  b.put("A1", "=C2*10");         // before C1 in cell order
  b.put("C1", "={5;6;7}");
  b.put("D9", "=C3+SUM(C1#)");   // after it
  b.full();
  EXPECT_EQ(b.num("A1"), 60);
  EXPECT_EQ(b.num("D9"), 25);
  b.edit("C1", "={1;2;3}");
  EXPECT_EQ(b.num("A1"), 20);
  EXPECT_EQ(b.num("D9"), 9);
}

TEST(RecalcSpill, ShrinkAndDelete) {
  Book b;
  b.put("A1", "=SEQUENCE(5)");
  b.put("B5", "=A5+1");
  b.full();
  EXPECT_EQ(b.num("B5"), 6);
  b.edit("A1", "=SEQUENCE(2)");
  EXPECT_TRUE(b.get("A3").is_empty());
  EXPECT_TRUE(b.get("A5").is_empty());
  EXPECT_EQ(b.num("B5"), 1);
  EXPECT_EQ(b.wb.sheet(0)->spill_values.size(), 1u);
  b.edit("A1", "");
  EXPECT_TRUE(b.wb.sheet(0)->spill_values.empty());
  EXPECT_TRUE(b.wb.sheet(0)->spill_ranges.empty());
  EXPECT_TRUE(b.get("A2").is_empty());
}

// A blocker far below its anchor: clearing it reaches the anchor through the cleared-cell rule; a spill that
// feeds another spilling formula cascades through further waves.
TEST(RecalcSpill, FarBlockerAndCascade) {
  Book b;
  b.put("A1", "=SEQUENCE(200)");
  b.put("A150", "x");
  b.put("C1", "=A1#*2");
  b.put("E1", "=C1#+1");
  b.full();
  EXPECT_TRUE(b.is_error("A1", CellError::Spill));
  EXPECT_TRUE(b.is_error("C1", CellError::Ref));
  b.edit("A150", "");
  EXPECT_EQ(b.num("A150"), 150);
  EXPECT_EQ(b.num("C200"), 400);
  EXPECT_EQ(b.num("E200"), 401);
  b.edit("A1", "=SEQUENCE(3)");
  EXPECT_EQ(b.num("E3"), 7);
  EXPECT_TRUE(b.get("E4").is_empty());
}

// A blocked spill comes back when its blocker is cleared in an edit of one cell or of many, on a small
// sheet and on one with thousands of other cells (a large edit looks for blocked spills once per sheet).
TEST(RecalcSpill, ClearedBlockerInLargeAndSmallEdits) {
  struct Case {
    const char* name;
    uint32_t filler_rows;  // rows of 10 numbers far below the spill
    uint32_t extra;        // other cells written in the same edit, in column H from row 1
  };
  const Case cases[] = {
      {"small sheet, one change", 0, 0},
      {"small sheet, many changes", 0, 40},
      {"large sheet, one change", 1000, 0},
      {"large sheet, two changes", 1000, 1},
      {"large sheet, many changes", 1000, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    for (uint32_t r = 0; r < c.filler_rows; ++r) {
      for (uint32_t col = 0; col < 10; ++col) b.wb.sheet_mut(0)->set_cell(5000 + r, col, Cell(Value::number(r)));
    }
    b.put("C3", "=SEQUENCE(2,2)");
    b.put("D4", "x");
    b.put("A1", "=SEQUENCE(1,3)");  // blocked by B1, which stays
    b.put("B1", "y");
    b.full();
    EXPECT_TRUE(b.is_error("C3", CellError::Spill));
    EXPECT_TRUE(b.is_error("A1", CellError::Spill));

    std::vector<CellKey> keys{b.put("D4", "")};
    for (uint32_t i = 0; i < c.extra; ++i) {
      keys.push_back(b.put("H" + std::to_string(i + 1), std::to_string(i)));
    }
    recalc_changed(b.state, b.wb, keys);
    EXPECT_EQ(b.num("C3"), 1);
    EXPECT_EQ(b.num("D4"), 4);
    EXPECT_TRUE(b.is_error("A1", CellError::Spill));
  }
}

TEST(RecalcSpill, Obstacles) {
  struct Case {
    const char* name;
    void (*setup)(Book&);
    const char* anchor;
    const char* formula;
  };
  const Case cases[] = {
      {"past the last row", [](Book&) {}, "A1048576", "={1;2}"},
      {"past the last column", [](Book&) {}, "XFD1", "={1,2}"},
      {"over a merged range", [](Book& b) { b.wb.sheet_mut(0)->merges.push_back(RangeRef{at("A3"), at("B3")}); }, "A1",
       "={1;2;3}"},
      {"anchor inside a table",
       [](Book& b) {
         Table t;
         t.name = "T";
         t.range = RangeRef{at("A1"), at("B4")};
         b.wb.sheet_mut(0)->tables.push_back(t);
       },
       "A2", "={1;2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    c.setup(b);
    b.put(c.anchor, c.formula);
    b.full();
    EXPECT_TRUE(b.is_error(c.anchor, CellError::Spill));
    EXPECT_TRUE(b.wb.sheet(0)->spill_values.empty());
  }
}

TEST(RecalcSpill, OverlappingSpillsFirstAnchorWins) {
  Book b;
  b.put("A1", "={1,2,3}");   // B1 holds a formula in the way
  b.put("B1", "={7;8}");
  b.put("D1", "={1;2;3}");
  b.put("C2", "={4,5,6}");   // covers D2 as D1's spill does; D1 comes first in cell order
  b.full();
  EXPECT_TRUE(b.is_error("A1", CellError::Spill));
  EXPECT_EQ(b.num("B2"), 8);
  EXPECT_EQ(b.num("D1"), 1);
  EXPECT_EQ(b.num("D2"), 2);
  EXPECT_TRUE(b.is_error("C2", CellError::Spill));
}

TEST(RecalcSpill, SpillRangeOperatorOnBlockedAnchorIsRef) {
  Book b;
  b.put("A1", "={1;2}");
  b.put("A2", "9");
  b.put("C1", "=SUM(A1#)");
  b.full();
  EXPECT_TRUE(b.is_error("A1", CellError::Spill));
  EXPECT_TRUE(b.is_error("C1", CellError::Ref));
}

TEST(RecalcSpill, LegacyArrayFormulaFillsItsRectangle) {
  Book b;
  Formula f = Formula::parse("={1,2,3;4,5,6}");
  f.array = RangeRef{at("A1"), at("B2")};
  b.wb.sheet_mut(0)->set_cell(0, 0, Cell(Value(), FormulaRef(std::move(f)), 0));
  b.full();
  EXPECT_EQ(b.num("A1"), 1);
  EXPECT_EQ(b.num("B1"), 2);
  EXPECT_EQ(b.num("A2"), 4);
  EXPECT_EQ(b.num("B2"), 5);
  EXPECT_TRUE(b.get("C1").is_empty());
}

TEST(RecalcSpill, FitArrayFormula) {
  auto arr = [](size_t r, size_t c, std::vector<double> xs) {
    std::vector<Value> v;
    for (double x : xs) v.push_back(Value::number(x));
    return Value::from_array(*Array::from_vec(r, c, std::move(v)));
  };
  auto show = [](const Value& v) {
    std::string out;
    if (!v.is_array()) return v.is_number() ? std::to_string(int(v.as_number())) : std::string("?");
    for (size_t r = 0; r < v.as_array().rows; ++r) {
      for (size_t c = 0; c < v.as_array().cols; ++c) {
        const Value& e = v.as_array().at(r, c);
        out += e.is_number() ? std::to_string(int(e.as_number())) : (e.is_error() ? "E" : "?");
        out += c + 1 < v.as_array().cols ? "," : "";
      }
      out += r + 1 < v.as_array().rows ? ";" : "";
    }
    return out;
  };
  const RangeRef two_by_two{{0, 0}, {1, 1}};
  struct Case {
    Value v;
    RangeRef rect;
    const char* want;
  };
  const Case cases[] = {
      {Value::number(5), two_by_two, "5,5;5,5"},
      {arr(1, 2, {1, 2}), two_by_two, "1,2;1,2"},
      {arr(2, 3, {1, 2, 3, 4, 5, 6}), two_by_two, "1,2;4,5"},
      {arr(3, 1, {1, 2, 3}), RangeRef{{0, 0}, {1, 0}}, "1;2"},
      {arr(1, 2, {1, 2}), RangeRef{{0, 0}, {0, 2}}, "1,2,E"},
      {arr(1, 2, {7, 2}), RangeRef{{3, 3}, {3, 3}}, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(show(fit_array_formula(c.v, c.rect)), c.want);
  }
  const Value huge = fit_array_formula(Value::number(1), RangeRef{{0, 0}, {kLastRow, 20}});
  EXPECT_TRUE(huge.is_error() && huge.as_error() == CellError::Num);
}

}  // namespace
}  // namespace tabryn::calc
