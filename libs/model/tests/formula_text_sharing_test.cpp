// Formula texts read from storage share one parsed tree per shape, and every cell's own tree stays the
// tree its text parses to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/formula/parser.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/formula_text_sharing.h"

namespace tabryn {
namespace {

// Formats a 0-based row and column as an A1 address; for example, (0, 1) gives B1.
std::string a1(uint32_t row, uint32_t col) { return CellRef{row, col}.fmt_a1(); }

// Each case writes one formula shape at eleven positions and runs share_formula_texts once. It
// checks that sharing happens exactly when expected, and that every cell still reads its own text
// and yields a tree equal to a fresh parse of that text.
TEST(FormulaTextSharing, EveryCellKeepsTheTreeOfItsOwnText) {
  struct Case {
    const char* what;
    std::string (*text)(uint32_t row, uint32_t col);  // the formula written at (row, col), 0-based
    bool shares;  // copies of it share a tree
  };
  // Shapes marked false never share. They cover whole rows or columns (even as one identical
  // text), lower-case text, sheet spans, range corners on different sheets, structured and trim
  // references, a column past the last one, and text that fails to parse.
  const Case cases[] = {
      {"relative cell", [](uint32_t r, uint32_t c) { return a1(r, c + 1) + "*2+1"; }, true},
      {"mixed and absolute", [](uint32_t r, uint32_t c) { return "$A" + std::to_string(r + 1) + "+" + a1(r, c) + "+$C$3"; }, true},
      {"growing range", [](uint32_t r, uint32_t c) { return "SUM($A$1:" + a1(r, c + 2) + ")"; }, true},
      {"ends that cross", [](uint32_t r, uint32_t) { return "SUM(A$6:A" + std::to_string(r + 1) + ")"; }, true},
      {"function names like cells", [](uint32_t r, uint32_t) { return "LOG10(A" + std::to_string(r + 1) + ")+ATAN2(1,2)"; }, true},
      {"sheets", [](uint32_t r, uint32_t) { return "Data!B" + std::to_string(r + 1) + "+'My Sheet'!$C" + std::to_string(r + 2); }, true},
      {"texts with addresses", [](uint32_t r, uint32_t) { return "\"A1\"&B" + std::to_string(r + 1) + "&\"\"\"C2\""; }, true},
      {"lookup", [](uint32_t r, uint32_t) { return "VLOOKUP(A" + std::to_string(r + 1) + ",$A$1:$B$1000,2,FALSE)"; }, true},
      {"numbers and errors", [](uint32_t r, uint32_t) { return "1E+5+.5+2.5E3+B" + std::to_string(r + 1) + "+IFERROR(#REF!,#N/A)"; }, true},
      {"spill reference", [](uint32_t r, uint32_t) { return "SUM(B" + std::to_string(r + 1) + "#)"; }, true},
      {"same text everywhere", [](uint32_t, uint32_t) { return std::string("$A$1*2"); }, true},
      {"whole rows", [](uint32_t r, uint32_t) { return "SUM(" + std::to_string(r + 1) + ":" + std::to_string(r + 1) + ")"; }, false},
      {"whole columns", [](uint32_t, uint32_t c) { return "SUM(" + a1(0, c + 1).substr(0, 1) + ":C)"; }, false},
      {"one whole-row text everywhere", [](uint32_t, uint32_t) { return std::string("SUM(1:3)"); }, false},
      {"one whole-column text everywhere", [](uint32_t, uint32_t) { return std::string("SUM(B:$C)"); }, false},
      {"lower case", [](uint32_t r, uint32_t) { return "a" + std::to_string(r + 1) + "*2"; }, false},
      {"sheet span", [](uint32_t r, uint32_t) { return "SUM(Jan:Mar!A" + std::to_string(r + 1) + ")"; }, false},
      {"corner on another sheet", [](uint32_t r, uint32_t) { return "SUM(A1:Data!B" + std::to_string(r + 1) + ")"; }, false},
      {"structured", [](uint32_t r, uint32_t) { return "SUM(T[x])+A" + std::to_string(r + 1); }, false},
      {"trim range", [](uint32_t r, uint32_t) { return "SUM(A1:.A" + std::to_string(r + 1) + ")"; }, false},
      {"beyond the last column", [](uint32_t, uint32_t) { return std::string("XFE1+1"); }, false},
      {"does not parse", [](uint32_t r, uint32_t) { return "SUM(A" + std::to_string(r + 1) + ",,"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellStore cells;
    // Down a column, across a row, and two far apart (the last row and column included).
    std::vector<CellRef> at;
    for (uint32_t r = 0; r < 6; ++r) at.push_back(CellRef{r, 3});
    for (uint32_t col = 5; col < 8; ++col) at.push_back(CellRef{2, col});
    at.push_back(CellRef{kLastRow, 3});
    at.push_back(CellRef{500, kLastCol - 2});
    for (const CellRef& p : at) cells.set(p.row, p.col, Cell(Value(), FormulaRef(Formula(c.text(p.row, p.col))), 0));
    // Only whether the count is nonzero is checked here; the next test fixes an exact count.
    const size_t shared = share_formula_texts(cells);
    EXPECT_EQ(shared > 0, c.shares) << shared;
    for (const CellRef& p : at) {
      SCOPED_TRACE(p.fmt_a1());
      const Cell* cell = cells.get(p.row, p.col);
      ASSERT_TRUE(cell && cell->formula);
      const std::string text = c.text(p.row, p.col);
      EXPECT_EQ(cell->formula->text, text);
      auto want = formula::parse(text);
      // expr() yields the shared tree when one is held and a fresh parse otherwise, and either
      // must equal the parse of this cell's own text.
      const ExprPtr own = cell->formula->expr();
      ASSERT_EQ(static_cast<bool>(want), static_cast<bool>(own));
      if (want) EXPECT_TRUE(*own == *want) << own->to_text() << " vs " << want->to_text();
    }
  }
}

// B1*2 at A1 and B2*2 at A2 are one relative shape and share a tree, which counts as 1, while C1+5
// appears once and keeps no tree.
TEST(FormulaTextSharing, FormulasThatAppearOnceStayTexts) {
  CellStore cells;
  cells.set(0, 0, Cell(Value(), FormulaRef(Formula("B1*2")), 0));
  cells.set(0, 1, Cell(Value(), FormulaRef(Formula("C1+5")), 0));
  cells.set(1, 0, Cell(Value(), FormulaRef(Formula("B2*2")), 0));
  // An array formula keeps its own record.
  cells.set(2, 0, Cell(Value(), FormulaRef(Formula("B3*2", nullptr, RangeRef{{2, 0}, {3, 0}})), 0));
  EXPECT_EQ(share_formula_texts(cells), 1u);
  EXPECT_TRUE(cells.get(0, 0)->formula->has_tree());
  EXPECT_EQ(cells.get(1, 0)->formula->held_tree(), cells.get(0, 0)->formula->held_tree());
  EXPECT_FALSE(cells.get(0, 1)->formula->has_tree());
  EXPECT_FALSE(cells.get(2, 0)->formula->has_tree());
}

}  // namespace
}  // namespace tabryn
