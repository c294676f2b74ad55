// Respelling calls of LAMBDA-defined names to the letter case of their definitions.
#include "tabryn/model/workbook.h"

#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

// Names whose formula is a LAMBDA, by DefinedName::is_lambda, in the order they are defined.
std::vector<std::string> Workbook::lambda_names() const {
  std::vector<std::string> out;
  for (const DefinedName& n : names) {
    if (n.is_lambda()) out.push_back(n.name);
  }
  return out;
}

Expr Workbook::respell_lambda_calls(Expr e) const {
  std::vector<std::string> lambdas = lambda_names();
  // Without any LAMBDA names the expression is returned untouched and no walk happens.
  if (lambdas.empty()) return e;
  return respell_calls(std::move(e), lambdas);
}

void Workbook::respell_all_lambda_calls() {
  std::vector<std::string> lambdas = lambda_names();
  if (lambdas.empty()) return;
  for (size_t s = 0; s < sheets.size(); ++s) {
    std::vector<RespelledFormula> changed;
    for (CellEntry e : sheets[s]->cells.iter()) {
      if (!e.cell.formula) continue;
      if (auto r = tabryn::respell_lambda_calls(e.row, e.col, e.cell, lambdas)) {
        changed.push_back(std::move(*r));
      }
    }
    // A sheet is reached through sheet_mut only when at least one of its formulas was respelled;
    // reading goes through sheets[s].
    if (changed.empty()) continue;
    Sheet* sheet = sheet_mut(s);
    for (RespelledFormula& r : changed) {
      // A position whose cell can no longer be found is skipped.
      if (Cell* c = sheet->cells.get_mut(r.row, r.col)) c->formula = FormulaRef(std::move(r.formula));
    }
  }
  for (DefinedName& n : names) {
    // A name that does not parse keeps its text; one whose tree is unchanged keeps its original
    // spelling, since only changed trees are written back as text.
    auto parsed = formula::parse(n.formula);
    if (!parsed) continue;
    Expr after = respell_calls(*parsed, lambdas);
    if (after == *parsed) continue;
    n.formula = after.to_text();
  }
}

}  // namespace tabryn
