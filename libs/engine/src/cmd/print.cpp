// The print and PDF export commands: their rows of the command table.
#include <array>

#include "cmd/families.h"
#include "cmd/page_setup.h"
#include "print/print_job.h"

namespace tabryn::print {

namespace {

// Page Setup lists only the sheet as a typed parameter. Its other keys (orientation, paper,
// margins, breaks and so on) are described only in the synopsis text of its row.
constexpr ParamSpec kPageSetup[] = {{.name = "sheet", .kind = ParamKind::Sheet, .default_text = "the active sheet"}};
// Both file.exportPdf and file.print use this list, so any change here alters both commands. Each
// default_text says what happens when the key is left out; it is not a literal default value.
constexpr ParamSpec kExport[] = {
    {.name = "path", .kind = ParamKind::Text, .default_text = "the PDF comes back as base64"},
    {.name = "sheets", .kind = ParamKind::Text, .default_text = "active", .note = "active or all"},
    {.name = "range", .kind = ParamKind::Range, .default_text = "the print area or used range"},
    {.name = "fitToPage", .kind = ParamKind::Bool, .default_text = "each sheet's own setting"},
};
// Matches kExport except that path is replaced by a 1-based page. Preview answers with page
// descriptions instead of PDF bytes, so it has no output path.
constexpr ParamSpec kPreview[] = {
    {.name = "page", .kind = ParamKind::Integer, .default_text = "every page", .note = "1-based"},
    {.name = "sheets", .kind = ParamKind::Text, .default_text = "active", .note = "active or all"},
    {.name = "range", .kind = ParamKind::Range, .default_text = "the print area or used range"},
    {.name = "fitToPage", .kind = ParamKind::Bool, .default_text = "each sheet's own setting"},
};

// All four rows are enabled only when a workbook is open. Export, print and page setup are
// journalled, but only page setup is undoable. Preview is neither journalled nor undoable, and
// print is the only row with a shortcut. The array size must match the row count: an extra row
// without raising it fails the build.
constexpr std::array<CommandDef, 4> kCommands{{
    {.id = "file.exportPdf",
     .label = "Export as PDF",
     .menu = MenuPath{"File", "Export"},
     .params = "{path?, sheets?: active|all, range?: \"A1:F40\" (active sheet), fitToPage?: bool} \xE2\x86\x92 {pages, "
               "bytes, path} or {pages, bytes, base64} when no path. Honours each sheet's Page Setup.",
     .parameters = kExport,
     .enabled = command::enabled_needs_workbook,
     .run = export_pdf_command,
     .journal = true,
     .undoable = false},
    {.shortcut = "Cmd+P",
     .id = "file.print",
     .label = "Print\xE2\x80\xA6",
     .menu = MenuPath{"File"},
     .params = "{path?, sheets?: active|all, range?, fitToPage?: bool} \xE2\x86\x92 {pages, bytes, base64} \xE2\x80\x94 "
               "the PDF the UI hands to the system print dialog",
     .parameters = kExport,
     .enabled = command::enabled_needs_workbook,
     .run = print_command,
     .journal = true,
     .undoable = false},
    {.id = "file.printPreview",
     .label = "Print Preview",
     .menu = MenuPath{"File"},
     .params = "{page? (1-based), sheets?: active|all, range?, fitToPage?} \xE2\x86\x92 {pages, pageList: [{page, sheet, "
               "range, rows, columns, scale, paper, orientation, width, height}]}",
     .parameters = kPreview,
     .enabled = command::enabled_needs_workbook,
     .run = preview_command,
     .journal = false,
     .undoable = false},
    {.id = "pageLayout.pageSetup",
     .label = "Page Setup\xE2\x80\xA6",
     .menu = MenuPath{"Page Layout", "Page Setup"},
     .params = "{sheet?, orientation?: portrait|landscape, paper?: Letter|Legal|A4|A3|A5|Tabloid|Executive|Ledger|B5, "
               "margins?: {left,right,top,bottom,header,footer} (inches; also accepted as top-level keys), scale?: "
               "10..400, fitWidth?, fitHeight? (pages; 0 = automatic), fitToPage?: bool, centerH?, centerV?, "
               "gridlines?, headings?, header?: \"&L&A&RPage &P of &N\", footer?, printArea?: \"A1:F50\" (\"\" "
               "clears), titleRows?: \"1:2\", titleCols?: \"A:A\", rowBreaks?: [46, 91], colBreaks?: [\"K\"]} \xE2\x86\x92 "
               "the sheet's print settings",
     .parameters = kPageSetup,
     .enabled = command::enabled_needs_workbook,
     .run = page_setup_command,
     .journal = true,
     .undoable = true},
}};

}  // namespace

// Returns a view over the static array, so the rows outlive any caller and cannot be changed
// through it.
std::span<const CommandDef> command_table() { return kCommands; }

}  // namespace tabryn::print
