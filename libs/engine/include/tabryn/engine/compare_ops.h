// Small comparison and collection operations that several command families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tabryn/model/cond_format.h"
#include "tabryn/model/names.h"
#include "tabryn/model/style.h"

namespace tabryn {

namespace text {
// The tie-break of case-sensitive text sorts: at the first differing character, a lowercase one
// puts its text first (-1: a first, +1: b first); otherwise 0.
int lowercase_first(std::string_view a, std::string_view b);
}  // namespace text

namespace validation {
// The number comparison of validation rules; bounds ordered for Between/NotBetween.
bool number_matches(CfOperator op, double value, std::optional<double> first, std::optional<double> second);
}  // namespace validation

namespace solver {
// Any value of either list is NaN or infinite.
bool any_non_finite(std::span<const double> first, std::span<const double> second);
}  // namespace solver

namespace table {
// Lower-case column name (full Unicode lowercase) → position; a later duplicate wins.
std::unordered_map<std::string, size_t> column_positions(std::span<const TableColumn> columns);
}  // namespace table

namespace toolpak {
struct CellKeyHash {
  size_t operator()(uint64_t k) const noexcept { return std::hash<uint64_t>()(k); }
};
// (row << 32 | col) → the index of each listed cell's style with its number format replaced.
std::unordered_map<uint64_t, uint32_t, CellKeyHash> output_style_map(
    StyleTable& styles, std::string_view format, std::span<const std::tuple<uint32_t, uint32_t, uint32_t>> cells);
}  // namespace toolpak

}  // namespace tabryn
