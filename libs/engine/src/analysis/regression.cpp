// The Regression tool: ordinary least squares of one Y column on up to 16 X columns through the
// centred normal equations, with the summary, ANOVA and coefficient tables and optional residual and
// normal probability tables.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "tabryn/engine/ops/numbered_text.h"

namespace tabryn::analysis::toolpak {

// x holds k columns, each read at indices 0..n-1 like y. With a constant, the means of y and each
// x are subtracted so the intercept drops out of the normal equations, built from sums of
// deviation cross products. Gauss-Jordan with partial pivoting inverts them; the slopes are the
// inverse times b, and the intercept is ybar minus the slopes times the means. With constant_zero
// the means stay 0, so the raw cross products are used. Example: y = 2, 4, 6 on x = 1, 2, 3 gives
// A = 2, b = 4, slope 2, intercept 0.
std::optional<LeastSquaresFit> least_squares(std::span<const double> y, std::span<const std::vector<double>> x,
                                             bool constant_zero) {
  const size_t n = y.size(), k = x.size();
  const double dn = double(n);
  double ybar = 0;
  std::vector<double> m(k, 0.0);
  if (!constant_zero) {
    ybar = sum_of(y) / dn;
    for (size_t j = 0; j < k; ++j) m[j] = sum_of(x[j]) / dn;
  }
  // a and inv are k by k, stored row-major.
  std::vector<double> a(k * k, 0.0), b(k, 0.0), dev(k);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < k; ++j) dev[j] = x[j][i] - m[j];
    const double dy = y[i] - ybar;
    for (size_t j = 0; j < k; ++j) {
      for (size_t l = 0; l < k; ++l) a[j * k + l] += dev[j] * dev[l];
      b[j] += dy * dev[j];
    }
  }
  double largest = 0;
  for (size_t j = 0; j < k; ++j) {
    const double d = std::abs(a[j * k + j]);
    if (!std::isnan(d)) largest = std::max(largest, d);
  }
  // The pivot tolerance is 1e-12 of the largest diagonal magnitude, NaNs ignored, floored at the
  // smallest normal double so an all-zero matrix still fails. Example: a largest diagonal of 1e6
  // gives 1e-6.
  const double tol = std::max(largest, std::numeric_limits<double>::min()) * 1e-12;
  std::vector<double> inv(k * k, 0.0);
  // inv starts as the identity and receives every row operation applied to a, so once a becomes
  // the identity, inv holds its inverse.
  for (size_t j = 0; j < k; ++j) inv[j * k + j] = 1;
  for (size_t c = 0; c < k; ++c) {
    size_t pivot = c;
    // Partial pivoting picks the row at or below c with the largest magnitude in column c.
    for (size_t r = c + 1; r < k; ++r) {
      // ">=": on a tie the later row wins.
      if (std::abs(a[r * k + c]) >= std::abs(a[pivot * k + c])) pivot = r;
    }
    const double pv = a[pivot * k + c];
    // A NaN or near-zero pivot means the X columns are singular, so no fit is returned.
    if (std::isnan(pv) || std::abs(pv) <= tol) return std::nullopt;
    if (pivot != c) {
      for (size_t l = 0; l < k; ++l) {
        std::swap(a[pivot * k + l], a[c * k + l]);
        std::swap(inv[pivot * k + l], inv[c * k + l]);
      }
    }
    for (size_t l = 0; l < k; ++l) {
      a[c * k + l] /= pv;
      inv[c * k + l] /= pv;
    }
    // Eliminates column c from every other row, above and below, so no back-substitution is
    // needed.
    for (size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = a[r * k + c];
      if (f == 0) continue;
      for (size_t l = 0; l < k; ++l) {
        a[r * k + l] -= f * a[c * k + l];
        inv[r * k + l] -= f * inv[c * k + l];
      }
    }
  }
  LeastSquaresFit fit;
  fit.coefficients.assign(k + 1, 0.0);
  // Coefficient 0 is the intercept and coefficient j+1 the slope of x[j].
  for (size_t j = 0; j < k; ++j) {
    double s = 0;
    for (size_t l = 0; l < k; ++l) s += inv[j * k + l] * b[l];
    fit.coefficients[j + 1] = s;
  }
  if (!constant_zero) {
    double s = 0;
    for (size_t j = 0; j < k; ++j) s += fit.coefficients[j + 1] * m[j];
    fit.coefficients[0] = ybar - s;
  }
  fit.predicted.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double p = fit.coefficients[0];
    for (size_t j = 0; j < k; ++j) p += fit.coefficients[j + 1] * x[j][i];
    fit.predicted[i] = p;
  }
  // ss_reg measures the spread of predictions around ybar. Under constant_zero ybar is 0, so there
  // it is the uncentred sum of squared predictions.
  for (size_t i = 0; i < n; ++i) {
    fit.ss_resid += (y[i] - fit.predicted[i]) * (y[i] - fit.predicted[i]);
    fit.ss_reg += (fit.predicted[i] - ybar) * (fit.predicted[i] - ybar);
  }
  fit.df_reg = double(k);
  // The intercept costs one degree of freedom in residual and total. regression() only calls with
  // n at least k+2, or k+1 without the constant, so df_resid is at least 1.
  fit.df_resid = constant_zero ? dn - double(k) : dn - double(k) - 1;
  fit.df_total = constant_zero ? dn : dn - 1;
  const double mse = fit.ss_resid / fit.df_resid;
  // The intercept's standard error stays NaN under constant_zero.
  fit.standard_errors.assign(k + 1, std::nan(""));
  for (size_t j = 0; j < k; ++j) fit.standard_errors[j + 1] = std::sqrt(inv[j * k + j] * mse);
  if (!constant_zero) {
    double q = 0;
    for (size_t j = 0; j < k; ++j) {
      for (size_t l = 0; l < k; ++l) q += m[j] * inv[j * k + l] * m[l];
    }
    // The intercept variance is mse times 1/n plus the quadratic form of the means with the
    // inverse.
    fit.standard_errors[0] = std::sqrt((1 / dn + q) * mse);
  }
  return fit;
}

namespace {

// Error results from worksheet functions become NaN, so bounds computed from them turn into errors
// when written.
double number_or_nan(const Value& v) { return v.is_number() ? v.as_number() : std::nan(""); }

}  // namespace

std::expected<ReportGrid, CmdError> regression(const Engine& engine, const nlohmann::json& params) {
  const bool labels = flag(params, "labels");
  static constexpr std::string_view kYKeys[] = {"inputY", "y"};
  static constexpr std::string_view kXKeys[] = {"inputX", "x"};
  auto yr = input_range(engine, params, kYKeys);
  if (!yr) return std::unexpected(std::move(yr.error()));
  auto xr = input_range(engine, params, kXKeys);
  if (!xr) return std::unexpected(std::move(xr.error()));
  // Y must be one column. X must match its row count and may have up to kMaxRegressors columns.
  if (yr->range.cols() != 1) return std::unexpected(CmdError::message("Input Y range must be a single column."));
  if (yr->range.rows() != xr->range.rows()) {
    return std::unexpected(CmdError::message("Input Y range and input X range must have the same number of rows."));
  }
  if (xr->range.cols() > kMaxRegressors) {
    return std::unexpected(
        CmdError::message(fmt::format("Input X range must have {} columns or fewer.", kMaxRegressors)));
  }
  auto ys = read_series(engine, yr->sheet, yr->range, false, labels, [](size_t) { return analysis::default_y_label(); });
  if (!ys) return std::unexpected(std::move(ys.error()));
  // X is read by columns, so each X column is one variable.
  auto xs = read_series(engine, xr->sheet, xr->range, false, labels,
                        [](size_t j) { return fmt::format("X Variable {}", j + 1); });
  if (!xs) return std::unexpected(std::move(xs.error()));
  auto y = numbers_of(ys->front().values, false);
  if (!y) return std::unexpected(std::move(y.error()));
  std::vector<std::vector<double>> x;
  for (const Series& s : *xs) {
    auto col = numbers_of(s.values, false);
    if (!col) return std::unexpected(std::move(col.error()));
    x.push_back(std::move(*col));
  }
  const size_t n = y->size(), k = x.size();
  const bool zero = flag(params, "constantZero");
  // Example: two X variables with an intercept need at least four observations.
  if (n < k + (zero ? 1 : 2)) return std::unexpected(CmdError::message("Too few observations for this many X variables."));
  auto fit = least_squares(*y, x, zero);
  if (!fit) return std::unexpected(CmdError::message("The X variables are collinear; the regression can't be computed."));
  auto level_or = confidence_level(params);
  if (!level_or) return std::unexpected(std::move(level_or.error()));
  // Defaults to 95 when no confidence level is given.
  const double level = level_or->value_or(95);

  const double dn = double(n);
  const double mse = fit->ss_resid / fit->df_resid;
  const double ss_sum = fit->ss_reg + fit->ss_resid;
  ReportGrid g;
  // The layout is: title in row 0, statistics in rows 2 to 7, ANOVA in rows 9 to 13, coefficient
  // header in row 15, and one coefficient row each from 16 through 16+k.
  g.put_text(0, 0, "SUMMARY OUTPUT");
  g.put_text(2, 0, "Regression Statistics");
  const double r2 = ss_sum > 0 ? fit->ss_reg / ss_sum : std::nan("");
  // Multiple R is the square root of R Square; a NaN R Square, from a zero total sum of squares,
  // reports #DIV/0!.
  report_put_row(g, 3, "Multiple R", r2 == 0 ? Value::number(0) : report_number(std::sqrt(r2), CellError::Div0));
  report_put_row(g, 4, "R Square", report_number(r2, CellError::Div0));
  // Example: with ss_resid 0.2 of an ss_sum of 1, df_resid 7 and df_total 9, this gives 1 -
  // (0.2/7)/(1/9) ≈ 0.743.
  report_put_row(g, 5, "Adjusted R Square",
                 report_number(1 - (fit->ss_resid / fit->df_resid) / (ss_sum / fit->df_total), CellError::Div0));
  report_put_row(g, 6, "Standard Error", report_number(std::sqrt(mse), CellError::Div0));
  report_put_row(g, 7, "Observations", Value::number(dn));
  g.put_text(9, 0, "ANOVA");
  static constexpr std::string_view kAnova[] = {"df", "SS", "MS", "F", "Significance F"};
  report_put_texts(g, 10, 1, kAnova);
  const double ms_reg = fit->ss_reg / fit->df_reg;
  // F is the regression mean square over MSE. Significance F is its right-tail F probability,
  // computed only when F is finite.
  const double f = ms_reg / mse;
  g.put_text(11, 0, "Regression");
  g.put_number(11, 1, fit->df_reg);
  g.put_number(11, 2, fit->ss_reg);
  g.put_number(11, 3, ms_reg);
  g.put_number_or(11, 4, f, CellError::Div0);
  const double f_args[] = {f, fit->df_reg, fit->df_resid};
  g.put(11, 5, std::isfinite(f) ? call_function_numbers("F.DIST.RT", f_args) : Value::error(CellError::Div0));
  g.put_text(12, 0, "Residual");
  g.put_number(12, 1, fit->df_resid);
  g.put_number(12, 2, fit->ss_resid);
  g.put_number(12, 3, mse);
  g.put_text(13, 0, "Total");
  g.put_number(13, 1, fit->df_total);
  g.put_number(13, 2, ss_sum);

  // The 95% columns always appear, followed by a pair at the chosen level with one decimal, such
  // as "Lower 90.0%"; at 95 the two pairs are equal.
  const std::string lower = fmt::format("Lower {:.1f}%", level), upper = fmt::format("Upper {:.1f}%", level);
  const std::string_view kCoef[] = {"Coefficients", "Standard Error", "t Stat", "P-value", "Lower 95%",
                                    "Upper 95%",    lower,            upper};
  report_put_texts(g, 15, 1, kCoef);
  const double t95_args[] = {0.05, fit->df_resid};
  // These give two-tailed critical values: T.INV.2T(0.05, df) for the fixed pair and T.INV.2T(1 -
  // level/100, df) for the chosen level, e.g. 0.1 for 90.
  const double tp_args[] = {1 - level / 100, fit->df_resid};
  const double t95 = number_or_nan(call_function_numbers("T.INV.2T", t95_args));
  const double tp = number_or_nan(call_function_numbers("T.INV.2T", tp_args));
  for (size_t j = 0; j <= k; ++j) {
    const uint32_t row = uint32_t(16 + j);
    g.put_text(row, 0, j == 0 ? std::string_view("Intercept") : std::string_view((*xs)[j - 1].name));
    const double c = fit->coefficients[j], se = fit->standard_errors[j];
    g.put_number(row, 1, c);
    // Under constantZero the intercept shows 0, with #N/A in columns 2 to 8.
    if (j == 0 && zero) {
      for (uint32_t col = 2; col <= 8; ++col) g.put(row, col, Value::error(CellError::NA));
      continue;
    }
    const double t = c / se;
    g.put_number_or(row, 2, se, CellError::Div0);
    g.put_number_or(row, 3, t, CellError::Div0);
    // The two-tailed t distribution takes a non-negative statistic, hence abs(t).
    const double p_args[] = {std::abs(t), fit->df_resid};
    g.put(row, 4, std::isfinite(t) ? call_function_numbers("T.DIST.2T", p_args) : Value::error(CellError::Div0));
    g.put_number(row, 5, c - t95 * se);
    g.put_number(row, 6, c + t95 * se);
    g.put_number(row, 7, c - tp * se);
    g.put_number(row, 8, c + tp * se);
  }

  const bool residuals = flag(params, "residuals"), standardized = flag(params, "standardizedResiduals");
  // The residual and probability tables start three blank rows below the last coefficient row.
  const uint32_t r0 = uint32_t(k + 20);
  const std::string& y_name = ys->front().name;
  if (residuals || standardized) {
    g.put_text(r0, 0, "RESIDUAL OUTPUT");
    const std::string predicted = "Predicted " + y_name;
    // When standard residuals are off, the empty fourth header is skipped by report_put_texts.
    const std::string_view head[] = {"Observation", predicted, "Residuals",
                                     standardized ? std::string_view("Standard Residuals") : std::string_view()};
    report_put_texts(g, r0 + 2, 0, head);
    // Standard residuals divide by sqrt(ss_resid / (n-1)), not by the regression's standard error.
    // Example: n 5 and ss_resid 8 give s ≈ 1.414, so a residual of 1 shows 0.707.
    const double var = fit->ss_resid / (dn - 1);
    const double s = std::sqrt(var);
    for (size_t i = 0; i < fit->predicted.size(); ++i) {
      const uint32_t row = uint32_t(r0 + 3 + i);
      const double e = (*y)[i] - fit->predicted[i];
      g.put(row, 0, Value::number(double(i + 1)));
      g.put_number(row, 1, fit->predicted[i]);
      g.put_number(row, 2, e);
      if (!standardized) continue;
      if (!std::isfinite(e) || var == 0 || !std::isfinite(s)) {
        g.put(row, 3, Value::error(CellError::Div0));
      } else {
        g.put_number(row, 3, e / s);
      }
    }
  }
  if (flag(params, "normalProbability")) {
    // The probability table starts one empty column right of the residual table: column 5 after
    // four columns, 4 after three, and 0 when there is no residual table.
    const uint32_t c = standardized ? 5 : residuals ? 4 : 0;
    g.put_text(r0, c, "PROBABILITY OUTPUT");
    g.put_text(r0 + 2, c, "Percentile");
    g.put_text(r0 + 2, c + 1, y_name);
    std::vector<double> sorted = *y;
    sort_total_order(sorted);
    for (size_t i = 0; i < n; ++i) {
      // Percentiles are 100(i + 0.5)/n, written beside Y sorted ascending: n = 4 gives 12.5, 37.5,
      // 62.5, 87.5.
      g.put_number(uint32_t(r0 + 3 + i), c, 100 * (double(i) + 0.5) / dn);
      g.put_number(uint32_t(r0 + 3 + i), c + 1, sorted[i]);
    }
  }
  return g;
}

}  // namespace tabryn::analysis::toolpak
