// "range.setValues" (a block of JSON values from a top-left cell) and "range.fill" (one input in every
// selected cell, formulas shifted per cell).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "cmd/edit_commands.h"
#include "cmd/edit_input.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::edit {

namespace {

// Rows one "range.setValues" may carry (the sheet's row count).
constexpr size_t kMaxValueRows = kMaxRows;
// Cells one range of "range.fill" may cover: a whole column passes, two do not.
constexpr uint64_t kMaxFillCells = 2000000;

// A JSON number as a cell value: -0 stored as 0, values that are not finite as #NUM!.
Value number_value(const nlohmann::json& v) {
  const double x = v.get<double>();
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0.0 ? 0.0 : x);
}

// Writes one element of "range.setValues" at (row, col).
std::expected<void, CmdError> write_element(EditTx& tx, size_t sheet, uint32_t row, uint32_t col,
                                            const nlohmann::json& v) {
  if (v.is_boolean() || v.is_number()) {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    Value value = v.is_boolean() ? Value::boolean(v.get<bool>()) : number_value(v);
    (*s)->set_cell(row, col, Cell(std::move(value), (*s)->effective_style(row, col)));
    return {};
  }
  auto cell = interpret_input(tx.book, sheet, row, col, value_to_text(v));
  if (!cell) return std::unexpected(std::move(cell.error()));
  auto s = tx.sheet_mut(sheet);
  if (!s) return std::unexpected(std::move(s.error()));
  if (*cell) {
    (*s)->set_cell(row, col, std::move(**cell));
  } else {
    (*s)->take_cell(row, col);
  }
  return {};
}

// The template's formula moved by (dr, dc): relative references follow, references pushed off the
// sheet become #REF!. A formula whose text does not parse is kept as it is.
FormulaRef shifted_formula(const FormulaRef& f, const ExprPtr& tree, int64_t dr, int64_t dc) {
  if (!tree) return f;
  if (dr == 0 && dc == 0) return f;
  return FormulaRef(Formula::from_expr(tree->shift_refs(dr, dc)));
}

}  // namespace

RunResult set_values(Engine& engine, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  const nlohmann::json* values = params::get(params, "values");
  if (!values || !values->is_array()) {
    return std::unexpected(CmdError::invalid_params("range.setValues", "missing `values` (array of rows)"));
  }
  if (values->size() > kMaxValueRows) return std::unexpected(CmdError::invalid_params("range.setValues", "too many rows"));
  const CellRef origin = ranges->empty() ? CellRef{} : ranges->front().start;

  const size_t target = *sheet;
  uint64_t written = 0;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    if (!tx.book.sheet(target)) return std::unexpected(CmdError::message("no such sheet"));
    for (size_t r = 0; r < values->size(); ++r) {
      const nlohmann::json& element = (*values)[r];
      const uint64_t row = uint64_t(origin.row) + r;
      if (row > kLastRow) continue;
      auto write = [&](size_t c, const nlohmann::json& v) -> std::expected<void, CmdError> {
        const uint64_t col = uint64_t(origin.col) + c;
        if (col > kLastCol) return {};
        if (auto ok = write_element(tx, target, uint32_t(row), uint32_t(col), v); !ok) return ok;
        tx.changed.push_back({target, uint32_t(row), uint32_t(col)});
        ++written;
        return {};
      };
      if (element.is_array()) {
        for (size_t c = 0; c < element.size(); ++c) {
          if (auto ok = write(c, element[c]); !ok) return ok;
        }
      } else if (auto ok = write(0, element); !ok) {
        return ok;
      }
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"cells", written}};
}

RunResult fill_range(Engine& engine, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const std::string input = params::get_str(params, "input").value_or(std::string());
  const size_t target = *sheet;
  // The input is read at the active cell when it lies in one of the ranges, else at the first
  // range's top-left cell: a formula read elsewhere would point its relative references at the
  // wrong cells (even at the filled cells themselves).
  CellRef active = doc->selection.active;
  const bool inside =
      std::any_of(ranges->begin(), ranges->end(), [&](const RangeRef& r) { return r.contains(active); });
  if (!inside && !ranges->empty()) active = ranges->front().start;

  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // Interpreted once, at the active cell, which decides the style and any implied format.
    auto templ = interpret_input(tx.book, target, active.row, active.col, input);
    if (!templ) return std::unexpected(std::move(templ.error()));
    const std::optional<Cell>& t = *templ;
    const Value value = (t && !t->formula) ? t->value : Value();
    const FormulaRef formula = t ? t->formula : FormulaRef();
    const ExprPtr tree = formula ? formula->expr() : nullptr;
    const uint32_t style = t ? t->style : 0;

    auto s = tx.sheet_mut(target);
    if (!s) return std::unexpected(std::move(s.error()));
    Sheet& sh = **s;
    for (const RangeRef& r : *ranges) {
      if (r.rows() * r.cols() > kMaxFillCells) {
        return std::unexpected(CmdError::invalid_params("range.fill", "range too large"));
      }
      tx.changed.reserve(tx.changed.size() + r.rows() * r.cols());
      for (uint32_t row = r.start.row;; ++row) {
        for (uint32_t col = r.start.col;; ++col) {
          const Cell* stored = sh.cells.get(row, col);
          Cell cell(value, formula ? shifted_formula(formula, tree, int64_t(row) - active.row,
                                                     int64_t(col) - active.col)
                                   : FormulaRef(),
                    stored ? stored->style : style);
          sh.set_cell(row, col, std::move(cell));
          tx.changed.push_back({target, row, col});
          if (col == r.end.col) break;
        }
        if (row == r.end.row) break;
      }
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::edit
