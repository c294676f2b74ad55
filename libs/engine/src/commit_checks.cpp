// The checks between an edit and its install: locked cells of protected sheets and parts of array
// formulas. Both look only at sheets the edit wrote, and inside them only at bands it wrote.
#include "tabryn/engine/commit_checks.h"

#include <algorithm>

#include <fmt/format.h>

#include "sheet_lineage.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::commit {

namespace {

// The sheet of `after` descending from sheet `i` of `before`, or null.
const Sheet* counterpart(const Workbook& after, std::span<const size_t> lineage, size_t i) {
  // lineage[j] holds the index in the old workbook that sheet j of the new one came from. The
  // first match wins, and the loop stays within both lengths.
  for (size_t j = 0; j < lineage.size() && j < after.sheets.size(); ++j) {
    if (lineage[j] == i) return after.sheets[j].get();
  }
  return nullptr;
}

}  // namespace

// A missing cell equals an empty cell without a formula. Formulas compare only by text and array
// extent, so cached results are ignored, and plain values compare through values_equal.
bool content_equal(const Cell* a, const Cell* b) {
  if (!a && !b) return true;
  if (!a || !b) {
    const Cell* only = a ? a : b;
    return !only->formula && only->value.is_empty();
  }
  if (a->formula || b->formula) {
    if (!a->formula || !b->formula) return false;
    return a->formula->text == b->formula->text && a->formula->array == b->formula->array;
  }
  return values_equal(a->value, b->value);
}

// A range without a password is always open. A range with one needs an unlocked entry matching its
// sheet name, its title and the password hash.
bool edit_range_unlocked(const Sheet& sheet, const EditRange& range, UnlockedRanges unlocked) {
  if (!range.password) return true;
  return std::any_of(unlocked.begin(), unlocked.end(), [&](const UnlockedEditRange& u) {
    return u.sheet == sheet.name && u.title == range.title && u.hash == *range.password;
  });
}

// Succeeds as soon as any edit range covering the cell is unlocked. Otherwise the error names the
// title of the first covering range, or gives the general protected message when no range covers
// the cell.
std::expected<void, CmdError> check_cell_editable(const Sheet& sheet, uint32_t row, uint32_t col,
                                                  UnlockedRanges unlocked) {
  const std::string* title = nullptr;
  const CellRef cell{row, col};
  for (const EditRange& er : sheet.edit_ranges) {
    for (const RangeRef& r : er.ranges) {
      if (!r.contains(cell)) continue;
      if (edit_range_unlocked(sheet, er, unlocked)) return {};
      if (!title) title = &er.title;
      // One matching rectangle settles the range, so its other rectangles are not checked.
      break;
    }
  }
  if (title) {
    return std::unexpected(CmdError::message(fmt::format(
        "The range \"{}\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges).",
        *title)));
  }
  return std::unexpected(CmdError::message(std::string(kProtectedMessage)));
}

std::expected<void, CmdError> check_protected_sheets(const Workbook& before, const Workbook& after,
                                                     std::span<const size_t> lineage,
                                                     UnlockedRanges unlocked) {
  for (size_t i = 0; i < before.sheets.size(); ++i) {
    const Sheet& b = *before.sheets[i];
    // Only sheets that are protected both before and after the edit are checked. When both
    // pointers name the same object, the sheet is shared unchanged and there is nothing to
    // compare.
    if (!b.protection || after.sheets.empty()) continue;
    const Sheet* a = counterpart(after, lineage, i);
    if (!a || a == &b || !a->protection) continue;
    for (const CellRef& pos : CellStore::diff(b.cells, a->cells)) {
      if (content_equal(b.cells.get(pos.row, pos.col), a->cells.get(pos.row, pos.col))) continue;
      // The lock state comes from the old book's styles, so a commit that unlocks a cell cannot
      // also change it.
      const Style& style = before.styles.style(b.effective_style(pos.row, pos.col));
      if (!style.protection.locked) continue;
      if (auto ok = check_cell_editable(b, pos.row, pos.col, unlocked); !ok) return ok;
    }
  }
  return {};
}

std::expected<void, CmdError> check_partial_arrays(const Workbook& before, const Workbook& after,
                                                   std::span<const size_t> lineage) {
  for (size_t i = 0; i < before.sheets.size(); ++i) {
    const Sheet& b = *before.sheets[i];
    // Only sheets that had spilled values before the edit can lose part of an array.
    if (b.spill_values.empty() || after.sheets.empty()) continue;
    const Sheet* a = counterpart(after, lineage, i);
    if (!a || a == &b) continue;
    // Refuses occupied new content in a cell that held a spilled value, when another anchor still
    // holds an array formula that starts there and covers the cell. Clearing a cell, or writing to
    // the anchor itself, passes.
    for (const CellRef& pos : CellStore::diff(b.cells, a->cells)) {
      const Cell* now = a->cells.get(pos.row, pos.col);
      if (!now || !now->is_occupied()) continue;
      if (!b.spill_values.contains(pos)) continue;
      if (content_equal(b.cells.get(pos.row, pos.col), now)) continue;
      for (const auto& [anchor, range] : b.spill_ranges) {
        (void)range;
        if (anchor == pos) continue;
        const Cell* ac = a->cells.get(anchor.row, anchor.col);
        if (ac && ac->formula && ac->formula->array && ac->formula->array->start == anchor &&
            ac->formula->array->contains(pos)) {
          return std::unexpected(CmdError::message(std::string(kPartialArrayMessage)));
        }
      }
    }
  }
  return {};
}

}  // namespace tabryn::commit
