// Cell and range references and their A1 text, within the sheet limits.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabryn {

inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxCols = 16384;
inline constexpr uint32_t kLastRow = kMaxRows - 1;
inline constexpr uint32_t kLastCol = kMaxCols - 1;

// A 0-based cell address. Ordered by row, then column.
struct CellRef {
  uint32_t row = 0;
  uint32_t col = 0;

  static std::optional<CellRef> parse(std::string_view text);
  std::string fmt_a1() const;
  auto operator<=>(const CellRef&) const = default;
};

// A normalised rectangle: start is top-left, end bottom-right (inclusive).
struct RangeRef {
  CellRef start;
  CellRef end;

  static std::optional<RangeRef> parse(std::string_view text);
  static RangeRef cell(CellRef c) { return {c, c}; }
  std::string fmt_a1() const;
  bool contains(CellRef c) const {
    return c.row >= start.row && c.row <= end.row && c.col >= start.col && c.col <= end.col;
  }
  uint64_t rows() const { return uint64_t(end.row) - start.row + 1; }
  uint64_t cols() const { return uint64_t(end.col) - start.col + 1; }
  bool operator==(const RangeRef&) const = default;
};

namespace core {
struct CellPrefix {
  uint32_t col = 0;
  uint32_t row = 0;
  bool col_abs = false;
  bool row_abs = false;
  std::string_view rest;
};

std::string column_letters(uint32_t col);
// Reads "$A$1"-style reference at the start of `text`; `rest` is what follows it.
std::optional<CellPrefix> parse_cell_prefix(std::string_view text);
// Reads a column in letters ("A".."XFD", either case) to its 0-based index.
std::optional<uint32_t> parse_column_letters(std::string_view letters);
}  // namespace core

}  // namespace tabryn
