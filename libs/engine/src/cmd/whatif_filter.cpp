// "data.advancedFilter": keeps the rows of a list that pass a criteria range, either by hiding the
// others in place or by copying the header and the passing rows, as values, to another place.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "cmd/whatif_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "whatif/whatif_ops.h"

namespace tabryn::cmd::whatif {

namespace wi = ::tabryn::whatif;

namespace {

// Command id passed into parameter errors and range resolution so that messages name this command.
constexpr std::string_view kFilterId = "data.advancedFilter";

// One entry for each data row of the list, in sheet order, with the header row left out.
struct RowVisibility {
  uint32_t row = 0;
  bool visible = false;
};

// A cell to write at its destination coordinates, already holding the copied value and style.
struct CellWrite {
  uint32_t row = 0;
  uint32_t col = 0;
  Cell cell;
};

// Inclusive bounds on both axes, so rectangles sharing only a corner overlap: A1:C10 and C10:E12
// meet at C10.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

// The list-sized rectangle at `corner`, cut at the sheet's last row and column.
RangeRef area_at(CellRef corner, uint64_t rows, uint64_t cols) {
  // Computed in 64 bits so the corner plus the count cannot wrap. The end is clamped, so a list of
  // 5 rows placed two rows above the last sheet row ends at the last row.
  const uint64_t last_row = std::min<uint64_t>(uint64_t(corner.row) + rows - 1, kLastRow);
  const uint64_t last_col = std::min<uint64_t>(uint64_t(corner.col) + cols - 1, kLastCol);
  return RangeRef{corner, {static_cast<uint32_t>(last_row), static_cast<uint32_t>(last_col)}};
}

// The in-place edit: failing rows hidden, passing rows shown (a record left with nothing else set is
// removed). Structural, so functions that skip hidden rows are recalculated.
std::expected<void, CmdError> filter_in_place(EditTx& tx, std::span<const RowVisibility> rows, size_t sheet_index) {
  auto sheet = tx.sheet_mut(sheet_index);
  if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
  // Row records are sparse. A missing record is a row with default settings.
  LineMap& map = (*sheet)->rows;
  for (const RowVisibility& r : rows) {
    if (r.visible) {
      auto it = map.find(r.row);
      // A row that has no record has no hidden flag to clear.
      if (it == map.end()) continue;
      it->second.hidden = false;
      // Once nothing but the cleared flag remained, the record equals the default and is dropped,
      // which keeps the map sparse.
      if (it->second == LineInfo{}) map.erase(it);
    } else {
      // operator[] creates the record when the row has none yet.
      map[r.row].hidden = true;
    }
  }
  tx.structural = true;
  return {};
}

// The copy edit: the list-sized area at the destination cleared, then the copied cells written.
std::expected<void, CmdError> copy_filtered(EditTx& tx, std::span<const CellWrite> cells, size_t sheet_index,
                                            const RangeRef& clear, const RangeRef& output) {
  auto sheet = tx.sheet_mut(sheet_index);
  if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
  // Every cell taken out of the clear area is reported as changed, so dependents of the old
  // contents are updated.
  for (const TakenCell& t : (*sheet)->take_range(clear)) tx.changed.push_back({sheet_index, t.row, t.col});
  for (const CellWrite& w : cells) (*sheet)->set_cell(w.row, w.col, w.cell);
  // The output area always lies inside the clear area: both start at the corner and have the same
  // width, and output has at most as many rows. Every output cell is reported, blank ones
  // included.
  for (uint32_t r = output.start.row; r <= output.end.row; ++r) {
    for (uint32_t c = output.start.col; c <= output.end.col; ++c) tx.changed.push_back({sheet_index, r, c});
  }
  return {};
}

}  // namespace

// Resolves the list and criteria, then checks their sizes and decides for each data row whether it
// is kept. It then makes one commit: a copy when `copyTo` is present, otherwise hiding rows in
// place.
RunResult advanced_filter(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  wi::FilterList list;
  // An explicit range may name another sheet. Without one, the list is the current region around
  // the active cell of the active sheet.
  if (auto text = params::get_str(p, "range")) {
    auto r = wi::resolve_sheet_range(book, *text, kFilterId);
    if (!r) return std::unexpected(std::move(r.error()));
    list = wi::FilterList{r->first, r->second};
  } else {
    const Sheet* active = book.sheet(book.active_sheet);
    if (!active) return std::unexpected(CmdError::no_workbook());
    list = {book.active_sheet, current_region(*active, doc->selection.active.row, doc->selection.active.col)};
  }
  auto criteria = wi::resolve_range(engine, p, "criteria", kFilterId);
  if (!criteria) return std::unexpected(std::move(criteria.error()));
  // Both size limits are checked before any criteria are built or any row is evaluated.
  if (list.range.rows() * list.range.cols() > wi::kMaxFilterListCells) {
    return std::unexpected(CmdError::invalid_params(kFilterId, "the list range is too large"));
  }
  if (criteria->range.cols() > wi::kMaxCriteriaColumns || criteria->range.rows() > wi::kMaxCriteriaRows) {
    return std::unexpected(CmdError::invalid_params(kFilterId, "the criteria range is too large"));
  }
  auto rows = wi::build_criteria(book, list, *criteria);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Only an explicit true turns unique on; a missing value or false leaves it off.
  const bool unique = params::get_bool(p, "unique") == true;
  const Sheet* sheet = book.sheet(list.sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  std::vector<RowVisibility> visibility;
  // One entry per row below the header. A list of only a header row reserves nothing, and the loop
  // below does not run.
  visibility.reserve(list.range.rows() - 1);
  std::unordered_set<std::string> seen;
  uint64_t matched = 0;
  // A 64-bit counter, so ++r cannot wrap back below the end when the list reaches the last sheet
  // row.
  for (uint64_t r = uint64_t(list.range.start.row) + 1; r <= list.range.end.row; ++r) {
    const uint32_t row = static_cast<uint32_t>(r);
    bool kept = wi::row_matches(book, *rows, list, row);
    // Only rows that pass the criteria are keyed. The first row with a given key is kept, and
    // later duplicates get a false from insert().second and count as failing.
    if (kept && unique) kept = seen.insert(wi::row_unique_key(book, list, row)).second;
    // Adds 1 for each kept row.
    matched += kept;
    visibility.push_back({row, kept});
  }

  if (auto dest_text = params::get_str(p, "copyTo")) {
    auto dest = wi::resolve_sheet_range(book, *dest_text, kFilterId);
    if (!dest) return std::unexpected(std::move(dest.error()));
    const size_t dest_sheet = dest->first;
    // Only the top-left cell of the destination is used, so a range given as `copyTo` acts as its
    // first cell.
    const CellRef corner = dest->second.start;
    // The clear area is sized to the whole list, not just the passing rows, so leftovers of a
    // longer earlier extract are wiped.
    const RangeRef clear = area_at(corner, list.range.rows(), list.range.cols());
    if (dest_sheet == list.sheet && overlaps(clear, list.range)) {
      return std::unexpected(CmdError::message("The extract range can't overlap the list range."));
    }
    std::vector<CellWrite> cells;
    uint64_t k = 0;
    // k counts the rows written so far, the header included. Rows past the last sheet row are
    // dropped, and columns past the last sheet column are cut off.
    const auto copy_row = [&](uint32_t src_row) {
      const uint64_t target_row = uint64_t(corner.row) + k++;
      if (target_row > kLastRow) return;
      for (uint32_t c = list.range.start.col; c <= list.range.end.col; ++c) {
        const uint64_t target_col = uint64_t(corner.col) + (c - list.range.start.col);
        if (target_col > kLastCol) break;
        // Only the displayed value and the effective style are copied, not any formula, so the
        // extract holds static values.
        Cell cell(sheet->cell_value(src_row, c), sheet->effective_style(src_row, c));
        cells.push_back({static_cast<uint32_t>(target_row), static_cast<uint32_t>(target_col), std::move(cell)});
      }
    };
    // The header goes first, then the passing rows in their list order.
    copy_row(list.range.start.row);
    for (const RowVisibility& v : visibility) {
      if (v.visible) copy_row(v.row);
    }
    // The header plus the matched rows. A list A1:C10 with 3 passing rows copied to K1 gives
    // K1:M4.
    const RangeRef output = area_at(corner, 1 + matched, list.range.cols());
    auto committed = engine.commit([&](EditTx& tx) { return copy_filtered(tx, cells, dest_sheet, clear, output); });
    if (!committed) return std::unexpected(std::move(committed.error()));
    return nlohmann::json{{"matched", matched}, {"range", range_text(output)}};
  }

  // In place, one commit hides the failing rows and shows the passing ones. With 9 data rows and 3
  // matches the reply holds hiddenRows 6.
  auto committed = engine.commit([&](EditTx& tx) { return filter_in_place(tx, visibility, list.sheet); });
  if (!committed) return std::unexpected(std::move(committed.error()));
  return nlohmann::json{{"hiddenRows", visibility.size() - matched}, {"matched", matched}};
}

}  // namespace tabryn::cmd::whatif
