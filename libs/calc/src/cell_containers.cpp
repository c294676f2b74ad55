// Cell sets of the graph and the evaluation pass.
#include "tabryn/calc/cell_containers.h"

namespace tabryn::calc {

std::vector<CellKey> CellSet::into_list() && {
  std::vector<CellKey> out;
  out.reserve(std::max<size_t>(set_.size(), 4));
  for (const CellKey& k : set_) out.push_back(k);
  std::unordered_set<CellKey, KeyHash>().swap(set_);
  return out;
}

void CellSet::extend_from_slice(std::span<const CellKey> keys) {
  for (const CellKey& k : keys) set_.insert(k);
}

}  // namespace tabryn::calc
