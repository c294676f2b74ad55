// The grid's frame: lays the active sheet out once, paints its panes of cells and selection, the
// frozen-pane separators and the headers through the grid's recorded shapes, then hands the frame's
// pointer input to the grid and places the in-cell editor.
#include <algorithm>
#include <cmath>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/language.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

namespace {

constexpr float kScrollbarWidth = 14;
constexpr tk::Color kSeparator = tk::Color::rgb(0x96, 0x96, 0x96);

float to_32nd(float v) { return std::round(v * 32) / 32; }

// Brings the active cell into view: the least scroll that shows it in the scrolling pane.
std::pair<float, float> scroll_into_view(const GridLayout& l, CellRef c, float sx, float sy) {
  const float vw = (l.cells_right - l.cells_left - l.frozen_width) / l.scale;
  const float vh = (l.cells_bottom - l.cells_top - l.frozen_height) / l.scale;
  if (c.col >= l.frozen_cols) {
    const float x0 = static_cast<float>(l.col_sizes->offset_of(c.col) - l.col_sizes->offset_of(l.frozen_cols));
    const float x1 = x0 + static_cast<float>(l.col_sizes->size_of(c.col));
    if (x0 < sx) sx = x0;
    else if (x1 > sx + vw) sx = std::max(0.0f, x1 - vw);
  }
  if (c.row >= l.frozen_rows) {
    const float y0 = static_cast<float>(l.row_sizes->offset_of(c.row) - l.row_sizes->offset_of(l.frozen_rows));
    const float y1 = y0 + static_cast<float>(l.row_sizes->size_of(c.row));
    if (y0 < sy) sy = y0;
    else if (y1 > sy + vh) sy = std::max(0.0f, y1 - vh);
  }
  return {sx, sy};
}

}  // namespace

std::vector<Pane> frame_panes(const GridLayout& l) {
  const uint32_t F = l.frozen_rows, G = l.frozen_cols;
  const float FW = l.frozen_width, FH = l.frozen_height;
  const double top = l.row_sizes->offset_of(F) + l.scroll_y;
  const double left = l.col_sizes->offset_of(G) + l.scroll_x;
  const uint32_t R0 = std::max(F, l.row_sizes->index_at(top));
  const uint32_t R1 = std::min(l.row_sizes->index_at(top + (l.cells_bottom - l.cells_top - FH) / l.scale), kLastRow);
  const uint32_t C0 = std::max(G, l.col_sizes->index_at(left));
  const uint32_t C1 = std::min(l.col_sizes->index_at(left + (l.cells_right - l.cells_left - FW) / l.scale), kLastCol);
  const float cx0 = l.cells_left, cy0 = l.cells_top, cx1 = l.cells_right, cy1 = l.cells_bottom;
  std::vector<Pane> panes;
  panes.push_back({R0, R1, C0, C1, {{cx0 + FW, cy0 + FH}, {cx1, cy1}}});
  if (F > 0) panes.push_back({0, F - 1, C0, C1, {{cx0 + FW, cy0}, {cx1, cy0 + FH}}});
  if (G > 0) panes.push_back({R0, R1, 0, G - 1, {{cx0, cy0 + FH}, {cx0 + FW, cy1}}});
  if (F > 0 && G > 0) panes.push_back({0, F - 1, 0, G - 1, {{cx0, cy0}, {cx0 + FW, cy0 + FH}}});
  return panes;
}

void show_grid(UiApp& app, tk::Rect region) {
  GridState& g = app.grid;
  const Palette& pal = Palette::current(app.tk_ctx.theme);
  region = {{to_32nd(region.min.x), to_32nd(region.min.y)}, {to_32nd(region.max.x), to_32nd(region.max.y)}};

  Document* doc = app.engine().active_document();
  const Sheet* sheet0 = doc ? doc->book->sheet(doc->book->active_sheet) : nullptr;
  const float strip = std::min(region.width(), kScrollbarWidth);
  const bool rtl = sheet0 != nullptr && sheet0->right_to_left;
  const tk::Rect grid = rtl ? tk::Rect{{region.min.x + strip, region.min.y}, region.max}
                            : tk::Rect{region.min, {region.max.x - strip, region.max.y}};
  app.grid_area = RectF{grid.min.x, grid.min.y, grid.max.x, grid.max.y};
  // The vertical scrollbar's strip: plain chrome until the scrollbar lands.
  const tk::Rect bar = rtl ? tk::Rect{region.min, {region.min.x + strip, region.max.y}}
                           : tk::Rect{{region.max.x - strip, region.min.y}, region.max};
  app.tk_shapes.layer(tk::Layer::Background).rect(bar, 0, pal.chrome);
  if (!g.pointer) g.pointer = std::make_shared<PointerTracker>();
  const PointerFrame pointer = g.pointer->feed(app.tk_frame_events, grid, unix_time_ms());
  if (sheet0 == nullptr) return;

  // The workbook value is held for the frame: a command run by the input below may replace the
  // document's workbook without disturbing what this frame paints.
  const std::shared_ptr<const Workbook> book = doc->book;
  const size_t sheet_index = book->active_sheet;
  const Sheet& sheet = *book->sheet(sheet_index);
  const Selection sel = doc->selection;
  const uint64_t doc_id = doc->id;

  auto [sx, sy] = app.sheet_view();
  GridLayout layout = GridLayout::make(sheet, grid, std::max(0.0f, sx), std::max(0.0f, sy));
  if (app.scroll_to_active) {
    app.scroll_to_active = false;
    const auto [nx, ny] = scroll_into_view(layout, sel.active, layout.scroll_x, layout.scroll_y);
    if (nx != layout.scroll_x || ny != layout.scroll_y) layout = GridLayout::make(sheet, grid, nx, ny);
  }
  if (auto* view = app.sheet_view_mut()) *view = {layout.scroll_x, layout.scroll_y};
  // Right-to-left sheets are painted unmirrored until the mirroring step lands, so the visible cells
  // are reported where they are painted.
  app.grid_cells = RectF{layout.cells_left, layout.cells_top, layout.cells_right, layout.cells_bottom};
  // The selection outline jumps to its place (no glide yet).
  g.glide = layout.range_rect(sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back());
  g.last_layout = layout;

  tk::Painter& gp = app.tk_shapes.layer(tk::Layer::Background);
  const tk::Rect outer_clip = gp.push_clip(grid);
  gp.rect(grid, 0, pal.sheet);
  g.mirror_from = gp.shapes.size();

  if (!g.texts) g.texts = std::make_shared<TextCache>();
  g.texts->begin(book, sheet_index, layout.scale);
  cf::CfStatsCache cf_cache;
  CellsPass pass{layout, *book, sheet_index, sheet, cf_cache, pal, app.tk_ctx.measure, g.texts.get(),
                 app.ui_state.language == Language::Spanish};
  const std::vector<Pane> panes = frame_panes(layout);
  const SelectionInputs sin{layout, sheet, sel, g.glide, pal, &app, doc_id, sheet_index};
  for (const Pane& pane : panes) {
    if (pane.r1 < pane.r0 || pane.c1 < pane.c0) continue;
    const tk::Rect old = gp.push_clip(pane.clip);
    paint_cells(gp, pass, pane.r0, pane.r1, pane.c0, pane.c1);
    paint_selection(gp, sin, pane.r0, pane.r1, pane.c0, pane.c1);
    gp.pop_clip(old);
  }
  if (layout.frozen_rows > 0)
    gp.line({layout.cells_left, layout.cells_top + layout.frozen_height},
            {layout.cells_right, layout.cells_top + layout.frozen_height}, 1, kSeparator);
  if (layout.frozen_cols > 0)
    gp.line({layout.cells_left + layout.frozen_width, layout.cells_top},
            {layout.cells_left + layout.frozen_width, layout.cells_bottom}, 1, kSeparator);
  if (sheet.show_headings) paint_headers(gp, layout, sheet, panes, sel.ranges, pal, g.drag);

  // The copy marquee creeps while the clipboard holds a copy.
  if (app.engine().clipboard) {
    const double phase = std::fmod(unix_time_ms() / 1000.0 / 0.12, 8.0);
    g.marquee_phase = std::isfinite(phase) ? static_cast<float>(phase < 0 ? phase + 8 : phase) : 0;
  }

  // Input, when no overlay holds the pointer.
  if (!app.dialog && !app.message && !app.backstage) handle_input(app, pointer, layout, sheet, *book);
  if (!g.hover_tip.empty() && pointer.pos) {
    // The hover tip of a freeze handle or the fill handle, beside the pointer.
    tk::Painter& tip = app.tk_shapes.layer(tk::Layer::Tooltip);
    const float w = app.tk_ctx.measure(g.hover_tip, "ui", 12) + 12;
    const tk::Vec2 at{pointer.pos->x + 12, pointer.pos->y + 18};
    tip.rect({at, {at.x + w, at.y + 22}}, 4, pal.pane, 1, pal.border);
    tip.text({at.x + 6, at.y + 4}, g.hover_tip, "ui", 12, pal.text);
  }
  if (g.cursor != tk::Cursor::Default) app.tk_ctx.cursor = g.cursor;
  g.cursor = tk::Cursor::Default;

  // The in-cell editor, over this frame's cells (an edit begun by this frame's input shows now).
  const Document* now = app.engine().active_document();
  if (app.editor && now != nullptr && now->id == app.editor->document_id) {
    const Workbook& nb = *now->book;
    if (const Sheet* es = nb.sheet(nb.active_sheet)) {
      if (auto box = editor_box(layout, nb, *es, *app.editor, app.tk_ctx.measure)) {
        const tk::Rect old = gp.push_clip(box->clip);
        paint_editor(gp, *box, *app.editor, pal, app.tk_ctx.measure);
        gp.pop_clip(old);
      }
    }
  }
  gp.pop_clip(outer_clip);
}

}  // namespace tabryn::ui::grid
