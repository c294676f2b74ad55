// Areas a run keeps after reading them once (a table that formulas fill) and running totals of growing
// ranges: the values must be those of reading every area anew, after full and after incremental
// recalculation, also when a spill, an error or a cycle reaches the area during the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recalc_fixture.h"
#include "tabryn/functions/families/lookup.h"

namespace tabryn::calc {
namespace {

using testing::Book;

constexpr int kTable = 20;  // the table is A1:B20, large enough to be kept
constexpr int kRows = 22;   // rows 21 and 22 lie right next to the table

std::string row_text(int r) { return std::to_string(r); }

// A1:A22 numbers, B = A*2 (the formula-filled table), C = running SUM and COUNT over the table, D looks up
// in the table, E and F sum and average growing ranges of the formula column.
void fill(Book& b) {
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = row_text(r);
    b.put("A" + n, std::to_string(r));
    b.put("B" + n, "=A" + n + "*2");
    b.put("C" + n, "=SUM($A$1:A" + n + ")+COUNT($A$1:B" + n + ")/100");
    // Two reads of the table in one formula: the first evaluation of the run meets it unfinished twice.
    const std::string key = std::to_string(r % kTable + 1);
    const std::string table = ",$A$1:$B$" + row_text(kTable);
    b.put("D" + n, "=VLOOKUP(" + key + table + ",2,FALSE)+VLOOKUP(" + key + table + ",1,FALSE)");
    b.put("E" + n, "=SUM($B$1:B" + n + ")");
    // Reaches two rows further down: its first evaluation meets cells of the range still to evaluate.
    b.put("F" + n, "=AVERAGE(B$1:B" + row_text(r + 2) + ")");
  }
}

TEST(KeptAreas, FormulaFilledTableAndGrowingRangesGiveTheirPlainValues) {
  Book b;
  fill(b);
  b.full();
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    const std::string n = row_text(r);
    const double k = r % kTable + 1;
    EXPECT_EQ(b.num("D" + n), k * 3);
    EXPECT_EQ(b.num("C" + n), r * (r + 1) / 2.0 + 2.0 * r / 100);
    EXPECT_EQ(b.num("E" + n), r * (r + 1.0));
    EXPECT_EQ(b.num("F" + n), std::min(r + 2, kRows) + 1.0);
  }
  // A spill into the table during the run replaces what the kept reads showed.
  b.put("B3", "");
  b.edit("B2", "=SEQUENCE(2,1,7,1)");
  EXPECT_EQ(b.num("B3"), 8);
  EXPECT_EQ(b.num("D22"), 8 + 3);  // the lookup of 3 reads the spilled B3
  EXPECT_EQ(b.num("E3"), 2 + 7 + 8);
  EXPECT_EQ(b.num("E22"), 2 + 7 + 8 + 2 * (kRows * (kRows + 1) / 2 - 6));
  // An error inside a growing range ends the longer sums, not the shorter ones.
  b.edit("A5", "=1/0");
  EXPECT_EQ(b.num("C4"), 1 + 2 + 3 + 4 + 8.0 / 100);
  EXPECT_TRUE(b.is_error("C5", CellError::Div0));
  EXPECT_TRUE(b.is_error("C9", CellError::Div0));
}

// Random edits inside the table, on its edge and right below it: after each, the incremental recalculation
// shows exactly what a full recalculation of a copy of the workbook shows.
TEST(KeptAreas, IncrementalRecalculationMatchesFullAfterRandomEdits) {
  Book b;
  fill(b);
  b.full();
  std::mt19937 gen(20261217);
  const std::vector<std::string> inputs = {"5", "-0.1", "0.3", "1e300", "text", "", "=1/0", "=A1+1",
                                           "=SEQUENCE(2)", "=B2*3", "=SUM($A$1:A3)", "=D1"};
  for (int step = 0; step < 300; ++step) {
    const int col = std::uniform_int_distribution<int>(0, 1)(gen);
    const int row = std::uniform_int_distribution<int>(1, kRows)(gen);
    const std::string& input = inputs[std::uniform_int_distribution<size_t>(0, inputs.size() - 1)(gen)];
    const std::string addr = std::string(1, char('A' + col)) + row_text(row);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + addr + " := " + input);
    b.edit(addr, input);

    Book fresh;
    fresh.wb = b.wb;
    fresh.full();
    for (int r = 1; r <= kRows + 2; ++r) {
      for (char c = 'A'; c <= 'H'; ++c) {
        const std::string at = std::string(1, c) + row_text(r);
        ASSERT_TRUE(b.get(at).same_as(fresh.get(at))) << at;
      }
    }
  }
}


// Exact lookups repeated over one table go through the run's hash index: every answer must be the first
// match that walking the table finds, over duplicates, numbers equal only after rounding, case-folded texts,
// booleans, errors and gaps.
TEST(KeptAreas, IndexedExactLookupsAnswerAsTheWalk) {
  const std::vector<std::string> pool = {"7",      "=0.1+0.2", "0.3",   "-0",     "0",       "Text",
                                         "TEXT",   "straße",   "STRASSE", "=TRUE()", "=FALSE()", "=1/0",
                                         "",       "1e300",    "x*y",   "=NA()",  "12.5",    "ÅNGSTRÖM"};
  constexpr int kLines = 150;
  Book b;
  std::mt19937 gen(7);
  for (int r = 1; r <= kLines; ++r) {
    const std::string n = row_text(r);
    b.put("A" + n, pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(gen)]);
    b.put("E" + n, n);
  }
  const std::vector<std::string> keys = {"7",      "0.3",   "=0.1+0.2", "0",      "=-0", "text",  "Straße",
                                         "strasse", "=TRUE()", "=1/0",  "12.50",  "99",  "x*y",   "ångström",
                                         "=0.30000000000000004", "1E+300"};
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string n = row_text(static_cast<int>(k) + 1);
    b.put("B" + n, keys[k]);
    b.put("C" + n, "=MATCH(B" + n + ",$A$1:$A$" + row_text(kLines) + ",0)");
    b.put("D" + n, "=VLOOKUP(B" + n + ",$A$1:$E$" + row_text(kLines) + ",5,FALSE)");
  }
  b.full();
  std::vector<Value> column;
  for (int r = 1; r <= kLines; ++r) column.push_back(b.get("A" + row_text(r)));
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string n = row_text(static_cast<int>(k) + 1);
    SCOPED_TRACE(keys[k]);
    const Value key = b.get("B" + n);
    const lookup::SearchResult walk = lookup::find_exact(key, column);
    if (key.is_error()) continue;  // an error key answers itself before any search
    if (!walk.found) {
      EXPECT_TRUE(b.is_error("C" + n, CellError::NA));
      EXPECT_TRUE(b.is_error("D" + n, CellError::NA));
      continue;
    }
    EXPECT_EQ(b.num("C" + n), walk.position + 1.0);
    EXPECT_EQ(b.num("D" + n), walk.position + 1.0);
  }
}
}  // namespace
}  // namespace tabryn::calc
