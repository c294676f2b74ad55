// Automatic row heights after an edit: a row grows for large fonts, wrapped text and line breaks,
// and returns to the default height when none of its cells needs more.
#include <algorithm>
#include <cmath>

#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/display.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::commit {

namespace {

// Font size in points at or below which a cell alone never forces a taller row.
constexpr float kDefaultFontSize = 11.0f;
constexpr double kLinePixelsPerPoint = 1.8;
// No row grows past this height automatically, however many lines it holds.
constexpr double kMaxAutoHeight = 546.0;
constexpr double kCellMargin = 6.0;
constexpr double kLineSpacing = 1.22;
constexpr double kMultiLineMargin = 5.0;
// A computed height closer than this to the sheet default is not stored as a size.
constexpr double kMinStoredDifference = 0.5;

// Lines of a text cut at line feeds; a final line feed starts no further line; at least 1.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // Always pushes at least one line, so an empty text gives one empty line. Example:
      // "a\r\nb\n" gives "a" and "b", and "\n" gives a single empty line.
      if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
      break;
    }
    size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
    if (start == text.size()) break;
  }
  return lines;
}

// True when the row entry carries nothing beyond the defaults, so the entry can be erased.
bool all_default(const LineInfo& li) {
  return !li.hidden && !li.collapsed && !li.custom && li.outline == 0 && !li.size && !li.style;
}

}  // namespace

void autofit_row(Workbook& book, size_t sheet_index, uint32_t row) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return;
  auto info = sheet->rows.find(row);
  // A row whose height the user set is never changed.
  if (info != sheet->rows.end() && info->second.custom) return;

  const auto cells = sheet->cells.row_range(row, 0, kLastCol);
  bool needs = false;
  for (const CellSlot& c : cells) {
    const Style& st = book.styles.style(c.style);
    if (st.font.size > kDefaultFontSize || st.align.wrap ||
        (c.value.is_text() && c.value.as_text().find('\n') != std::string_view::npos)) {
      needs = true;
      break;
    }
  }
  // Nothing in the row needs extra height, so any stored automatic size is dropped, along with the
  // whole entry if nothing else is left in it.
  if (!needs) {
    if (info != sheet->rows.end() && info->second.size) {
      Sheet* s = book.sheet_mut(sheet_index);
      auto it = s->rows.find(row);
      it->second.size.reset();
      if (all_default(it->second)) s->rows.erase(it);
    }
    return;
  }

  const double d = sheet->default_row_height;
  double h = d;
  for (const CellSlot& c : cells) {
    const Style& st = book.styles.style(c.style);
    const double s = st.font.size;
    // Single-line height for font size s. Example: s = 11 with a default of 20 gives
    // max(round(19.8), 20) = 20.
    const double base = std::max(std::round(kLinePixelsPerPoint * s), d * s / kDefaultFontSize);
    double need;
    // Empty cells without a formula matter only when they carry a large font.
    if (c.value.is_empty() && !c.formula) {
      if (!(st.font.size > kDefaultFontSize)) continue;
      need = base;
    } else {
      std::string text;
      // Shows the formula text only when the sheet displays formulas and this formula is not
      // hidden; otherwise the height follows the displayed value.
      if (sheet->show_formulas && c.formula && !display::formula_hidden(book, *sheet, row, c.col)) {
        text = "=" + c.formula->text;
      } else {
        text = display::cell_display_text(book, *sheet, row, c.col);
      }
      const std::vector<std::string_view> lines = split_lines(text);
      double n = static_cast<double>(lines.size());
      if (st.align.wrap) {
        auto col_info = sheet->cols.find(c.col);
        double w = sheet->default_col_width;
        if (col_info != sheet->cols.end()) {
          // A hidden column counts as zero width, which leaves 1 pixel of usable width, so each
          // piece of text wraps into many lines.
          w = col_info->second.hidden ? 0.0 : col_info->second.size.value_or(sheet->default_col_width);
        }
        const double avail = std::max(1.0, std::max(w, 1.0) - kCellMargin);
        n = 0;
        for (std::string_view line : lines) {
          n += std::max(1.0, std::ceil(estimate_text_width(line, st.font.size, st.font.bold) / avail));
        }
        n = std::max(n, 1.0);
      }
      // Example: s = 11 and n = 2 give ceil(11 * 96 / 72 * 1.22 * 2 + 5) = ceil(40.79) = 41.
      need = n > 1 ? std::ceil(s * 96.0 / 72.0 * kLineSpacing * n + kMultiLineMargin) : base;
    }
    h = std::max(h, std::min(need, kMaxAutoHeight));
  }

  Sheet* s = book.sheet_mut(sheet_index);
  // Indexing creates the row entry if it is absent; the erase below removes it again when it ends
  // up all default.
  LineInfo& li = s->rows[row];
  if (std::fabs(h - d) >= kMinStoredDifference) {
    li.size = static_cast<float>(h);
  } else {
    li.size.reset();
  }
  if (all_default(li)) s->rows.erase(row);
}

}  // namespace tabryn::commit
