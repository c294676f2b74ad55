// The names under which replies give engine enumerations: capitalised, without separators.
#pragma once

#include <string_view>

#include "tabryn/engine/engine.h"
#include "tabryn/functions/function_def.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook_settings.h"

namespace tabryn::names {

std::string_view calc_mode_name(CalcMode m) noexcept;
std::string_view entry_mode_name(EntryMode m) noexcept;
std::string_view sheet_visibility_name(SheetVisibility v) noexcept;
std::string_view chart_kind_name(ChartKind k) noexcept;
std::string_view function_category_name(functions::Category c) noexcept;

}  // namespace tabryn::names
