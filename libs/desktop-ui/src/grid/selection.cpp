// Everything that marks the selection on the canvas, per pane: range fills with the active cell cut
// out, coloured references of a formula being edited, the primary outline, the active-cell outline,
// the fill handle, drag feedback and the copy marquee.
#include <algorithm>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/engine.h"
#include "tabryn/formula/token.h"
#include "tabryn/model/sheet.h"

namespace tabryn::ui::grid {

namespace {

// Paints the selection decorations for one pane of the grid, where r0..r1 and c0..c1 are the
// pane's inclusive row and column bounds. Every layer except the column-move line is skipped when
// its range misses those bounds. paint_selection draws in a fixed order, so later layers sit on
// top: range fills, references of the formula in the editor, the primary outline, the active-area
// outline, the fill handle, drag feedback and the copy marquee. The layout turns ranges into
// canvas rects, but the primary range is drawn at in.glide instead. formula_references tokenizes
// the editor text and gives each distinct reference a colour slot.
constexpr tk::Color kWhite = tk::Color::rgb(255, 255, 255);
constexpr tk::Color kPreviewGrey = tk::Color::rgb(0x5A, 0x5A, 0x5A);
constexpr tk::Color kTargetGrey = tk::Color::rgb(0x6E, 0x6E, 0x6E);

// True only when all four coordinates are finite; fills and the primary outline are skipped for
// rects that fail it.
bool finite(const tk::Rect& r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

// Inclusive overlap test of a range against the pane bounds: rows 5–9 overlap pane rows 0–6, but
// rows 7–9 do not.
bool in_pane(const RangeRef& r, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  return r.start.row <= r1 && r.end.row >= r0 && r.start.col <= c1 && r.end.col >= c0;
}

// Drops empty or inverted pieces, which the active-area cut-out produces whenever the active area
// touches an edge of the range.
void fill_piece(tk::Painter& p, tk::Rect r, tk::Color c) {
  if (r.width() > 0 && r.height() > 0 && finite(r)) p.rect(r, 0, c);
}

// A closed dashed path through the corners, cut into one segment per dash.
void dashed_outline(tk::Painter& p, tk::Rect r, float width, tk::Color c, float dash, float gap, float offset) {
  // The fifth point repeats the first, so looping over four edges closes the outline.
  const tk::Vec2 pts[5] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}, r.min};
  // Wraps the offset into one pattern period. With dash 4 and gap 3, offset 10 gives phase 3, so
  // the first dash is 1 unit long. Offset -2 gives phase 5, so the outline starts 2 units before
  // the next dash.
  float phase = std::fmod(offset, dash + gap);
  if (phase < 0) phase += dash + gap;
  // `phase` is how far into the pattern the path starts.
  for (int i = 0; i < 4; ++i) {
    const tk::Vec2 a = pts[i], b = pts[i + 1];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    // Zero-length or non-finite edges are skipped without advancing the phase.
    if (!(len > 0) || !std::isfinite(len)) continue;
    float t = 0;
    while (t < len) {
      // Each step ends at the end of the current dash or gap, or at the edge's end, whichever
      // comes first. The phase carries over corners, so dashes continue round them.
      const bool on = phase < dash;
      const float step = std::min(len - t, on ? dash - phase : dash + gap - phase);
      if (on) {
        const float u0 = t / len, u1 = (t + step) / len;
        p.line({a.x + (b.x - a.x) * u0, a.y + (b.y - a.y) * u0}, {a.x + (b.x - a.x) * u1, a.y + (b.y - a.y) * u1}, width, c);
      }
      t += step;
      phase += step;
      if (phase >= dash + gap) phase -= dash + gap;
    }
  }
}

// An outline of `width` lying inside the rectangle.
void inner_outline(tk::Painter& p, tk::Rect r, float width, tk::Color c) {
  // Insetting by half the width keeps the stroke inside r; for width 1.5 the inset is 0.75 on each
  // side.
  const float h = width / 2;
  p.rect({{r.min.x + h, r.min.y + h}, {r.max.x - h, r.max.y - h}}, 0, {}, width, c);
}

tk::Color scaled(tk::Color c, float f) {
  // Scales every channel, alpha included, rounding to nearest and clamping to 0–255; a factor of
  // 0.12 turns alpha 255 into 31, which gives a faint tint.
  auto ch = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::floor(v * f + 0.5f), 0.0f, 255.0f)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Compares sheet names ignoring ASCII case only.
bool same_name(std::string_view a, std::string_view b) { return core::ascii_lower(a) == core::ascii_lower(b); }

}  // namespace

// Returns one entry per occurrence, in order of appearance. Text that does not start with '=' or
// fails to tokenize yields an empty list.
std::vector<FormulaReference> formula_references(std::string_view text) {
  std::vector<FormulaReference> out;
  if (!text.starts_with("=")) return out;
  auto toks = formula::tokenize(text.substr(1), false);
  if (!toks) return out;
  std::vector<std::string> seen;
  const std::vector<Token>& t = *toks;
  for (size_t i = 0; i < t.size(); ++i) {
    std::optional<std::string> sheet;
    size_t j = i;
    // A Sheet token qualifies the Word after it; a Sheet token not followed by a Word yields
    // nothing.
    if (t[j].kind == TokenKind::Sheet) {
      sheet = t[j].text;
      ++j;
    }
    if (j >= t.size() || t[j].kind != TokenKind::Word) continue;
    std::string ref_text = t[j].text;
    size_t last = j;
    // A Word, Colon, Word run becomes a single range text such as A1:B3.
    if (j + 2 < t.size() && t[j + 1].kind == TokenKind::Colon && t[j + 2].kind == TokenKind::Word) {
      ref_text += ":" + t[j + 2].text;
      last = j + 2;
    }
    // Dollar signs are dropped, so absolute and relative forms parse and match alike. Words that
    // do not parse as ranges, such as function names, are skipped.
    std::string plain;
    for (char ch : ref_text)
      if (ch != '$') plain.push_back(ch);
    std::optional<RangeRef> r = RangeRef::parse(plain);
    if (!r) continue;
    // The key is the sheet prefix plus the lowercased range, so repeats share a slot: in =A1+B2+a1
    // the slots are 0, 1, 0. Slots wrap at 8, so the ninth distinct reference reuses the first
    // one's colour.
    const std::string key = (sheet ? *sheet + "!" : std::string()) + core::ascii_lower(plain);
    auto it = std::find(seen.begin(), seen.end(), key);
    size_t slot = static_cast<size_t>(it - seen.begin());
    if (it == seen.end()) seen.push_back(key);
    out.push_back({sheet, *r, static_cast<uint8_t>(slot % 8)});
    // Skips the tokens this reference already consumed.
    i = last;
  }
  return out;
}

void paint_selection(tk::Painter& painter, const SelectionInputs& in, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const GridLayout& l = in.layout;
  const Selection& sel = in.selection;
  const Palette& pal = in.palette;
  // With no ranges, the active cell stands in for the primary range.
  const RangeRef primary = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  RangeRef active_area = RangeRef::cell(sel.active);
  // The first merge containing the active cell becomes the active area, so the cut-out and the
  // outline cover the whole merged block.
  for (const RangeRef& m : in.sheet.merges)
    if (m.contains(sel.active)) {
      active_area = m;
      break;
    }
  const tk::Rect active_rect = l.range_rect(active_area);

  // 1. Range fills with the active area cut out.
  const bool single_cell = sel.ranges.size() == 1 && sel.ranges[0].rows() == 1 && sel.ranges[0].cols() == 1;
  // A lone 1x1 range gets no fill; its outline alone marks it.
  if (!single_cell) {
    for (const RangeRef& r : sel.ranges) {
      if (!in_pane(r, r0, r1, c0, c1)) continue;
      // The primary range follows in.glide, matching the outline drawn in step 3.
      const tk::Rect rr = r == primary ? in.glide : l.range_rect(r);
      const tk::Rect cut = rr.intersect(active_rect);
      // Fills the range minus the active rect as four pieces: full-width bands above and below,
      // and left and right pieces spanning the overlap's height. For a range covering 0..100 in
      // both axes and an active rect of 0..20, the top band and left piece are empty and dropped.
      // That leaves the bottom band at y 20..100 and the right piece at x 20..100, y 0..20.
      if (finite(active_rect) && cut.width() > 0 && cut.height() > 0) {
        fill_piece(painter, {rr.min, {rr.max.x, active_rect.min.y}}, pal.selection_fill);
        fill_piece(painter, {{rr.min.x, active_rect.max.y}, rr.max}, pal.selection_fill);
        const float top = std::max(rr.min.y, active_rect.min.y), bottom = std::min(rr.max.y, active_rect.max.y);
        fill_piece(painter, {{rr.min.x, top}, {active_rect.min.x, bottom}}, pal.selection_fill);
        fill_piece(painter, {{active_rect.max.x, top}, {rr.max.x, bottom}}, pal.selection_fill);
      } else {
        fill_piece(painter, rr, pal.selection_fill);
      }
    }
  }

  // Non-null only while an editor is open; it gates formula references here and suppresses the
  // fill handle below.
  const EditorState* editor = in.app && in.app->editor ? &*in.app->editor : nullptr;
  // 2. References of the formula being edited.
  if (editor != nullptr && editor->text.starts_with("=")) {
    for (const FormulaReference& ref : formula_references(editor->text)) {
      // Unqualified references are drawn on the current sheet. Qualified ones are drawn only when
      // their sheet name matches ignoring ASCII case.
      if (ref.sheet && !same_name(*ref.sheet, in.sheet.name)) continue;
      if (!in_pane(ref.range, r0, r1, c0, c1)) continue;
      const tk::Color c = kReferenceColors[ref.slot % 8];
      const tk::Rect R = l.range_rect(ref.range);
      // Each reference gets a 12% tint fill, a 1.5-wide inner outline and 4x4 squares centred on
      // its corners.
      painter.rect(R, 0, scaled(c, 0.12f));
      inner_outline(painter, R, 1.5f, c);
      for (tk::Vec2 corner : {R.min, tk::Vec2{R.max.x, R.min.y}, tk::Vec2{R.min.x, R.max.y}, R.max})
        painter.rect({{corner.x - 2, corner.y - 2}, {corner.x + 2, corner.y + 2}}, 0, c);
    }
  }

  // 3. The primary outline straddles the edge: 1.5 outside, 0.5 inside.
  const tk::Rect& g = in.glide;
  // The border is four filled strips rather than a stroke, each 2 units wide across the edge of
  // the range.
  if (in_pane(primary, r0, r1, c0, c1) && finite(g) && finite(painter.clip)) {
    // Each strip is clipped to the painter clip grown by 4, so a range far larger than the pane
    // still yields strips near the visible area.
    const tk::Rect grown{{painter.clip.min.x - 4, painter.clip.min.y - 4}, {painter.clip.max.x + 4, painter.clip.max.y + 4}};
    const tk::Rect strips[4] = {
        {{g.min.x - 1.5f, g.min.y - 1.5f}, {g.min.x + 0.5f, g.max.y + 1.5f}},
        {{g.max.x - 0.5f, g.min.y - 1.5f}, {g.max.x + 1.5f, g.max.y + 1.5f}},
        {{g.min.x - 1.5f, g.min.y - 1.5f}, {g.max.x + 1.5f, g.min.y + 0.5f}},
        {{g.min.x - 1.5f, g.max.y - 0.5f}, {g.max.x + 1.5f, g.max.y + 1.5f}},
    };
    for (const tk::Rect& s : strips) {
      const tk::Rect c = s.intersect(grown);
      if (c.width() > 0 && c.height() > 0) painter.rect(c, 0, pal.selection_border);
    }
  }

  // 4. The active cell's outline when several ranges are selected.
  if (sel.ranges.size() >= 2 && in_pane(active_area, r0, r1, c0, c1))
    inner_outline(painter, active_rect, 1, pal.selection_border);

  // 5. The fill handle.
  if (editor == nullptr && primary.end.row >= r0 && primary.end.row <= r1 && primary.end.col >= c0 &&
      primary.end.col <= c1) {
    // An 8x8 white square under a 6x6 border-coloured one leaves a 1-unit white rim round the
    // handle at the primary's bottom-right corner. The handle is drawn only when no editor is open
    // and the primary's last cell lies in this pane.
    painter.rect({{g.max.x - 4, g.max.y - 4}, {g.max.x + 4, g.max.y + 4}}, 0, kWhite);
    painter.rect({{g.max.x - 3, g.max.y - 3}, {g.max.x + 3, g.max.y + 3}}, 0, pal.selection_border);
  }

  // Drag state and the clipboard both come from the app, so without an app only the layers above
  // are drawn.
  if (in.app == nullptr) return;
  // 6. Drag feedback.
  const GridDrag& drag = in.app->grid.drag;
  if (drag.kind == GridDrag::Kind::FillHandle && drag.target && in_pane(*drag.target, r0, r1, c0, c1)) {
    // A grey dashed preview of the fill target: 4 on, 3 off.
    dashed_outline(painter, l.range_rect(*drag.target), 1.5f, kPreviewGrey, 4, 3, 0);
  } else if (drag.kind == GridDrag::Kind::MoveCells && drag.new_top_left) {
    const CellRef a = *drag.new_top_left;
    // The move target keeps the primary's size from the new top-left. Sums are done in 64 bits and
    // capped at kLastRow and kLastCol, so a 3-row selection dropped at kLastRow - 1 ends at
    // kLastRow.
    const CellRef b{static_cast<uint32_t>(std::min<uint64_t>(a.row + primary.rows() - 1, kLastRow)),
                    static_cast<uint32_t>(std::min<uint64_t>(a.col + primary.cols() - 1, kLastCol))};
    const RangeRef t{{std::min(a.row, b.row), std::min(a.col, b.col)}, {std::max(a.row, b.row), std::max(a.col, b.col)}};
    if (in_pane(t, r0, r1, c0, c1)) painter.rect(l.range_rect(t), 0, {}, 2, kTargetGrey);
  } else if (drag.kind == GridDrag::Kind::MoveColumns && drag.moved) {
    // Draws a 3-wide accent line at the target column's x across the grid's full height; this line
    // is not limited to the pane's columns.
    const float x = l.col_x(drag.target_col);
    painter.line({x, l.grid.min.y}, {x, l.grid.max.y}, 3, pal.accent);
  }

  // 7. The copy marquee on the sheet the cells came from.
  const Engine& engine = in.app->engine();
  const Document* doc = engine.active_document();
  // The marquee appears only on the document and sheet the clipboard was taken from.
  if (engine.clipboard && doc != nullptr && engine.clipboard->document_id == doc->id &&
      engine.clipboard->sheet == doc->book->active_sheet) {
    const Clipboard& cb = *engine.clipboard;
    // The pane test uses cb.range. The outlines come from cb.ranges, or from cb.range alone when
    // that list is empty.
    if (in_pane(cb.range, r0, r1, c0, c1)) {
      const std::vector<RangeRef> copied = cb.ranges.empty() ? std::vector<RangeRef>{cb.range} : cb.ranges;
      for (const RangeRef& r : copied) {
        const tk::Rect rr = l.range_rect(r);
        // Each rect grows by half a unit per side and is dashed 4 on, 4 off. marquee_phase shifts
        // the pattern, so changing it between frames moves the dashes along the outline.
        dashed_outline(painter, {{rr.min.x - 0.5f, rr.min.y - 0.5f}, {rr.max.x + 0.5f, rr.max.y + 0.5f}}, 2,
                       pal.selection_border, 4, 4, in.app->grid.marquee_phase);
      }
    }
  }
}

}  // namespace tabryn::ui::grid
