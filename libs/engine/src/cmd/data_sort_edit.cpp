// The sort edit: reorders the lines of a range on the working workbook. Cells are taken out once and
// written back once each; formulas are re-pointed as if copied to their new place.
#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "cmd/data_sort.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/ops/sheet_shift.h"
#include "tabryn/engine/ops/structural_anchors.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::commit {

namespace {

using cmd::data::SortOrientation;

// A drawing anchored to a sorted line follows it; a MoveAndSize drawing whose far corner also lies
// in the sorted lines is stretched between the two new places.
Anchor remap_anchor(const Sheet& after, const Anchor& anchor, const CornerCell& corner, SortOrientation orientation,
                    uint32_t lo, uint32_t hi, const std::vector<uint32_t>& pos) {
  if (anchor.mode == AnchorMode::Absolute) return anchor;
  const bool rows = orientation == SortOrientation::Rows;
  const uint32_t line = rows ? anchor.cell.row : anchor.cell.col;
  if (line < lo || line > hi) return anchor;
  Anchor out = anchor;
  (rows ? out.cell.row : out.cell.col) = lo + pos[line - lo];
  const uint32_t far = rows ? corner.row : corner.col;
  if (anchor.mode == AnchorMode::MoveOnly || far < lo || far > hi) return out;
  uint32_t corner_col = corner.col, corner_row = corner.row;
  (rows ? corner_row : corner_col) = lo + pos[far - lo];
  const double w = after.col_offset(corner_col) + double(corner.x) - (after.col_offset(out.cell.col) + double(out.dx));
  const double h = after.row_offset(corner_row) + double(corner.y) - (after.row_offset(out.cell.row) + double(out.dy));
  out.width = static_cast<float>(std::max(0.0, w));
  out.height = static_cast<float>(std::max(0.0, h));
  return out;
}

}  // namespace

void repoint_formula(Cell& cell, int64_t dr, int64_t dc) {
  if (!cell.formula || (dr == 0 && dc == 0)) return;
  auto expr = cell.formula->to_expr();
  if (!expr) return;
  cell.formula = FormulaRef(Formula::from_expr(std::move(*expr).shift_refs(dr, dc)));
}

std::optional<size_t> move_rows(Sheet& sheet, const RangeRef& range, std::span<const uint32_t> from) {
  if (!sheet.cells.rearrange_rows(range, from)) return std::nullopt;
  // Only formulas need more than the move; they are found in one walk of the stored rows, then
  // re-pointed in place.
  std::vector<CellRef> formulas;
  for (const BandEntry& b : sheet.cells.bands()) {
    if (b.number < (range.start.row >> kBandShift)) continue;
    if (b.number > (range.end.row >> kBandShift)) break;
    for (const BandRow& r : b.band->rows) {
      if (r.row < range.start.row || r.row > range.end.row) continue;
      const uint32_t k = r.row - range.start.row;
      if (k >= from.size() || from[k] == k) continue;
      for (const CellSlot& c : r.cells) {
        if (c.formula && c.col >= range.start.col && c.col <= range.end.col) formulas.push_back({r.row, c.col});
      }
    }
  }
  for (const CellRef& at : formulas) {
    const uint32_t k = at.row - range.start.row;
    if (Cell* c = sheet.cells.get_mut(at.row, at.col)) repoint_formula(*c, int64_t(k) - int64_t(from[k]), 0);
  }
  return formulas.size();
}

std::vector<std::vector<TakenCell>> take_block(Sheet& sheet, const RangeRef& range) {
  // Band by band from the bottom: a band emptied at the end of the store's band list is dropped
  // without moving the bands below it, which taking a tall range at once would do for every band.
  std::vector<std::vector<TakenCell>> pieces;
  for (uint64_t top = range.end.row + uint64_t(1); top > range.start.row;) {
    const uint32_t bottom = uint32_t(top - 1);
    const uint32_t first = std::max(range.start.row, bottom & ~(kBandRows - 1));
    pieces.push_back(sheet.cells.take_range({{first, range.start.col}, {bottom, range.end.col}}));
    top = first;
  }
  std::reverse(pieces.begin(), pieces.end());
  return pieces;
}

std::vector<std::span<TakenCell>> taken_rows(std::vector<std::vector<TakenCell>>& pieces, const RangeRef& range) {
  std::vector<std::span<TakenCell>> rows(size_t(range.rows()));
  for (std::vector<TakenCell>& piece : pieces) {
    for (size_t i = 0; i < piece.size();) {
      size_t j = i;
      while (j < piece.size() && piece[j].row == piece[i].row) ++j;
      rows[piece[i].row - range.start.row] = std::span<TakenCell>(piece.data() + i, j - i);
      i = j;
    }
  }
  return rows;
}

std::expected<void, CmdError> sort_range(EditTx& tx, size_t sheet_index, const RangeRef& range,
                                         SortOrientation orientation, std::span<const uint32_t> order) {
  const Sheet* before = tx.book.sheet(sheet_index);
  if (!before) return std::unexpected(CmdError::message("no such sheet"));
  const bool rows = orientation == SortOrientation::Rows;
  const uint32_t lo = rows ? range.start.row : range.start.col;
  const uint32_t hi = rows ? range.end.row : range.end.col;
  const uint32_t n = hi - lo + 1;
  if (order.size() != n) return std::unexpected(CmdError::internal("data.sort", "sort order of another size"));
  std::vector<uint32_t> pos(n);
  for (uint32_t k = 0; k < n; ++k) pos[order[k]] = k;

  // What moves besides the cells, read from the sheet before the change.
  std::vector<std::optional<LineInfo>> records;
  const auto first_record = before->rows.lower_bound(lo);
  const bool has_records = first_record != before->rows.end() && first_record->first <= hi;
  if (rows && has_records) {
    records.resize(n);
    for (auto it = before->rows.lower_bound(lo); it != before->rows.end() && it->first <= hi; ++it) {
      records[it->first - lo] = it->second;
    }
  }
  auto corner_of = [&](const Anchor& a) { return cmd::sheet::far_corner(*before, a); };
  std::vector<CornerCell> image_corners, chart_corners, shape_corners;
  for (const Image& x : before->images) image_corners.push_back(corner_of(x.anchor));
  for (const Chart& x : before->charts) chart_corners.push_back(corner_of(x.anchor));
  for (const Shape& x : before->shapes) shape_corners.push_back(corner_of(x.anchor));

  auto s = tx.sheet_mut(sheet_index);
  if (!s) return std::unexpected(s.error());
  Sheet& sheet = **s;

  // Cell pictures travel with their cells.
  std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> pictures;
  for (auto it = sheet.cell_pictures.lower_bound(range.start); it != sheet.cell_pictures.end();) {
    if (it->first.row > range.end.row) break;
    if (range.contains(it->first)) {
      pictures.emplace_back(it->first, std::move(it->second));
      it = sheet.cell_pictures.erase(it);
    } else {
      ++it;
    }
  }

  size_t moved_formulas = 0;
  if (rows) {
    // Row k receives the cells of source row order[k], whole rows at once.
    const std::optional<size_t> moved = move_rows(sheet, range, order);
    if (!moved) return std::unexpected(CmdError::internal("data.sort", "sort order not a permutation"));
    moved_formulas = *moved;
  } else {
    // Every row keeps its row and its cells move to their columns' new places.
    std::vector<std::vector<TakenCell>> pieces = take_block(sheet, range);
    const std::vector<std::span<TakenCell>> taken = taken_rows(pieces, range);
    std::vector<CellSlot> slots;
    for (uint32_t k = 0; k < taken.size(); ++k) {
      const std::span<TakenCell> source = taken[k];
      if (source.empty()) continue;
      const uint32_t row = range.start.row + k;
      slots.clear();
      for (TakenCell& t : source) {
        const uint32_t col = lo + pos[t.col - lo];
        if (t.cell.formula && col != t.col) ++moved_formulas;
        repoint_formula(t.cell, 0, int64_t(col) - int64_t(t.col));
        slots.emplace_back(col, std::move(t.cell));
      }
      std::sort(slots.begin(), slots.end(), [](const CellSlot& a, const CellSlot& b) { return a.col < b.col; });
      sheet.cells.set_row(row, slots);
    }
  }
  for (auto& [at, picture] : pictures) {
    CellRef to = at;
    (rows ? to.row : to.col) = lo + pos[(rows ? at.row : at.col) - lo];
    sheet.cell_pictures.insert_or_assign(to, std::move(picture));
  }

  if (rows && has_records) {
    // Sizes, styles and outline levels move with their rows; a hidden row stays hidden in its place.
    std::vector<bool> hidden(n, false);
    for (uint32_t k = 0; k < n; ++k) hidden[k] = records[k] && records[k]->hidden;
    for (uint32_t k = 0; k < n; ++k) {
      const std::optional<LineInfo>& src = records[order[k]];
      const uint32_t row = lo + k;
      if (!src) {
        if (auto it = sheet.rows.find(row); it != sheet.rows.end()) it->second.size.reset();
        continue;
      }
      LineInfo info = *src;
      info.hidden = hidden[k];
      sheet.rows.insert_or_assign(row, info);
    }
  }

  auto follow = [&](auto& objects, const std::vector<CornerCell>& corners) {
    for (size_t i = 0; i < objects.size(); ++i) {
      const Anchor a = remap_anchor(sheet, objects[i].anchor, corners[i], orientation, lo, hi, pos);
      if (!(a == objects[i].anchor)) objects[i].anchor = a;
    }
  };
  follow(sheet.images, image_corners);
  follow(sheet.charts, chart_corners);
  follow(sheet.shapes, shape_corners);

  tx.changed_blocks.push_back({sheet_index, range});
  // The sort recalculates the whole workbook. When only constants moved, on a sheet without spills
  // and under automatic calculation without iteration, every formula other than those reading the
  // range would compute what it shows already, so the commit recalculates just those.
  const CalcSettings& calc = tx.book.calc;
  const bool only_readers = moved_formulas == 0 && sheet.spill_values.empty() && sheet.spill_ranges.empty() &&
                            calc.mode == CalcMode::Automatic && !calc.iterative;
  tx.structural = !only_readers;
  return {};
}

}  // namespace tabryn::commit
