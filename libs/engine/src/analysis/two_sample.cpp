// The two-sample tests: the paired, equal-variance and unequal-variance t-tests and the F-test for
// variances. Probabilities and critical values come from the registered T and F functions.
#include <cmath>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace tabryn::analysis::toolpak {

namespace {

// Selects the test inside t_test; it changes the degrees of freedom, the t statistic and which
// extra row appears.
enum class TKind { Paired, Equal, Unequal };

// Passes plain numbers to a registered worksheet function by name and returns its result, errors
// included.
Value call2(std::string_view name, double a, double b) {
  const double args[] = {a, b};
  return call_function_numbers(name, args);
}

Value call3(std::string_view name, double a, double b, double c) {
  const double args[] = {a, b, c};
  return call_function_numbers(name, args);
}

// Returns #DIV/0! if either sample is empty or has no spread. Each mean uses its own full sample,
// but the cross products run only over the shorter length.
Value pearson(std::span<const double> x, std::span<const double> y) {
  if (x.empty() || y.empty()) return Value::error(CellError::Div0);
  const double mx = sum_of(x) / double(x.size()), my = sum_of(y) / double(y.size());
  double a = 0, c = 0, s = 0;
  for (double v : x) a += (v - mx) * (v - mx);
  for (double v : y) c += (v - my) * (v - my);
  if (!(a * c > 0)) return Value::error(CellError::Div0);
  const size_t m = std::min(x.size(), y.size());
  for (size_t k = 0; k < m; ++k) s += (y[k] - my) * (x[k] - mx);
  return report_number(s / std::sqrt(a * c));
}

// Fills the shared top of every report: the title in row 0, the range names in row 2, then the
// means, sample variances and counts in rows 3 to 5. Row 1 stays empty.
void put_header(ReportGrid& g, std::string_view title, const TwoRanges& in, double mx, double my, double vx,
                double vy) {
  g.put_text(0, 0, title);
  g.put_text(2, 1, in.s1.name);
  g.put_text(2, 2, in.s2.name);
  report_put_row(g, 3, "Mean", report_number(mx), report_number(my));
  report_put_row(g, 4, "Variance", report_number(vx), report_number(vy));
  report_put_row(g, 5, "Observations", Value::number(double(in.x.size())), Value::number(double(in.y.size())));
}

std::expected<ReportGrid, CmdError> t_test(const Engine& engine, const nlohmann::json& params, TKind kind,
                                           std::string_view title) {
  auto alpha = alpha_param(params);
  if (!alpha) return std::unexpected(std::move(alpha.error()));
  // The "hypothesizedDifference" key wins over "difference"; when neither is given, the difference
  // is 0.
  double d0 = 0;
  if (auto d = number_param(params, "hypothesizedDifference")) {
    d0 = *d;
  } else if (auto d2 = number_param(params, "difference")) {
    d0 = *d2;
  }
  auto in = two_ranges(engine, params, kind != TKind::Paired);
  if (!in) return std::unexpected(std::move(in.error()));
  const auto& x = in->x;
  const auto& y = in->y;
  const double nx = double(x.size()), ny = double(y.size());
  const double mx = sum_of(x) / nx, my = sum_of(y) / ny;
  const double vx = sample_variance(x), vy = sample_variance(y);

  ReportGrid g;
  put_header(g, title, *in, mx, my, vx, vy);
  // Tool-specific rows start at 6. The paired and equal-variance cases each add one row, which
  // shifts every later row down.
  uint32_t row = 6;
  double df = 0, t = 0;
  switch (kind) {
    case TKind::Paired: {
      // Checked before anything else is written to the report, because the differences below pair
      // values by index.
      if (x.size() != y.size()) {
        return std::unexpected(CmdError::message("Input ranges must have the same number of values."));
      }
      g.put_text(row, 0, "Pearson Correlation");
      g.put(row, 1, pearson(x, y));
      ++row;
      std::vector<double> d(x.size());
      for (size_t k = 0; k < x.size(); ++k) d[k] = x[k] - y[k];
      const double mean_d = sum_of(d) / nx;
      df = nx - 1;
      // The paired t uses the sample of differences. Example with x = 5, 7, 9 and y = 4, 5, 6: the
      // differences are 1, 2, 3, with mean 2 and variance 1, so t = 2 / (1 / sqrt 3) ≈ 3.46 and df
      // = 2.
      t = (mean_d - d0) / (std::sqrt(sample_variance(d)) / std::sqrt(nx));
      break;
    }
    case TKind::Equal: {
      df = nx + ny - 2;
      // Each variance is weighted by its own degrees of freedom, then divided by the combined df
      // of nx + ny - 2.
      const double pooled = (vy * (ny - 1) + vx * (nx - 1)) / df;
      t = (mx - my - d0) / std::sqrt(pooled * (1 / ny + 1 / nx));
      g.put_text(row, 0, "Pooled Variance");
      g.put_number(row, 1, pooled);
      ++row;
      break;
    }
    case TKind::Unequal: {
      const double a = vy / ny, b = vx / nx, s = a + b;
      // Welch–Satterthwaite degrees of freedom, rounded to a whole number before being passed to
      // the T functions.
      df = std::round((s * s) / (a * a / (ny - 1) + b * b / (nx - 1)));
      t = (mx - my - d0) / std::sqrt(s);
      break;
    }
  }
  report_put_row(g, row++, "Hypothesized Mean Difference", report_number(d0));
  report_put_row(g, row++, "df", report_number(df, CellError::Div0));
  report_put_row(g, row++, "t Stat", report_number(t, CellError::Div0));
  // A t of infinity or NaN, which comes from zero spread, leaves both p-values as #DIV/0!. The
  // critical values depend only on alpha and df, so they are still computed.
  const bool finite = std::isfinite(t);
  report_put_row(g, row++, "P(T<=t) one-tail",
                 finite ? call2("T.DIST.RT", std::abs(t), df) : Value::error(CellError::Div0));
  report_put_row(g, row++, "t Critical one-tail", call2("T.INV", 1 - *alpha, df));
  report_put_row(g, row++, "P(T<=t) two-tail",
                 finite ? call2("T.DIST.2T", std::abs(t), df) : Value::error(CellError::Div0));
  report_put_row(g, row++, "t Critical two-tail", call2("T.INV.2T", *alpha, df));
  return g;
}

}  // namespace

std::expected<ReportGrid, CmdError> t_test_paired(const Engine& engine, const nlohmann::json& params) {
  return t_test(engine, params, TKind::Paired, "t-Test: Paired Two Sample for Means");
}

std::expected<ReportGrid, CmdError> t_test_equal(const Engine& engine, const nlohmann::json& params) {
  return t_test(engine, params, TKind::Equal, "t-Test: Two-Sample Assuming Equal Variances");
}

std::expected<ReportGrid, CmdError> t_test_unequal(const Engine& engine, const nlohmann::json& params) {
  return t_test(engine, params, TKind::Unequal, "t-Test: Two-Sample Assuming Unequal Variances");
}

std::expected<ReportGrid, CmdError> f_test(const Engine& engine, const nlohmann::json& params) {
  auto alpha = alpha_param(params);
  if (!alpha) return std::unexpected(std::move(alpha.error()));
  auto in = two_ranges(engine, params, true);
  if (!in) return std::unexpected(std::move(in.error()));
  const double nx = double(in->x.size()), ny = double(in->y.size());
  const double mx = sum_of(in->x) / nx, my = sum_of(in->y) / ny;
  const double vx = sample_variance(in->x), vy = sample_variance(in->y);
  const double df1 = nx - 1, df2 = ny - 1;
  // A zero vy gives an infinite or NaN ratio, which leaves both the p-value and the critical value
  // as #DIV/0!.
  const double f = vx / vy;
  ReportGrid g;
  put_header(g, "F-Test Two-Sample for Variances", *in, mx, my, vx, vy);
  report_put_row(g, 6, "df", report_number(df1), report_number(df2));
  report_put_row(g, 7, "F", report_number(f, CellError::Div0));
  Value p = Value::error(CellError::Div0), crit = Value::error(CellError::Div0);
  if (std::isfinite(f)) {
    // When the ratio is below 1, the left tail is used: the cumulative F.DIST for the p-value and
    // F.INV at alpha for a lower critical value. Example: vx = 2 and vy = 4 give f = 0.5, so this
    // branch is taken. Otherwise the right-tail functions are used.
    if (f < 1) {
      const Value args[] = {Value::number(f), Value::number(df1), Value::number(df2), Value::boolean(true)};
      p = call_function("F.DIST", args);
      crit = call3("F.INV", *alpha, df1, df2);
    } else {
      p = call3("F.DIST.RT", f, df1, df2);
      crit = call3("F.INV.RT", *alpha, df1, df2);
    }
  }
  report_put_row(g, 8, "P(F<=f) one-tail", std::move(p));
  report_put_row(g, 9, "F Critical one-tail", std::move(crit));
  return g;
}

}  // namespace tabryn::analysis::toolpak
