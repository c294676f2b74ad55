// The sheet background picture and the ruler option. A background is an ordinary floating picture
// at A1 marked by its alternative text, so it is saved, moved and drawn like any other picture.
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pruning.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::extra {

RunResult sheet_background(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  if (params.is_object() && params.value("clear", nlohmann::json()) == nlohmann::json(true)) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    const size_t index = doc->book->active_sheet;
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(index);
      if (!s) return std::unexpected(std::move(s.error()));
      pictures::remove_background((*s)->images);
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json(nullptr);
  }
  // Inserting goes through the picture command, so the picture is read, checked and placed exactly as
  // an inserted picture is; only where it lands and its mark are fixed here.
  nlohmann::json copy = params.is_object() ? params : nlohmann::json::object();
  copy["alt"] = pictures::kBackgroundAlt;
  copy["at"] = "A1";
  return engine.run_command("insert.picture", std::move(copy));
}

RunResult toggle_ruler(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const bool on = params::get_bool(params, "on").value_or(engine.hide_ruler);
  engine.hide_ruler = !on;
  return nlohmann::json{{"on", on}};
}

}  // namespace tabryn::cmd::extra
