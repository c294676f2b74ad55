// CELL, SHEET, SHEETS, ISFORMULA, FORMULATEXT and TEXT: forms that need the workbook behind the evaluation
// (sheet names, styles, formulas, column widths, the date system) or the position of the current cell.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "forms.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/form_ops.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc::forms {

namespace {

// Each form reads workbook state through ctx.host->workbook() and takes any reference argument
// down to the top-left cell of its first area. Without a reference, the form uses the evaluating
// cell's sheet, row and column from ctx. Positions are 0-based inside and reported 1-based. A
// missing sheet gives CELL neutral answers rather than an error, while ISFORMULA answers false and
// FORMULATEXT #N/A.
Operand text_operand(std::string_view s) { return Operand(Value::text(s)); }
Operand number(double x) { return Operand(Value::number(x)); }

// The 0-based sheet, row and column that CELL reports on.
struct Target {
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
};

// The formula of the top-left cell of the reference's first area, or null when there is none.
const Formula* formula_of(EvalContext& ctx, std::span<const Expr> args) {
  // No argument, a non-reference or an empty area list all give null, which FORMULATEXT turns into
  // #N/A.
  if (args.empty()) return nullptr;
  Operand o = eval_nested(ctx, args.front());
  if (!is_ref(o) || std::get<1>(o).empty()) return nullptr;
  const Area& a = std::get<1>(o).front();
  const Sheet* sheet = ctx.host->workbook().sheet(a.sheet);
  if (sheet == nullptr) return nullptr;
  // Only the top-left cell counts, even for a multi-cell area.
  const Cell* cell = sheet->cells.get(a.row1, a.col1);
  if (cell == nullptr || !cell->formula) return nullptr;
  return cell->formula.get();
}

}  // namespace

Operand cell(EvalContext& ctx, std::span<const Expr> args) {
  // Without an info type the result is #VALUE!.
  if (args.empty()) return error_operand(CellError::Value);
  auto info = operand_text(eval_to_value(ctx, args[0]));
  if (!info) return error_operand(info.error());
  // Info types are matched case-insensitively, so "Address" and "ADDRESS" are the same.
  const std::string kind = core::ascii_lower(*info);

  Target t{ctx.sheet, ctx.row, ctx.col};
  if (args.size() >= 2) {
    Operand o = eval_nested(ctx, args[1]);
    // A non-reference second argument is #VALUE!, while an empty area list is #REF!.
    if (!is_ref(o)) return error_operand(CellError::Value);
    const auto& areas = std::get<1>(o);
    if (areas.empty()) return error_operand(CellError::Ref);
    t = Target{areas.front().sheet, areas.front().row1, areas.front().col1};
  }
  const Workbook& wb = ctx.host->workbook();
  // The sheet may be null; each kind below handles that itself.
  const Sheet* sheet = wb.sheet(t.sheet);

  // The row is widened to 64 bits before adding 1, so the last row cannot wrap; row 4 (0-based)
  // shows as 5.
  if (kind == "address") return text_operand("$" + core::column_letters(t.col) + "$" + std::to_string(uint64_t(t.row) + 1));
  if (kind == "col") return number(double(t.col) + 1);
  if (kind == "row") return number(double(t.row) + 1);
  // These kinds never vary: 0 for color and parentheses, empty text for filename and prefix.
  if (kind == "color" || kind == "parentheses") return number(0);
  if (kind == "filename" || kind == "prefix") return text_operand("");
  if (kind == "contents") return Operand(ctx.host->cell_value(t.sheet, t.row, t.col));
  if (kind == "format") {
    // With no sheet, the format code is computed from an empty number format.
    return text_operand(cell_format_code(sheet ? cell_number_format(wb.styles, *sheet, t.row, t.col) : ""));
  }
  if (kind == "protect") {
    if (sheet == nullptr) return number(0);
    // 1 when the cell's effective style is locked, otherwise 0.
    return number(wb.styles.style(sheet->effective_style(t.row, t.col)).protection.locked ? 1 : 0);
  }
  if (kind == "sheetname") return text_operand(sheet ? std::string_view(sheet->name) : std::string_view());
  if (kind == "type") {
    const Value v = ctx.host->cell_value(t.sheet, t.row, t.col);
    // "b" for an empty cell, "l" for text, and "v" for every other value, errors included.
    return text_operand(v.is_empty() ? "b" : v.is_text() ? "l" : "v");
  }
  // The width in characters is rounded to a whole number; a null sheet is passed on as is.
  if (kind == "width") return number(std::round(column_width_chars(sheet, t.col)));
  // Any other info type is #VALUE!.
  return error_operand(CellError::Value);
}

Operand sheet(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty()) return number(double(ctx.sheet) + 1);
  Operand o = eval_nested(ctx, args.front());
  if (is_ref(o)) {
    const auto& areas = std::get<1>(o);
    if (areas.empty()) return error_operand(CellError::Ref);
    return number(double(areas.front().sheet) + 1);
  }
  // Text is looked up as a sheet name; an unknown name, like any other value, ends in #N/A.
  if (is_value(o) && std::get<0>(o).is_text()) {
    if (auto i = ctx.host->workbook().sheet_index(std::get<0>(o).as_text())) return number(double(*i) + 1);
  }
  return error_operand(CellError::NA);
}

Operand sheets(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty()) return number(double(ctx.host->workbook().sheets.size()));
  Operand o = eval_nested(ctx, args.front());
  if (!is_ref(o)) return error_operand(CellError::NA);
  // Areas on the sheet of the area just before count once: a 3-D span gives its sheet count.
  size_t count = 0;
  std::optional<size_t> previous;
  for (const Area& a : std::get<1>(o)) {
    // A new count starts whenever the sheet differs from the previous area's, so areas on sheets
    // 0,0,1,0 give 3, and no areas give 0.
    if (!previous || *previous != a.sheet) ++count;
    previous = a.sheet;
  }
  return number(double(count));
}

Operand isformula(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty()) return error_operand(CellError::NA);
  Operand o = eval_nested(ctx, args.front());
  // A non-reference or empty reference is #N/A here, not false.
  if (!is_ref(o) || std::get<1>(o).empty()) return error_operand(CellError::NA);
  const Area& a = std::get<1>(o).front();
  const Sheet* sheet = ctx.host->workbook().sheet(a.sheet);
  const Cell* c = sheet ? sheet->cells.get(a.row1, a.col1) : nullptr;
  // True only when the cell exists and holds a formula; a missing sheet or cell gives false.
  return Operand(Value::boolean(c != nullptr && c->formula));
}

Operand formulatext(EvalContext& ctx, std::span<const Expr> args) {
  const Formula* f = formula_of(ctx, args);
  if (f == nullptr) return error_operand(CellError::NA);
  // The stored formula text is shown with a leading "=".
  return text_operand("=" + f->text);
}

Operand text(EvalContext& ctx, std::span<const Expr> args) {
  if (args.size() != 2) return error_operand(CellError::Value);
  const Value value = eval_to_value(ctx, args[0]);
  const Value format = eval_to_value(ctx, args[1]);
  // The two arguments broadcast element by element, and a result above kMaxFormPositions positions
  // is #NUM!.
  if (broadcast_positions(value, format) > kMaxFormPositions) return error_operand(CellError::Num);
  // The workbook's date system is passed so that date serials format the same way the workbook
  // reads them.
  const bool d1904 = ctx.host->workbook().date_system == DateSystem::D1904;
  return Operand(broadcast2([&](const Value& v, const Value& f) { return text_element(d1904, v, f); }, value, format));
}

}  // namespace tabryn::calc::forms
