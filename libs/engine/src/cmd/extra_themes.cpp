// Page Layout theme shortcuts and two Home commands: theme colours and fonts through the theme
// command, a border drawn by edge through the borders command, and a cell's style kept as a named
// cell style.
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::extra {

namespace {

// Non-object params become an empty object, so callers can add keys to the result without a type
// error.
nlohmann::json as_object(const nlohmann::json& p) { return p.is_object() ? p : nlohmann::json::object(); }

// Only the low 24 bits are kept and printed as six upper-case hex digits. For example, 0x1F4E79
// gives "#1F4E79" and 0xFF00FF00 gives "#00FF00".
std::string color_text(uint32_t rgb) { return fmt::format("#{:06X}", rgb & 0xFFFFFFu); }

// The border preset an edge draws; anything unknown draws every border.
std::string_view preset_of(const nlohmann::json& p) {
  const std::optional<std::string> edge = params::get_str(p, "edge");
  if (!edge) return "all";
  if (*edge == "top" || *edge == "bottom" || *edge == "left" || *edge == "right") {
    // A string literal is returned rather than *edge, because a view into the local optional would
    // dangle once the function returns.
    return *edge == "top" ? "top" : *edge == "bottom" ? "bottom" : *edge == "left" ? "left" : "right";
  }
  // "outline" maps to the "outside" preset.
  if (*edge == "outline") return "outside";
  return "all";
}

}  // namespace

// Only a missing `name` is filled in, with the current theme's name. Every other key passes
// through to pageLayout.theme untouched.
RunResult theme_colors(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json inner = as_object(p);
  if (!inner.contains("name")) inner["name"] = doc->book->theme.name;
  return engine.run_command("pageLayout.theme", std::move(inner));
}

// A full theme payload is rebuilt from the current name and colours, each colour as "#RRGGBB".
// Only `major` and `minor` come from the params, and each becomes null when absent.
RunResult theme_fonts(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Theme& theme = doc->book->theme;
  nlohmann::json colors = nlohmann::json::array();
  for (uint32_t c : theme.colors) colors.push_back(color_text(c));
  const nlohmann::json* major = params::get(p, "major");
  const nlohmann::json* minor = params::get(p, "minor");
  return engine.run_command("pageLayout.theme", nlohmann::json{{"name", theme.name},
                                                               {"colors", std::move(colors)},
                                                               {"majorFont", major ? *major : nlohmann::json(nullptr)},
                                                               {"minorFont", minor ? *minor : nlohmann::json(nullptr)}});
}

RunResult draw_border(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  nlohmann::json inner = as_object(p);
  // The computed preset overwrites any `preset` the caller passed.
  inner["preset"] = std::string(preset_of(inner));
  return engine.run_command("home.borders", std::move(inner));
}

RunResult new_cell_style(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const std::optional<std::string> name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // `fromCell` is optional. A value that is present but cannot be resolved fails the command, and
  // an absent one falls back to the active cell.
  auto cell = params::resolve_cell_on_active_sheet(engine, p, "fromCell");
  if (!cell) return std::unexpected(std::move(cell.error()));
  const CellRef at = cell->value_or(doc->selection.active);
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(book.active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  const uint32_t index = sheet->effective_style(at.row, at.col);
  // A style index outside the workbook's style table yields a default Style.
  Style style = index < book.styles.styles.size() ? book.styles.style(index) : Style{};
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // Any cell style with the same name, ignoring ASCII case, is removed before the new one is
    // appended. The names therefore stay unique, and a redefined style moves to the end of the
    // list.
    std::erase_if(tx.book.cell_styles, [&](const auto& entry) { return core::ascii_iequals(entry.first, *name); });
    tx.book.cell_styles.emplace_back(*name, std::move(style));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"name", *name}};
}

}  // namespace tabryn::cmd::extra
