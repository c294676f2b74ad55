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

// A reference through the edits of the sheet named `sheet`, in order; nothing when one destroys it.
// A reference without a sheet belongs to `home`; 3-D references never move.
std::optional<Reference> through_edits(const Reference& r, std::string_view home, std::string_view sheet,
                                       std::span<const StructuralEdit> edits) {
  std::optional<Reference> now = r;
  for (const StructuralEdit& edit : edits) {
    const bool applies = (now->sheet.is_none() && core::ascii_iequals(home, sheet)) ||
                         (now->sheet.is_single() && core::ascii_iequals(now->sheet.first(), sheet));
    if (!applies) continue;
    now = now->adjust(edit);
    if (!now) return std::nullopt;
  }
  return now;
}

// Whether some reference of the tree moves or breaks, found without rebuilding the tree: most
// formulas of a large sheet lie before the edit and stay as they are.
bool edits_touch(const Expr& tree, std::string_view home, std::string_view sheet,
                 std::span<const StructuralEdit> edits) {
  bool touched = false;
  tree.visit([&](const Expr& e) {
    const Reference* r = touched ? nullptr : e.ref_if();
    if (!r) return;
    const std::optional<Reference> after = through_edits(*r, home, sheet, edits);
    touched = !after || !(*after == *r);
  });
  return touched;
}

// The tree with every reference through the edits, rebuilt once.
Expr adjust_for_edits(const Expr& tree, std::string_view home, std::string_view sheet,
                      std::span<const StructuralEdit> edits) {
  return tree.map_refs([&](Expr e) {
    if (!e.is(ExprKind::Ref)) return e;
    std::optional<Reference> after = through_edits(e.as_ref(), home, sheet, edits);
    if (!after) return Expr::error(CellError::Ref);
    e.ref_mut() = std::move(*after);
    return e;
  });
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
      for (const StructuralEdit& edit : edits) {
        if (arrays_follow(edit) && edited && array) array = edit.apply_to_range(*array);
      }
      const bool touched = edits_touch(*tree, home, sheet, edits);
      if (!touched && array == f.formula->array) continue;
      Expr after = touched ? adjust_for_edits(*tree, home, sheet, edits) : Expr(*tree);
      std::string text = after.to_text();
      if (text == f.formula->text && array == f.formula->array) continue;
      changed.push_back({f.row, f.col, Formula(std::move(text), std::make_shared<const Expr>(std::move(after)), array)});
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
    n.formula = adjust_for_edits(*parsed, kNoHomeSheet, sheet, edits).to_text();
  }
}

}  // namespace tabryn
