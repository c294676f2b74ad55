// Cell keys, their orders, splitting references, and the word hash with its containers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tabryn/calc/cell_containers.h"
#include "tabryn/calc/cell_key.h"

namespace tabryn::calc {
namespace {

// Builds a rectangle on `sheet` from zero-based corners: (r1, c1) is the top-left and (r2, c2) the
// bottom-right.
SheetRect rect(uint64_t sheet, uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
  return {sheet, {{r1, c1}, {r2, c2}}};
}

// Keys order by sheet, then row, then column, so the last cell of sheet 0 still sorts before the
// first cell of sheet 1. The entry types compare their leading fields first, and their embedded
// key only breaks ties.
TEST(CellKey, Orders) {
  EXPECT_LT((CellKey{0, kLastRow, kLastCol}), (CellKey{1, 0, 0}));
  EXPECT_LT((CellKey{0, 0, 25}), (CellKey{0, 1, 0}));  // Z1 before A2
  EXPECT_LT((CellKey{0, 1, 0}), (CellKey{0, 1, 1}));   // A2 before B2
  EXPECT_LT((ColumnEntry{3, 4, {0, 9, 9}}), (ColumnEntry{3, 5, {0, 0, 0}}));
  EXPECT_LT((ColumnEntry{3, 5, {0, 0, 1}}), (ColumnEntry{3, 5, {0, 1, 0}}));
  // Wide rectangles: equal rows, start column 5 before 6 although its end column is smaller.
  EXPECT_LT((RectEntry{0, 9, 5, 70, {0, 0, 0}}), (RectEntry{0, 9, 6, 75, {0, 0, 0}}));
  // Rectangles order by their top-left corner first, so a start at column 5 sorts earlier even
  // though its bottom row, 9, is larger.
  EXPECT_LT(rect(0, 0, 5, 9, 9), rect(0, 0, 6, 1, 6));  // top-left first
  EXPECT_LT(rect(0, 1, 0, 1, 0), rect(0, 1, 0, 2, 0));
  EXPECT_LT((ColumnSpan{0, 2, 9, 9}), (ColumnSpan{0, 3, 0, 0}));
}

// sort_dedup must leave the keys strictly increasing. find_sorted must return each key's own index
// and nullopt for a key that is absent.
TEST(CellKey, SortDedupAndSearch) {
  std::vector<std::vector<CellKey>> inputs = {
      {{0, 0, 0}, {0, 0, 1}, {0, 2, 0}},
      {{1, 0, 0}, {0, 5, 5}, {0, 0, 7}, {0, 0, 0}},
      {{0, 3, 3}, {0, 3, 3}, {0, 3, 3}},
  };
  for (auto& keys : inputs) {
    sort_dedup(keys);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(find_sorted<CellKey>(keys, keys[i]), i);
    EXPECT_EQ(find_sorted<CellKey>(keys, CellKey{9, 9, 9}), std::nullopt);
  }
  // Three copies of the same key collapse to one.
  EXPECT_EQ(inputs[2].size(), 1u);
}

// split_rects sorts rectangles into single cells, per-column spans and wide entries, and identical
// single-cell rectangles merge into one cell entry.
TEST(CellKey, SplitRects) {
  // A1 twice and once more as A1:A1: one single-cell entry.
  const SheetRect same[] = {rect(0, 0, 0, 0, 0), rect(0, 0, 0, 0, 0), rect(0, 0, 0, 0, 0)};
  EXPECT_EQ(split_rects(same).cells.size(), 1u);
  const SheetRect exactly64[] = {rect(0, 0, 0, 9, 63)};
  // A rectangle exactly 64 columns wide still splits into 64 column spans.
  EXPECT_EQ(split_rects(exactly64).spans.size(), 64u);
  const SheetRect wide[] = {rect(0, 0, 0, 9, 64)};
  const auto w = split_rects(wide);
  // At 65 columns there are no spans; the rectangle becomes one wide entry instead.
  EXPECT_TRUE(w.spans.empty());
  EXPECT_EQ(w.wide.size(), 1u);
  const SheetRect row[] = {rect(2, 0, 1, 0, 3)};  // B1:D1 on sheet 2
  const auto r = split_rects(row);
  // A one-row rectangle B1:D1 gives one span per column, for columns 1 to 3, and each span keeps
  // the rectangle's sheet and its row range 0..0.
  ASSERT_EQ(r.spans.size(), 3u);
  EXPECT_EQ(r.spans[0], (ColumnSpan{2, 1, 0, 0}));
  EXPECT_EQ(r.spans[2], (ColumnSpan{2, 3, 0, 0}));
  // Two rectangles sharing a column give two spans of it.
  const SheetRect overlap[] = {rect(0, 0, 0, 5, 1), rect(0, 3, 1, 9, 1)};
  // A1:B6 gives spans for columns 0 and 1, and B4:B10 adds another for column 1, making 3: spans
  // on the same column are not merged.
  EXPECT_EQ(split_rects(overlap).spans.size(), 3u);
}

// Pins word_hash outputs for several key types, so any change to the hash fails here. The uint64 1
// and the key (0, 0, 1) must give the same value.
TEST(WordHasher, TestVectors) {
  struct Case {
    uint64_t got;
    uint64_t expected;
  };
  const Case cases[] = {
      {word_hash(CellKey{0, 0, 0}), 0},
      {word_hash(CellKey{0, 0, 1}), 0x517CC1B727220A95ull},
      {word_hash(CellKey{0, 1, 0}), 0x0D4569EE47D3C0F2ull},
      {word_hash(CellKey{1, 0, 0}), 0x974101C964BA25D5ull},
      {word_hash(uint64_t{1}), 0x517CC1B727220A95ull},
      {word_hash(ColumnKey{2, 5}), 0x26148EB71A416225ull},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Tags a failure with the index of the failing case.
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].got, cases[i].expected);
  }
  // The static_assert also requires word_hash to be usable in a constant expression.
  static_assert(word_hash(CellKey{0, 0, 1}) == 0x517CC1B727220A95ull);
}

TEST(CellContainers, MapAndSetOperations) {
  CellMap<std::string> map;
  // map_insert returns the value it replaced, or nullopt for a new key, and the new value wins.
  EXPECT_EQ(map_insert(map, CellKey{0, 1, 1}, std::string("a")), std::nullopt);
  EXPECT_EQ(map_insert(map, CellKey{0, 1, 1}, std::string("b")), std::optional<std::string>("a"));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(CellKey{0, 1, 1}), "b");
  // remove_entry returns the removed pair, or nullopt when the key is absent.
  EXPECT_EQ(remove_entry(map, CellKey{5, 5, 5}), std::nullopt);
  auto removed = remove_entry(map, CellKey{0, 1, 1});
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->second, "b");
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(formula_cells(map).empty());

  CellSet set;
  // CellSet::insert returns true only when the key was already present, which is the reverse of
  // std::set's bool.
  EXPECT_FALSE(set.insert({0, 0, 0}));
  EXPECT_TRUE(set.insert({0, 0, 0}));
  EXPECT_EQ(set.size(), 1u);
  const CellKey again[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}};
  // Keys already in the set and duplicates within the slice add nothing.
  set.extend_from_slice(again);
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.remove_key({0, 0, 1}));
  EXPECT_FALSE(set.remove_key({0, 0, 1}));

  const CellKey list[] = {{0, 0, 0}, {0, 9, 9}, {0, 0, 0}};
  // select_members keeps the list's order and its repeats, filtering only by membership in the
  // set, so an empty list or an empty set gives nothing.
  const auto members = select_members(list, set);
  ASSERT_EQ(members.size(), 2u);  // listed twice, selected twice
  EXPECT_TRUE(select_members(std::span<const CellKey>(), set).empty());
  EXPECT_TRUE(select_members(list, CellSet()).empty());

  CellMap<int> source = {{CellKey{0, 0, 0}, 1}, {CellKey{0, 0, 1}, 2}};
  CellMap<int> target = {{CellKey{0, 0, 0}, 9}, {CellKey{0, 0, 5}, 5}};
  const CellKey moving[] = {{0, 0, 0}, {0, 0, 7}};
  // Each listed key present in source moves into target, overwriting any value there, and leaves
  // source. A listed key that source lacks creates nothing in target.
  move_cell_values(moving, source, target);
  EXPECT_EQ(target.at(CellKey{0, 0, 0}), 1);
  EXPECT_FALSE(target.contains(CellKey{0, 0, 7}));
  EXPECT_FALSE(source.contains(CellKey{0, 0, 0}));

  CellSet pass;
  pass.extend_from_keys(target);
  EXPECT_EQ(pass.size(), 2u);
  CellMap<int> arrays = {{CellKey{0, 0, 0}, 1}, {CellKey{1, 0, 0}, 2}};
  CellSet drop;
  drop.insert({0, 0, 0});
  // Entries whose keys are in `drop` are removed, and all other entries stay.
  drop_array_results_of(arrays, drop);
  EXPECT_EQ(arrays.size(), 1u);
  EXPECT_TRUE(arrays.contains(CellKey{1, 0, 0}));

  auto listed = std::move(pass).into_list();
  EXPECT_EQ(listed.size(), 2u);
  std::set<std::pair<uint64_t, uint32_t>> pending = {{1, 2}};
  release_ordered_set(pending);
  EXPECT_TRUE(pending.empty());

  ColumnSet cols;
  // mark_column, and mark_sheet below, follow the same convention: false the first time, true when
  // already marked.
  EXPECT_FALSE(mark_column(cols, {0, 3}));
  EXPECT_TRUE(mark_column(cols, {0, 3}));
  SheetSet sheets;
  EXPECT_FALSE(mark_sheet(sheets, 4));
  // with_room must reserve at least the requested number of buckets.
  auto room = with_room<CellMap<int>>(100);
  EXPECT_GE(room.bucket_count(), 100u);
}

}  // namespace
}  // namespace tabryn::calc
