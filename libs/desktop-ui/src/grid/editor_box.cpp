// The box of an in-cell edit: over the edited cell (or its merged area) in the cell's font and solid
// fill, grown right and down to fit the text, never past the cell area's right edge nor into
// another pane.
#include <algorithm>

#include "tabryn/desktop_ui/fonts.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {

namespace {
constexpr float kLineSpacing = 1.3f;
constexpr float kTextPadding = 14;
}  // namespace

std::optional<EditorBox> editor_box(const GridLayout& l, const Workbook& book, const Sheet& sheet,
                                    const EditorState& editor, const tk::TextMeasure& measure) {
  if (editor.in_formula_bar || editor.sheet != book.active_sheet) return std::nullopt;
  tk::Rect area = l.cell_rect(editor.row, editor.col);
  for (const RangeRef& m : sheet.merges)
    if (m.contains({editor.row, editor.col})) {
      area = l.range_rect(m);
      break;
    }
  const Style& st = book.styles.style(sheet.effective_style(editor.row, editor.col));
  EditorBox b;
  b.size = st.font.size * 96.0f / 72.0f * l.scale;
  b.family = theme::font_family_for(st.font.name, st.font.bold, st.font.italic);
  float t = 0;
  size_t n = 0;
  size_t start = 0;
  while (true) {
    const size_t nl = editor.text.find('\n', start);
    const std::string_view piece = std::string_view(editor.text).substr(start, nl == std::string::npos ? nl : nl - start);
    t = std::max(t, measure(piece, b.family, b.size));
    ++n;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (!editor.text.empty() && editor.text.back() == '\n') ++n;
  const float W = std::min(std::max(t + kTextPadding, area.width()), l.cells_right - area.min.x);
  const float H = std::max(static_cast<float>(n) * b.size * kLineSpacing + 4, area.height());
  b.box = {area.min, {area.min.x + W, area.min.y + H}};
  tk::Rect pane;
  pane.min.x = editor.col < l.frozen_cols ? l.cells_left : l.cells_left + l.frozen_width;
  pane.max.x = editor.col < l.frozen_cols ? l.cells_left + l.frozen_width : l.cells_right;
  pane.min.y = editor.row < l.frozen_rows ? l.cells_top : l.cells_top + l.frozen_height;
  pane.max.y = editor.row < l.frozen_rows ? l.cells_top + l.frozen_height : l.cells_bottom;
  // Right-to-left sheets are painted unmirrored until the grid's mirroring step lands; the box stays
  // over the cell where it is painted.
  b.clip = pane.intersect(l.grid);
  b.fill = tk::Color::rgb(255, 255, 255);
  if (st.fill.pattern == PatternType::Solid && !st.fill.fg.is_auto())
    b.fill = model_color(st.fill.fg, book.theme, tk::Color::rgb(255, 255, 255));
  return b;
}

void paint_editor(tk::Painter& painter, const EditorBox& b, const EditorState& editor, const Palette& palette,
                  const tk::TextMeasure& measure) {
  const tk::Rect old = painter.push_clip(b.clip);
  painter.rect(b.box, 0, b.fill);
  painter.rect({{b.box.min.x - 1, b.box.min.y - 1}, {b.box.max.x + 1, b.box.max.y + 1}}, 0, {}, 2,
               palette.selection_border);
  // The editor region: the box less 2 points left and right and 1 at the top and bottom. The
  // formula bar's editor widget lands later; until then the text and a caret are drawn here.
  const tk::Rect region{{b.box.min.x + 2, b.box.min.y + 1}, {b.box.max.x - 2, b.box.max.y - 1}};
  painter.push_clip(region);
  const tk::Color ink = tk::Color::rgb(0, 0, 0);
  float y = region.min.y;
  size_t start = 0;
  std::string_view last_line;
  while (true) {
    const size_t nl = editor.text.find('\n', start);
    const std::string_view piece = std::string_view(editor.text).substr(start, nl == std::string::npos ? nl : nl - start);
    painter.text({region.min.x + 1, y}, std::string(piece), b.family, b.size, ink);
    last_line = piece;
    if (nl == std::string::npos) break;
    start = nl + 1;
    y += b.size * 1.3f;
  }
  const float cx = region.min.x + 1 + measure(last_line, b.family, b.size);
  painter.line({cx, y}, {cx, y + b.size}, 1, ink);
  painter.pop_clip(old);
}

}  // namespace tabryn::ui::grid
