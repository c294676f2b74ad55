// The goal-seek root search: secant steps with a step limit until the root is bracketed, then
// secant steps kept inside the bracket with bisection as the fallback.
#include <algorithm>
#include <cmath>
#include <limits>

#include "whatif/whatif_ops.h"

namespace tabryn::whatif {

namespace {

// Tolerance used when `max_change` is not a finite positive number.
constexpr double kDefaultTolerance = 0.001;

bool finite(double x) noexcept { return std::isfinite(x); }
// Zero counts with the positives.
bool below_zero(double x) noexcept { return x < 0; }

}  // namespace

// Every call of `f` counts as one iteration except the first at `x0`. The result carries the best
// finite residual seen, not the last point tried.
GoalSeekResult goal_seek_search(double x0, const std::function<double(double)>& f, uint32_t max_iterations,
                                double max_change) {
  const double tolerance = finite(max_change) && max_change > 0 ? max_change : kDefaultTolerance;
  const uint32_t limit = std::min(max_iterations, kMaxGoalSeekTrials);
  const auto done = [&](double x, double fx, uint32_t n) {
    return GoalSeekResult{x, fx, n, finite(fx) && std::abs(fx) <= tolerance};
  };

  const double f0 = f(x0);
  if (finite(f0) && std::abs(f0) <= tolerance) return done(x0, f0, 0);
  // The second start point sits 1% to the right of `x0`, or at 0.01 when `x0` is zero: 200 gives
  // 202 and -50 gives -49.5.
  const double x1 = x0 + (x0 == 0 ? 0.01 : std::abs(x0) * 0.01);
  const double f1 = f(x1);
  uint32_t n = 1;
  double best_x = x0;
  double best_f = f0;
  // A finite residual always beats a non-finite one, so a non-finite `f0` gives way to any finite
  // `f1`.
  if (finite(f1) && (!finite(f0) || std::abs(f1) < std::abs(f0))) {
    best_x = x1;
    best_f = f1;
  }
  // This checks the caller's `max_iterations`, not `limit`. With 0 or 1 the search stops after the
  // two start points and reports n = 1.
  if (max_iterations < 2) return done(best_x, best_f, n);

  double a = x0, fa = f0, b = x1, fb = f1;
  bool bracketed = false;
  double lo = 0, f_lo = 0, hi = 0, f_hi = 0;
  uint32_t stalls = 0;
  for (;;) {
    if (finite(fb) && std::abs(fb) <= tolerance) break;
    // The bracket is taken once, at the first sign change between the two latest points. Zero
    // residuals count as non-negative here.
    if (!bracketed && finite(fa) && finite(fb) && below_zero(fa) != below_zero(fb)) {
      bracketed = true;
      lo = a, f_lo = fa, hi = b, f_hi = fb;
    }
    std::optional<double> s;
    if (finite(fa) && finite(fb) && fa != fb) s = b - (b - a) * fb / (fb - fa);
    double t = 0;
    if (bracketed) {
      // The secant point is used only when it lies strictly inside the bracket and no more than
      // one step in a row has failed to halve the bracket. Otherwise the midpoint is used.
      const bool inside = s && *s > std::min(lo, hi) && *s < std::max(lo, hi);
      t = stalls <= 1 && inside ? *s : (lo + hi) / 2;
    } else if (!finite(fb)) {
      // A non-finite latest residual steps back halfway toward the previous point.
      t = (a + b) / 2;
    } else if (!s || !finite(*s)) {
      // With no usable secant, for example equal residuals, the search jumps ahead by twice the
      // last step: a = 1 and b = 2 give t = 4.
      t = b + 2 * (b - a);
    } else {
      // The secant step is clipped to 100 times the last step plus 1. For a = 1 and b = 1.1 the
      // limit is 11, so a secant point at 50 becomes 12.1.
      const double step_limit = 100 * std::max({std::abs(b - a), std::numeric_limits<double>::min()}) + 1;
      t = *s;
      if (std::abs(*s - b) > step_limit) t = b + std::copysign(step_limit, *s - b);
    }
    if (!finite(t)) break;
    const double ft = f(t);
    if (finite(ft) && (!finite(best_f) || std::abs(ft) < std::abs(best_f))) {
      best_x = t;
      best_f = ft;
    }
    if (bracketed) {
      const double before = std::abs(hi - lo);
      if (finite(ft)) {
        // The new point replaces the bracket end whose residual has the same sign, so the ends
        // keep opposite signs.
        if (below_zero(ft) == below_zero(f_lo)) {
          lo = t, f_lo = ft;
        } else {
          hi = t, f_hi = ft;
        }
      } else if (std::abs(f_hi) > std::abs(f_lo)) {
        hi = t;
      } else {
        lo = t;
      }
      const double width = std::abs(hi - lo);
      stalls = width <= 0.5 * before ? 0 : stalls + 1;
      // The bracket has shrunk to a few ulps of its ends. This trial is counted here because the
      // count below is skipped.
      if (width <= (std::max(std::abs(lo), std::abs(hi)) + 1) * std::numeric_limits<double>::epsilon()) {
        ++n;
        break;
      }
    }
    ++n;
    a = b, fa = fb, b = t, fb = ft;
    // `n` counts every evaluation after `x0`, so at most `limit` trials run after the first.
    if (n >= limit) break;
  }
  return done(best_x, best_f, n);
}

}  // namespace tabryn::whatif
