// libFuzzer target: formula texts that get one shape key share one tree. Two texts at two cells: whenever
// their keys are equal, the second must parse to the first's tree moved by the distance between the cells;
// and after sharing them in a store, each cell's own tree is still the one its text parses to.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "tabryn/formula/parser.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/formula_text_sharing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  if (size < 8) return 0;
  auto word = [&](size_t at) { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; };
  // Rows and columns near both edges of the sheet, the second cell below or right of the first.
  const uint32_t r1 = (word(0) * 17u) & kLastRow;
  const uint32_t c1 = word(2) & kLastCol;
  const uint32_t r2 = std::min<uint32_t>(kLastRow, r1 + (word(4) & 0x3FF));
  const uint32_t c2 = word(6) & kLastCol;
  const std::string_view rest(reinterpret_cast<const char*>(data + 8), size - 8);
  const size_t cut = rest.find('\n');
  const std::string t1(rest.substr(0, cut));
  const std::string t2(cut == std::string_view::npos ? rest : rest.substr(cut + 1));

  std::string k1, k2;
  if (relative_formula_key(t1, r1, c1, k1) && relative_formula_key(t2, r2, c2, k2) && k1 == k2) {
    auto e1 = formula::parse(t1);
    auto e2 = formula::parse(t2);
    if (e1.has_value() != e2.has_value()) __builtin_trap();
    if (e1) {
      const Expr moved = e1->offset_refs(static_cast<int32_t>(r2 - r1), static_cast<int32_t>(c2) - static_cast<int32_t>(c1));
      if (!(moved == *e2)) __builtin_trap();
    }
  }

  if (r1 == r2 && c1 == c2) return 0;
  CellStore cells;
  cells.set(r1, c1, Cell(Value(), FormulaRef(Formula(t1)), 0));
  cells.set(r2, c2, Cell(Value(), FormulaRef(Formula(t2)), 0));
  share_formula_texts(cells);
  for (auto [row, col, text] : {std::tuple{r1, c1, &t1}, std::tuple{r2, c2, &t2}}) {
    const Cell* c = cells.get(row, col);
    if (c == nullptr || !c->formula || c->formula->text != *text) __builtin_trap();
    auto want = formula::parse(*text);
    const ExprPtr own = c->formula->expr();
    if (want.has_value() != (own != nullptr)) __builtin_trap();
    if (own && !(*own == *want)) __builtin_trap();
  }
  return 0;
}
