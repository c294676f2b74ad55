// The print and PDF export commands: their rows of the command table.
#include <array>

#include "cmd/families.h"
#include "cmd/page_setup.h"

namespace tabryn::print {

namespace {

constexpr ParamSpec kPageSetup[] = {{.name = "sheet", .kind = ParamKind::Sheet, .default_text = "the active sheet"}};

constexpr std::array<CommandDef, 1> kCommands{{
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

std::span<const CommandDef> command_table() { return kCommands; }

}  // namespace tabryn::print
