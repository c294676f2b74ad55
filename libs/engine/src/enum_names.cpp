// Enumeration names in replies. Switches without default, so a new variant is flagged here.
#include "tabryn/engine/enum_names.h"

namespace tabryn::names {

std::string_view calc_mode_name(CalcMode m) noexcept {
  switch (m) {
    case CalcMode::Automatic: return "Automatic";
    case CalcMode::AutomaticExceptTables: return "AutomaticExceptTables";
    case CalcMode::Manual: return "Manual";
  }
  return "Automatic";
}

std::string_view entry_mode_name(EntryMode m) noexcept {
  switch (m) {
    case EntryMode::Ready: return "Ready";
    case EntryMode::Enter: return "Enter";
    case EntryMode::Edit: return "Edit";
    case EntryMode::Point: return "Point";
  }
  return "Ready";
}

std::string_view sheet_visibility_name(SheetVisibility v) noexcept {
  switch (v) {
    case SheetVisibility::Visible: return "Visible";
    case SheetVisibility::Hidden: return "Hidden";
    case SheetVisibility::VeryHidden: return "VeryHidden";
  }
  return "Visible";
}

std::string_view chart_kind_name(ChartKind k) noexcept {
  switch (k) {
    case ChartKind::ColumnClustered: return "ColumnClustered";
    case ChartKind::ColumnStacked: return "ColumnStacked";
    case ChartKind::ColumnStacked100: return "ColumnStacked100";
    case ChartKind::BarClustered: return "BarClustered";
    case ChartKind::BarStacked: return "BarStacked";
    case ChartKind::BarStacked100: return "BarStacked100";
    case ChartKind::Line: return "Line";
    case ChartKind::LineMarkers: return "LineMarkers";
    case ChartKind::LineStacked: return "LineStacked";
    case ChartKind::Pie: return "Pie";
    case ChartKind::Doughnut: return "Doughnut";
    case ChartKind::Area: return "Area";
    case ChartKind::AreaStacked: return "AreaStacked";
    case ChartKind::Scatter: return "Scatter";
    case ChartKind::ScatterLines: return "ScatterLines";
    case ChartKind::Bubble: return "Bubble";
    case ChartKind::Radar: return "Radar";
    case ChartKind::Histogram: return "Histogram";
    case ChartKind::Waterfall: return "Waterfall";
    case ChartKind::Funnel: return "Funnel";
    case ChartKind::Treemap: return "Treemap";
    case ChartKind::Sunburst: return "Sunburst";
    case ChartKind::BoxWhisker: return "BoxWhisker";
    case ChartKind::Stock: return "Stock";
    case ChartKind::Combo: return "Combo";
  }
  return "ColumnClustered";
}

std::string_view function_category_name(functions::Category c) noexcept { return functions::category_name(c); }

}  // namespace tabryn::names
