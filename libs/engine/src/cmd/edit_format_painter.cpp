// "edit.formatPainter": the first call picks up the selection's formats, a call with "apply" paints
// their cell styles over a range, repeating the picked-up block.
#include <unordered_map>

#include "cmd/edit_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// Cells one paint writes at most; the rest of a larger target stays unpainted.
constexpr uint64_t kMaxPaintCells = 2000000;

}  // namespace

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
  uint64_t painted = 0;
  for (uint32_t row = target.start.row; painted < kMaxPaintCells; ++row) {
    const uint32_t srow = from.range.start.row + uint32_t((row - target.start.row) % h);
    for (uint32_t col = target.start.col; painted < kMaxPaintCells; ++col) {
      const uint32_t scol = from.range.start.col + uint32_t((col - target.start.col) % w);
      uint32_t style = src->effective_style(srow, scol);
      if (!same_styles) {
        auto [it, fresh] = interned.try_emplace(style, 0);
        if (fresh) it->second = tx.book.styles.intern(from.book->styles.style(style));
        style = it->second;
      }
      dst.set_style(row, col, style);
      tx.changed.push_back({target_sheet, row, col});
      ++painted;
      if (col == target.end.col) break;
    }
    if (row == target.end.row) break;
  }
  tx.selection = Selection::at(target.start);
  tx.selection.ranges = {target};
  return {};
}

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
