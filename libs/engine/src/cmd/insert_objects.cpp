// Objects over and inside the cells that are not charts or tables: sparklines, and the moves,
// anchor modes and deletion shared by charts, pictures, shapes and slicers.
#include <algorithm>

#include "cmd/insert_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::insert {

namespace {

// The theme accent the sparklines of this command are drawn in.
constexpr uint8_t kSparklineTheme = 4;
// The limits move_object clamps width and height to; a height may shrink to 0, but a width never
// goes below 1.
constexpr double kMinObjectWidth = 1.0;
constexpr double kMinObjectHeight = 0.0;
constexpr double kMaxObjectSide = 10'000.0;

// The anchor of the first object of `kind` with `id`, or null.
Anchor* find_anchor(Sheet& s, std::string_view kind, uint32_t id) {
  // A linear search that returns the first object with the id. An unknown kind gives null, which
  // callers report as "no such object".
  auto first = [&](auto& list) -> Anchor* {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.id == id; });
    return it == list.end() ? nullptr : &it->anchor;
  };
  if (kind == "chart") return first(s.charts);
  if (kind == "image") return first(s.images);
  if (kind == "shape") return first(s.shapes);
  if (kind == "slicer") return first(s.slicers);
  return nullptr;
}

// A missing `id`, or one that get_u32 doesn't accept, is reported under the command's own id.
std::expected<uint32_t, CmdError> object_id(const CommandDef& def, const nlohmann::json& p) {
  if (auto id = params::get_u32(p, "id")) return *id;
  return std::unexpected(CmdError::invalid_params(def.id, "missing `id`"));
}

// The reply word for each mode, matching the words of the `mode` parameter. MoveAndSize and any
// value outside the enum give "moveAndSize".
std::string_view mode_word(AnchorMode m) {
  switch (m) {
    case AnchorMode::MoveOnly:
      return "moveOnly";
    case AnchorMode::Absolute:
      return "absolute";
    case AnchorMode::MoveAndSize:
      break;
  }
  return "moveAndSize";
}

}  // namespace

// Keeps one sparkline per cell by removing any existing one at `location` before appending the new
// one. `source` is stored as the text given and is not resolved here.
Reply add_sparkline(EditTx& tx, size_t sheet, CellRef location, const std::string& source, SparklineKind kind,
                    bool markers) {
  auto s = tx.sheet_mut(sheet);
  if (!s) return std::unexpected(std::move(s.error()));
  std::erase_if((*s)->sparklines, [&](const Sparkline& sp) { return sp.cell == location; });
  (*s)->sparklines.push_back(
      {.cell = location, .source = source, .kind = kind, .color = Color::from_theme(kSparklineTheme, 0),
       .markers = markers});
  return nullptr;
}

// `range` is taken as raw text. resolve_cell fails on a malformed `location` and gives an empty
// optional when it is absent, and both cases are refused. `type` "column" and "winLoss" choose
// those kinds; any other word, or none, gives a line.
Reply insert_sparkline(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const auto source = params::get_str(params, "range");
  if (!source) return std::unexpected(CmdError::invalid_params("insert.sparkline", "missing `range`"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  auto location = params::resolve_cell(engine, params, "location", sheet);
  if (!location) return std::unexpected(std::move(location.error()));
  if (!*location) return std::unexpected(CmdError::invalid_params("insert.sparkline", "missing `location`"));
  const std::string type = params::get_str(params, "type").value_or("");
  const SparklineKind kind =
      type == "column" ? SparklineKind::Column : type == "winLoss" ? SparklineKind::WinLoss : SparklineKind::Line;
  const bool markers = params::get_bool(params, "markers").value_or(false);
  return engine.commit(
      [&](EditTx& tx) { return add_sparkline(tx, sheet, **location, *source, kind, markers); });
}

// The parameters are read before the commit, and only the members present change the anchor. An
// absent `kind` matches no list, so the call fails with "no such object". dx and dy are not
// bounded.
Reply move_object(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto id = object_id(def, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string kind = params::get_str(params, "kind").value_or("");
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  auto at = params::resolve_cell(engine, params, "at", sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  const auto dx = params::get_number(params, "dx");
  const auto dy = params::get_number(params, "dy");
  const auto width = params::get_number(params, "width");
  const auto height = params::get_number(params, "height");
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    Anchor* a = find_anchor(**s, kind, *id);
    if (!a) return std::unexpected(CmdError::invalid_params(def.id, "no such object"));
    if (*at) a->cell = **at;
    if (dx) a->dx = static_cast<float>(*dx);
    if (dy) a->dy = static_cast<float>(*dy);
    // NaN compares false both ways, so it lands on the lower bound rather than slipping through.
    auto clamp = [](double v, double lo) { return static_cast<float>(v >= lo ? std::min(v, kMaxObjectSide) : lo); };
    // For example, a width of 0.3 becomes 1, a width of 25,000 becomes 10,000, and a height of −5
    // becomes 0.
    if (width) a->width = clamp(*width, kMinObjectWidth);
    if (height) a->height = clamp(*height, kMinObjectHeight);
    return nullptr;
  });
}

// Kind and mode are both validated before the document is touched. Slicers are rejected here
// although find_anchor can find them, and the reply echoes the mode word.
Reply set_object_anchor_mode(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto id = object_id(def, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string kind = params::get_str(params, "kind").value_or("");
  if (kind != "chart" && kind != "image" && kind != "shape") {
    return std::unexpected(CmdError::invalid_params(def.id, "kind must be chart, image or shape"));
  }
  const auto mode = params::parse_anchor_mode(params);
  if (!mode) {
    return std::unexpected(CmdError::invalid_params(def.id, "mode must be moveAndSize, moveOnly or absolute"));
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    Anchor* a = find_anchor(**s, kind, *id);
    if (!a) return std::unexpected(CmdError::invalid_params(def.id, "no such object"));
    a->mode = *mode;
    return nlohmann::json{{"mode", mode_word(*mode)}};
  });
}

// Removes every object of the kind that holds the id, so duplicates all go. An absent or unknown
// `kind` falls through to shapes. Unlike move_object, finding nothing is not an error; the reply
// is null either way.
Reply delete_object(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto id = object_id(def, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string kind = params::get_str(params, "kind").value_or("");
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto has_id = [&](const auto& o) { return o.id == *id; };
    if (kind == "chart") {
      std::erase_if((*s)->charts, has_id);
    } else if (kind == "image") {
      std::erase_if((*s)->images, has_id);
    } else if (kind == "slicer") {
      std::erase_if((*s)->slicers, has_id);
    } else {
      std::erase_if((*s)->shapes, has_id);
    }
    return nullptr;
  });
}

}  // namespace cmd::insert
