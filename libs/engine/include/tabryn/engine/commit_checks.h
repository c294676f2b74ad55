// The checks every commit runs between the edit and the install (protected sheets, parts of array
// formulas) and the automatic row height refit of touched rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/document.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

class Engine;

namespace commit {

// The edit ranges whose password was given (Document::unlocked_ranges).
using UnlockedRanges = std::span<const UnlockedEditRange>;
// Whether `range` of `sheet` may be edited now: it has no password, or it was unlocked under the
// sheet's current name and its title with the hash it still holds.
bool edit_range_unlocked(const Sheet& sheet, const EditRange& range, UnlockedRanges unlocked);

// Same content: values (or formula texts and array markers), never styles.
bool content_equal(const Cell* a, const Cell* b);
// Refuses a changed locked cell on a sheet protected before and after the edit, unless an edit
// range allows it. Sheets are matched by identity (`lineage[i]` is the index in `before` the i-th
// sheet of `after` descends from, or npos for a new sheet), so renaming cannot bypass the check.
std::expected<void, CmdError> check_protected_sheets(const Workbook& before, const Workbook& after,
                                                     std::span<const size_t> lineage,
                                                     UnlockedRanges unlocked);
// The edit-range test of one locked cell on a protected sheet.
std::expected<void, CmdError> check_cell_editable(const Sheet& sheet, uint32_t row, uint32_t col,
                                                  UnlockedRanges unlocked);
// Refuses new content in a cell of an array formula's area other than its anchor.
std::expected<void, CmdError> check_partial_arrays(const Workbook& before, const Workbook& after,
                                                   std::span<const size_t> lineage);
// Sets the automatic height of one row from the cells stored in it; custom heights stay.
void autofit_row(Workbook& book, size_t sheet, uint32_t row);

// Messages of the checks.
inline constexpr std::string_view kProtectedMessage =
    "The cell or chart you're trying to change is on a protected sheet.";
inline constexpr std::string_view kPartialArrayMessage = "You can't change part of an array.";

}  // namespace commit
}  // namespace tabryn
