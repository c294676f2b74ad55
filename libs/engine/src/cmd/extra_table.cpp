// The extra commands (chart edits, arrange, windows and views, tables and import, scripts, checkbox
// cells, themes, cell styles, borders, the function library and the watch window): their rows of the
// command table, in catalogue order, and the run function of rows that have nothing to change.
#include <array>
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "cmd/families.h"

namespace tabryn::cmd {

// Succeeds with null and reads none of its arguments, so any row can use it; view.arrangeAll and
// pageLayout.themeEffects do. It lives in tabryn::cmd, outside the extra namespace, and the table
// below reaches it through ordinary lookup in the enclosing namespace.
std::expected<nlohmann::json, CmdError> no_op(Engine&, const CommandDef&, const nlohmann::json&) {
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd

namespace tabryn::cmd::extra {

namespace {

using K = ParamKind;

// How a successful run is kept: journalled and one undo step, journalled only, or neither.
enum class Kind { Edit, Journal, Quiet };

// The empty menu path, used by the rows with no menu entry: automate.runScript,
// automate.deleteScript and cell.toggleCheckbox.
constexpr MenuPath kNoMenu{};

// Keeps the catalogue to one call per row. journal is set for every kind but Quiet, and undoable
// only for Edit, so no row can be undoable without being journalled. The enabled test defaults to
// command::enabled_needs_workbook, and rows meant to work with no workbook open pass
// command::enabled_always.
constexpr CommandDef row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                         MenuPath menu, std::string_view synopsis, std::span<const ParamSpec> parameters, RunFn run,
                         Kind kind, EnabledFn enabled = command::enabled_needs_workbook) {
  // Being constexpr, the whole table is built at compile time. The designated initialisers must
  // follow CommandDef's member order, with .enabled before .run, or the code does not compile.
  return {.shortcut = shortcut,
          .id = id,
          .label = label,
          .menu = menu,
          .params = synopsis,
          .parameters = parameters,
          .enabled = enabled,
          .run = run,
          .journal = kind != Kind::Quiet,
          .undoable = kind == Kind::Edit};
}

// Declared parameters. Most are optional: the run functions read wrong-typed values as absent and
// report their own errors. Only a few are required, where the command's own refusal is the shared
// "missing `{name}`" of the parameter check.
constexpr ParamSpec kChart{
    .name = "chart", .kind = K::Integer, .default_text = "the last chart of the active sheet", .note = "chart id"};
// One spec serves every element. series, type, order, period, forward, backward and the two
// display flags concern only element trendline. The 2..6 and 2..255 ranges appear here only as
// note text, so any bound check is left to add_chart_element.
constexpr ParamSpec kAddElement[] = {
    kChart,
    {.name = "element",
     .kind = K::Text,
     .default_text = "title",
     .note = "title, legend, dataLabels, gridlines, axisTitles, smooth or trendline"},
    {.name = "on", .kind = K::Bool, .default_text = "true"},
    {.name = "position", .kind = K::Text, .note = "bottom, top, left or right"},
    {.name = "series", .kind = K::Integer, .default_text = "every series", .note = "trendline"},
    {.name = "type", .kind = K::Text, .default_text = "linear", .note = "trendline"},
    {.name = "order", .kind = K::Integer, .default_text = "2", .note = "polynomial trendline, 2 to 6"},
    {.name = "period", .kind = K::Integer, .default_text = "2", .note = "moving average trendline, 2 to 255"},
    {.name = "forward", .kind = K::Number, .note = "trendline forecast periods"},
    {.name = "backward", .kind = K::Number, .note = "trendline backcast periods"},
    {.name = "displayEquation", .kind = K::Bool},
    {.name = "displayRSquared", .kind = K::Bool},
};
// Layout numbers run 1 to 6 according to the note; the spec itself only declares an integer.
constexpr ParamSpec kQuickLayout[] = {kChart,
                                      {.name = "layout", .kind = K::Integer, .default_text = "1", .note = "1 to 6"}};
// palette and colors are alternatives, as the synopsis shows with '|'. Neither is required, and
// palette defaults to colorful.
constexpr ParamSpec kChangeColors[] = {
    kChart,
    {.name = "palette",
     .kind = K::Text,
     .default_text = "colorful",
     .note = "colorful, monochrome, accent1 to accent6"},
    {.name = "colors", .kind = K::Array, .note = "hex colours, repeated over the series"},
};
// categories is declared as Text rather than Range, and the empty text clears the labels.
// removeSeries takes series indexes in an array.
constexpr ParamSpec kSelectData[] = {
    kChart,
    {.name = "range", .kind = K::Range, .note = "the new data range"},
    {.name = "byRows", .kind = K::Bool, .default_text = "false"},
    {.name = "categories", .kind = K::Text, .note = "category labels for every series; \"\" clears"},
    {.name = "removeSeries", .kind = K::Array, .note = "series indexes"},
};
constexpr ParamSpec kChangeType[] = {kChart, {.name = "type", .kind = K::Text}, {.name = "subtype", .kind = K::Text}};
constexpr ParamSpec kMoveChart[] = {
    kChart,
    {.name = "sheet", .kind = K::Text, .default_text = "the chart's sheet"},
    {.name = "at", .kind = K::Cell, .default_text = "the anchor cell as it is"},
};
constexpr ParamSpec kFormatSelection[] = {kChart,
                                          {.name = "series", .kind = K::Integer, .default_text = "0"},
                                          {.name = "color", .kind = K::Text, .default_text = "automatic"}};
// One spec covers two targets. With kind shape, id picks a drawing shape; otherwise chart and
// series pick the chart series to fill.
constexpr ParamSpec kShapeFill[] = {
    kChart,
    {.name = "kind", .kind = K::Text, .note = "shape colours a drawing shape"},
    {.name = "id", .kind = K::Integer, .default_text = "the last shape"},
    {.name = "series", .kind = K::Integer, .default_text = "0"},
    {.name = "color", .kind = K::Text, .default_text = "automatic"},
};
// There is no chart parameter: according to its synopsis, the outline applies to drawing shapes
// only.
constexpr ParamSpec kShapeOutline[] = {{.name = "kind", .kind = K::Text},
                                       {.name = "id", .kind = K::Integer, .default_text = "the last shape"},
                                       {.name = "color", .kind = K::Text, .default_text = "automatic"}};
// Building blocks of the arrange specs: one object id for forward, backward and rotate, and an
// array of ids for align and group, each paired with kind.
constexpr ParamSpec kObjectKind{.name = "kind", .kind = K::Text, .note = "chart, image or shape"};
constexpr ParamSpec kObjectId{.name = "id", .kind = K::Integer, .note = "object id"};
constexpr ParamSpec kObjectIds{.name = "ids", .kind = K::Array, .note = "object ids"};
constexpr ParamSpec kBringForward[] = {
    kObjectKind, kObjectId, {.name = "toFront", .kind = K::Bool, .default_text = "false"}};
constexpr ParamSpec kSendBackward[] = {
    kObjectKind, kObjectId, {.name = "toBack", .kind = K::Bool, .default_text = "false"}};
constexpr ParamSpec kAlign[] = {
    kObjectKind, kObjectIds, {.name = "align", .kind = K::Text, .note = "left, center, right, top, middle or bottom"}};
constexpr ParamSpec kGroup[] = {kObjectKind, kObjectIds};
constexpr ParamSpec kRotate[] = {
    kObjectKind, kObjectId, {.name = "flip", .kind = K::Text, .note = "horizontal or vertical"}};
// Shared by the three workbook-view rows, whose view the synopses describe as kept per sheet.
constexpr ParamSpec kSheet[] = {{.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"}};
constexpr ParamSpec kCustomViews[] = {{.name = "save", .kind = K::Text, .note = "view name"},
                                      {.name = "show", .kind = K::Text, .note = "view name"},
                                      {.name = "delete", .kind = K::Text, .note = "view name"}};
constexpr ParamSpec kUnhide[] = {{.name = "index", .kind = K::Integer, .default_text = "the window hidden last"}};
// Used by view.ruler only.
constexpr ParamSpec kOn[] = {{.name = "on", .kind = K::Bool, .default_text = "the opposite of now"}};
// One of the few required specs. A resize without `range` is refused by the shared parameter check
// with "missing `range`" before resize_table runs, while an absent table falls back to the one at
// the active cell.
constexpr ParamSpec kResize[] = {{.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
                                 {.name = "range", .kind = K::Range, .required = true}};
constexpr ParamSpec kRemoveDuplicates[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "columns", .kind = K::Array, .default_text = "every column"}};
// The two sources of an import. source_bytes prefers text when both are present; with neither, the
// import queues an "open" request and succeeds with null.
constexpr ParamSpec kPathText[] = {{.name = "path", .kind = K::Text, .note = "a file to read"},
                                   {.name = "text", .kind = K::Text, .note = "the data itself"}};
// The "," default text covers only part of the rule: choose_delimiter takes a tab when the first
// line holds one, and only the first character of a given delimiter counts. data.getData declares
// kPathText alone yet runs the same import_text.
constexpr ParamSpec kFromText[] = {kPathText[0],
                                   kPathText[1],
                                   {.name = "delimiter", .kind = K::Text, .default_text = ","},
                                   {.name = "sheet", .kind = K::Text, .note = "new sheet name"}};
// Shared by data.fromTableRange and insert.checkbox.
constexpr ParamSpec kRange[] = {{.name = "range", .kind = K::Range, .default_text = "the selection"}};
// A call without stop starts a recording, or ends the one already running. stop: true only ends
// one and returns recording false when none runs. name is read only on ending and defaults to
// "Script " plus the journal entry number where recording began.
constexpr ParamSpec kRecord[] = {{.name = "stop", .kind = K::Bool, .default_text = "false"},
                                 {.name = "name", .kind = K::Text, .note = "script name when stopping"}};
// Required. It is used whole by automate.deleteScript and formulas.useInFormula, and its element
// starts kNewScript, kRunScript and kNewCellStyle, so all five refuse a call without a name
// through the shared check.
constexpr ParamSpec kName[] = {{.name = "name", .kind = K::Text, .required = true}};
// new_script stores the commands array as given under the name, replacing any script of that name;
// without commands the script is empty.
constexpr ParamSpec kNewScript[] = {kName[0], {.name = "commands", .kind = K::Array, .note = "[{command, params}]"}};
// Without allowFiles: true, run_script checks every step before running any. It refuses the whole
// script when a step other than an automate.* one has a non-empty params.path.
constexpr ParamSpec kRunScript[] = {
    kName[0],
    {.name = "allowFiles", .kind = K::Bool, .default_text = "false", .note = "lets steps read or write files"}};
// Used by cell.toggleCheckbox, the one row with a shortcut.
constexpr ParamSpec kCell[] = {{.name = "cell", .kind = K::Cell, .default_text = "the active cell"}};
constexpr ParamSpec kThemeColors[] = {{.name = "name", .kind = K::Text, .default_text = "the current theme's name"},
                                      {.name = "colors", .kind = K::Array, .note = "12 hex colours"}};
constexpr ParamSpec kThemeFonts[] = {{.name = "major", .kind = K::Text, .note = "heading font"},
                                     {.name = "minor", .kind = K::Text, .note = "body font"}};
// Declared, but its row runs no_op, so the name is accepted and the command returns null.
constexpr ParamSpec kThemeEffects[] = {{.name = "name", .kind = K::Text}};
constexpr ParamSpec kBackground[] = {{.name = "path", .kind = K::Text, .note = "picture file"},
                                     {.name = "clear", .kind = K::Bool, .default_text = "false"}};
constexpr ParamSpec kDrawBorder[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "edge", .kind = K::Text, .default_text = "grid", .note = "top, bottom, left, right or grid"},
    {.name = "style", .kind = K::Text},
    {.name = "color", .kind = K::Text},
};
constexpr ParamSpec kNewCellStyle[] = {kName[0],
                                       {.name = "fromCell", .kind = K::Cell, .default_text = "the active cell"}};
// Only formulas.moreFunctions declares a category; the six other category rows run the same
// function_category with no parameters.
constexpr ParamSpec kMoreFunctions[] = {{.name = "category", .kind = K::Text, .default_text = "Statistical"}};
// watch_window adds before it removes, skips an add already listed and drops stored entries that
// are not texts; add and remove may come in one call.
constexpr ParamSpec kWatch[] = {{.name = "add", .kind = K::Text, .note = "cell reference"},
                                {.name = "remove", .kind = K::Text, .note = "cell reference"}};

// Exactly 57 rows: the size is fixed, so one initialiser too many does not compile and one too few
// leaves a default CommandDef at the end. Several rows share a run function: view.macros and
// automate.allScripts both list scripts, and data.fromTextCsv and data.getData both import text.
// formulas.watchWindow is Quiet even though add and remove change the workbook, since watch_window
// replaces the document's book itself, outside a commit. automate.recordActions is Journal and
// saves through the nested automate.newScript.
constexpr std::array<CommandDef, 57> kCommands{{
    row(std::nullopt, "chart.addElement", "Add Chart Element", MenuPath{"Chart Design", "Chart Layouts"},
        "{chart?, element: title|legend|dataLabels|gridlines|axisTitles|smooth|trendline, on?: bool, position?: "
        "bottom|top|left|right; trendline: series?: index (default all), type?: "
        "linear|exponential|linearForecast|movingAverage|logarithmic|power|polynomial, order?: 2..6, period?: 2..255, "
        "forward?, backward?, displayEquation?, displayRSquared?}",
        kAddElement, add_chart_element, Kind::Edit),
    row(std::nullopt, "chart.quickLayout", "Quick Layout", MenuPath{"Chart Design", "Chart Layouts"},
        "{chart?, layout: 1..6}", kQuickLayout, quick_layout, Kind::Edit),
    row(std::nullopt, "chart.changeColors", "Change Colors", MenuPath{"Chart Design", "Chart Styles"},
        "{chart?, palette: colorful|monochrome|accent1..accent6 | colors: [hex\xE2\x80\xA6]}", kChangeColors,
        change_chart_colors, Kind::Edit),
    row(std::nullopt, "chart.selectData", "Select Data\xE2\x80\xA6", MenuPath{"Chart Design", "Data"},
        "{chart?, range?: \"Sheet1!A1:D7\", byRows?: bool, categories?: \"Sheet1!A2:A7\" (Horizontal (Category) Axis "
        "Labels for every series; \"\" clears), removeSeries?: [index\xE2\x80\xA6]}",
        kSelectData, select_chart_data, Kind::Edit),
    row(std::nullopt, "chart.changeType", "Change Chart Type\xE2\x80\xA6", MenuPath{"Chart Design", "Type"},
        "{chart?, type, subtype?}", kChangeType, change_chart_type, Kind::Edit),
    row(std::nullopt, "chart.move", "Move Chart\xE2\x80\xA6", MenuPath{"Chart Design", "Location"},
        "{chart?, sheet?: name (moves to that sheet), at?: \"B2\"}", kMoveChart, move_chart, Kind::Edit),
    row(std::nullopt, "chart.formatSelection", "Format Selection", MenuPath{"Format", "Current Selection"},
        "{chart?, series?: index, color?: hex}", kFormatSelection, format_chart_selection, Kind::Edit),
    row(std::nullopt, "chart.shapeFill", "Shape Fill", MenuPath{"Format", "Shape Styles"},
        "{chart? | kind: shape, id?, series?, color: hex}", kShapeFill, shape_fill, Kind::Edit),
    row(std::nullopt, "chart.shapeOutline", "Shape Outline", MenuPath{"Format", "Shape Styles"},
        "{kind: shape, id?, color: hex}", kShapeOutline, shape_outline, Kind::Edit),
    row(std::nullopt, "arrange.bringForward", "Bring Forward", MenuPath{"Page Layout", "Arrange"},
        "{kind: chart|image|shape, id, toFront?: bool}", kBringForward, bring_forward, Kind::Edit),
    row(std::nullopt, "arrange.sendBackward", "Send Backward", MenuPath{"Page Layout", "Arrange"},
        "{kind: chart|image|shape, id, toBack?: bool}", kSendBackward, send_backward, Kind::Edit),
    row(std::nullopt, "arrange.selectionPane", "Selection Pane", MenuPath{"Page Layout", "Arrange"},
        "{} \xE2\x86\x92 objects on the sheet in stacking order", {}, selection_pane, Kind::Quiet),
    row(std::nullopt, "arrange.align", "Align", MenuPath{"Page Layout", "Arrange"},
        "{kind: chart|image|shape, ids: [..], align: left|center|right|top|middle|bottom}", kAlign, align_objects,
        Kind::Edit),
    row(std::nullopt, "arrange.group", "Group", MenuPath{"Page Layout", "Arrange"},
        "{kind, ids} (moves objects together: aligns their anchors to the first)", kGroup, group_objects, Kind::Edit),
    row(std::nullopt, "arrange.rotate", "Rotate", MenuPath{"Page Layout", "Arrange"},
        "{kind: shape, id, flip?: horizontal|vertical} (swaps width/height for 90\xC2\xB0 turns)", kRotate,
        rotate_shape, Kind::Edit),
    row(std::nullopt, "view.normal", "Normal", MenuPath{"View", "Workbook Views"},
        "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)", kSheet, view_normal, Kind::Journal),
    row(std::nullopt, "view.pageLayout", "Page Layout", MenuPath{"View", "Workbook Views"},
        "{sheet?} \xE2\x86\x92 {view}: pages on paper with rulers; headers and footers are edited in place (per sheet, "
        "saved with the file)",
        kSheet, view_page_layout, Kind::Journal),
    row(std::nullopt, "view.pageBreakPreview", "Page Break Preview", MenuPath{"View", "Workbook Views"},
        "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)", kSheet, view_page_break_preview,
        Kind::Journal),
    row(std::nullopt, "view.customViews", "Custom Views\xE2\x80\xA6", MenuPath{"View", "Workbook Views"},
        "{save?: name, show?: name, delete?: name} \xE2\x86\x92 list", kCustomViews, custom_views, Kind::Journal),
    row(std::nullopt, "view.split", "Split", MenuPath{"View", "Window"},
        "{} (toggles a split at the active cell; shown as frozen panes in this version)", {}, split_view,
        Kind::Journal),
    row(std::nullopt, "view.newWindow", "New Window", MenuPath{"View", "Window"},
        "{} opens a second window on the same workbook (a linked copy)", {}, new_window, Kind::Journal),
    row(std::nullopt, "view.arrangeAll", "Arrange All", MenuPath{"View", "Window"}, "{}", {}, no_op, Kind::Journal),
    row(std::nullopt, "view.hideWindow", "Hide", MenuPath{"View", "Window"}, "{}", {}, hide_window, Kind::Journal),
    row(std::nullopt, "view.unhideWindow", "Unhide\xE2\x80\xA6", MenuPath{"View", "Window"}, "{index?}", kUnhide,
        unhide_window, Kind::Journal),
    row(std::nullopt, "view.switchWindows", "Switch Windows", MenuPath{"View", "Window"},
        "{} \xE2\x86\x92 open windows", {}, switch_windows, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "view.ruler", "Ruler", MenuPath{"View", "Show"},
        "{on?} \xE2\x86\x92 {on}: rulers in Page Layout view (an application option)", kOn, toggle_ruler,
        Kind::Journal),
    row(std::nullopt, "view.macros", "Macros", MenuPath{"View", "Macros"}, "{} \xE2\x86\x92 scripts", {}, all_scripts,
        Kind::Quiet),
    row(std::nullopt, "table.resize", "Resize Table", MenuPath{"Table Design", "Properties"},
        "{table?, range: \"A1:F20\"}", kResize, resize_table, Kind::Edit),
    row(std::nullopt, "table.removeDuplicates", "Remove Duplicates", MenuPath{"Table Design", "Tools"},
        "{table?, columns?}", kRemoveDuplicates, remove_table_duplicates, Kind::Edit),
    row(std::nullopt, "data.fromTextCsv", "From Text/CSV", MenuPath{"Data", "Get & Transform Data"},
        "{path | text, delimiter?: \",\", sheet?: new sheet name} \xE2\x86\x92 imports into a new sheet as a table",
        kFromText, import_text, Kind::Edit),
    row(std::nullopt, "data.getData", "Get Data", MenuPath{"Data", "Get & Transform Data"},
        "{path | text} (CSV/TSV/JSON array of objects) \xE2\x86\x92 new sheet table", kPathText, import_text,
        Kind::Edit),
    row(std::nullopt, "data.fromTableRange", "From Table/Range", MenuPath{"Data", "Get & Transform Data"},
        "{range?} \xE2\x86\x92 copies the table/range to a new sheet as a table", kRange, import_range, Kind::Edit),
    row(std::nullopt, "data.queriesConnections", "Queries & Connections", MenuPath{"Data", "Queries & Connections"},
        "{} \xE2\x86\x92 imported tables", {}, list_tables, Kind::Quiet),
    row(std::nullopt, "automate.recordActions", "Record Actions", MenuPath{"Automate", "Scripting Tools"},
        "{stop?: bool, name?: script name when stopping}", kRecord, record_actions, Kind::Journal),
    row(std::nullopt, "automate.newScript", "New Script", MenuPath{"Automate", "Scripting Tools"},
        "{name, commands: [{command, params}] }", kNewScript, new_script, Kind::Edit),
    row(std::nullopt, "automate.allScripts", "All Scripts", MenuPath{"Automate", "Scripting Tools"},
        "{} \xE2\x86\x92 saved scripts", {}, all_scripts, Kind::Quiet),
    row(std::nullopt, "automate.runScript", "Run Script", kNoMenu, "{name}", kRunScript, run_script, Kind::Edit),
    row(std::nullopt, "automate.deleteScript", "Delete Script", kNoMenu, "{name}", kName, delete_script, Kind::Edit),
    row(std::nullopt, "insert.checkbox", "Checkbox", MenuPath{"Insert", "Cell Controls"},
        "{range?} (TRUE/FALSE and empty cells draw as checkboxes, empty ones become FALSE, other values show as they "
        "are; click or Space toggles; Delete unchecks, then removes; Clear Formats removes and keeps the values)",
        kRange, insert_checkbox, Kind::Edit),
    row("Space", "cell.toggleCheckbox", "Toggle Checkbox", kNoMenu, "{cell?}", kCell, toggle_checkbox, Kind::Edit),
    row(std::nullopt, "pageLayout.themeColors", "Colors", MenuPath{"Page Layout", "Themes"},
        "{name: theme name | colors: [12 hex]}", kThemeColors, theme_colors, Kind::Edit),
    row(std::nullopt, "pageLayout.themeFonts", "Fonts", MenuPath{"Page Layout", "Themes"}, "{major, minor}",
        kThemeFonts, theme_fonts, Kind::Edit),
    row(std::nullopt, "pageLayout.themeEffects", "Effects", MenuPath{"Page Layout", "Themes"},
        "{name} (chart effects preset; stored with the theme name)", kThemeEffects, no_op, Kind::Edit),
    row(std::nullopt, "pageLayout.background", "Background", MenuPath{"Page Layout", "Page Setup"},
        "{path? | clear?: bool} (sheet background picture)", kBackground, sheet_background, Kind::Edit),
    row(std::nullopt, "home.drawBorder", "Draw Border", MenuPath{"Home", "Font"},
        "{range, edge: top|bottom|left|right|grid, style?, color?}", kDrawBorder, draw_border, Kind::Edit),
    row(std::nullopt, "home.newCellStyle", "New Cell Style\xE2\x80\xA6", MenuPath{"Home", "Styles"},
        "{name, fromCell?: \"A1\" (default: active cell)}", kNewCellStyle, new_cell_style, Kind::Edit),
    row(std::nullopt, "home.addIns", "Add-ins", MenuPath{"Home", "Add-ins"},
        "{} \xE2\x86\x92 Tabryn extends through MCP and scripts instead of add-ins", {}, add_ins, Kind::Quiet,
        command::enabled_always),
    row(std::nullopt, "formulas.recentlyUsed", "Recently Used", MenuPath{"Formulas", "Function Library"},
        "{} \xE2\x86\x92 recently used functions in this workbook", {}, recently_used_functions, Kind::Quiet),
    row(std::nullopt, "formulas.financial", "Financial", MenuPath{"Formulas", "Function Library"}, "{}", {},
        function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.logical", "Logical", MenuPath{"Formulas", "Function Library"}, "{}", {},
        function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.text", "Text", MenuPath{"Formulas", "Function Library"}, "{}", {}, function_category,
        Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.dateTime", "Date & Time", MenuPath{"Formulas", "Function Library"}, "{}", {},
        function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.lookupReference", "Lookup & Reference", MenuPath{"Formulas", "Function Library"}, "{}",
        {}, function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.mathTrig", "Math & Trig", MenuPath{"Formulas", "Function Library"}, "{}", {},
        function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.moreFunctions", "More Functions", MenuPath{"Formulas", "Function Library"},
        "{category?: Statistical|Engineering|Information|Database|Compatibility|Web|Cube}", kMoreFunctions,
        function_category, Kind::Quiet, command::enabled_always),
    row(std::nullopt, "formulas.useInFormula", "Use in Formula", MenuPath{"Formulas", "Defined Names"},
        "{name} (inserts the name into the cell being edited)", kName, use_in_formula, Kind::Edit),
    row(std::nullopt, "formulas.watchWindow", "Watch Window", MenuPath{"Formulas", "Formula Auditing"},
        "{add?: \"Sheet1!B5\", remove?: \"\xE2\x80\xA6\"} \xE2\x86\x92 watched cells with current values", kWatch,
        watch_window, Kind::Quiet),
}};

}  // namespace

// The span views the static array, so it stays valid for the whole program, with rows in catalogue
// order.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::extra
