// "cell.set": one typed entry into one cell, or an array formula over the selected range.
#include <utility>
#include <vector>

#include "cmd/edit_commands.h"
#include "cmd/edit_input.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::edit {

namespace {

// Positions of an array range whose old contents are cleared before the array formula goes in.
constexpr uint64_t kMaxArrayClear = 1000000;

// The bounds are inclusive on both axes, so two ranges that share a single cell count as
// overlapping. Example: A1:B2 and B2:C3 share B2, so the result is true. A1:B2 and C3:D4 share no
// row, so the result is false.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// Holds every value resolved before the commit, so the commit lambda needs nothing but the
// transaction. `active_sheet` is taken before the commit so that with_array can tell whether
// `sheet` is the one the selection belongs to.
struct SetCellEdit {
  size_t sheet;
  CellRef target;
  std::string text;
  bool array;
  size_t active_sheet;

  // The input is parsed before the sheet is taken for writing, so a parse error returns without
  // touching the sheet. An empty parse result removes the cell with take_cell; any other result
  // replaces it. Both branches record the coordinate in `changed`.
  std::expected<void, CmdError> plain(EditTx& tx) const {
    auto cell = interpret_input(tx.book, sheet, target.row, target.col, text);
    if (!cell) return std::unexpected(std::move(cell.error()));
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    if (*cell) {
      (*s)->set_cell(target.row, target.col, std::move(**cell));
    } else {
      (*s)->take_cell(target.row, target.col);
    }
    tx.changed.push_back({sheet, target.row, target.col});
    return {};
  }

  std::expected<void, CmdError> with_array(EditTx& tx) const {
    const Selection& sel = tx.selection;
    // With no selection areas, the active cell stands in as a one-cell area.
    const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
    // The last selection area is used only when editing the active sheet and the target lies
    // inside that area; otherwise the area is the target cell alone. Example: with B2:D4 selected,
    // target C3 gives area B2:D4 and anchor B2, while target E5 gives area E5 alone.
    const RangeRef area = (sheet == active_sheet && last.contains(target)) ? last : RangeRef::cell(target);
    const bool multi = area.rows() > 1 || area.cols() > 1;
    // Only a multi-cell area is refused inside a table. A one-cell array formula in a table goes
    // through.
    if (multi) {
      if (const Sheet* s = tx.book.sheet(sheet)) {
        for (const Table& t : s->tables) {
          if (overlaps(t.range, area)) {
            return std::unexpected(CmdError::message("Multi-cell array formulas aren't allowed in tables."));
          }
        }
      }
    }
    // The text is interpreted at the anchor, the area's top-left cell, not at the target. Any
    // relative references are therefore read from the anchor's position.
    const CellRef anchor = area.start;
    auto cell = interpret_input(tx.book, sheet, anchor.row, anchor.col, text);
    if (!cell) return std::unexpected(std::move(cell.error()));
    // Only a formula receives the array range. A plain value is written to the anchor like an
    // ordinary entry.
    if (*cell && (*cell)->formula) {
      Formula f = *(*cell)->formula;
      f.array = area;
      (*cell)->formula = FormulaRef(std::move(f));
    }
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));

    // Old values and formulas of the area go; cells holding only a style stay as they are.
    std::vector<std::pair<CellRef, uint32_t>> to_clear;
    const uint64_t width = area.cols();
    for (CellEntry e : (*s)->cells.iter_range(area)) {
      // Each cell's position is its row-major offset inside the area. Example: in a 3-column area,
      // a cell two rows down and one column right has pos 2*3+1 = 7. The loop stops at the first
      // cell whose offset reaches kMaxArrayClear.
      const uint64_t pos = uint64_t(e.row - area.start.row) * width + (e.col - area.start.col);
      if (pos >= kMaxArrayClear) break;
      if (e.cell.is_occupied()) to_clear.emplace_back(CellRef{e.row, e.col}, e.cell.style);
    }
    // The cells are collected first and written afterwards, so the cell store is not modified
    // while iter_range is still walking it.
    for (const auto& [at, style] : to_clear) (*s)->set_cell(at.row, at.col, Cell(Value(), style));

    (*s)->set_cell(anchor.row, anchor.col, *cell ? std::move(**cell) : Cell());
    tx.changed.push_back({sheet, anchor.row, anchor.col});
    return {};
  }
};

}  // namespace

// The sheet is resolved first because the cell lookup takes it as an argument. A missing cell
// falls back to the selection's active cell. The protection check runs before engine.commit, and
// the result is read back afterwards.
RunResult set_cell(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto cell = params::resolve_cell(engine, params, "cell", *sheet);
  if (!cell) return std::unexpected(std::move(cell.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());

  const nlohmann::json* input = params::get(params, "input");
  if (!input) input = params::get(params, "value");
  if (!input) return std::unexpected(CmdError::invalid_params(def.id, "missing `input` (or `value`)"));

  // value_to_text turns any JSON input into text, so numbers, booleans and strings all go through
  // the same interpret_input parsing inside the commit.
  SetCellEdit edit{*sheet, cell->value_or(doc->selection.active), value_to_text(*input),
                   params::get_bool(params, "array").value_or(false), doc->book->active_sheet};

  // A locked cell of a protected sheet is refused before any work is done.
  const Workbook& before = *doc->book;
  // The check applies only when the sheet has protection and the cell's effective style is locked.
  // check_cell_editable then decides, given the document's unlocked ranges. Only the target cell
  // is checked.
  if (const Sheet* s = before.sheet(edit.sheet); s && s->protection) {
    const Style& style = before.styles.style(s->effective_style(edit.target.row, edit.target.col));
    if (style.protection.locked) {
      auto ok = commit::check_cell_editable(*s, edit.target.row, edit.target.col, doc->unlocked_ranges);
      if (!ok) return std::unexpected(std::move(ok.error()));
    }
  }

  // The lambda captures `edit` by reference, and `edit.array` chooses the path inside the
  // transaction.
  auto done = engine.commit(
      [&](EditTx& tx) -> std::expected<void, CmdError> { return edit.array ? edit.with_array(tx) : edit.plain(tx); });
  if (!done) return std::unexpected(std::move(done.error()));

  // The result reports the target's display text from the document as it is after the commit. If
  // the document or the sheet is gone, the value is an empty string. In the array case the target
  // can differ from the anchor, so the shown value may be empty.
  const Document* after = engine.active_document();
  const Sheet* s = after ? after->book->sheet(edit.sheet) : nullptr;
  const std::string shown = s ? s->cell_value(edit.target.row, edit.target.col).display_text() : std::string();
  return nlohmann::json{{"cell", edit.target.fmt_a1()}, {"value", shown}};
}

}  // namespace tabryn::cmd::edit
