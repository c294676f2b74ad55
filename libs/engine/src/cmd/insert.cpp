// The insert commands (tables, charts, pictures, shapes, notes, links, rules): their rows of the
// command table. The run functions live in the insert_*.cpp files beside this one.
#include <array>

#include "cmd/families.h"
#include "cmd/insert_commands.h"

namespace tabryn::cmd::insert {

namespace {

using K = ParamKind;

// Each MenuPath gives a row its ribbon tab, then its group, then any deeper level. Several rows
// share one path; for example, all six table style options sit under kStyleOptionsMenu. Rows that
// pass `{}` in its place have no menu path.
constexpr MenuPath kTablesMenu{"Insert", "Tables"};
constexpr MenuPath kHomeStylesMenu{"Home", "Styles"};
// This group holds the six on/off rows, from table.totalRow to table.lastColumn, and all of them
// use kTableOption.
constexpr MenuPath kStyleOptionsMenu{"Table", "Table Style Options"};
constexpr MenuPath kTableStylesMenu{"Table", "Table Styles"};
constexpr MenuPath kPropertiesMenu{"Table", "Properties"};
constexpr MenuPath kToolsMenu{"Table", "Tools"};
constexpr MenuPath kChartsMenu{"Insert", "Charts"};
// This path has a single level, so chart.set sits directly on the Chart Design tab, while
// chart.switchRowColumn goes one level deeper into its Data group.
constexpr MenuPath kChartDesignMenu{"Chart Design"};
constexpr MenuPath kChartDataMenu{"Chart Design", "Data"};
constexpr MenuPath kSparklinesMenu{"Insert", "Sparklines"};
constexpr MenuPath kIllustrationsMenu{"Insert", "Illustrations"};
constexpr MenuPath kTextMenu{"Insert", "Text"};
// This path has three levels, so Clear Rules and Manage Rules sit in a submenu under Home >
// Styles, while home.conditionalFormat uses kHomeStylesMenu itself.
constexpr MenuPath kRulesMenu{"Home", "Styles", "Conditional Formatting"};
constexpr MenuPath kLinksMenu{"Insert", "Links"};
constexpr MenuPath kNotesMenu{"Review", "Notes"};
constexpr MenuPath kCommentsMenu{"Review", "Comments"};
constexpr MenuPath kSymbolsMenu{"Insert", "Symbols"};

// The strings from here down to kManageRulesParams are one-line summaries of each command's JSON
// keys. A trailing `?` marks an optional key, `a|b` lists the accepted words, a quoted value is an
// example, and some add a sentence after the braces. The ParamSpec arrays below are separate
// constants, so a change to a command's keys has to be made in both places.
constexpr std::string_view kInsertTableParams =
    "{range?, header?: true, style?: \"TableStyleMedium2\", name?}";
// Unlike kInsertTableParams, `style` has no `?` here. Even so, home.formatAsTable shares
// kInsertTable and insert_table with insert.table.
constexpr std::string_view kFormatAsTableParams = "{range?, style: \"TableStyleMedium2\", header?}";
// Here `on` is shown as a bool; kTableOption states that an absent `on` toggles the option
// instead.
constexpr std::string_view kTotalRowParams = "{table?, on?: bool}";
constexpr std::string_view kOptionParams = "{table?, on?}";
constexpr std::string_view kStyleParams = "{table?, style}";
constexpr std::string_view kRenameParams = "{table?, name}";
constexpr std::string_view kConvertParams = "{table?}";
// `column` names a table column by its header text, with "Sales" as the example; kTotalFunction
// makes it the one required key.
constexpr std::string_view kTotalFunctionParams =
    "{table?, column: \"Sales\", function: sum|average|count|countNums|max|min|stdDev|var|none}";
constexpr std::string_view kInsertChartParams =
    "{range?, type?: column|bar|line|pie|doughnut|area|scatter|bubble|radar|combo|histogram|waterfall|funnel|"
    "treemap|sunburst|boxWhisker|stock, subtype?: clustered|stacked|stacked100|markers, title?, at?: \"H2\", "
    "width?, height?}";
// This summary belongs to a row that shares kInsertChart and insert.chart's key set; the text in
// parentheses is user-facing wording, not parsed.
constexpr std::string_view kRecommendedChartsParams =
    "{range?, type?, subtype?} (no type: the first of insert.chartRecommendations; the ribbon button opens the "
    "dialog)";
// This is the only summary that describes a result as well as inputs: a list of {type, subtype,
// label} entries, ordered best first.
constexpr std::string_view kChartRecommendationsParams =
    "{range?} \xE2\x86\x92 [{type, subtype, label}] chart types that suit the data's shape, best first";
// The limits for these keys are kept in kChartSet's notes: style runs from 1 to 16, and width and
// height from 20 to 10,000.
constexpr std::string_view kChartSetParams =
    "{chart?: id, type?, title?, legend?: none|bottom|top|left|right, dataLabels?, gridlines?, style?, xTitle?, "
    "yTitle?, at?, width?, height?, dx?, dy?}";
constexpr std::string_view kChartParams = "{chart?}";
constexpr std::string_view kSparklineParams =
    "{range: \"B2:M2\", location: \"N2\", type?: line|column|winLoss, markers?}";
// `path` and `base64` are alternatives; per kInsertPicture, `base64` is used when both are given.
constexpr std::string_view kInsertPictureParams =
    "{path? | base64?: \"...\", mime?, at?: \"B2\", width?, height?, alt?, mode?: moveOnly|moveAndSize|absolute, "
    "placement?: cell|overCells}";
constexpr std::string_view kInsertShapeParams =
    "{kind: rectangle|roundedRectangle|ellipse|triangle|line|arrow|textBox, at?, width?, height?, text?, fill?, "
    "line?}";
// The name list ends with an ellipsis, so it is not the full set of accepted names.
constexpr std::string_view kInsertIconsParams =
    "{name: chart|table|sum|filter|lock|comment|picture|book|folder|search|calc|check|\xE2\x80\xA6 , at?, size?: 48, "
    "color?: hex}";
constexpr std::string_view kTextBoxParams = "{at?, width?, height?, text?}";
constexpr std::string_view kSetTextParams = "{id: textBox id, text: string}";
// `kind` picks one of three object families and `id` picks the object within it; kObjectDelete
// defaults `kind` to shape.
constexpr std::string_view kObjectDeleteParams = "{kind: chart|image|shape, id}";
constexpr std::string_view kObjectMoveParams =
    "{kind: chart|image|shape, id, at?: \"C3\", dx?, dy?, width?, height?}";
constexpr std::string_view kAnchorModeParams = "{kind: chart|image|shape, id, mode: moveAndSize|moveOnly|absolute}";
// The four quoted forms are a web link, another workbook file, a cell on another sheet and a mail
// address. validate_link_target and link_is_external are what tell these apart.
constexpr std::string_view kInsertLinkParams =
    "{cell?, target: \"https://\xE2\x80\xA6\" | \"Book.xlsx\" | \"Sheet2!A1\" | \"mailto:\xE2\x80\xA6\", text?, "
    "tooltip?, remove?: bool}";
// The opening rule stated after the braces is the one validate_link_target enforces each time
// open_link runs.
constexpr std::string_view kOpenLinkParams =
    "{url?: \"https://\xE2\x80\xA6\" | \"mailto:\xE2\x80\xA6\" | \"Sheet2!A1\", cell?} (default: the cell's link); "
    "only http, https and mailto are opened, any other scheme is an error; the UI asks before opening";
// This summary is shared by review.newNote, review.newComment and review.replyComment.
constexpr std::string_view kAnnotationParams = "{cell?, text, author?}";
constexpr std::string_view kResolveParams = "{cell?, resolved?: true}";
constexpr std::string_view kCellParams = "{cell?}";
// The note in parentheses matches insert_symbol, which appends `char` to the active cell's edit
// text and re-enters the result.
constexpr std::string_view kSymbolParams =
    "{char: \"\xE2\x82\xAC\"} (inserted at the end of the active cell's text)";
// `rule` is a nested object whose `type` word decides which of the remaining keys apply. Its
// `style` is either an explicit font/fill object or a preset name.
constexpr std::string_view kConditionalFormatParams =
    "{range?, rule: {type: cellIs|expression|containsText|beginsWith|endsWith|blanks|noBlanks|errors|noErrors|"
    "duplicate|unique|top10|aboveAverage|timePeriod|colorScale|dataBar|iconSet, operator?, value?, value2?, "
    "formula?, text?, rank?, bottom?, percent?, below?, period?, colors?: [..], color?, set?, style?: "
    "{font..fill..}|preset: lightRedFill|redText|yellowFill|greenFill|redBorder|lightRedFillDarkRedText\xE2\x80\xA6}}";
// This takes either a range or `sheet: true`; kClearRules lists the other meanings `sheet` can
// carry.
constexpr std::string_view kClearRulesParams = "{range?|sheet: true}";
// Each of the three actions takes a rule's index in the sheet's rule list.
constexpr std::string_view kManageRulesParams = "{delete?: index, moveUp?: index, moveDown?: index}";

// Each ParamSpec array lists the keys one command accepts. Its ParamKind says how the value is
// read: Range, Sheet, Cell, Bool, Text, Number, Integer or Any. `default_text` only describes the
// default in words; the run function supplies the real value, as resolve_comment does for
// `resolved`. This array is shared by insert.table and home.formatAsTable, and `sheet` appears
// here though neither summary string lists it.
constexpr ParamSpec kInsertTable[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection, else the current region"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "header", .kind = K::Bool, .default_text = "a first row of texts"},
    {.name = "style", .kind = K::Text, .default_text = "TableStyleMedium2"},
    {.name = "name", .kind = K::Text, .default_text = "Table1, Table2, ..."},
};
// This array is shared by the six style-option rows (totalRow, bandedRows, bandedColumns,
// headerRow, firstColumn, lastColumn), each of which toggles when `on` is absent.
constexpr ParamSpec kTableOption[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "on", .kind = K::Bool, .default_text = "toggle"},
};
constexpr ParamSpec kTableStyle[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "style", .kind = K::Text, .default_text = "TableStyleMedium2"},
};
// `name` is the only required key and has no default text, since a rename needs an explicit new
// name.
constexpr ParamSpec kTableRename[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "name", .kind = K::Text, .required = true},
};
// This array is used only by table.convertToRange.
constexpr ParamSpec kTableOnly[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
};
// `column` must be given, while `function` falls back to sum.
constexpr ParamSpec kTotalFunction[] = {
    {.name = "table", .kind = K::Text, .default_text = "the table at the active cell"},
    {.name = "column", .kind = K::Text, .required = true},
    {.name = "function", .kind = K::Text, .default_text = "sum"},
};
// This array is shared by insert.chart and insert.recommendedCharts. The default size of 480 by
// 288 is a 5:3 box, because 480 / 288 reduces to 5 / 3. `mode` appears here but in neither chart
// summary string.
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
// Only `range` and `sheet` are accepted, because the recommendations depend on the data alone.
constexpr ParamSpec kChartRecommendations[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection, else the current region"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
// `chart` is an integer id and falls back to the most recent chart on the active sheet. `title`,
// `xTitle` and `yTitle` are Any so that a non-text value can remove a title, as the note on
// `title` states.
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
// This array is shared by chart.switchRowColumn and chart.delete.
constexpr ParamSpec kChartOnly[] = {
    {.name = "chart", .kind = K::Integer, .default_text = "the last chart added to the active sheet"},
};
// `range` is Text rather than Range, so per its note the string is stored as written instead of
// being resolved. `location` is a Cell, which gives the one cell that shows the sparkline.
constexpr ParamSpec kSparkline[] = {
    {.name = "range", .kind = K::Text, .note = "required; stored as given"},
    {.name = "location", .kind = K::Cell, .note = "required"},
    {.name = "type", .kind = K::Text, .default_text = "line"},
    {.name = "markers", .kind = K::Bool, .default_text = "false"},
};
// With no `width`, a picture keeps its pixel width up to 640, and its height is scaled by the same
// factor. For example, a 1280×720 picture gets width 640 and height 360. Pictures default to
// moveOnly, while shapes, icons and text boxes default to moveAndSize.
constexpr ParamSpec kInsertPicture[] = {
    {.name = "path", .kind = K::Text, .note = "a regular file"},
    {.name = "base64", .kind = K::Text, .note = "wins over `path`; a data URL header is allowed"},
    {.name = "mime", .kind = K::Text, .default_text = "from the picture's signature"},
    {.name = "at", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "width", .kind = K::Number, .default_text = "the pixel width, at most 640"},
    {.name = "height", .kind = K::Number, .default_text = "the pixel height, scaled with the width"},
    {.name = "alt", .kind = K::Text},
    {.name = "mode", .kind = K::Text, .default_text = "moveOnly"},
    {.name = "placement", .kind = K::Text, .default_text = "overCells"},
};
// A line defaults to height 0, which is why kObjectMove allows a height of 0 while a width must be
// at least 1.
constexpr ParamSpec kInsertShape[] = {
    {.name = "kind", .kind = K::Text, .default_text = "rectangle"},
    {.name = "at", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "width", .kind = K::Number, .default_text = "144"},
    {.name = "height", .kind = K::Number, .default_text = "96 (0 for a line)"},
    {.name = "text", .kind = K::Text},
    {.name = "fill", .kind = K::Any, .note = "\"#RRGGBB\", \"auto\", \"none\" or {theme, tint}"},
    {.name = "line", .kind = K::Any, .note = "\"#RRGGBB\", \"auto\", \"none\" or {theme, tint}"},
    {.name = "mode", .kind = K::Text, .default_text = "moveAndSize"},
};
// An icon takes a single `size` instead of a width and a height.
constexpr ParamSpec kInsertIcons[] = {
    {.name = "name", .kind = K::Text, .default_text = "check"},
    {.name = "at", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "size", .kind = K::Number, .default_text = "48", .note = "8 to 1,000"},
    {.name = "color", .kind = K::Any},
    {.name = "mode", .kind = K::Text, .default_text = "moveAndSize"},
};
// Text boxes use the same 144 by 96 geometry defaults as kInsertShape, but `fill` and `line`
// default to explicit colours, and there is no `kind` key.
constexpr ParamSpec kTextBox[] = {
    {.name = "at", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "width", .kind = K::Number, .default_text = "144"},
    {.name = "height", .kind = K::Number, .default_text = "96"},
    {.name = "text", .kind = K::Text},
    {.name = "fill", .kind = K::Any, .default_text = "#FFFFFF"},
    {.name = "line", .kind = K::Any, .default_text = "#808080"},
    {.name = "mode", .kind = K::Text, .default_text = "moveAndSize"},
};
// Used by shape.setText, where `id` names a text box made by insert.textBox.
constexpr ParamSpec kSetText[] = {
    {.name = "id", .kind = K::Integer, .note = "the text box's id"},
    {.name = "text", .kind = K::Text},
};
constexpr ParamSpec kObjectDelete[] = {
    {.name = "kind", .kind = K::Text, .default_text = "shape"},
    {.name = "id", .kind = K::Integer, .required = true},
};
// `at` places the object at a cell, while `dx` and `dy` shift it from where it is. The height
// limit starts at 0 so that a line can keep its zero height.
constexpr ParamSpec kObjectMove[] = {
    {.name = "kind", .kind = K::Text, .note = "chart, image, shape or slicer"},
    {.name = "id", .kind = K::Integer, .required = true},
    {.name = "at", .kind = K::Cell},
    {.name = "dx", .kind = K::Number},
    {.name = "dy", .kind = K::Number},
    {.name = "width", .kind = K::Number, .note = "1 to 10,000"},
    {.name = "height", .kind = K::Number, .note = "0 to 10,000"},
};
// Per the note, `mode` may also arrive under the key `anchorMode`.
constexpr ParamSpec kAnchorMode[] = {
    {.name = "kind", .kind = K::Text, .note = "chart, image or shape"},
    {.name = "id", .kind = K::Integer, .required = true},
    {.name = "mode", .kind = K::Text, .note = "or `anchorMode`"},
};
// When `target` is absent, insert_link sends an "insertLink" UI request and changes nothing.
// `remove: true` is checked first and erases the cell's link before `target` is looked at.
constexpr ParamSpec kInsertLink[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "target", .kind = K::Text, .note = "absent: the front end asks for the link"},
    {.name = "text", .kind = K::Text, .default_text = "the cell's value, else the target"},
    {.name = "tooltip", .kind = K::Text},
    {.name = "remove", .kind = K::Bool, .default_text = "false"},
};
// open_link reads `url` first, then `target`, then the link stored on the given sheet and cell.
// `sheet` and `cell` matter only in that last case.
constexpr ParamSpec kOpenLink[] = {
    {.name = "url", .kind = K::Text, .default_text = "the link of the cell"},
    {.name = "target", .kind = K::Text},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
};
// In new_annotation and reply_comment, `author` falls back to engine.prefs.user_name and `text`
// falls back to an empty string.
constexpr ParamSpec kAnnotation[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "text", .kind = K::Text, .default_text = "empty"},
    {.name = "author", .kind = K::Text, .default_text = "the userName preference"},
};
// Passing `resolved: false` reopens a thread; resolve_comment defaults the value to true.
constexpr ParamSpec kResolve[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
    {.name = "resolved", .kind = K::Bool, .default_text = "true"},
};
// `cell` is declared as a Range here, so it can cover several cells. The row pairs this array with
// the kCellParams summary.
constexpr ParamSpec kDeleteComment[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "range", .kind = K::Range, .default_text = "`cell`, else the selection"},
    {.name = "cell", .kind = K::Range},
};
// This array is used only by review.showNote.
constexpr ParamSpec kCellOnly[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell"},
};
// With `char` left empty, insert_symbol writes the cell's existing text back unchanged.
constexpr ParamSpec kSymbol[] = {
    {.name = "char", .kind = K::Text, .default_text = "empty"},
};
// When `rule` is absent, per the note, the front end opens its own rule editor instead.
constexpr ParamSpec kConditionalFormat[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "rule", .kind = K::Any, .note = "absent: the front end opens its rule editor"},
};
// `sheet` is Any because it holds either `true` or a sheet name or index.
constexpr ParamSpec kClearRules[] = {
    {.name = "range", .kind = K::Range, .default_text = "the selection"},
    {.name = "sheet", .kind = K::Any, .note = "true clears the whole sheet; a name or index picks the sheet"},
};
// Each integer is a rule's position, and each of the three keys names one rule to delete or move.
constexpr ParamSpec kManageRules[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "delete", .kind = K::Integer},
    {.name = "moveUp", .kind = K::Integer},
    {.name = "moveDown", .kind = K::Integer},
};

// The row count is part of the type, so adding a row means raising the 39. std::array accepts
// fewer initializers and fills the rest with default CommandDef values, whereas too many fail to
// compile. Most rows go through workbook_row with shortcut, id, label, menu, summary, spec and run
// function in that order; std::nullopt means no shortcut and `{}` means no menu.
// insert.chartRecommendations is written field by field, with no shortcut or menu and its enabled
// check set explicitly.
constexpr std::array<CommandDef, 39> kCommands{{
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
    workbook_row(std::nullopt, "insert.sparkline", "Sparklines", kSparklinesMenu, kSparklineParams, kSparkline,
                 insert_sparkline),
    workbook_row(std::nullopt, "insert.picture", "Picture", kIllustrationsMenu, kInsertPictureParams, kInsertPicture,
                 insert_picture),
    workbook_row(std::nullopt, "insert.shape", "Shapes", kIllustrationsMenu, kInsertShapeParams, kInsertShape,
                 insert_shape),
    workbook_row(std::nullopt, "insert.icons", "Icons", kIllustrationsMenu, kInsertIconsParams, kInsertIcons,
                 insert_icon),
    workbook_row(std::nullopt, "insert.textBox", "Text Box", kTextMenu, kTextBoxParams, kTextBox, insert_text_box),
    workbook_row(std::nullopt, "shape.setText", "Edit Text Box", {}, kSetTextParams, kSetText, set_shape_text),
    workbook_row(std::nullopt, "object.delete", "Delete Object", {}, kObjectDeleteParams, kObjectDelete,
                 delete_object),
    workbook_row(std::nullopt, "object.move", "Move Object", {}, kObjectMoveParams, kObjectMove, move_object),
    workbook_row(std::nullopt, "object.setAnchorMode", "Object Properties", {}, kAnchorModeParams, kAnchorMode,
                 set_object_anchor_mode),
    workbook_row("Cmd+K", "insert.link", "Link", kLinksMenu, kInsertLinkParams, kInsertLink, insert_link),
    workbook_row(std::nullopt, "link.open", "Open Hyperlink", {}, kOpenLinkParams, kOpenLink, open_link),
    workbook_row("Shift+F2", "review.newNote", "New Note", kNotesMenu, kAnnotationParams, kAnnotation, new_note),
    workbook_row("Cmd+Shift+F2", "review.newComment", "New Comment", kCommentsMenu, kAnnotationParams, kAnnotation,
                 new_comment),
    workbook_row(std::nullopt, "review.replyComment", "Reply", {}, kAnnotationParams, kAnnotation, reply_comment),
    workbook_row(std::nullopt, "review.resolveComment", "Resolve Thread", {}, kResolveParams, kResolve,
                 resolve_comment),
    workbook_row(std::nullopt, "review.deleteComment", "Delete Comment", kCommentsMenu, kCellParams, kDeleteComment,
                 delete_comment),
    workbook_row(std::nullopt, "review.showNote", "Show/Hide Note", kNotesMenu, kCellParams, kCellOnly, show_note),
    workbook_row(std::nullopt, "insert.symbol", "Symbol", kSymbolsMenu, kSymbolParams, kSymbol, insert_symbol),
    workbook_row(std::nullopt, "home.conditionalFormat", "Conditional Formatting", kHomeStylesMenu,
                 kConditionalFormatParams, kConditionalFormat, conditional_format),
    workbook_row(std::nullopt, "home.clearRules", "Clear Rules", kRulesMenu, kClearRulesParams, kClearRules,
                 clear_rules),
    workbook_row(std::nullopt, "home.manageRules", "Manage Rules\xE2\x80\xA6", kRulesMenu, kManageRulesParams,
                 kManageRules, manage_rules),
}};

}  // namespace

// Returns a view over the static table, so the span stays valid for the whole program and the rows
// are not copied.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::insert
