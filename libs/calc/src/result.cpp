// Result finishing, bare names and numeric form arguments.
#include "tabryn/calc/result.h"

#include <algorithm>
#include <utility>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/references.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

// A value is returned as it is. A reference is read only when it is exactly one area, and several
// areas give #VALUE!. Any other operand kind, such as a lambda, is #CALC!.
Value finish_result(EvalContext& ctx, Operand operand) {
  switch (operand.index()) {
    case 0: return std::get<0>(std::move(operand));
    case 1: {
      const auto& areas = std::get<1>(operand);
      if (areas.size() != 1) return Value::error(CellError::Value);
      return deref_reference(ctx, areas.front());
    }
    default: return Value::error(CellError::Calc);
  }
}

Value eval_to_value(EvalContext& ctx, const Expr& e) {
  // A reference to one area is read straight away, without building the reference operand first; this is
  // what every operand of an operator chain such as A1*2+1 does.
  if (const Reference* ref = e.ref_if(); ref != nullptr && !ref->sheet.is_span() && ctx.depth + 1 <= kMaxEvalDepth) {
    Reference scratch;
    auto area = resolve_single_area(ctx, read_reference(ctx, *ref, scratch));
    if (!area) return Value::error(area.error());
    return deref_reference(ctx, *area);
  }
  return finish_result(ctx, eval_nested(ctx, e));
}

Value eval_to_whole_value(EvalContext& ctx, const Expr& e) {
  // The same shortcut as eval_to_value, but it reads through deref_whole. A result of one area
  // from the general path is also read whole, and anything else goes to finish_result.
  if (const Reference* ref = e.ref_if(); ref != nullptr && !ref->sheet.is_span() && ctx.depth + 1 <= kMaxEvalDepth) {
    Reference scratch;
    auto area = resolve_single_area(ctx, read_reference(ctx, *ref, scratch));
    if (!area) return Value::error(area.error());
    return deref_whole(ctx, *area);
  }
  Operand o = eval_nested(ctx, e);
  if (is_ref(o) && std::get<1>(o).size() == 1) return deref_whole(ctx, std::get<1>(o).front());
  return finish_result(ctx, std::move(o));
}

namespace {

// Every leading and trailing apostrophe is removed, however many there are.
std::string_view strip_apostrophes(std::string_view s) {
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return s;
}

// The formula of a defined name, evaluated at the current cell.
Operand eval_defined_name(EvalContext& ctx, const DefinedName& dn) {
  std::optional<Expr> own;
  // The host's parsed form is used when it has one. Otherwise the formula is parsed into own, and
  // a failed parse is #NAME?.
  const Expr* e = ctx.host->parsed_name(dn);
  if (e == nullptr) {
    auto parsed = formula::parse(dn.formula);
    if (!parsed) return error_operand(CellError::Name);
    own = std::move(*parsed);
    e = &*own;
  }
  // Relative parts of a name are written relative to A1 and read relative to the evaluated cell.
  if (e->first_relative_ref()) {
    // The copy is shifted by the evaluated cell's row and column and replaces anything already
    // held in own.
    own = Expr(*e).offset_refs(static_cast<int32_t>(ctx.row), static_cast<int32_t>(ctx.col));
    e = &*own;
  }
  const uint64_t saved_depth = ctx.depth;
  // Depth is checked before any context field changes, so a name that refers to itself stops with
  // #CALC! instead of recursing without end.
  if (saved_depth + 1 > kMaxEvalDepth) return error_operand(CellError::Calc);
  const size_t saved_sheet = ctx.sheet;
  // A sheet-scoped name is evaluated on its own sheet. The reference offsets are cleared because
  // the name's references were shifted above. Sheet, depth and offsets are all restored
  // afterwards, so the caller's context comes back unchanged.
  if (dn.scope) ctx.sheet = *dn.scope;
  ctx.depth = saved_depth + 1;
  const int32_t saved_rows = std::exchange(ctx.ref_row_offset, 0);
  const int32_t saved_cols = std::exchange(ctx.ref_col_offset, 0);
  Operand out = eval_expr(ctx, *e);
  ctx.ref_row_offset = saved_rows;
  ctx.ref_col_offset = saved_cols;
  ctx.depth = saved_depth;
  ctx.sheet = saved_sheet;
  return out;
}

}  // namespace

Operand eval_name(EvalContext& ctx, std::string_view name) {
  // Local bindings are checked first, ahead of defined names and tables.
  if (const Binding* b = find_binding(ctx.bindings, name)) return b->value;
  const Workbook& wb = ctx.host->workbook();
  size_t scope = ctx.sheet;
  std::string_view bare = name;
  // In a name such as Sheet2!Rate, the part before the bang picks the scope for the defined-name
  // lookup, and an unknown sheet is #NAME?.
  if (const size_t bang = name.find('!'); bang != std::string_view::npos) {
    auto sheet = wb.sheet_index(strip_apostrophes(name.substr(0, bang)));
    if (!sheet) return error_operand(CellError::Name);
    scope = *sheet;
    bare = name.substr(bang + 1);
  }
  if (const DefinedName* dn = wb.find_defined_name(bare, scope)) return eval_defined_name(ctx, *dn);
  // A bare table name gives the table's data rows across all of its columns. Example: rows 4..10
  // with a header and a totals row give 5..9.
  if (auto found = wb.find_table(bare)) {
    const Sheet* s = wb.sheet(found->first);
    if (s == nullptr || found->second >= s->tables.size()) return error_operand(CellError::Name);
    const Table& t = s->tables[found->second];
    // Signed 64-bit arithmetic lets removing the totals row from row 0 go negative instead of
    // wrapping, and a table with no data rows is #NAME?.
    const int64_t first = int64_t(t.range.start.row) + (t.header_row ? 1 : 0);
    const int64_t last = int64_t(t.range.end.row) - (t.totals_row ? 1 : 0);
    if (last < 0 || last < first) return error_operand(CellError::Name);
    return Operand(std::vector<Area>{Area{uint32_t(first), std::min(t.range.start.col, t.range.end.col),
                                          uint32_t(last), std::max(t.range.start.col, t.range.end.col),
                                          found->first}});
  }
  return error_operand(CellError::Name);
}

std::expected<double, CellError> form_number_arg(EvalContext& ctx, std::span<const Expr> args, size_t index,
                                                 double fallback) {
  // An argument that is absent or omitted yields the fallback.
  if (index >= args.size() || args[index].is(ExprKind::Missing)) return fallback;
  Value v = eval_to_value(ctx, args[index]);
  while (v.is_array()) v = v.to_scalar();
  switch (v.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return v.as_number();
    case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      // Text is trimmed of white space and parsed as number input under the 1900 date system; text
      // that does not parse is #VALUE!.
      auto n = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
      if (!n) return std::unexpected(CellError::Value);
      return n->value;
    }
    case ValueKind::Array: break;
  }
  // Reached only for an Array, which the loop above has already reduced away.
  return 0.0;
}

}  // namespace tabryn::calc
