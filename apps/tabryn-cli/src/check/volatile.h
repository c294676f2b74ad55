// The formula cells whose values no saved result can be expected to match: those that read the
// clock, draw random numbers or ask about the file, and everything that depends on them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tabryn/calc/cell_key.h"
#include "tabryn/formula/expr.h"

namespace tabryn {
struct Workbook;
struct DefinedName;
namespace calc {
struct CalcState;
}
}  // namespace tabryn

namespace tabryn::check {

struct CellKeyHash {
  size_t operator()(const calc::CellKey& k) const noexcept {
    uint64_t h = k.sheet * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.row) << 32 | k.col) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};
using CellKeySet = std::unordered_set<calc::CellKey, CellKeyHash>;
using NameSet = std::unordered_set<std::string>;

// A defined name, upper-cased (ASCII), with its parsed formula (null when it does not parse).
struct NameEntry {
  std::string upper;
  ExprPtr tree;
};

std::vector<NameEntry> name_formulas(const std::vector<DefinedName>& names);
// NOW, TODAY, RAND, RANDARRAY, RANDBETWEEN, INFO, CELL("filename"...), or a volatile name.
bool has_volatile_call(const Expr& tree, const NameSet& volatile_names);
// The names volatile by themselves or through a chain of names.
NameSet volatile_names(const std::vector<NameEntry>& entries);

struct VolatileCells {
  CellKeySet cells;
  uint64_t formula_cells = 0;
};
// Walks the opened workbook's formula cells, then closes the set over the dependents (and over the
// spill ranges of volatile anchors) in the recalculated copy's graph.
VolatileCells volatile_cells(const Workbook& opened, const NameSet& names, const Workbook& recalculated,
                             const calc::CalcState& state);

}  // namespace tabryn::check
