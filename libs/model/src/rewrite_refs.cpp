// References of every formula and defined name following a structural edit of one sheet.
#include "tabryn/model/workbook.h"

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/structural_edit.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

std::vector<FormulaCellEntry> Sheet::collect_formula_cells() const {
  std::vector<FormulaCellEntry> out;
  for (CellEntry e : cells.iter()) {
    if (e.cell.formula) out.push_back({e.row, e.col, e.cell.formula});
  }
  return out;
}

namespace {

// A defined name's formula has no home sheet: an empty home never equals a sheet name, which is
// never empty, so only references that name the edited sheet move.
constexpr std::string_view kNoHomeSheet{};

struct Rewritten {
  uint32_t row;
  uint32_t col;
  Formula formula;
};

}  // namespace

void Workbook::rewrite_formula_refs(std::string_view sheet, const StructuralEdit& edit) {
  // Moves carry an array formula's range with the cell itself (the paste does it); insertions and
  // deletions shift it here.
  const bool arrays_follow = !std::holds_alternative<StructuralEdit::Move>(edit.kind) &&
                             !std::holds_alternative<StructuralEdit::MoveToSheet>(edit.kind);
  for (size_t s = 0; s < sheets.size(); ++s) {
    std::vector<FormulaCellEntry> formulas = sheets[s]->collect_formula_cells();
    if (formulas.empty()) continue;
    const std::string home = sheets[s]->name;
    const bool edited = core::ascii_iequals(home, sheet);
    std::vector<Rewritten> changed;
    for (const FormulaCellEntry& f : formulas) {
      ExprPtr tree = f.formula->expr();
      if (!tree) continue;
      Expr after = tree->adjust_for_edit(home, sheet, edit);
      std::string text = after.to_text();
      std::optional<RangeRef> array = f.formula->array;
      if (arrays_follow && edited && array) array = edit.apply_to_range(*array);
      if (text == f.formula->text && array == f.formula->array) continue;
      changed.push_back(
          {f.row, f.col, Formula(std::move(text), std::make_shared<const Expr>(std::move(after)), array)});
    }
    if (changed.empty()) continue;
    Sheet* w = sheet_mut(s);
    for (Rewritten& r : changed) {
      if (Cell* c = w->cells.get_mut(r.row, r.col)) c->formula = FormulaRef(std::move(r.formula));
    }
  }
  for (DefinedName& n : names) {
    auto parsed = formula::parse(n.formula);
    if (!parsed) continue;
    n.formula = std::move(*parsed).adjust_for_edit(kNoHomeSheet, sheet, edit).to_text();
  }
}

}  // namespace tabryn
