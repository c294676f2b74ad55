// PivotCharts: the text that binds a chart to a PivotTable and the series a report gives its charts.
#include "tabryn/core/text.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"

namespace tabryn::pivot {

std::string chart_link_text(std::string_view sheet, std::string_view pivot_name) {
  return quote_sheet_name(sheet) + "!" + std::string(pivot_name);
}

bool chart_bound_to(std::string_view link, std::string_view sheet, std::string_view pivot_name) {
  // The whole text is compared too: a PivotTable whose name holds "!" or edge blanks cannot be found
  // by splitting its own binding text.
  if (core::ascii_iequals(link, chart_link_text(sheet, pivot_name))) return true;
  auto parts = split_sheet_reference(link);
  return parts && core::ascii_iequals(parts->first, sheet) && core::ascii_iequals(parts->second, pivot_name);
}

std::vector<Series> chart_series(std::string_view sheet, uint32_t first_row, uint32_t first_col,
                                 const PivotReport& report) {
  std::span<const uint32_t> rows(report.value_rows.data(), std::min(report.value_rows.size(), kMaxChartRows));
  std::optional<std::string> categories;
  if (report.label_column) categories = format_sheet_reference(sheet, first_row, first_col, *report.label_column, rows);
  std::vector<Series> out;
  for (const auto& [col, label] : report.series) {
    auto values = format_sheet_reference(sheet, first_row, first_col, col, rows);
    if (!values) continue;
    Series s;
    s.values = std::move(*values);
    s.name = quote_text_literal(label);
    s.categories = categories;
    out.push_back(std::move(s));
  }
  return out;
}

void refresh_bound_charts(Workbook& wb, std::string_view sheet, std::string_view pivot_name, uint32_t first_row,
                          uint32_t first_col, const PivotReport& report) {
  std::optional<std::vector<Series>> series;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet* sh = wb.sheet(i);
    bool any = false;
    for (const Chart& c : sh->charts) any = any || (c.pivot && chart_bound_to(*c.pivot, sheet, pivot_name));
    if (!any) continue;
    if (!series) series = chart_series(sheet, first_row, first_col, report);
    Sheet* w = wb.sheet_mut(i);
    for (Chart& c : w->charts)
      if (c.pivot && chart_bound_to(*c.pivot, sheet, pivot_name)) c.series = *series;
  }
}

}  // namespace tabryn::pivot
