/*
 * Holds the immediate-mode widget core: per-frame pointer and key state on Context, and row-based
 * layout and hit testing on Ui. begin_frame must run before any widget, so that the press, release
 * and pointer fields reflect this frame's events. Widgets then call allocate, which lays out a
 * rectangle and decides hover, click, drag and focus. end_frame clears focus after a press that no
 * widget claimed and drops the event list.
 */
#include "tabryn/desktop_ui/tk_ui.h"

#include "tabryn/desktop_ui/galley.h"

#include <algorithm>

namespace tabryn::ui::tk {

// Uses 64-bit FNV-1a over the text, with the parent id mixed into the starting value so equal
// labels under different parents differ. A hash of 0 becomes 1, because allocate treats id 0 as a
// widget without interaction.
Id make_id(Id parent, std::string_view text) {
  uint64_t h = 1469598103934665603ull ^ parent;
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h == 0 ? 1 : h;
}

float approximate_text_width(std::string_view text, std::string_view, float size) {
  size_t chars = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++chars;
  return static_cast<float>(chars) * size * 0.55f;
}

void Context::begin_frame(std::vector<InputEvent>& frame_events) {
  events = &frame_events;
  pressed_now = released_now = secondary_now = false;
  clicks_now = 0;
  focused_at_start = focused;
  cursor = Cursor::Default;
  // The widget a button went down on stays active through the frame of its release only.
  if (!primary_down) active = 0;
  for (const auto& e : frame_events) {
    if (const auto* m = std::get_if<PointerMoved>(&e)) {
      pointer = {m->x, m->y};
    } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
      pointer = {b->x, b->y};
      if (b->button == PointerButton::Secondary) {
        // Secondary clicks register on release only.
        secondary_now = secondary_now || !b->pressed;
      } else if (b->button == PointerButton::Primary) {
        if (b->pressed) {
          pressed_now = true;
          primary_down = true;
          active = 0;
        } else {
          released_now = true;
          primary_down = false;
          // Each primary release in the frame adds one click.
          ++clicks_now;
        }
      }
    }
  }
}

void Context::end_frame() {
  // A press that no widget claimed in allocate landed on empty space, so it removes focus.
  if (pressed_now && active == 0) focused = 0;
  // Link requests nobody took are the frame's own output and end with it.
  opened_urls.clear();
  events = nullptr;
}

bool Context::key_pressed(Key key) const {
  if (!events) return false;
  return std::any_of(events->begin(), events->end(), [&](const InputEvent& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k && k->key == key && k->pressed;
  });
}

bool Context::consume_key(Key key) {
  if (!events) return false;
  bool found = false;
  // Removes every matching press from the frame's list, so later widgets and key_pressed no longer
  // see it.
  std::erase_if(*events, [&](const InputEvent& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    if (!k || k->key != key || !k->pressed) return false;
    found = true;
    return true;
  });
  return found;
}

Rect Ui::allocate_rect(Vec2 size) {
  if (!row_started_) {
    row_start_x_ = cursor_.x;
    row_started_ = true;
  }
  Rect r{cursor_, {cursor_.x + size.x, cursor_.y + size.y}};
  // The cursor moves right past the rectangle plus spacing, and the row's height becomes the
  // tallest item so far.
  cursor_.x += size.x + spacing.x;
  row_height_ = std::max(row_height_, size.y);
  return r;
}

void Ui::new_line(float height) {
  if (!row_started_) row_start_x_ = cursor_.x;
  // Returns to the row's starting x and drops by the taller of the row and the requested height,
  // plus spacing.
  cursor_ = {row_start_x_, cursor_.y + std::max(height, row_height_) + spacing.y};
  row_height_ = 0;
}

Response Ui::allocate(Id id, Vec2 size) {
  Response r;
  r.rect = allocate_rect(size);
  if (id == 0) return r;
  // While another widget holds the pointer, this one shows no hover.
  r.hovered = r.rect.contains(ctx_.pointer) && (ctx_.active == 0 || ctx_.active == id);
  if (ctx_.pressed_now && r.rect.contains(ctx_.pointer)) {
    ctx_.active = id;
    ctx_.focused = id;
  }
  if (ctx_.active == id) {
    r.clicked = ctx_.released_now && r.rect.contains(ctx_.pointer);
    r.dragged = ctx_.primary_down;
  }
  r.secondary_clicked = ctx_.secondary_now && r.rect.contains(ctx_.pointer);
  r.has_focus = ctx_.focused == id;
  // Keyboard activation of the focused widget.
  if (r.has_focus && ctx_.focused_at_start == id && (ctx_.consume_key(Key::Space))) r.clicked = true;
  return r;
}

void Ui::label(std::string_view text, std::string_view family, float size) {
  // Labels go through the galley, so Arabic and Hebrew read in their order and forms.
  LayoutJob job;
  job.sections.push_back({std::string(text), std::string(family), size, palette().text});
  const Galley g = layout(job, ctx_.measure);
  // The height is at least 1.3 times the font size, so a short or empty galley still keeps a
  // line's height.
  Rect r = allocate_rect({g.size.x, std::max(g.size.y, size * 1.3f)});
  paint_galley(painter_, r.min, g, job);
  new_line(0);
}

}  // namespace tabryn::ui::tk

namespace tabryn::ui::i18n {

std::string tr(std::string_view key) {
  auto bar = key.rfind('|');
  // Returns the text after the last '|', or the whole key when there is none. For example,
  // "menu|File" gives "File".
  return std::string(bar == std::string_view::npos ? key : key.substr(bar + 1));
}

}  // namespace tabryn::ui::i18n
