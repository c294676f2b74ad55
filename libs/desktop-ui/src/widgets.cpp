/*
 * Immediate-mode ribbon and menu widgets that are rebuilt every frame. Each widget allocates space
 * from tk::Ui under an id made from the parent id and its untranslated label, tooltip or icon. It
 * paints a pressed or hover background, then its icon and translated text, and returns the toolkit
 * response for the caller to act on. Two widgets keep state across frames in the context memory:
 * the colour palette keeps its keyboard cursor there, and the draft text field keeps its unsaved
 * text. Tooltips are translated and set only while the widget is hovered.
 */
#include "tabryn/desktop_ui/widgets.h"

#include <algorithm>
#include <vector>

#include "tabryn/desktop_ui/icons.h"
#include "tabryn/model/color.h"

namespace tabryn::ui::widgets {
namespace {

using tk::Color;
using tk::Rect;
using tk::Vec2;

// Large buttons draw their labels at 11.5, a little smaller than the 12.5 used by the single label
// of a small button.
constexpr float kLargeFont = 11.5f, kSmallFont = 12.5f;
// This table has one tint for each theme row and is indexed by row, so its length must match
// kThemeRows; row 0 applies a tint of 0.0.
constexpr double kTints[6] = {0.0, 0.8, 0.6, 0.4, -0.25, -0.5};
// These are the colours of the standard row. A pick from this row returns the table string exactly
// as written, with no conversion through hex().
constexpr const char* kStandardColours[10] = {"#C00000", "#FF0000", "#FFC000", "#FFFF00", "#92D050",
                                              "#00B050", "#00B0F0", "#0070C0", "#002060", "#7030A0"};
constexpr Color kCellOutline = Color::rgb(200, 200, 200), kHighlight = Color::rgb(232, 125, 43);
// kThemeRows doubles as the cursor row of the standard colours, so the palette cursor has rows 0
// to 6 and columns 0 to 9.
constexpr int kThemeRows = 6, kColumns = 10;

// For example, side 30 centred at (50, 40) gives the rectangle from (35, 25) to (65, 55).
Rect square(Vec2 centre, float side) {
  return {{centre.x - side / 2, centre.y - side / 2}, {centre.x + side / 2, centre.y + side / 2}};
}

// A pressed state wins over hover, and an idle widget gets no background at all.
void state_fill(tk::Ui& ui, tk::Id id, const tk::Response& r, float radius) {
  const Palette& p = ui.palette();
  if (ui.is_pointer_down_on(id)) ui.painter().rect(r.rect, radius, p.pressed);
  else if (r.hovered) ui.painter().rect(r.rect, radius, p.hover);
}

void attach_tooltip(tk::Ui& ui, const tk::Response& r, std::string_view tooltip) {
  // This overwrites ui.tooltip, so whichever hovered widget is drawn last in the frame decides the
  // tooltip.
  if (r.hovered && !tooltip.empty()) ui.tooltip = i18n::tr(tooltip);
}

// "Save\nAs" splits into {"Save", "As"}. A trailing newline gives an empty last line, and an empty
// string gives one empty line.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// Produces uppercase #RRGGBB; for example, r=192 splits into the nibbles 12 and 0, which gives
// "C0", so (192,0,0) becomes "#C00000".
std::string hex(Rgb8 c) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// Reads each entry as 0xRRGGBB from its low 24 bits. Only the first kColumns of the twelve entries
// are reachable, and row must be 0 to 5 to index kTints.
Rgb8 theme_cell(const std::array<uint32_t, 12>& colours, int row, int column) {
  uint32_t v = colours[static_cast<size_t>(column)];
  Rgb8 base{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return tabryn::theme::apply_tint(base, kTints[row]);
}

// Expands the rectangle by `by` on all four sides; the swatch highlight ring uses it so the ring
// lies outside the cell's outline.
Rect grown(Rect r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

}  // namespace

// The width comes from the widest translated line plus 12 of padding, but never less than
// kLargeButtonMinWidth. The 30-unit icon sits 21 below the top, and the label lines start at
// top+46, 13 apart.
tk::Response ribbon_large_button(tk::Ui& ui, uint8_t icon, std::string_view label, std::string_view tooltip,
                                 bool has_menu) {
  const Palette& p = ui.palette();
  const auto lines = split_lines(i18n::tr(label));
  std::vector<float> widths;
  float widest = 0;
  for (size_t j = 0; j < lines.size(); ++j) {
    float w = ui.ctx().measure(lines[j], "ui", kLargeFont);
    // Reserves 14 on the last line of a menu button: 10 for the chevron and 4 of gap before it.
    if (has_menu && j + 1 == lines.size()) w += 14;
    widths.push_back(w);
    widest = std::max(widest, w);
  }
  // The id uses the untranslated label and tooltip joined by \x1F. Buttons with the same label but
  // different tooltips therefore stay distinct, and the id does not change when the language
  // changes.
  const tk::Id id = tk::make_id(ui.id(), std::string(label) + "\x1F" + std::string(tooltip));
  tk::Response r = ui.allocate(id, {std::max(kLargeButtonMinWidth, widest + 12), kLargeButtonHeight});
  state_fill(ui, id, r, 5);
  const float cx = (r.rect.min.x + r.rect.max.x) / 2, top = r.rect.min.y;
  icons::paint_icon(ui.painter(), square({cx, top + 21}, 30), icon, p.text);
  for (size_t j = 0; j < lines.size(); ++j) {
    const float cy = top + 46 + 13 * static_cast<float>(j);
    // The counted width is centred, so a menu button's last line sits left of centre for the arrow.
    const float left = cx - widths[j] / 2;
    // Each line is drawn centred on its own measured width, starting from `left`; without a menu,
    // left + text_w/2 is exactly cx.
    const float text_w = ui.ctx().measure(lines[j], "ui", kLargeFont);
    ui.painter().text({left + text_w / 2, cy}, lines[j], "ui", kLargeFont, p.text, true);
    // The chevron fills the last 10 units of the counted width, from 10 to 5 on either side of the
    // line's centre height.
    if (has_menu && j + 1 == lines.size())
      icons::paint_icon(ui.painter(), {{left + widths[j] - 10, cy + 1 - 5}, {left + widths[j], cy + 1 + 5}},
                        icons::kChevronDown, p.text_muted);
  }
  attach_tooltip(ui, r, tooltip);
  return r;
}

// The width is 24 for the icon, plus the text width and 6 when there is a label, plus 12 for a
// menu arrow; for example, a 40-wide label with a menu gives 24+46+12 = 82.
tk::Response ribbon_small_button(tk::Ui& ui, uint8_t icon, std::string_view label, std::string_view tooltip,
                                 bool has_menu) {
  const Palette& p = ui.palette();
  const std::string text = i18n::tr(label);
  const float text_w = text.empty() ? 0 : ui.ctx().measure(text, "ui", kSmallFont);
  const float width = 24 + (text.empty() ? 0 : text_w + 6) + (has_menu ? 12 : 0);
  const tk::Id id = tk::make_id(ui.id(), std::string(label) + "\x1F" + std::string(tooltip));
  tk::Response r = ui.allocate(id, {width, kSmallButtonHeight});
  state_fill(ui, id, r, 4);
  const float cy = (r.rect.min.y + r.rect.max.y) / 2;
  icons::paint_icon(ui.painter(), square({r.rect.min.x + 12, cy}, 16), icon, p.text);
  // The label starts right after the 24-unit icon area.
  if (!text.empty()) ui.painter().text({r.rect.min.x + 24 + text_w / 2, cy}, text, "ui", kSmallFont, p.text, true);
  if (has_menu) icons::paint_icon(ui.painter(), square({r.rect.max.x - 7, cy + 1}, 10), icons::kChevronDown, p.text_muted);
  attach_tooltip(ui, r, tooltip);
  return r;
}

// The id comes from the icon number and the tooltip, so two such buttons under one parent with the
// same icon and tooltip share an id.
tk::Response icon_label_button(tk::Ui& ui, uint8_t icon, Color icon_color, std::string_view tooltip, float width,
                               float height) {
  const tk::Id id = tk::make_id(ui.id(), std::string("icon\x1F") + std::to_string(icon) + std::string(tooltip));
  tk::Response r = ui.allocate(id, {width, height});
  state_fill(ui, id, r, 4);
  icons::paint_icon(ui.painter(), square({(r.rect.min.x + r.rect.max.x) / 2, (r.rect.min.y + r.rect.max.y) / 2}, 16),
                    icon, icon_color);
  attach_tooltip(ui, r, tooltip);
  return r;
}

// The theme's hyperlink colour is used unless its alpha is zero, in which case the palette accent
// is used. The allocated height is 1.3 times the font size. A click only queues the URL in the
// context's opened_urls; the widget opens nothing itself.
tk::Response hyperlink(tk::Ui& ui, std::string_view text, std::string_view url, float size) {
  const Visuals& v = ui.ctx().theme.using_dark() ? ui.ctx().theme.dark : ui.ctx().theme.light;
  const tk::Color colour = v.hyperlink.a ? v.hyperlink : ui.palette().accent;
  const tk::Id id = tk::make_id(ui.id(), std::string("link\x1F") + std::string(url));
  tk::Response r = ui.allocate(id, {ui.ctx().measure(text, "ui", size), size * 1.3f});
  ui.painter().text(r.rect.min, std::string(text), "ui", size, colour);
  if (r.hovered) {
    ui.painter().line({r.rect.min.x, r.rect.max.y - 1}, {r.rect.max.x, r.rect.max.y - 1}, 1, colour);
    ui.ctx().cursor = tk::Cursor::PointingHand;
  }
  if (r.clicked) ui.ctx().opened_urls.emplace_back(url);
  return r;
}

// A fixed 26x24 toggle. While it is selected it always shows the pressed fill with a divider
// border, whatever the hover state.
tk::Response ribbon_icon_button(tk::Ui& ui, uint8_t icon, bool selected, std::string_view tooltip) {
  const Palette& p = ui.palette();
  const tk::Id id = tk::make_id(ui.id(), std::string("toggle\x1F") + std::to_string(icon) + std::string(tooltip));
  tk::Response r = ui.allocate(id, {26, 24});
  if (selected) {
    ui.painter().rect(r.rect, 4, p.pressed, 1, p.divider);
  } else if (r.hovered) {
    ui.painter().rect(r.rect, 4, p.hover);
  }
  icons::paint_icon(ui.painter(), square({(r.rect.min.x + r.rect.max.x) / 2, (r.rect.min.y + r.rect.max.y) / 2}, 16),
                    icon, p.text);
  attach_tooltip(ui, r, tooltip);
  return r;
}

// The whole 38x24 area is reserved first. A child Ui at the same origin, with zero spacing, then
// splits it into a 25-wide main part and a 13-wide arrow part that sense input separately.
// Hovering either part highlights the whole button and draws the divider at x+25. The caller gets
// the main part's click and the arrow's full response, including its rect.
std::pair<bool, tk::Response> split_button(tk::Ui& ui, uint8_t icon, std::optional<Color> colour_bar,
                                           std::string_view tooltip) {
  const Palette& p = ui.palette();
  const Vec2 at = ui.cursor();
  const Rect whole = ui.allocate_rect({38, 24});
  // Both parts sense on their own; the layout cursor is already past the whole button.
  tk::Ui parts(ui.ctx(), ui.painter(), at, ui.id());
  parts.spacing = {0, 0};
  // Both ids come from the tooltip alone, so split buttons under one parent need distinct
  // tooltips.
  const tk::Id main_id = tk::make_id(tk::make_id(ui.id(), tooltip), "main");
  const tk::Id arrow_id = tk::make_id(tk::make_id(ui.id(), tooltip), "arrow");
  tk::Response main = parts.allocate(main_id, {25, 24});
  tk::Response arrow = parts.allocate(arrow_id, {13, 24});
  if (main.hovered || arrow.hovered) {
    ui.painter().rect(whole, 4, p.hover);
    ui.painter().line({whole.min.x + 25, whole.min.y + 3}, {whole.min.x + 25, whole.max.y - 3}, 1, p.divider);
  }
  icons::paint_icon(ui.painter(), square({whole.min.x + 12.5f, (whole.min.y + whole.max.y) / 2 - 2}, 16), icon, p.text);
  if (colour_bar) ui.painter().rect({{whole.min.x + 4, whole.max.y - 5}, {whole.min.x + 21, whole.max.y - 2}}, 0, *colour_bar);
  icons::paint_icon(ui.painter(), square({(arrow.rect.min.x + arrow.rect.max.x) / 2, (whole.min.y + whole.max.y) / 2}, 10),
                    icons::kChevronDown, p.text_muted);
  attach_tooltip(ui, main, tooltip);
  return {main.clicked, arrow};
}

// The palette cursor persists in the context memory across frames; arrow keys move it and Enter
// picks the colour under it. The result is a hex string for theme colours, the table string for
// standard colours, the string "none", or nullopt. Each pick made later in the frame overwrites
// earlier ones, so a click beats Enter.
std::optional<std::string> color_palette_menu(tk::Ui& ui, const std::array<uint32_t, 12>& theme_colours,
                                              std::string_view none_label) {
  using Opt = std::optional<PaletteCursor>;
  const tk::Id mem_id = tk::make_id(ui.id(), "__color_palette");
  Opt& cursor = ui.ctx().memory.get<Opt>(mem_id);
  std::optional<std::string> result;

  auto& ctx = ui.ctx();
  const bool left = ctx.key_pressed(Key::ArrowLeft), right = ctx.key_pressed(Key::ArrowRight);
  const bool up = ctx.key_pressed(Key::ArrowUp), down = ctx.key_pressed(Key::ArrowDown);
  const bool enter = ctx.key_pressed(Key::Enter);
  // The first arrow press with no cursor creates one at row 0: column 1 for Right, 9 for Left, and
  // 0 for Up or Down, which place the cursor without moving it.
  if (left || right || up || down) {
    if (cursor) {
      // Rows clamp between 0 and 6, where row 6 is the standard row. Columns wrap around, because
      // adding 9 mod 10 steps back by one; for example, column 0 goes to 9.
      if (up) cursor->row = static_cast<uint8_t>(cursor->row == 0 ? 0 : cursor->row - 1);
      else if (down) cursor->row = static_cast<uint8_t>(std::min(cursor->row + 1, kThemeRows));
      if (left) cursor->column = static_cast<uint8_t>((cursor->column + 9) % kColumns);
      else if (right) cursor->column = static_cast<uint8_t>((cursor->column + 1) % kColumns);
    } else {
      cursor = PaletteCursor{0, static_cast<uint8_t>(right ? 1 : left ? 9 : 0)};
    }
  }
  if (left || right || up || down || enter) {
    // The grid and the widgets behind the menu must not see these keys.
    for (Key k : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::ArrowDown, Key::Enter}) ctx.consume_key(k);
  }
  // Enter with no cursor picks nothing, although the key was still consumed above.
  if (enter && cursor) {
    if (cursor->row < kThemeRows) result = hex(theme_cell(theme_colours, cursor->row, cursor->column));
    else result = kStandardColours[cursor->column];
  }

  const std::string none = i18n::tr(none_label);
  tk::Response none_r = ui.allocate(tk::make_id(ui.id(), "__none"), {ctx.measure(none, "ui", 13) + 12, 22});
  if (none_r.hovered) ui.painter().rect(none_r.rect, 4, ui.palette().hover);
  ui.painter().text({(none_r.rect.min.x + none_r.rect.max.x) / 2, (none_r.rect.min.y + none_r.rect.max.y) / 2}, none,
                    "ui", 13, ui.palette().text, true);
  // The none entry yields the literal string "none" rather than a colour.
  if (none_r.clicked) result = "none";
  ui.new_line(0);

  ui.label("Theme Colors");
  // The caller's spacing is restored around each label, so only the swatches are packed 2 apart.
  const Vec2 spacing = ui.spacing;
  ui.spacing = {2, 2};
  const tk::Id grid = tk::make_id(ui.id(), "theme_grid");
  // Each swatch is 16x14, and only theme swatches get the grey outline. The orange ring, one unit
  // larger, marks either the hovered swatch or the keyboard cursor.
  auto swatch = [&](tk::Id id, Color fill, bool outline, bool is_cursor) {
    tk::Response r = ui.allocate(id, {16, 14});
    ui.painter().rect(r.rect, 1, fill, outline ? 1.0f : 0.0f, kCellOutline);
    if (r.hovered || is_cursor) ui.painter().rect(grown(r.rect, 1), 1, {}, 1.5f, kHighlight);
    return r;
  };
  for (int row = 0; row < kThemeRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      Rgb8 c = theme_cell(theme_colours, row, col);
      bool here = cursor && cursor->row == row && cursor->column == col;
      // Theme swatch ids are numbered row*10+col under the grid id; for example, row 2, column 3
      // becomes "23".
      auto r = swatch(tk::make_id(grid, std::to_string(row * kColumns + col)), Color::rgb(c.r, c.g, c.b), true, here);
      if (r.clicked) result = hex(c);
    }
    ui.new_line(0);
  }
  ui.spacing = spacing;
  ui.label("Standard Colors");
  ui.spacing = {2, 2};
  for (int col = 0; col < kColumns; ++col) {
    Color fill = Color::rgb(0, 0, 0);
    // The table string is parsed for the fill colour, and anything that does not parse as RGB is
    // drawn black.
    if (auto parsed = tabryn::parse_hex_color(kStandardColours[col]); parsed && parsed->kind == tabryn::Color::Kind::Rgb)
      fill = Color::rgb(static_cast<uint8_t>(parsed->rgb >> 16), static_cast<uint8_t>(parsed->rgb >> 8),
                        static_cast<uint8_t>(parsed->rgb));
    bool here = cursor && cursor->row == kThemeRows && cursor->column == col;
    auto r = swatch(tk::make_id(ui.id(), std::string("standard") + std::to_string(col)), fill, false, here);
    if (r.clicked) result = kStandardColours[col];
  }
  ui.new_line(0);
  ui.spacing = spacing;
  return result;
}

// While the field has focus, an unsaved draft is kept in memory under id/"draft". The caller's
// value is returned only on the frame the focus leaves the field, unless that happened through
// Escape. Typed text and Backspace edit the draft, and Enter or Escape ends the editing. Each
// event the field handles is erased from ctx.events so later widgets never see it.
std::optional<std::string> draft_text_field(tk::Ui& ui, tk::Id id, const std::string& current,
                                            std::optional<float> width) {
  auto& ctx = ui.ctx();
  const tk::Id draft_id = tk::make_id(id, "draft");
  using Draft = std::optional<std::string>;
  Draft& stored = ctx.memory.get<Draft>(draft_id);
  // The draft from the previous frame, if any, wins over the caller's current value.
  std::string buffer = stored ? *stored : current;
  const bool had_focus = ctx.focused == id;
  tk::Response r = ui.allocate(id, {width.value_or(180), 22});
  bool escaped = false;
  // Input is handled only when the field was focused before allocate and still is afterwards. A
  // field that gains focus this frame therefore takes no typing until the next frame.
  if (ctx.focused == id && had_focus) {
    for (auto it = ctx.events->begin(); it != ctx.events->end();) {
      bool take = false;
      if (const auto* t = std::get_if<TextEvent>(&*it)) {
        buffer += t->text;
        take = true;
      } else if (const auto* k = std::get_if<KeyEvent>(&*it); k && k->pressed) {
        if (k->key == Key::Backspace) {
          while (!buffer.empty() && (static_cast<unsigned char>(buffer.back()) & 0xC0) == 0x80) buffer.pop_back();
          if (!buffer.empty()) buffer.pop_back();
          take = true;
        } else if (k->key == Key::Enter || k->key == Key::Escape) {
          escaped = k->key == Key::Escape;
          ctx.focused = 0;
          take = true;
        }
      }
      // Events after focus is lost stay in the queue for other widgets to handle.
      it = take ? ctx.events->erase(it) : it + 1;
      if (ctx.focused != id) break;
    }
  }
  // A press elsewhere takes the focus away (the context clears it at the end of the frame).
  if (ctx.pressed_now && !r.rect.contains(ctx.pointer) && ctx.focused == id) ctx.focused = 0;
  const Palette& p = ui.palette();
  const bool focused = ctx.focused == id;
  ui.painter().rect(r.rect, 2, p.badge, 1, focused ? p.accent : p.card_border);
  // The draft is shown only while the field is focused; otherwise the caller's value is shown.
  ui.painter().text({r.rect.min.x + 4, r.rect.min.y + 4}, focused ? buffer : current, "ui", 13, p.text);
  if (focused) ctx.cursor = tk::Cursor::Text;

  // Focus was lost this frame, whether by Enter, Escape or a press outside the field. Every way
  // except Escape returns the draft as the new value.
  if (had_focus && !focused) {
    stored.reset();
    if (escaped) return std::nullopt;
    return buffer;
  }
  if (focused) {
    // The draft has to be stored because the buffer is rebuilt from it at the start of the next
    // frame.
    stored = buffer;
    return std::nullopt;
  }
  // An unfocused field keeps no draft, so the next focus starts from the caller's current value.
  stored.reset();
  return std::nullopt;
}

}  // namespace tabryn::ui::widgets
