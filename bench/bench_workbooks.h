// The cell grid the JSON benchmarks write and read: 50,000 rows by 20 columns (1,000,000 cells) mixing
// numbers, texts and formula cells; and the process's peak memory for their counters.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::bench {

inline constexpr uint32_t kRows = 50000;
inline constexpr uint32_t kCols = 20;  // 1,000,000 cells

// Every 7th cell a formula with a cached number, every 5th of the rest a text, the others numbers.
inline void fill_cells(CellStore& s) {
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      uint32_t k = r * kCols + c;
      if (k % 7 == 0) {
        s.set(r, c, Cell(Value::number(k * 2.0), FormulaRef(Formula("A" + std::to_string(r + 1) + "*2")), 1));
      } else if (k % 5 == 0) {
        s.set(r, c, Cell(Value::text("item " + std::to_string(k))));
      } else {
        s.set(r, c, Cell(Value::number(k * 0.25 + 0.1)));
      }
    }
  }
}

// Peak resident set of the process in MiB (VmHWM), 0 when unknown.
inline double peak_mib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
  }
  std::fclose(f);
  return kib / 1024.0;
}

// Resident memory now, in MiB (VmRSS).
inline double rss_mib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtod(line + 6, nullptr);
  }
  std::fclose(f);
  return kib / 1024.0;
}

// Lowers the peak that peak_mib() reports to the resident memory now, where the kernel allows it.
inline void reset_peak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace tabryn::bench
