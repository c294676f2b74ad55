// The edit of "data.analysisToolPak": writes a finished report into its output sheet inside the
// commit. Everything is computed beforehand, so the edit only places values and styles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/edit_tx.h"

namespace tabryn::analysis {

inline constexpr std::string_view kPercentFormat = "0.00%";

struct Report {
  std::optional<std::string> new_sheet;  // the name of a sheet to add at the end
  size_t sheet = 0;                      // the output sheet (the new sheet's index when one is added)
  std::map<std::pair<uint32_t, uint32_t>, Value> cells;  // (row offset, col offset) → value
  std::vector<std::pair<uint32_t, uint32_t>> percent_cells;  // offsets formatted "0.00%"
  CellRef top_left;
  std::vector<CellRef> clear;  // absolute occupied cells the user allowed to overwrite
};

struct ReportOutcome {
  bool sheet_added = false;
  size_t sheet = 0;
};

// Adds the new sheet (making the edit structural), clears the listed cells keeping their styles,
// writes every report cell (percentage cells with their style's format replaced by "0.00%") and
// records the cleared, then the written positions as changed. Positions that fall off the sheet are
// skipped. Never fails.
ReportOutcome write_report_edit(EditTx& tx, const Report& report);

}  // namespace tabryn::analysis
