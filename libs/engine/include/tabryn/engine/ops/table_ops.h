// Tables as the insert commands make and keep them: the naming rules, the header test, the new
// record with its defaults, the column names taken from the header cells and the totals row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/names.h"

namespace tabryn {

struct Sheet;
struct Workbook;

namespace table {

inline constexpr std::string_view kDefaultStyle = "TableStyleMedium2";
// The most cells a new table may cover.
inline constexpr uint64_t kMaxTableCells = 50'000'000;

// A letter, "_" or "\" first; then letters, digits, "." and "_"; never an A1 cell reference.
bool is_valid_name(std::string_view name);
// The first of Table1, Table2, ... that no table of the workbook has (ASCII case ignored).
std::string next_table_name(const Workbook& book);
// At least two rows and a first row of texts only. False for a sheet index past the end.
bool detect_header(const Workbook& book, size_t sheet, const RangeRef& range);

// A new table over `range` with the default options: header row and filter buttons on, banded rows,
// no totals row, one column per name.
Table make_table(uint32_t id, std::string name, const RangeRef& range, const std::vector<std::string>& columns,
                 std::string style);

// Names the columns of `range` from its first row, making them unique (ASCII case ignored) by a
// number suffix and giving empty headers "Column{k}", and writes each name into its header cell as a
// text. Returns the names left to right.
std::vector<std::string> name_header_cells(Sheet& sheet, const RangeRef& range);

// The SUBTOTAL function number of a totals function, none for None and Custom.
std::optional<int> subtotal_number(TotalsFunc f) noexcept;
// Writes the totals row of the table at `index` when it has one: a SUBTOTAL formula per column with
// a function, its label per column with one, and no cell elsewhere. Nothing for an index past the end.
void write_totals_row(Sheet& sheet, size_t index);

}  // namespace table
}  // namespace tabryn
