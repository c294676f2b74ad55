// The state of one report build shared by its stages: resolved fields, item tables, the key tries of
// both axes and the accumulator table. Private to the pivot engine.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/calc/flat_map.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::pivot::detail {

// item_label with the number format already compiled.
std::pair<std::string, PivotItem> item_label_with(DateSystem ds, const Value& v, DateGroup group,
                                                  const numfmt::NumberFormat& format, uint32_t row);

struct WordHash {
  uint64_t operator()(uint64_t x) const noexcept { return (x ^ (x >> 29)) * 0x9E3779B97F4A7C15ull; }
};
using WordMap = calc::FlatMap<uint64_t, uint32_t, WordHash>;

// The distinct items of one field in the order first met, found by key. Ungrouped numbers are found
// by their bit pattern alone, which is what their key spells out; texts of the source by their index.
struct ItemTable {
  numfmt::NumberFormatPtr format;
  std::vector<PivotItem> items;
  WordMap by_bits;                                      // numbers, by their bit pattern
  std::unordered_map<std::string, uint32_t> by_key;     // every item by its key
  static constexpr uint32_t kNone = UINT32_MAX;
  // Fast paths to the same items: source texts by index, blanks, booleans and errors by kind.
  std::vector<uint32_t> by_text_index;
  uint32_t blank = kNone;
  uint32_t bools[2] = {kNone, kNone};
  uint32_t errors[kCellErrorCount] = {};

  uint32_t intern(DateSystem ds, const PivotSource& src, const SourceCell& c, DateGroup group, uint32_t row) {
    if (c.kind == SourceKind::Text && c.index < by_text_index.size() && by_text_index[c.index] != kNone)
      return by_text_index[c.index];
    return intern_new(ds, src, c, group, row);
  }

 private:
  uint32_t intern_new(DateSystem ds, const PivotSource& src, const SourceCell& c, DateGroup group, uint32_t row);
  uint32_t add(DateSystem ds, const Value& v, DateGroup group, uint32_t row);
};

// The prefixes of the keys of one axis as a tree of node ids; node 0 is the empty key.
struct KeyTrie {
  std::vector<uint32_t> parent{0};
  std::vector<uint32_t> item{0};
  std::vector<uint8_t> depth{0};
  std::vector<std::vector<uint32_t>> children{{}};
  WordMap child;

  uint32_t get(uint32_t node, uint32_t it) {
    uint64_t k = (uint64_t(node) << 32) | it;
    auto [pos, fresh] = child.try_emplace(k, uint32_t(parent.size()));
    if (fresh) {
      parent.push_back(node);
      item.push_back(it);
      depth.push_back(uint8_t(depth[node] + 1));
      children.emplace_back();
      children[node].push_back(pos->second);
    }
    return pos->second;
  }
  std::optional<uint32_t> find(uint32_t node, uint32_t it) const {
    auto p = child.find((uint64_t(node) << 32) | it);
    if (p == child.end()) return std::nullopt;
    return p->second;
  }
  std::optional<uint32_t> find(const AxisKey& key) const {
    uint32_t n = 0;
    for (uint32_t it : key) {
      auto c = find(n, it);
      if (!c) return std::nullopt;
      n = *c;
    }
    return n;
  }
};

}  // namespace tabryn::pivot::detail
