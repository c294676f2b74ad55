// Fuzz target: a sheet's saved solver names come from files, so arbitrary name texts go through the
// loader, the model parser, bounds, saving and the parameter echo; the raw text also goes through the
// constraint and reference readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solver/solver.h"
#include "tabryn/model/formula_cell.h"

using namespace tabryn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"solver_opt", "solver_typ", "solver_val", "solver_adj", "solver_num",
                                       "solver_neg", "solver_eng", "solver_lhs1", "solver_rel1", "solver_rhs1",
                                       "solver_lhs2", "solver_rel2", "solver_rhs2", "solver_ssz", "solver_mrt",
                                       "solver_rsd", "solver_rbv"};
  Workbook wb = Workbook::make();
  Sheet* sheet = wb.sheet_mut(0);
  sheet->set_cell(2, 1, Cell(Value::number(0), FormulaRef(Formula::parse("B1*B2+B4")), 0));
  sheet->set_cell(0, 1, Cell(Value::number(1)));
  size_t start = 0;
  for (const char* name : kNames) {
    if (start > text.size()) break;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    wb.names.push_back(DefinedName{name, 0, std::string(text.substr(start, end - start)), {}, true});
    start = end + 1;
  }
  if (auto params = solver::load_model_names(wb, 0)) {
    if (auto model = solver::model_params_in(wb, *params)) {
      SolverBounds bounds = solver::derive_bounds(*model);
      (void)bounds;
      solver::save_model_names(wb, *model);
      (void)solver::model_to_params(wb.sheets, *model);
    }
  }
  (void)solver::parse_constraints(wb.sheets, 0, nlohmann::json(std::string(text)));
  (void)solver::resolve_cells(wb.sheets, text, 0, solver::kMaxConstraintCells);
  (void)solver::unqualify_refs(text);
  (void)solver::qualify_refs(text, text);
  return 0;
}
