// Small conversions of the forms: an argument's text, the number format governing a cell, and one R1C1 cell
// reference rewritten as A1 text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "tabryn/core/value.h"

namespace tabryn {
struct Sheet;
class StyleTable;
}  // namespace tabryn

namespace tabryn::calc {

// The text of an evaluated argument: an array counts as its first element (an empty one as Empty), then
// Value::to_text (an error stays an error).
std::expected<std::string, CellError> operand_text(Value value);

// The number-format code of the cell's style: a stored cell's own style (0 included), else the row's style,
// else the column's, else style 0; an index beyond the table reads style 0.
std::string cell_number_format(const StyleTable& styles, const Sheet& sheet, uint32_t row, uint32_t col);

// The outcome of reading one R1C1 cell reference: not one (ordinary text), its A1 text, or #REF! for a
// coordinate off the sheet.
struct NotR1C1 {};
using R1C1Outcome = std::variant<NotR1C1, std::string, CellError>;
// "R2C3" gives "$C$2"; "R[1]C[-1]" at base D5 gives "C6"; an empty part means the base row or column.
R1C1Outcome r1c1_cell_to_a1(uint32_t base_row, uint32_t base_col, std::string_view text);

}  // namespace tabryn::calc
