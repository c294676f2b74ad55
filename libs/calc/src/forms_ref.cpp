// Reference forms: ROW, COLUMN, ROWS, COLUMNS, AREAS and ISREF look at a reference itself; INDIRECT and INDEX
// make references; TRIMRANGE cuts one down. A registry function only ever sees values, so these live here.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/form_ops.h"
#include "tabryn/calc/result.h"
#include "tabryn/calc/trim.h"
#include "tabryn/core/cast.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"

namespace tabryn::calc::forms {

namespace {

// Each form evaluates its first argument with eval_nested, so references arrive as area lists
// instead of values. ROW and COLUMN default to the evaluating cell and use the first area after
// clip_to_used_range; ROWS and COLUMNS use the area as written. INDEX reads its indices through
// index_number. When any index is an array, index_over_arrays calls index_select for each position
// and reduces each selection with index_element. INDIRECT parses text into a reference expression,
// converting from R1C1 first if asked, and evaluates it with the reference offsets set to zero.
// TRIMRANGE reads both flags before evaluating its range and hands the work to trim_range.
Operand number(double x) { return Operand(Value::number(x)); }

// ROW and COLUMN: the 1-based numbers of the first area's rows (a column) or columns (a row).
Operand line_numbers(EvalContext& ctx, std::span<const Expr> args, bool rows) {
  // A missing argument means the evaluating cell, so ROW() in C7 gives 7.
  if (args.empty() || args.front().is(ExprKind::Missing)) return number(double(rows ? ctx.row : ctx.col) + 1);
  Operand o = eval_nested(ctx, args.front());
  if (is_lambda(o)) return error_operand(CellError::Value);
  if (is_value(o)) {
    const Value& v = std::get<0>(o);
    // Errors pass through; any other value is #VALUE!.
    return v.is_error() ? o : error_operand(CellError::Value);
  }
  const auto& areas = std::get<1>(o);
  if (areas.empty()) return error_operand(CellError::Ref);
  const Area a = clip_to_used_range(ctx, areas.front());
  const uint32_t first = rows ? a.row1 : a.col1;
  const uint32_t last = rows ? a.row2 : a.col2;
  // A single line gives a scalar; otherwise ROW returns a one-column array and COLUMN a one-row
  // array.
  if (first == last) return number(double(first) + 1);
  std::vector<Value> numbers = index_numbers(first, last);
  const size_t n = numbers.size();
  return Operand(Value::from_array(rows ? Array{n, 1, std::move(numbers)} : Array{1, n, std::move(numbers)}));
}

// ROWS and COLUMNS: the size of a one-area reference (uncut) or of an array; 1 for any other value.
Operand line_count(EvalContext& ctx, std::span<const Expr> args, bool rows) {
  if (args.size() != 1) return error_operand(CellError::Value);
  Operand o = eval_nested(ctx, args.front());
  if (is_lambda(o)) return error_operand(CellError::Value);
  if (is_ref(o)) {
    const auto& areas = std::get<1>(o);
    // A multi-area reference is #REF!, and unlike ROW the area is not clipped.
    if (areas.size() != 1) return error_operand(CellError::Ref);
    const Area& a = areas.front();
    return number(rows ? double(a.row2) - a.row1 + 1 : double(a.col2) - a.col1 + 1);
  }
  const Value& v = std::get<0>(o);
  if (v.is_error()) return o;
  if (v.is_array()) return number(double(rows ? v.as_array().rows : v.as_array().cols));
  // Any other scalar counts as one line.
  return number(1);
}

// One INDEX index as a whole number: Empty 0, booleans 1 and 0, text read as typed input, errors themselves.
std::expected<int64_t, CellError> index_number(Value v) {
  while (v.is_array()) v = v.as_array().data.empty() ? Value::number(0) : v.as_array().data.front();
  double x = 0;
  switch (v.kind()) {
    case ValueKind::Empty: break;
    case ValueKind::Number: x = v.as_number(); break;
    case ValueKind::Bool: x = v.as_bool() ? 1 : 0; break;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      // Text is parsed as typed input with the 1900 date system, whatever the workbook uses: " 2 "
      // gives 2 and "abc" gives #VALUE!.
      auto n = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
      if (!n) return std::unexpected(CellError::Value);
      x = n->value;
      break;
    }
    // This case cannot be reached, because the loop above has already removed arrays.
    case ValueKind::Array: break;
  }
  // The index is truncated toward zero and saturated: 2.7 becomes 2.
  return core::sat_cast<int64_t>(std::trunc(x));
}

// One element of INDEX with array indices: the selection as a single value; a selection of several cells
// cannot be one element (#CALC!).
Value index_element(EvalContext& ctx, const Operand& source, const Value& row, const Value& col, int64_t area,
                    bool two_args) {
  auto r = index_number(row);
  auto c = index_number(col);
  if (!r) return Value::error(r.error());
  if (!c) return Value::error(c.error());
  Operand sel = index_select(source, *r, *c, area, two_args);
  if (is_ref(sel)) {
    const auto& areas = std::get<1>(sel);
    // Checked before reading, so a selected whole column is not read only to be refused.
    if (areas.size() == 1 && !areas.front().is_single_cell()) return Value::error(CellError::Calc);
  }
  Value v = finish_result(ctx, std::move(sel));
  if (!v.is_array()) return v;
  const Array& a = v.as_array();
  // An empty selection gives Empty, and a single-element array gives its element.
  if (a.data.empty()) return Value();
  if (a.data.size() > 1) return Value::error(CellError::Calc);
  return a.data.front();
}

const Value& index_at(const Array& a, size_t r, size_t c, const Value& na) {
  // A dimension of size 1 is reused at every position, so index rows {1;2} with columns {1,2,3}
  // fill a 2x3 grid; positions past a longer index are #N/A.
  const size_t ru = a.rows == 1 ? 0 : r;
  const size_t cu = a.cols == 1 ? 0 : c;
  if (ru >= a.rows || cu >= a.cols || ru * a.cols + cu >= a.data.size()) return na;
  return a.data[ru * a.cols + cu];
}

Operand index_over_arrays(EvalContext& ctx, const Operand& source, const Value& row, const Value& col,
                          int64_t area, bool two_args) {
  const ArrayPtr rows = value_to_array(row);
  const ArrayPtr cols = value_to_array(col);
  // The output takes the larger row count and the larger column count of the two index arrays.
  const uint64_t nr = std::max<uint64_t>(rows->rows, cols->rows);
  const uint64_t nc = std::max<uint64_t>(rows->cols, cols->cols);
  // The cap is tested by division so that the product cannot overflow.
  if (nr != 0 && nc > kMaxFormPositions / nr) return error_operand(CellError::Num);
  const Value na = Value::error(CellError::NA);
  std::vector<Value> out;
  out.reserve(size_t(nr * nc));
  for (size_t i = 0; i < nr; ++i) {
    for (size_t j = 0; j < nc; ++j) {
      out.push_back(index_element(ctx, source, index_at(*rows, i, j, na), index_at(*cols, i, j, na), area,
                                  two_args));
    }
  }
  auto a = Array::from_vec(size_t(nr), size_t(nc), std::move(out));
  if (!a) return error_operand(CellError::Calc);
  return Operand(Value::from_array(std::move(*a)));
}

bool is_reference_expr(const Expr& e) {
  return e.is(ExprKind::Ref) || e.is(ExprKind::Name) || e.is(ExprKind::StructRef);
}

}  // namespace

Operand row(EvalContext& ctx, std::span<const Expr> args) { return line_numbers(ctx, args, true); }

Operand column(EvalContext& ctx, std::span<const Expr> args) { return line_numbers(ctx, args, false); }

Operand rows(EvalContext& ctx, std::span<const Expr> args) { return line_count(ctx, args, true); }

Operand columns(EvalContext& ctx, std::span<const Expr> args) { return line_count(ctx, args, false); }

Operand areas(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty()) return error_operand(CellError::Value);
  Operand o = eval_nested(ctx, args.front());
  // AREAS counts the areas of a reference; an error value passes through and any other value is
  // #VALUE!.
  if (is_ref(o)) return number(double(std::get<1>(o).size()));
  if (is_value(o) && std::get<0>(o).is_error()) return o;
  return error_operand(CellError::Value);
}

Operand isref(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty()) return Operand(Value::boolean(false));
  // True only when the argument evaluates to a reference.
  return Operand(Value::boolean(is_ref(eval_nested(ctx, args.front()))));
}

Operand indirect(EvalContext& ctx, std::span<const Expr> args) {
  ctx.host->note_volatile();
  if (args.empty() || args.size() > 2) return error_operand(CellError::Value);
  auto text = operand_text(eval_to_value(ctx, args[0]));
  if (!text) return error_operand(text.error());
  bool a1 = true;
  if (args.size() == 2 && !args[1].is(ExprKind::Missing)) {
    auto style = eval_to_value(ctx, args[1]).to_scalar().to_bool();
    // FALSE selects R1C1 style; a value that cannot be read as a boolean keeps A1.
    a1 = !style || *style;
  }
  std::string source = std::move(*text);
  bool rewritten = false;
  if (!a1) {
    // R1C1 text is converted relative to the evaluating cell, and a conversion error is returned
    // as it is.
    R1C1Outcome out = r1c1_text_to_a1(source, ctx.row, ctx.col);
    if (const auto* e = std::get_if<CellError>(&out)) return error_operand(*e);
    if (auto* s = std::get_if<std::string>(&out)) {
      source = std::move(*s);
      rewritten = true;
    }
  }
  auto parsed = formula::parse(source);
  // Text that does not parse as a reference, a name or a structured reference is #REF!.
  if (!parsed || !is_reference_expr(*parsed)) return error_operand(CellError::Ref);
  // In R1C1 style an A1 reference is not accepted; a name still is.
  if (!a1 && !rewritten && !parsed->is(ExprKind::Name)) return error_operand(CellError::Ref);
  // The text's references are read as written: the parsed tree is no shared copy.
  const int32_t saved_rows = std::exchange(ctx.ref_row_offset, 0);
  const int32_t saved_cols = std::exchange(ctx.ref_col_offset, 0);
  Operand o = eval_nested(ctx, *parsed);
  // The offsets are restored before the result is checked, so the #REF! path below also leaves ctx
  // as it was.
  ctx.ref_row_offset = saved_rows;
  ctx.ref_col_offset = saved_cols;
  // A name that evaluates to a value rather than a reference is #REF!.
  if (!is_ref(o)) return error_operand(CellError::Ref);
  return o;
}

Operand index(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty() || args.size() > 4) return error_operand(CellError::Value);
  const Operand source = eval_nested(ctx, args[0]);
  auto index_arg = [&](size_t i) -> std::optional<Value> {
    if (i >= args.size() || args[i].is(ExprKind::Missing)) return std::nullopt;
    return eval_to_value(ctx, args[i]);
  };
  const std::optional<Value> row_v = index_arg(1);
  const std::optional<Value> col_v = index_arg(2);
  // The area number defaults to 1.
  auto area_num = form_number_arg(ctx, args, 3, 1);
  if (!area_num) return error_operand(area_num.error());
  const int64_t area = core::sat_cast<int64_t>(std::trunc(*area_num));
  // Only exactly two arguments use the one-row rule: INDEX(A1:D1,3) gives C1, but INDEX(A1:D1,3,)
  // treats 3 as a row and is #REF!.
  const bool two_args = args.size() == 2;
  const Value zero = Value::number(0);
  const Value& row_val = row_v ? *row_v : zero;
  const Value& col_val = col_v ? *col_v : zero;
  // If either index is an array, the selection is made separately for each position.
  if (row_val.is_array() || col_val.is_array()) {
    return index_over_arrays(ctx, source, row_val, col_val, area, two_args);
  }
  auto r = index_number(row_val);
  auto c = index_number(col_val);
  if (!r) return error_operand(r.error());
  if (!c) return error_operand(c.error());
  return index_select(source, *r, *c, area, two_args);
}

Operand trimrange(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty() || args.size() > 3) return error_operand(CellError::Value);
  // Both flags are read, and can fail, before the range argument is evaluated.
  auto trim_rows = flag_arg(ctx, args, 1);
  if (!trim_rows) return error_operand(trim_rows.error());
  auto trim_cols = flag_arg(ctx, args, 2);
  if (!trim_cols) return error_operand(trim_cols.error());
  Operand o = eval_nested(ctx, args[0]);
  auto out = trim_range(*ctx.host, std::move(o), trim_rows->first, trim_rows->second, trim_cols->first,
                        trim_cols->second);
  if (!out) return error_operand(out.error());
  return std::move(*out);
}

}  // namespace tabryn::calc::forms
