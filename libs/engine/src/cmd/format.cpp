// The formatting commands of the Home tab: their rows of the command table, in table order.
#include <array>

#include "cmd/families.h"
#include "cmd/format_commands.h"

namespace tabryn::cmd::format {

namespace {

using command::enabled_needs_workbook;
using K = ParamKind;

// Menu locations shared by the rows below; the hide commands sit one level deeper under Format.
constexpr MenuPath kFont{"Home", "Font"};
constexpr MenuPath kAlignment{"Home", "Alignment"};
constexpr MenuPath kNumber{"Home", "Number"};
constexpr MenuPath kStyles{"Home", "Styles"};
constexpr MenuPath kCellsFormat{"Home", "Cells", "Format"};
constexpr MenuPath kHideUnhide{"Home", "Cells", "Format", "Hide & Unhide"};

// The range and sheet parameters that lead most parameter lists; it is undefined again after the
// last spec.
#define TABRYN_RANGE_PARAMS                                                          \
  {.name = "range", .kind = K::Range, .default_text = "the selection"},              \
  {.name = "sheet", .kind = K::Sheet, .default_text = "the range's sheet or the active one"}

// Range-only commands, also used by merge_row.
constexpr ParamSpec kRange[] = {TABRYN_RANGE_PARAMS};
// For toggles, an absent `on` flips the active cell's current state.
constexpr ParamSpec kToggle[] = {TABRYN_RANGE_PARAMS,
                                 {.name = "on", .kind = K::Bool, .default_text = "the opposite of the active cell"}};
// Unlike the plain toggles, `on` defaults to whether the active cell differs, and `style` picks
// the underline kind, single by default.
constexpr ParamSpec kUnderline[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "on", .kind = K::Bool, .default_text = "whether the active cell differs"},
    {.name = "style", .kind = K::Text, .default_text = "single",
     .note = "none, single, double, singleAccounting or doubleAccounting"}};
// The font name and size are required, with no default.
constexpr ParamSpec kFontName[] = {TABRYN_RANGE_PARAMS, {.name = "name", .kind = K::Text, .required = true}};
constexpr ParamSpec kFontSize[] = {TABRYN_RANGE_PARAMS, {.name = "size", .kind = K::Number, .required = true}};
// `color` is K::Any because it takes a hex text, "auto" or a theme and tint object; font and fill
// color share this list.
constexpr ParamSpec kColor[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "color", .kind = K::Any, .note = "\"#RRGGBB\", \"auto\" or {theme, tint}"}};
// With every parameter omitted, borders draws a thin bottom border in the automatic color.
constexpr ParamSpec kBorders[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "preset", .kind = K::Text, .default_text = "bottom"},
    {.name = "style", .kind = K::Text, .default_text = "thin"},
    {.name = "color", .kind = K::Any, .default_text = "automatic"}};
// A partial style JSON merged into the range; with no style the command opens the dialog instead.
constexpr ParamSpec kFormatCells[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "style", .kind = K::Any, .note = "partial style JSON; absent opens the dialog"}};
// `angle` is K::Any since it takes a number from -90 to 90 or one of the named directions.
constexpr ParamSpec kOrientation[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "angle", .kind = K::Any, .default_text = "0",
     .note = "-90..90, up, down, counterclockwise, clockwise or vertical"}};
// When both are given, `code` wins over `format`.
constexpr ParamSpec kNumberFormat[] = {
    TABRYN_RANGE_PARAMS,
    {.name = "format", .kind = K::Text, .note = "a preset name or a code"},
    {.name = "code", .kind = K::Text, .note = "wins over `format`"}};
// The accounting symbol defaults to "$", and the cell style name to "Normal".
constexpr ParamSpec kAccounting[] = {TABRYN_RANGE_PARAMS, {.name = "symbol", .kind = K::Text, .default_text = "$"}};
constexpr ParamSpec kCellStyle[] = {TABRYN_RANGE_PARAMS, {.name = "name", .kind = K::Text, .default_text = "Normal"}};
// Row and column commands take no range or sheet; rows and cols are texts such as "2:5" or "B:D"
// and default to the selection.
constexpr ParamSpec kRows[] = {{.name = "rows", .kind = K::Text, .default_text = "the selected rows"}};
constexpr ParamSpec kCols[] = {{.name = "cols", .kind = K::Text, .default_text = "the selected columns"}};
constexpr ParamSpec kRowHeight[] = {{.name = "rows", .kind = K::Text, .default_text = "the selected rows"},
                                    {.name = "height", .kind = K::Number, .required = true}};
// `chars` is used only when `width` is absent.
constexpr ParamSpec kColumnWidth[] = {
    {.name = "cols", .kind = K::Text, .default_text = "the selected columns"},
    {.name = "width", .kind = K::Number, .note = "screen points"},
    {.name = "chars", .kind = K::Number, .note = "characters of the default font, when `width` is absent"}};
// Takes only a required width.
constexpr ParamSpec kDefaultWidth[] = {{.name = "width", .kind = K::Number, .required = true}};

#undef TABRYN_RANGE_PARAMS

// A row of the family: every one needs a workbook, is journalled and is one undo step.
constexpr CommandDef row(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                         MenuPath menu, std::string_view synopsis, std::span<const ParamSpec> parameters, RunFn run) {
  // Every row goes through workbook_row, which gives the shared enablement, journalling and undo
  // behavior named above.
  return workbook_row(shortcut, id, label, menu, synopsis, parameters, run);
}

// The four merge commands share the Alignment menu, range-only parameters and no shortcut.
constexpr CommandDef merge_row(std::string_view id, std::string_view label, RunFn run) {
  return row(std::nullopt, id, label, kAlignment, "{range?}", kRange, run);
}

// Short name for the missing shortcut so the rows stay aligned.
constexpr auto none = std::nullopt;

// The element count, 48, must match the rows listed, so adding or removing a command means
// changing it; entries are in table order, and only home.shrinkToFit gets an empty MenuPath.
constexpr std::array<CommandDef, 48> kCommands{{
    row("Cmd+B", "home.bold", "Bold", kFont, "{range?, on?: bool}", kToggle, bold),
    row("Cmd+I", "home.italic", "Italic", kFont, "{range?, on?}", kToggle, italic),
    row("Cmd+U", "home.underline", "Underline", kFont,
        "{range?, on?, style?: single|double|singleAccounting|doubleAccounting}", kUnderline, underline),
    row(none, "home.doubleUnderline", "Double Underline", kFont, "{range?}", kRange, double_underline),
    row("Cmd+Shift+X", "home.strikethrough", "Strikethrough", kFont, "{range?, on?}", kToggle, strikethrough),
    row(none, "home.superscript", "Superscript", kFont, "{range?, on?}", kToggle, superscript),
    row(none, "home.subscript", "Subscript", kFont, "{range?, on?}", kToggle, subscript),
    row(none, "home.fontName", "Font", kFont, "{range?, name: \"Calibri\"}", kFontName, font_name),
    row(none, "home.fontSize", "Font Size", kFont, "{range?, size: 11}", kFontSize, font_size),
    row("Cmd+Shift+>", "home.increaseFontSize", "Increase Font Size", kFont, "{range?}", kRange, increase_font_size),
    row("Cmd+Shift+<", "home.decreaseFontSize", "Decrease Font Size", kFont, "{range?}", kRange, decrease_font_size),
    row(none, "home.fontColor", "Font Color", kFont,
        "{range?, color: \"#C00000\" | \"auto\" | {theme: 4, tint: -0.25}}", kColor, font_color),
    row(none, "home.fillColor", "Fill Color", kFont, "{range?, color: \"#FFFF00\" | \"none\" | {theme, tint}}", kColor,
        fill_color),
    row(none, "home.borders", "Borders", kFont,
        "{range?, preset: bottom|top|left|right|none|all|outside|thickOutside|thickBottom|doubleBottom|topBottom|"
        "topThickBottom|topDoubleBottom|insideHorizontal|insideVertical|inside|diagonalDown|diagonalUp, style?: "
        "thin|medium|thick|dashed|dotted|double|hair\xE2\x80\xA6, color?}",
        kBorders, borders),
    row("Cmd+1", "home.formatCells", "Format Cells\xE2\x80\xA6", kCellsFormat,
        "{range?, style: {font?, fill?, borders?, align?, numFmt?, protection?}} (partial Style JSON merged in)",
        kFormatCells, format_cells),
    row("Cmd+L", "home.alignLeft", "Align Left", kAlignment, "{range?}", kRange, align_left),
    row("Cmd+E", "home.alignCenter", "Center", kAlignment, "{range?}", kRange, align_center),
    row(none, "home.alignRight", "Align Right", kAlignment, "{range?}", kRange, align_right),
    row(none, "home.justify", "Justify", kAlignment, "{range?}", kRange, justify),
    row(none, "home.alignTop", "Top Align", kAlignment, "{range?}", kRange, align_top),
    row(none, "home.alignMiddle", "Middle Align", kAlignment, "{range?}", kRange, align_middle),
    row(none, "home.alignBottom", "Bottom Align", kAlignment, "{range?}", kRange, align_bottom),
    row(none, "home.wrapText", "Wrap Text", kAlignment, "{range?, on?}", kToggle, wrap_text),
    row(none, "home.shrinkToFit", "Shrink to Fit", MenuPath{}, "{range?, on?}", kToggle, shrink_to_fit),
    row("Ctrl+Alt+Tab", "home.increaseIndent", "Increase Indent", kAlignment, "{range?}", kRange, increase_indent),
    row("Ctrl+Alt+Shift+Tab", "home.decreaseIndent", "Decrease Indent", kAlignment, "{range?}", kRange,
        decrease_indent),
    row(none, "home.orientation", "Orientation", kAlignment,
        "{range?, angle: -90..90 | \"vertical\" | \"counterclockwise\" | \"clockwise\" | \"up\" | \"down\" | 0}",
        kOrientation, orientation),
    merge_row("home.mergeCenter", "Merge & Center", merge_center),
    merge_row("home.mergeAcross", "Merge Across", merge_across),
    merge_row("home.mergeCells", "Merge Cells", merge_cells),
    merge_row("home.unmergeCells", "Unmerge Cells", unmerge_cells),
    row(none, "home.numberFormat", "Number Format", kNumber,
        "{range?, format: \"General\"|\"Number\"|\"Currency\"|\"Accounting\"|\"Short Date\"|\"Long Date\"|\"Time\"|"
        "\"Percentage\"|\"Fraction\"|\"Scientific\"|\"Text\" | code: \"0.00\"}",
        kNumberFormat, number_format),
    row(none, "home.accounting", "Accounting Number Format", kNumber, "{range?, symbol?: \"$\"}", kAccounting,
        accounting),
    row("Ctrl+Shift+%", "home.percent", "Percent Style", kNumber, "{range?}", kRange, percent),
    row(none, "home.comma", "Comma Style", kNumber, "{range?}", kRange, comma),
    row(none, "home.increaseDecimal", "Increase Decimal", kNumber, "{range?}", kRange, increase_decimal),
    row(none, "home.decreaseDecimal", "Decrease Decimal", kNumber, "{range?}", kRange, decrease_decimal),
    row(none, "home.cellStyle", "Cell Styles", kStyles,
        "{range?, name: \"Good\"|\"Bad\"|\"Neutral\"|\"Heading 1\"|\"Title\"|\"Total\"|\"Accent1\"\xE2\x80\xA6|"
        "\"Normal\"}",
        kCellStyle, cell_style),
    row(none, "home.rowHeight", "Row Height\xE2\x80\xA6", kCellsFormat,
        "{rows?: \"2:5\" | \"2:2,4:5\", height: 20 (points on screen)}", kRowHeight, row_height),
    row(none, "home.columnWidth", "Column Width\xE2\x80\xA6", kCellsFormat,
        "{cols?: \"B:D\" | \"B:B,D:F\", width: 64 (points) | chars: 8.43}", kColumnWidth, column_width),
    row(none, "home.autofitRowHeight", "AutoFit Row Height", kCellsFormat, "{rows?}", kRows, autofit_rows),
    row(none, "home.autofitColumnWidth", "AutoFit Column Width", kCellsFormat, "{cols?}", kCols, autofit_columns),
    row(none, "home.defaultWidth", "Default Width\xE2\x80\xA6", kCellsFormat, "{width: 64}", kDefaultWidth,
        default_width),
    row("Cmd+9", "home.hideRows", "Hide Rows", kHideUnhide, "{rows?}", kRows, hide_rows),
    row("Cmd+0", "home.hideColumns", "Hide Columns", kHideUnhide, "{cols?}", kCols, hide_columns),
    row("Cmd+Shift+9", "home.unhideRows", "Unhide Rows", kHideUnhide, "{rows?}", kRows, unhide_rows),
    row("Cmd+Shift+0", "home.unhideColumns", "Unhide Columns", kHideUnhide, "{cols?}", kCols, unhide_columns),
    row(none, "home.lockCell", "Lock Cell", kCellsFormat, "{range?, on?}", kToggle, lock_cell),
}};

}  // namespace

// Exposes the table as a span over the whole static array.
std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::format
