// The file commands (new, open, save, close, export, properties, options, the window list): their
// rows of the command table.
#include <array>

#include "cmd/families.h"
#include "cmd/file_commands.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cmd::file {

namespace {

constexpr std::string_view kOpenParams =
    "{path} | {name, base64}, plus {password} for a password-protected workbook (xlsx, xlsm, xls import, xlsb and "
    "ods data import, csv, tsv, txt, json)";
constexpr std::string_view kOptionsParams =
    "{} \xE2\x86\x92 {calculation: {mode, iterative, maxIterations, maxChange}} for the active workbook (the "
    "interface opens File \xE2\x80\xBA Options; change settings with their own commands, e.g. "
    "formulas.calculationOptions, view.theme, app.language.set)";

constexpr auto kAlways = command::enabled_always;
constexpr auto kWorkbook = command::enabled_needs_workbook;

// The file run functions need nothing of their rows.
constexpr std::array<CommandDef, 11> kCommands{{
    {.shortcut = "Cmd+N",
     .id = "file.new",
     .label = "New Workbook",
     .menu = {"File"},
     .params = "{sample?: \"budget\"|\"sales\"|\"grades\"}",
     .enabled = kAlways,
     .run = ignoring_row<new_workbook>,
     .journal = true},
    {.shortcut = "Cmd+O",
     .id = "file.open",
     .label = "Open\xE2\x80\xA6",
     .menu = {"File"},
     .params = kOpenParams,
     .enabled = kAlways,
     .run = ignoring_row<open>,
     .journal = true},
    {.shortcut = "Cmd+S",
     .id = "file.save",
     .label = "Save",
     .menu = {"File"},
     .params = "{path?} (xlsx by default; .csv/.tsv/.json/.html/.pdf by extension)",
     .enabled = kWorkbook,
     .run = ignoring_row<save>,
     .journal = true},
    {.shortcut = "Cmd+Shift+S",
     .id = "file.saveAs",
     .label = "Save As\xE2\x80\xA6",
     .menu = {"File"},
     .params = "{path} (.xlsx, .csv, .tsv, .json, .html, or .pdf: a PDF of the active sheet)",
     .enabled = kWorkbook,
     .run = ignoring_row<save_as>,
     .journal = true},
    {.id = "file.saveBytes",
     .label = "Encode Workbook",
     .params = "{format?: xlsx|csv|tsv|json|html} \xE2\x86\x92 {base64}",
     .enabled = kWorkbook,
     .run = ignoring_row<save_bytes>},
    {.shortcut = "Cmd+W",
     .id = "file.close",
     .label = "Close",
     .menu = {"File"},
     .params = "{force?: bool}",
     .enabled = kWorkbook,
     .run = ignoring_row<close>,
     .journal = true},
    {.id = "file.exportCsv",
     .label = "Export as CSV",
     .menu = {"File", "Export"},
     .params = "{path, sheet?}",
     .enabled = kWorkbook,
     .run = ignoring_row<export_csv>,
     .journal = true},
    {.id = "file.exportHtml",
     .label = "Save as Web Page",
     .menu = {"File", "Export"},
     .params = "{path}",
     .enabled = kWorkbook,
     .run = ignoring_row<export_html>,
     .journal = true},
    {.id = "file.properties",
     .label = "Properties",
     .menu = {"File"},
     .params = "{title?, subject?, author?, company?, keywords?, description?}",
     .enabled = kWorkbook,
     .run = ignoring_row<properties>,
     .journal = true,
     .undoable = true},
    {.id = "file.options",
     .label = "Options",
     .menu = {"File"},
     .params = kOptionsParams,
     .enabled = kAlways,
     .run = ignoring_row<options>},
    {.id = "window.activate",
     .label = "Switch Window",
     .menu = {"Window"},
     .params = "{index}",
     .enabled = kWorkbook,
     .run = ignoring_row<activate_window>,
     .journal = true},
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

void queue_request(Engine& engine, std::string_view name, nlohmann::json params) {
  engine.ui_requests.push_back(UiRequest{std::string(name), std::move(params)});
}

void queue_notice(Engine& engine, std::string text) {
  engine.ui_requests.push_back(UiRequest{"notice", nlohmann::json{{"text", std::move(text)}}});
}

}  // namespace tabryn::cmd::file
