// The pivot table commands: their rows of the command table. Five of them carry ids of other
// families (inserting PivotTables and PivotCharts, summarising a table, refreshing everything), but
// they all work on PivotTables and share one frame. The run functions live in the pivot_*.cpp files.
#include <array>

#include "cmd/families.h"
#include "cmd/pivot_commands.h"

namespace tabryn::cmd::pivot {

namespace {

using K = ParamKind;

// Menu group and section under which a row is offered. Rows given {} have no menu place and are
// reached by id only.
constexpr MenuPath kInsertTables{"Insert", "Tables"};
constexpr MenuPath kInsertCharts{"Insert", "Charts"};
constexpr MenuPath kTableTools{"Table Design", "Tools"};
constexpr MenuPath kCalculations{"PivotTable Analyze", "Calculations"};
constexpr MenuPath kShow{"PivotTable Analyze", "Show"};
constexpr MenuPath kActiveField{"PivotTable Analyze", "Active Field"};
constexpr MenuPath kGroupMenu{"PivotTable Analyze", "Group"};
constexpr MenuPath kData{"PivotTable Analyze", "Data"};
constexpr MenuPath kActions{"PivotTable Analyze", "Actions"};
constexpr MenuPath kDesignLayout{"PivotTable Design", "Layout"};
constexpr MenuPath kDesignStyles{"PivotTable Design", "PivotTable Styles"};
constexpr MenuPath kQueries{"Data", "Queries & Connections"};

// Each synopsis becomes the .params text of its row, alongside a ParamSpec array that lists the
// same parameters one by one.
constexpr std::string_view kInsertPivotTableParams =
    "{source?: \"Sheet1!$A$1:$E$200\" | table name (default: the table or current region of the selection), "
    "destination?: \"new\" (default: new sheet before the current one, report at A3) | \"Sheet1!H3\", name?, "
    "rows?: [field | {field, group?: years|quarters|months|days}], columns?: [..], values?: [field | {field, func?, "
    "name?}], filters?: [field], replace?: bool} \xE2\x86\x92 {id, name, sheet, anchor, fields}";
constexpr std::string_view kRecommendedParams =
    "{source?, apply?: index, destination?} \xE2\x86\x92 suggestions [{index, title, rows, columns, values}]; with "
    "apply, creates that one";
// Takes a table and a destination, not a PivotTable, because it creates one.
constexpr std::string_view kSummarizeParams = "{table?, destination?} creates a PivotTable from the table";
constexpr std::string_view kCalculatedFieldParams =
    "{pivot?, name, formula?: \"=Sales*0.1\" (fields bare or 'quoted'; evaluated on each cell's sums), delete?: "
    "bool, values?: bool (add a new field to Values, default true)} adds, changes or deletes a calculated field; "
    "without `name` opens the dialog \xE2\x86\x92 {name, formula, calculatedFields}";
constexpr std::string_view kPivotChartParams =
    "{pivot?: name | id | a cell of the report (\"Sheet2!B5\"; default: the PivotTable at the active cell), type?: "
    "column|bar|line|pie|area|\xE2\x80\xA6 (default column), subtype?, title?, at?: \"H2\", width?, height?} adds a "
    "chart bound to the PivotTable's report: categories are the innermost row items, series the column items "
    "\xC3\x97 value fields; it follows refreshes and layout changes \xE2\x86\x92 {chart, pivot, series}";
constexpr std::string_view kFieldsParams =
    "{pivot?} \xE2\x86\x92 source fields (name, numeric, date, samples, areas) and the current layout";
// Same run function as pivot.fields.
constexpr std::string_view kFieldListParams = "{pivot?} (same as pivot.fields)";
constexpr std::string_view kListParams = "{} \xE2\x86\x92 every PivotTable in the workbook";
constexpr std::string_view kAddFieldParams =
    "{pivot?, field, area: rows|columns|values|filters, func?: sum|count|average|max|min|product|countNumbers|"
    "stdDev|stdDevP|var|varP, name?, position?: index, replace?}";
constexpr std::string_view kRemoveFieldParams =
    "{pivot?, field (or value caption), area?: rows|columns|values|filters, replace?}";
constexpr std::string_view kMoveFieldParams =
    "{pivot?, field (\"\xCE\xA3 Values\" moves the value fields between rows and columns; in columns it stays "
    "after the last field), from: rows|columns|values|filters, to: rows|columns|values|filters, position?: index, "
    "replace?}";
constexpr std::string_view kValueSettingsParams =
    "{pivot?, field: caption or source field | index: n, func?, name?, showAs?: normal|percentOfGrandTotal|"
    "percentOfColumnTotal|percentOfRowTotal|runningTotal|rank, numberFormat?: \"#,##0\" | null, replace?}";
constexpr std::string_view kFilterParams = "{pivot?, field, selected: [\"East\", ..] | null (all), replace?}";
constexpr std::string_view kSortParams = "{pivot?, field, order: asc|desc|none, replace?}";
constexpr std::string_view kGroupParams = "{pivot?, field, by: years|quarters|months|days|none, replace?}";
constexpr std::string_view kCollapseParams =
    "{pivot?, field, items?: [labels] (default: all), collapse?: true, replace?}";
constexpr std::string_view kLayoutParams =
    "{pivot?, layout?: compact|outline|tabular, grandTotalsRows?: bool, grandTotalsCols?: bool, subtotals?: "
    "bool|top|bottom|none, style?: \"PivotStyleLight16\", showHeaders?: bool, replace?}";
constexpr std::string_view kGrandTotalsParams = "{pivot?, mode?: off|on|rows|columns, rows?: bool, cols?: bool}";
constexpr std::string_view kSubtotalsParams = "{pivot?, mode: none|top|bottom}";
constexpr std::string_view kReportLayoutParams = "{pivot?, layout: compact|outline|tabular}";
constexpr std::string_view kStyleParams = "{pivot?, style: \"PivotStyleMedium9\"}";
constexpr std::string_view kRefreshParams = "{pivot?, replace?}";
// The only synopsis for a command that reaches every PivotTable instead of one chosen by pivot.
constexpr std::string_view kRefreshAllParams = "{replace?} refreshes every PivotTable \xE2\x86\x92 {refreshed, errors}";
constexpr std::string_view kChangeSourceParams =
    "{pivot?, source: \"Sheet1!$A$1:$E$300\" | table name, replace?} (fields missing from the new source are "
    "removed)";
constexpr std::string_view kDeleteParams = "{pivot?} clears the report and removes the PivotTable";

// Default text shared by every spec in which pivot may be left out.
constexpr std::string_view kAt = "the PivotTable at the active cell";
// Note listing the accepted area names, shared by addField, moveField's from and to.
constexpr std::string_view kAreas = "rows|columns|values|filters";

// Shared by pivot.fields, pivot.fieldList and pivot.delete.
constexpr ParamSpec kPivotOnly[] = {{.name = "pivot", .kind = K::Any, .default_text = kAt, .note = "name or id"}};
// Used only by pivot.refresh.
constexpr ParamSpec kPivotReplace[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt, .note = "name or id"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// rows, columns, values and filters are K::Any because each item may be a field name or an object
// with options.
constexpr ParamSpec kInsertPivotTable[] = {
    {.name = "source", .kind = K::Text, .default_text = "the table or current region of the selection"},
    {.name = "destination", .kind = K::Text, .default_text = "new"},
    {.name = "name", .kind = K::Text, .default_text = "PivotTable1, PivotTable2, ..."},
    {.name = "rows", .kind = K::Any},
    {.name = "columns", .kind = K::Any},
    {.name = "values", .kind = K::Any},
    {.name = "filters", .kind = K::Any},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// apply is an index into the returned suggestions. When it is given, that suggestion is created.
constexpr ParamSpec kRecommended[] = {
    {.name = "source", .kind = K::Text, .default_text = "the table or current region of the selection"},
    {.name = "apply", .kind = K::Integer},
    {.name = "destination", .kind = K::Text, .default_text = "new"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Names a table, not a PivotTable, and has no replace flag.
constexpr ParamSpec kSummarize[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "destination", .kind = K::Text, .default_text = "new"},
};
// name is not required because leaving it out asks for the dialog instead of an edit.
constexpr ParamSpec kCalculatedField[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "name", .kind = K::Text, .note = "absent: the dialog"},
    {.name = "formula", .kind = K::Text},
    {.name = "delete", .kind = K::Bool, .default_text = "false"},
    {.name = "values", .kind = K::Bool, .default_text = "true"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// title is K::Any, and at is the one K::Cell parameter in this file.
constexpr ParamSpec kPivotChart[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt, .note = "name, id or a cell of the report"},
    {.name = "type", .kind = K::Text, .default_text = "column"},
    {.name = "subtype", .kind = K::Text},
    {.name = "title", .kind = K::Any},
    {.name = "at", .kind = K::Cell, .default_text = "two columns right of the report"},
    {.name = "width", .kind = K::Number, .default_text = "480"},
    {.name = "height", .kind = K::Number, .default_text = "288"},
};
// field and area are the only required parameters of this row.
constexpr ParamSpec kAddField[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .required = true},
    {.name = "area", .kind = K::Text, .required = true, .note = kAreas},
    {.name = "func", .kind = K::Text, .default_text = "sum for numbers, else count"},
    {.name = "name", .kind = K::Text},
    {.name = "position", .kind = K::Integer, .default_text = "the end"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Leaving out area means every area.
constexpr ParamSpec kRemoveField[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .required = true},
    {.name = "area", .kind = K::Text, .default_text = "every area"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// from and to are not marked required in the spec even though the synopsis lists them without "?".
constexpr ParamSpec kMoveField[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .required = true},
    {.name = "from", .kind = K::Text, .note = kAreas},
    {.name = "to", .kind = K::Text, .note = kAreas},
    {.name = "position", .kind = K::Integer, .default_text = "the end"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// A value field is chosen by field or by index, so neither is required.
constexpr ParamSpec kValueSettings[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .default_text = "the only value field"},
    {.name = "index", .kind = K::Integer},
    {.name = "func", .kind = K::Text},
    {.name = "name", .kind = K::Text},
    {.name = "showAs", .kind = K::Text},
    {.name = "numberFormat", .kind = K::Any, .note = "a format code or null"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// selected accepts an array of item labels or null, hence K::Any.
constexpr ParamSpec kFilter[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .required = true},
    {.name = "selected", .kind = K::Any, .default_text = "every item"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Without order the spec text says asc.
constexpr ParamSpec kSort[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text, .required = true},
    {.name = "order", .kind = K::Text, .default_text = "asc"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Both field and by are optional in the spec.
constexpr ParamSpec kGroup[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text},
    {.name = "by", .kind = K::Text},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// items is the only K::Array parameter in this file.
constexpr ParamSpec kCollapse[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "field", .kind = K::Text},
    {.name = "items", .kind = K::Array, .default_text = "every item"},
    {.name = "collapse", .kind = K::Bool, .default_text = "true"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Used only by pivot.layout. reportLayout and style get their own narrower specs but the same run
// function.
constexpr ParamSpec kLayout[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "layout", .kind = K::Text},
    {.name = "grandTotalsRows", .kind = K::Bool},
    {.name = "grandTotalsCols", .kind = K::Bool},
    {.name = "subtotals", .kind = K::Any, .note = "bool, top, bottom or none"},
    {.name = "style", .kind = K::Text},
    {.name = "showHeaders", .kind = K::Bool},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Has no replace flag, unlike most editing rows.
constexpr ParamSpec kGrandTotals[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "mode", .kind = K::Text},
    {.name = "rows", .kind = K::Bool},
    {.name = "cols", .kind = K::Bool},
};
// The spec gives top as the default mode, though the synopsis shows mode without "?".
constexpr ParamSpec kSubtotals[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "mode", .kind = K::Text, .default_text = "top"},
};
// Only pivot and layout, for pivot.reportLayout.
constexpr ParamSpec kReportLayout[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "layout", .kind = K::Text},
};
// Only pivot and style, for pivot.style.
constexpr ParamSpec kStyle[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "style", .kind = K::Text},
};
// No pivot parameter, since refresh_all works on every PivotTable.
constexpr ParamSpec kRefreshAll[] = {{.name = "replace", .kind = K::Bool, .default_text = "false"}};
// Used only by pivot.changeSource.
constexpr ParamSpec kChangeSource[] = {
    {.name = "pivot", .kind = K::Any, .default_text = kAt},
    {.name = "source", .kind = K::Text},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};

// A row that only reads: neither journalled nor an undo step.
constexpr CommandDef reading_row(std::string_view id, std::string_view label, MenuPath menu, std::string_view synopsis,
                                 std::span<const ParamSpec> parameters, RunFn run) {
  // constexpr so it can build entries of kCommands at compile time. Members not named here keep
  // their defaults, and enabled requires an open workbook.
  return {.id = id,
          .label = label,
          .menu = menu,
          .params = synopsis,
          .parameters = parameters,
          .enabled = command::enabled_needs_workbook,
          .run = run};
}

// The returned order of commands. The 25 must be raised with each new row because more
// initialisers than the size fail to compile. Three rows are reading rows, and only refresh and
// refreshAll pass a key text as the first workbook_row argument. fields serves two rows and layout
// three, so layout has to cope with the kLayout, kReportLayout and kStyle parameter sets.
constexpr std::array<CommandDef, 25> kCommands{{
    workbook_row(std::nullopt, "insert.pivotTable", "PivotTable", kInsertTables, kInsertPivotTableParams,
                 kInsertPivotTable, insert_pivot_table),
    workbook_row(std::nullopt, "insert.recommendedPivotTables", "Recommended PivotTables", kInsertTables,
                 kRecommendedParams, kRecommended, recommended_pivot_tables),
    workbook_row(std::nullopt, "table.summarizePivot", "Summarize with PivotTable", kTableTools, kSummarizeParams,
                 kSummarize, summarize_with_pivot),
    workbook_row(std::nullopt, "pivot.calculatedField", "Calculated Field", kCalculations, kCalculatedFieldParams,
                 kCalculatedField, calculated_field),
    workbook_row(std::nullopt, "insert.pivotChart", "PivotChart", kInsertCharts, kPivotChartParams, kPivotChart,
                 insert_pivot_chart),
    reading_row("pivot.fields", "PivotTable Fields", {}, kFieldsParams, kPivotOnly, fields),
    reading_row("pivot.fieldList", "Field List", kShow, kFieldListParams, kPivotOnly, fields),
    reading_row("pivot.list", "PivotTables", {}, kListParams, {}, list),
    workbook_row(std::nullopt, "pivot.addField", "Add Field", {}, kAddFieldParams, kAddField, add_field),
    workbook_row(std::nullopt, "pivot.removeField", "Remove Field", {}, kRemoveFieldParams, kRemoveField,
                 remove_field),
    workbook_row(std::nullopt, "pivot.moveField", "Move Field", {}, kMoveFieldParams, kMoveField, move_field),
    workbook_row(std::nullopt, "pivot.valueSettings", "Value Field Settings", kActiveField, kValueSettingsParams,
                 kValueSettings, value_settings),
    workbook_row(std::nullopt, "pivot.filter", "Filter Items", {}, kFilterParams, kFilter, filter),
    workbook_row(std::nullopt, "pivot.sort", "Sort Field", {}, kSortParams, kSort, sort),
    workbook_row(std::nullopt, "pivot.group", "Group Field", kGroupMenu, kGroupParams, kGroup, group),
    workbook_row(std::nullopt, "pivot.collapse", "Expand/Collapse Field", kActiveField, kCollapseParams, kCollapse,
                 collapse),
    workbook_row(std::nullopt, "pivot.layout", "PivotTable Layout", kDesignLayout, kLayoutParams, kLayout, layout),
    workbook_row(std::nullopt, "pivot.grandTotals", "Grand Totals", kDesignLayout, kGrandTotalsParams, kGrandTotals,
                 grand_totals),
    workbook_row(std::nullopt, "pivot.subtotals", "Subtotals", kDesignLayout, kSubtotalsParams, kSubtotals,
                 subtotals),
    workbook_row(std::nullopt, "pivot.reportLayout", "Report Layout", kDesignLayout, kReportLayoutParams,
                 kReportLayout, layout),
    workbook_row(std::nullopt, "pivot.style", "PivotTable Styles", kDesignStyles, kStyleParams, kStyle, layout),
    workbook_row("Alt+F5", "pivot.refresh", "Refresh", kData, kRefreshParams, kPivotReplace, refresh),
    workbook_row("Cmd+Alt+F5", "data.refreshAll", "Refresh All", kQueries, kRefreshAllParams, kRefreshAll,
                 refresh_all),
    workbook_row(std::nullopt, "pivot.changeSource", "Change Data Source", kData, kChangeSourceParams, kChangeSource,
                 change_source),
    workbook_row(std::nullopt, "pivot.delete", "Delete PivotTable", kActions, kDeleteParams, kPivotOnly,
                 delete_pivot),
}};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole run.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::pivot
