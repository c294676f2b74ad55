// The formatting edits. Style operations are pure functions of the source style, so the range edit
// derives each distinct source once and reuses the answer for every cell and line that has it.
#include "ops/format_edits.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "ops/style_ops.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/display.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::format_edit {

namespace {

// Width allowances added to a cell's measured text when columns are fitted; kFitCellMargin is
// added to every cell.
constexpr double kFitCellMargin = 6.0;
// Added once per indent level of the cell's alignment.
constexpr double kFitIndentStep = 9.0;
// Added for a filter header cell, divided by the zoom factor, so at zoom 50 it doubles.
constexpr double kFilterButtonAllowance = 50.0 / 3.0;

// Source index to derived index for one run of an operation.
class StyleCache {
 public:
  // Keeps references to the style table and the operation, so it must not outlive either. Each
  // distinct source is derived at most once, and a one-entry memo answers runs of the same style
  // without a map lookup.
  StyleCache(StyleTable& table, const StyleOp& op) : table_(table), op_(op) {}
  uint32_t operator()(uint32_t source) {
    if (has_last_ && source == last_source_) return last_result_;
    auto it = map_.find(source);
    const uint32_t result = it != map_.end() ? it->second : map_.emplace(source, op_(table_, source)).first->second;
    has_last_ = true;
    last_source_ = source;
    last_result_ = result;
    return result;
  }

 private:
  StyleTable& table_;
  const StyleOp& op_;
  std::unordered_map<uint32_t, uint32_t> map_;
  bool has_last_ = false;
  uint32_t last_source_ = 0;
  uint32_t last_result_ = 0;
};

// Nothing when the line has no entry or its entry carries no style.
std::optional<uint32_t> line_style(const LineMap& lines, uint32_t index) {
  auto it = lines.find(index);
  return it != lines.end() ? it->second.style : std::nullopt;
}

CmdError no_such_sheet() { return CmdError::message("no such sheet"); }

// Whole rows or whole columns: the lines' own styles, then the stored cells inside.
std::expected<void, CmdError> format_lines(EditTx& tx, size_t sheet, const RangeRef& r, bool columns,
                                           StyleCache& derive) {
  auto s = tx.sheet_mut(sheet);
  if (!s) return std::unexpected(no_such_sheet());
  Sheet& w = **s;
  LineMap& lines = columns ? w.cols : w.rows;
  const uint32_t first = columns ? r.start.col : r.start.row;
  const uint32_t last = columns ? r.end.col : r.end.row;
  // Every line in the span gets a style; a line without an entry is created and derived from style
  // 0. The 64-bit counter keeps last at the top of the range from wrapping.
  for (uint64_t i = first; i <= last; ++i) {
    LineInfo& li = lines[uint32_t(i)];
    li.style = derive(li.style.value_or(0));
  }
  // Every stored cell's row is refitted, once per cell as the cells are listed.
  for (CellEntry e : w.cells.iter_range(r)) tx.rows.emplace_back(sheet, e.row);
  // Only stored cells are restyled; no cells are created for the empty ones.
  w.cells.restyle_in(r, [&](uint32_t style) { return derive(style); });
  return {};
}

std::expected<void, CmdError> format_cells(EditTx& tx, size_t sheet, const RangeRef& r, StyleCache& derive) {
  if (r.rows() * r.cols() > kMaxFormatCells) {
    return std::unexpected(CmdError::invalid_params("format", "selection too large to format cell by cell"));
  }
  // Rows are queued for refit only when the range is short enough; the formatting below still runs
  // either way.
  if (r.rows() <= kMaxFormatAutofitRows) {
    for (uint64_t row = r.start.row; row <= r.end.row; ++row) tx.rows.emplace_back(sheet, uint32_t(row));
  }
  const Sheet* read = tx.book.sheet(sheet);
  if (!read) {
    // Nothing is stored on a missing sheet: every source is 0, and a write fails.
    if (derive(0) != 0) return std::unexpected(no_such_sheet());
    return {};
  }
  std::vector<std::optional<uint32_t>> col_styles(size_t(r.cols()));
  // Column styles inside the range, indexed by offset from r.start.col.
  for (auto it = read->cols.lower_bound(r.start.col); it != read->cols.end() && it->first <= r.end.col; ++it) {
    col_styles[it->first - r.start.col] = it->second.style;
  }
  Sheet* w = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> updates;  // (column, style) of stored cells
  std::vector<CellSlot> fresh;                          // new style-only cells, by column
  for (uint64_t row64 = r.start.row; row64 <= r.end.row; ++row64) {
    const uint32_t row = uint32_t(row64);
    // Once a row has been written, later rows are read from the writable sheet.
    const Sheet& cur = w ? *w : *read;
    const std::optional<uint32_t> row_style = line_style(cur.rows, row);
    const auto stored = cur.cells.row_range(row, r.start.col, r.end.col);
    updates.clear();
    fresh.clear();
    size_t k = 0;
    for (uint64_t col64 = r.start.col; col64 <= r.end.col; ++col64) {
      const uint32_t col = uint32_t(col64);
      while (k < stored.size() && stored[k].col < col) ++k;
      const bool has = k < stored.size() && stored[k].col == col;
      // The source is the stored cell's style, else the row's, else the column's, else 0. Example:
      // no stored cell in a row styled 5 and a column styled 7 gives source 5.
      const uint32_t source =
          has ? stored[k].style : row_style.value_or(col_styles[col - r.start.col].value_or(0));
      const uint32_t result = derive(source);
      // Results that do not change the style write nothing, and the writable sheet is taken only
      // at the first real change.
      if (result == source) continue;
      if (has) {
        updates.emplace_back(col, result);
      } else if (result != 0) {
        fresh.emplace_back(col, Cell(Value(), result));
      }
    }
    if (updates.empty() && fresh.empty()) continue;
    if (!w) {
      auto s = tx.sheet_mut(sheet);
      if (!s) return std::unexpected(no_such_sheet());
      w = *s;
    }
    for (const auto& [col, style] : updates) {
      Cell* c = w->cells.get_mut(row, col);
      // A stored cell that ends at style 0 and holds nothing is set to an empty Cell instead of
      // keeping its style.
      if (style == 0 && !c->is_occupied()) {
        w->cells.set(row, col, Cell());
      } else {
        c->style = style;
      }
    }
    if (fresh.empty()) continue;
    // A row with no stored cells at all takes the new cells in one set_row, in ascending column
    // order.
    if (w->cells.row_range(row, 0, kLastCol).empty()) {
      w->cells.set_row(row, fresh);
    } else {
      for (CellSlot& c : fresh) w->cells.set(row, c.col, Cell(Value(), c.style));
    }
  }
  return {};
}

std::expected<Sheet*, CmdError> active_sheet(EditTx& tx) {
  auto s = tx.sheet_mut(tx.book.active_sheet);
  if (!s) return std::unexpected(no_such_sheet());
  return *s;
}

// Lines of a text split at line feeds (a CR before the LF belongs to the break; a final LF starts no
// line; the empty text has none).
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    out.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace

std::expected<void, CmdError> format_range(EditTx& tx, size_t sheet, std::span<const RangeRef> ranges,
                                           const StyleOp& op) {
  StyleCache derive(tx.book.styles, op);
  for (const RangeRef& r : ranges) {
    std::expected<void, CmdError> done;
    // A full-height range is treated as columns, so a whole-sheet range goes to the columns. One
    // cache serves every range.
    if (r.start.row == 0 && r.end.row == kLastRow) {
      done = format_lines(tx, sheet, r, true, derive);
    } else if (r.start.col == 0 && r.end.col == kLastCol) {
      done = format_lines(tx, sheet, r, false, derive);
    } else {
      done = format_cells(tx, sheet, r, derive);
    }
    // The first failing range stops the edit, but changes from earlier ranges stay in tx.
    if (!done) return done;
  }
  return {};
}

std::expected<void, CmdError> apply_border_preset(EditTx& tx, size_t sheet, std::span<const RangeRef> ranges,
                                                  std::string_view preset, BorderStyle line, Color color) {
  // The "none" preset also clears the edge that each outside neighbour presents toward the range.
  const bool none = preset == "none";
  for (const RangeRef& r : ranges) {
    if (r.rows() * r.cols() > kMaxBorderCells) {
      return std::unexpected(CmdError::invalid_params("home.borders", "selection too large"));
    }
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(no_such_sheet());
    Sheet* w = *s;
    // The derivation depends on the source and the four edge flags only: one per pair.
    std::unordered_map<uint64_t, uint32_t> cache;
    auto bordered = [&](uint32_t source, style_ops::EdgeFlags at) {
      // The source style is shifted past four flag bits. Example: source 3 on a top-left corner
      // gives 3 << 4 | 1 | 4 = 53. The cache is rebuilt for each range.
      const uint64_t key = (uint64_t(source) << 4) | (at.top ? 1 : 0) | (at.bottom ? 2 : 0) | (at.left ? 4 : 0) |
                           (at.right ? 8 : 0);
      auto it = cache.find(key);
      if (it != cache.end()) return it->second;
      const uint32_t d = style_ops::derive_border_preset(tx.book.styles, source, preset, line, color, at);
      cache.emplace(key, d);
      return d;
    };
    auto clear_facing = [&](uint32_t row, uint32_t col, int dr, int dc) {
      const uint32_t src = w->effective_style(row, col);
      const uint32_t d = style_ops::derive_clear_facing_border(tx.book.styles, src, dr, dc);
      if (d != src) w->set_style(row, col, d);
    };
    for (uint64_t row = r.start.row; row <= r.end.row; ++row) {
      for (uint64_t col = r.start.col; col <= r.end.col; ++col) {
        const uint32_t rr = uint32_t(row), cc = uint32_t(col);
        // The flags mark which range edges this cell lies on; a single-cell range sets all four.
        const style_ops::EdgeFlags at{rr == r.start.row, rr == r.end.row, cc == r.start.col, cc == r.end.col};
        w->set_style(rr, cc, bordered(w->effective_style(rr, cc), at));
        if (!none) continue;
        // (dr, dc) points from the range to the neighbour, and neighbours beyond the sheet's edge
        // are skipped.
        if (at.top && r.start.row > 0) clear_facing(rr - 1, cc, -1, 0);
        if (at.bottom && r.end.row < kLastRow) clear_facing(rr + 1, cc, 1, 0);
        if (at.left && r.start.col > 0) clear_facing(rr, cc - 1, 0, -1);
        if (at.right && r.end.col < kLastCol) clear_facing(rr, cc + 1, 0, 1);
      }
    }
  }
  return {};
}

std::expected<void, CmdError> set_row_heights(EditTx& tx, std::span<const Span> spans, double height) {
  auto s = active_sheet(tx);
  if (!s) return std::unexpected(std::move(s.error()));
  for (const auto& [first, last] : spans) {
    // Each span is cut to kMaxSpanRows rows. A height of 0 hides the rows; every row written is
    // marked custom.
    const uint64_t end = std::min<uint64_t>(last, uint64_t(first) + kMaxSpanRows - 1);
    for (uint64_t r = first; r <= end; ++r) {
      LineInfo& li = (*s)->rows[uint32_t(r)];
      li.size = static_cast<float>(height);
      li.hidden = height == 0;
      li.custom = true;
    }
  }
  tx.structural = true;
  return {};
}

std::expected<void, CmdError> set_column_widths(EditTx& tx, std::span<const Span> spans, double width) {
  auto s = active_sheet(tx);
  if (!s) return std::unexpected(std::move(s.error()));
  for (const auto& [first, last] : spans) {
    // Every column in the span is written, and a width of 0 hides it.
    for (uint64_t c = first; c <= last; ++c) {
      LineInfo& li = (*s)->cols[uint32_t(c)];
      li.size = static_cast<float>(width);
      li.hidden = width == 0;
    }
  }
  return {};
}

std::expected<void, CmdError> set_default_width(EditTx& tx, double width) {
  auto s = active_sheet(tx);
  if (!s) return std::unexpected(std::move(s.error()));
  (*s)->default_col_width = static_cast<float>(std::clamp(width, 0.0, kMaxColumnWidth));
  return {};
}

std::expected<void, CmdError> hide_lines(EditTx& tx, std::span<const Span> spans, bool hide, bool rows) {
  auto s = active_sheet(tx);
  if (!s) return std::unexpected(std::move(s.error()));
  LineMap& lines = rows ? (*s)->rows : (*s)->cols;
  const uint32_t last_line = rows ? kLastRow : kLastCol;
  for (auto [first, last] : spans) {
    if (!hide && first == last) {
      // Unhiding one line shows its neighbours too: that is how a hidden line next to the
      // selection is reached.
      first = first == 0 ? 0 : first - 1;
      last = std::min(last_line, last + 1);
    }
    // An inverted span is skipped.
    if (last < first) continue;
    const uint64_t end = std::min<uint64_t>(last, uint64_t(first) + kMaxSpanRows - 1);
    for (uint64_t i = first; i <= end; ++i) {
      if (hide) {
        lines[uint32_t(i)].hidden = true;
        continue;
      }
      auto it = lines.find(uint32_t(i));
      // Lines with no entry are already shown and are not created. A stored size of 0 is dropped,
      // so the line no longer keeps a zero size after unhiding.
      if (it == lines.end()) continue;
      it->second.hidden = false;
      if (it->second.size && *it->second.size == 0.0f) it->second.size.reset();
    }
  }
  tx.structural = true;
  return {};
}

// Each row is queued for refit. Rows that already have an entry are also unhidden and lose their
// custom flag; the writable sheet is taken only for such rows, and if it cannot be taken they are
// just queued.
std::expected<void, CmdError> autofit_rows(EditTx& tx, std::span<const Span> spans) {
  const size_t sheet = tx.book.active_sheet;
  Sheet* w = nullptr;
  for (const auto& [first, last] : spans) {
    if (last < first) continue;
    const uint64_t end = std::min<uint64_t>(last, uint64_t(first) + kMaxAutofitRowSpan - 1);
    for (uint64_t r = first; r <= end; ++r) {
      const Sheet* s = w ? w : tx.book.sheet(sheet);
      if (s && s->rows.count(uint32_t(r))) {
        if (!w) {
          auto m = tx.sheet_mut(sheet);
          if (m) w = *m;
        }
        if (w) {
          LineInfo& li = w->rows[uint32_t(r)];
          li.hidden = false;
          li.custom = false;
        }
      }
      tx.rows.emplace_back(sheet, uint32_t(r));
    }
  }
  tx.structural = true;
  return {};
}

std::expected<void, CmdError> autofit_columns(EditTx& tx, std::span<const Span> spans) {
  const Workbook& book = tx.book;
  const Sheet* s = book.sheet(book.active_sheet);
  std::vector<std::pair<uint32_t, double>> results;
  if (s) {
    const std::optional<RangeRef> used = s->used_range();
    // The zoom is read as a percentage and limited to 0.1..1.0, so zooming in never shrinks the
    // filter allowance.
    const double zoom = std::clamp(double(s->zoom) / 100.0, 0.1, 1.0);
    for (const auto& [first, last] : spans) {
      // A sheet with no used range gives no results for any span.
      if (last < first || !used) continue;
      const uint64_t end = std::min<uint64_t>(last, uint64_t(first) + kMaxAutofitColSpan - 1);
      // One row-major pass over the span's stored cells; empty columns cost nothing.
      std::vector<double> widest(size_t(end - first + 1), 0.0);
      const RangeRef block{{used->start.row, first}, {used->end.row, uint32_t(end)}};
      for (CellEntry e : s->cells.iter_range(block)) {
        const auto merge = s->merge_at(e.row, e.col);
        // Cells inside a merge larger than one cell are not measured.
        if (merge && (merge->rows() > 1 || merge->cols() > 1)) continue;
        const Style& st = book.styles.style(s->effective_style(e.row, e.col));
        std::string text;
        // When formulas are shown, and this one is not hidden, the formula text with "=" is
        // measured instead of the displayed value.
        if (s->show_formulas && e.cell.formula && !display::formula_hidden(book, *s, e.row, e.col)) {
          text = "=" + e.cell.formula->text;
        } else {
          text = display::cell_display_text(book, *s, e.row, e.col);
        }
        const double extra = kFitCellMargin + kFitIndentStep * st.align.indent +
                             (s->is_filter_header(e.row, e.col) ? kFilterButtonAllowance / zoom : 0.0);
        double& m = widest[e.col - first];
        // The widest line of multi-line text decides the width.
        for (std::string_view l : text_lines(text)) {
          m = std::max(m, estimate_text_width(l, st.font.size, st.font.bold) + extra);
        }
      }
      for (size_t i = 0; i < widest.size(); ++i) {
        // Columns with no measured text keep their width; the others are clamped between
        // kMinFittedWidth and kMaxFittedWidth and later rounded up.
        if (widest[i] > 0) {
          results.emplace_back(uint32_t(first + i), std::min(kMaxFittedWidth, std::max(kMinFittedWidth, widest[i])));
        }
      }
    }
  }
  // The writable sheet is taken after measuring, and it is required even when there is nothing to
  // write.
  auto w = active_sheet(tx);
  if (!w) return std::unexpected(std::move(w.error()));
  for (const auto& [col, width] : results) {
    LineInfo& li = (*w)->cols[col];
    li.size = static_cast<float>(std::ceil(width));
    li.hidden = false;
  }
  return {};
}

}  // namespace tabryn::format_edit
