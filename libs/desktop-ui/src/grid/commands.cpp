// What the grid's gestures send: selection by click and drag, moving the selection, autofit
// commands, following a hyperlink, folding a gesture's repeated undo steps, and the references that
// pointing puts into a formula being edited. The grid writes only through commands.
#include <algorithm>
#include <cctype>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/engine.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/sheet.h"

namespace tabryn::ui::grid {

namespace {

// Joins ranges with commas, the multi-range form that selection.set receives; an empty list gives
// an empty string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

// Normalises two corners into a range: cells (4,1) and (1,0) give start (1,0) and end (4,1).
RangeRef span_of(CellRef a, CellRef b) {
  return {{std::min(a.row, b.row), std::min(a.col, b.col)}, {std::max(a.row, b.row), std::max(a.col, b.col)}};
}

// Each selected range in A1 form, in selection order; the last one is the range drag_select
// replaces.
std::vector<std::string> selected_texts(const Document& d) {
  std::vector<std::string> out;
  for (const RangeRef& r : d.selection.ranges) out.push_back(r.fmt_a1());
  return out;
}

// The cell under a point clamped one point inside the cell area; nothing when the area is too small
// to hold such a point.
std::optional<CellRef> drag_cell(const GridLayout& l, float x, float y) {
  // Clamping keeps a drag beyond the grid's edge on the edge cells, so dragging outside still
  // extends the selection.
  if (l.cells_right - l.cells_left < 2 || l.cells_bottom - l.cells_top < 2) return std::nullopt;
  const float cx = std::clamp(x, l.cells_left + 1, l.cells_right - 1);
  const float cy = std::clamp(y, l.cells_top + 1, l.cells_bottom - 1);
  return CellRef{l.row_at_y(cy), l.col_at_x(cx)};
}

// The sheet name is quoted as the formula printer requires before the "!" separator.
std::string qualified(std::string text, std::string_view sheet_name) {
  return formula::quote_sheet_name(sheet_name) + "!" + text;
}

// The last character before the caret other than white space.
std::optional<char> last_before(const EditorState& e, size_t byte_caret) {
  // Scans bytes backwards, so for non-ASCII text the returned char may be a byte from inside a
  // multi-byte sequence.
  for (size_t i = byte_caret; i > 0; --i) {
    const char ch = e.text[i - 1];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
    return ch;
  }
  return std::nullopt;
}

size_t caret_bytes(const EditorState& e) {
  // The caret counts Unicode scalars; the text is edited by byte offsets.
  return core::utf8_offset_of_scalar(e.text, e.caret);
}

}  // namespace

// Rows print one-based: row 0 gives the number 1. Widening to 64 bits keeps the last row from
// wrapping when 1 is added.
std::string cell_text(uint32_t row, uint32_t col) { return core::column_letters(col) + std::to_string(uint64_t{row} + 1); }

void click_select(UiApp& app, const RangeRef& clicked, bool add, uint32_t active_row, uint32_t active_col) {
  std::vector<std::string> list;
  const Document* d = app.engine().active_document();
  if (add && d != nullptr) list = selected_texts(*d);
  const std::string t = clicked.fmt_a1();
  if (add) {
    // Adding a clicked range already in a multi-range selection removes it; if it is the whole
    // selection it stays as is; otherwise it is appended.
    if (list.size() > 1 && std::find(list.begin(), list.end(), t) != list.end()) {
      std::erase(list, t);
    } else if (!(list.size() == 1 && list[0] == t)) {
      list.push_back(t);
    }
  } else {
    list = {t};
  }
  nlohmann::json params{{"range", join(list)}};
  // The active cell is sent only when the clicked range is still selected.
  if (std::find(list.begin(), list.end(), t) != list.end()) params["active"] = cell_text(active_row, active_col);
  (void)app.engine().run_command_text("selection.set", std::move(params));
}

void drag_select(UiApp& app, const GridLayout& layout, std::string_view sheet_name, size_t sheet_index, float x, float y) {
  const std::optional<CellRef> cell = drag_cell(layout, x, y);
  if (!cell) return;
  // While a formula is being pointed, a drag rewrites the reference from the cell where pointing
  // began instead of changing the selection.
  if (app.editor && app.editor->pointed_span) {
    if (!app.editor->pointed_cell) return;
    const CellRef from = *app.editor->pointed_cell;
    std::string text = from == *cell ? cell_text(cell->row, cell->col) : span_of(from, *cell).fmt_a1();
    if (sheet_index != app.editor->sheet) text = qualified(std::move(text), sheet_name);
    put_reference(*app.editor, text);
    return;
  }
  Document* d = app.engine().active_document();
  if (d == nullptr) return;
  std::vector<std::string> list = selected_texts(*d);
  // The last range is the one being dragged; it is replaced by the span from the anchor to the
  // cell under the pointer.
  if (!list.empty()) list.pop_back();
  const CellRef anchor = d->selection.anchor;
  list.push_back(span_of(anchor, *cell).fmt_a1());
  const std::string range = join(list);
  // The outcome is the same whether or not an unchanged range is sent again; not sending it keeps
  // the journal to one entry per change.
  if (app.grid.last_drag_range == range) return;
  app.grid.last_drag_range = range;
  nlohmann::json params{{"range", range}, {"active", cell_text(d->selection.active.row, d->selection.active.col)}};
  (void)app.engine().run_command_text("selection.set", std::move(params));
  // The anchor read before the command is written back, so every step of the drag spans from the
  // same corner.
  if (Document* after = app.engine().active_document()) after->selection.anchor = anchor;
}

void run_selection_move(bool extend, bool jump, UiApp& app, int64_t dr, int64_t dc) {
  (void)app.engine().run_command_text("selection.move", nlohmann::json{{"dr", dr}, {"dc", dc}, {"extend", extend}, {"jump", jump}});
  // The next frame scrolls the moved active cell into view.
  app.scroll_to_active = true;
}

std::pair<std::string, nlohmann::json> autofit_column_command(std::span<const RangeRef> ranges, uint32_t col) {
  // A column inside a selected whole-column range autofits with no parameters; otherwise only that
  // column is named.
  for (const RangeRef& r : ranges)
    if (r.start.row == 0 && r.end.row == kLastRow && col >= r.start.col && col <= r.end.col)
      return {"home.autofitColumnWidth", nlohmann::json::object()};
  const RangeRef whole{{0, col}, {kLastRow, col}};
  return {"home.autofitColumnWidth", nlohmann::json{{"cols", whole.fmt_a1()}}};
}

std::pair<std::string, nlohmann::json> autofit_row_command(std::span<const RangeRef> ranges, uint32_t row) {
  // The same rule for rows: a whole-row selection covering the row sends no parameters.
  for (const RangeRef& r : ranges)
    if (r.start.col == 0 && r.end.col == kLastCol && row >= r.start.row && row <= r.end.row)
      return {"home.autofitRowHeight", nlohmann::json::object()};
  const RangeRef whole{{row, 0}, {row, kLastCol}};
  return {"home.autofitRowHeight", nlohmann::json{{"rows", whole.fmt_a1()}}};
}

void open_link(UiApp& app, std::string_view target) {
  const std::string t(core::trim_white_space(target));
  // Links with control characters, then network paths, are refused before any other check.
  if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    app.message = MessageBoxState{"Hyperlink", "The link contains control characters."};
    return;
  }
  if (t.starts_with("\\\\") || t.starts_with("//")) {
    app.message = MessageBoxState{"Hyperlink", "Links to network locations aren't opened."};
    return;
  }
  const size_t colon = t.find(':');
  const bool has_scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(t[0])) &&
                          std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          }) &&
                          colon > 1;  // "C:" style drive letters read as references, not schemes
  if (!has_scheme) {
    size_t i = 0;
    while (i < t.size() && t[i] == '#') ++i;
    (void)app.engine().run_command_text("edit.goTo", nlohmann::json{{"reference", t.substr(i)}});
    app.scroll_to_active = true;
    return;
  }
  const std::string scheme = core::ascii_lower(t.substr(0, colon));
  // Only http, https and mailto with something after the colon reach openLink; every other scheme
  // gets a message.
  if ((scheme == "http" || scheme == "https" || scheme == "mailto") && colon + 1 < t.size()) {
    app.run_command("openLink", nlohmann::json{{"url", t}});
    return;
  }
  app.message = MessageBoxState{"Hyperlink", "Links of type \"" + t.substr(0, colon) +
                                                 ":\" aren't opened. Only http, https and mailto links are allowed."};
}

void merge_repeated_undo(UiApp& app, size_t depth_at_start) {
  Document* d = app.engine().active_document();
  if (d == nullptr || d->undo.size() < 2) return;
  // Only steps this gesture pushed fold: a step from before the gesture (a dialog, an earlier drag)
  // keeps its own undo.
  if (d->undo.size() - 1 <= depth_at_start) return;
  // Two steps fold only when they share a label: depth 3 at the start and five steps now folds,
  // while four steps do not, the one below being from before the gesture.
  if (d->undo[d->undo.size() - 1].label != d->undo[d->undo.size() - 2].label) return;
  d->undo.pop_back();
}

// ---- point mode ----

bool accepts_reference(const EditorState& e) {
  // Only formulas take pointed references.
  if (!e.text.starts_with("=")) return false;
  const size_t at = caret_bytes(e);
  // A caret right after the last pointed reference lets a new reference replace it.
  if (e.pointed_span && e.pointed_span->second == at) return true;
  const std::optional<char> c = last_before(e, at);
  // Otherwise the last character before the caret must start an operand: "=SUM(" accepts one,
  // "=A1" does not.
  return c && std::string_view("&(*+,-/:;<=>^{").find(*c) != std::string_view::npos;
}

void put_reference(EditorState& e, std::string_view text) {
  const size_t at = caret_bytes(e);
  size_t start = at;
  // The previous pointed reference is removed only when the caret is at its end.
  if (e.pointed_span && e.pointed_span->second == at && e.pointed_span->first <= at) {
    start = e.pointed_span->first;
    e.text.erase(start, at - start);
  }
  e.text.insert(start, text);
  // The inserted reference becomes the pointed span, so the next pointing replaces it again.
  e.pointed_span = std::make_pair(start, start + text.size());
  // The caret moves just past the inserted text, converted back to a scalar count.
  e.caret = core::utf8_scalar_count(std::string_view(e.text).substr(0, start + text.size()));
}

bool point_reference(UiApp& app, size_t sheet_index, std::string_view sheet_name, const RangeRef& range) {
  if (!app.editor || !accepts_reference(*app.editor)) return false;
  std::string t = range.fmt_a1();
  if (sheet_index != app.editor->sheet) t = qualified(std::move(t), sheet_name);
  put_reference(*app.editor, t);
  app.editor->pointed_by_pointer = true;
  return true;
}

void offset_reference(UiApp& app, int64_t dr, int64_t dc, bool extend) {
  if (!app.editor || app.engine().active_document() == nullptr) return;
  EditorState& e = *app.editor;
  // Moving starts from the last pointed cell, or from the cell being edited when nothing was
  // pointed yet.
  const CellRef cur = e.pointed_cell.value_or(CellRef{e.row, e.col});
  // The new cell is clamped to the sheet: moving up from row 0 stays on row 0.
  const CellRef next{static_cast<uint32_t>(std::clamp<int64_t>(int64_t{cur.row} + dr, 0, kLastRow)),
                     static_cast<uint32_t>(std::clamp<int64_t>(int64_t{cur.col} + dc, 0, kLastCol))};
  std::string text;
  if (!extend) {
    text = cell_text(next.row, next.col);
  } else {
    CellRef anchor = cur;
    if (e.pointed_span && e.pointed_span->second <= e.text.size()) {
      const std::string piece = e.text.substr(e.pointed_span->first, e.pointed_span->second - e.pointed_span->first);
      if (std::optional<RangeRef> r = RangeRef::parse(piece)) {
        // Extending keeps the corner opposite the moving one: pointed "B2:D4" with the moving cell
        // at D4 keeps B2 as the anchor.
        anchor.row = cur.row == r->start.row ? r->end.row : r->start.row;
        anchor.col = cur.col == r->start.col ? r->end.col : r->start.col;
      }
    }
    text = span_of(anchor, next).fmt_a1();
  }
  put_reference(e, text);
  // The moved cell is remembered as the point the next arrow key starts from.
  e.pointed_cell = next;
  app.scroll_to_active = true;
}

}  // namespace tabryn::ui::grid
