// The insert commands (tables, charts, pictures, shapes, notes, links, rules): their rows of the
// command table. The run functions live in the insert_*.cpp files beside this one.
#include <array>

#include "cmd/families.h"
#include "cmd/insert_commands.h"

namespace tabryn::cmd::insert {

namespace {

using K = ParamKind;

constexpr MenuPath kTablesMenu{"Insert", "Tables"};
constexpr MenuPath kHomeStylesMenu{"Home", "Styles"};
constexpr MenuPath kStyleOptionsMenu{"Table", "Table Style Options"};
constexpr MenuPath kTableStylesMenu{"Table", "Table Styles"};
constexpr MenuPath kPropertiesMenu{"Table", "Properties"};
constexpr MenuPath kToolsMenu{"Table", "Tools"};
constexpr MenuPath kChartsMenu{"Insert", "Charts"};
constexpr MenuPath kChartDesignMenu{"Chart Design"};
constexpr MenuPath kChartDataMenu{"Chart Design", "Data"};

constexpr std::string_view kInsertTableParams =
    "{range?, header?: true, style?: \"TableStyleMedium2\", name?}";
constexpr std::string_view kFormatAsTableParams = "{range?, style: \"TableStyleMedium2\", header?}";
constexpr std::string_view kTotalRowParams = "{table?, on?: bool}";
constexpr std::string_view kOptionParams = "{table?, on?}";
constexpr std::string_view kStyleParams = "{table?, style}";
constexpr std::string_view kRenameParams = "{table?, name}";
constexpr std::string_view kConvertParams = "{table?}";
constexpr std::string_view kTotalFunctionParams =
    "{table?, column: \"Sales\", function: sum|average|count|countNums|max|min|stdDev|var|none}";
constexpr std::string_view kInsertChartParams =
    "{range?, type?: column|bar|line|pie|doughnut|area|scatter|bubble|radar|combo|histogram|waterfall|funnel|"
    "treemap|sunburst|boxWhisker|stock, subtype?: clustered|stacked|stacked100|markers, title?, at?: \"H2\", "
    "width?, height?}";
constexpr std::string_view kRecommendedChartsParams =
    "{range?, type?, subtype?} (no type: the first of insert.chartRecommendations; the ribbon button opens the "
    "dialog)";
constexpr std::string_view kChartRecommendationsParams =
    "{range?} \xE2\x86\x92 [{type, subtype, label}] chart types that suit the data's shape, best first";
constexpr std::string_view kChartSetParams =
    "{chart?: id, type?, title?, legend?: none|bottom|top|left|right, dataLabels?, gridlines?, style?, xTitle?, "
    "yTitle?, at?, width?, height?, dx?, dy?}";
constexpr std::string_view kChartParams = "{chart?}";

constexpr ParamSpec kInsertTable[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection, else the current region"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "header", .kind = K::Bool, .default_text = "a first row of texts"},
    {.name = "style", .kind = K::Text, .default_text = "TableStyleMedium2"},
    {.name = "name", .kind = K::Text, .default_text = "Table1, Table2, ..."},
};
constexpr ParamSpec kTableOption[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "on", .kind = K::Bool, .default_text = "toggle"},
};
constexpr ParamSpec kTableStyle[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "style", .kind = K::Text, .default_text = "TableStyleMedium2"},
};
constexpr ParamSpec kTableRename[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "name", .kind = K::Text, .required = true},
};
constexpr ParamSpec kTableOnly[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
};
constexpr ParamSpec kTotalFunction[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "column", .kind = K::Text, .required = true},
    {.name = "function", .kind = K::Text, .default_text = "sum"},
};
constexpr ParamSpec kInsertChart[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection, else the current region"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "type", .kind = K::Text, .default_text = "column", .note = "\"auto\" takes the first recommendation"},
    {.name = "subtype", .kind = K::Text},
    {.name = "title", .kind = K::Text, .default_text = "the series name, else \"Chart Title\""},
    {.name = "at", .kind = K::Cell, .default_text = "two columns right of the data"},
    {.name = "width", .kind = K::Number, .default_text = "480"},
    {.name = "height", .kind = K::Number, .default_text = "288"},
    {.name = "mode", .kind = K::Text, .default_text = "moveAndSize"},
};
constexpr ParamSpec kChartRecommendations[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection, else the current region"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
constexpr ParamSpec kChartSet[] = {
    {.name = "chart", .kind = K::Integer, .default_text = "the last chart added to the active sheet"},
    {.name = "type", .kind = K::Text},
    {.name = "subtype", .kind = K::Text},
    {.name = "title", .kind = K::Any, .note = "a text; any other value removes the title"},
    {.name = "legend", .kind = K::Text},
    {.name = "dataLabels", .kind = K::Bool},
    {.name = "gridlines", .kind = K::Bool},
    {.name = "style", .kind = K::Integer, .note = "1 to 16"},
    {.name = "xTitle", .kind = K::Any},
    {.name = "yTitle", .kind = K::Any},
    {.name = "at", .kind = K::Cell},
    {.name = "width", .kind = K::Number, .note = "20 to 10,000"},
    {.name = "height", .kind = K::Number, .note = "20 to 10,000"},
    {.name = "dx", .kind = K::Number},
    {.name = "dy", .kind = K::Number},
};
constexpr ParamSpec kChartOnly[] = {
    {.name = "chart", .kind = K::Integer, .default_text = "the last chart added to the active sheet"},
};

// The rows of the objects, links, notes, comments, symbols and rule commands follow "chart.delete"
// when they are built.
constexpr std::array<CommandDef, 18> kCommands{{
    workbook_row("Cmd+T", "insert.table", "Table", kTablesMenu, kInsertTableParams, kInsertTable, insert_table),
    workbook_row(std::nullopt, "home.formatAsTable", "Format as Table", kHomeStylesMenu, kFormatAsTableParams,
                 kInsertTable, insert_table),
    workbook_row(std::nullopt, "table.totalRow", "Total Row", kStyleOptionsMenu, kTotalRowParams, kTableOption,
                 table_total_row),
    workbook_row(std::nullopt, "table.bandedRows", "Banded Rows", kStyleOptionsMenu, kOptionParams, kTableOption,
                 table_banded_rows),
    workbook_row(std::nullopt, "table.bandedColumns", "Banded Columns", kStyleOptionsMenu, kOptionParams,
                 kTableOption, table_banded_columns),
    workbook_row(std::nullopt, "table.headerRow", "Header Row", kStyleOptionsMenu, kOptionParams, kTableOption,
                 table_header_row),
    workbook_row(std::nullopt, "table.firstColumn", "First Column", kStyleOptionsMenu, kOptionParams, kTableOption,
                 table_first_column),
    workbook_row(std::nullopt, "table.lastColumn", "Last Column", kStyleOptionsMenu, kOptionParams, kTableOption,
                 table_last_column),
    workbook_row(std::nullopt, "table.style", "Table Styles", kTableStylesMenu, kStyleParams, kTableStyle,
                 table_style),
    workbook_row(std::nullopt, "table.rename", "Table Name", kPropertiesMenu, kRenameParams, kTableRename,
                 table_rename),
    workbook_row(std::nullopt, "table.convertToRange", "Convert to Range", kToolsMenu, kConvertParams, kTableOnly,
                 table_convert_to_range),
    workbook_row(std::nullopt, "table.totalFunction", "Totals Function", {}, kTotalFunctionParams, kTotalFunction,
                 table_total_function),
    workbook_row(std::nullopt, "insert.chart", "Insert Chart", kChartsMenu, kInsertChartParams, kInsertChart,
                 insert_chart),
    workbook_row(std::nullopt, "insert.recommendedCharts", "Recommended Charts", kChartsMenu,
                 kRecommendedChartsParams, kInsertChart, insert_recommended_charts),
    {.id = "insert.chartRecommendations",
     .label = "Chart Recommendations",
     .params = kChartRecommendationsParams,
     .parameters = kChartRecommendations,
     .enabled = command::enabled_needs_workbook,
     .run = insert_chart_recommendations},
    workbook_row(std::nullopt, "chart.set", "Chart Properties", kChartDesignMenu, kChartSetParams, kChartSet,
                 chart_set),
    workbook_row(std::nullopt, "chart.switchRowColumn", "Switch Row/Column", kChartDataMenu, kChartParams,
                 kChartOnly, chart_switch_row_column),
    workbook_row(std::nullopt, "chart.delete", "Delete Chart", {}, kChartParams, kChartOnly, chart_delete),
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::insert
