/*
 * Table-driven tests for reading A1-style cell and range references and for converting column
 * letters. Each table row gives the input, whether it should parse and, if so, the zero-based
 * coordinates, the absolute flags and the leftover text or the canonical printed form.
 */
#include "tabryn/core/cell_ref.h"

#include <gtest/gtest.h>

using namespace tabryn;

// Fields a case leaves out default to 0, not absolute and no leftover text, so short rows check
// those too. parse_cell_prefix stops after the reference and returns the rest; a zero row, row
// 1048577, column XFE or four letters fail.
TEST(CellRef, ParsePrefix) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t col = 0, row = 0;
    bool ca = false, ra = false;
    const char* rest = "";
  } cases[] = {
      {"A1", true, 0, 0},
      {"$B$3", true, 1, 2, true, true},
      {"xfd1048576", true, 16383, 1048575},
      {"A1:B2", true, 0, 0, false, false, ":B2"},
      {"A01", true, 0, 0},
      {"A0", false}, {"A1048577", false}, {"XFE1", false}, {"ABCD1", false}, {"A", false},
      {"1", false}, {"A$$1", false}, {"$$A1", false}, {"A00000001", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = core::parse_cell_prefix(c.text);
    ASSERT_EQ(p.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p->col, c.col);
    EXPECT_EQ(p->row, c.row);
    EXPECT_EQ(p->col_abs, c.ca);
    EXPECT_EQ(p->row_abs, c.ra);
    EXPECT_EQ(p->rest, c.rest);
  }
  // The braces list row before column: b7 is row 6, column 1. CellRef::parse rejects any text
  // around the reference, spaces included.
  EXPECT_EQ(CellRef::parse("b7"), (CellRef{6, 1}));
  for (auto t : {"A1B", " A1", "", "A1 "}) EXPECT_FALSE(CellRef::parse(t)) << t;
}

// Corners are put in order and outer spaces trimmed; a block spanning every row prints in column
// form, while the whole sheet prints as a cell range.
TEST(RangeRef, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    RangeRef r{};
    const char* printed = "";
  } all = {}, cases[] = {
      {" B2:A1 ", true, {{0, 0}, {1, 1}}, "A1:B2"},
      {"A:C", true, {{0, 0}, {kLastRow, 2}}, "A:C"},
      {"C:A", true, {{0, 0}, {kLastRow, 2}}, "A:C"},
      {"$A:$C", true, {{0, 0}, {kLastRow, 2}}, "A:C"},
      {"a:c", true, {{0, 0}, {kLastRow, 2}}, "A:C"},
      {"3:1", true, {{0, 0}, {2, kLastCol}}, "1:3"},
      {"$1:$3", true, {{0, 0}, {2, kLastCol}}, "1:3"},
      {"5:5", true, {{4, 0}, {4, kLastCol}}, "5:5"},
      {"A1", true, {{0, 0}, {0, 0}}, "A1"},
      {"A1:C1048576", true, {{0, 0}, {kLastRow, 2}}, "A:C"},
      {"A1:XFD1048576", true, {{0, 0}, {kLastRow, kLastCol}}, "A1:XFD1048576"},
      {"A", false}, {"1", false}, {"A1:B", false}, {"A:1", false}, {"0:1", false}, {"1:1048577", false},
      {"A:XFE", false}, {"A1:B2:C3", false}, {"A1 : B2", false}, {"Sheet1!A1", false},
  };
  (void)all;
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = RangeRef::parse(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(*r, c.r);
    EXPECT_EQ(r->fmt_a1(), c.printed);
  }
  EXPECT_EQ((RangeRef{{2, 1}, {2, 1}}).fmt_a1(), "B3");
}

// Letters count in bijective base 26: 25 is Z and 26 is AA; even UINT32_MAX yields some letters.
TEST(CellRef, ColumnLetters) {
  struct Case {
    uint32_t col;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (auto& c : cases) {
    EXPECT_EQ(core::column_letters(c.col), c.letters);
    EXPECT_EQ(core::parse_column_letters(c.letters), c.col);
  }
  EXPECT_FALSE(core::column_letters(UINT32_MAX).empty());
  EXPECT_EQ((CellRef{1048575, 16383}).fmt_a1(), "XFD1048576");
}
