// Enumeration names in replies: from the sets' own name tables, or switches without default so a new variant is flagged.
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

namespace {
template <class E, size_t N>
std::string_view name_in(const std::string_view (&names)[N], E e) noexcept {
  auto i = size_t(e);
  return names[i < N ? i : 0];
}
}  // namespace

std::string_view sheet_visibility_name(SheetVisibility v) noexcept { return name_in(kSheetVisibilityNames, v); }

std::string_view chart_kind_name(ChartKind k) noexcept { return name_in(kChartKindNames, k); }

std::string_view function_category_name(functions::Category c) noexcept { return functions::category_name(c); }

}  // namespace tabryn::names
