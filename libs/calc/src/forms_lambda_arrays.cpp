// MAP, REDUCE, SCAN, BYROW, BYCOL and MAKEARRAY call a lambda per element, row, column or position; GROUPBY and
// PIVOTBY take the bare name of an aggregating function. Their lambda argument must stay a lambda (or a
// function name) instead of being turned into a value, so the evaluator runs them.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/call.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/lambda.h"
#include "tabryn/calc/lambda_args.h"
#include "tabryn/calc/result.h"

namespace tabryn::calc::forms {

namespace {

// Each form evaluates its data arguments to arrays with `finished` and obtains its lambda through
// lambda_from_arg with the expected parameter count. It then calls invoke once per element, row,
// column or position, binding the lambda's parameters by name. Each invocation's result is
// collapsed to one value by single, except REDUCE's accumulator, which stays whole. Where the
// number of results may not fit the shape, Array::from_vec or the or_calc_error helpers turn the
// mismatch into #CALC!. GROUPBY and PIVOTBY only rewrite a function-name argument to text and pass
// the call to the registry.
constexpr auto finished = [](EvalContext& ctx, const Expr& e) { return eval_to_value(ctx, e); };

// One expression is evaluated through the batch helper, and its single array is taken.
ArrayPtr array_arg(EvalContext& ctx, const Expr& e) {
  const Expr* one[] = {&e};
  return eval_args_to_arrays(ctx, one, finished).front();
}

// Runs the lambda with `params` bound and finishes the result into a value (an array kept whole).
Value invoke(EvalContext& ctx, const LambdaValue& f, std::vector<Binding> params) {
  return finish_result(ctx, eval_lambda_body(ctx, f, std::move(params)));
}

// The single value of an invocation result: the first element of an array, Empty for an empty one.
Value single(Value v) {
  while (v.is_array()) v = v.to_scalar();
  return v;
}

// The value is bound as a plain value operand, not as a reference.
Binding bind(const std::string& name, Value v) { return Binding{name, Operand(std::move(v))}; }

// Shared by REDUCE (keep_steps false) and SCAN (true): exactly an initial value, an array and a
// two-parameter lambda.
Operand accumulate(EvalContext& ctx, std::span<const Expr> args, bool keep_steps) {
  if (args.size() != 3) return error_operand(CellError::Value);
  Value acc = eval_to_value(ctx, args[0]);
  const ArrayPtr items = array_arg(ctx, args[1]);
  const LambdaPtr f = lambda_from_arg(ctx, args[2], 2);
  if (!f || f->params.size() != 2) return error_operand(CellError::Value);
  std::vector<Value> steps;
  if (keep_steps) steps.reserve(items->data.size());
  for (const Value& item : items->data) {
    std::vector<Binding> params;
    params.reserve(2);
    // acc is moved into the binding and reassigned from the result, so it is not read in between.
    params.push_back(bind(f->params[0], std::move(acc)));
    params.push_back(bind(f->params[1], item));
    // REDUCE(0, {1,2,3}, LAMBDA(a,b,a+b)) takes acc from 0 to 1, 3 and 6.
    acc = invoke(ctx, *f, std::move(params));
    // SCAN records each step collapsed to one value, but the next step still receives the whole
    // accumulator; the example above gives {1,3,6}.
    if (keep_steps) steps.push_back(acc.is_array() ? single(acc) : acc);
  }
  // With no items, REDUCE returns the initial value unchanged.
  if (!keep_steps) return Operand(std::move(acc));
  // SCAN's result takes the items' shape, and a failed build is #CALC!.
  auto out = Array::from_vec(items->rows, items->cols, std::move(steps));
  if (!out) return error_operand(CellError::Calc);
  return Operand(Value::from_array(std::move(*out)));
}

// BYROW and BYCOL: one invocation per row (as a one-row array) or column (as a one-column array).
Operand by_line(EvalContext& ctx, std::span<const Expr> args, bool by_rows) {
  if (args.size() != 2) return error_operand(CellError::Value);
  const ArrayPtr a = array_arg(ctx, args[0]);
  const LambdaPtr f = lambda_from_arg(ctx, args[1], 1);
  // The lambda needs at least one parameter; only the first is bound.
  if (!f || f->params.empty()) return error_operand(CellError::Value);
  const size_t lines = by_rows ? a->rows : a->cols;
  std::vector<Value> out;
  out.reserve(lines);
  for (size_t i = 0; i < lines; ++i) {
    // A 3x2 array gives BYROW three 1x2 arrays and BYCOL two 3x1 arrays.
    Value line = by_rows ? Value::from_array(Array{1, a->cols, row_values(*a, i)})
                         : Value::from_array(Array{a->rows, 1, column_values(*a, i)});
    std::vector<Binding> params;
    params.push_back(bind(f->params[0], std::move(line)));
    out.push_back(single(invoke(ctx, *f, std::move(params))));
  }
  return Operand(Value::from_array(by_rows ? Array::column_or_calc_error(std::move(out))
                                           : Array::or_calc_error(std::move(out))));
}

// GROUPBY and PIVOTBY: a bare function name in the aggregation position goes to the registry as its text.
Operand with_function_name(EvalContext& ctx, std::string_view form, std::span<const Expr> args, size_t position) {
  if (position < args.size()) {
    // The copy is needed because args is a read-only span; only the aggregation position is
    // replaced with text.
    if (auto name = function_name_value(ctx, args[position])) {
      std::vector<Expr> copy(args.begin(), args.end());
      copy[position] = Expr::text(*name);
      return call_by_name(ctx, form, copy);
    }
  }
  return call_by_name(ctx, form, args);
}

}  // namespace

Operand map(EvalContext& ctx, std::span<const Expr> args) {
  // MAP takes at least one array, with the lambda last.
  if (args.size() < 2) return error_operand(CellError::Value);
  // The lambda must accept one parameter per input array.
  const LambdaPtr f = lambda_from_arg(ctx, args.back(), args.size() - 1);
  if (!f) return error_operand(CellError::Value);
  std::vector<const Expr*> inputs;
  inputs.reserve(args.size() - 1);
  for (size_t i = 0; i + 1 < args.size(); ++i) inputs.push_back(&args[i]);
  const std::vector<ArrayPtr> arrays = eval_args_to_arrays(ctx, inputs, finished);
  uint64_t rows = 0;
  uint64_t cols = 0;
  for (const ArrayPtr& a : arrays) {
    // The output takes the largest row count and the largest column count among the inputs.
    rows = std::max<uint64_t>(rows, a->rows);
    cols = std::max<uint64_t>(cols, a->cols);
  }
  // The cap is tested by division so that rows * cols cannot overflow; zero rows give an empty
  // result.
  if (rows != 0 && cols > kMaxFormPositions / rows) return error_operand(CellError::Num);
  std::vector<Value> out;
  out.reserve(size_t(rows * cols));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      out.push_back(single(invoke(ctx, *f, map_element_bindings(f->params, arrays, r, c))));
    }
  }
  // A shape mismatch from from_vec is #CALC!.
  auto result = Array::from_vec(size_t(rows), size_t(cols), std::move(out));
  if (!result) return error_operand(CellError::Calc);
  return Operand(Value::from_array(std::move(*result)));
}

Operand reduce(EvalContext& ctx, std::span<const Expr> args) { return accumulate(ctx, args, false); }

Operand scan(EvalContext& ctx, std::span<const Expr> args) { return accumulate(ctx, args, true); }

Operand byrow(EvalContext& ctx, std::span<const Expr> args) { return by_line(ctx, args, true); }

Operand bycol(EvalContext& ctx, std::span<const Expr> args) { return by_line(ctx, args, false); }

Operand makearray(EvalContext& ctx, std::span<const Expr> args) {
  if (args.size() != 3) return error_operand(CellError::Value);
  auto rows_arg = form_number_arg(ctx, args, 0, 0);
  auto cols_arg = form_number_arg(ctx, args, 1, 0);
  if (!rows_arg) return error_operand(rows_arg.error());
  if (!cols_arg) return error_operand(cols_arg.error());
  // Sizes are truncated toward zero, so 2.9 rows become 2.
  const double rows = std::trunc(*rows_arg);
  const double cols = std::trunc(*cols_arg);
  // The negated test also rejects NaN; a size below 1 or a product above the cap is #VALUE!.
  if (!(rows >= 1 && cols >= 1) || rows * cols > double(kMaxFormPositions)) return error_operand(CellError::Value);
  // The sizes are checked before the lambda, so a bad size is reported first.
  const LambdaPtr f = lambda_from_arg(ctx, args[2], 2);
  if (!f || f->params.size() != 2) return error_operand(CellError::Value);
  const auto nr = size_t(rows);
  const auto nc = size_t(cols);
  std::vector<Value> out;
  out.reserve(nr * nc);
  for (size_t r = 0; r < nr; ++r) {
    for (size_t c = 0; c < nc; ++c) {
      std::vector<Binding> params;
      params.reserve(2);
      // Both indices are bound 1-based: MAKEARRAY(2,3,f) calls f from (1,1) to (2,3), row by row.
      params.push_back(bind(f->params[0], Value::number(double(r + 1))));
      params.push_back(bind(f->params[1], Value::number(double(c + 1))));
      out.push_back(single(invoke(ctx, *f, std::move(params))));
    }
  }
  return Operand(Value::from_array(Array{nr, nc, std::move(out)}));
}

// The aggregation function is the third argument (index 2) for GROUPBY and the fourth (index 3)
// for PIVOTBY.
Operand groupby(EvalContext& ctx, std::span<const Expr> args) { return with_function_name(ctx, "GROUPBY", args, 2); }

Operand pivotby(EvalContext& ctx, std::span<const Expr> args) { return with_function_name(ctx, "PIVOTBY", args, 3); }

}  // namespace tabryn::calc::forms
