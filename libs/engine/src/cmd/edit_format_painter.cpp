// "edit.formatPainter": the first call picks up the selection's formats, a call with "apply" paints
// their cell styles over a range, repeating the picked-up block.
#include <span>
#include <unordered_map>
#include <vector>

#include "cmd/edit_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// Cells one paint writes at most; the rest of a larger target stays unpainted.
constexpr uint64_t kMaxPaintCells = 2000000;

// The paint as one edit: the picked-up styles tiled over `target` (a single cell grows to the
// source's size), values and formulas kept; the target becomes the selection.
std::expected<void, CmdError> format_painter_apply(const FormatPainterSource& from, RangeRef target, bool same_styles,
                                                   size_t target_sheet, EditTx& tx) {
  const Sheet* src = from.book->sheet(from.sheet);
  if (!src) return {};
  const uint64_t h = from.range.rows(), w = from.range.cols();
  if (target.start == target.end) {
    target.end.row = uint32_t(std::min<uint64_t>(target.start.row + h - 1, kLastRow));
    target.end.col = uint32_t(std::min<uint64_t>(target.start.col + w - 1, kLastCol));
  }
  auto sheet = tx.sheet_mut(target_sheet);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  Sheet& dst = **sheet;
  std::unordered_map<uint32_t, uint32_t> interned;  // source style -> working style, for one paint
  auto working_style = [&](uint32_t style) {
    if (same_styles) return style;
    auto [it, fresh] = interned.try_emplace(style, 0);
    if (fresh) it->second = tx.book.styles.intern(from.book->styles.style(style));
    return it->second;
  };
  // The styles of one source row across the painted width, worked out once per source row: the
  // block repeats, and a style costs a lookup in the cell store and the line records.
  const uint64_t width = std::min<uint64_t>(target.cols(), kMaxPaintCells);
  std::unordered_map<uint32_t, std::vector<uint32_t>> row_styles;
  auto styles_of = [&](uint32_t srow) -> const std::vector<uint32_t>& {
    auto [it, fresh] = row_styles.try_emplace(srow);
    if (fresh) {
      it->second.reserve(std::min<uint64_t>(width, w));
      for (uint64_t c = 0; c < std::min<uint64_t>(width, w); ++c) {
        it->second.push_back(working_style(src->effective_style(srow, from.range.start.col + uint32_t(c))));
      }
    }
    return it->second;
  };
  const uint64_t total = std::min<uint64_t>(target.rows() * target.cols(), kMaxPaintCells);
  tx.changed.reserve(tx.changed.size() + total);
  uint64_t painted = 0;
  std::vector<CellSlot> slots;
  for (uint32_t row = target.start.row; painted < total; ++row) {
    const std::vector<uint32_t>& styles = styles_of(from.range.start.row + uint32_t((row - target.start.row) % h));
    const uint32_t last_col = uint32_t(target.start.col + std::min<uint64_t>(width, total - painted) - 1);
    // The row written in one step, keeping the values and formulas stored there; a cell that would
    // end up empty (style 0, nothing else) has to be removed instead, which the per-cell path does.
    slots.clear();
    bool per_cell = false;
    std::span<const CellSlot> existing = dst.cells.row_range(row, target.start.col, last_col);
    size_t k = 0;
    for (uint32_t col = target.start.col;; ++col) {
      const uint32_t style = styles[(col - target.start.col) % styles.size()];
      const CellSlot* old = k < existing.size() && existing[k].col == col ? &existing[k++] : nullptr;
      Cell cell = old ? Cell(old->value, old->formula, style) : Cell(Value(), FormulaRef(), style);
      if (cell.is_empty()) {
        per_cell = true;
        break;
      }
      slots.emplace_back(col, std::move(cell));
      if (col == last_col) break;
    }
    if (per_cell) {
      for (uint32_t col = target.start.col;; ++col) {
        dst.set_style(row, col, styles[(col - target.start.col) % styles.size()]);
        if (col == last_col) break;
      }
    } else {
      dst.cells.set_row(row, slots);
    }
    for (uint32_t col = target.start.col;; ++col) {
      tx.changed.push_back({target_sheet, row, col});
      if (col == last_col) break;
    }
    painted += uint64_t(last_col - target.start.col) + 1;
    if (row == target.end.row) break;
  }
  tx.selection = Selection::at(target.start);
  tx.selection.ranges = {target};
  return {};
}

}  // namespace

RunResult format_painter(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  std::optional<RangeRef> apply;
  if (auto text = params::get_str(params, "apply")) apply = RangeRef::parse(*text);
  Document* doc = engine.active_document();
  if (apply) {
    if (!engine.format_painter) return std::unexpected(CmdError::message("Pick up a format first."));
    if (!doc) return std::unexpected(CmdError::no_workbook());
    const FormatPainterSource from = *engine.format_painter;
    const size_t target_sheet = doc->book->active_sheet;
    const bool same_styles = from.book == doc->book || from.book->styles == doc->book->styles;
    const RangeRef target = *apply;
    auto done = engine.commit(
        [&](EditTx& tx) { return format_painter_apply(from, target, same_styles, target_sheet, tx); });
    if (!done) return std::unexpected(std::move(done.error()));
    if (engine.format_painter && !engine.format_painter->sticky) engine.format_painter.reset();
    return nlohmann::json(nullptr);
  }
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const RangeRef picked =
      doc->selection.ranges.empty() ? RangeRef::cell(doc->selection.active) : doc->selection.ranges.back();
  engine.format_painter = FormatPainterSource{doc->book, doc->book->active_sheet, picked,
                                              params::get_bool(params, "sticky").value_or(false)};
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::edit
