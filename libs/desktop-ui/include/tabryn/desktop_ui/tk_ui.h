// The immediate-mode region widgets paint into: it lays rectangles out left to right, senses the
// pointer and the keyboard from the frame's own event list (consuming what a widget takes), keeps
// focus and per-widget memory between frames and records shapes into the frame's shape list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/desktop_ui/input.h"
#include "tabryn/desktop_ui/palette.h"
#include "tabryn/desktop_ui/tk.h"

namespace tabryn::ui::tk {

using Id = uint64_t;
// An id derived from a parent id and a text (FNV-1a over both).
Id make_id(Id parent, std::string_view text);

// Width of a text laid out on one line in a family at a size, in points.
using TextMeasure = std::function<float(std::string_view text, std::string_view family, float size)>;
// A measure without fonts: every character half the size plus a twentieth.
float approximate_text_width(std::string_view text, std::string_view family, float size);

// What lives between frames.
struct Context {
  Memory memory;
  ThemeState theme;
  TextMeasure measure = approximate_text_width;
  Vec2 pointer{-1e9f, -1e9f};
  bool primary_down = false;
  Id active = 0;   // the widget the primary button went down on
  Id focused = 0;  // the widget with keyboard focus
  Cursor cursor = Cursor::Default;
  // Addresses the frame's links asked to open, in order; the host takes them out and opens them.
  std::vector<std::string> opened_urls;

  // Per-frame pointer transitions, set by begin_frame.
  bool pressed_now = false, released_now = false, secondary_now = false;
  int clicks_now = 0;
  Id focused_at_start = 0;
  std::vector<InputEvent>* events = nullptr;

  // Reads the frame's pointer events; the event list stays the frame's and widgets consume from it.
  void begin_frame(std::vector<InputEvent>& frame_events);
  // Ends the frame: a press that no widget took clears the focus.
  void end_frame();

  // True (and the press removed) when `key` was pressed this frame.
  bool consume_key(Key key);
  bool key_pressed(Key key) const;
};

class Ui {
 public:
  Ui(Context& ctx, Painter& painter, Vec2 origin, Id id) : ctx_(ctx), painter_(painter), cursor_(origin), id_(id) {}

  Context& ctx() { return ctx_; }
  Painter& painter() { return painter_; }
  Id id() const { return id_; }
  const Palette& palette() const { return Palette::current(ctx_.theme); }
  Vec2 cursor() const { return cursor_; }
  void set_cursor(Vec2 p) { cursor_ = p; }
  Vec2 spacing{6, 4};

  // Allocates `size` at the cursor and senses the pointer on it; `id` 0 senses nothing.
  Response allocate(Id id, Vec2 size);
  // Allocates without sensing.
  Rect allocate_rect(Vec2 size);
  // Moves the cursor to the start of the next row.
  void new_line(float height);
  // Whether the primary button is held on the widget.
  bool is_pointer_down_on(Id id) const { return ctx_.active == id && ctx_.primary_down; }
  void label(std::string_view text, std::string_view family = "ui", float size = 13);
  // The tooltip of the last hovered widget, shown by the window above everything.
  std::string tooltip;

 private:
  Context& ctx_;
  Painter& painter_;
  Vec2 cursor_;
  float row_start_x_ = 0;
  bool row_started_ = false;
  float row_height_ = 0;
  Id id_;
};

}  // namespace tabryn::ui::tk

namespace tabryn::ui::i18n {
// The text of a translation key in the interface language. Until translations load, the English
// text: the key after its last "|" (a key "menu|Open" reads "Open").
std::string tr(std::string_view key);
}  // namespace tabryn::ui::i18n
