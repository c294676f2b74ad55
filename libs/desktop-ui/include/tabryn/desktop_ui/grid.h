// The worksheet canvas: the style each cell shows, the painting of cells, decorations, selection and
// headers through recorded toolkit shapes, the hit areas, the commands that clicks and drags send,
// point-mode references, the in-cell editor box and the frame that ties them together. The grid
// never writes the workbook: every change leaves as an engine command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/desktop_ui/grid_layout.h"
#include "tabryn/desktop_ui/input.h"
#include "tabryn/desktop_ui/palette.h"
#include "tabryn/desktop_ui/tk.h"
#include "tabryn/desktop_ui/tk_ui.h"
#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/engine/selection.h"
#include "tabryn/model/style.h"

namespace tabryn {
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::ui {
class UiApp;
struct EditorState;
}  // namespace tabryn::ui

namespace tabryn::ui::grid {

// ---- display style ----

struct DisplayStyle {
  Style style;
  bool has_fill = false;
  tk::Color fill_color;
  tk::Color text_color;
  std::optional<cf::CfDisplay> cf;
};

// An opaque painter colour of a model colour; Auto gives `automatic`.
tk::Color model_color(const Color& c, const Theme& theme, tk::Color automatic);
// The style a cell shows after its table's style and its conditional formats.
DisplayStyle display_style(const Workbook& book, size_t sheet_index, const Sheet& sheet, uint32_t row, uint32_t col,
                           cf::CfStatsCache& cache);

// ---- cell painting ----

// One painted cell or merged area: its anchor, its screen rectangle and its style.
struct CellPaint {
  uint32_t row = 0, col = 0;
  tk::Rect rect;
  DisplayStyle display;
  bool merged = false;
};

// What a cell's value shows through its number format, kept across frames while the workbook value
// and the zoom stay the same (a command makes a new workbook value, so an edit never shows stale text).
struct FormattedText {
  std::string text;
  std::optional<tk::Color> section_color;
  std::optional<std::pair<std::string, size_t>> repeat;  // character and byte position
  bool numeric = false;
  // The first line's width in the cell's font at its normal size; negative until measured.
  float width = -1;
};
class TextCache {
 public:
  // Empties the cache unless it was filled for this very workbook value, sheet and scale. The cache
  // holds the workbook value, so its address cannot be taken by another one meanwhile.
  void begin(std::shared_ptr<const Workbook> book, size_t sheet, float scale);
  FormattedText* find(uint32_t row, uint32_t col);
  FormattedText& put(uint32_t row, uint32_t col, FormattedText t);
  size_t size() const { return texts_.size(); }

 private:
  std::shared_ptr<const Workbook> book_;
  size_t sheet_ = 0;
  float scale_ = 0;
  std::unordered_map<uint64_t, FormattedText> texts_;
};
// Entries a text cache keeps before it starts over.
inline constexpr size_t kMaxCachedTexts = 200'000;

// Everything one painting pass reads besides the painter.
struct CellsPass {
  const GridLayout& layout;
  const Workbook& book;
  size_t sheet_index;
  const Sheet& sheet;
  cf::CfStatsCache& cf;
  const Palette& palette;
  tk::TextMeasure measure;
  TextCache* texts = nullptr;  // none: nothing is kept
  bool spanish = false;        // formula view shows the Spanish function names
};

// The merged areas of the sheet that intersect rows r0..r1 and columns c0..c1.
std::vector<RangeRef> visible_merges(const Sheet& sheet, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);
// Paints rows r0..r1 and columns c0..c1: gridlines, fills, text, borders, comment triangles and
// filter buttons, in that order.
void paint_cells(tk::Painter& painter, CellsPass& pass, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);
// One border line between two screen points in a border style.
void paint_border_line(tk::Painter& painter, tk::Vec2 from, tk::Vec2 to, BorderStyle style, tk::Color color);
// The text step of one record.
void paint_cell_text(tk::Painter& painter, CellsPass& pass, const CellPaint& cell, const std::vector<RangeRef>& merges,
                     uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);

// ---- hit areas ----

tk::Rect filter_button_rect(const GridLayout& layout, const Sheet& sheet, uint32_t row, uint32_t col);
bool filter_button_hit(const Sheet& sheet, const GridLayout& layout, float x, float y);
std::optional<tk::Rect> validation_button_rect(const GridLayout& layout, const Sheet& sheet, uint32_t row, uint32_t col);
bool on_rect_border(tk::Rect rect, std::span<const tk::Rect> panes, float x, float y);
bool in_rect_and_panes(tk::Rect rect, std::span<const tk::Rect> panes, float x, float y);
bool whole_line_selected(std::span<const RangeRef> ranges, bool rows, uint32_t index);
RangeRef fill_drag_range(const RangeRef& range, uint32_t row, uint32_t col);
bool active_cell_is_checkbox(const Workbook* book, const Sheet& sheet, CellRef active);
// The column (or row) border under x (or y) over the header: the line and its edge position.
std::optional<std::pair<uint32_t, float>> col_border_at(const GridLayout& layout, float x);
std::optional<std::pair<uint32_t, float>> row_border_at(const GridLayout& layout, float y);

// ---- commands ----

// "C7" for row 6, column 2.
std::string cell_text(uint32_t row, uint32_t col);
void click_select(UiApp& app, const RangeRef& clicked, bool add, uint32_t active_row, uint32_t active_col);
void drag_select(UiApp& app, const GridLayout& layout, std::string_view sheet_name, size_t sheet_index, float x, float y);
void run_selection_move(bool extend, bool jump, UiApp& app, int64_t dr, int64_t dc);
std::pair<std::string, nlohmann::json> autofit_column_command(std::span<const RangeRef> ranges, uint32_t col);
std::pair<std::string, nlohmann::json> autofit_row_command(std::span<const RangeRef> ranges, uint32_t row);
void open_link(UiApp& app, std::string_view target);
// Folds the newest undo step into the one before when both were pushed by the same gesture (the
// undo stack held `depth_at_start` steps when it began) and carry the same label.
void merge_repeated_undo(UiApp& app, size_t depth_at_start);

// ---- point mode ----

// Whether a reference may go in at the caret: a formula whose caret follows the pointed span or an
// operator.
bool accepts_reference(const EditorState& editor);
// Puts a reference at the caret, replacing the pointed span when the caret ends it.
void put_reference(EditorState& editor, std::string_view text);
bool point_reference(UiApp& app, size_t sheet_index, std::string_view sheet_name, const RangeRef& range);
void offset_reference(UiApp& app, int64_t dr, int64_t dc, bool extend);

// ---- selection, headers, editor ----

// A block of cells painted with one clip rectangle.
struct Pane {
  uint32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  tk::Rect clip;
};
// The panes of a normal layout in painting order: scrolling, top, left, corner.
std::vector<Pane> frame_panes(const GridLayout& layout);

// Reference colours of a formula being edited, by slot.
inline constexpr tk::Color kReferenceColors[] = {
    tk::Color::rgb(0x2E, 0x6F, 0xD8), tk::Color::rgb(0xD0, 0x3C, 0x3C), tk::Color::rgb(0x7A, 0x4F, 0xC9),
    tk::Color::rgb(0x2B, 0x9A, 0x4A), tk::Color::rgb(0xC2, 0x5E, 0x1E), tk::Color::rgb(0x1D, 0x92, 0xA6),
    tk::Color::rgb(0xB8, 0x3B, 0x8E), tk::Color::rgb(0x8A, 0x7A, 0x1F)};

// A reference of the formula being edited: its sheet (none for the edited sheet), range and slot.
struct FormulaReference {
  std::optional<std::string> sheet;
  RangeRef range;
  uint8_t slot = 0;
};
// The references of a formula text, each distinct text with its own colour slot in turn.
std::vector<FormulaReference> formula_references(std::string_view text);

struct SelectionInputs {
  const GridLayout& layout;
  const Sheet& sheet;
  const Selection& selection;
  tk::Rect glide;
  const Palette& palette;
  const UiApp* app = nullptr;  // editor, gesture and clipboard; none in bare tests
  uint64_t document_id = 0;
  size_t sheet_index = 0;
};
void paint_selection(tk::Painter& painter, const SelectionInputs& in, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);

// The header font size at a scale.
float header_font_size(float scale);
void paint_headers(tk::Painter& grid_painter, const GridLayout& layout, const Sheet& sheet, std::span<const Pane> panes,
                   std::span<const RangeRef> ranges, const Palette& palette, const GridDrag& drag);

struct EditorBox {
  tk::Rect box;
  tk::Rect clip;
  tk::Color fill;
  std::string family;
  float size = 0;
};
// The in-cell editor's box over the edited cell, or nothing when the edit is not shown in the cell.
std::optional<EditorBox> editor_box(const GridLayout& layout, const Workbook& book, const Sheet& sheet,
                                    const EditorState& editor, const tk::TextMeasure& measure);
void paint_editor(tk::Painter& painter, const EditorBox& box, const EditorState& editor, const Palette& palette,
                  const tk::TextMeasure& measure);

// ---- the frame ----

// Pointer facts of one frame over the grid.
struct PointerFrame {
  std::optional<tk::Vec2> pos;
  std::optional<tk::Vec2> press_origin;
  bool hovered = false, clicked = false, drag_started = false, dragged = false, drag_stopped = false;
  bool secondary_clicked = false, double_clicked = false, buttons_down = false;
  Modifiers mods;
};
// Distance the pointer travels with a button held before a press becomes a drag.
inline constexpr float kDragThreshold = 6;
// Two clicks on one cell closer than this begin an edit.
inline constexpr double kDoubleClickMs = 450;

// Reads the frame's pointer events into the grid's pointer facts; `state` carries the press between
// frames.
struct PointerTracker {
  bool down = false;
  bool dragging = false;
  tk::Vec2 origin;
  tk::Vec2 last{-1e9f, -1e9f};
  Modifiers mods;
  double last_click_ms = -1e18;
  tk::Vec2 last_click_pos;
  PointerFrame feed(const std::vector<InputEvent>& events, tk::Rect area, double now_ms);
};

void handle_input(UiApp& app, const PointerFrame& p, const GridLayout& layout, const Sheet& sheet, const Workbook& book);
// Paints the grid of the active sheet into the UI state's shapes and handles its pointer input.
void show_grid(UiApp& app, tk::Rect region);

}  // namespace tabryn::ui::grid
