// What several benchmark programs share: stopping on a wrong answer, and the pivot source table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabryn/model/workbook.h"

namespace tabryn::bench {

// A benchmark that computes a wrong answer stops the run instead of reporting a time for it.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark answer wrong: %s\n", what);
    std::abort();
  }
}

// `rows` × 8 columns under a header row: Region (20 items), City (50 items), Month (12 items), Sales,
// Units and three more, from a fixed pseudo-random sequence.
inline Workbook pivot_source_book(uint32_t rows) {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  const char* headers[] = {"Region", "City", "Month", "Sales", "Units", "Cost", "Note", "Flag"};
  for (uint32_t c = 0; c < 8; ++c) sh->set_value(0, c, Value::text(headers[c]));
  std::vector<Value> regions, cities, months;
  for (int i = 0; i < 20; ++i) regions.push_back(Value::text("Region " + std::to_string(i)));
  for (int i = 0; i < 50; ++i) cities.push_back(Value::text("City " + std::to_string(i)));
  for (int i = 0; i < 12; ++i) months.push_back(Value::text("M" + std::to_string(i + 1)));
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
  };
  for (uint32_t r = 1; r <= rows; ++r) {
    sh->set_value(r, 0, regions[next() % 20]);
    sh->set_value(r, 1, cities[next() % 50]);
    sh->set_value(r, 2, months[next() % 12]);
    sh->set_value(r, 3, Value::number(double(next() % 1000)));
    sh->set_value(r, 4, Value::number(double(next() % 10)));
    sh->set_value(r, 5, Value::number(double(next() % 500)));
    sh->set_value(r, 6, regions[r % 20]);
    sh->set_value(r, 7, Value::boolean(r % 2 == 0));
  }
  return wb;
}

}  // namespace tabryn::bench
