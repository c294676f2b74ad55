// The Simplex LP engine: an exact two-phase simplex method on a dense tableau. Variables become
// nonnegative columns (shifted by a finite bound, mirrored at an upper bound, or split when free);
// a work budget in tableau entries touched bounds the arithmetic of a whole solve.
#include <cmath>
#include <limits>

#include "solver/solver.h"

namespace tabryn::solver {

namespace {

// An entering column needs a reduced cost below minus this, and a row is a ratio candidate only
// when its entry in the pivot column exceeds it. After phase one, a nonzero larger than this is
// what an artificial row pivots on.
constexpr double kEntryTolerance = 1e-9;
// Ratios within this of the best count as tied. The tie then goes to the row whose basic column
// has the smaller index.
constexpr double kRatioTie = 1e-12;
// A pivot whose ratio is at most this counts as degenerate. Once more than kDegenerateLimit pivots
// in a row are degenerate (51 here), the entering rule switches from most negative to first
// improving.
constexpr double kDegenerateRatio = 1e-9;
constexpr uint32_t kDegenerateLimit = 50;
// Phase one declares infeasibility when the remaining sum of artificials exceeds this times the
// largest absolute rhs, which is never below 1.
constexpr double kPhaseOneTolerance = 1e-7;

// One tableau column. Its variable's value is offset plus sign times the column's nonnegative
// value.
struct Column {
  size_t variable = 0;
  double sign = 1;
};

// Saturates at the maximum instead of wrapping, so an oversized tableau fails the budget check
// rather than looking cheap.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

}  // namespace

uint64_t& simplex_pivot_counter() noexcept {
  thread_local uint64_t count = 0;
  return count;
}

// The pivot entry must be nonzero. The row is divided by it so rows[row][col] becomes 1, then col
// is cleared from every other row and from the objective.
void simplex_pivot(std::vector<std::vector<double>>& rows, std::vector<double>& objective, size_t row, size_t col) {
  std::vector<double>& p = rows[row];
  const double entry = p[col];
  for (double& v : p) v /= entry;
  // Only the pivot row's nonzero entries change the other rows; a zero entry leaves r[j] as it is
  // (r[j] - 0 * f is r[j] for every finite f), so skipping them changes no result.
  thread_local std::vector<size_t> nonzero;
  nonzero.clear();
  for (size_t j = 0; j < p.size(); ++j) {
    if (p[j] != 0) nonzero.push_back(j);
  }
  auto eliminate = [&](std::vector<double>& r) {
    const double f = r[col];
    if (f == 0) return;
    for (size_t j : nonzero) r[j] -= p[j] * f;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i != row) eliminate(rows[i]);
  }
  eliminate(objective);
}

// Each iteration charges e, the entry count of the tableau plus objective: 3 rows and 6 columns
// cost 4 * 6 = 24. The budget is checked before the first charge and after each pivot, so it never
// underflows.
PivotOutcome simplex_iterate(std::vector<std::vector<double>>& rows, std::vector<size_t>& basis,
                             std::vector<double>& objective, std::span<const uint8_t> eligible, uint64_t& work_budget,
                             uint64_t* pivots) {
  const size_t r_count = rows.size();
  const size_t c_count = objective.size();
  const uint64_t e = saturating_mul(r_count + 1, std::max<size_t>(c_count, 1));
  if (work_budget < e) return PivotOutcome::BudgetExhausted;
  // With fewer than two columns there is only the rhs, so no column can enter.
  if (c_count < 2) {
    work_budget -= e;
    return PivotOutcome::Optimal;
  }
  // The last column is the rhs, so only columns before it are scanned.
  const size_t rhs = c_count - 1;
  uint32_t degenerate = 0;
  while (true) {
    work_budget -= e;
    std::optional<size_t> entering;
    double most = -kEntryTolerance;
    for (size_t j = 0; j < rhs; ++j) {
      // Columns past the end of eligible are treated as eligible.
      if (j < eligible.size() && !eligible[j]) continue;
      // Until the degenerate streak exceeds the limit, the most negative reduced cost enters.
      if (degenerate <= kDegenerateLimit) {
        if (objective[j] < most) {
          most = objective[j];
          entering = j;
        }
      } else if (objective[j] < -kEntryTolerance) {
        entering = j;  // Bland's rule: the first improving column breaks cycling
        break;
      }
    }
    if (!entering) return PivotOutcome::Optimal;
    const size_t col = *entering;
    std::optional<size_t> leaving;
    double best = 0;
    for (size_t i = 0; i < r_count; ++i) {
      const double a = rows[i][col];
      // Written as a negation so a NaN entry is skipped as well.
      if (!(a > kEntryTolerance)) continue;
      const double ratio = rows[i][rhs] / a;
      if (!leaving || ratio < best - kRatioTie) {
        leaving = i;
        best = ratio;
      } else if (ratio <= best + kRatioTie && basis[i] < basis[*leaving]) {
        leaving = i;
        best = ratio;
      }
    }
    // No positive entry means the entering column can grow without limit while the objective keeps
    // falling.
    if (!leaving) return PivotOutcome::Unbounded;
    simplex_pivot(rows, objective, *leaving, col);
    basis[*leaving] = col;
    ++simplex_pivot_counter();
    if (pivots) ++*pivots;
    // A nondegenerate pivot resets the streak, which returns the entering rule to most negative.
    degenerate = best <= kDegenerateRatio ? degenerate + 1 : 0;
    if (work_budget < e) return PivotOutcome::BudgetExhausted;
  }
}

// Minimises lp.objective, because columns enter only on negative reduced costs. Bound lists
// shorter than the objective leave the remaining variables unbounded.
EngineResult simplex(const LinearModel& lp, std::span<const double> lower, std::span<const double> upper,
                     uint64_t& work_budget) {
  const size_t n = lp.objective.size();
  // Crossed bounds make the problem infeasible before any tableau is built.
  for (size_t i = 0; i < n && i < lower.size() && i < upper.size(); ++i) {
    if (lower[i] > upper[i]) return EngineResult::of(EngineResult::Kind::Infeasible);
  }
  auto lo = [&](size_t i) { return i < lower.size() ? lower[i] : -kInf; };
  auto hi = [&](size_t i) { return i < upper.size() ? upper[i] : kInf; };

  // Columns and the offsets that make every column nonnegative.
  std::vector<Column> columns;
  std::vector<double> offset(n, 0.0);
  std::vector<LinearRow> bound_rows;
  std::vector<std::pair<size_t, double>> bound_specs;  // (column, upper - lower)
  // Examples: x in [2,5] gives x = 2 + x' plus the row x' <= 3. x <= 4 alone gives x = 4 - x'. A
  // free x becomes x+ - x-.
  for (size_t i = 0; i < n; ++i) {
    if (std::isfinite(lo(i))) {
      offset[i] = lo(i);
      columns.push_back({i, 1});
      if (std::isfinite(hi(i))) bound_specs.emplace_back(columns.size() - 1, hi(i) - lo(i));
    } else if (std::isfinite(hi(i))) {
      offset[i] = hi(i);
      columns.push_back({i, -1});
    } else {
      columns.push_back({i, 1});
      columns.push_back({i, -1});
    }
  }
  const size_t vc = columns.size();

  std::vector<LinearRow> rows;
  rows.reserve(lp.rows.size() + bound_specs.size());
  for (const LinearRow& src : lp.rows) {
    LinearRow r;
    r.relation = src.relation;
    r.coefficients.assign(vc, 0.0);
    double rhs = src.rhs;
    for (size_t k = 0; k < vc; ++k) {
      const size_t i = columns[k].variable;
      const double a = i < src.coefficients.size() ? src.coefficients[i] : 0.0;
      r.coefficients[k] = a * columns[k].sign;
    }
    // Offsets move into the rhs. With a lower bound of 2 on x, x + y <= 10 becomes x' + y <= 8.
    for (size_t i = 0; i < n; ++i) {
      const double a = i < src.coefficients.size() ? src.coefficients[i] : 0.0;
      if (offset[i] != 0) rhs -= a * offset[i];
    }
    r.rhs = rhs;
    rows.push_back(std::move(r));
  }
  for (auto [col, width] : bound_specs) {
    LinearRow r;
    r.relation = ScalarRelation::LessEqual;
    r.coefficients.assign(vc, 0.0);
    r.coefficients[col] = 1;
    r.rhs = width;
    rows.push_back(std::move(r));
  }
  rows = normalise_rows(std::move(rows));

  // Slack, surplus and artificial columns, then the rhs.
  const size_t m = rows.size();
  // Each inequality gets a slack or surplus column, and each row that is not LessEqual gets an
  // artificial. LessEqual rows start basic at their slack, the others at their artificial.
  size_t extra = 0, artificial_count = 0;
  for (const LinearRow& r : rows) {
    if (r.relation != ScalarRelation::Equal) ++extra;
    if (r.relation != ScalarRelation::LessEqual) ++artificial_count;
  }
  const size_t first_artificial = vc + extra;
  // Column layout: structural columns, slack and surplus columns, artificials, then the rhs last.
  const size_t width = first_artificial + artificial_count + 1;
  const size_t rhs = width - 1;
  std::vector<std::vector<double>> tab(m, std::vector<double>(width, 0.0));
  std::vector<size_t> basis(m, 0);
  size_t next_extra = vc, next_artificial = first_artificial;
  double scale = 1;
  for (size_t i = 0; i < m; ++i) {
    for (size_t k = 0; k < vc; ++k) tab[i][k] = rows[i].coefficients[k];
    tab[i][rhs] = rows[i].rhs;
    scale = std::max(scale, std::fabs(rows[i].rhs));
    if (rows[i].relation == ScalarRelation::LessEqual) {
      tab[i][next_extra] = 1;
      basis[i] = next_extra++;
    } else if (rows[i].relation == ScalarRelation::GreaterEqual) {
      tab[i][next_extra++] = -1;
    }
  }
  for (size_t i = 0; i < m; ++i) {
    if (rows[i].relation == ScalarRelation::LessEqual) continue;
    tab[i][next_artificial] = 1;
    basis[i] = next_artificial++;
  }
  auto is_artificial = [&](size_t col) { return col >= first_artificial && col < rhs; };

  // Subtracting each artificial-basic row gives basic columns a zero reduced cost. obj[rhs] then
  // holds minus the artificials' total.
  std::vector<double> obj(width, 0.0);
  if (artificial_count > 0) {
    for (size_t j = first_artificial; j < rhs; ++j) obj[j] = 1;
    for (size_t i = 0; i < m; ++i) {
      if (!is_artificial(basis[i])) continue;
      for (size_t j = 0; j < width; ++j) obj[j] -= tab[i][j];
    }
    std::vector<uint8_t> all(rhs, 1);
    if (simplex_iterate(tab, basis, obj, all, work_budget) == PivotOutcome::BudgetExhausted) {
      return EngineResult::of(EngineResult::Kind::BudgetExhausted);
    }
    // With scale 100, a remaining artificial total above 1e-5 means infeasible.
    if (-obj[rhs] > kPhaseOneTolerance * scale) return EngineResult::of(EngineResult::Kind::Infeasible);
    // An artificial still basic is pivoted out on any nonzero non-artificial entry in its row. If
    // the row has none, it stays basic.
    for (size_t i = 0; i < m; ++i) {
      if (!is_artificial(basis[i])) continue;
      for (size_t j = 0; j < first_artificial; ++j) {
        if (std::fabs(tab[i][j]) > kEntryTolerance) {
          simplex_pivot(tab, obj, i, j);
          basis[i] = j;
          break;
        }
      }
    }
  }

  // Phase 2 over the true costs; artificial columns may not enter.
  std::vector<double> cost(width, 0.0);
  for (size_t k = 0; k < vc; ++k) {
    const size_t i = columns[k].variable;
    cost[k] = lp.objective[i] * columns[k].sign;
  }
  obj.assign(width, 0.0);
  for (size_t k = 0; k < vc; ++k) obj[k] = cost[k];
  // Basic costs are subtracted so every basic column starts phase two with a zero reduced cost.
  // Artificial, slack and surplus columns cost 0.
  for (size_t i = 0; i < m; ++i) {
    const double c = cost[basis[i]];
    if (c == 0) continue;
    for (size_t j = 0; j < width; ++j) obj[j] -= tab[i][j] * c;
  }
  std::vector<uint8_t> eligible(rhs, 1);
  // Artificials may not enter in phase two, so any left basic keep their phase-one value.
  for (size_t j = first_artificial; j < rhs; ++j) eligible[j] = 0;
  switch (simplex_iterate(tab, basis, obj, eligible, work_budget)) {
    case PivotOutcome::BudgetExhausted: return EngineResult::of(EngineResult::Kind::BudgetExhausted);
    case PivotOutcome::Unbounded: return EngineResult::of(EngineResult::Kind::Unbounded);
    case PivotOutcome::Optimal: break;
  }

  // Nonbasic columns are zero. Basic slack, surplus and artificial columns are not variables and
  // are skipped.
  std::vector<double> column_value(vc, 0.0);
  for (size_t i = 0; i < m; ++i) {
    if (basis[i] < vc) column_value[basis[i]] = tab[i][rhs];
  }
  // The objective is recomputed from the original x, so it includes the part the offsets moved out
  // of the tableau.
  std::vector<double> x(offset);
  for (size_t k = 0; k < vc; ++k) x[columns[k].variable] += column_value[k] * columns[k].sign;
  double objective = 0;
  for (size_t i = 0; i < n; ++i) objective += lp.objective[i] * x[i];
  return EngineResult::solved(std::move(x), objective, true);
}

// Adapts simplex to NodeSolver for branch_and_bound. context must point to a SimplexNodeContext,
// whose budget is shared and drawn down across nodes.
EngineResult simplex_node(void* context, std::span<const double> lower, std::span<const double> upper) {
  auto* ctx = static_cast<SimplexNodeContext*>(context);
  return simplex(*ctx->lp, lower, upper, *ctx->work_budget);
}

}  // namespace tabryn::solver
