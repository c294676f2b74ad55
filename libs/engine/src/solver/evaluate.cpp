// Evaluating a solver model at a point: the point is written into a fresh copy of the evaluator's
// workbook, which is recalculated from the written cells, and the objective and constraint cells
// are read back. Every evaluation counts against the budget before any work is done.
#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/solver.h"

namespace tabryn::solver {

// Booleans count as 1 or 0 and empty cells as 0. Text, errors and arrays give NaN, which later
// checks treat as non-finite.
double number_of(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Number: return v.as_number();
    case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueKind::Empty: return 0.0;
    case ValueKind::Text:
    case ValueKind::Error:
    case ValueKind::Array: return std::numeric_limits<double>::quiet_NaN();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Lower merit is always better. Max is negated, and Value uses the squared distance: with target
// 10 and objective 7, the merit is 9.
double merit_of(const SolverGoal& goal, double objective) noexcept {
  switch (goal.kind) {
    case SolverGoalKind::Max: return -objective;
    case SolverGoalKind::Min: return objective;
    case SolverGoalKind::Value: {
      const double d = objective - goal.target;
      return d * d;
    }
  }
  return objective;
}

double signed_difference(ScalarRelation r, double difference) noexcept {
  // The sign is flipped for ≥ so that a positive value means violated. A ≥ constraint whose left
  // side is 2 below the right side gives +2.
  return r == ScalarRelation::GreaterEqual ? -difference : difference;
}

double violation_of(std::span<const ScalarConstraint> constraints, std::span<const double> differences) noexcept {
  double v = 0;
  for (size_t i = 0; i < constraints.size() && i < differences.size(); ++i) {
    const double s = signed_difference(constraints[i].relation, differences[i]);
    // The violation is the largest single part, not the sum. For example, a ≤ constraint with
    // difference 3 and a ≥ constraint with difference 1 give parts 3 and 0, so the violation is 3.
    const double part = constraints[i].relation == ScalarRelation::Equal ? std::fabs(s) : (s > 0 ? s : 0.0);
    // NaN parts make the whole violation NaN, which every caller treats as not acceptable.
    if (std::isnan(part)) return std::numeric_limits<double>::quiet_NaN();
    if (part > v) v = part;
  }
  return v;
}

double constraint_scale(std::span<const ScalarConstraint> constraints) noexcept {
  // The scale is never below 1. It is the largest constant magnitude among the constraints.
  double scale = 1;
  for (const ScalarConstraint& c : constraints) scale = std::max(scale, std::fabs(c.constant));
  return scale;
}

SolverEvaluator make_evaluator(WhatIfContext context, const SolverModel& model,
                               std::vector<ScalarConstraint> constraints, uint64_t budget) {
  return SolverEvaluator{std::move(context), model.sheet, model.objective, model.variables,
                         std::move(constraints), std::nullopt, 0, budget};
}

std::optional<ModelEvaluation> evaluate(SolverEvaluator& ev, std::span<const double> point) {
  // The budget is checked and charged before any recalculation. Once it is spent, every call
  // returns nullopt.
  if (ev.used >= ev.budget) return std::nullopt;
  ++ev.used;
  // Extra entries in the point, or variables beyond the point's length, are ignored.
  const size_t n = std::min(point.size(), ev.variables.size());
  std::vector<WhatIfInput> inputs;
  inputs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    inputs.push_back({ev.sheet, ev.variables[i].row, ev.variables[i].col, whatif::trial_value(point[i])});
  }
  std::vector<WhatIfOutput> outputs;
  // Outputs are requested in a fixed order: the objective, then each constraint's left cell and,
  // if it has one, its right cell. read() consumes values in the same order, so this loop and the
  // one below must stay in step.
  outputs.reserve(1 + 2 * ev.constraints.size());
  outputs.push_back({ev.sheet, ev.objective.row, ev.objective.col});
  for (const ScalarConstraint& c : ev.constraints) {
    outputs.push_back({ev.sheet, c.lhs.row, c.lhs.col});
    if (c.rhs_cell) outputs.push_back({ev.sheet, c.rhs_cell->row, c.rhs_cell->col});
  }
  const std::vector<Value> values = whatif::recalc_with_inputs(ev.context, inputs, outputs);
  size_t next = 0;
  auto read = [&]() {
    const double x = next < values.size() ? number_of(values[next]) : std::numeric_limits<double>::quiet_NaN();
    ++next;
    return x;
  };
  ModelEvaluation out;
  out.objective = read();
  // The objective cell is still read first, so the read order stays aligned. Its value is then
  // replaced by a coordinate of the point.
  if (ev.objective_override) {
    out.objective = *ev.objective_override < point.size() ? point[*ev.objective_override]
                                                          : std::numeric_limits<double>::quiet_NaN();
  }
  out.differences.reserve(ev.constraints.size());
  for (const ScalarConstraint& c : ev.constraints) {
    const double left = read();
    const double right = c.rhs_cell ? read() : c.constant;
    out.differences.push_back(left - right);
  }
  return out;
}

std::optional<double> evaluate_unbudgeted(SolverEvaluator& ev, std::span<const double> point) {
  // Raising the budget by one offsets the evaluation this call charges, so its net cost is zero. A
  // budget already at the maximum is left as it is to avoid overflow.
  if (ev.budget != std::numeric_limits<uint64_t>::max()) ++ev.budget;
  auto e = evaluate(ev, point);
  if (!e) return std::nullopt;
  return e->objective;
}

std::optional<TrialPoint> evaluate_trial(const SolverGoal& goal, SolverEvaluator& ev, std::vector<double> point) {
  auto e = evaluate(ev, point);
  if (!e) return std::nullopt;
  TrialPoint t;
  t.merit = merit_of(goal, e->objective);
  // A non-finite merit becomes infinity, so the trial ranks last among feasible points.
  if (!std::isfinite(t.merit)) t.merit = kInf;
  bool bad = false;
  for (size_t i = 0; i < ev.constraints.size() && i < e->differences.size(); ++i) {
    if (!std::isfinite(signed_difference(ev.constraints[i].relation, e->differences[i]))) bad = true;
  }
  t.violation = violation_of(ev.constraints, e->differences);
  // Any non-finite constraint difference makes the violation infinite, even if the maximum taken
  // above stayed finite.
  if (bad || !std::isfinite(t.violation)) t.violation = kInf;
  t.point = std::move(point);
  return t;
}

void project_point(std::span<const double> lower, std::span<const double> upper,
                   std::span<const uint8_t> integer_flags, std::span<double> point) {
  for (size_t i = 0; i < point.size() && i < lower.size() && i < upper.size(); ++i) {
    const double lo = lower[i], hi = upper[i];
    double x = point[i];
    // Finite values are clamped to the bounds, and non-finite values are set to the lower bound.
    if (std::isfinite(x)) {
      if (x < lo) x = lo;
      if (x > hi) x = hi;
    } else {
      x = lo;
    }
    // Integer variables are rounded, then kept within [ceil(lo), floor(hi)]. With bounds 0.5 to
    // 3.2, an input of 3.6 clamps to 3.2 and rounds to 3. An input of 0.4 clamps to 0.5, rounds to
    // 1, and stays 1.
    if (i < integer_flags.size() && integer_flags[i]) {
      x = std::round(x);
      const double clo = std::ceil(lo), chi = std::floor(hi);
      if (x < clo) x = clo;
      if (x > chi) x = chi;
    }
    point[i] = x;
  }
}

}  // namespace tabryn::solver
