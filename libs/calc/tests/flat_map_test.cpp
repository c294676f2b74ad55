// The open-addressing map against std::map under random inserts, updates, removals and takes.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tabryn/calc/cell_containers.h"

namespace tabryn::calc {
namespace {

TEST(FlatMap, MatchesOrderedMapUnderRandomEdits) {
  // A fixed seed makes any failing step reproducible. The key, the value and the operation all
  // come from the same stream, so reordering those draws changes the whole run.
  std::mt19937_64 rng(7);
  CellMap<uint64_t> flat;
  std::map<CellKey, uint64_t> model;
  // A small key space so that probe runs collide, wrap and shift often.
  auto key = [&] { return CellKey{rng() % 3, static_cast<uint32_t>(rng() % 40), static_cast<uint32_t>(rng() % 40)}; };
  for (int step = 0; step < 200000; ++step) {
    const CellKey k = key();
    const uint64_t v = rng();
    // Operations 0 and 1 both insert, so inserts are twice as likely as an erase, a take or a
    // lookup. Keys come from 3 × 40 × 40 = 4800 possibilities.
    switch (rng() % 5) {
      case 0:
      case 1: {
        // The returned old value is checked against the model before model[k] is overwritten. On a
        // repeated key map_insert must report the previous value, and on a new key nothing.
        const auto old = map_insert(flat, k, v);
        auto it = model.find(k);
        ASSERT_EQ(old.has_value(), it != model.end());
        if (old) {
          ASSERT_EQ(*old, it->second);
        }
        model[k] = v;
        break;
      }
      case 2: ASSERT_EQ(flat.erase(k), model.erase(k)); break;
      case 3: {
        const auto taken = remove_entry(flat, k);
        auto it = model.find(k);
        ASSERT_EQ(taken.has_value(), it != model.end());
        if (taken) {
          ASSERT_EQ(taken->first, k);
          ASSERT_EQ(taken->second, it->second);
          model.erase(it);
        }
        break;
      }
      default: {
        auto it = model.find(k);
        ASSERT_EQ(flat.contains(k), it != model.end());
        if (it != model.end()) {
          ASSERT_EQ(flat.at(k), it->second);
        }
      }
    }
    ASSERT_EQ(flat.size(), model.size());
    // A full walk every 20000 steps, step 0 included, checks two things. Each visited entry must
    // match the model, and the count must equal the model's size, so iteration sees each live
    // entry exactly once.
    if (step % 20000 == 0) {
      size_t seen = 0;
      for (const auto& [fk, fv] : flat) {
        ASSERT_EQ(model.at(fk), fv);
        ++seen;
      }
      ASSERT_EQ(seen, model.size());
    }
  }
  const size_t before = flat.size();
  const size_t dropped = erase_if(flat, [](const auto& e) { return e.first.sheet == 1; });
  std::erase_if(model, [](const auto& e) { return e.first.sheet == 1; });
  EXPECT_EQ(flat.size(), before - dropped);
  EXPECT_EQ(flat.size(), model.size());
  for (const auto& [k, v] : model) EXPECT_EQ(flat.at(k), v);
  flat.clear();
  EXPECT_TRUE(flat.empty());
  EXPECT_FALSE(flat.contains(CellKey{}));
  flat[CellKey{}] = 3;
  EXPECT_EQ(flat.at(CellKey{}), 3u);
}

}  // namespace
}  // namespace tabryn::calc
