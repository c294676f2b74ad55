// Comparison and collection operations shared by several command families.
#include "tabryn/engine/compare_ops.h"

#include <cmath>

#include "tabryn/core/text.h"

namespace tabryn {

namespace text {

// Walks both strings one code point at a time. At the first difference it returns -1 when only a's
// character is lowercase, 1 when only b's is, and 0 when both or neither are. If one string is a
// prefix of the other, the result is 0 whatever the lengths.
int lowercase_first(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = core::utf8_next(a, i);
    const char32_t cb = core::utf8_next(b, j);
    if (ca != cb) return (core::is_lowercase(cb) ? 1 : 0) - (core::is_lowercase(ca) ? 1 : 0);
  }
  return 0;
}

}  // namespace text

namespace validation {

bool number_matches(CfOperator op, double value, std::optional<double> first, std::optional<double> second) {
  if (!first) return false;
  // Without a first bound nothing matches, and a NaN value matches only NotEqual.
  if (std::isnan(value)) return op == CfOperator::NotEqual;
  const double f = *first;
  switch (op) {
    case CfOperator::Between:
    case CfOperator::NotBetween: {
      // The between operators need both bounds, in either order; a first bound of 10 and a second
      // of 2 give the range 2 to 10.
      if (!second) return false;
      const double s = *second;
      // A NaN bound gives way to the other one.
      const double low = std::isnan(f) ? s : std::isnan(s) ? f : std::min(f, s);
      const double high = std::isnan(f) ? s : std::isnan(s) ? f : std::max(f, s);
      const bool inside = low <= value && value <= high;
      return op == CfOperator::Between ? inside : (value < low || value > high);
    }
    case CfOperator::Equal: return value == f;
    case CfOperator::NotEqual: return value != f;
    case CfOperator::Greater: return value > f;
    case CfOperator::Less: return value < f;
    case CfOperator::GreaterOrEqual: return value >= f;
    case CfOperator::LessOrEqual: return value <= f;
  }
  return false;
}

}  // namespace validation

namespace solver {

// Returns true if either span holds a NaN or an infinity; two empty spans give false.
bool any_non_finite(std::span<const double> first, std::span<const double> second) {
  for (double x : first) {
    if (!std::isfinite(x)) return true;
  }
  for (double x : second) {
    if (!std::isfinite(x)) return true;
  }
  return false;
}

}  // namespace solver

namespace table {

std::unordered_map<std::string, size_t> column_positions(std::span<const TableColumn> columns) {
  std::unordered_map<std::string, size_t> out;
  // Keys are the lowercased names. If two names lowercase to the same key, the later column's
  // index wins.
  for (size_t i = 0; i < columns.size(); ++i) out[core::unicode_lower(columns[i].name)] = i;
  return out;
}

}  // namespace table

namespace toolpak {

// Gives each listed cell its current style with only the number format replaced, interned into the
// table. The key holds the row in the high 32 bits and the column in the low 32; if a cell is
// listed twice, its last entry wins.
std::unordered_map<uint64_t, uint32_t, CellKeyHash> output_style_map(
    StyleTable& styles, std::string_view format, std::span<const std::tuple<uint32_t, uint32_t, uint32_t>> cells) {
  std::unordered_map<uint64_t, uint32_t, CellKeyHash> out;
  const SharedText code = std::make_shared<const std::string>(format);
  for (const auto& [row, col, style] : cells) {
    Style s = styles.style(style);
    s.num_fmt = code;
    out[(uint64_t(row) << 32) | col] = styles.intern(std::move(s));
  }
  return out;
}

}  // namespace toolpak
}  // namespace tabryn
