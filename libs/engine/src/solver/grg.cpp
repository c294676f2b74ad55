// The GRG Nonlinear engine: an augmented-Lagrangian method whose inner loop takes projected gradient
// steps over the box of variable bounds, with a spectral (Barzilai-Borwein) step length and a
// backtracking line search; gradients are finite differences of model evaluations.
#include <algorithm>
#include <cmath>

#include "solver/solver.h"

namespace tabryn::solver {

namespace {

// Minimizes the goal's merit over a box of variable bounds, with the constraint differences folded
// into an augmented Lagrangian. grg first clamps the start into the box. It then runs outer
// rounds. Each round takes a finite-difference gradient from fd_gradient and makes inner projected
// steps, each accepted by a backtracking line search, with the step length reset from successive
// gradients. After the inner steps, the round updates the multipliers lambda and may raise the
// penalty rho. A failed evaluate is read as a spent budget and ends the search. grg_node runs grg
// for bounds handed in through an untyped context.
constexpr int kMaxOuter = 40;
constexpr int kMaxInner = 500;
constexpr int kMaxLineSearch = 40;

// Gives one entry per constraint. Any constraint beyond the evaluation's differences keeps 0, so a
// short differences list adds no penalty for those constraints.
std::vector<double> signed_differences(const SolverEvaluator& ev, const ModelEvaluation& e) {
  std::vector<double> h(ev.constraints.size(), 0.0);
  for (size_t i = 0; i < h.size() && i < e.differences.size(); ++i) {
    h[i] = signed_difference(ev.constraints[i].relation, e.differences[i]);
  }
  return h;
}

// Equalities add rho/2·h² + λh. Inequalities add (max(0, λ+ρh)² − λ²)/(2ρ), which is zero while
// the constraint is comfortably met. For example, with λ=0 and ρ=10, h=−0.5 adds nothing, while
// h=0.5 gives t=5 and adds 25/20 = 1.25. rho must be nonzero; grg keeps it between 10 and 1e10.
double augmented_lagrangian(const SolverEvaluator& ev, double merit, std::span<const double> h,
                            std::span<const double> lambda, double rho) {
  double l = merit;
  for (size_t i = 0; i < ev.constraints.size() && i < h.size() && i < lambda.size(); ++i) {
    if (ev.constraints[i].relation == ScalarRelation::Equal) {
      l += rho / 2 * h[i] * h[i] + lambda[i] * h[i];
    } else {
      const double t = std::max(0.0, lambda[i] + rho * h[i]);
      l += (t * t - lambda[i] * lambda[i]) / (2 * rho);
    }
  }
  return l;
}

double lagrangian_of(const SolverEvaluator& ev, const SolverGoal& goal, const ModelEvaluation& e,
                     std::span<const double> lambda, double rho) {
  return augmented_lagrangian(ev, merit_of(goal, e.objective), signed_differences(ev, e), lambda, rho);
}

// used and budget are the evaluator's running counters; a true result means no further evaluation
// should be expected to succeed.
bool budget_spent(const SolverEvaluator& ev) { return ev.used >= ev.budget; }

}  // namespace

// Central difference of the Lagrangian with step d = max(|x|,1)·1e-6. A side that would leave the
// box is replaced by x itself, giving a one-sided difference. For example, x=5 at upper bound 5
// gives a=5−5e-6, b=5, and a divisor of 5e-6. When neither side fits, as with a fixed variable,
// the component stays 0. The call costs two evaluations per moved variable and returns nullopt as
// soon as either evaluation fails.
std::optional<std::vector<double>> fd_gradient(SolverEvaluator& ev, std::span<const double> point,
                                               std::span<const double> lower, std::span<const double> upper,
                                               const SolverGoal& goal, std::span<const double> lambda, double rho) {
  const size_t n = ev.variables.size();
  std::vector<double> g(n, 0.0);
  std::vector<double> probe(point.begin(), point.end());
  // A point shorter than the variable list is padded with zeros so probe can be indexed for every
  // variable.
  if (probe.size() < n) probe.resize(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const double xi = i < point.size() ? point[i] : 0.0;
    const double lo = i < lower.size() ? lower[i] : -kInf;
    const double hi = i < upper.size() ? upper[i] : kInf;
    const double d = std::max(std::fabs(xi), 1.0) * 1e-6;
    const double a = lo <= xi - d ? xi - d : xi;
    const double b = xi + d <= hi ? xi + d : xi;
    if (!(a < b)) continue;
    probe[i] = a;
    auto ea = evaluate(ev, probe);
    if (!ea) return std::nullopt;
    probe[i] = b;
    auto eb = evaluate(ev, probe);
    if (!eb) return std::nullopt;
    // Restoring the coordinate before the next variable keeps each probe different from the point
    // in one coordinate only.
    probe[i] = xi;
    const double la = lagrangian_of(ev, goal, *ea, lambda, rho);
    const double lb = lagrangian_of(ev, goal, *eb, lambda, rho);
    const double c = (lb - la) / (b - a);
    // A non-finite quotient, such as one from an infinite merit, counts as a flat direction rather
    // than poisoning the step.
    g[i] = std::isfinite(c) ? c : 0.0;
  }
  return g;
}

EngineResult grg(SolverEvaluator& ev, std::span<const double> start, std::span<const double> lower,
                 std::span<const double> upper, const SolverGoal& goal) {
  const size_t n = start.size();
  // A crossed bound pair can never be satisfied, so it is refused before any evaluation is spent.
  for (size_t i = 0; i < n && i < lower.size() && i < upper.size(); ++i) {
    if (lower[i] > upper[i]) return EngineResult::of(EngineResult::Kind::Infeasible);
  }
  auto clamp_into = [&](std::vector<double>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (i < lower.size() && p[i] < lower[i]) p[i] = lower[i];
      if (i < upper.size() && p[i] > upper[i]) p[i] = upper[i];
    }
  };
  std::vector<double> x(start.begin(), start.end());
  clamp_into(x);

  auto first = evaluate(ev, x);
  // Failure of the very first evaluation can only be read as a budget problem; nothing is known
  // about the model yet.
  if (!first) return EngineResult::of(EngineResult::Kind::BudgetExhausted);
  double fx = merit_of(goal, first->objective);
  if (!std::isfinite(fx)) return EngineResult::of(EngineResult::Kind::Infeasible);
  std::vector<double> hx = signed_differences(ev, *first);
  double vx = violation_of(ev.constraints, first->differences);

  // Merit magnitude past which the run reports Unbounded. For example, a starting merit of 3 gives
  // a limit of 4e15.
  const double limit = (std::fabs(fx) + 1) * 1e15;
  const size_t m = ev.constraints.size();
  const double scale = constraint_scale(ev.constraints);
  std::vector<double> lambda(m, 0.0);
  double rho = 10;
  double step = 1;
  double previous_violation = vx;
  bool converged = false;
  bool budget_exit = false;

  for (int outer = 0; outer < kMaxOuter && !budget_exit && !converged; ++outer) {
    double l = augmented_lagrangian(ev, fx, hx, lambda, rho);
    auto g = fd_gradient(ev, x, lower, upper, goal, lambda, rho);
    if (!g) {
      budget_exit = true;
      break;
    }
    // The first step length is scaled so the first trial moves the steepest coordinate by 1. For
    // example, a largest component of 200 gives step 0.005. Later rounds keep the step left by the
    // previous round.
    if (outer == 0) {
      double largest = 0;
      for (double c : *g) largest = std::max(largest, std::fabs(c));
      step = largest > 0 ? 1 / largest : 1;
    }
    bool inner_converged = false;
    bool spent = false;
    int small = 0;
    for (int it = 0; it < kMaxInner; ++it) {
      std::vector<double> trial(n);
      std::optional<ModelEvaluation> et;
      double lt = 0;
      bool accepted = false;
      // Armijo backtracking: the trial is the projected step, and it is accepted once the
      // Lagrangian falls by at least 1e-4 of the predicted decrease. Otherwise the step is
      // quartered, at most kMaxLineSearch times.
      for (int k = 0; k < kMaxLineSearch; ++k) {
        for (size_t i = 0; i < n; ++i) trial[i] = x[i] - step * (*g)[i];
        clamp_into(trial);
        et = evaluate(ev, trial);
        if (!et) {
          budget_exit = true;
          break;
        }
        lt = lagrangian_of(ev, goal, *et, lambda, rho);
        double decrease = 0;
        // The predicted decrease uses the clamped move, so a step cut short by a bound asks for
        // correspondingly less decrease.
        for (size_t i = 0; i < n; ++i) decrease += (x[i] - trial[i]) * (*g)[i];
        if (std::isfinite(lt) && lt <= l - 1e-4 * decrease) {
          accepted = true;
          break;
        }
        step *= 0.25;
      }
      if (budget_exit) break;
      // After 40 quarterings without acceptance, the point is treated as a stationary point of
      // this round, unless the budget ran out meanwhile.
      if (!accepted) {
        if (budget_spent(ev)) {
          budget_exit = true;
        } else {
          inner_converged = true;
        }
        break;
      }
      const double ft = merit_of(goal, et->objective);
      if (std::fabs(ft) > limit) return EngineResult::of(EngineResult::Kind::Unbounded);
      for (size_t i = 0; i < n; ++i) {
        // Coordinates growing past 1e15 times their starting size also count as divergence.
        if (std::fabs(trial[i]) > (std::fabs(start[i]) + 1) * 1e15) {
          return EngineResult::of(EngineResult::Kind::Unbounded);
        }
      }
      spent = budget_spent(ev);
      double move = 0, size = 1;
      for (size_t i = 0; i < n; ++i) {
        move = std::max(move, std::fabs(trial[i] - x[i]));
        size = std::max(size, std::fabs(trial[i]));
      }
      // A step is small when it moves less than 1e-10 relative to the point's size, or the
      // Lagrangian changes by less than 1e-13 relative to its own size. Three small steps in a row
      // end the round, keeping the last trial.
      const bool is_small = move <= 1e-10 * size || std::fabs(l - lt) <= (std::fabs(l) + 1) * 1e-13;
      small = is_small ? small + 1 : 0;
      if (small > 2) {
        x = std::move(trial);
        fx = ft;
        hx = signed_differences(ev, *et);
        vx = violation_of(ev.constraints, et->differences);
        if (spent) {
          budget_exit = true;
        } else {
          inner_converged = true;
        }
        break;
      }
      std::vector<double> x_old = std::move(x);
      x = std::move(trial);
      fx = ft;
      hx = signed_differences(ev, *et);
      vx = violation_of(ev.constraints, et->differences);
      l = lt;
      auto g2 = fd_gradient(ev, x, lower, upper, goal, lambda, rho);
      if (!g2) {
        budget_exit = true;
        break;
      }
      double sy = 0, ss = 0;
      for (size_t i = 0; i < n; ++i) {
        const double s = x[i] - x_old[i];
        const double y = (*g2)[i] - (*g)[i];
        sy += s * y;
        ss += s * s;
      }
      // Barzilai-Borwein length ss/sy, kept within [1e-12, 1e12]. For example, s=0.1 and y=0.4
      // give step 0.25. With non-positive curvature the step instead quadruples, up to the same
      // cap.
      step = sy > 0 ? std::clamp(ss / sy, 1e-12, 1e12) : std::min(4 * step, 1e12);
      g = std::move(g2);
      if (std::all_of(g->begin(), g->end(), [](double c) { return c == 0; })) {
        inner_converged = true;
        break;
      }
      // Running out of inner iterations with the budget spent is a budget exit rather than an
      // ordinary end of round.
      if (it + 1 == kMaxInner && spent) budget_exit = true;
    }
    if (budget_exit) break;

    const double xv = vx;
    if (m == 0) {
      if (inner_converged) converged = true;
    } else {
      // First-order multiplier update λ += ρh. Inequality multipliers are clipped at 0 so they
      // only ever push toward feasibility.
      for (size_t i = 0; i < m; ++i) {
        lambda[i] += rho * hx[i];
        if (ev.constraints[i].relation != ScalarRelation::Equal) lambda[i] = std::max(lambda[i], 0.0);
      }
      // With constraints present, convergence needs both a converged inner loop and violation
      // within 1e-8 of the constraint scale.
      if (inner_converged && xv <= 1e-8 * scale) converged = true;
    }
    if (converged) break;
    // The penalty grows tenfold, up to 1e10, whenever this round failed to cut the violation to a
    // quarter of the previous round's.
    if (xv > 0.25 * previous_violation) rho = std::min(10 * rho, 1e10);
    previous_violation = xv;
  }

  const double tolerance = 1e-6 * scale;
  // Any point within ten times the tolerance is returned as a solution. It is flagged ok when the
  // run converged, or when it stopped without a budget exit and is within the tolerance itself.
  if (vx <= 10 * tolerance) {
    const bool ok = converged ? true : budget_exit ? false : vx <= tolerance;
    return EngineResult::solved(std::move(x), fx, ok);
  }
  return EngineResult::of(budget_exit ? EngineResult::Kind::BudgetExhausted : EngineResult::Kind::Infeasible);
}

// context must point to a GrgNodeContext. The stored start is clamped into this node's bounds
// before grg runs with them.
EngineResult grg_node(void* context, std::span<const double> lower, std::span<const double> upper) {
  auto* ctx = static_cast<GrgNodeContext*>(context);
  std::vector<double> start(ctx->start.begin(), ctx->start.end());
  for (size_t i = 0; i < start.size(); ++i) {
    if (i < lower.size() && start[i] < lower[i]) start[i] = lower[i];
    if (i < upper.size() && start[i] > upper[i]) start[i] = upper[i];
  }
  return grg(*ctx->evaluator, start, lower, upper, ctx->goal);
}

}  // namespace tabryn::solver
