// Rewriting the cell formulas of a sheet in a command's workbook copy (sheet renames and deletions,
// table renames and conversions).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd {

// Every cell formula of sheet `s` whose text `may_change` accepts, through `rewrite(tree, row, col)`. A
// formula is written only when its text changes, so sheets and bands without such a formula stay
// shared; formulas that do not parse are left alone, and an array formula keeps its range.
template <class P, class F>
void rewrite_sheet_formulas(Workbook& book, size_t s, P&& may_change, F&& rewrite) {
  std::vector<std::pair<CellRef, Formula>> changed;
  for (const FormulaCellEntry& f : book.sheets[s]->collect_formula_cells()) {
    if (!may_change(std::string_view(f.formula->text))) continue;
    ExprPtr tree = f.formula->expr();
    if (!tree) continue;
    Expr after = rewrite(*tree, f.row, f.col);
    std::string text = after.to_text();
    if (text == f.formula->text) continue;
    changed.emplace_back(CellRef{f.row, f.col},
                         Formula(std::move(text), std::make_shared<const Expr>(std::move(after)), f.formula->array));
  }
  if (changed.empty()) return;
  Sheet* w = book.sheet_mut(s);
  for (auto& [at, formula] : changed) {
    if (Cell* c = w->cells.get_mut(at.row, at.col)) c->formula = FormulaRef(std::move(formula));
  }
}

// The same over every formula of the sheet, with a rewrite that does not depend on the cell.
template <class F>
void rewrite_cell_formulas(Workbook& book, size_t s, F&& rewrite) {
  rewrite_sheet_formulas(
      book, s, [](std::string_view) { return true; },
      [&](const Expr& tree, uint32_t, uint32_t) { return rewrite(tree); });
}

}  // namespace tabryn::cmd
