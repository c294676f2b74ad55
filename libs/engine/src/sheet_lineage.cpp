// Following sheets through an edit by their identity: a sheet copied for writing, renamed or moved
// in the same edit is still the sheet it was, however it was reached.
#include "sheet_lineage.h"

#include <unordered_map>

namespace tabryn {

std::vector<size_t> sheet_lineage(const Workbook& before, const Workbook& after) {
  std::unordered_map<const Sheet*, size_t> index_of;
  std::unordered_map<uint64_t, size_t> index_of_uid;
  for (size_t i = 0; i < before.sheets.size(); ++i) {
    index_of.emplace(before.sheets[i].get(), i);
    index_of_uid.emplace(before.sheets[i]->uid, i);  // the first of equal identities
  }
  std::vector<size_t> lineage(after.sheets.size(), kNoLineage);
  std::vector<bool> claimed(before.sheets.size(), false);
  for (size_t j = 0; j < after.sheets.size(); ++j) {
    auto it = index_of.find(after.sheets[j].get());
    if (it != index_of.end() && !claimed[it->second]) {
      lineage[j] = it->second;
      claimed[it->second] = true;
    }
  }
  for (size_t j = 0; j < after.sheets.size(); ++j) {
    if (lineage[j] != kNoLineage) continue;
    auto it = index_of_uid.find(after.sheets[j]->uid);
    if (it != index_of_uid.end() && !claimed[it->second]) {
      lineage[j] = it->second;
      claimed[it->second] = true;
    }
  }
  return lineage;
}

}  // namespace tabryn
