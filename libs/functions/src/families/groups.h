// Grouping shared by GROUPBY and PIVOTBY: rows of one key array gathered by row key, and the key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tabryn/functions/families/dynamic.h"

namespace tabryn::dynamic {

// The distinct key rows in order of first occurrence, the kept rows of each, and for every kept row (in
// kept order) the position of its group.
struct Groups {
  std::vector<std::vector<Value>> key_rows;
  std::vector<std::vector<uint32_t>> rows;
  std::vector<uint32_t> group_of;
};

// The kept rows grouped by the row key of their values in `keys`.
Groups group_rows(const ArrayArg& keys, std::span<const uint32_t> kept);

// The group-ordering rule: by key column |s| (descending when s < 0) and then all key columns ascending
// when 0 < |s| <= key count; otherwise all key columns ascending.
struct KeyOrder {
  KeyOrder(size_t key_count, int64_t s);
  bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const;

  size_t key_count = 0;
  bool by_one = false;
  size_t lead = 0;
  int lead_dir = 1;
};

// Positions of the groups in the order KeyOrder gives, stable.
std::vector<size_t> group_order(const Groups& g, int64_t s);

// |s| without overflow at the smallest integer.
inline uint64_t magnitude(int64_t s) noexcept {
  return s < 0 ? static_cast<uint64_t>(-(s + 1)) + 1 : static_cast<uint64_t>(s);
}

}  // namespace tabryn::dynamic
