// Trimming references and arrays to their occupied block.
#include "tabryn/calc/trim.h"

#include <algorithm>
#include <span>
#include <vector>

#include "tabryn/calc/eval_context.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc {

namespace {

// Bounding box of the non-empty cells, in row and column indices. rmin stays SIZE_MAX only when no
// value was found, because any found cell sets rmin to its own row.
struct Occupied {
  size_t rmin = SIZE_MAX;
  size_t rmax = 0;
  size_t cmin = SIZE_MAX;
  size_t cmax = 0;
  bool any() const noexcept { return rmin != SIZE_MAX; }
};

// Reads `values` row-major with `cols` columns, splitting index i into r = i / cols and c = i %
// cols. For example, cols = 3 and i = 7 give row 2, column 1. A cols of 0 is raised to 1 so the
// division is defined, and the list is then read as one column.
Occupied scan(std::span<const Value> values, size_t cols) {
  cols = std::max<size_t>(cols, 1);
  Occupied o;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].is_empty()) continue;
    const size_t r = i / cols;
    const size_t c = i % cols;
    o.rmin = std::min(o.rmin, r);
    o.rmax = std::max(o.rmax, r);
    o.cmin = std::min(o.cmin, c);
    o.cmax = std::max(o.cmax, c);
  }
  return o;
}

}  // namespace

// A lambda gives #VALUE!. A scalar passes through unchanged, except that an error comes back as
// that error and an empty value with any trim side set gives #CALC!. An array is cropped on the
// requested sides to the bounding box of its non-empty elements. A reference must be one area: it
// is clipped to the sheet's used range, read, and cropped the same way, and the result is still a
// reference. Input with nothing non-empty gives #CALC!.
std::expected<Operand, CellError> trim_range(EvalHost& host, Operand operand, bool trim_leading_rows,
                                             bool trim_trailing_rows, bool trim_leading_cols,
                                             bool trim_trailing_cols) {
  const bool any = trim_leading_rows || trim_trailing_rows || trim_leading_cols || trim_trailing_cols;
  if (is_lambda(operand)) return std::unexpected(CellError::Value);
  if (is_value(operand)) {
    const Value& v = std::get<0>(operand);
    switch (v.kind()) {
      case ValueKind::Error: return std::unexpected(v.as_error());
      case ValueKind::Empty:
        if (any) return std::unexpected(CellError::Calc);
        return operand;
      case ValueKind::Number:
      case ValueKind::Text:
      case ValueKind::Bool: return operand;
      case ValueKind::Array: break;
    }
    if (!any) return operand;
    const Array& a = v.as_array();
    if (a.data.empty()) return std::unexpected(CellError::Calc);
    const Occupied o = scan(a.data, a.cols);
    if (!o.any()) return std::unexpected(CellError::Calc);
    const size_t r1 = trim_leading_rows ? o.rmin : 0;
    // An untrimmed side keeps the array's full extent, and the zero checks keep rows - 1 or cols -
    // 1 from underflowing.
    const size_t r2 = trim_trailing_rows ? o.rmax : (a.rows == 0 ? 0 : a.rows - 1);
    const size_t c1 = trim_leading_cols ? o.cmin : 0;
    const size_t c2 = trim_trailing_cols ? o.cmax : (a.cols == 0 ? 0 : a.cols - 1);
    // If the end index falls before the start, one row or column is kept rather than computing a
    // wrapped size.
    const size_t rows = r2 >= r1 ? r2 - r1 + 1 : 1;
    const size_t cols = c2 >= c1 ? c2 - c1 + 1 : 1;
    std::vector<Value> out;
    out.reserve(rows * cols);
    for (size_t r = r1; r < r1 + rows; ++r) {
      for (size_t c = c1; c < c1 + cols; ++c) out.push_back(a.at(r, c));
    }
    return std::expected<Operand, CellError>(std::in_place, std::in_place_index<0>,
                                             Value::from_array(Array{rows, cols, std::move(out)}));
  }
  const auto& areas = std::get<1>(operand);
  if (areas.size() != 1) return std::unexpected(CellError::Value);
  if (!any) return operand;
  Area a = areas.front();
  // Clipping happens only for a sheet index inside the workbook; any other index keeps the area as
  // given.
  if (a.sheet < host.workbook().sheets.size()) {
    auto used = host.used_range(a.sheet);
    // With no used range, the area shrinks to its top-left cell.
    if (!used) {
      a.row2 = a.row1;
      a.col2 = a.col1;
    } else {
      // The end is held between the area's own start and end. For example, rows 0..1048575 with
      // the used range ending at row 9 become 0..9. An area starting at row 20 with that same used
      // range keeps max(9, 20) = 20, which is a single row.
      a.row2 = std::min(std::max(used->end.row, a.row1), a.row2);
      a.col2 = std::min(std::max(used->end.col, a.col1), a.col2);
    }
  }
  // The cell limit is checked after clipping, so a whole-column reference over a small used range
  // stays within it.
  if (a.cell_count() > kMaxReadCells) return std::unexpected(CellError::Num);
  const std::vector<Value> values = host.area_values(a.sheet, a.range());
  if (values.empty()) return std::unexpected(CellError::Calc);
  // The scan width is the area's column count, matching the row-major order of area_values.
  const Occupied o = scan(values, size_t(a.col2) - a.col1 + 1);
  if (!o.any()) return std::unexpected(CellError::Calc);
  // The scan offsets are relative to the area's top-left cell, so they are added back to row1 and
  // col1 to give sheet coordinates.
  uint32_t r1 = trim_leading_rows ? a.row1 + uint32_t(o.rmin) : a.row1;
  uint32_t r2 = trim_trailing_rows ? a.row1 + uint32_t(o.rmax) : a.row2;
  uint32_t c1 = trim_leading_cols ? a.col1 + uint32_t(o.cmin) : a.col1;
  uint32_t c2 = trim_trailing_cols ? a.col1 + uint32_t(o.cmax) : a.col2;
  // The swaps keep the returned area ordered top-left to bottom-right.
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  return Operand(std::vector<Area>{Area{r1, c1, r2, c2, a.sheet}});
}

}  // namespace tabryn::calc
