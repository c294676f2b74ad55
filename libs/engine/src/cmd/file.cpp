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

constexpr std::array<CommandDef, 11> kCommands{{
    {"Cmd+N", "file.new", "New Workbook", {"File"}, "{sample?: \"budget\"|\"sales\"|\"grades\"}", kAlways,
     new_workbook, true, false},
    {"Cmd+O", "file.open", "Open\xE2\x80\xA6", {"File"}, kOpenParams, kAlways, open, true, false},
    {"Cmd+S", "file.save", "Save", {"File"}, "{path?} (xlsx by default; .csv/.tsv/.json/.html/.pdf by extension)",
     kWorkbook, save, true, false},
    {"Cmd+Shift+S", "file.saveAs", "Save As\xE2\x80\xA6", {"File"},
     "{path} (.xlsx, .csv, .tsv, .json, .html, or .pdf: a PDF of the active sheet)", kWorkbook, save_as, true, false},
    {std::nullopt, "file.saveBytes", "Encode Workbook", {}, "{format?: xlsx|csv|tsv|json|html} \xE2\x86\x92 {base64}",
     kWorkbook, save_bytes, false, false},
    {"Cmd+W", "file.close", "Close", {"File"}, "{force?: bool}", kWorkbook, close, true, false},
    {std::nullopt, "file.exportCsv", "Export as CSV", {"File", "Export"}, "{path, sheet?}", kWorkbook, export_csv,
     true, false},
    {std::nullopt, "file.exportHtml", "Save as Web Page", {"File", "Export"}, "{path}", kWorkbook, export_html, true,
     false},
    {std::nullopt, "file.properties", "Properties", {"File"},
     "{title?, subject?, author?, company?, keywords?, description?}", kWorkbook, properties, true, true},
    {std::nullopt, "file.options", "Options", {"File"}, kOptionsParams, kAlways, options, false, false},
    {std::nullopt, "window.activate", "Switch Window", {"Window"}, "{index}", kWorkbook, activate_window, true,
     false},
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
