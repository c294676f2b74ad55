// Branch and bound for integer and binary variables: a depth-first search over bound lists around a
// continuous node solver (the nonlinear or the simplex engine), pruned by a relative gap.
#include <cmath>

#include "solver/solver.h"

namespace tabryn::solver {

namespace {

// A variable within this distance of an integer counts as integral and is not branched on.
constexpr double kIntegerTolerance = 1e-6;

struct Node {
  std::vector<double> lower;
  std::vector<double> upper;
};

}  // namespace

EngineResult branch_and_bound(std::span<const double> lower, std::span<const double> upper,
                              std::span<const uint8_t> integer_flags, size_t node_limit, double gap, void* context,
                              NodeSolver node_solver) {
  // The stack is last in, first out, which makes the search depth first. The root node carries the
  // caller's bounds.
  std::vector<Node> stack;
  stack.push_back({{lower.begin(), lower.end()}, {upper.begin(), upper.end()}});
  size_t solved = 0;
  std::optional<std::vector<double>> incumbent;
  double best = 0;
  bool not_converged = false;
  bool stopped = false;
  while (!stack.empty()) {
    Node node = std::move(stack.back());
    stack.pop_back();
    // The limit is checked before a node is solved, so at most node_limit nodes are solved. Nodes
    // still on the stack are abandoned and the result is marked as stopped.
    if (solved >= node_limit) {
      stopped = true;
      break;
    }
    const bool root = solved == 0;
    EngineResult r = node_solver(context, node.lower, node.upper);
    ++solved;
    if (r.kind == EngineResult::Kind::Infeasible) continue;
    if (r.kind == EngineResult::Kind::Unbounded) {
      // An unbounded relaxation at the root makes the whole problem unbounded. At a deeper node,
      // only that node is dropped.
      if (root) return EngineResult::of(EngineResult::Kind::Unbounded);
      continue;
    }
    if (r.kind == EngineResult::Kind::BudgetExhausted) {
      stopped = true;
      break;
    }
    if (!r.converged) not_converged = true;
    const double o = r.objective;
    // Objectives are minimised. A node is pruned unless it beats the incumbent by more than the
    // relative gap. For best = 100 and gap = 0.01, any node with o ≥ 100 − 1 − 1.01e-7 is dropped.
    if (incumbent && o >= best - std::max(std::fabs(best), 1e-12) * gap - (std::fabs(best) + 1) * 1e-9) continue;

    std::optional<size_t> branch;
    double farthest = 0;
    for (size_t i = 0; i < r.point.size() && i < integer_flags.size(); ++i) {
      if (!integer_flags[i]) continue;
      const double d = std::fabs(r.point[i] - std::round(r.point[i]));
      if (!(d > kIntegerTolerance)) continue;
      // The most fractional integer variable is chosen for branching. Because the test is >=, a
      // tie goes to the later index.
      if (!branch || d >= farthest) {
        branch = i;
        farthest = d;
      }
    }
    if (!branch) {
      // No fractional variable is left, so the integer entries are rounded and the point becomes
      // the new incumbent. The pruning test above ensures it is strictly better.
      std::vector<double> x = std::move(r.point);
      for (size_t i = 0; i < x.size() && i < integer_flags.size(); ++i) {
        if (integer_flags[i]) x[i] = std::round(x[i]);
      }
      incumbent = std::move(x);
      best = o;
      continue;
    }
    const size_t j = *branch;
    const double value = r.point[j];
    Node down = node, up = std::move(node);
    // For value 2.3, the down node gets upper ≤ 2 and the up node gets lower ≥ 3. The fraction 0.3
    // is below 0.5, so down is pushed last and explored first, which is the nearer side.
    down.upper[j] = std::min(down.upper[j], std::floor(value));
    up.lower[j] = std::max(up.lower[j], std::ceil(value));
    if (value - std::floor(value) < 0.5) {
      stack.push_back(std::move(up));
      stack.push_back(std::move(down));
    } else {
      stack.push_back(std::move(down));
      stack.push_back(std::move(up));
    }
  }
  if (stopped) {
    // A stopped search still returns its incumbent, but marks it as not converged.
    if (incumbent) return EngineResult::solved(std::move(*incumbent), best, false);
    return EngineResult::of(EngineResult::Kind::BudgetExhausted);
  }
  if (incumbent) return EngineResult::solved(std::move(*incumbent), best, !not_converged);
  // With no incumbent, the result is BudgetExhausted if any node failed to converge, and
  // Infeasible otherwise.
  return EngineResult::of(not_converged ? EngineResult::Kind::BudgetExhausted : EngineResult::Kind::Infeasible);
}

}  // namespace tabryn::solver
