// The pointer over the grid: what lies under it and in which order it is tested, the cursor, the
// gesture kept between frames, and what a press, a drag and a release do on cells and headers. Every
// change leaves as a command.
#include <algorithm>
#include <cmath>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/comment.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

namespace {

// Auto-scroll while a drag leaves the cells: sheet units per frame and the screen margins.
constexpr float kScrollX = 30, kScrollY = 20;
constexpr float kNearLead = 12, kNearTrail = 24;
// Reach of the freeze handles.
constexpr float kFreezeReach = 3;
// Below this fraction of a linked cell's width a click follows the link.
constexpr float kLinkReach = 0.8f;

// Bounds are inclusive on all four sides, so a point exactly on cells_left or cells_top is a cell.
// The header tests below use a strict < against those edges, so cells and headers never overlap.
bool in_cells(const GridLayout& l, tk::Vec2 p) {
  return p.x >= l.cells_left && p.x <= l.cells_right && p.y >= l.cells_top && p.y <= l.cells_bottom;
}
// The band of col_header_height directly above cells_top, from cells_left to the right with no
// right bound. When headings are off the height is 0 and the band is empty.
bool in_col_header(const GridLayout& l, tk::Vec2 p) {
  return p.y < l.cells_top && p.y >= l.cells_top - l.col_header_height && p.x >= l.cells_left;
}
bool in_row_header(const GridLayout& l, tk::Vec2 p) {
  return p.x < l.cells_left && p.x >= l.cells_left - l.row_header_width && p.y >= l.cells_top;
}
// The block where the row-header column and the column-header strip cross; press selects the whole
// sheet here.
bool in_corner(const GridLayout& l, tk::Vec2 p) {
  return p.x < l.cells_left && p.x >= l.cells_left - l.row_header_width && p.y < l.cells_top &&
         p.y >= l.cells_top - l.col_header_height;
}
// Within kFreezeReach on either side of the x where frozen columns end, and only in the top 40% of
// the header band. For example, a 21-point header gives a handle 8.4 points tall.
bool on_col_freeze(const GridLayout& l, tk::Vec2 p) {
  const float top = l.cells_top - l.col_header_height;
  return std::abs(p.x - (l.cells_left + l.frozen_width)) <= kFreezeReach && p.y >= top &&
         p.y <= top + 0.4f * l.col_header_height;
}
// The row counterpart: within 3 points of the frozen-rows edge, across only the left 40% of the
// row header.
bool on_row_freeze(const GridLayout& l, tk::Vec2 p) {
  const float left = l.cells_left - l.row_header_width;
  return std::abs(p.y - (l.cells_top + l.frozen_height)) <= kFreezeReach && p.x >= left &&
         p.x <= left + 0.4f * l.row_header_width;
}

// The range a gesture acts on: the newest range, or the active cell alone when the selection holds
// no ranges.
RangeRef last_range(const Selection& s) { return s.ranges.empty() ? RangeRef::cell(s.active) : s.ranges.back(); }

// Either argument order gives the same span. For example, whole_cols(5, 2) covers columns 2 to 5
// on every row; whole_rows mirrors this across all columns.
RangeRef whole_cols(uint32_t a, uint32_t b) { return {{0, std::min(a, b)}, {kLastRow, std::max(a, b)}}; }
RangeRef whole_rows(uint32_t a, uint32_t b) { return {{std::min(a, b), 0}, {std::max(a, b), kLastCol}}; }

// The fill handle is a 9-point square centred on the last range's bottom-right corner. It is
// tested together with the panes of the range's end cell, not of the whole range.
bool on_fill_handle(const GridLayout& l, const RangeRef& last, tk::Vec2 p) {
  const tk::Rect r = l.range_rect(last);
  const tk::Rect box{{r.max.x - 4.5f, r.max.y - 4.5f}, {r.max.x + 4.5f, r.max.y + 4.5f}};
  const auto panes = l.pane_rects(RangeRef::cell(last.end));
  return in_rect_and_panes(box, panes, p.x, p.y);
}

// The border test passes every pane the range spans, so a range cut by a frozen split can be
// grabbed on both sides.
bool on_selection_border(const GridLayout& l, const RangeRef& last, tk::Vec2 p) {
  const auto panes = l.pane_rects(last);
  return on_rect_border(l.range_rect(last), panes, p.x, p.y);
}

// Shifts the view's stored offsets (first by dx, second by dy) and clamps each at 0. A zero delta
// on both axes, or no sheet view, changes nothing.
void auto_scroll(UiApp& app, float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  auto* view = app.sheet_view_mut();
  if (view == nullptr) return;
  view->first = std::max(0.0f, view->first + dx);
  view->second = std::max(0.0f, view->second + dy);
}

// selection.set is sent only when the A1 text differs from the last one sent in this gesture, so
// holding still over a header issues no command per frame. press and release reset the key.
void select_lines(UiApp& app, const RangeRef& r, CellRef active) {
  const std::string range = r.fmt_a1();
  if (app.grid.last_drag_range == range) return;
  app.grid.last_drag_range = range;
  (void)app.engine().run_command_text("selection.set",
                                      nlohmann::json{{"range", range}, {"active", cell_text(active.row, active.col)}});
}

// A click on a cell: a second click on the same cell within the double-click time begins an edit.
void cell_click(UiApp& app, const PointerFrame& p, const GridLayout& l, const Sheet& sheet, const Workbook& book,
                CellRef cell, tk::Vec2 at) {
  GridState& g = app.grid;
  const double now = unix_time_ms();
  // A double click needs the stored click on the same cell, under kDoubleClickMs ago, and no
  // shift. The stored click is cleared, so a third click starts over instead of editing again.
  if (g.click.set && g.click.row == cell.row && g.click.col == cell.col && now - g.click.ms < kDoubleClickMs &&
      !p.mods.shift) {
    g.click.set = false;
    app.begin_cell_edit(std::nullopt, false);
    return;
  }
  // Any other click becomes the candidate first click of a double click.
  g.click = {true, cell.row, cell.col, now};
  const std::string a1 = cell_text(cell.row, cell.col);
  // Command without shift passes true to click_select, where a plain click passes false.
  if (p.mods.command && !p.mods.shift) {
    click_select(app, RangeRef::cell(cell), true, cell.row, cell.col);
  } else if (!p.mods.shift) {
    click_select(app, RangeRef::cell(cell), false, cell.row, cell.col);
    // Checkbox toggling and link following run only on a finished click, not on a press that
    // becomes a drag.
    if (p.clicked) {
      if (book.styles.style(sheet.effective_style(cell.row, cell.col)).num_fmt_text() == "checkbox")
        (void)app.execute("cell.toggleCheckbox", nlohmann::json{{"cell", a1}});
      auto link = sheet.hyperlinks.find(cell);
      if (link != sheet.hyperlinks.end() && !p.mods.alt && !p.mods.ctrl && !p.mods.command) {
        const tk::Rect r = l.cell_rect(cell.row, cell.col);
        // Only the left 80% of the cell follows the link. In a 100-point-wide cell, x from min.x
        // up to min.x + 80 opens it; the rest only selects.
        if (at.x < r.min.x + kLinkReach * r.width()) open_link(app, link->second.target);
      }
    }
  } else if (Document* d = app.engine().active_document()) {
    // Shift extends from the anchor to the clicked cell, normalised to top-left/bottom-right. For
    // example, anchor D5 and click B2 give B2:D5, and the active cell stays put.
    const CellRef anchor = d->selection.anchor;
    const RangeRef span{{std::min(anchor.row, cell.row), std::min(anchor.col, cell.col)},
                        {std::max(anchor.row, cell.row), std::max(anchor.col, cell.col)}};
    (void)app.engine().run_command_text(
        "selection.set", nlohmann::json{{"range", span.fmt_a1()}, {"active", cell_text(d->selection.active.row, d->selection.active.col)}});
    // The anchor is written back after the command, so later shift-clicks keep extending from the
    // same corner.
    if (Document* after = app.engine().active_document()) after->selection.anchor = anchor;
  }
}

// Tests what lies under the press in a fixed order: freeze handles, corner, column header, row
// header. Inside cells it then tests the validation button, filter button, open editor, fill
// handle, selection border and finally a plain click. The first match sets the gesture and
// returns.
void press(UiApp& app, const PointerFrame& p, const GridLayout& l, const Sheet& sheet, const Workbook& book,
           const Selection& sel) {
  GridState& g = app.grid;
  // press_origin is preferred because a drag is reported only after the pointer has passed the
  // threshold, so pos has already moved away from the press.
  const tk::Vec2 at = p.press_origin.value_or(*p.pos);
  const size_t sheet_index = book.active_sheet;
  g.last_drag_range.reset();
  // Taken before any command of this press runs.
  if (const Document* d = app.engine().active_document()) g.undo_depth_at_start = d->undo.size();
  if (on_col_freeze(l, at) || on_row_freeze(l, at)) {
    g.drag = {};
    g.drag.kind = GridDrag::Kind::FreezeBar;
    // When both handles match, the column handle wins.
    g.drag.columns = on_col_freeze(l, at);
    return;
  }
  if (in_corner(l, at)) {
    (void)app.engine().run_command_text("selection.set", nlohmann::json{{"range", whole_rows(0, kLastRow).fmt_a1()}});
    return;
  }
  const RangeRef last = last_range(sel);
  if (in_col_header(l, at)) {
    // A press on a column border starts a resize and selects nothing.
    if (auto b = col_border_at(l, at.x)) {
      g.drag = {};
      g.drag.kind = GridDrag::Kind::ResizeColumn;
      g.drag.anchor = b->first;
      return;
    }
    const uint32_t c = l.col_at_x(at.x);
    // When point_reference returns true, the header press goes into the formula and the selection
    // stays.
    if (point_reference(app, sheet_index, sheet.name, whole_cols(c, c))) return;
    // Shift extends from the anchor's column. For example, anchor column 2 and a press on column 5
    // select columns 2 to 5, and the drag keeps 2 as its anchor.
    const uint32_t anchor = p.mods.shift ? sel.anchor.col : c;
    // The active cell goes to the first row shown at the top of the cells, one point below
    // cells_top.
    click_select(app, whole_cols(anchor, c), p.mods.command, l.row_at_y(l.cells_top + 1), c);
    g.drag = {};
    g.drag.kind = GridDrag::Kind::SelectColumns;
    g.drag.anchor = anchor;
    return;
  }
  if (in_row_header(l, at)) {
    if (auto b = row_border_at(l, at.y)) {
      g.drag = {};
      g.drag.kind = GridDrag::Kind::ResizeRow;
      g.drag.anchor = b->first;
      return;
    }
    const uint32_t r = l.row_at_y(at.y);
    if (point_reference(app, sheet_index, sheet.name, whole_rows(r, r))) return;
    const uint32_t anchor = p.mods.shift ? sel.anchor.row : r;
    // Likewise, the active cell goes to the first column shown after cells_left.
    click_select(app, whole_rows(anchor, r), p.mods.command, r, l.col_at_x(l.cells_left + 1));
    g.drag = {};
    g.drag.kind = GridDrag::Kind::SelectRows;
    g.drag.anchor = anchor;
    return;
  }
  // Presses in gutters or other areas outside every region leave the gesture untouched.
  if (!in_cells(l, at)) return;
  const auto [row, col] = l.cell_at(at.x, at.y);
  const CellRef cell{row, col};
  // The validation button belongs to the active cell, not the pressed one, and a press inside it
  // only raises the request.
  if (auto vb = validation_button_rect(l, sheet, sel.active.row, sel.active.col);
      vb && at.x >= vb->min.x && at.x <= vb->max.x && at.y >= vb->min.y && at.y <= vb->max.y) {
    g.validation_request = sel.active;
    return;
  }
  if (filter_button_hit(sheet, l, at.x, at.y)) {
    g.autofilter_request = std::make_pair(cell, at);
    return;
  }
  // With an editor that accepts references, the pressed cell is inserted as a reference and the
  // press becomes a reference-selecting drag. Otherwise the edit is written first, and the press
  // is dropped when write_cells returns false.
  if (app.editor) {
    if (accepts_reference(*app.editor)) {
      std::string text = cell_text(row, col);
      // A cell on another sheet than the editor's gets the quoted sheet name and "!" in front, for
      // example quote_sheet_name(name) + "!B2".
      if (app.editor->sheet != sheet_index) text = formula::quote_sheet_name(sheet.name) + "!" + text;
      put_reference(*app.editor, text);
      app.editor->pointed_by_pointer = true;
      app.editor->pointed_cell = cell;
      g.drag = {};
      g.drag.kind = GridDrag::Kind::SelectCells;
      g.selecting = true;
      // If the frame already reports a drag, the selection extends to the current pointer at once.
      if (p.drag_started && p.pos) drag_select(app, l, sheet.name, sheet_index, p.pos->x, p.pos->y);
      return;
    }
    if (!app.write_cells(0, 0)) return;
  }
  // app.editor is tested again here because write_cells ran above; fill and move start only with
  // no editor.
  if (!app.editor && on_fill_handle(l, last, at)) {
    g.drag = {};
    g.drag.kind = GridDrag::Kind::FillHandle;
    return;
  }
  // Moving cells needs the press to already be a drag; a plain click on the border falls through
  // to a cell click.
  if (p.drag_started && !app.editor && on_selection_border(l, last, at)) {
    g.drag = {};
    g.drag.kind = GridDrag::Kind::MoveCells;
    return;
  }
  cell_click(app, p, l, sheet, book, cell, at);
  // Every cell press, click or drag, leaves a SelectCells gesture with selecting set.
  g.drag = {};
  g.drag.kind = GridDrag::Kind::SelectCells;
  g.selecting = true;
  if (p.drag_started && p.pos) drag_select(app, l, sheet.name, sheet_index, p.pos->x, p.pos->y);
}

void hover(UiApp& app, const PointerFrame& p, const GridLayout& l, const Selection& sel) {
  GridState& g = app.grid;
  // The tip is cleared each frame and shown only while a rule below sets it. Tips appear only when
  // idle, with no gesture and no button held.
  g.hover_tip.clear();
  if (!p.hovered || !p.pos) return;
  const tk::Vec2 at = *p.pos;
  const bool idle = g.drag.kind == GridDrag::Kind::None && !p.buttons_down;
  if (on_col_freeze(l, at)) {
    g.cursor = tk::Cursor::ResizeHorizontal;
    if (idle) g.hover_tip = i18n::tr("Drag to freeze columns");
    return;
  }
  // During a freeze-bar drag the cursor follows the dragged bar's orientation even after the
  // pointer leaves the handle.
  if (g.drag.kind == GridDrag::Kind::FreezeBar || on_row_freeze(l, at)) {
    const bool cols = g.drag.kind == GridDrag::Kind::FreezeBar ? g.drag.columns : false;
    g.cursor = cols ? tk::Cursor::ResizeHorizontal : tk::Cursor::ResizeVertical;
    if (idle && on_row_freeze(l, at)) g.hover_tip = i18n::tr("Drag to freeze rows");
    return;
  }
  const RangeRef last = last_range(sel);
  // The same precedence as press: header borders, fill handle, selection border inside cells, then
  // column header. Where nothing matches, such as the row-header body, the cursor keeps its
  // previous value.
  if (in_col_header(l, at) && col_border_at(l, at.x)) {
    g.cursor = tk::Cursor::ResizeHorizontal;
  } else if (in_row_header(l, at) && row_border_at(l, at.y)) {
    g.cursor = tk::Cursor::ResizeVertical;
  } else if (!app.editor && on_fill_handle(l, last, at)) {
    g.cursor = tk::Cursor::Default;
    if (idle) g.hover_tip = "Drag to fill cells. Drag from inside a cell to select a range.";
  } else if (in_cells(l, at)) {
    g.cursor = !app.editor && on_selection_border(l, last, at) ? tk::Cursor::Move : tk::Cursor::Default;
  } else if (in_col_header(l, at)) {
    const uint32_t c = l.col_at_x(at.x);
    // Move cursor only when the selection is exactly one range covering every row and the column
    // under the pointer lies inside it.
    const bool one_whole = sel.ranges.size() == 1 && sel.ranges[0].start.row == 0 && sel.ranges[0].end.row == kLastRow &&
                           c >= sel.ranges[0].start.col && c <= sel.ranges[0].end.col;
    g.cursor = one_whole ? tk::Cursor::Move : tk::Cursor::Default;
  }
  if (in_cells(l, at)) {
    g.hover = {true, l.row_at_y(at.y), l.col_at_x(at.x)};
  } else {
    g.hover.set = false;
  }
}

}  // namespace

// Folds one frame's events into a PointerFrame, keeping down, dragging, origin, the last position
// and the last click across frames. A primary press counts only inside area, but its release ends
// the press wherever it happens. Secondary buttons report only a release inside area, and other
// buttons are ignored.
PointerFrame PointerTracker::feed(const std::vector<InputEvent>& events, tk::Rect area, double now_ms) {
  PointerFrame f;
  auto inside = [&](tk::Vec2 p) { return p.x >= area.min.x && p.y >= area.min.y && p.x < area.max.x && p.y < area.max.y; };
  for (const InputEvent& e : events) {
    if (const auto* m = std::get_if<PointerMoved>(&e)) {
      last = {m->x, m->y};
      // The drag starts once per press, on the first move farther than kDragThreshold from the
      // press origin.
      if (down && !dragging && std::hypot(last.x - origin.x, last.y - origin.y) > kDragThreshold) {
        dragging = true;
        f.drag_started = true;
      }
    } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
      last = {b->x, b->y};
      // Modifiers are refreshed only by button events; moves keep the previous ones.
      mods = b->modifiers;
      if (b->button == PointerButton::Secondary) {
        if (!b->pressed && inside(last)) f.secondary_clicked = true;
        continue;
      }
      if (b->button != PointerButton::Primary) continue;
      if (b->pressed) {
        if (!inside(last)) continue;
        down = true;
        dragging = false;
        origin = last;
        f.press_origin = origin;
      } else if (down) {
        down = false;
        f.press_origin = origin;
        if (dragging) {
          dragging = false;
          f.drag_stopped = true;
        } else {
          f.clicked = true;
          // A double click needs the previous click under kDoubleClickMs earlier and no farther
          // than kDragThreshold away.
          f.double_clicked = now_ms - last_click_ms < kDoubleClickMs &&
                             std::hypot(last.x - last_click_pos.x, last.y - last_click_pos.y) <= kDragThreshold;
          // After a double click the stored time drops to -1e18, so a quick third click is single,
          // not another double.
          last_click_ms = f.double_clicked ? -1e18 : now_ms;
          last_click_pos = last;
        }
      }
    }
  }
  // press_origin is reported on every frame while held, and also on the release frame.
  if (down) f.press_origin = origin;
  f.dragged = dragging;
  f.buttons_down = down;
  f.mods = mods;
  // pos stays empty while last.x is at or below -1e8.
  if (last.x > -1e8f) f.pos = last;
  f.hovered = f.pos && inside(*f.pos);
  return f;
}

void handle_input(UiApp& app, const PointerFrame& p, const GridLayout& l, const Sheet& sheet, const Workbook& book) {
  GridState& g = app.grid;
  const Document* doc = app.engine().active_document();
  // Without an active document, the selection used is the single cell at row 0, column 0.
  const Selection sel = doc ? doc->selection : Selection::single_cell(0, 0);
  hover(app, p, l, sel);
  if ((p.clicked || p.drag_started) && app.selected_object) app.selected_object.reset();

  // Double clicks on header borders autofit.
  if (p.clicked && p.double_clicked && p.pos) {
    // A double click on a header border runs the autofit command built from the selection and that
    // border. It then clears the gesture and skips the rest of the frame.
    const tk::Vec2 at = *p.pos;
    std::optional<std::pair<std::string, nlohmann::json>> cmd;
    if (in_col_header(l, at)) {
      if (auto b = col_border_at(l, at.x)) cmd = autofit_column_command(sel.ranges, b->first);
    } else if (in_row_header(l, at)) {
      if (auto b = row_border_at(l, at.y)) cmd = autofit_row_command(sel.ranges, b->first);
    }
    if (cmd) {
      app.run_command(cmd->first, std::move(cmd->second));
      g.drag = {};
      g.selecting = false;
      return;
    }
  }

  // A frame is a press when a drag started, or when a click arrives with no gesture running.
  const bool press_frame = p.drag_started || (p.clicked && g.drag.kind == GridDrag::Kind::None);
  if (press_frame && (p.pos || p.press_origin)) {
    // A press frame with only press_origin and no pos does nothing further.
    if (!p.pos) return;
    press(app, p, l, sheet, book, sel);
    // A click is pressed and released within the frame: its gesture ends with it, so a click in the
    // very next frame is a press again.
    if (!p.drag_started && !p.buttons_down) {
      g.drag = {};
      g.selecting = false;
      g.last_drag_range.reset();
    }
    return;
  }

  // Drag.
  if (p.dragged && p.pos && g.drag.kind != GridDrag::Kind::None) {
    const tk::Vec2 at = *p.pos;
    // Scroll direction comes from the edge margins. For example, with cells_left 50, x 55 is under
    // 62, so dx = -30.
    const float dx = at.x < l.cells_left + kNearLead ? -kScrollX : at.x > l.cells_right - kNearTrail ? kScrollX : 0;
    const float dy = at.y < l.cells_top + kNearLead ? -kScrollY : at.y > l.cells_bottom - kNearTrail ? kScrollY : 0;
    // Header and fill drags map the pointer clamped one point inside the cells, so going past an
    // edge keeps the edge row or column. The std::max keeps the clamp bounds ordered when the area
    // is under 2 points wide.
    const float cx = std::clamp(at.x, l.cells_left + 1, std::max(l.cells_left + 1, l.cells_right - 1));
    const float cy = std::clamp(at.y, l.cells_top + 1, std::max(l.cells_top + 1, l.cells_bottom - 1));
    switch (g.drag.kind) {
      case GridDrag::Kind::SelectCells:
        auto_scroll(app, dx, dy);
        // Cell selection gets the unclamped point.
        drag_select(app, l, sheet.name, book.active_sheet, at.x, at.y);
        break;
      case GridDrag::Kind::SelectRows:
        auto_scroll(app, 0, dy);
        select_lines(app, whole_rows(g.drag.anchor, l.row_at_y(cy)), sel.active);
        break;
      case GridDrag::Kind::SelectColumns:
        auto_scroll(app, dx, 0);
        select_lines(app, whole_cols(g.drag.anchor, l.col_at_x(cx)), sel.active);
        break;
      case GridDrag::Kind::FillHandle:
        auto_scroll(app, dx, dy);
        // Only the fill target is recorded here; no command runs during the drag.
        g.drag.target = fill_drag_range(last_range(sel), l.row_at_y(cy), l.col_at_x(cx));
        break;
      default: break;
    }
  }

  // Release.
  if (p.drag_stopped || (!p.dragged && !p.buttons_down && g.drag.kind != GridDrag::Kind::None)) {
    // Copied before reset so the finished gesture's kind can still be tested.
    const GridDrag done = g.drag;
    g.drag = {};
    if (done.kind == GridDrag::Kind::SelectCells && p.drag_stopped && p.pos)
      drag_select(app, l, sheet.name, book.active_sheet, p.pos->x, p.pos->y);
    g.selecting = false;
    g.last_drag_range.reset();
  }

  // Context menus.
  if (p.secondary_clicked && p.pos) {
    const tk::Vec2 at = *p.pos;
    if (in_cells(l, at)) {
      const auto [row, col] = l.cell_at(at.x, at.y);
      const bool selected = std::any_of(sel.ranges.begin(), sel.ranges.end(), [&](const RangeRef& r) { return r.contains({row, col}); });
      // A right-click on a cell outside every selected range first selects that cell; inside a
      // selection the selection stays.
      if (!selected) (void)app.engine().run_command_text("selection.set", nlohmann::json{{"cell", cell_text(row, col)}});
    }
    const bool col_head = in_col_header(l, at), row_head = in_row_header(l, at);
    if (col_head || row_head) {
      const uint32_t i = col_head ? l.col_at_x(at.x) : l.row_at_y(at.y);
      // A right-click on a header reselects just that line unless it is already wholly selected.
      if (!whole_line_selected(sel.ranges, row_head, i))
        (void)app.engine().run_command_text("selection.set",
                                            nlohmann::json{{"range", (col_head ? whole_cols(i, i) : whole_rows(i, i)).fmt_a1()}});
      g.header_menu = std::make_pair(at, row_head);
    } else {
      // Anywhere outside the headers, including the corner and gutters, opens the cell menu at a
      // zero-size rect under the pointer.
      g.cell_menu = tk::Rect{at, at};
    }
  }
}

}  // namespace tabryn::ui::grid
