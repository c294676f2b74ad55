// Argument text, cell number formats and R1C1 cell references.
#include "tabryn/calc/operand_text.h"

#include "tabryn/calc/form_ops.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/style.h"

namespace tabryn::calc {

// An array is reduced to its scalar before conversion, so text conversion never sees a whole
// array.
std::expected<std::string, CellError> operand_text(Value value) {
  if (value.is_array()) value = value.to_scalar();
  return value.to_text();
}

// The first style found wins: the cell's own style, whatever it is, then the row's, then the
// column's, and otherwise style 0.
std::string cell_number_format(const StyleTable& styles, const Sheet& sheet, uint32_t row, uint32_t col) {
  uint32_t index = 0;
  if (const Cell* cell = sheet.cells.get(row, col)) {
    index = cell->style;
  } else if (auto r = sheet.rows.find(row); r != sheet.rows.end() && r->second.style) {
    index = *r->second.style;
  } else if (auto c = sheet.cols.find(col); c != sheet.cols.end() && c->second.style) {
    index = *c->second.style;
  }
  return styles.style(index).num_fmt_text();
}

// Upper-cases the text, takes the part between the leading 'R' and the first 'C' after it as the
// row, and the rest as the column. For example, "r5c2" splits into "5" and "2". Text of any other
// shape, or a malformed part, answers NotR1C1, while a part out of range answers #REF!.
R1C1Outcome r1c1_cell_to_a1(uint32_t base_row, uint32_t base_col, std::string_view text) {
  if (text.empty()) return NotR1C1{};
  const std::string upper = core::ascii_upper(text);
  if (upper.front() != 'R') return NotR1C1{};
  const size_t c = upper.find('C', 1);
  if (c == std::string::npos) return NotR1C1{};
  const R1C1Part row = parse_r1c1_part(std::string_view(upper).substr(1, c - 1), base_row, kMaxRows);
  const R1C1Part col = parse_r1c1_part(std::string_view(upper).substr(c + 1), base_col, kMaxCols);
  if (row.status == R1C1Status::Malformed || col.status == R1C1Status::Malformed) return NotR1C1{};
  if (row.status == R1C1Status::OutOfRange || col.status == R1C1Status::OutOfRange) return CellError::Ref;
  std::string out;
  if (col.status == R1C1Status::Absolute) out += '$';
  out += core::column_letters(col.index);
  if (row.status == R1C1Status::Absolute) out += '$';
  // The row index is zero-based and is widened before adding 1, so the last row cannot overflow.
  out += std::to_string(uint64_t(row.index) + 1);
  return out;
}

}  // namespace tabryn::calc
