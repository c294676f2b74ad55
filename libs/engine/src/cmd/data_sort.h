// The sort of the data commands: its keys, the table of key values read once per line, the line
// comparison and the edit that moves the lines.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmd/data_commands.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/drawing.h"

namespace tabryn {
struct EditTx;
}

namespace tabryn::cmd::data {

// Sorts beyond this many cells (rows × columns) are refused.
inline constexpr uint64_t kMaxSortCells = 20'000'000;
// Sort levels one "data.sort" may give.
inline constexpr size_t kMaxSortKeys = 64;

enum class SortOrientation : uint8_t { Rows, Columns };

struct SortKey {
  std::string by = "values";                            // "values", "cellColor", "fontColor"; others tie
  std::optional<std::vector<std::string>> custom_list;  // with "values": order by place in the list
  uint32_t index = 0;                                   // sheet column (rows) or row (columns) of the key
  bool descending = false;
};

// The key cells of every line, read once and turned into two whole numbers per key whose plain
// order is the key's order, direction included: `ords[line * keys + k]` is (class, rank). For a values
// key the class is the kind (numbers, texts, booleans, errors, arrays; reversed when descending) and
// the rank the number's order-preserving bits (rounded to 15 significant digits first, so numbers
// that look equal tie), the text's place among the key's texts in case-insensitive order (with match
// case, a lowercase letter before another at the first place where two such texts differ), FALSE 0
// and TRUE 1, and 0 for errors, which all tie. Colour keys rank by colour (automatic colours last),
// custom lists by place in the list (unlisted values last). Empty key cells come after all others in
// both directions. Comparing these numbers is a strict weak order by construction, which the sort
// needs.
struct SortOrd {
  uint64_t cls = 0;
  uint64_t rank = 0;
  auto operator<=>(const SortOrd&) const = default;
};
struct SortTable {
  size_t keys = 0;
  std::vector<SortOrd> ords;

  // The table of `values` and `colours` (both line-major, one entry per line and key; a null value
  // is an empty cell).
  static SortTable build(std::span<const SortKey> keys, std::span<const Value* const> values,
                         std::span<const uint32_t> colours, bool match_case);

  // The lines 0 .. lines - 1 in sorted order: by the first key's (class, rank), then the next key's,
  // and lines equal on every key in their own order (what a stable sort by compare_sort_rows gives).
  std::vector<uint32_t> order(uint32_t lines) const;
};

// Reads the key table of `lines` lines starting at `first_line` (a row in a row sort, a column in a
// column sort).
SortTable read_sort_table(const Workbook& book, const Sheet& sheet, std::span<const SortKey> keys,
                          SortOrientation orientation, uint32_t first_line, uint32_t lines, bool match_case);

// True when line `a` sorts before line `b`: the first key whose (class, rank) differs decides. Lines
// equal on every key give false both ways, so the stable sort keeps them in order.
bool compare_sort_rows(const SortTable& table, uint32_t a, uint32_t b);

// The new order of the lines of `range` (entry k: the offset of the line that goes to place k), or
// nothing when they are in order already. Fails with the merged-cells sentence when a merge of more
// than one cell meets the range.
std::expected<std::optional<std::vector<uint32_t>>, CmdError> sorted_order(const Workbook& book, const Sheet& sheet,
                                                                           const RangeRef& range,
                                                                           SortOrientation orientation,
                                                                           std::span<const SortKey> keys,
                                                                           bool match_case);

// The shared tail of the three sorts: drops the header line, checks the size and commits the sort on
// the active sheet. {"sorted": the sorted range in A1 form}.
RunResult sort_range(Engine& engine, RangeRef range, bool header, std::span<const SortKey> keys,
                     SortOrientation orientation, bool match_case);

// The body of "data.sortAscending" and "data.sortDescending".
RunResult quick_sort(Engine& engine, const nlohmann::json& params, bool ascending);

}  // namespace tabryn::cmd::data

namespace tabryn::commit {
// The sort edit on the working workbook: puts the lines of `range` on sheet `sheet` into `order` (as
// sorted_order gives it), moving whole cells (formulas re-pointed as if copied to their new place),
// cell pictures, row records (rows only; hidden flags stay with their place) and drawings anchored to
// the moved lines.
std::expected<void, CmdError> sort_range(EditTx& tx, size_t sheet, const RangeRef& range,
                                         cmd::data::SortOrientation orientation, std::span<const uint32_t> order);

// Takes the stored cells of `range` out of the sheet's store, one band of rows at a time from the
// bottom up (cell pictures are left alone). The pieces come back top to bottom, each row-major.
std::vector<std::vector<TakenCell>> take_block(Sheet& sheet, const RangeRef& range);
// The taken cells of each row of `range`, by row offset (empty for a row without cells).
std::vector<std::span<TakenCell>> taken_rows(std::vector<std::vector<TakenCell>>& pieces, const RangeRef& range);

// Row range.start.row + k of `range` receives the cells row range.start.row + from[k] held in the
// range's columns (rows past from.size() are emptied there), and the formulas that moved are
// re-pointed by the rows they moved. Cell pictures are left alone. Gives the number of formulas that
// moved, or nothing (and changes nothing) when `from` is no such list.
std::optional<size_t> move_rows(Sheet& sheet, const RangeRef& range, std::span<const uint32_t> from);

// The formula of a cell moved by (dr, dc) rows and columns: relative parts follow, absolute parts
// stay, a reference pushed off the sheet becomes #REF!. A formula that does not parse moves as it is.
void repoint_formula(Cell& cell, int64_t dr, int64_t dc);

}  // namespace tabryn::commit
