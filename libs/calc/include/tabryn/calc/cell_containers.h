// The hash every cell-keyed container of the engine uses (WordHasher), the containers of the dependency graph
// and of an evaluation pass, and the operations the graph and the pass perform on them. Iteration order of a
// table carries no meaning: every cell list handed to the pass is sorted first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <algorithm>
#include <utility>
#include <vector>

#include "tabryn/calc/cell_key.h"
#include "tabryn/calc/flat_map.h"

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
using CellMap = FlatMap<CellKey, V, KeyHash>;
template <class V>
using ColumnMap = FlatMap<ColumnKey, V, KeyHash>;
template <class V>
using SheetMap = FlatMap<uint64_t, V, KeyHash>;

// A set of keys whose insert answers whether the key was already a member.
template <class K>
class KeySet {
  struct Unit {};
  using Map = FlatMap<K, Unit, KeyHash>;

 public:
  class iterator {
   public:
    iterator(typename Map::const_iterator it) : it_(it) {}
    const K& operator*() const { return (*it_).first; }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    typename Map::const_iterator it_;
  };

  KeySet() = default;
  explicit KeySet(size_t room) { map_.reserve(room); }

  // Adds the key; false when it is new, true (and no change) when an equal key is already a member.
  bool insert(const K& k) { return !map_.try_emplace(k).second; }
  bool contains(const K& k) const { return map_.contains(k); }
  // Removes the key; reports whether it was present.
  bool remove_key(const K& k) { return map_.erase(k) > 0; }
  size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  void clear() noexcept { map_.clear(); }
  void reserve(size_t n) { map_.reserve(n); }
  iterator begin() const { return iterator(map_.begin()); }
  iterator end() const { return iterator(map_.end()); }

  // Every member once, in table order, in a list with room for all (at least 4); the set is used up and its
  // table freed.
  std::vector<K> into_list() && {
    std::vector<K> out;
    out.reserve(std::max<size_t>(map_.size(), 4));
    for (const auto& e : map_) out.push_back(e.first);
    map_.clear();
    return out;
  }
  // Inserts each element in turn; members stay once.
  void extend_from_slice(std::span<const K> keys) {
    for (const K& k : keys) map_.try_emplace(k);
  }
  // Inserts every key of a map.
  template <class V>
  void extend_from_keys(const FlatMap<K, V, KeyHash>& map) {
    map_.reserve(map_.size() + map.size());
    for (const auto& e : map) map_.try_emplace(e.first);
  }

 private:
  Map map_;
};

using CellSet = KeySet<CellKey>;
using ColumnSet = KeySet<ColumnKey>;
using SheetSet = KeySet<uint64_t>;

// Marks a column or a sheet for compaction; answers whether it was already marked.
inline bool mark_column(ColumnSet& marks, ColumnKey k) { return marks.insert(k); }
inline bool mark_sheet(SheetSet& marks, uint64_t sheet) { return marks.insert(sheet); }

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
  return map.take(key);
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
  erase_if(arrays, [&](const auto& entry) { return cells.contains(entry.first); });
}

// For each key in order: takes its entry out of `source` and, if there was one, stores it in `target`
// (releasing any value the target held for that key).
template <class V>
void move_cell_values(std::span<const CellKey> keys, CellMap<V>& source, CellMap<V>& target) {
  for (const CellKey& k : keys) {
    auto entry = source.take(k);
    if (!entry) continue;
    target.insert_or_assign(k, std::move(entry->second));
  }
}

// Drops every element of an ordered set of pending index entries.
template <class OrderedSet>
void release_ordered_set(OrderedSet& set) {
  set.clear();
}

}  // namespace tabryn::calc
