// Shapes, icons and text boxes floating over the cells, and editing a text box's text.
#include <algorithm>

#include "cmd/insert_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::insert {

namespace {

// The default size of a shape when `width` or `height` is not given; a line defaults to zero
// height instead.
constexpr float kDefaultShapeWidth = 144.0f;
constexpr float kDefaultShapeHeight = 96.0f;
// Set as both dx and dy of an icon's anchor.
constexpr float kIconOffset = 4.0f;
constexpr double kDefaultIconSize = 48.0;
constexpr double kMinIconSize = 8.0;
constexpr double kMaxIconSize = 1'000.0;
constexpr size_t kMaxTextBoxChars = 32'767;
// Theme indexes and tint for the shape defaults: a shape's fill uses the plain accent theme
// colour, and its line uses the accent darkened by kDarkerTint.
constexpr uint8_t kAccentTheme = 4;
constexpr uint8_t kDarkTextTheme = 1;
constexpr int16_t kDarkerTint = -250;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr std::string_view kProtectedSheet = "The cell or chart you're trying to change is on a protected sheet.";

// `oval` is another word for ellipse. A missing or unknown kind gives a rectangle.
ShapeKind shape_kind(const nlohmann::json& p) {
  const std::string k = params::get_str(p, "kind").value_or("");
  if (k == "roundedRectangle") return ShapeKind::RoundedRectangle;
  if (k == "ellipse" || k == "oval") return ShapeKind::Ellipse;
  if (k == "triangle") return ShapeKind::Triangle;
  if (k == "line") return ShapeKind::Line;
  if (k == "arrow") return ShapeKind::Arrow;
  if (k == "textBox") return ShapeKind::TextBox;
  return ShapeKind::Rectangle;
}

// A colour that is missing or fails to parse gives the fallback.
Color color_or(const nlohmann::json& p, std::string_view key, Color fallback) {
  return cmd::format::parse_color_arg(params::get(p, key)).value_or(fallback);
}

// The anchor cell (`at`, else the active cell) and the id a new shape takes.
struct Placement {
  size_t sheet = 0;
  uint32_t id = 0;
  CellRef cell;
};

// The id is reserved from the active document before the commit. `at` replaces the active cell
// only when it is given.
std::expected<Placement, CmdError> place(const Engine& engine, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  Placement out{.sheet = doc->book->active_sheet, .id = doc->book->next_object_id(), .cell = doc->selection.active};
  auto at = params::resolve_cell(engine, p, "at", out.sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  if (*at) out.cell = **at;
  return out;
}

}  // namespace

// The id is copied before the shape is moved into the sheet so the reply can still report it.
Reply add_shape(EditTx& tx, size_t sheet, Shape shape) {
  auto s = tx.sheet_mut(sheet);
  if (!s) return std::unexpected(std::move(s.error()));
  const uint32_t id = shape.id;
  (*s)->shapes.push_back(std::move(shape));
  return nlohmann::json{{"shape", id}};
}

Reply insert_shape(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const ShapeKind kind = shape_kind(params);
  auto where = place(engine, params);
  if (!where) return std::unexpected(std::move(where.error()));
  const bool box = kind == ShapeKind::TextBox;
  Shape shape{.id = where->id, .kind = kind};
  // A text box defaults to kWhite fill and kGrey line; other shapes use the accent theme colour,
  // darkened for the line.
  shape.fill = color_or(params, "fill", box ? Color::from_rgb(kWhite) : Color::from_theme(kAccentTheme, 0));
  shape.line = color_or(params, "line", box ? Color::from_rgb(kGrey) : Color::from_theme(kAccentTheme, kDarkerTint));
  shape.text = params::get_str(params, "text").value_or("");
  shape.anchor.cell = where->cell;
  shape.anchor.width = static_cast<float>(params::get_number(params, "width").value_or(kDefaultShapeWidth));
  const float default_height = kind == ShapeKind::Line ? 0.0f : kDefaultShapeHeight;
  shape.anchor.height = static_cast<float>(params::get_number(params, "height").value_or(default_height));
  // Shapes default to MoveAndSize anchoring, unlike a floating picture's MoveOnly.
  shape.anchor.mode = params::parse_anchor_mode(params).value_or(AnchorMode::MoveAndSize);
  return engine.commit([&](EditTx& tx) { return add_shape(tx, where->sheet, std::move(shape)); });
}

Reply insert_icon(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  std::string name = params::get_str(params, "name").value_or("check");
  // The size is clamped to 8..1000, so 2000 becomes 1000 and 3 becomes 8. The icon is always
  // square.
  const double size =
      std::min(std::max(params::get_number(params, "size").value_or(kDefaultIconSize), kMinIconSize), kMaxIconSize);
  auto where = place(engine, params);
  if (!where) return std::unexpected(std::move(where.error()));
  Shape shape{.id = where->id, .kind = ShapeKind::Icon};
  shape.fill = color_or(params, "color", Color::from_theme(kDarkTextTheme, 0));
  shape.line = Color::automatic();
  // The icon's name is stored as given in the shape's text.
  shape.text = std::move(name);
  shape.anchor = {.cell = where->cell,
                  .dx = kIconOffset,
                  .dy = kIconOffset,
                  .width = static_cast<float>(size),
                  .height = static_cast<float>(size),
                  .mode = params::parse_anchor_mode(params).value_or(AnchorMode::MoveAndSize)};
  return engine.commit([&](EditTx& tx) { return add_shape(tx, where->sheet, std::move(shape)); });
}

Reply insert_text_box(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  // Any `kind` in the parameters is overwritten, so this always makes a text box.
  return insert_shape(engine, def, params::with_member(params, "kind", "textBox"));
}

Reply set_shape_text(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const nlohmann::json* id_value = params::get(params, "id");
  const bool whole = id_value && id_value->is_number_integer();
  // Only integer ids from 0 to UINT32_MAX are accepted. -1 and 4294967296 are refused, as are
  // fractions and strings.
  const int64_t signed_id = whole && !id_value->is_number_unsigned() ? id_value->get<int64_t>() : 0;
  if (!whole || signed_id < 0 || (id_value->is_number_unsigned() && id_value->get<uint64_t>() > UINT32_MAX) ||
      signed_id > int64_t(UINT32_MAX)) {
    return std::unexpected(CmdError::invalid_params(def.id, "`id` must be a text box id"));
  }
  const auto id = static_cast<uint32_t>(id_value->get<uint64_t>());
  const auto text = params::get_str(params, "text");
  if (!text) return std::unexpected(CmdError::invalid_params(def.id, "`text` must be a string"));
  // The limit counts Unicode scalar values rather than bytes, so 32,767 characters of multi-byte
  // text pass.
  if (core::utf8_scalar_count(*text) > kMaxTextBoxChars) {
    return std::unexpected(CmdError::invalid_params(def.id, "`text` is longer than 32,767 characters"));
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet = doc->book->active_sheet;
  const Sheet* s = doc->book->sheet(sheet);
  const Shape* shape = nullptr;
  if (s) {
    // Only the active sheet is searched, so a text box on another sheet is reported missing.
    for (const Shape& sh : s->shapes) {
      if (sh.id == id) {
        shape = &sh;
        break;
      }
    }
  }
  if (!shape) return std::unexpected(CmdError::invalid_params(def.id, "no such text box"));
  if (shape->kind != ShapeKind::TextBox) {
    return std::unexpected(CmdError::invalid_params(def.id, "the shape is not a text box"));
  }
  // Any protection on the sheet blocks the edit. It is checked after the id and kind, so a bad id
  // is reported first.
  if (s->protection) return std::unexpected(CmdError::message(std::string(kProtectedSheet)));
  // Unchanged text commits nothing, so no undo step is recorded.
  if (shape->text == *text) return nullptr;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto ws = tx.sheet_mut(sheet);
    if (!ws) return std::unexpected(std::move(ws.error()));
    // The shape is found again by id on the sheet the transaction hands out, rather than through
    // the pointer taken before the commit.
    for (Shape& sh : (*ws)->shapes) {
      if (sh.id == id) {
        sh.text = *text;
        return nullptr;
      }
    }
    return std::unexpected(CmdError::invalid_params(def.id, "no such text box"));
  });
}

}  // namespace cmd::insert
