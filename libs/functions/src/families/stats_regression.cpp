// Least-squares regression over one or more regressors: TREND, GROWTH, LINEST and LOGEST. The normal
// equations are solved in deviation form by Gauss-Jordan elimination without exchanges; a regressor whose
// pivot collapses (collinear or constant) is dropped instead of failing the fit.
#include <cmath>
#include <limits>
#include <vector>

#include "families/common.h"
#include "tabryn/functions/args.h"

namespace tabryn::stats {

// A pivot below this fraction of its starting diagonal marks a regressor as dependent on the others.
inline constexpr double kDropFraction = 1e-12;

// The response values and regressor matrix of one fit, plus the shape of known_ys. TREND uses that
// shape for its output and to decide how new_xs is cut into points.
struct Observations {
  std::vector<double> y;
  std::vector<double> x;  // n rows of k regressor values, row-major
  // Regressors per point. x holds y.size() * k values.
  size_t k = 1;
  // Rows and columns of known_ys as given, before it is flattened row-major into y.
  size_t y_rows = 0;
  size_t y_cols = 0;
};

// The fitted line y ≈ a + Σ b_j x_j and its statistics. The *_bad flags mark values that cell()
// must show as #NUM! even when the stored double happens to be finite.
struct RegressionFit {
  std::vector<double> b;  // k coefficients
  double a = 0;
  std::vector<double> se;  // k standard errors
  double se_a = 0;
  double r2 = 0;
  double se_y = 0;
  double f = 0;
  bool r2_bad = false;
  bool se_y_bad = false;
  bool f_bad = false;
  // Residual degrees of freedom: n minus the regressors kept, minus one more when a constant is
  // fitted.
  double df = 0;
  double ss_reg = 0;
  double ss_resid = 0;
};

namespace {

// Converts one grid element. A number passes, an error value carries its own error, and text,
// logicals and empties all give #VALUE!.
std::expected<double, CellError> element_number(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_error()) return std::unexpected(v.as_error());
  return std::unexpected(CellError::Value);
}

// How the known_xs (or new_xs) grid is cut into points: k = 1 element by element, columns as points
// (known_ys a row) or rows as points.
enum class Cut { Elements, Columns, Rows };

}  // namespace

// Reads known_ys row-major into y, then builds x. Without known_xs there is one regressor, 1..n.
// With known_xs, the shape decides the cut. The same shape as known_ys gives one regressor,
// element by element. When known_ys is a single row of several cells, each column of known_xs is a
// point, so it must have n columns. Otherwise each row is a point, so it must have n rows. A size
// mismatch is #REF!. Example: known_ys 5×1 and known_xs 5×3 take the Rows cut with k = 3.
std::expected<Observations, CellError> regression_inputs(const Value& known_ys, const Value* known_xs) {
  Observations obs;
  const args::ArrayView ys = args::as_array(known_ys);
  obs.y_rows = ys.rows;
  obs.y_cols = ys.cols;
  const size_t n = ys.rows * ys.cols;
  obs.y.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto v = element_number(ys.at(i / ys.cols, i % ys.cols));
    if (!v) return std::unexpected(v.error());
    obs.y.push_back(*v);
  }
  if (known_xs == nullptr) {
    obs.k = 1;
    // The default regressor is the position in reading order: 1, 2, ..., n.
    for (size_t i = 0; i < n; ++i) obs.x.push_back(static_cast<double>(i + 1));
    return obs;
  }
  const args::ArrayView xs = args::as_array(*known_xs);
  Cut cut;
  // The same-shape test comes first, so equal shapes always mean one regressor whatever their
  // orientation.
  if (xs.rows == ys.rows && xs.cols == ys.cols) {
    cut = Cut::Elements;
    obs.k = 1;
  } else if (ys.rows == 1 && ys.cols > 1) {
    if (xs.cols != n) return std::unexpected(CellError::Ref);
    cut = Cut::Columns;
    obs.k = xs.rows;
  } else {
    if (xs.rows != n) return std::unexpected(CellError::Ref);
    cut = Cut::Rows;
    obs.k = xs.cols;
  }
  // Point i's regressors end up at x[i*k] .. x[i*k + k - 1], whichever cut was used.
  obs.x.reserve(n * obs.k);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < obs.k; ++j) {
      const Value* v;
      if (cut == Cut::Elements) {
        v = &xs.at(i / xs.cols, i % xs.cols);
      } else if (cut == Cut::Columns) {
        // Columns cut: point i is column i and regressor j is row j.
        v = &xs.at(j, i);
      } else {
        v = &xs.at(i, j);
      }
      auto x = element_number(*v);
      if (!x) return std::unexpected(x.error());
      obs.x.push_back(*x);
    }
  }
  return obs;
}

// Builds the normal equations M b = v, with M = X'X and v = X'y. When constant is true, every
// value is first reduced by its mean, so the intercept drops out of the k×k system and is
// recovered afterwards. When constant is false, the means stay zero and the fit passes through the
// origin. M is inverted into w by Gauss-Jordan elimination. x.size() must equal n*k, and an empty
// y is #VALUE!.
std::expected<RegressionFit, CellError> least_squares(std::span<const double> y, std::span<const double> x,
                                                      size_t k, bool constant) {
  const size_t n = y.size();
  if (n == 0 || x.size() != n * k) return std::unexpected(CellError::Value);
  const auto nd = static_cast<double>(n);
  // xm and ym stay zero without a constant, so the same loops then produce raw, uncentred
  // cross-products.
  std::vector<double> xm(k, 0.0);
  double ym = 0;
  if (constant) {
    for (size_t j = 0; j < k; ++j) {
      double s = 0;
      for (size_t i = 0; i < n; ++i) s += x[i * k + j];
      xm[j] = s / nd;
    }
    ym = functions::fam::sum_in_order(y) / nd;
  }
  // m is the symmetric k×k matrix, row-major, and v is the right-hand side.
  std::vector<double> m(k * k, 0.0);
  std::vector<double> v(k, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const double dy = y[i] - ym;
    for (size_t j = 0; j < k; ++j) {
      const double dj = x[i * k + j] - xm[j];
      for (size_t l = 0; l < k; ++l) m[j * k + l] += dj * (x[i * k + l] - xm[l]);
      v[j] += dj * dy;
    }
  }
  // w starts as the identity and receives every row operation applied to m. Once m has become the
  // identity on the kept regressors, w holds the inverse of their part of M.
  std::vector<double> w(k * k, 0.0);
  for (size_t j = 0; j < k; ++j) w[j * k + j] = 1;
  std::vector<double> start(k);
  // The starting diagonals are each regressor's sum of squared deviations. They are the scale for
  // the relative drop test. With a constant, a regressor that never changes starts at 0.
  for (size_t l = 0; l < k; ++l) start[l] = std::fabs(m[l * k + l]);
  std::vector<bool> dropped(k, false);
  // Pivots are taken down the diagonal in regressor order, with no row exchanges. When regressors
  // are collinear, the later one is therefore the one dropped.
  for (size_t l = 0; l < k; ++l) {
    const double p = m[l * k + l];
    // The absolute floor catches a pivot that is exactly or nearly zero. The relative test catches
    // a pivot that earlier eliminations shrank to 1e-12 of its start, which means regressor l is
    // (nearly) a combination of earlier kept ones. Example: with x2 = 2·x1, eliminating column 0
    // leaves m[1][1] ≈ 0, so x2 is dropped.
    if (std::fabs(p) < 1e-300 || std::fabs(p) <= kDropFraction * start[l]) {
      // Earlier pivots only subtract from row l and never add row l into other rows. Zeroing row
      // and column l of m and row l of w therefore removes the regressor completely, and every
      // later factor taken from column l is 0.
      for (size_t r = 0; r < k; ++r) m[r * k + l] = 0;
      for (size_t c = 0; c < k; ++c) {
        m[l * k + c] = 0;
        w[l * k + c] = 0;
      }
      dropped[l] = true;
      continue;
    }
    // Scales the pivot row so the diagonal becomes 1.
    for (size_t c = 0; c < k; ++c) {
      m[l * k + c] /= p;
      w[l * k + c] /= p;
    }
    // Eliminates column l from every other row, above as well as below, so no back-substitution is
    // needed.
    for (size_t r = 0; r < k; ++r) {
      if (r == l) continue;
      const double f = m[r * k + l];
      // Skips zero factors, which includes every row of a dropped regressor.
      if (f == 0) continue;
      for (size_t c = 0; c < k; ++c) {
        m[r * k + c] -= f * m[l * k + c];
        w[r * k + c] -= f * w[l * k + c];
      }
    }
  }
  RegressionFit fit;
  fit.b.assign(k, 0.0);
  // b = w·v. Dropped regressors keep the coefficient 0, so predictions ignore them.
  for (size_t j = 0; j < k; ++j) {
    if (dropped[j]) continue;
    double s = 0;
    for (size_t l = 0; l < k; ++l) s += w[j * k + l] * v[l];
    fit.b[j] = s;
  }
  // The intercept comes from the means: a = ȳ − Σ b_j x̄_j. Example: y = 3, 5, 7 at x = 1, 2, 3
  // gives m = 2, v = 4, b = 2 and a = 5 − 4 = 1.
  if (constant) {
    double s = 0;
    for (size_t j = 0; j < k; ++j) s += fit.b[j] * xm[j];
    fit.a = ym - s;
  }
  double ss_resid = 0;
  double ss_tot = 0;
  // Residuals use the raw x with the fitted a and b. The total sum of squares is taken about the
  // mean with a constant, and uncentred without one.
  for (size_t i = 0; i < n; ++i) {
    double yhat = fit.a;
    for (size_t j = 0; j < k; ++j) yhat += fit.b[j] * x[i * k + j];
    ss_resid += (y[i] - yhat) * (y[i] - yhat);
    ss_tot += constant ? (y[i] - ym) * (y[i] - ym) : y[i] * y[i];
  }
  size_t kept = 0;
  for (bool d : dropped) kept += d ? 0 : 1;
  // Counting only kept regressors means a dropped one costs no degree of freedom. Example: n = 5,
  // k = 2 with one dropped and a constant gives df = 3.
  const double df = constant ? nd - static_cast<double>(kept) - 1 : nd - static_cast<double>(kept);
  const double s2 = ss_resid / df;
  // A NaN variance when df ≤ 0 makes every standard error NaN, which cell() then shows as #NUM!.
  const double sigma2 = df > 0 ? s2 : std::numeric_limits<double>::quiet_NaN();
  fit.se.assign(k, 0.0);
  for (size_t j = 0; j < k; ++j) {
    // The standard error of b_j is the square root of the j-th diagonal of the inverse times the
    // residual variance.
    if (!dropped[j]) fit.se[j] = std::sqrt(w[j * k + j] * sigma2);
  }
  if (constant) {
    double q = 0;
    for (size_t j = 0; j < k; ++j) {
      for (size_t l = 0; l < k; ++l) q += xm[j] * w[j * k + l] * xm[l];
    }
    // The intercept's variance in deviation form is σ²(1/n + x̄'·w·x̄).
    fit.se_a = std::sqrt(sigma2 * (1 / nd + q));
  }
  fit.ss_resid = ss_resid;
  fit.ss_reg = ss_tot - ss_resid;
  fit.df = df;
  // When ss_tot is zero this quotient is not a usable number; r2_bad records that case.
  fit.r2 = fit.ss_reg / ss_tot;
  fit.r2_bad = ss_tot == 0;
  fit.se_y = std::sqrt(s2);
  fit.se_y_bad = df <= 0;
  // F is the regression mean square over the residual mean square. It is flagged when s2 is not
  // positive (a perfect fit, or NaN), when no regressor is kept, or when df ≤ 0.
  fit.f = (fit.ss_reg / static_cast<double>(kept)) / s2;
  fit.f_bad = !(s2 > 0) || kept == 0 || df <= 0;
  return fit;
}

namespace {

using functions::Arg;
using functions::fam::given;

// Any flagged or non-finite value becomes #NUM!. The zero test turns −0.0 into 0.0.
Value cell(double x, bool bad = false) {
  if (bad || !std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

// The shared start of the four rows: inputs, GROWTH and LOGEST's logarithms.
std::expected<Observations, CellError> fit_inputs(std::span<const Arg> args, bool exponential) {
  const Value* xs = given(args, 1) ? &args[1].value : nullptr;
  auto obs = regression_inputs(args[0].value, xs);
  if (!obs) return obs;
  // GROWTH and LOGEST fit ln y linearly. Any y ≤ 0 gives #NUM! before fitting.
  if (exponential) {
    for (double& y : obs->y) {
      if (y <= 0) return std::unexpected(CellError::Num);
      y = std::log(y);
    }
  }
  return obs;
}

}  // namespace

// Arguments are known_ys, known_xs, new_xs and const. Without new_xs, the fit is evaluated at each
// known point and the result keeps the shape of known_ys. With new_xs, each new point is evaluated
// and the result takes a shape derived from new_xs. GROWTH exponentiates every prediction.
std::expected<Value, CellError> trend_values(std::span<const Arg> args, bool exponential) {
  auto obs = fit_inputs(args, exponential);
  if (!obs) return std::unexpected(obs.error());
  bool constant = true;
  if (given(args, 3)) {
    auto c = args::bool_arg(args, 3);
    if (!c) return std::unexpected(c.error());
    constant = *c;
  }
  auto fit = least_squares(obs->y, obs->x, obs->k, constant);
  if (!fit) return std::unexpected(fit.error());
  const size_t k = obs->k;
  // a + Σ b_j·point_j, passed through exp for GROWTH.
  auto predict = [&](std::span<const double> point) {
    double z = fit->a;
    for (size_t j = 0; j < k; ++j) z += fit->b[j] * point[j];
    return exponential ? std::exp(z) : z;
  };
  std::vector<Value> out;
  size_t rows;
  size_t cols;
  if (!given(args, 2)) {
    const size_t n = obs->y.size();
    out.reserve(n);
    // Each known point is its k-wide slice of x.
    for (size_t i = 0; i < n; ++i) out.push_back(cell(predict(std::span(obs->x).subspan(i * k, k))));
    rows = obs->y_rows;
    cols = obs->y_cols;
  } else {
    const args::ArrayView nx = args::as_array(args[2].value);
    size_t points;
    Cut cut;
    // With one regressor, new_xs may have any shape and the output matches it element by element.
    // With several, the orientation follows known_ys. For a row, new_xs rows are the regressors
    // and the output is 1×cols. Otherwise new_xs columns are the regressors and the output is
    // rows×1. A wrong width is #REF!.
    if (k == 1) {
      cut = Cut::Elements;
      points = nx.rows * nx.cols;
      rows = nx.rows;
      cols = nx.cols;
    } else if (obs->y_rows == 1 && obs->y_cols > 1) {
      if (nx.rows != k) return std::unexpected(CellError::Ref);
      cut = Cut::Columns;
      points = nx.cols;
      rows = 1;
      cols = nx.cols;
    } else {
      if (nx.cols != k) return std::unexpected(CellError::Ref);
      cut = Cut::Rows;
      points = nx.rows;
      rows = nx.rows;
      cols = 1;
    }
    std::vector<double> point(k);
    out.reserve(points);
    for (size_t p = 0; p < points; ++p) {
      for (size_t j = 0; j < k; ++j) {
        const Value& v = cut == Cut::Elements ? nx.at(p / nx.cols, p % nx.cols)
                         : cut == Cut::Columns ? nx.at(j, p)
                                               : nx.at(p, j);
        auto x = element_number(v);
        if (!x) return std::unexpected(x.error());
        point[j] = *x;
      }
      out.push_back(cell(predict(point)));
    }
  }
  return functions::make_array(rows, cols, std::move(out));
}

// Arguments are known_ys, known_xs, const and stats. The first row holds the coefficients in
// reverse regressor order, b_k … b_1, and then a; LOGEST exponentiates them. With stats the result
// is 5×(k+1). The rows below hold the standard errors, then r² and se_y, then F and df, then
// ss_reg and ss_resid. Unused cells are #N/A.
std::expected<Value, CellError> regression_array(std::span<const Arg> args, bool exponential) {
  auto obs = fit_inputs(args, exponential);
  if (!obs) return std::unexpected(obs.error());
  bool constant = true;
  if (given(args, 2)) {
    auto c = args::bool_arg(args, 2);
    if (!c) return std::unexpected(c.error());
    constant = *c;
  }
  bool with_stats = false;
  if (args.size() == 4 && given(args, 3)) {
    auto s = args::bool_arg(args, 3);
    if (!s) return std::unexpected(s.error());
    with_stats = *s;
  }
  auto fit = least_squares(obs->y, obs->x, obs->k, constant);
  if (!fit) return std::unexpected(fit.error());
  const size_t k = obs->k;
  const size_t cols = k + 1;
  auto coef = [&](double v) { return cell(exponential ? std::exp(v) : v); };
  std::vector<Value> out;
  out.reserve(with_stats ? 5 * cols : cols);
  // j-- > 0 walks j from k−1 down to 0, so the last regressor comes first.
  for (size_t j = k; j-- > 0;) out.push_back(coef(fit->b[j]));
  out.push_back(coef(fit->a));
  if (with_stats) {
    const Value na = Value::error(CellError::NA);
    // The standard errors go through cell, not coef, so LOGEST leaves them on the log scale.
    for (size_t j = k; j-- > 0;) out.push_back(cell(fit->se[j]));
    // Without a constant there is no intercept error to report, so #N/A.
    out.push_back(constant ? cell(fit->se_a) : na);
    auto row = [&](Value first, Value second) {
      out.push_back(std::move(first));
      out.push_back(std::move(second));
      // Pads the two-value statistics rows with #N/A out to k+1 columns; k = 1 needs no padding.
      for (size_t c = 2; c < cols; ++c) out.push_back(na);
    };
    row(cell(fit->r2, fit->r2_bad), cell(fit->se_y, fit->se_y_bad));
    row(cell(fit->f, fit->f_bad), cell(fit->df));
    row(cell(fit->ss_reg), cell(fit->ss_resid));
  }
  return functions::make_array(with_stats ? 5 : 1, cols, std::move(out));
}

}  // namespace tabryn::stats

namespace tabryn::functions::fam {

namespace {

// Turns a failed result into its error value.
Value value_of(std::expected<Value, CellError> r) { return r ? *r : err(r.error()); }

Value trend(std::span<const Arg> args, FunctionEnv&) { return value_of(stats::trend_values(args, false)); }
Value growth(std::span<const Arg> args, FunctionEnv&) { return value_of(stats::trend_values(args, true)); }
Value linest(std::span<const Arg> args, FunctionEnv&) { return value_of(stats::regression_array(args, false)); }
Value logest(std::span<const Arg> args, FunctionEnv&) { return value_of(stats::regression_array(args, true)); }

constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr auto S = Category::Statistical;

// In each row, the counts 1 and 4 match the one required and three optional arguments of its
// signature. TREND and GROWTH share trend_values, and LINEST and LOGEST share regression_array,
// with the exponential flag telling them apart.
constexpr FunctionDef kRows[] = {
    {"TREND", kW, "TREND(known_ys, [known_xs], [new_xs], [const])", "Values along a least-squares linear fit.", 1, 4,
     &trend, S, false},
    {"GROWTH", kW, "GROWTH(known_ys, [known_xs], [new_xs], [const])",
     "Values along a fitted exponential growth curve.", 1, 4, &growth, S, false},
    {"LINEST", kW, "LINEST(known_ys, [known_xs], [const], [stats])",
     "Least-squares line coefficients and optional regression statistics.", 1, 4, &linest, S, false},
    {"LOGEST", kW, "LOGEST(known_ys, [known_xs], [const], [stats])",
     "Exponential curve coefficients and optional regression statistics.", 1, 4, &logest, S, false},
};

}  // namespace

// The span views a static constexpr table, so it stays valid for the whole run.
std::span<const FunctionDef> stats_regression_rows() { return kRows; }

}  // namespace tabryn::functions::fam
