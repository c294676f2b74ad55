// The Histogram tool: counts per bin (given or evenly spaced), an optional cumulative percentage
// column and an optional second table in frequency order.
#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/sheet.h"

namespace tabryn::analysis::toolpak {

namespace {

// One output row: label is a bin edge as a number, or the text "More" for the overflow bin, and
// count is how many input numbers landed in that bin.
struct HistogramRow {
  Value label;
  uint64_t count = 0;
};

// Writes a Bin/Frequency table with its header in row 0 from column c0 and one row per entry below
// it. With cumulative on, a third column holds the running count over n, so counts 2, 3, 5 with n
// = 10 read 0.2, 0.5 and 1, marked as percentages. An n of 0 gives #DIV/0! instead.
void histogram_table(bool cumulative, double n, ReportGrid& g, uint32_t c0, std::span<const HistogramRow> rows) {
  g.put_text(0, c0, "Bin");
  g.put_text(0, c0 + 1, "Frequency");
  if (cumulative) g.put_text(0, c0 + 2, "Cumulative %");
  uint64_t running = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const uint32_t row = uint32_t(r + 1);
    g.put(row, c0, rows[r].label);
    g.put(row, c0 + 1, Value::number(double(rows[r].count)));
    if (!cumulative) continue;
    running += rows[r].count;
    g.put(row, c0 + 2, n == 0 ? Value::error(CellError::Div0) : report_number(double(running) / n));
    g.mark_percent(row, c0 + 2);
  }
}

// Returns null when no document is active or it has no book; otherwise the book's lookup of the
// sheet at that index decides.
const Sheet* sheet_of(const Engine& engine, size_t index) {
  const Document* doc = engine.active_document();
  return doc && doc->book ? doc->book->sheet(index) : nullptr;
}

}  // namespace

// Each edge is computed from its index rather than by adding a step, so the first edge is exactly
// min and rounding does not pile up; k must be at least 1. Example: min 0, max 10, k 4 gives 0,
// 2.5, 5, 7.5, 10.
std::vector<double> even_bin_edges(double min, double max, size_t k) {
  std::vector<double> edges(k + 1);
  for (size_t i = 0; i <= k; ++i) edges[i] = double(i) * (max - min) / double(k) + min;
  return edges;
}

// Counts each number from "range" or "input" into bins from "bins"/"binRange" or automatic ones,
// then writes the table, with a Pareto copy beside it when asked; any read or parse failure ends
// the tool with that error.
std::expected<ReportGrid, CmdError> histogram(const Engine& engine, const nlohmann::json& params) {
  static constexpr std::string_view kKeys[] = {"range", "input"};
  auto in = input_range(engine, params, kKeys);
  if (!in) return std::unexpected(std::move(in.error()));
  const bool labels = flag(params, "labels");
  const Sheet* sheet = sheet_of(engine, in->sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  std::vector<Value> values = values_row_major(*sheet, in->range);
  // Values are row-major, so the labels flag drops only the single first cell of the whole range,
  // not one per column.
  if (labels && !values.empty()) values.erase(values.begin());
  auto data = numbers_of(values, true);
  if (!data) return std::unexpected(std::move(data.error()));
  // The cell values are not needed once the numbers are extracted, so their storage is given back
  // before the bins are read.
  values.clear();
  values.shrink_to_fit();
  const double n = double(data->size());

  // The bins: the first of "bins", "binRange" holding a string decides; blank means automatic.
  bool given = false;
  if (params.is_object()) {
    for (const char* key : {"bins", "binRange"}) {
      auto it = params.find(key);
      if (it == params.end() || !it->is_string()) continue;
      // The loop stops at the first key holding a string even when it is blank, so {"bins": " ",
      // "binRange": "B1:B5"} gives automatic bins; input_range below applies the same first-string
      // rule.
      given = !core::trim_white_space(it->get_ref<const std::string&>()).empty();
      break;
    }
  }
  std::vector<double> edges;
  if (given) {
    static constexpr std::string_view kBinKeys[] = {"bins", "binRange"};
    auto bins = input_range(engine, params, kBinKeys);
    if (!bins) return std::unexpected(std::move(bins.error()));
    const Sheet* bin_sheet = sheet_of(engine, bins->sheet);
    if (!bin_sheet) return std::unexpected(CmdError::no_workbook());
    std::vector<Value> bin_values = values_row_major(*bin_sheet, bins->range);
    // The labels flag also drops the first cell of the bin range.
    if (labels && !bin_values.empty()) bin_values.erase(bin_values.begin());
    auto e = numbers_of(bin_values, true);
    if (!e) return std::unexpected(std::move(e.error()));
    edges = std::move(*e);
  } else {
    // Both bounds stay infinite when the data is empty or all NaN, which the check below reports.
    double lo = INFINITY, hi = -INFINITY;
    for (double x : *data) {
      if (std::isnan(x)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
      return std::unexpected(CmdError::message("The input range holds no numbers."));
    }
    // The bin count is the floor of sqrt(n), clamped to 1..kMaxAutoBins, giving k + 1 edges.
    // Example: numbers 1 to 9 give 3 bins if kMaxAutoBins allows, edges 1, 3.667, 6.333, 9, counts
    // 1, 2, 3, 3 and 0 for More.
    const size_t k = std::clamp<size_t>(size_t(std::floor(std::sqrt(n))), 1, kMaxAutoBins);
    // When all numbers are equal, a single edge at that value holds every number.
    edges = lo == hi ? std::vector<double>{lo} : even_bin_edges(lo, hi, k);
  }
  // Only user-given bins can end up empty here.
  if (edges.empty()) return std::unexpected(CmdError::message("The bin range holds no numbers."));
  if (edges.size() > kMaxBins) {
    return std::unexpected(CmdError::invalid_params_with(kCommandId, fmt::format("too many bins ({} at most)", kMaxBins)));
  }
  // User bins may come in any order, and lower_bound needs them ascending. With a repeated edge,
  // equal values go to its first copy, so the later copy's row counts 0.
  sort_total_order(edges);
  // Slot i counts values above edge i-1 up to and including edge i; the extra last slot counts
  // values above every edge.
  std::vector<uint64_t> counts(edges.size() + 1, 0);
  for (double x : *data) {
    // The number of edges strictly below x: a value on an edge belongs to that edge's bin.
    counts[size_t(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin())] += 1;
  }
  std::vector<HistogramRow> rows;
  rows.reserve(edges.size() + 1);
  // A non-finite edge is written as an error value.
  for (size_t i = 0; i < edges.size(); ++i) rows.push_back({report_number(edges[i]), counts[i]});
  rows.push_back({Value::text("More"), counts.back()});
  const bool cumulative = flag(params, "cumulative");
  ReportGrid g;
  histogram_table(cumulative, n, g, 0, rows);
  // The Pareto table sits directly right of the first, at column 2, or 3 with cumulative.
  // stable_sort keeps bin order among equal counts, and the copy's cumulative column accumulates
  // in the new order.
  if (flag(params, "pareto")) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HistogramRow& a, const HistogramRow& b) { return a.count > b.count; });
    histogram_table(cumulative, n, g, cumulative ? 3 : 2, rows);
  }
  return g;
}

}  // namespace tabryn::analysis::toolpak
