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

// Whether some reference of the tree moves or breaks under the edit, found without rebuilding the
// tree: most formulas of a large sheet lie before the edit and stay as they are.
bool edit_touches(const Expr& tree, std::string_view home, std::string_view sheet, const StructuralEdit& edit) {
  const bool home_edited = core::ascii_iequals(home, sheet);
  bool touched = false;
  tree.visit([&](const Expr& e) {
    const Reference* r = touched ? nullptr : e.ref_if();
    if (!r) return;
    const bool applies = (r->sheet.is_none() && home_edited) ||
                         (r->sheet.is_single() && core::ascii_iequals(r->sheet.first(), sheet));
    if (!applies) return;
    const std::optional<Reference> after = r->adjust(edit);
    touched = !after || !(*after == *r);
  });
  return touched;
}

struct Rewritten {
  uint32_t row;
  uint32_t col;
  Formula formula;
};

}  // namespace

void Workbook::rewrite_formula_refs(std::string_view sheet, const StructuralEdit& edit) {
  rewrite_formula_refs(sheet, std::span<const StructuralEdit>(&edit, 1));
}

void Workbook::rewrite_formula_refs(std::string_view sheet, std::span<const StructuralEdit> edits) {
  // Moves carry an array formula's range with the cell itself (the paste does it); insertions and
  // deletions shift it here.
  auto arrays_follow = [](const StructuralEdit& edit) {
    return !std::holds_alternative<StructuralEdit::Move>(edit.kind) &&
           !std::holds_alternative<StructuralEdit::MoveToSheet>(edit.kind);
  };
  for (size_t s = 0; s < sheets.size(); ++s) {
    std::vector<FormulaCellEntry> formulas = sheets[s]->collect_formula_cells();
    if (formulas.empty()) continue;
    const std::string home = sheets[s]->name;
    const bool edited = core::ascii_iequals(home, sheet);
    std::vector<Rewritten> changed;
    for (const FormulaCellEntry& f : formulas) {
      ExprPtr tree = f.formula->expr();
      if (!tree) continue;
      std::optional<RangeRef> array = f.formula->array;
      const Expr* now = tree.get();
      std::optional<Expr> after;
      for (const StructuralEdit& edit : edits) {
        if (arrays_follow(edit) && edited && array) array = edit.apply_to_range(*array);
        if (!edit_touches(*now, home, sheet, edit)) continue;
        after = now->adjust_for_edit(home, sheet, edit);
        now = &*after;
      }
      if (!after && array == f.formula->array) continue;
      std::string text = now->to_text();
      if (text == f.formula->text && array == f.formula->array) continue;
      ExprPtr shared = after ? std::make_shared<const Expr>(std::move(*after)) : tree;
      changed.push_back({f.row, f.col, Formula(std::move(text), std::move(shared), array)});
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
    Expr e = std::move(*parsed);
    for (const StructuralEdit& edit : edits) e = std::move(e).adjust_for_edit(kNoHomeSheet, sheet, edit);
    n.formula = e.to_text();
  }
}

}  // namespace tabryn
