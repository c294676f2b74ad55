// The solver driver: bounds and scalar constraints from a model, the engine its method names (the
// simplex engine after linearising the model by probing it, the nonlinear engine, branch and bound
// over either, or the evolutionary search), and the status shown for the result.
#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/solver.h"

namespace tabryn::solver {

namespace {

uint64_t sat_mul(uint64_t a, uint64_t b) {
  // The product saturates at the largest uint64_t instead of wrapping around.
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

SolverResult outcome(EngineResult r) { return SolverResult{std::move(r), false, std::nullopt}; }

// The kind is Infeasible, but status_of, status_message and has_solution check the not_linear flag
// before they look at the kind.
SolverResult not_linear() {
  return SolverResult{EngineResult::of(EngineResult::Kind::Infeasible), true, std::nullopt};
}

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// The linear test of one function: its value at the test point against the linear prediction.
bool passes(double actual, double constant, std::span<const double> coef, std::span<const double> xt) {
  // The tolerance is relative to |actual| + 1 plus the sum of |coefficient × value| terms. For
  // example, take actual 10, constant 1 and one coefficient 3 at value 3. The prediction is 10,
  // the spread is 9, and the allowed error is 2e-5.
  if (!std::isfinite(actual)) return false;
  double predicted = constant, spread = 0;
  for (size_t i = 0; i < coef.size(); ++i) {
    predicted += coef[i] * xt[i];
    spread += std::fabs(coef[i] * xt[i]);
  }
  return std::fabs(actual - predicted) <= 1e-6 * (std::fabs(actual) + 1 + spread);
}

// The objective and each constraint difference are fitted as linear functions by probing the
// workbook. The fit is checked at one more point and the result is solved with the simplex engine.
// This costs n + 2 evaluations before the simplex runs.
SolverResult linear_path(SolverEvaluator& ev, const SolverGoal& goal, std::span<const double> start,
                         std::span<const double> lower, std::span<const double> upper,
                         std::span<const uint8_t> integer_flags, double integer_tolerance) {
  const size_t n = start.size();
  const size_t m = ev.constraints.size();
  std::vector<double> x0(start.begin(), start.end());
  auto e0 = evaluate(ev, x0);
  if (!e0) return outcome(EngineResult::of(EngineResult::Kind::BudgetExhausted));
  // A non-finite objective or constraint at the start point cannot come from a linear model.
  if (!std::isfinite(e0->objective) || !all_finite(e0->differences)) return not_linear();

  std::vector<double> c(n, 0.0);
  std::vector<std::vector<double>> a(m, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) {
    std::vector<double> probe = x0;
    // A unit step gives the exact slope of a linear function: c[i] = f(x0 + e_i) − f(x0).
    probe[i] += 1.0;
    auto e = evaluate(ev, probe);
    if (!e) return outcome(EngineResult::of(EngineResult::Kind::BudgetExhausted));
    c[i] = e->objective - e0->objective;
    for (size_t j = 0; j < m; ++j) a[j][i] = e->differences[j] - e0->differences[j];
  }
  // The intercept is c0 = f(x0) − c·x0, so the prediction at any x is c0 + c·x. Each k[j] is the
  // same kind of intercept for constraint j's difference.
  double c0 = e0->objective;
  for (size_t i = 0; i < n; ++i) c0 -= c[i] * x0[i];
  std::vector<double> k(m);
  for (size_t j = 0; j < m; ++j) {
    k[j] = e0->differences[j];
    for (size_t i = 0; i < n; ++i) k[j] -= a[j][i] * x0[i];
  }

  std::vector<double> xt = x0;
  for (size_t i = 0; i < n; ++i) {
    // The offsets are unequal and not unit steps: +1.7, −0.8, +2.3 and −0.6 for i = 0 to 3. This
    // lets curvature that the unit probes missed show up.
    xt[i] += i % 2 == 0 ? 1.7 + 0.3 * double(i % 5) : -0.6 - 0.2 * double(i % 3);
  }
  auto et = evaluate(ev, xt);
  if (!et) return outcome(EngineResult::of(EngineResult::Kind::BudgetExhausted));
  if (!passes(et->objective, c0, c, xt)) return not_linear();
  for (size_t j = 0; j < m; ++j) {
    if (!passes(et->differences[j], k[j], a[j], xt)) return not_linear();
  }

  LinearModel lp;
  lp.objective.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    // For Max, the objective is negated so the simplex always minimises. For Value, the objective
    // stays zero and an equality row c·x = target − c0 is added instead.
    if (goal.kind == SolverGoalKind::Max) lp.objective[i] = -c[i];
    if (goal.kind == SolverGoalKind::Min) lp.objective[i] = c[i];
  }
  lp.rows.reserve(m + 1);
  // The constraint difference equals a·x + k, so the row is a·x (relation) −k.
  for (size_t j = 0; j < m; ++j) lp.rows.push_back(LinearRow{std::move(a[j]), ev.constraints[j].relation, -k[j]});
  if (goal.kind == SolverGoalKind::Value) lp.rows.push_back(LinearRow{c, ScalarRelation::Equal, goal.target - c0});
  const uint64_t rows = lp.rows.size();
  // For example, with n = 2 and 3 rows the budget is 8 × 15 = 120, raised to kSimplexWorkFloor if
  // that is larger.
  lp.work_budget = std::max(kSimplexWorkFloor, sat_mul(rows + 2 * n + 1, 4 * n + 2 * rows + 1));

  uint64_t work = lp.work_budget;
  const bool any_integer = std::any_of(integer_flags.begin(), integer_flags.end(), [](uint8_t f) { return f != 0; });
  // Without integer variables, one simplex run suffices. Otherwise every branch-and-bound node
  // runs the simplex and draws on the shared work counter. integer_tolerance is passed as the
  // relative gap.
  if (!any_integer) return outcome(simplex(lp, lower, upper, work));
  SimplexNodeContext ctx{&lp, &work};
  return outcome(branch_and_bound(lower, upper, integer_flags, kSimplexNodeLimit, integer_tolerance, &ctx, simplex_node));
}

}  // namespace

// A constraint on a variable cell with a constant right side becomes a bound. Integer and Binary
// constraints become flags. Every other constraint becomes a scalar constraint that is evaluated
// through the workbook.
SolverBounds derive_bounds(const SolverModel& model) {
  const size_t n = model.variables.size();
  SolverBounds b;
  b.lower.assign(n, -kInf);
  b.upper.assign(n, kInf);
  b.integer_flags.assign(n, 0);
  std::vector<uint8_t> has_lower(n, 0);
  auto variable_index = [&](CellRef c) -> std::optional<size_t> {
    for (size_t i = 0; i < n; ++i) {
      // The search is linear, and a cell listed twice among the variables maps to its first index.
      if (model.variables[i] == c) return i;
    }
    return std::nullopt;
  };
  for (const SolverConstraint& c : model.constraints) {
    for (size_t j = 0; j < c.lhs.size(); ++j) {
      const auto v = variable_index(c.lhs[j]);
      if (c.relation == SolverRelation::Integer || c.relation == SolverRelation::Binary) {
        // An Integer or Binary constraint on a cell that is not a variable is ignored.
        if (!v) continue;
        b.integer_flags[*v] = 1;
        if (c.relation == SolverRelation::Binary) {
          b.lower[*v] = std::max(b.lower[*v], 0.0);
          b.upper[*v] = std::min(b.upper[*v], 1.0);
          has_lower[*v] = 1;
        }
        continue;
      }
      if (v && c.rhs.kind == SolverRhs::Kind::Constant) {
        const double k = c.rhs.constant;
        // Bounds are only tightened. For example, x ≤ 5 followed by x ≤ 3 leaves an upper bound of
        // 3. Any relation other than ≥ tightens the upper bound, and any relation other than ≤
        // tightens the lower bound.
        if (c.relation != SolverRelation::GreaterEqual && k < b.upper[*v]) b.upper[*v] = k;
        if (c.relation != SolverRelation::LessEqual) {
          if (k > b.lower[*v]) b.lower[*v] = k;
          // has_lower stops non_negative from lifting an explicit lower bound. With x ≥ −5, the
          // bound stays −5.
          has_lower[*v] = 1;
        }
        continue;
      }
      ScalarConstraint s;
      s.lhs = c.lhs[j];
      s.constant = c.rhs.kind == SolverRhs::Kind::Constant ? c.rhs.constant : 0.0;
      if (c.rhs.kind == SolverRhs::Kind::Cells && !c.rhs.cells.empty()) {
        // Right-side cells pair with left-side cells by position. When there are fewer right-side
        // cells, the first one is reused, so A1:A3 against B1 compares each cell with B1.
        s.rhs_cell = c.rhs.cells.size() >= j + 1 ? c.rhs.cells[j] : c.rhs.cells.front();
      }
      // Any relation that is neither ≤ nor ≥ is treated as an equality.
      s.relation = c.relation == SolverRelation::LessEqual ? ScalarRelation::LessEqual
                   : c.relation == SolverRelation::GreaterEqual ? ScalarRelation::GreaterEqual
                                                                : ScalarRelation::Equal;
      b.scalar_constraints.push_back(s);
    }
  }
  if (model.non_negative) {
    for (size_t i = 0; i < n; ++i) {
      if (!has_lower[i]) b.lower[i] = std::max(b.lower[i], 0.0);
    }
  }
  return b;
}

SolverResult solve(SolverEvaluator& ev, const SolverModel& model, const SolverGoal& goal, std::span<const double> start,
                   std::span<const double> lower, std::span<const double> upper, std::span<const uint8_t> integer_flags,
                   double integer_tolerance) {
  for (size_t i = 0; i < lower.size() && i < upper.size(); ++i) {
    // A variable with crossed bounds makes the model infeasible before any evaluation is spent.
    if (lower[i] > upper[i]) return outcome(EngineResult::of(EngineResult::Kind::Infeasible));
  }
  switch (model.method) {
    case SolverMethod::Simplex:
      return linear_path(ev, goal, start, lower, upper, integer_flags, integer_tolerance);
    case SolverMethod::Grg: {
      const bool any_integer =
          std::any_of(integer_flags.begin(), integer_flags.end(), [](uint8_t f) { return f != 0; });
      if (!any_integer) return outcome(grg(ev, start, lower, upper, goal));
      GrgNodeContext ctx{start, &ev, goal};
      return outcome(branch_and_bound(lower, upper, integer_flags, kGrgNodeLimit, integer_tolerance, &ctx, grg_node));
    }
    case SolverMethod::Evolutionary:
      return evolutionary(ev, model, goal, start, lower, upper, integer_flags);
  }
  // This is reached only for a method value outside the listed cases.
  return outcome(EngineResult::of(EngineResult::Kind::Infeasible));
}

bool has_solution(const SolverResult& r) noexcept {
  return !r.not_linear && r.outcome.kind == EngineResult::Kind::Solved;
}

SolverStatus status_of(const SolverResult& r, SolverMethod method) {
  // The not_linear flag takes precedence over the kind. A Solved result that did not converge is
  // reported as an iteration limit.
  if (r.not_linear) return SolverStatus::NotLinear;
  switch (r.outcome.kind) {
    case EngineResult::Kind::Solved:
      if (!r.outcome.converged) return SolverStatus::IterationLimit;
      switch (method) {
        case SolverMethod::Simplex: return SolverStatus::Optimal;
        case SolverMethod::Grg: return SolverStatus::Converged;
        case SolverMethod::Evolutionary:
          return r.evolutionary_stop == EvolutionaryStop::NoImprovement ? SolverStatus::CannotImprove
                                                                        : SolverStatus::Converged;
      }
      // This is reached only for an unlisted method.
      return SolverStatus::Converged;
    case EngineResult::Kind::Infeasible: return SolverStatus::Infeasible;
    case EngineResult::Kind::Unbounded: return SolverStatus::Unbounded;
    case EngineResult::Kind::BudgetExhausted: return SolverStatus::IterationLimit;
  }
  return SolverStatus::Infeasible;
}

std::string_view status_word(SolverStatus s) {
  switch (s) {
    case SolverStatus::Optimal: return "optimal";
    case SolverStatus::Converged: return "converged";
    case SolverStatus::CannotImprove: return "cannotImprove";
    case SolverStatus::IterationLimit: return "iterationLimit";
    case SolverStatus::Infeasible: return "infeasible";
    case SolverStatus::Unbounded: return "unbounded";
    case SolverStatus::NotLinear: return "notLinear";
  }
  return "infeasible";
}

std::string_view status_message(const SolverResult& r, SolverMethod method) {
  // The messages follow the same case order as status_of, so each status has a matching message.
  if (r.not_linear) {
    return "The model isn't linear in the variable cells, so Simplex LP can't solve it. Try GRG Nonlinear.";
  }
  switch (r.outcome.kind) {
    case EngineResult::Kind::Solved:
      if (!r.outcome.converged) {
        return "Solver stopped at its evaluation limit; the best solution found satisfies the constraints.";
      }
      switch (method) {
        case SolverMethod::Simplex: return "Solver found an optimal solution. All constraints are satisfied.";
        case SolverMethod::Grg:
          return "Solver converged to a locally optimal solution. All constraints are satisfied.";
        case SolverMethod::Evolutionary:
          if (r.evolutionary_stop == EvolutionaryStop::NoImprovement) {
            return "Solver stopped when the best solution stopped improving. All constraints are satisfied.";
          }
          return "The population converged. The best solution found satisfies all constraints.";
      }
      break;
    case EngineResult::Kind::Infeasible: return "Solver could not find a solution that satisfies all constraints.";
    case EngineResult::Kind::Unbounded: return "The objective can grow without limit: the problem is unbounded.";
    case EngineResult::Kind::BudgetExhausted:
      return "Solver stopped at its evaluation limit without finding a feasible solution.";
  }
  return "Solver could not find a solution that satisfies all constraints.";
}

}  // namespace tabryn::solver
