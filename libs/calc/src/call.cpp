// Call nodes: the form table, the volatile names and the generic path through the registry.
#include "tabryn/calc/call.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "tabryn/calc/areas.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/form_ops.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/calc/lambda.h"
#include "tabryn/calc/result.h"
#include "tabryn/functions/registry.h"

#include "ifs_streaming.h"

namespace tabryn::calc {

namespace {

using functions::Arg;
using functions::FunctionDef;

// The most arguments a registry call may receive once evaluated.
constexpr size_t kMaxEvaluatedArgs = 255;

const FunctionDef* find_function(std::string_view name) {
  // Call names are stored normalised; the full normalisation only runs for names not found as they are.
  if (const FunctionDef* def = functions::registry().find_normalized(name)) return def;
  return functions::lookup_function(name);
}

std::optional<SumCountOp> streaming_mode(const FunctionDef& def) {
  if (!def.has(functions::kFlagStreamable)) return std::nullopt;
  const std::string_view name = def.name;
  if (name == "SUM") return SumCountOp::Sum;
  if (name == "COUNT") return SumCountOp::Count;
  if (name == "AVERAGE") return SumCountOp::Average;
  return std::nullopt;
}

Operand stream_sum_count(EvalContext& ctx, SumCountOp mode, std::span<const Expr> args) {
  SumCountAccumulator acc;
  std::optional<Value> failure;
  for (const Expr& arg : args) {
    Operand o = eval_nested(ctx, arg);
    if (is_ref(o)) {
      for (auto& outcome : sum_count_areas(ctx, std::get<1>(o), mode, acc)) {
        if (outcome && !failure) failure = std::move(outcome);
      }
    } else {
      const Arg a{finish_result(ctx, std::move(o)), false};
      auto outcome = sum_count_accumulate(ctx, mode, a, acc);
      if (outcome && !failure) failure = std::move(outcome);
    }
  }
  if (failure) return Operand(std::move(*failure));
  switch (mode) {
    case SumCountOp::Count: return Operand(Value::number(static_cast<double>(acc.count)));
    case SumCountOp::Sum:
      if (!std::isfinite(acc.sum)) return error_operand(CellError::Num);
      return Operand(Value::number(acc.sum == 0 ? 0.0 : acc.sum));
    case SumCountOp::Average: {
      if (acc.count == 0) return error_operand(CellError::Div0);
      const double q = acc.sum / static_cast<double>(acc.count);
      if (!std::isfinite(q)) return error_operand(CellError::Num);
      return Operand(Value::number(q == 0 ? 0.0 : q));
    }
  }
  return error_operand(CellError::Value);
}

// The rows and columns of the first argument of a three-argument SUMIF or AVERAGEIF; `known` is false for a
// reference of several areas and for a lambda.
struct Shape {
  bool known = false;
  uint64_t rows = 0;
  uint64_t cols = 0;
};

Shape shape_of(const Operand& o) {
  if (is_ref(o)) {
    const auto& areas = std::get<1>(o);
    if (areas.size() != 1) return {};
    const Area& a = areas.front();
    return {true, uint64_t(a.row2) - a.row1 + 1, uint64_t(a.col2) - a.col1 + 1};
  }
  if (is_lambda(o)) return {};
  const Value& v = std::get<0>(o);
  if (v.is_array()) {
    const Array& a = v.as_array();
    return {true, std::min<uint64_t>(a.rows, UINT32_MAX), std::min<uint64_t>(a.cols, UINT32_MAX)};
  }
  return {true, 1, 1};
}

// The sum range takes the shape of the range tested, anchored at its own top-left cell.
Area reshape(const Area& a, const Shape& shape) {
  const uint64_t rows = std::max<uint64_t>(shape.rows, 1);
  const uint64_t cols = std::max<uint64_t>(shape.cols, 1);
  const uint32_t end_row = uint32_t(std::min<uint64_t>(uint64_t(a.row1) + rows - 1, kLastRow));
  const uint32_t end_col = uint32_t(std::min<uint64_t>(uint64_t(a.col1) + cols - 1, kLastCol));
  return Area{std::min(a.row1, end_row), std::min(a.col1, end_col), std::max(a.row1, end_row),
              std::max(a.col1, end_col), a.sheet};
}

// Several areas read one after another into one row.
Value union_as_row(EvalContext& ctx, const std::vector<Area>& areas) {
  std::vector<Value> values;
  for (const Area& a : areas) {
    Value v = deref_reference(ctx, a);
    if (v.is_array()) {
      const Array& arr = v.as_array();
      values.insert(values.end(), arr.data.begin(), arr.data.end());
    } else {
      values.push_back(std::move(v));
    }
  }
  return Value::from_array(Array::or_calc_error(std::move(values)));
}

// `whole`: a one-area reference is read at its whole shape (a position the call is lifted over).
Arg to_arg(EvalContext& ctx, Operand o, bool whole) {
  if (is_ref(o)) {
    const auto& areas = std::get<1>(o);
    if (areas.size() >= 2) return Arg{union_as_row(ctx, areas), true};
    if (whole && areas.size() == 1) return Arg{deref_whole(ctx, areas.front()), true};
    return Arg{finish_result(ctx, std::move(o)), true};
  }
  return Arg{finish_result(ctx, std::move(o)), false};
}

bool has_shape(const Value& v, uint64_t rows, uint64_t cols) {
  return v.is_array() && v.as_array().rows == rows && v.as_array().cols == cols;
}

// A range read cut to the used range, while another argument has the range's whole shape (FILTER(A:A,
// A:A<>"") compares every row of the column): the range is read again at that shape, so the two agree.
void widen_cut_ranges(EvalContext& ctx, std::span<const std::optional<Area>> read_from, std::span<Arg> args) {
  for (size_t i = 0; i < read_from.size(); ++i) {
    if (!read_from[i]) continue;
    const Area& a = *read_from[i];
    const uint64_t rows = uint64_t(a.row2) - a.row1 + 1;
    const uint64_t cols = uint64_t(a.col2) - a.col1 + 1;
    if (!args[i].value.is_array() || has_shape(args[i].value, rows, cols)) continue;
    for (size_t j = 0; j < args.size(); ++j) {
      if (j != i && has_shape(args[j].value, rows, cols)) {
        args[i].value = deref_whole(ctx, a);
        break;
      }
    }
  }
}

Operand call_registered(EvalContext& ctx, const FunctionDef& def, std::span<const Expr> args) {
  if (args.size() < def.min_args || args.size() > def.max_args) return error_operand(CellError::Value);
  if (auto mode = streaming_mode(def)) return stream_sum_count(ctx, *mode, args);

  CallEnv env(ctx);
  const bool database = def.category == functions::Category::Database;
  const bool sum_range_follows = args.size() == 3 && (def.name == "SUMIF" || def.name == "AVERAGEIF");
  // Conditional aggregations walk the stored cells of their large range areas instead of reading them.
  const std::optional<IfsKind> ifs = def.has(functions::kFlagStreamable) ? ifs_kind(def.name) : std::nullopt;
  std::vector<std::optional<StoredGrid>> streamed;
  Shape shape;
  std::vector<Arg> evaluated;
  evaluated.reserve(args.size());
  // The area each argument was read from when that read may have been cut to the used range.
  std::vector<std::optional<Area>> cut_reads;
  for (size_t i = 0; i < args.size(); ++i) {
    Operand o = eval_nested(ctx, args[i]);
    if (database && i == 2 && is_ref(o) && std::get<1>(o).size() == 1) env.set_criteria_area(std::get<1>(o).front());
    if (sum_range_follows) {
      if (i == 0) shape = shape_of(o);
      if (i == 2 && shape.known && is_ref(o) && std::get<1>(o).size() == 1) {
        Area& a = std::get<1>(o).front();
        a = reshape(a, shape);
      }
    }
    if (ifs && def.kind_at(i) == functions::ArgKind::Whole) {
      if (auto grid = stream_area(ctx, *ifs, i, o)) {
        streamed.resize(args.size());
        streamed[i] = std::move(grid);
        evaluated.push_back(Arg{Value(), true});
        continue;
      }
    }
    const bool lifted = def.kind_at(i) == functions::ArgKind::Scalar;
    if (!lifted && is_ref(o) && std::get<1>(o).size() == 1 && std::get<1>(o).front().cell_count() > kClipAreaCells) {
      cut_reads.resize(args.size());
      cut_reads[i] = std::get<1>(o).front();
    }
    evaluated.push_back(to_arg(ctx, std::move(o), lifted));
  }
  if (!cut_reads.empty()) widen_cut_ranges(ctx, cut_reads, evaluated);
  if (evaluated.size() > kMaxEvaluatedArgs || evaluated.size() < def.min_args || evaluated.size() > def.max_args) {
    return error_operand(CellError::Value);
  }
  if (!streamed.empty()) return Operand(call_ifs_streamed(def, *ifs, evaluated, std::move(streamed), env));
  return Operand(functions::dispatch_call(def, evaluated, env));
}

Operand call_registered_or_volatile(EvalContext& ctx, const FunctionDef& def, std::span<const Expr> args) {
  if (def.is_volatile) ctx.host->note_volatile();
  return call_registered(ctx, def, args);
}

}  // namespace

Operand eval_call(EvalContext& ctx, std::string_view name, std::span<const Expr> args) {
  const FunctionDef* def = find_function(name);
  if (def == nullptr || def->has(functions::kFlagLazyForm)) {
    if (const FormEntry* form = find_form(name)) return form->handler(ctx, args);
  }
  if (def != nullptr) return call_registered_or_volatile(ctx, *def, args);
  return call_by_name(ctx, name, args);
}

Operand call_by_name(EvalContext& ctx, std::string_view name, std::span<const Expr> args) {
  if (const FunctionDef* def = find_function(name)) return call_registered_or_volatile(ctx, *def, args);
  Operand resolved = eval_name(ctx, name);
  if (is_lambda(resolved)) {
    const LambdaPtr lambda = std::get<2>(std::move(resolved));
    return call_lambda(ctx, *lambda, args);
  }
  // A name whose lambda could not be reached because the nesting guard tripped (a deep recursion through a
  // defined name) reports the guard's error, not an unknown name.
  if (is_value(resolved) && std::get<0>(resolved).is_error() && std::get<0>(resolved).as_error() == CellError::Calc) {
    return resolved;
  }
  return error_operand(CellError::Name);
}

}  // namespace tabryn::calc
