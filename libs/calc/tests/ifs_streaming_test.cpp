// Conditional aggregation over large areas walks stored cells instead of reading arrays. Whole-column formulas
// (streamed) are compared with their twins over the explicit rectangle that reading the whole column would
// use (small areas, read as arrays and handed to the registry), on random sheets through full recalculation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "eval_test_host.h"
#include "recalc_fixture.h"
#include "tabryn/functions/families/date.h"

namespace tabryn::calc {
namespace {

using testing::Book;

std::string describe(const Value& v) {
  if (v.is_number()) return "number " + std::to_string(v.as_number());
  if (v.is_error()) return "error " + std::to_string(static_cast<int>(v.as_error()));
  if (v.is_text()) return "text '" + std::string(v.as_text()) + "'";
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  if (v.is_array()) return "array";
  return "empty";
}

// Equal kinds and payloads; numbers compare exactly (the two paths add in the same order).
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_number()) return a.as_number() == b.as_number();
  if (a.is_error()) return a.as_error() == b.as_error();
  if (a.is_text()) return a.as_text() == b.as_text();
  if (a.is_bool()) return a.as_bool() == b.as_bool();
  return a.is_empty();
}

// A random cell content: mostly numbers, some texts (numeric text and the empty text included), booleans,
// errors, and formulas that give numbers or texts.
Cell random_cell(std::mt19937& rng, uint32_t row) {
  const int pick = static_cast<int>(rng() % 20);
  const int n = static_cast<int>(rng() % 13) - 3;
  switch (pick) {
    case 0: return Cell(Value::text("x"));
    case 1: return Cell(Value::text("X"));
    case 2: return Cell(Value::text("xyz"));
    case 3: return Cell(Value::text("5"));
    case 4: return Cell(Value::text(""));
    case 5: return Cell(Value::boolean(n % 2 == 0));
    case 6: return Cell(Value::error(n % 2 == 0 ? CellError::NA : CellError::Div0));
    case 7: return testing::cell_from_input("=" + std::to_string(n) + "*2");
    case 8: return testing::cell_from_input("=IF(" + std::to_string(n) + ">2,\"x\",\"\")");
    case 9: return Cell(Value::number(n + 0.5));
    default: return Cell(Value::number(static_cast<double>(n) + (row % 3 == 0 ? 0.25 : 0)));
  }
}

// Columns A to C of `sheet` filled on rows [0, rows) with the given density (percent of cells stored).
void fill(Book& b, std::mt19937& rng, size_t sheet, uint32_t rows, uint32_t density) {
  Sheet* s = b.wb.sheet_mut(sheet);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < 3; ++c) {
      if (rng() % 100 < density) s->set_cell(r, c, random_cell(rng, r));
    }
  }
}

// Formula templates: {A}, {B}, {C} become whole columns or their explicit twins, {AC} the three columns,
// {S2A}/{S2B} columns of the second sheet; {c1}/{c2} criteria.
const char* const kTemplates[] = {
    "SUMIF({A},{c1})",
    "SUMIF({A},{c1},{B})",
    "SUMIF({A},{c1},{S2B})",
    "AVERAGEIF({A},{c1},{B})",
    "AVERAGEIF({A},{c1})",
    "COUNTIF({A},{c1})",
    "COUNTIF({AC},{c1})",
    "SUMIFS({B},{A},{c1})",
    "SUMIFS({B},{A},{c1},{C},{c2})",
    "SUMIFS({B},{S2A},{c1})",
    "AVERAGEIFS({C},{A},{c1},{B},{c2})",
    "COUNTIFS({A},{c1})",
    "COUNTIFS({A},{c1},{C},{c2})",
    "COUNTIFS({A},{c1},{B},{c2},{C},{c1})",
    "COUNTIFS({A},{c1},{C})",
    "MAXIFS({B},{A},{c1})",
    "MINIFS({C},{A},{c1},{B},{c2})",
    "SUMIFS({B},{A},{c1},{C})",
};

const char* const kCriteria[] = {
    "\">5\"",   "\"<=0\"",  "\"x\"",      "\"X*\"",  "\"<>x\"",    "\"\"",       "\"=\"",      "\"<>\"",
    "5",        "TRUE",     "\"#N/A\"",   "\">=2.5\"", "\"?\"",    "\"*\"",      "\"<>5\"",    "Sheet1!$K$1",
    "{\">1\",\"x\"}",        "\"<3\"",
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::string instantiate(std::string t, bool whole, uint32_t end1, uint32_t end2, const std::string& c1,
                        const std::string& c2) {
  // A whole column holds Empty cells past the used range too: the twin over the used rows adds them to its
  // count when every criterion matches Empty, which the same count over one empty cell (Z1) tells.
  if (!whole && t.starts_with("COUNTIF")) {
    const uint64_t past = (uint64_t(kLastRow) + 1 - end1) * (t.find("{AC}") != std::string::npos ? 3 : 1);
    std::string empty_cell = t;
    for (const char* range : {"{AC}", "{A}", "{B}", "{C}"}) empty_cell = replace_all(empty_cell, range, "Sheet1!$Z$1");
    t = t + "+" + std::to_string(past) + "*" + empty_cell;
  }
  auto col = [&](const char* c, uint32_t end) {
    return whole ? std::string(c) + ":" + c : std::string(c) + "1:" + c + std::to_string(end);
  };
  t = replace_all(t, "{AC}", whole ? "Sheet1!A:C" : "Sheet1!A1:C" + std::to_string(end1));
  t = replace_all(t, "{A}", "Sheet1!" + col("A", end1));
  t = replace_all(t, "{B}", "Sheet1!" + col("B", end1));
  t = replace_all(t, "{C}", "Sheet1!" + col("C", end1));
  t = replace_all(t, "{S2A}", "Sheet2!" + col("A", end2));
  t = replace_all(t, "{S2B}", "Sheet2!" + col("B", end2));
  t = replace_all(t, "{c1}", c1);
  return replace_all(t, "{c2}", c2);
}

TEST(IfsStreaming, WholeColumnsEqualExplicitAreasOnRandomSheets) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Book b;
    b.add_sheet("Sheet2");
    const size_t out = b.add_sheet("Sheet3");
    const uint32_t rows = 20 + static_cast<uint32_t>(rng() % 180);
    fill(b, rng, 0, rows, round % 3 == 0 ? 15 : 70);
    fill(b, rng, 1, 10 + static_cast<uint32_t>(rng() % 300), 50);
    b.put("K1", round % 2 == 0 ? "x" : "3");
    // A whole column holds nothing past the last used row of both sheets: the twins end there, so that
    // ranges on the two sheets keep one shape, as whole columns do.
    const uint32_t end = std::max(b.wb.sheet(0)->used_range()->end.row, b.wb.sheet(1)->used_range()->end.row) + 1;
    struct Pair {
      std::string whole, twin;
    };
    std::vector<Pair> pairs;
    for (const char* t : kTemplates) {
      for (int k = 0; k < 3; ++k) {
        const std::string c1 = kCriteria[rng() % std::size(kCriteria)];
        const std::string c2 = kCriteria[rng() % std::size(kCriteria)];
        pairs.push_back({instantiate(t, true, end, end, c1, c2), instantiate(t, false, end, end, c1, c2)});
      }
    }
    // The formulas live on a sheet of their own, streamed ones in column A and twins in column D (array
    // criteria spill to the right): no formula reads another, and their array results never overlay the
    // sheets that are read.
    for (size_t i = 0; i < pairs.size(); ++i) {
      const uint32_t r = static_cast<uint32_t>(i);
      b.wb.sheet_mut(out)->set_cell(r, 0, testing::cell_from_input("=" + pairs[i].whole));
      b.wb.sheet_mut(out)->set_cell(r, 3, testing::cell_from_input("=" + pairs[i].twin));
    }
    b.full();
    for (size_t i = 0; i < pairs.size(); ++i) {
      const uint32_t r = static_cast<uint32_t>(i);
      const Value streamed = b.wb.sheet(out)->cell_value(r, 0);
      const Value dense = b.wb.sheet(out)->cell_value(r, 3);
      EXPECT_TRUE(same(streamed, dense)) << pairs[i].whole << " gives " << describe(streamed) << " but "
                                         << pairs[i].twin << " gives " << describe(dense);
    }
  }
}

// Empty positions count down to the end of the column, the rows past the used range included;
// formula cells in the columns are evaluated before they are tested; edits reach the streamed formulas.
TEST(IfsStreaming, EmptyCellsFormulasAndEdits) {
  Book b;
  b.put("A1", "1");
  b.put("A3", "x");
  b.put("A4", "=A1*7");
  b.put("B4", "2");
  b.put("B3", "10");
  b.put("C20", "5");  // the used range ends at row 20
  struct Case {
    const char* formula;
    double expected;
  };
  const Case cases[] = {
      {"COUNTIF(A:A,\"\")", 1048573},           // every row but 1, 3 and 4
      {"COUNTIF(A:A,\"<>x\")", 1048575},
      {"COUNTIFS(A:A,\"\",C:C,\"\")", 1048572},  // every row but 1, 3, 4 and 20
      {"COUNTIFS(A:A,\">5\")", 1},              // A4 = 7
      {"SUMIFS(B:B,A:A,\">5\")", 2},
      {"SUMIF(A:A,\"x\",B:B)", 10},
      {"SUMIF(A:A,\">0\")", 8},
      {"AVERAGEIF(A:A,\">0\")", 4},
      {"MAXIFS(B:B,A:A,\"<>\")", 10},
      {"MINIFS(B:B,A:A,\"<>\")", 2},
      {"SUMIFS(B:B,A:A,\"\")", 0},
      {"SUMIF(A:A,\"\",C:C)", 5},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    b.put("E" + std::to_string(i + 1), std::string("=") + cases[i].formula);
  }
  b.full();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].formula);
    EXPECT_EQ(b.num("E" + std::to_string(i + 1)), cases[i].expected);
  }
  // A1 becomes 0: A4 follows, and A4 no longer passes ">5".
  b.edit("A1", "0");
  EXPECT_EQ(b.num("E4"), 0);
  EXPECT_EQ(b.num("E5"), 0);
  EXPECT_TRUE(b.is_error("E8", CellError::Div0));  // AVERAGEIF over no number
}

TEST(IfsStreaming, AverageOfNothingAndErrorsInValueRanges) {
  Book b;
  b.put("A1", "1");
  b.put("A2", "2");
  b.put("B2", "=1/0");
  b.put("A30", "3");
  b.put("E1", "=AVERAGEIFS(B:B,A:A,\">5\")");
  b.put("E2", "=SUMIFS(B:B,A:A,\">1\")");
  b.put("E3", "=SUMIFS(B:B,A:A,\">2\")");
  b.put("E4", "=COUNTIFS(B:B,\"#DIV/0!\")");
  b.put("E5", "=SUMIFS(B:B,A:A,\">1\",C1:C5,\"\")");  // shapes differ
  b.full();
  EXPECT_TRUE(b.is_error("E1", CellError::Div0));
  EXPECT_TRUE(b.is_error("E2", CellError::Div0));
  EXPECT_EQ(b.num("E3"), 0);
  EXPECT_EQ(b.num("E4"), 1);
  EXPECT_TRUE(b.is_error("E5", CellError::Value));
}

// Spilled values lying in a column make the host decline the walk; the column is then read as an array.
TEST(IfsStreaming, SpilledValuesInTheColumn) {
  Book b;
  b.put("A1", "=SEQUENCE(4)");
  b.put("A9", "x");
  b.put("B1", "1");
  b.put("B4", "1");
  b.put("E1", "=SUMIFS(B:B,A:A,\">=3\")");
  b.put("E2", "=COUNTIF(A:A,\">1\")");
  b.put("E3", "=COUNTIF(A:A,\"\")");
  b.full();
  EXPECT_EQ(b.num("E1"), 1);
  EXPECT_EQ(b.num("E2"), 3);
  EXPECT_EQ(b.num("E3"), 1048571);  // every row but the four spilled ones and 9
  // Once the spill is stored, a later recalculation sees it as well.
  b.full();
  EXPECT_EQ(b.num("E1"), 1);
  EXPECT_EQ(b.num("E2"), 3);
  EXPECT_EQ(b.num("E3"), 1048571);
}

// A host that walks areas without telling positions is not trusted with the walk.
TEST(IfsStreaming, HostWithoutPositionsReadsArrays) {
  testing::TestHost host;
  host.fold_enabled = true;
  host.set("A1", 1);
  host.set("A2", 7);
  host.set("B2", 3);
  host.set("A40", Value::text("x"));
  EXPECT_EQ(testing::show(testing::eval_text(host, "SUMIFS(B:B,A:A,\">5\")", "E1")), "3");
  EXPECT_EQ(testing::show(testing::eval_text(host, "COUNTIF(A:A,\"\")", "E1")), "1048573");
  EXPECT_GT(host.folds, 0);
}

// NOW and TODAY read the local clock unless the calculation state fixes the time.
TEST(IfsStreaming, NowIsLocalUnlessFixed) {
  Book b;
  b.put("A1", "=NOW()");
  b.put("A2", "=TODAY()");
  const double before = date::local_now_serial();
  b.full();
  const double after = date::local_now_serial();
  EXPECT_GE(b.num("A1"), before);
  EXPECT_LE(b.num("A1"), after);
  EXPECT_EQ(b.num("A2"), std::floor(b.num("A1")));
  b.state.fixed_now = 45000.75;
  b.full();
  EXPECT_EQ(b.num("A1"), 45000.75);
  EXPECT_EQ(b.num("A2"), 45000);
}

}  // namespace
}  // namespace tabryn::calc
