// The Rank and Percentile tool: per series, its numbers from largest to smallest with their input
// position, rank and percentage rank.
#include <algorithm>
#include <bit>
#include <cmath>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace tabryn::analysis::toolpak {

namespace {

// Gives a key whose integer order matches IEEE total order. For a negative double the arithmetic
// shift yields all ones and the XOR flips every bit but the sign, so -2.0 sorts below -1.0 and
// -0.0 below +0.0; positive values keep their bits.
int64_t total_order_key(double d) {
  const int64_t b = std::bit_cast<int64_t>(d);
  return b ^ int64_t(uint64_t(b >> 63) >> 1);
}

}  // namespace

std::expected<ReportGrid, CmdError> rank_percentile(const Engine& engine, const nlohmann::json& params) {
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  auto series = read_series(engine, in->sheet, in->range, grouped_by_rows(params), flag(params, "labels"),
                            name_column_joined);
  if (!series) return std::unexpected(std::move(series.error()));
  ReportGrid g;
  for (size_t i = 0; i < series->size(); ++i) {
    // Series i fills columns 4i to 4i+3 with no gap column.
    const uint32_t c = uint32_t(4 * i);
    const Series& s = (*series)[i];
    const std::string_view header[] = {"Point", s.name, "Rank", "Percent"};
    report_put_texts(g, 0, c, header);
    struct Point {
      double position;
      double value;
    };
    std::vector<Point> points;
    for (size_t p = 0; p < s.values.size(); ++p) {
      const Value& v = s.values[p];
      // Skipped blanks still advance p, so Point keeps each number's position within its series.
      if (v.is_empty()) continue;
      if (!v.is_number()) return std::unexpected(CmdError::message(std::string(kNonNumeric)));
      points.push_back({double(p + 1), v.as_number()});
    }
    const size_t n = points.size();
    std::vector<int64_t> sorted(n);
    for (size_t k = 0; k < n; ++k) sorted[k] = total_order_key(points[k].value);
    std::sort(sorted.begin(), sorted.end());
    // Sorts largest first; being stable, ties keep their input order.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
      return total_order_key(a.value) > total_order_key(b.value);
    });
    for (size_t k = 0; k < n; ++k) {
      const uint32_t row = uint32_t(k + 1);
      const int64_t key = total_order_key(points[k].value);
      // less counts strictly smaller keys and at_most those smaller or equal. The rank is
      // therefore one plus the count of strictly larger values, and ties share the best rank.
      // Example: 3, 5, 5, 2 rank 3, 1, 1, 4.
      const size_t less = size_t(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
      const size_t at_most = size_t(std::upper_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
      g.put(row, c, Value::number(points[k].position));
      g.put_number(row, c + 1, points[k].value);
      g.put(row, c + 2, Value::number(double(1 + n - at_most)));
      // Percent is less over n-1, truncated to thousandths; the 1e-9 keeps a product that lands
      // just under a whole number from losing a thousandth. Example: each 5 in 3, 5, 5, 2 gets
      // 2/3, written 0.666. A lone number gets 1.
      const double percent =
          n == 1 ? 1.0 : std::floor(1000 * (double(less) / double(n - 1)) + 1e-9) / 1000;
      g.put_number(row, c + 3, percent);
      g.mark_percent(row, c + 3);
    }
  }
  return g;
}

}  // namespace tabryn::analysis::toolpak
