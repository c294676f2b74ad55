// The evolutionary search: a population in a box around the bounds, tournament selection, blend
// crossover with Gaussian mutation, and a coordinate refinement of the best point at the end. The
// generator and the order of its draws are fixed, so a seed always gives the same run.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "solver/solver.h"

namespace tabryn::solver {

namespace {

// An unbounded side of a variable is replaced by the start value plus or minus this width.
constexpr double kBoxHalfWidth = 100;
constexpr double kMinWidth = 1e-9;
// This is the smallest positive normal double. It keeps log() away from zero in the mutation.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr size_t kMaxRefinementSweeps = 10000;
constexpr uint64_t kMinGenerationsBeforeConvergence = 5;

// Any point within the tolerance beats any point outside it. Feasible points then compare by merit
// and infeasible ones by violation.
struct Ranking {
  double tolerance = 0;
  bool ok(const TrialPoint& t) const { return t.violation <= tolerance; }
  // Ties are never better, so the earlier point stays.
  bool better(const TrialPoint& a, const TrialPoint& b) const {
    if (ok(a)) return !ok(b) || a.merit < b.merit;
    return !ok(b) && a.violation < b.violation;
  }
};

}  // namespace

SolverResult evolutionary(SolverEvaluator& ev, const SolverModel& model, const SolverGoal& goal,
                          std::span<const double> start, std::span<const double> lower, std::span<const double> upper,
                          std::span<const uint8_t> integer_flags) {
  const EvolutionaryOptions& opt = model.evolutionary;
  // The population size is kept between 10 and 1000.
  const size_t pop_size = std::clamp<size_t>(opt.population_size, 10, 1000);
  const size_t n = start.size();
  // The feasibility tolerance grows with the constraint constants. A largest constant of 500 gives
  // 5e-4.
  const Ranking rank{1e-6 * constraint_scale(ev.constraints)};
  auto infeasible = [] { return SolverResult{EngineResult::of(EngineResult::Kind::Infeasible), false, std::nullopt}; };

  std::vector<double> s(start.begin(), start.end());
  std::vector<double> lo(n), hi(n), w(n);
  std::vector<uint8_t> flags(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const double l = i < lower.size() ? lower[i] : -kInf;
    const double u = i < upper.size() ? upper[i] : kInf;
    if (s[i] < l) s[i] = l;
    if (s[i] > u) s[i] = u;
    // With a start of 3, a lower bound of 0 and no upper bound, the box is [0, 103].
    lo[i] = std::isfinite(l) ? l : s[i] - kBoxHalfWidth;
    hi[i] = std::isfinite(u) ? u : s[i] + kBoxHalfWidth;
    flags[i] = i < integer_flags.size() ? integer_flags[i] : 0;
    // An integer variable whose box contains no integer makes the model infeasible before any
    // evaluation.
    if (flags[i] && std::ceil(lo[i]) > std::floor(hi[i])) return infeasible();
    if (lo[i] > hi[i]) return infeasible();
    w[i] = std::max(hi[i] - lo[i], kMinWidth);
  }
  SplitMix64 rng(opt.random_seed);

  std::vector<TrialPoint> pop;
  pop.reserve(pop_size);
  {
    // The first member is the projected start point and the rest are uniform in the box. If the
    // first evaluation is refused, the population stays empty and the result is BudgetExhausted.
    std::vector<double> first = s;
    project_point(lo, hi, flags, first);
    if (auto t = evaluate_trial(goal, ev, std::move(first))) {
      pop.push_back(std::move(*t));
      while (pop.size() < pop_size) {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) x[i] = lo[i] + rng.uniform() * (hi[i] - lo[i]);
        project_point(lo, hi, flags, x);
        auto t2 = evaluate_trial(goal, ev, std::move(x));
        // A refusal leaves the population short, and the loop below then stops at once with the
        // Budget reason.
        if (!t2) break;
        pop.push_back(std::move(*t2));
      }
    }
  }
  if (pop.empty()) {
    return SolverResult{EngineResult::of(EngineResult::Kind::BudgetExhausted), false, EvolutionaryStop::Budget};
  }
  TrialPoint best = pop.front();
  for (size_t k = 1; k < pop.size(); ++k) {
    if (rank.better(pop[k], best)) best = pop[k];
  }

  EvolutionaryStop stop = EvolutionaryStop::Budget;
  uint64_t completed = 0, last_improvement = 0;
  while (true) {
    if (pop.size() < pop_size) {
      stop = EvolutionaryStop::Budget;
      break;
    }
    size_t close = 0;
    const double band = std::max(std::fabs(best.merit), 1.0) * opt.convergence;
    for (const TrialPoint& t : pop) {
      if (rank.ok(t) && std::fabs(t.merit - best.merit) <= band) ++close;
    }
    // Convergence needs a feasible best, at least five finished generations, and at least 99% of
    // members feasible and within the band. With 100 members, 99 must qualify.
    if (rank.ok(best) && completed >= kMinGenerationsBeforeConvergence && 100 * close >= 99 * pop_size) {
      stop = EvolutionaryStop::Converged;
      break;
    }
    const uint64_t since = completed > last_improvement ? completed - last_improvement : 0;
    if (since >= opt.generations_without_improvement) {
      stop = EvolutionaryStop::NoImprovement;
      break;
    }
    std::vector<TrialPoint> next;
    next.reserve(pop_size);
    // The best point is always carried into the next generation.
    next.push_back(best);
    bool refused = false;
    // a and b are drawn with replacement from the whole population, and the better of the two is
    // returned.
    auto tournament = [&]() -> const TrialPoint& {
      const size_t a = rng.index(pop_size);
      const size_t b = rng.index(pop_size);
      return rank.better(pop[b], pop[a]) ? pop[b] : pop[a];
    };
    while (next.size() < pop_size) {
      const TrialPoint& pa = tournament();
      const TrialPoint& pb = tournament();
      std::vector<double> child(n);
      for (size_t i = 0; i < n; ++i) {
        const double u = rng.uniform();
        // The blend factor 1.5u − 0.25 lies in [−0.25, 1.25), so a child can land up to a quarter
        // beyond either parent. With parents 0 and 4 and u = 0.5, the child is 2.
        double x = pa.point[i] + (pb.point[i] - pa.point[i]) * (1.5 * u - 0.25);
        const double v = rng.uniform();
        if (opt.mutation_rate > v) {
          const double u1 = rng.uniform();
          const double u2 = rng.uniform();
          // This is a Box–Muller normal draw scaled to a tenth of the variable's width. v is drawn
          // for every coordinate, while u1 and u2 are drawn only when the coordinate mutates.
          x += std::sqrt(-2 * std::log(std::max(u1, kSmallestNormal))) * std::cos(2 * std::numbers::pi * u2) * 0.1 *
               w[i];
        }
        child[i] = x;
      }
      project_point(lo, hi, flags, child);
      auto t = evaluate_trial(goal, ev, std::move(child));
      if (!t) {
        refused = true;
        break;
      }
      next.push_back(std::move(*t));
    }
    // A partly built generation is dropped, so the population stays as it was.
    if (refused) {
      stop = EvolutionaryStop::Budget;
      break;
    }
    ++completed;
    for (const TrialPoint& t : next) {
      if (!rank.better(t, best)) continue;
      // Gains smaller than 1e-9 relative still replace best, but they do not reset the
      // no-improvement count. While best is infeasible, any better point counts.
      const bool counts = !rank.ok(best) ||
                          best.merit - t.merit > 1e-9 * std::max(std::fabs(best.merit), 1.0);
      if (counts) last_improvement = completed;
      best = t;
    }
    pop = std::move(next);
  }

  // Coordinate refinement of the best point over the continuous variables.
  std::vector<double> step(n);
  // Steps start at 1% of each width and halve after a sweep with no gain. The refinement ends when
  // every continuous step is tiny, after 10000 sweeps, or when the budget refuses an evaluation.
  for (size_t i = 0; i < n; ++i) step[i] = 0.01 * w[i];
  bool refused = false;
  for (size_t sweep = 0; sweep < kMaxRefinementSweeps && !refused; ++sweep) {
    bool any_left = false;
    for (size_t i = 0; i < n; ++i) {
      if (!flags[i] && step[i] > 1e-9 * std::max(w[i], 1.0)) any_left = true;
    }
    if (!any_left) break;
    bool improved = false;
    for (size_t i = 0; i < n && !refused; ++i) {
      if (flags[i]) continue;
      for (double sign : {1.0, -1.0}) {
        std::vector<double> p = best.point;
        p[i] += sign * step[i];
        project_point(lo, hi, flags, p);
        // When projection undoes the move, for example at a bound, the probe is skipped without
        // spending an evaluation.
        if (p == best.point) continue;
        auto t = evaluate_trial(goal, ev, std::move(p));
        if (!t) {
          refused = true;
          break;
        }
        // The first improving direction is kept and the search moves on to the next coordinate.
        if (rank.better(*t, best)) {
          best = std::move(*t);
          improved = true;
          break;
        }
      }
    }
    if (refused) break;
    if (!improved) {
      for (double& st : step) st /= 2;
    }
  }

  if (rank.ok(best)) {
    // The reported objective is best.merit, so for Max it is the negated value. A run stopped by
    // the budget is reported as not converged.
    return SolverResult{EngineResult::solved(best.point, best.merit, stop != EvolutionaryStop::Budget), false, stop};
  }
  // An infeasible best gives BudgetExhausted when the budget ended the run, and Infeasible
  // otherwise.
  return SolverResult{EngineResult::of(stop == EvolutionaryStop::Budget ? EngineResult::Kind::BudgetExhausted
                                                                        : EngineResult::Kind::Infeasible),
                      false, stop};
}

}  // namespace tabryn::solver
