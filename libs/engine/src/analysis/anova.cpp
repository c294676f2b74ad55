// The single-factor ANOVA tool: a summary per group and the between/within table, with the
// P-value and critical F from the registered F functions.
#include <cmath>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"

namespace tabryn::analysis::toolpak {

// Reads alpha, then the input under "range" or "input", split into series by columns unless
// grouped by rows. The report is laid out as follows: the title is at row 0 and SUMMARY at row 2.
// The summary headers are at row 3, with one row per group from row 4. The ANOVA table follows at
// row k + 6 for k groups.
std::expected<ReportGrid, CmdError> anova_single(const Engine& engine, const nlohmann::json& params) {
  auto alpha = alpha_param(params);
  if (!alpha) return std::unexpected(std::move(alpha.error()));
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  auto series = read_series(engine, in->sheet, in->range, grouped_by_rows(params), flag(params, "labels"),
                            name_column_spaced);
  if (!series) return std::unexpected(std::move(series.error()));
  std::vector<NumberSeries> groups;
  for (Series& s : *series) {
    auto xs = numbers_of(s.values, true);
    // A series whose values numbers_of rejects fails the whole tool with that error.
    if (!xs) return std::unexpected(std::move(xs.error()));
    groups.push_back({std::move(s.name), std::move(*xs)});
  }
  bool any_empty = false;
  for (const auto& gr : groups) any_empty |= gr.numbers.empty();
  // One group, or any group with no numbers, fails before anything is written.
  if (groups.size() < 2 || any_empty) {
    return std::unexpected(CmdError::message("Anova needs at least two groups, each with at least one number."));
  }
  const size_t k = groups.size();
  ReportGrid g;
  g.put_text(0, 0, "Anova: Single Factor");
  g.put_text(2, 0, "SUMMARY");
  static constexpr std::string_view kSummary[] = {"Groups", "Count", "Sum", "Average", "Variance"};
  report_put_texts(g, 3, 0, kSummary);
  // total and count span all groups, so the grand mean below weights each group by its size.
  double total = 0, count = 0, ss_within = 0;
  std::vector<double> means(k), sizes(k);
  for (size_t i = 0; i < k; ++i) {
    const auto& xs = groups[i].numbers;
    for (double x : xs) total += x;
    count += double(xs.size());
    const double sum = sum_of(xs);
    const double n = double(xs.size());
    const double mean = sum / n;
    double ss = 0;
    for (double x : xs) ss += (x - mean) * (x - mean);
    ss_within += ss;
    means[i] = mean;
    sizes[i] = n;
    const uint32_t row = uint32_t(4 + i);
    g.put_text(row, 0, groups[i].name);
    g.put(row, 1, Value::number(n));
    g.put_number(row, 2, sum);
    g.put_number(row, 3, mean);
    // A group of one number has ss 0 and n − 1 = 0, so 0/0 gives NaN and the cell shows #DIV/0!.
    g.put_number_or(row, 4, ss / (n - 1), CellError::Div0);
  }
  const double grand = total / count;
  double ss_between = 0;
  // Example: groups {1, 2, 3} and {5} give grand 11 / 4 = 2.75 and ss_between 3 × 0.5625 + 1 ×
  // 5.0625 = 6.75, while ss_within is 2 + 0 = 2.
  for (size_t i = 0; i < k; ++i) ss_between += sizes[i] * (means[i] - grand) * (means[i] - grand);
  const double ss_total = ss_between + ss_within;
  // In that example df_within is 4 − 2 = 2, so MS within is 1 and F is 6.75. When every group
  // holds one number, df_within is 0.
  const double df_between = double(k) - 1, df_within = count - double(k), df_total = count - 1;
  const double ms_between = ss_between / df_between;
  Value ms_within_cell;
  double ms_within = std::nan("");
  // With df_within 0, ms_within stays NaN, so F below is NaN and its cell shows #DIV/0!.
  if (std::isfinite(ss_within) && df_within != 0) {
    ms_within = ss_within / df_within;
    ms_within_cell = report_number(ms_within);
  } else {
    ms_within_cell = Value::error(CellError::Div0);
  }
  const double f = ms_between / ms_within;
  // Rows k + 4 and k + 5 stay blank between the summary and the table, and row base + 10 stays
  // blank before Total.
  const uint32_t base = uint32_t(k);
  g.put_text(base + 6, 0, "ANOVA");
  static constexpr std::string_view kTable[] = {"Source of Variation", "SS", "df", "MS", "F", "P-value", "F crit"};
  report_put_texts(g, base + 7, 0, kTable);
  const uint32_t between = base + 8, within = base + 9, tot = base + 11;
  g.put_text(between, 0, "Between Groups");
  g.put_number(between, 1, ss_between);
  g.put_number(between, 2, df_between);
  g.put_number(between, 3, ms_between);
  g.put_number_or(between, 4, f, CellError::Div0);
  const double p_args[] = {f, df_between, df_within};
  // The P-value needs a finite F and a positive df_within. The critical F depends only on alpha
  // and the degrees of freedom, so it is still computed when F is not finite.
  g.put(between, 5, df_within <= 0 || !std::isfinite(f) ? Value::error(CellError::Div0)
                                                         : call_function_numbers("F.DIST.RT", p_args));
  const double c_args[] = {*alpha, df_between, df_within};
  g.put(between, 6, df_within <= 0 ? Value::error(CellError::Div0) : call_function_numbers("F.INV.RT", c_args));
  g.put_text(within, 0, "Within Groups");
  g.put_number(within, 1, ss_within);
  g.put_number(within, 2, df_within);
  g.put(within, 3, std::move(ms_within_cell));
  g.put_text(tot, 0, "Total");
  g.put_number(tot, 1, ss_total);
  g.put_number(tot, 2, df_total);
  return g;
}

}  // namespace tabryn::analysis::toolpak
