// The data commands (sort, filter, duplicates, text to columns, validation, outline, subtotals): their
// rows of the command table. The run functions live in the data_*.cpp files beside this one.
#include <array>

#include "cmd/data_commands.h"
#include "cmd/families.h"

namespace tabryn::cmd::data {

namespace {

using K = ParamKind;

// Menu paths list their segments from the top menu down; the validation path has a third segment,
// so its command sits one level below the Data Tools group.
constexpr MenuPath kSortFilterMenu{"Data", "Sort & Filter"};
constexpr MenuPath kDataToolsMenu{"Data", "Data Tools"};
constexpr MenuPath kValidationMenu{"Data", "Data Tools", "Data Validation"};
constexpr MenuPath kOutlineMenu{"Data", "Outline"};

// The ...Params strings are one-line summaries of each command's JSON, with `?` marking optional
// members; the ParamSpec arrays below describe the same parameters field by field with their
// defaults.
constexpr std::string_view kSortAscendingParams = "{range?, column?: \"B\"}";
constexpr std::string_view kSortDescendingParams = "{range?, column?}";
constexpr std::string_view kSortParams =
    "{range?, header?: bool, keys: [{column: \"B\", order: asc|desc, by?: values|cellColor|fontColor, "
    "customList?: [..]}], orientation?: rows|columns, matchCase?}";
// This summary is prose rather than a JSON shape, because filter toggles: it turns filtering off
// when it is already on.
constexpr std::string_view kFilterParams = "{range?} toggles AutoFilter on the current region";
// Among values, custom, top and aboveAverage, criterion_of takes the first one present, and clear
// set to true overrides them all.
constexpr std::string_view kFilterByParams =
    "{column: \"B\" (or 0-based offset), values?: [..], blanks?: bool, custom?: {op: \">\", value: \"10\", op2?, "
    "value2?, and?}, top?: {count, bottom?, percent?}, aboveAverage?: bool, clear?: bool}";
// Shared by clearFilter and reapply, which take no parameters and pass an empty ParamSpec list.
constexpr std::string_view kNoParams = "{}";
constexpr std::string_view kRemoveDuplicatesParams = "{range?, columns?: [\"A\",\"C\"], header?: bool}";
constexpr std::string_view kTextToColumnsParams =
    "{range?, delimiters?: [\",\", \"\\t\", \" \", \";\"], other?: \"|\", fixedWidths?: [5, 10], "
    "treatConsecutive?: bool, textQualifier?: \"\\\"\", destination?: \"B1\"}";
constexpr std::string_view kValidationParams =
    "{range?, type: any|whole|decimal|list|date|time|textLength|custom, operator?: "
    "between|notBetween|equal|notEqual|greater|less|greaterOrEqual|lessOrEqual, formula1, formula2?, "
    "ignoreBlank?, dropdown?, inputTitle?, inputMessage?, errorStyle?: stop|warning|information, errorTitle?, "
    "errorMessage?, clear?: bool}";
// Unlike the others, this summary and the circle-invalid one also describe what the command
// returns.
constexpr std::string_view kValidateParams = "{cell?, input} \xE2\x86\x92 {ok, message?}";
constexpr std::string_view kCircleInvalidParams = "{} \xE2\x86\x92 invalid cells";
constexpr std::string_view kGroupParams =
    "{rows?: \"2:5\" | cols?: \"B:C\" | by?: rows|cols (the selection's rows or columns; a block of cells groups "
    "rows by default)}";
constexpr std::string_view kUngroupParams = "{rows? | cols? | by?: rows|cols}";
// Level counts from 1 for the outermost group, so it can be at most 7, one fewer than the outline
// levels accepted by showLevels.
constexpr std::string_view kHideDetailParams =
    "{rows? | cols? | by?, level?: 1-7} (the innermost group, or the one at `level`, holding the lines or "
    "summarised by them)";
constexpr std::string_view kShowDetailParams = "{rows? | cols? | by?, level?: 1-7}";
// Levels run to 8 because level 1 shows only the top-level summaries, which leaves the seven group
// levels of hide and show detail above it.
constexpr std::string_view kShowLevelsParams =
    "{rows?: 1-8, cols?: 1-8} (1 shows only the top-level summaries, as the outline's level buttons)";
constexpr std::string_view kSubtotalParams =
    "{range?, groupBy: \"A\", function?: sum|count|average|max|min|product, columns: [\"C\"], header?: true}";
constexpr std::string_view kFlashFillParams = "{range?}";

// Shared by sort, filter, remove-duplicates and text-to-columns; its default text matches the
// fallbacks of data_range: the given range, else the table around the active cell, else the
// current region.
constexpr ParamSpec kRange = {.name = "range", .kind = K::Range, .default_text = "the current region",
                              .note = "or the table or selection around the active cell"};

// Shared by sortAscending and sortDescending, which differ only in their run function.
constexpr ParamSpec kQuickSort[] = {
    kRange,
    {.name = "column", .kind = K::Any, .default_text = "the active cell's column",
     .note = "letters, or a 0-based offset from the range's first column"},
};
// With no keys, the default text says the sort dialog is asked for rather than a default order
// being chosen.
constexpr ParamSpec kSort[] = {
    kRange,
    {.name = "header", .kind = K::Bool, .default_text = "guessed from the first row"},
    {.name = "keys", .kind = K::Array, .default_text = "none: the sort dialog is asked for",
     .note = "at most 64 levels"},
    {.name = "orientation", .kind = K::Text, .default_text = "rows", .note = "\"rows\" or \"columns\""},
    {.name = "matchCase", .kind = K::Bool, .default_text = "false"},
};
constexpr ParamSpec kFilter[] = {kRange};
// Column has no default text because it is required; filter_column reports "missing `column`" when
// it is absent or unreadable.
constexpr ParamSpec kFilterBy[] = {
    {.name = "column", .kind = K::Any, .note = "letters, or a 0-based offset from the filter range's first column"},
    {.name = "values", .kind = K::Array, .default_text = "none"},
    {.name = "blanks", .kind = K::Bool, .default_text = "false"},
    {.name = "custom", .kind = K::Object, .default_text = "none"},
    {.name = "top", .kind = K::Object, .default_text = "none"},
    {.name = "aboveAverage", .kind = K::Bool, .default_text = "none"},
    {.name = "clear", .kind = K::Bool, .default_text = "false"},
};
// Header detection falls back to detect_header's guess from the first two rows.
constexpr ParamSpec kRemoveDuplicates[] = {
    kRange,
    {.name = "columns", .kind = K::Array, .default_text = "every column of the range"},
    {.name = "header", .kind = K::Bool, .default_text = "guessed from the first row"},
};
constexpr ParamSpec kTextToColumns[] = {
    kRange,
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "delimiters", .kind = K::Array, .default_text = "[\"\\t\"]"},
    {.name = "other", .kind = K::Text, .default_text = "none", .note = "its first character is a delimiter"},
    {.name = "fixedWidths", .kind = K::Array, .default_text = "none", .note = "break positions instead of delimiters"},
    {.name = "treatConsecutive", .kind = K::Bool, .default_text = "false"},
    {.name = "textQualifier", .kind = K::Text, .default_text = "\"\\\"\""},
    {.name = "destination", .kind = K::Cell, .default_text = "the range's first cell"},
};
// The range here defaults to the selection itself, not the current region, so kRange is not
// reused.
constexpr ParamSpec kValidation[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "type", .kind = K::Text, .default_text = "any"},
    {.name = "operator", .kind = K::Text, .default_text = "between"},
    {.name = "formula1", .kind = K::Text, .default_text = "empty"},
    {.name = "formula2", .kind = K::Text, .default_text = "none"},
    {.name = "ignoreBlank", .kind = K::Bool, .default_text = "true"},
    {.name = "dropdown", .kind = K::Bool, .default_text = "true"},
    {.name = "inputTitle", .kind = K::Text, .default_text = "none"},
    {.name = "inputMessage", .kind = K::Text, .default_text = "none"},
    {.name = "errorStyle", .kind = K::Text, .default_text = "stop"},
    {.name = "errorTitle", .kind = K::Text, .default_text = "none"},
    {.name = "errorMessage", .kind = K::Text, .default_text = "none"},
    {.name = "clear", .kind = K::Bool, .default_text = "false"},
};
constexpr ParamSpec kValidate[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "input", .kind = K::Text, .default_text = "empty"},
};
// Shared by group and ungroup; rows, cols and by are alternatives, and a block of cells groups
// rows when none is given.
constexpr ParamSpec kOutlineTarget[] = {
    {.name = "rows", .kind = K::Text, .default_text = "the selection's rows", .note = "such as \"2:5\""},
    {.name = "cols", .kind = K::Text, .default_text = "none", .note = "such as \"B:C\""},
    {.name = "by", .kind = K::Text, .default_text = "rows", .note = "\"rows\" or \"cols\""},
};
// Same targets as kOutlineTarget plus level, for hideDetail and showDetail.
constexpr ParamSpec kOutlineDetail[] = {
    {.name = "rows", .kind = K::Text, .default_text = "the selection's rows", .note = "such as \"2:5\""},
    {.name = "cols", .kind = K::Text, .default_text = "none", .note = "such as \"B:C\""},
    {.name = "by", .kind = K::Text, .default_text = "rows", .note = "\"rows\" or \"cols\""},
    {.name = "level", .kind = K::Integer, .default_text = "the innermost group", .note = "1 to 7"},
};
// Each axis left out keeps its current outline level.
constexpr ParamSpec kShowLevels[] = {
    {.name = "rows", .kind = K::Integer, .default_text = "unchanged", .note = "1 to 8"},
    {.name = "cols", .kind = K::Integer, .default_text = "unchanged", .note = "1 to 8"},
};
// The range has its own spec because of its note that the first row is the header; groupBy
// defaults to the first column and columns to the last.
constexpr ParamSpec kSubtotal[] = {
    {.name = "range", .kind = K::Range, .default_text = "the current region", .note = "its first row is the header"},
    {.name = "groupBy", .kind = K::Any, .default_text = "the range's first column",
     .note = "letters, or a 0-based offset from the range's first column"},
    {.name = "function", .kind = K::Text, .default_text = "sum"},
    {.name = "columns", .kind = K::Array, .default_text = "the range's last column"},
};
// Flash fill defaults to the active cell alone, not the current region.
constexpr ParamSpec kFlashFill[] = {{.name = "range", .kind = K::Range, .default_text = "the active cell"}};

// The array size must match the 19 rows: an extra row does not compile, and a removed row leaves a
// default-constructed CommandDef at the end. workbook_row takes the shortcut, id, label, menu
// path, summary, parameter specs and run function, in that order. filterBy and showLevels pass an
// empty menu path. Validate and circleInvalid are written field by field instead: validate has no
// menu, and circleInvalid sets journal; both set enabled to enabled_needs_workbook.
constexpr std::array<CommandDef, 19> kCommands{{
    workbook_row(std::nullopt, "data.sortAscending", "Sort A to Z", kSortFilterMenu, kSortAscendingParams,
                 kQuickSort, sort_ascending),
    workbook_row(std::nullopt, "data.sortDescending", "Sort Z to A", kSortFilterMenu, kSortDescendingParams,
                 kQuickSort, sort_descending),
    workbook_row(std::nullopt, "data.sort", "Sort\xE2\x80\xA6", kSortFilterMenu, kSortParams, kSort, sort),
    workbook_row("Ctrl+Shift+L", "data.filter", "Filter", kSortFilterMenu, kFilterParams, kFilter, filter),
    workbook_row(std::nullopt, "data.filterBy", "Filter Column", {}, kFilterByParams, kFilterBy, filter_by),
    workbook_row(std::nullopt, "data.clearFilter", "Clear", kSortFilterMenu, kNoParams, {}, clear_filter),
    workbook_row(std::nullopt, "data.reapply", "Reapply", kSortFilterMenu, kNoParams, {}, reapply),
    workbook_row(std::nullopt, "data.removeDuplicates", "Remove Duplicates", kDataToolsMenu, kRemoveDuplicatesParams,
                 kRemoveDuplicates, remove_duplicates),
    workbook_row(std::nullopt, "data.textToColumns", "Text to Columns", kDataToolsMenu, kTextToColumnsParams,
                 kTextToColumns, text_to_columns),
    workbook_row(std::nullopt, "data.validation", "Data Validation\xE2\x80\xA6", kDataToolsMenu, kValidationParams,
                 kValidation, validation),
    {.id = "data.validate",
     .label = "Check Value Against Validation",
     .params = kValidateParams,
     .parameters = kValidate,
     .enabled = command::enabled_needs_workbook,
     .run = validate},
    {.id = "data.circleInvalid",
     .label = "Circle Invalid Data",
     .menu = kValidationMenu,
     .params = kCircleInvalidParams,
     .enabled = command::enabled_needs_workbook,
     .run = circle_invalid,
     .journal = true},
    workbook_row("Alt+Shift+Right", "data.group", "Group", kOutlineMenu, kGroupParams, kOutlineTarget, group),
    workbook_row("Alt+Shift+Left", "data.ungroup", "Ungroup", kOutlineMenu, kUngroupParams, kOutlineTarget, ungroup),
    workbook_row(std::nullopt, "data.hideDetail", "Hide Detail", kOutlineMenu, kHideDetailParams, kOutlineDetail,
                 hide_detail),
    workbook_row(std::nullopt, "data.showDetail", "Show Detail", kOutlineMenu, kShowDetailParams, kOutlineDetail,
                 show_detail),
    workbook_row(std::nullopt, "data.showLevels", "Show Outline Levels", {}, kShowLevelsParams, kShowLevels,
                 show_levels),
    workbook_row(std::nullopt, "data.subtotal", "Subtotal", kOutlineMenu, kSubtotalParams, kSubtotal, subtotal),
    workbook_row(std::nullopt, "data.flashFill", "Flash Fill", kDataToolsMenu, kFlashFillParams, kFlashFill,
                 flash_fill),
}};

}  // namespace

// The span points into the static table, so it stays valid for the life of the program.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::data
