// The Correlation and Covariance tools: a lower-triangular matrix over every pair of series, with
// the series' names along the top and down the side.
#include <cmath>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace tabryn::analysis::toolpak {

namespace {

enum class MatrixKind { Correlation, Covariance };

// Computes one matrix cell; both kinds divide by n. Covariance is the cross-product sum over n,
// with variance on the diagonal, and correlation is the cross sum over sqrt(sxx * syy). Example: x
// = 1, 2, 3 and y = 2, 4, 6 give cross 4, covariance 4/3, sxx 2, syy 8 and correlation 1.
Value pair_value(MatrixKind kind, std::span<const double> x, std::span<const double> y, bool diagonal) {
  const double n = double(x.size());
  // Correlation's diagonal is exactly 1 without being computed.
  if (kind == MatrixKind::Correlation && diagonal) return Value::number(1);
  if (x.empty()) return Value::error(CellError::Div0);
  const double mx = sum_of(x) / n;
  if (kind == MatrixKind::Covariance && diagonal) {
    double ss = 0;
    for (double v : x) ss += (v - mx) * (v - mx);
    return report_number(ss / n);
  }
  const double my = sum_of(y) / double(y.size());
  double cross = 0;
  const size_t m = std::min(x.size(), y.size());
  for (size_t i = 0; i < m; ++i) cross += (y[i] - my) * (x[i] - mx);
  if (kind == MatrixKind::Covariance) return report_number(cross / n);
  double sxx = 0, syy = 0;
  for (double v : x) sxx += (v - mx) * (v - mx);
  for (double v : y) syy += (v - my) * (v - my);
  // Zero variance in either series, or a NaN product, gives #DIV/0!.
  if (!(sxx * syy > 0)) return Value::error(CellError::Div0);
  return report_number(cross / std::sqrt(sxx * syy));
}

// Row r and column c, both 1-based, pair series r-1 with c-1 for c ≤ r only, so the upper triangle
// and the corner cell stay empty.
std::expected<ReportGrid, CmdError> matrix(const Engine& engine, const nlohmann::json& params, MatrixKind kind) {
  auto series = grouped_input(engine, params);
  if (!series) return std::unexpected(std::move(series.error()));
  ReportGrid g;
  const auto& s = *series;
  for (uint32_t r = 1; r <= s.size(); ++r) {
    g.put_text(0, r, s[r - 1].name);
    g.put_text(r, 0, s[r - 1].name);
    for (uint32_t c = 1; c <= r; ++c) g.put(r, c, pair_value(kind, s[r - 1].numbers, s[c - 1].numbers, c == r));
  }
  return g;
}

}  // namespace

std::expected<ReportGrid, CmdError> correlation(const Engine& engine, const nlohmann::json& params) {
  return matrix(engine, params, MatrixKind::Correlation);
}

std::expected<ReportGrid, CmdError> covariance(const Engine& engine, const nlohmann::json& params) {
  return matrix(engine, params, MatrixKind::Covariance);
}

}  // namespace tabryn::analysis::toolpak
