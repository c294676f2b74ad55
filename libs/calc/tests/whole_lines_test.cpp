// Whole columns and rows: reading them stops at the sheet's used range, but every cell past it is Empty and
// counts as such wherever Empty can match; a formula whose result follows the cut is evaluated again when the
// used range moves.
#include <gtest/gtest.h>

#include <string>

#include "recalc_fixture.h"

namespace tabryn::calc {
namespace {

using testing::Book;

TEST(WholeLines, CellsPastTheUsedRangeCountAsEmpty) {
  Book b;
  const size_t out = b.add_sheet("Out");
  b.put("A1", "x");
  struct Case {
    const char* formula;
    double expected;
  };
  const Case cases[] = {
      {"COUNTBLANK(Sheet1!C:C)", 1048576},
      {"COUNTBLANK(Sheet1!1:1)", 16383},
      {"COUNTIF(Sheet1!A:A,\"\")", 1048575},
      {"COUNTIF(Sheet1!A:A,\"<>x\")", 1048575},
      {"COUNTIFS(Sheet1!A:A,\"\",Sheet1!B:B,\"\")", 1048575},
      // Just past the size that reading cuts, and just below it: the same count of empty cells either way.
      {"COUNTIF(Sheet1!A1:A16385,\"\")", 16384},
      {"COUNTIF(Sheet1!A1:A16384,\"\")", 16383},
      {"ROWS(Sheet1!A:A=1)", 1048576},
      {"SUM((Sheet1!A:A=\"\")*1)", 1048575},
      {"ROWS(LEN(Sheet1!A:A))", 1048576},
      {"COLUMNS(-Sheet1!1:1)", 16384},
      // A range read cut and a comparison over its whole shape still agree.
      {"ROWS(FILTER(Sheet1!A:A,Sheet1!A:A<>\"\"))", 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    b.put("A" + std::to_string(i + 1), std::string("=") + cases[i].formula, out);
  }
  b.full();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].formula);
    EXPECT_EQ(b.num("A" + std::to_string(i + 1), out), cases[i].expected);
  }
}

TEST(WholeLines, FormulasFollowTheUsedRange) {
  Book b;
  const size_t out = b.add_sheet("Out");
  b.put("A1", "3");
  b.put("A1", "=ROWS(SORT(Sheet1!A:A))", out);
  b.full();
  EXPECT_EQ(b.num("A1", out), 1);
  // A cell outside column A moves the used range down: the column now reads nine rows.
  b.edit("Z9", "y");
  EXPECT_EQ(b.num("A1", out), 9);
  b.edit("A2", "=ROWS(SORT(Sheet1!A:A))", out);
  EXPECT_EQ(b.num("A2", out), 9);
  // Clearing the far cell moves it back.
  b.edit("Z9", "");
  EXPECT_EQ(b.num("A1", out), 1);
}

}  // namespace
}  // namespace tabryn::calc
