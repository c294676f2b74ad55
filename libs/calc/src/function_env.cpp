// The function environment over an evaluation context.
#include "tabryn/calc/function_env.h"

#include <string>

#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

bool CallEnv::date_1904() const { return ctx_.host->workbook().date_system == DateSystem::D1904; }

double CallEnv::now() { return ctx_.host->now(); }

double CallEnv::random() { return ctx_.host->random(); }

// Evaluates the formula in the criteria cell at the given offset for one database record. Each
// trimmed, non-blank text header is bound to that record's value. There is no answer when no
// criteria area is set, the offset leaves the area or sheet limits, the sheet is missing, or the
// cell has no parsed formula.
std::optional<bool> CallEnv::criteria_formula(uint32_t crit_row, uint32_t crit_col, const Array& database,
                                              size_t record) {
  if (!has_criteria_area_) return std::nullopt;
  // The offsets are added in 64 bits, so a large offset is compared against the limits instead of
  // wrapping.
  const uint64_t row = uint64_t(criteria_.row1) + crit_row;
  const uint64_t col = uint64_t(criteria_.col1) + crit_col;
  if (row > kLastRow || col > kLastCol || row > criteria_.row2 || col > criteria_.col2) return std::nullopt;
  const Sheet* sheet = ctx_.host->workbook().sheet(criteria_.sheet);
  if (sheet == nullptr) return std::nullopt;
  const Cell* cell = sheet->cells.get(uint32_t(row), uint32_t(col));
  if (cell == nullptr || !cell->formula) return std::nullopt;
  const ExprPtr tree = cell->formula->expr();
  if (!tree) return std::nullopt;
  // The formula is written for the first record; a reference pushed past the last row becomes #REF!.
  const int64_t down = record == 0 ? -1 : static_cast<int64_t>(std::min<size_t>(record - 1, kMaxRows));
  const Expr moved = tree->shift_refs(down, 0);

  std::vector<Binding> bindings;
  for (size_t c = 0; c < database.cols; ++c) {
    const Value& header = database.at(0, c);
    if (!header.is_text()) continue;
    const std::string_view name = core::trim_white_space(header.as_text());
    if (name.empty()) continue;
    // A record past the database's rows binds Empty to every header.
    Value v = record < database.rows ? database.at(record, c) : Value();
    bindings.push_back(Binding{std::string(name), Operand(std::move(v))});
  }
  EvalContext inner{std::move(bindings), ctx_.host, criteria_.sheet, uint32_t(row), uint32_t(col), ctx_.depth + 1};
  // Past kMaxEvalDepth the formula is not evaluated and gives #CALC!, which bounds criteria
  // formulas that reach further criteria.
  Value v = inner.depth > kMaxEvalDepth ? Value::error(CellError::Calc) : finish_result(inner, eval_expr(inner, moved));
  // A result with no boolean reading, an error for instance, counts as false.
  auto b = v.to_scalar().to_bool();
  return b ? *b : false;
}

}  // namespace tabryn::calc
