// The hash every cell-keyed container of the engine uses (WordHasher), the containers of the dependency graph
// and of an evaluation pass, and the operations the graph and the pass perform on them. Iteration order of a
// table carries no meaning: every cell list handed to the pass is sorted first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tabryn/calc/cell_key.h"

namespace tabryn::calc {

// Feeds each key field as one 64-bit word: h = (rotl(h, 5) ^ w) * 0x517CC1B727220A95, starting from 0.
struct WordHasher {
  static constexpr uint64_t kMultiplier = 0x517CC1B727220A95ull;
  uint64_t h = 0;
  constexpr void write(uint64_t w) noexcept { h = (std::rotl(h, 5) ^ w) * kMultiplier; }
  constexpr uint64_t finish() const noexcept { return h; }
};

// The key of a column interval index.
struct ColumnKey {
  uint64_t sheet = 0;
  uint32_t col = 0;
  bool operator==(const ColumnKey&) const = default;
};

constexpr uint64_t word_hash(const CellKey& k) noexcept {
  WordHasher h;
  h.write(k.sheet);
  h.write(k.row);
  h.write(k.col);
  return h.finish();
}
constexpr uint64_t word_hash(const ColumnKey& k) noexcept {
  WordHasher h;
  h.write(k.sheet);
  h.write(k.col);
  return h.finish();
}
constexpr uint64_t word_hash(uint64_t sheet) noexcept {
  WordHasher h;
  h.write(sheet);
  return h.finish();
}

struct KeyHash {
  size_t operator()(const CellKey& k) const noexcept { return static_cast<size_t>(word_hash(k)); }
  size_t operator()(const ColumnKey& k) const noexcept { return static_cast<size_t>(word_hash(k)); }
  size_t operator()(uint64_t sheet) const noexcept { return static_cast<size_t>(word_hash(sheet)); }
};

template <class V>
using CellMap = std::unordered_map<CellKey, V, KeyHash>;
template <class V>
using ColumnMap = std::unordered_map<ColumnKey, V, KeyHash>;
template <class V>
using SheetMap = std::unordered_map<uint64_t, V, KeyHash>;
using ColumnSet = std::unordered_set<ColumnKey, KeyHash>;
using SheetSet = std::unordered_set<uint64_t, KeyHash>;

// A set of cells whose insert answers whether the key was already a member.
class CellSet {
 public:
  CellSet() = default;
  explicit CellSet(size_t room) { set_.reserve(room); }

  // Adds the key; false when it is new, true (and no change) when an equal key is already a member.
  bool insert(const CellKey& k) { return !set_.insert(k).second; }
  bool contains(const CellKey& k) const { return set_.contains(k); }
  // Removes the key; reports whether it was present.
  bool remove_key(const CellKey& k) { return set_.erase(k) > 0; }
  size_t size() const noexcept { return set_.size(); }
  bool empty() const noexcept { return set_.empty(); }
  void clear() noexcept { set_.clear(); }
  auto begin() const noexcept { return set_.begin(); }
  auto end() const noexcept { return set_.end(); }

  // Every member once, in table order; the set is used up.
  std::vector<CellKey> into_list() &&;
  // Inserts each element in turn; members stay once.
  void extend_from_slice(std::span<const CellKey> keys);
  // Inserts every key of a cell map.
  template <class V>
  void extend_from_keys(const CellMap<V>& map) {
    set_.reserve(set_.size() + map.size());
    for (const auto& entry : map) set_.insert(entry.first);
  }

 private:
  std::unordered_set<CellKey, KeyHash> set_;
};

// Marks a column or a sheet for compaction; answers whether it was already marked.
inline bool mark_column(ColumnSet& marks, ColumnKey k) { return !marks.insert(k).second; }
inline bool mark_sheet(SheetSet& marks, uint64_t sheet) { return !marks.insert(sheet).second; }

// An empty table that takes n entries without growing.
template <class Table>
Table with_room(size_t n) {
  Table t;
  t.reserve(n);
  return t;
}

// Stores the value under the key. When the key was present its old value is handed back and the stored key
// stays; otherwise nothing is handed back.
template <class Map, class K, class V>
std::optional<typename Map::mapped_type> map_insert(Map& map, const K& key, V&& value) {
  auto [it, fresh] = map.try_emplace(key, std::forward<V>(value));
  if (fresh) return std::nullopt;
  // try_emplace did not consume the value; swap it in and hand the old one back.
  typename Map::mapped_type old = std::move(it->second);
  it->second = std::forward<V>(value);
  return old;
}

// Removes the entry with an equal key and returns it whole (no copy of its payload); nothing when absent.
template <class Map, class K>
std::optional<std::pair<typename Map::key_type, typename Map::mapped_type>> remove_entry(Map& map, const K& key) {
  auto node = map.extract(key);
  if (node.empty()) return std::nullopt;
  return std::pair<typename Map::key_type, typename Map::mapped_type>(std::move(node.key()),
                                                                      std::move(node.mapped()));
}

// Every key once, in table order, in a list with room for all entries (at least 4).
template <class V>
std::vector<CellKey> formula_cells(const CellMap<V>& map) {
  std::vector<CellKey> out;
  out.reserve(std::max<size_t>(map.size(), 4));
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// The elements of the list, in list order, that are keys of the container (a repeated member repeats).
template <class Container>
std::vector<CellKey> select_members(std::span<const CellKey> list, const Container& container) {
  std::vector<CellKey> out;
  for (const CellKey& k : list) {
    if (container.contains(k)) out.push_back(k);
  }
  return out;
}

// Removes every entry whose key is in `cells`; other entries stay.
template <class V>
void drop_array_results_of(CellMap<V>& arrays, const CellSet& cells) {
  std::erase_if(arrays, [&](const auto& entry) { return cells.contains(entry.first); });
}

// For each key in order: takes its entry out of `source` and, if there was one, stores it in `target`
// (releasing any value the target held for that key).
template <class V>
void move_cell_values(std::span<const CellKey> keys, CellMap<V>& source, CellMap<V>& target) {
  for (const CellKey& k : keys) {
    auto node = source.extract(k);
    if (node.empty()) continue;
    target.insert_or_assign(k, std::move(node.mapped()));
  }
}

// Drops every element of an ordered set of pending index entries.
template <class OrderedSet>
void release_ordered_set(OrderedSet& set) {
  set.clear();
}

}  // namespace tabryn::calc
