// Lambda invocation and eta lambdas from function names.
#include "tabryn/calc/lambda.h"

#include <utility>

#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/lambda_args.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

// Checks the argument count, then evaluates each argument in the caller's scope before the body's
// scope replaces it, so an argument can read the caller's own bindings but not the lambda's
// parameters.
Operand call_lambda(EvalContext& ctx, const LambdaValue& lambda, std::span<const Expr> args) {
  const size_t n = lambda.params.size();
  const size_t k = args.size();
  // Trailing optional parameters may be left out (they read as omitted); a lone parameter may always be.
  const bool count_ok = k == n || (k < n && k >= lambda.required) || (n == 1 && k == 0);
  // With 3 parameters of which 1 is required, 1 to 3 arguments pass and 0 or 4 give #VALUE!; a
  // one-parameter lambda also accepts 0 arguments even when that parameter is required.
  if (!count_ok) return error_operand(CellError::Value);
  std::vector<Binding> params;
  params.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A parameter past the last given argument, or one whose argument was skipped between commas,
    // is bound to an Empty value rather than left unbound.
    if (i >= k || args[i].is(ExprKind::Missing)) {
      params.push_back(Binding{lambda.params[i], Operand(Value())});
    } else {
      params.push_back(Binding{lambda.params[i], eval_nested(ctx, args[i])});
    }
  }
  return eval_lambda_body(ctx, lambda, std::move(params));
}

// The body sees only the captured bindings followed by the parameters, never the caller's.
// Swapping them in and back, and saving and restoring both reference offsets, lets nested and
// recursive calls leave the caller's context exactly as it was. Any code added between the two
// swaps must not return early, or the caller would keep the lambda's bindings.
Operand eval_lambda_body(EvalContext& ctx, const LambdaValue& lambda, std::vector<Binding> params) {
  std::vector<Binding> stack;
  stack.reserve(lambda.captured.size() + params.size());
  stack.insert(stack.end(), lambda.captured.begin(), lambda.captured.end());
  for (Binding& b : params) stack.push_back(std::move(b));
  std::swap(ctx.bindings, stack);
  const int32_t saved_rows = std::exchange(ctx.ref_row_offset, lambda.ref_row_offset);
  const int32_t saved_cols = std::exchange(ctx.ref_col_offset, lambda.ref_col_offset);
  Operand out = eval_nested(ctx, lambda.body);
  ctx.ref_row_offset = saved_rows;
  ctx.ref_col_offset = saved_cols;
  std::swap(ctx.bindings, stack);
  return out;
}

// Accepts either a bare function name, which becomes a lambda taking param_count arguments, or any
// expression that evaluates to a lambda. Anything else answers nullptr, so callers must check for
// it.
LambdaPtr lambda_from_arg(EvalContext& ctx, const Expr& e, size_t param_count) {
  if (auto name = function_name_value(ctx, e)) return eta_lambda(*name, param_count);
  Operand o = eval_nested(ctx, e);
  if (is_lambda(o)) return std::get<2>(std::move(o));
  return nullptr;
}

// A name counts as a function only when no lambda binding and no defined name for this sheet
// shadows it, and the registry knows its upper-cased form. The upper-cased form is returned, so
// "sum" answers "SUM".
std::optional<std::string> function_name_value(EvalContext& ctx, const Expr& e) {
  if (!e.is(ExprKind::Name)) return std::nullopt;
  const std::string& name = e.as_name();
  if (find_binding(ctx.bindings, name) != nullptr) return std::nullopt;
  if (ctx.host->workbook().find_defined_name(name, ctx.sheet) != nullptr) return std::nullopt;
  std::string upper = core::ascii_upper(name);
  if (functions::lookup_function(upper) == nullptr) return std::nullopt;
  return upper;
}

}  // namespace tabryn::calc
