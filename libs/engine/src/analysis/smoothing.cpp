// The Moving Average and Exponential Smoothing tools and the forecast-column writer they share.
#include <cmath>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace tabryn::analysis::toolpak {

// Writes the forecast column (column 0) and, when the "standardErrors" flag is set, a
// standard-error column (column 1) with one row per forecast; a forecast that is not ready shows
// #N/A.
void forecast_columns(ReportGrid& grid, std::span<const double> x, std::span<const Forecast> f, size_t k,
                      const nlohmann::json& params) {
  for (size_t i = 0; i < f.size(); ++i) {
    grid.put(uint32_t(i), 0, f[i].ready ? report_number(f[i].value) : Value::error(CellError::NA));
  }
  if (!flag(params, "standardErrors")) return;
  for (size_t i = 0; i < f.size(); ++i) {
    Value v = Value::error(CellError::NA);
    // The error for row i is the root of the mean squared gap between data and forecast over the k
    // rows ending at i. Rows before k - 1 stay #N/A, as does any window holding a forecast that is
    // not ready. For moving averages with k = 3, the first ready forecast is at row 2, so the
    // first error appears at row 4.
    if (i + 1 >= k) {
      bool ok = true;
      double s = 0;
      for (size_t j = i + 1 - k; j <= i && ok; ++j) {
        if (j >= x.size() || j >= f.size() || !f[j].ready) {
          ok = false;
        } else {
          s += (x[j] - f[j].value) * (x[j] - f[j].value);
        }
      }
      // A zero sum is written as an exact 0 rather than being passed through report_number.
      if (ok) v = s == 0 ? Value::number(0) : report_number(std::sqrt(s / double(k)));
    }
    grid.put(uint32_t(i), 1, std::move(v));
  }
}

std::expected<ReportGrid, CmdError> moving_average(const Engine& engine, const nlohmann::json& params) {
  auto x = input_numbers(engine, params);
  if (!x) return std::unexpected(std::move(x.error()));
  const size_t n = x->size();
  const double interval = number_param(params, "interval").value_or(3);
  // The negated test also rejects NaN. Fractions such as 2.5 fail the whole-number check. An empty
  // input fails too, because any interval of at least 1 exceeds n = 0.
  if (!(interval >= 1) || interval - std::trunc(interval) != 0 || interval > double(n)) {
    return std::unexpected(
        CmdError::message("The interval must be a whole number from 1 to the number of data points."));
  }
  const size_t k = size_t(interval);
  std::vector<Forecast> f(n);
  double sum = 0;
  // One running sum, one addition and at most one subtraction per point.
  for (size_t j = 0; j < n; ++j) {
    // Example with x = 1, 2, 3, 4 and k = 3: sums are 1, 3, 6, then 6 + 4 - 1 = 9. The forecasts
    // at rows 2 and 3 are 2 and 3; rows 0 and 1 are not ready.
    sum = sum + (*x)[j];
    if (j >= k) sum = sum - (*x)[j - k];
    f[j] = {j + 1 >= k, sum / double(k)};
  }
  ReportGrid grid;
  forecast_columns(grid, *x, f, k, params);
  return grid;
}

std::expected<ReportGrid, CmdError> exponential_smoothing(const Engine& engine, const nlohmann::json& params) {
  auto x = input_numbers(engine, params);
  if (!x) return std::unexpected(std::move(x.error()));
  const double damping = number_param(params, "damping").value_or(0.3);
  // Written as a negation so that a NaN damping factor is rejected as well.
  if (!(damping >= 0 && damping <= 1)) {
    return std::unexpected(CmdError::message("The damping factor must be between 0 and 1."));
  }
  const double alpha = 1 - damping;
  const size_t n = x->size();
  std::vector<Forecast> f(n);
  // Each forecast uses only the previous data point and the previous forecast, so row 0 is never
  // assigned here. Example with damping 0.3 and x = 10, 20: f[1] = 10 and f[2] = 0.7 * 20 + 0.3 *
  // 10 = 17.
  for (size_t k = 1; k < n; ++k) {
    f[k] = {true, k == 1 ? (*x)[0] : alpha * (*x)[k - 1] + damping * f[k - 1].value};
  }
  ReportGrid grid;
  // Standard errors here always use a fixed window of 3 rows.
  forecast_columns(grid, *x, f, 3, params);
  return grid;
}

}  // namespace tabryn::analysis::toolpak
