// Array arguments and the bindings of lambda-driven array functions.
#include "tabryn/calc/lambda_args.h"

#include "tabryn/core/text.h"

namespace tabryn::calc {

// Each argument is evaluated one level deeper than the caller, and the depth is restored after
// each one, whatever the outcome. An argument past kMaxEvalDepth, or a null argument, becomes a
// 1x1 array holding #CALC!. The result has exactly one array per argument, in order.
std::vector<ArrayPtr> eval_args_to_arrays(EvalContext& ctx, std::span<const Expr* const> args, EvalFinished eval) {
  std::vector<ArrayPtr> out;
  out.reserve(args.size());
  for (const Expr* arg : args) {
    Value v;
    const uint64_t saved = ctx.depth;
    if (saved + 1 > kMaxEvalDepth || arg == nullptr) {
      v = Value::error(CellError::Calc);
    } else {
      ctx.depth = saved + 1;
      v = eval(ctx, *arg);
    }
    ctx.depth = saved;
    if (v.is_array()) {
      // Share the array itself: the Value keeps it alive through the aliasing pointer.
      auto holder = std::make_shared<const Value>(std::move(v));
      // This uses the shared_ptr aliasing constructor: the pointer addresses the array, but it
      // owns the holder Value, so no elements are copied.
      out.emplace_back(holder, &holder->as_array());
    } else {
      // A scalar, including an error, is wrapped as a 1x1 array so every argument can be broadcast
      // the same way.
      Array one;
      one.rows = 1;
      one.cols = 1;
      one.data.push_back(std::move(v));
      out.push_back(std::make_shared<const Array>(std::move(one)));
    }
  }
  return out;
}

// Binds parameter k to element (r, c) of array k. A single row or column is repeated, so a 1x3
// array at r=2, c=1 gives data[1]. A position outside the array, or an array too short or null,
// gives #N/A. Parameters without a matching array, and arrays without a matching parameter, are
// dropped.
std::vector<Binding> map_element_bindings(std::span<const std::string> params, std::span<const ArrayPtr> arrays,
                                          size_t r, size_t c) {
  const size_t n = std::min(params.size(), arrays.size());
  std::vector<Binding> out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const Array* a = arrays[k].get();
    Value v = Value::error(CellError::NA);
    if (a != nullptr) {
      const size_t ru = a->rows == 1 ? 0 : r;
      const size_t cu = a->cols == 1 ? 0 : c;
      if (ru < a->rows && cu < a->cols && ru * a->cols + cu < a->data.size()) v = a->data[ru * a->cols + cu];
    }
    out.push_back(Binding{params[k], Operand(std::move(v))});
  }
  return out;
}

// Produces "_xleta.0", "_xleta.1", and so on.
std::vector<std::string> eta_param_names(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back("_xleta." + std::to_string(i));
  return out;
}

std::vector<Expr> name_nodes(std::span<const std::string> names) {
  std::vector<Expr> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(Expr::name(n));
  return out;
}

// The body calls the upper-cased function with the parameter names as its arguments, in order, and
// the lambda captures no bindings.
LambdaPtr eta_lambda(std::string_view function_name, size_t n) {
  std::vector<std::string> params = eta_param_names(n);
  Expr body = Expr::call(core::ascii_upper(function_name), name_nodes(params));
  return std::make_shared<const LambdaValue>(LambdaValue{std::move(params), std::move(body), {}, n});
}

}  // namespace tabryn::calc
