// The sheet structure commands (rows, columns, cells, sheets): their rows of the command table, and
// sheet activation.
#include <array>

#include "cmd/families.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::sheet {

namespace {

std::expected<nlohmann::json, CmdError> activate(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  doc->activate_sheet(*index);
  return nlohmann::json{{"sheet", doc->book->sheets[*index]->name}};
}

constexpr ParamSpec kActivateParams[] = {
    {.name = "sheet", .kind = ParamKind::Sheet, .default_text = "the active sheet", .note = "a name or an index"},
};

// In table order; the other rows join in their places when these commands are built.
constexpr std::array<CommandDef, 1> kCommands{{
    {.id = "sheet.activate",
     .label = "Activate Sheet",
     .params = "{sheet: name or index}",
     .parameters = kActivateParams,
     .enabled = command::enabled_needs_workbook,
     .run = activate,
     .journal = true},
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::sheet
