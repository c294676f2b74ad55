// IF, IFS, IFERROR, IFNA, CHOOSE and SWITCH: only the branch chosen is evaluated, and it is handed back as it
// comes, so a chosen reference stays a reference and a chosen lambda stays a lambda.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "forms.h"
#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/form_ops.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/cast.h"
#include "tabryn/functions/registry.h"

namespace tabryn::calc {

uint64_t broadcast_positions(const Value& a, const Value& b) noexcept {
  auto dims = [](const Value& v) -> std::pair<uint64_t, uint64_t> {
    if (!v.is_array()) return {1, 1};
    return {v.as_array().rows, v.as_array().cols};
  };
  auto combine = [](uint64_t x, uint64_t y) { return x == 1 ? y : y == 1 ? x : std::max(x, y); };
  const auto [ar, ac] = dims(a);
  const auto [br, bc] = dims(b);
  const uint64_t rows = combine(ar, br);
  const uint64_t cols = combine(ac, bc);
  if (rows != 0 && cols > UINT64_MAX / rows) return UINT64_MAX;
  return rows * cols;
}

}  // namespace tabryn::calc

namespace tabryn::calc::forms {

namespace {

Operand bool_operand(bool b) { return Operand(Value::boolean(b)); }

// The chosen branch: a Missing argument gives the number 0 instead of Empty.
Operand branch(EvalContext& ctx, const Expr& e) {
  if (e.is(ExprKind::Missing)) return Operand(Value::number(0));
  return eval_nested(ctx, e);
}

bool matching_error(const Value& v, bool only_na) {
  return v.is_error() && (!only_na || v.as_error() == CellError::NA);
}

bool has_matching_element(const Array& a, bool only_na) {
  return std::any_of(a.data.begin(), a.data.end(), [&](const Value& e) { return matching_error(e, only_na); });
}

Operand if_error_form(EvalContext& ctx, std::span<const Expr> args, bool only_na) {
  if (args.size() != 2) return error_operand(CellError::Value);
  Operand first = eval_nested(ctx, args[0]);
  if (is_lambda(first)) return first;
  // A reference is read only to look for errors; without one it is handed on unchanged.
  const Value read = is_ref(first) ? finish_result(ctx, first) : std::get<0>(first);
  if (matching_error(read, only_na)) return eval_nested_discard(ctx, args[1], std::move(first));
  if (read.is_array() && has_matching_element(read.as_array(), only_na)) {
    const Array& a = read.as_array();
    const Value fallback = eval_to_value(ctx, args[1]);
    return Operand(Value::from_array(Array{a.rows, a.cols, replace_errors(a.data, fallback, only_na)}));
  }
  return first;
}

// Whether two SWITCH values match: equal by Value::compare, and of one kind unless either is Empty.
bool switch_match(const Value& a, const Value& b) {
  if (Value::compare(a, b) != Ordering::Equal) return false;
  return a.is_empty() || b.is_empty() || a.kind() == b.kind();
}

Value first_element(Value v) {
  while (v.is_array()) v = v.to_scalar();
  return v;
}

}  // namespace

Operand if_form(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty() || args.size() > 3) return error_operand(CellError::Value);
  const Value condition = eval_to_value(ctx, args[0]);
  if (!condition.is_array()) {
    auto b = condition.to_bool();
    if (!b) return error_operand(b.error());
    if (*b) return args.size() == 1 ? bool_operand(true) : branch(ctx, args[1]);
    return args.size() <= 2 ? bool_operand(false) : branch(ctx, args[2]);
  }
  const Value if_true = args.size() == 1 ? Value::boolean(true) : eval_to_value(ctx, args[1]);
  const Value if_false = args.size() <= 2 ? Value::boolean(false) : eval_to_value(ctx, args[2]);
  const uint64_t n = std::max(broadcast_positions(condition, if_true), broadcast_positions(condition, if_false));
  if (n > kMaxFormPositions) return error_operand(CellError::Num);
  return Operand(broadcast_if(condition.as_array(), if_true, if_false));
}

Operand ifs(EvalContext& ctx, std::span<const Expr> args) {
  if (args.empty() || args.size() % 2 != 0) return error_operand(CellError::Value);
  for (size_t i = 0; i < args.size(); i += 2) {
    auto b = first_element(eval_to_value(ctx, args[i])).to_bool();
    if (!b) return error_operand(b.error());
    if (*b) return eval_nested(ctx, args[i + 1]);
  }
  return error_operand(CellError::NA);
}

Operand iferror(EvalContext& ctx, std::span<const Expr> args) { return if_error_form(ctx, args, false); }

Operand ifna(EvalContext& ctx, std::span<const Expr> args) { return if_error_form(ctx, args, true); }

Operand choose(EvalContext& ctx, std::span<const Expr> args) {
  if (args.size() < 2) return error_operand(CellError::Value);
  Value index = eval_to_value(ctx, args[0]);
  if (index.is_array()) {
    // An array of indices chooses element by element: the registry's CHOOSE does that over values.
    const functions::FunctionDef* def = functions::lookup_function("CHOOSE");
    if (def == nullptr) return error_operand(CellError::Name);
    std::vector<functions::Arg> evaluated;
    evaluated.reserve(args.size());
    evaluated.push_back(functions::Arg{std::move(index), false});
    for (size_t i = 1; i < args.size(); ++i) evaluated.push_back(functions::Arg{eval_to_value(ctx, args[i]), false});
    CallEnv env(ctx);
    return Operand(functions::call_function(*def, evaluated, env));
  }
  auto n = index.to_number_1900();
  if (!n) return error_operand(n.error());
  const int64_t k = core::sat_cast<int64_t>(std::trunc(*n));
  if (k < 1 || static_cast<uint64_t>(k) > args.size() - 1) return error_operand(CellError::Value);
  return eval_nested(ctx, args[static_cast<size_t>(k)]);
}

Operand switch_form(EvalContext& ctx, std::span<const Expr> args) {
  if (args.size() < 3) return error_operand(CellError::Value);
  const Value subject = first_element(eval_to_value(ctx, args[0]));
  if (subject.is_error()) return Operand(subject);
  const size_t rest = args.size() - 1;
  for (size_t p = 0; p + 1 < rest; p += 2) {
    const Value candidate = first_element(eval_to_value(ctx, args[1 + p]));
    if (candidate.is_error()) continue;
    if (switch_match(subject, candidate)) return eval_nested(ctx, args[2 + p]);
  }
  if (rest % 2 == 1) return eval_nested(ctx, args.back());
  return error_operand(CellError::NA);
}

}  // namespace tabryn::calc::forms
