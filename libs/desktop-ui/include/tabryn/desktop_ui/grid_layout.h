// The geometry of one sheet on the screen for one frame: where every row and column lies, the
// headers and outline gutters, the frozen panes, the scroll position and the scale; and the grid's
// interaction state kept in the UI state between frames. Light on purpose: the UI state includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/desktop_ui/tk.h"
#include "tabryn/model/geometry.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::ui::grid {

class TextCache;
struct PointerTracker;

inline constexpr uint32_t kRowCount = 1'048'576;
inline constexpr uint32_t kColCount = 16'384;
inline constexpr uint32_t kLastRow = kRowCount - 1;
inline constexpr uint32_t kLastCol = kColCount - 1;

// The outline of one axis: its deepest outline level (0 to 7).
struct LineOutline {
  uint8_t depth = 0;
};

// Sheet units are the sheet's stored sizes (64 × 20 by default); screen units are points. `scale`
// turns the first into the second. A layout is never changed after it is built; copies share the
// line sizes.
struct GridLayout {
  std::shared_ptr<const LineOutline> row_outline, col_outline;
  std::shared_ptr<const LineSizes> row_sizes, col_sizes;
  tk::Rect grid;
  float cells_left = 0, cells_top = 0, cells_right = 0, cells_bottom = 0;
  float scroll_x = 0, scroll_y = 0;
  // The page-layout view's page model; no page model is built yet, so the normal layout stands in.
  bool has_page_model = false;
  float scale = 0.8f;
  float row_header_width = 0, col_header_height = 0;
  float row_gutter_width = 0, col_gutter_height = 0;
  uint32_t frozen_rows = 0, frozen_cols = 0;
  float frozen_width = 0, frozen_height = 0;
  bool right_to_left = false;

  // The layout of the normal view.
  static GridLayout make(const Sheet& sheet, tk::Rect grid, float scroll_x, float scroll_y);

  float col_x(uint32_t col) const;
  float row_y(uint32_t row) const;
  uint32_t col_at_x(float x) const;
  uint32_t row_at_y(float y) const;
  // (row, column) under a screen point.
  std::pair<uint32_t, uint32_t> cell_at(float x, float y) const;
  // The screen rectangle of one cell; merged areas are the caller's.
  tk::Rect cell_rect(uint32_t row, uint32_t col) const;
  // The screen rectangle of a range: top-left of its first cell to bottom-right of its last.
  tk::Rect range_rect(const RangeRef& range) const;
  // One rectangle per pane in which the range can appear: top-left, top-right, bottom-left,
  // bottom-right as far as present.
  std::vector<tk::Rect> pane_rects(const RangeRef& range) const;
  // Rows (or, with `columns`, columns) to freeze for a freeze-bar drag at the point.
  uint32_t freeze_split_at(float x, float y, bool columns) const;
  // The cell area.
  tk::Rect cells() const { return {{cells_left, cells_top}, {cells_right, cells_bottom}}; }
};

// The sheet's zoom percent as a factor, held between 0.1 and 4.
float zoom_factor(const Sheet& sheet);
// The next zoom preset up or down from `zoom` percent; 100 is never stepped over.
uint16_t zoom_step(uint16_t zoom, bool up);
// Rounds to the nearest whole number, halves away from zero.
float round_half_away(float v);

// ---- interaction state kept between frames ----

// The pointer gesture in progress. Only the selection gestures are built; the structural drags
// (resize, fill handle, move, freeze) keep their variants for the painters that show them.
struct GridDrag {
  enum class Kind : uint8_t { None, SelectCells, SelectRows, SelectColumns, MoveColumns, ResizeColumn, ResizeRow,
                              FillHandle, FreezeBar, MoveCells, MoveObject };
  Kind kind = Kind::None;
  uint32_t anchor = 0;                  // SelectRows / SelectColumns
  bool columns = false;                 // FreezeBar
  std::optional<uint32_t> split;        // FreezeBar
  std::optional<RangeRef> target;       // FillHandle
  std::optional<CellRef> new_top_left;  // MoveCells
  uint32_t target_col = 0;              // MoveColumns
  bool moved = false;                   // MoveColumns
};

struct ClickTracker {
  bool set = false;
  uint32_t row = 0, col = 0;
  double ms = 0;
};

struct HoverRecord {
  bool set = false;
  uint32_t row = 0, col = 0;
};

// What the grid keeps in the UI state from one frame to the next.
struct GridState {
  GridDrag drag;
  ClickTracker click;
  HoverRecord hover;
  bool selecting = false;
  // The last range a drag sent, so that a drag sends "selection.set" only when the range changes.
  std::optional<std::string> last_drag_range;
  std::optional<GridLayout> last_layout;
  // Where the selection outline is drawn this frame.
  tk::Rect glide;
  std::optional<tk::Rect> cell_menu;    // cell context menu at (x, y)
  std::optional<std::pair<tk::Vec2, bool>> header_menu;  // header context menu: position, row header
  std::optional<CellRef> validation_request;
  std::optional<std::pair<CellRef, tk::Vec2>> autofilter_request;
  float marquee_phase = 0;
  // Display texts kept across frames, and the pointer's press between frames.
  std::shared_ptr<TextCache> texts;
  std::shared_ptr<PointerTracker> pointer;
  // Where this frame's grid shapes begin in the background layer: the right-to-left mirroring
  // mirrors every shape from here on.
  size_t mirror_from = 0;
  // The depth of the undo stack when the running gesture began.
  size_t undo_depth_at_start = 0;
  tk::Cursor cursor = tk::Cursor::Default;
  std::string hover_tip;
};

}  // namespace tabryn::ui::grid
