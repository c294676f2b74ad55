// Formulas filled down that share one tree calculate exactly as formulas that each hold their own, and
// incremental recalculation after random edits inside, beside and under a table that formulas read agrees
// with a full recalculation of the same workbook.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recalc_fixture.h"

namespace tabryn::calc {
namespace {

using testing::Book;
using testing::cell_from_input;

constexpr uint32_t kRows = 40;

// One text per filled column, for the formula of 1-based row r: relative, mixed and absolute references,
// ranges that move and grow, other sheets, names, lambdas (own and named), INDIRECT, OFFSET, LET, SUMIF's
// derived range, implicit intersection and spills.
std::vector<std::string> filled_texts(uint32_t r) {
  const std::string n = std::to_string(r);
  const std::string n1 = std::to_string(r + 1);
  const std::string n2 = std::to_string(r + 2);
  return {
      "=A" + n + "*2+1",
      "=SUM($A$1:A" + n + ")",
      "=A" + n + "+A" + n1,
      "=SUM(A" + n + ":B" + n2 + ")",
      "=Data!A" + n + "*3+Data!$B$2",
      "=INDIRECT(\"A\"&ROW())+A" + n,
      "=OFFSET(A" + n + ",1,0)",
      "=LET(x,A" + n + ",x*2+C" + n + ")",
      "=LAMBDA(v,v+A" + n + ")(10)",
      "=Twice(A" + n + ")",
      "=Here*10",
      "=SUMIF(A$1:A" + n + ",\">3\",A$1:A" + n + ")",
      "=@A$1:A$" + std::to_string(kRows),
      "=ROW()+COLUMN(B" + n + ")",
      "=IF(A" + n + ">20,A" + n + ":A" + n1 + ",\"small\")",
      "=D" + n + "&\"/\"&E" + n,
      "=VLOOKUP(A" + n + ",$A$1:$C$" + std::to_string(kRows) + ",3,FALSE)",
  };
}

void fill_book(Book& b) {
  b.add_sheet("Data");
  b.wb.names.push_back(DefinedName{"Twice", std::nullopt, "LAMBDA(x,x*2)"});
  b.wb.names.push_back(DefinedName{"Here", std::nullopt, "A1"});
  Sheet* s = b.wb.sheet_mut(0);
  Sheet* d = b.wb.sheet_mut(1);
  for (uint32_t r = 0; r < kRows + 3; ++r) {
    s->set_cell(r, 0, Cell(Value::number((r * 7) % 31)));
    s->set_cell(r, 1, Cell(Value::number(r + 0.5)));
    d->set_cell(r, 0, Cell(Value::number(r * 1.25)));
    d->set_cell(r, 1, Cell(Value::number(100 - r)));
  }
  for (uint32_t r = 0; r < kRows; ++r) {
    const std::vector<std::string> texts = filled_texts(r + 1);
    for (uint32_t c = 0; c < texts.size(); ++c) s->set_cell(r, 3 + c, cell_from_input(texts[c]));
  }
  // A fill that reaches the last row and wraps to the first.
  for (uint32_t r = kLastRow - 3; r <= kLastRow; ++r) {
    s->set_cell(r, 2, cell_from_input("=A" + std::to_string(((r + 2) & kLastRow) + 1) + "+1"));
  }
}

size_t share_all(Workbook& wb) {
  size_t n = 0;
  for (size_t i = 0; i < wb.sheets.size(); ++i) n += share_formula_copies(wb.sheet_mut(i)->cells);
  return n;
}

// Every stored cell of every sheet holds the same value, and formulas the same text and tree.
void expect_same_cells(const Workbook& a, const Workbook& b) {
  ASSERT_EQ(a.sheets.size(), b.sheets.size());
  for (size_t i = 0; i < a.sheets.size(); ++i) {
    const CellStore& x = a.sheet(i)->cells;
    const CellStore& y = b.sheet(i)->cells;
    ASSERT_EQ(x.len(), y.len());
    for (CellEntry e : x.iter()) {
      SCOPED_TRACE(std::to_string(i) + "!" + (CellRef{e.row, e.col}).fmt_a1());
      const Cell* o = y.get(e.row, e.col);
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(e.cell.value.same_as(o->value))
          << e.cell.value.display_text() << " vs " << o->value.display_text();
      ASSERT_EQ(static_cast<bool>(e.cell.formula), static_cast<bool>(o->formula));
      if (e.cell.formula) {
        EXPECT_EQ(e.cell.formula->text, o->formula->text);
        EXPECT_TRUE(*e.cell.formula == *o->formula);
      }
    }
    EXPECT_EQ(a.sheet(i)->spill_ranges, b.sheet(i)->spill_ranges);
  }
}

TEST(RecalcShared, FilledCopiesCalculateAsTheirOwnTrees) {
  Book own;
  fill_book(own);
  Book shared;
  fill_book(shared);
  const size_t n = share_all(shared.wb);
  // Every filled column shares below its first row (the wrapping fill included).
  EXPECT_GE(n, 17u * (kRows - 1) + 3);
  const Cell* c = shared.wb.sheet(0)->cells.get(5, 3);
  ASSERT_TRUE(c && c->formula);
  EXPECT_TRUE(c->formula->is_shared_copy());
  EXPECT_EQ(c->formula->text, "A6*2+1");
  EXPECT_EQ(c->formula->expr()->to_text(), "A6*2+1");
  expect_same_cells(own.wb, shared.wb);

  own.full();
  shared.full();
  expect_same_cells(own.wb, shared.wb);
  EXPECT_EQ(own.num("C1048576"), shared.num("C1048576"));

  // Edits recalculated incrementally reach shared copies as they reach the others.
  for (const char* a1 : {"A1", "A7", "A40", "Data!A3"}) {
    for (Book* b : {&own, &shared}) {
      if (std::string(a1) == "Data!A3") {
        b->edit("A3", "77", 1);
      } else {
        b->edit(a1, "19");
      }
    }
    SCOPED_TRACE(a1);
    expect_same_cells(own.wb, shared.wb);
  }
}

TEST(RecalcShared, SharingKeepsTextsAndSkipsWhatDiffers) {
  CellStore cells;
  cells.set(0, 0, cell_from_input("=B1*2"));
  cells.set(1, 0, cell_from_input("=B2*2"));
  cells.set(2, 0, cell_from_input("=B3*3"));   // another formula
  cells.set(3, 0, cell_from_input("=B4*3"));
  cells.set(5, 0, cell_from_input("=B6*3"));   // a gap above
  cells.set(6, 0, cell_from_input("=$B$6*3")); // absolute where the one above is relative
  cells.set(7, 0, cell_from_input("=$B$6*3"));
  cells.set(8, 0, Cell(Value(), FormulaRef(Formula("B9*3")), 0));  // text only, no tree
  EXPECT_EQ(share_formula_copies(cells), 3u);
  const std::vector<std::pair<uint32_t, bool>> want = {{0, false}, {1, true},  {2, false}, {3, true},
                                                       {5, false}, {6, false}, {7, true},  {8, false}};
  for (const auto& [row, is_shared] : want) {
    SCOPED_TRACE(row);
    const Cell* c = cells.get(row, 0);
    ASSERT_TRUE(c && c->formula);
    EXPECT_EQ(c->formula->is_shared_copy(), is_shared);
    if (c->formula->has_tree()) {
      EXPECT_EQ(c->formula->expr()->to_text(), c->formula->text);
    }
  }
  EXPECT_EQ(cells.get(1, 0)->formula->held_tree(), cells.get(0, 0)->formula->held_tree());
  // Sharing again changes nothing.
  EXPECT_EQ(share_formula_copies(cells), 0u);
}

// The graph registers every filled copy with the areas its own tree refers to, whether the copies become one
// run or (ends that cross, references leaving the sheet, areas growing past the clipping size) cell by cell.
TEST(RecalcShared, GraphOfFilledCopiesHoldsEachCopysOwnAreas) {
  struct Case {
    const char* what;
    uint32_t first_row;  // 0-based row of the first copy
    uint32_t rows;
    std::string (*text)(uint32_t row);  // the formula of 1-based row `row`
  };
  const Case cases[] = {
      {"moving cell", 0, 12, [](uint32_t r) { return "=A" + std::to_string(r) + "*2"; }},
      {"fixed cell", 0, 12, [](uint32_t) { return std::string("=$A$1+1"); }},
      {"growing range", 0, 12, [](uint32_t r) { return "=SUM($A$1:A" + std::to_string(r) + ")"; }},
      {"moving window", 0, 12,
       [](uint32_t r) { return "=SUM(A" + std::to_string(r) + ":B" + std::to_string(r + 2) + ")"; }},
      {"ends cross", 0, 12, [](uint32_t r) { return "=SUM(A$6:A" + std::to_string(r) + ")"; }},
      {"ends meet at the last copy", 0, 3, [](uint32_t r) { return "=SUM(A$3:A" + std::to_string(r) + ")"; }},
      {"two sheets and SUMIF", 0, 12,
       [](uint32_t r) {
         const std::string n = std::to_string(r);
         return "=Data!A" + n + "+SUMIF(A$1:A" + n + ",\">2\",B$1)";
       }},
      {"wraps past the last row", kLastRow - 5, 6,
       [](uint32_t r) { return "=A" + std::to_string(((r + 2) & kLastRow) + 1) + "+1"; }},
      {"grows past clipping", 16'380, 12,
       [](uint32_t r) { return "=SUM($A$1:A" + std::to_string(r) + ")"; }},
      {"range operator", 0, 12,
       [](uint32_t r) { return "=SUM(A" + std::to_string(r) + ":INDEX(B$1:B$8,3))"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.add_sheet("Data");
    Sheet* s = b.wb.sheet_mut(0);
    for (uint32_t k = 0; k < c.rows; ++k) s->set_cell(c.first_row + k, 3, cell_from_input(c.text(c.first_row + k + 1)));
    ASSERT_EQ(share_formula_copies(s->cells), c.rows - 1);
    DepGraph::rebuild(b.state, b.wb);
    const DepGraph& g = b.state.graph;
    EXPECT_EQ(g.formula_count(), c.rows);
    for (uint32_t k = 0; k < c.rows; ++k) {
      const CellKey key{0, c.first_row + k, 3};
      SCOPED_TRACE(k);
      const Formula& f = *b.wb.sheet(0)->cells.get(key.row, key.col)->formula;
      const FormulaDeps own = collect_formula_deps(*f.expr(), 0, b.wb.sheets);
      const std::optional<FormulaDeps> got = g.deps_of(key);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->areas, own.areas);
      EXPECT_EQ(got->is_volatile, own.is_volatile);
    }
  }
}

// A table of constants and formulas (A1:C30) read by VLOOKUPs, growing sums and a moving window, edited at
// random inside the table, in the row under it and the column beside it, and in the formulas that read it.
TEST(RecalcShared, RandomEditsAroundKeptAreasMatchFullRecalculation) {
  std::mt19937 rng(20261217);
  Book inc;
  constexpr uint32_t kTable = 30;
  for (uint32_t r = 0; r < kTable; ++r) {
    const std::string n = std::to_string(r + 1);
    inc.put("A" + n, std::to_string(r % 9 + 1));
    inc.put("B" + n, "=A" + n + "*3");
    inc.put("C" + n, "=B" + n + "+A" + n);
  }
  for (uint32_t r = 0; r < 60; ++r) {
    const std::string n = std::to_string(r + 1);
    inc.put("E" + n, "=VLOOKUP(" + std::to_string(r % 10 + 1) + ",$A$1:$C$" + std::to_string(kTable) + ",3,FALSE)");
    inc.put("F" + n, "=SUM($B$1:B" + n + ")");
    inc.put("G" + n, "=SUM(B" + n + ":C" + std::to_string(r + 3) + ")+E" + n);
    inc.put("H" + n, "=COUNTIF($A$1:$D$" + std::to_string(kTable + 1) + ",\">4\")");
  }
  share_formula_copies(inc.wb.sheet_mut(0)->cells);
  inc.full();
  for (int step = 0; step < 120; ++step) {
    std::string a1;
    std::string input;
    switch (rng() % 5) {
      case 0:  // a constant inside the table
        a1 = "A" + std::to_string(rng() % kTable + 1);
        input = std::to_string(rng() % 12);
        break;
      case 1:  // a formula inside the table
        a1 = "B" + std::to_string(rng() % kTable + 1);
        input = "=A" + std::to_string(rng() % kTable + 1) + "*" + std::to_string(rng() % 5);
        break;
      case 2:  // the row under the table or the column beside it
        a1 = rng() % 2 ? "A" + std::to_string(kTable + 1) : "D" + std::to_string(rng() % kTable + 1);
        input = rng() % 3 ? std::to_string(rng() % 12) : "=A1+1";
        break;
      case 3:  // a reader replaced or cleared
        a1 = std::string(1, static_cast<char>('E' + rng() % 4)) + std::to_string(rng() % 60 + 1);
        input = rng() % 3 ? "=SUM($A$1:C" + std::to_string(rng() % kTable + 1) + ")" : "";
        break;
      default:  // a table cell cleared
        a1 = std::string(1, static_cast<char>('A' + rng() % 3)) + std::to_string(rng() % kTable + 1);
        input = "";
        break;
    }
    SCOPED_TRACE(std::to_string(step) + ": " + a1 + " := " + input);
    inc.edit(a1, input);
    Book fresh;
    fresh.wb = inc.wb;
    fresh.full();
    ASSERT_NO_FATAL_FAILURE(expect_same_cells(inc.wb, fresh.wb));
  }
}

}  // namespace
}  // namespace tabryn::calc
