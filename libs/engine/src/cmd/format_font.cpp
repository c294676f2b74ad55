// The Home commands that change one property of the font, the alignment or the protection of a
// range: on/off toggles (decided from the active cell when `on` is not given), underline, font name
// and size and their steps, alignment, indent and orientation; and the steps every range command of
// the family shares.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cmd/format_commands.h"
#include "ops/style_ops.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::format {

namespace {

// Bounds for an explicit size in font_size. step_font_size also uses them as the ends past the
// ladder: stepping up from 96 or more gives 409, and stepping down from 8 or less gives 1.
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 409.0;
// Kept in ascending order, which both find_if searches in step_font_size rely on: the forward
// search finds the next larger size and the reverse search finds the next smaller one.
constexpr std::array<float, 15> kFontSizeLadder{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72, 96};
constexpr int kMaxRotation = 90;
// Used for the word "vertical" only; it lies outside the ±90 clamp, so no numeric angle can
// produce it.
constexpr int16_t kVerticalText = 255;

using Reader = bool (*)(const Style&);
using Writer = void (*)(Style&, bool);

// An explicit `on` wins. Otherwise the new state is the opposite of what `read` reports for the
// active cell alone, so with A1 bold and B1 not, toggling A1:B1 makes both not bold. `{"on": v}`
// is returned only after format_with succeeds, and its error passes through unchanged.
RunResult apply_toggle(Engine& engine, const nlohmann::json& p, Reader read, Writer write) {
  std::optional<bool> on = params::get_bool(p, "on");
  if (!on) {
    auto active = active_cell_style(engine);
    // Without `on`, a missing workbook or active sheet fails here, before the sheet or range
    // parameters are looked at.
    if (!active) return std::unexpected(std::move(active.error()));
    on = !read(*active);
  }
  const bool v = *on;
  // Every style index in the range goes through derive with a writer that sets just this one field
  // to the same value v.
  auto done = format_with(engine, p, [write, v](StyleTable& t, uint32_t i) {
    return style_ops::derive(t, i, [&](Style& s) { write(s, v); });
  });
  if (!done) return done;
  return nlohmann::json{{"on", v}};
}

// Repeating the current alignment turns it off. When the active cell already has `target` and the
// params carry no `on` key, General is applied instead; for example, Center on a centred cell
// gives General. Only the key's presence is tested, so even `"on": false` forces `target`.
RunResult set_horizontal_alignment(Engine& engine, const nlohmann::json& p, HAlign target) {
  auto active = active_cell_style(engine);
  if (!active) return std::unexpected(std::move(active.error()));
  const HAlign h = active->align.h == target && !params::get(p, "on") ? HAlign::General : target;
  return format_with(engine, p,
                     [h](StyleTable& t, uint32_t i) { return style_ops::derive_horizontal_alignment(t, i, h); });
}

// Vertical alignment has no toggle: the given value is applied whatever the active cell holds.
RunResult set_vertical_alignment(Engine& engine, const nlohmann::json& p, VAlign v) {
  return format_with(engine, p, [v](StyleTable& t, uint32_t i) { return style_ops::derive_vertical_alignment(t, i, v); });
}

// The callers pass +1 or -1; any limit on the indent is left to derive_indent_step.
RunResult change_indent(Engine& engine, const nlohmann::json& p, int step) {
  return format_with(engine, p, [step](StyleTable& t, uint32_t i) { return style_ops::derive_indent_step(t, i, step); });
}

// The next size is picked from the active cell only and then applied to every cell of the range.
// Going up takes the first ladder size above the current one, for example 11 → 12, 13 → 14 and 96
// → 409. Going down takes the last size below it, for example 11 → 10, 8.5 → 8 and 8 → 1.
RunResult step_font_size(Engine& engine, const nlohmann::json& p, bool up) {
  auto active = active_cell_style(engine);
  if (!active) return std::unexpected(std::move(active.error()));
  const float s = active->font.size;
  float next;
  if (up) {
    auto it = std::find_if(kFontSizeLadder.begin(), kFontSizeLadder.end(), [s](float v) { return v > s; });
    next = it != kFontSizeLadder.end() ? *it : float(kMaxFontSize);
  } else if (s > float(kMaxFontSize)) {
    next = float(kMaxFontSize);
  } else {
    auto it = std::find_if(kFontSizeLadder.rbegin(), kFontSizeLadder.rend(), [s](float v) { return v < s; });
    next = it != kFontSizeLadder.rend() ? *it : float(kMinFontSize);
  }
  auto done = format_with(engine, p, [next](StyleTable& t, uint32_t i) { return style_ops::derive_font_size(t, i, next); });
  if (!done) return done;
  // Whole sizes answer as integers ({"size": 12}), the others as they are.
  const nlohmann::json size = next == std::trunc(next) ? nlohmann::json(int64_t(next)) : nlohmann::json(double(next));
  return nlohmann::json{{"size", size}};
}

}  // namespace

// A missing document and a missing active sheet both report NoWorkbook.
std::expected<Style, CmdError> active_cell_style(const Engine& engine) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* s = book.sheet(book.active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  const CellRef at = doc->selection.active;
  return book.styles.style(s->effective_style(at.row, at.col));
}

// Only the format_cells permission is tested. A sheet without protection passes, and so does an
// index that names no sheet, which leaves that error to later steps.
std::expected<void, CmdError> ensure_formattable(const Engine& engine, size_t sheet) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(sheet);
  if (s && s->protection && !s->protection->format_cells) {
    return std::unexpected(CmdError::message(std::string(commit::kProtectedMessage)));
  }
  return {};
}

// Runs in a fixed order: sheet, ranges, protection, then one commit. A bad parameter is therefore
// reported before a protection refusal, and nothing is written unless all three checks succeed. On
// success it returns JSON null, which the toggle and font-size callers replace with their own
// answer.
RunResult format_with(Engine& engine, const nlohmann::json& p, const format_edit::StyleOp& op) {
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  if (auto ok = ensure_formattable(engine, *sheet); !ok) return std::unexpected(std::move(ok.error()));
  auto done = engine.commit([&](EditTx& tx) { return format_edit::format_range(tx, *sheet, *ranges, op); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// Each toggle command hands apply_toggle a reader and a writer for one Style field.
RunResult bold(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.font.bold; }, [](Style& s, bool v) { s.font.bold = v; });
}
RunResult italic(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.font.italic; }, [](Style& s, bool v) { s.font.italic = v; });
}
RunResult strikethrough(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.font.strike; }, [](Style& s, bool v) { s.font.strike = v; });
}
// Superscript and subscript share font.vert, so turning one on replaces the other. Turning either
// off writes Baseline, so superscript with `"on": false` also clears a subscript.
RunResult superscript(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(
      e, p, [](const Style& s) { return s.font.vert == VertAlign::Superscript; },
      [](Style& s, bool v) { s.font.vert = v ? VertAlign::Superscript : VertAlign::Baseline; });
}
RunResult subscript(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(
      e, p, [](const Style& s) { return s.font.vert == VertAlign::Subscript; },
      [](Style& s, bool v) { s.font.vert = v ? VertAlign::Subscript : VertAlign::Baseline; });
}
RunResult wrap_text(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.align.wrap; }, [](Style& s, bool v) { s.align.wrap = v; });
}
RunResult shrink_to_fit(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.align.shrink; },
                      [](Style& s, bool v) { s.align.shrink = v; });
}
// lock_cell edits the cell's locked flag. format_with still refuses it on a protected sheet whose
// protection does not allow formatting cells.
RunResult lock_cell(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_toggle(e, p, [](const Style& s) { return s.protection.locked; },
                      [](Style& s, bool v) { s.protection.locked = v; });
}

// A missing or unrecognised `style` word falls back to Single. Without `on`, the underline is
// switched on unless the active cell already has exactly this kind: Double on a Single cell
// applies Double, and Double on a Double cell applies None. With "none", the result is None either
// way.
RunResult underline(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  Underline kind = Underline::Single;
  if (auto word = params::get_str(p, "style")) {
    if (*word == "none") {
      kind = Underline::None;
    } else if (*word == "double") {
      kind = Underline::Double;
    } else if (*word == "singleAccounting") {
      kind = Underline::SingleAccounting;
    } else if (*word == "doubleAccounting") {
      kind = Underline::DoubleAccounting;
    }
  }
  auto active = active_cell_style(engine);
  if (!active) return std::unexpected(std::move(active.error()));
  // The active cell's style is fetched even when `on` is given, so a missing workbook fails either
  // way.
  const bool on = params::get_bool(p, "on").value_or(kind != active->font.underline);
  const Underline value = on ? kind : Underline::None;
  auto done =
      format_with(engine, p, [value](StyleTable& t, uint32_t i) { return style_ops::derive_underline(t, i, value); });
  if (!done) return done;
  return nlohmann::json{{"on", on}};
}

// Copies the params and forces `style` to "double". A params value that is not an object is
// replaced by an empty object, so other keys carry over only from an object.
RunResult double_underline(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  nlohmann::json q = p.is_object() ? p : nlohmann::json::object();
  q["style"] = "double";
  return underline(engine, def, q);
}

// The name must be a JSON string. It is moved into the op and applied as given.
RunResult font_name(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  return format_with(engine, p,
                     [n = std::move(*name)](StyleTable& t, uint32_t i) { return style_ops::derive_font_name(t, i, n); });
}

// The negated range test also rejects NaN. The size is then rounded to the nearest half point:
// 10.2 → 10.0, 10.3 → 10.5, and 10.25 → 10.5, because std::round sends the half of 20.5 away from
// zero.
RunResult font_size(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto size = params::get_number(p, "size");
  if (!size) return std::unexpected(CmdError::invalid_params(def.id, "missing `size`"));
  if (!(*size >= kMinFontSize && *size <= kMaxFontSize)) {
    return std::unexpected(CmdError::message("The number must be between 1 and 409."));
  }
  const float v = static_cast<float>(std::round(2.0 * *size) / 2.0);
  return format_with(engine, p, [v](StyleTable& t, uint32_t i) { return style_ops::derive_font_size(t, i, v); });
}

RunResult increase_font_size(Engine& e, const CommandDef&, const nlohmann::json& p) { return step_font_size(e, p, true); }
RunResult decrease_font_size(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return step_font_size(e, p, false);
}
RunResult align_left(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_horizontal_alignment(e, p, HAlign::Left);
}
RunResult align_center(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_horizontal_alignment(e, p, HAlign::Center);
}
RunResult align_right(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_horizontal_alignment(e, p, HAlign::Right);
}
RunResult justify(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_horizontal_alignment(e, p, HAlign::Justify);
}
RunResult align_top(Engine& e, const CommandDef&, const nlohmann::json& p) { return set_vertical_alignment(e, p, VAlign::Top); }
RunResult align_middle(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_vertical_alignment(e, p, VAlign::Center);
}
RunResult align_bottom(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return set_vertical_alignment(e, p, VAlign::Bottom);
}
RunResult increase_indent(Engine& e, const CommandDef&, const nlohmann::json& p) { return change_indent(e, p, 1); }
RunResult decrease_indent(Engine& e, const CommandDef&, const nlohmann::json& p) { return change_indent(e, p, -1); }

// Words map to fixed angles. Unknown words, a missing angle and an angle that is neither string
// nor number all give 0. Numbers are clamped to ±90 and then truncated toward zero, for example
// 45.9 → 45 and -120 → -90. NaN is caught first because clamp would pass it through to the integer
// cast.
RunResult orientation(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  int16_t r = 0;
  if (const nlohmann::json* a = params::get(p, "angle")) {
    if (a->is_string()) {
      const std::string& w = a->get_ref<const std::string&>();
      r = w == "up" ? 90 : w == "down" ? -90 : w == "counterclockwise" ? 45 : w == "clockwise" ? -45
          : w == "vertical"                                                                 ? kVerticalText
                                                                                              : 0;
    } else if (a->is_number()) {
      const double d = a->get<double>();
      r = std::isnan(d) ? 0 : static_cast<int16_t>(std::trunc(std::clamp(d, double(-kMaxRotation), double(kMaxRotation))));
    }
  }
  return format_with(engine, p, [r](StyleTable& t, uint32_t i) { return style_ops::derive_rotation(t, i, r); });
}

}  // namespace tabryn::cmd::format
