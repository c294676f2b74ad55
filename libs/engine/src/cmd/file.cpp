// The file commands (new, open, save, close, export, properties, options, the window list): their
// rows of the command table.
#include <array>

#include "cmd/families.h"
#include "cmd/file_commands.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cmd::file {

namespace {

// Placed in the row's params field as the human-readable summary of file.open's arguments;
// kOpenParams below carries the same arguments in checked form.
constexpr std::string_view kOpenSynopsis =
    "{path} | {name, base64}, plus {password} for a password-protected workbook (xlsx, xlsm, xls import, xlsb and "
    "ods data import, csv, tsv, txt, json)";
constexpr std::string_view kOptionsSynopsis =
    "{} \xE2\x86\x92 {calculation: {mode, iterative, maxIterations, maxChange}} for the active workbook (the "
    "interface opens File \xE2\x80\xBA Options; change settings with their own commands, e.g. "
    "formulas.calculationOptions, view.theme, app.language.set)";

// file.new, file.open and file.options use this so they run with no document open; options then
// replies with a null calculation.
constexpr auto kAlways = command::enabled_always;
constexpr auto kWorkbook = command::enabled_needs_workbook;

using K = ParamKind;

// Only the three sample keys known to sample::build succeed; any other key makes new_workbook fail
// with an invalid-params error naming file.new.
constexpr ParamSpec kNewParams[] = {
    {.name = "sample", .kind = K::Text, .note = "\"budget\", \"sales\" or \"grades\""},
};
// When both `base64` and `path` are given, open reads the bytes from `base64`, but `path` still
// sets the source path and, for a non-import, the document's own path.
constexpr ParamSpec kOpenParams[] = {
    {.name = "path", .kind = K::Text, .note = "or `base64`; with neither the front end is asked for a file"},
    {.name = "base64", .kind = K::Text, .note = "the file's bytes; wins over `path`"},
    {.name = "name", .kind = K::Text, .default_text = "Book.xlsx", .note = "with `base64`"},
    {.name = "password", .kind = K::Text, .note = "for a password-protected workbook"},
};
// With no `path` and no document path, save asks the front end through a queued "save" request, or
// fails when no dialogs exist.
constexpr ParamSpec kSaveParams[] = {
    {.name = "path", .kind = K::Text, .default_text = "the document's own path"},
};
// save_as checks for `path` itself before falling through to the shared save code, so it never
// reuses the document's own path.
constexpr ParamSpec kSaveAsParams[] = {
    {.name = "path", .kind = K::Text, .note = "without it the front end is asked for one"},
};
constexpr ParamSpec kSaveBytesParams[] = {
    {.name = "format", .kind = K::Text, .default_text = "xlsx"},
};
// Without `force`, closing a document with changes only queues a "saveChanges" request and replies
// {closed: false, dirty: true}.
constexpr ParamSpec kCloseParams[] = {
    {.name = "force", .kind = K::Bool, .default_text = "false", .note = "close without asking to save changes"},
};
// The exports check their path themselves: both name the one word "file.export" when it is
// missing, not their own ids.
constexpr ParamSpec kExportParams[] = {
    {.name = "path", .kind = K::Text, .note = "the export fails without it; the extension is added when missing"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
// Each key present as a string overwrites its property in one undoable commit; absent keys leave
// the stored value as it is.
constexpr ParamSpec kPropertiesParams[] = {
    {.name = "title", .kind = K::Text},    {.name = "subject", .kind = K::Text},
    {.name = "author", .kind = K::Text},   {.name = "company", .kind = K::Text},
    {.name = "keywords", .kind = K::Text}, {.name = "description", .kind = K::Text},
};
// activate_window reads `index` with no check of its own, so this flag is what guarantees the
// value is present before it runs.
constexpr ParamSpec kActivateParams[] = {
    {.name = "index", .kind = K::Integer, .required = true},
};

// The count must equal the number of rows listed, 11 here; listing fewer would leave
// value-initialised rows at the end. Only file.properties is undoable, and file.saveBytes and
// file.options are not journalled. The two export rows share kExportParams, so both accept
// `sheet`.
constexpr std::array<CommandDef, 11> kCommands{{
    {.shortcut = "Cmd+N",
     .id = "file.new",
     .label = "New Workbook",
     .menu = {"File"},
     .params = "{sample?: \"budget\"|\"sales\"|\"grades\"}",
     .parameters = kNewParams,
     .enabled = kAlways,
     .run = new_workbook,
     .journal = true},
    {.shortcut = "Cmd+O",
     .id = "file.open",
     .label = "Open\xE2\x80\xA6",
     .menu = {"File"},
     .params = kOpenSynopsis,
     .parameters = kOpenParams,
     .enabled = kAlways,
     .run = open,
     .journal = true},
    {.shortcut = "Cmd+S",
     .id = "file.save",
     .label = "Save",
     .menu = {"File"},
     .params = "{path?} (xlsx by default; .csv/.tsv/.json/.html/.pdf by extension)",
     .parameters = kSaveParams,
     .enabled = kWorkbook,
     .run = save,
     .journal = true},
    {.shortcut = "Cmd+Shift+S",
     .id = "file.saveAs",
     .label = "Save As\xE2\x80\xA6",
     .menu = {"File"},
     .params = "{path} (.xlsx, .csv, .tsv, .json, .html, or .pdf: a PDF of the active sheet)",
     .parameters = kSaveAsParams,
     .enabled = kWorkbook,
     .run = save_as,
     .journal = true},
    {.id = "file.saveBytes",
     .label = "Encode Workbook",
     .params = "{format?: xlsx|csv|tsv|json|html} \xE2\x86\x92 {base64}",
     .parameters = kSaveBytesParams,
     .enabled = kWorkbook,
     .run = save_bytes},
    {.shortcut = "Cmd+W",
     .id = "file.close",
     .label = "Close",
     .menu = {"File"},
     .params = "{force?: bool}",
     .parameters = kCloseParams,
     .enabled = kWorkbook,
     .run = close,
     .journal = true},
    {.id = "file.exportCsv",
     .label = "Export as CSV",
     .menu = {"File", "Export"},
     .params = "{path, sheet?}",
     .parameters = kExportParams,
     .enabled = kWorkbook,
     .run = export_csv,
     .journal = true},
    {.id = "file.exportHtml",
     .label = "Save as Web Page",
     .menu = {"File", "Export"},
     .params = "{path}",
     .parameters = kExportParams,
     .enabled = kWorkbook,
     .run = export_html,
     .journal = true},
    {.id = "file.properties",
     .label = "Properties",
     .menu = {"File"},
     .params = "{title?, subject?, author?, company?, keywords?, description?}",
     .parameters = kPropertiesParams,
     .enabled = kWorkbook,
     .run = properties,
     .journal = true,
     .undoable = true},
    {.id = "file.options",
     .label = "Options",
     .menu = {"File"},
     .params = kOptionsSynopsis,
     .enabled = kAlways,
     .run = options},
    {.id = "window.activate",
     .label = "Switch Window",
     .menu = {"Window"},
     .params = "{index}",
     .parameters = kActivateParams,
     .enabled = kWorkbook,
     .run = activate_window,
     .journal = true},
}};

}  // namespace

// The span views a static constant array, so it stays valid for the whole program while the master
// table joins it with the other families.
std::span<const CommandDef> commands() { return kCommands; }

// Requests are appended to engine.ui_requests in call order; this family queues "open", "save",
// "saveChanges" and "options" through it.
void queue_request(Engine& engine, std::string_view name, nlohmann::json params) {
  engine.ui_requests.push_back(UiRequest{std::string(name), std::move(params)});
}

// Wraps the text as a "notice" request with a single `text` field; open uses it to report import
// notes.
void queue_notice(Engine& engine, std::string text) {
  engine.ui_requests.push_back(UiRequest{"notice", nlohmann::json{{"text", std::move(text)}}});
}

}  // namespace tabryn::cmd::file
