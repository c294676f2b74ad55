// One-off evaluation at a cell against the stored workbook.
#include "tabryn/calc/one_off.h"

#include "tabryn/calc/eval_run.h"
#include "tabryn/calc/evaluator.h"
#include "tabryn/calc/result.h"
#include "tabryn/formula/parser.h"

namespace tabryn::calc {

// Only one leading '=' is removed. Text that fails to parse answers #NAME? without evaluating
// anything.
Value eval_formula_text(const Workbook& wb, size_t sheet, uint32_t row, uint32_t col, std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  auto parsed = formula::parse(text);
  if (!parsed) return Value::error(CellError::Name);
  return eval_ast_at(wb, sheet, row, col, *parsed);
}

// Each call seeds its own generator with kOneOffRngSeed and uses the current clock. An empty,
// sealed pending map means evaluation reads only the stored workbook values.
Value eval_ast_at(const Workbook& wb, size_t sheet, uint32_t row, uint32_t col, const Expr& e) {
  const double now = clock_serial_now();
  uint64_t rng = kOneOffRngSeed;
  PendingMap nothing_pending;
  nothing_pending.seal();
  EvalRun run(wb, nothing_pending, rng, now, false);
  EvalContext ctx;
  ctx.host = &run;
  ctx.sheet = sheet;
  ctx.row = row;
  ctx.col = col;
  ctx.depth = 1;
  return finish_result(ctx, eval_expr(ctx, e));
}

}  // namespace tabryn::calc
