// The what-if commands (goal seek, scenarios, data tables, advanced filter, consolidation): their
// rows of the command table. The run functions live in the whatif_*.cpp files beside this one.
#include <array>

#include "cmd/families.h"
#include "cmd/whatif_commands.h"

namespace tabryn::cmd::whatif {

namespace {

using K = ParamKind;

// Menu paths used by the rows of kCommands. The four scenario rows for add, show, delete and
// summary pass {} in place of one of these.
constexpr MenuPath kWhatIfMenu{"Data", "Forecast", "What-If Analysis"};
constexpr MenuPath kSortFilterMenu{"Data", "Sort & Filter"};
constexpr MenuPath kDataToolsMenu{"Data", "Data Tools"};

// Prose help shown for the command, separate from the structured kGoalSeek specs. Its limits of
// 0.001 and 100 describe the defaults only: goal_seek reads book.calc.max_change and
// book.calc.max_iterations from the workbook.
constexpr std::string_view kGoalSeekParams =
    "{set: \"B5\" (formula cell), to: number, changing: \"B2\" (constant cell)} \xE2\x86\x92 {value, result, "
    "iterations, converged}. Secant search with bisection once the answer is bracketed; stops within Maximum "
    "Change (0.001) or after Maximum Iterations (100) from File \xE2\x80\xBA Options \xE2\x80\xBA Formulas. Writes "
    "the found value into `changing`.";
// A `sheet` of "*" widens the listing from the active sheet's scenarios to those of every sheet.
constexpr std::string_view kScenarioManagerParams =
    "{sheet?} \xE2\x86\x92 {scenarios: [{name, sheet, changing, values, comment}]} (scenarios of the active sheet; "
    "`sheet: \"*\"` lists all)";
// The literal is split right after the escape. A hex escape keeps taking hex digits, so without
// the split the following "32" would be read into it.
constexpr std::string_view kScenarioAddParams =
    "{name, changing: \"B2:B4\" or \"B2,B4\" (\xE2\x89\xA4" "32 cells, active sheet), values?: [..] (default: the "
    "cells' current values), comment?, replace?: bool}";
constexpr std::string_view kScenarioShowParams = "{name} writes the scenario's values into its changing cells";
constexpr std::string_view kScenarioDeleteParams = "{name}";
constexpr std::string_view kScenarioSummaryParams =
    "{resultCells?: \"B10\" or \"B10:B12,D4\"} inserts a \"Scenario Summary\" sheet: changing cells and result "
    "cells for the current values and each scenario";
// Split for the same reason as the scenario text: the escape must not take in the "100" that
// follows it.
constexpr std::string_view kDataTableParams =
    "{range: \"D2:E10\", rowInput?: \"B1\", columnInput?: \"B2\"} one-variable (values down the first column with "
    "columnInput, or across the top row with rowInput; formulas in the other edge) or two-variable (formula in "
    "the top-left corner). Computes every result by substitution and writes static values (a snapshot, not a "
    "live {=TABLE()}); \xE2\x89\xA4" "100,000 cells.";
// Criteria rows are OR'ed and columns AND'ed, so a criteria range of three rows under two headers
// passes a data row that meets both columns of any one of the three rows.
constexpr std::string_view kAdvancedFilterParams =
    "{range? (list with headers; default current region), criteria: \"H1:I3\" (header row of field names; rows "
    "OR'ed, columns AND'ed; \">100\", \"=abc\", \"a*\", \"<>\"; blank-headed formula cells are computed criteria "
    "for the first data row), copyTo?: \"K1\" (else filter in place by hiding rows), unique?: bool}";
constexpr std::string_view kConsolidateParams =
    "{sources: [\"Sheet2!A1:C10\", ..], destination?: \"A1\" (default active cell), function?: "
    "sum|count|countNums|average|max|min|product, topRow?: bool, leftColumn?: bool (consolidate by labels; else "
    "by position)}";

// `set` and `changing` are required cells. `to` is K::Any because target_of takes either a JSON
// number or a text that parses as a number.
constexpr ParamSpec kGoalSeek[] = {
    {.name = "set", .kind = K::Cell, .required = true},
    {.name = "to", .kind = K::Any, .note = "a number or a text holding one"},
    {.name = "changing", .kind = K::Cell, .required = true},
};
// Only a text kind is declared here, so the "*" form gets past kind checking.
constexpr ParamSpec kScenarioManager[] = {
    {.name = "sheet", .kind = K::Text, .default_text = "the active sheet", .note = "\"*\" for every sheet"},
};
constexpr ParamSpec kScenarioAdd[] = {
    {.name = "name", .kind = K::Text, .required = true},
    {.name = "changing", .kind = K::Text, .note = "cells and ranges joined by \",\", at most 32 cells"},
    {.name = "values", .kind = K::Array, .default_text = "the cells' current values"},
    {.name = "comment", .kind = K::Text, .default_text = "empty"},
    {.name = "replace", .kind = K::Bool, .default_text = "false"},
};
// Shared by the show and delete rows, since both take only a name.
constexpr ParamSpec kScenarioByName[] = {
    {.name = "name", .kind = K::Text, .required = true},
};
constexpr ParamSpec kScenarioSummary[] = {
    {.name = "resultCells", .kind = K::Text, .default_text = "none", .note = "cells and ranges joined by \",\""},
};
constexpr ParamSpec kDataTable[] = {
    {.name = "range", .kind = K::Range, .required = true},
    {.name = "rowInput", .kind = K::Cell, .note = "receives the top row's values"},
    {.name = "columnInput", .kind = K::Cell, .note = "receives the left column's values"},
};
// The note, not `.required`, is what says `criteria` must be given. `copyTo` chooses between
// copying and filtering in place.
constexpr ParamSpec kAdvancedFilter[] = {
    {.name = "range", .kind = K::Range, .default_text = "the current region"},
    {.name = "criteria", .kind = K::Range, .note = "required; its first row holds field names"},
    {.name = "copyTo", .kind = K::Cell, .default_text = "filter in place"},
    {.name = "unique", .kind = K::Bool, .default_text = "false"},
};
// `sources` is K::Any because it may be a JSON array of ranges or a single ";"-joined text.
constexpr ParamSpec kConsolidate[] = {
    {.name = "sources", .kind = K::Any, .note = "required; an array of ranges or one text joined by \";\""},
    {.name = "destination", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "function", .kind = K::Text, .default_text = "sum"},
    {.name = "topRow", .kind = K::Bool, .default_text = "false"},
    {.name = "leftColumn", .kind = K::Bool, .default_text = "false"},
};

// The array size must equal the number of rows listed, nine here. The scenario manager row is
// written with designated fields and sets `enabled` to enabled_needs_workbook itself. Every other
// row is built through workbook_row.
constexpr std::array<CommandDef, 9> kCommands{{
    workbook_row(std::nullopt, "data.goalSeek", "Goal Seek\xE2\x80\xA6", kWhatIfMenu, kGoalSeekParams, kGoalSeek,
                 goal_seek),
    {.id = "data.scenarioManager",
     .label = "Scenario Manager\xE2\x80\xA6",
     .menu = kWhatIfMenu,
     .params = kScenarioManagerParams,
     .parameters = kScenarioManager,
     .enabled = command::enabled_needs_workbook,
     .run = scenario_manager},
    workbook_row(std::nullopt, "data.scenarioAdd", "Add Scenario", {}, kScenarioAddParams, kScenarioAdd,
                 scenario_add),
    workbook_row(std::nullopt, "data.scenarioShow", "Show Scenario", {}, kScenarioShowParams, kScenarioByName,
                 scenario_show),
    workbook_row(std::nullopt, "data.scenarioDelete", "Delete Scenario", {}, kScenarioDeleteParams,
                 kScenarioByName, scenario_delete),
    workbook_row(std::nullopt, "data.scenarioSummary", "Scenario Summary", {}, kScenarioSummaryParams,
                 kScenarioSummary, scenario_summary),
    workbook_row(std::nullopt, "data.dataTable", "Data Table\xE2\x80\xA6", kWhatIfMenu, kDataTableParams, kDataTable,
                 data_table),
    workbook_row(std::nullopt, "data.advancedFilter", "Advanced\xE2\x80\xA6", kSortFilterMenu, kAdvancedFilterParams,
                 kAdvancedFilter, advanced_filter),
    workbook_row(std::nullopt, "data.consolidate", "Consolidate\xE2\x80\xA6", kDataToolsMenu, kConsolidateParams,
                 kConsolidate, consolidate),
}};

}  // namespace

// The span views the static array, so it stays valid for the life of the program.
std::span<const CommandDef> commands() { return kCommands; }

// A one-cell rectangle such as B2..B2 gives "B2", while B2..D4 gives "B2:D4".
std::string range_text(const RangeRef& r) {
  if (r.start == r.end) return r.start.fmt_a1();
  return r.start.fmt_a1() + ":" + r.end.fmt_a1();
}

}  // namespace tabryn::cmd::whatif
