// Following sheets through an edit. Sheets carry no identity of their own, so a sheet copied for
// writing is traced back through the copies the transaction made; only sheets written behind the
// transaction's back fall back to name and then position.
#include "sheet_lineage.h"

#include <unordered_map>

#include "tabryn/core/text.h"

namespace tabryn {

std::vector<size_t> sheet_lineage(const Workbook& before, const Workbook& after,
                                  std::span<const std::pair<const Sheet*, const Sheet*>> copied) {
  std::unordered_map<const Sheet*, size_t> index_of;
  for (size_t i = 0; i < before.sheets.size(); ++i) index_of.emplace(before.sheets[i].get(), i);
  std::unordered_map<const Sheet*, const Sheet*> origin;
  for (const auto& [copy, original] : copied) origin.emplace(copy, original);

  std::vector<size_t> lineage(after.sheets.size(), kNoLineage);
  std::vector<bool> claimed(before.sheets.size(), false);
  for (size_t j = 0; j < after.sheets.size(); ++j) {
    const Sheet* p = after.sheets[j].get();
    // A chain of copies is at most as long as the list of copies.
    for (size_t steps = 0; p && steps <= copied.size(); ++steps) {
      if (auto it = index_of.find(p); it != index_of.end()) {
        if (!claimed[it->second]) {
          lineage[j] = it->second;
          claimed[it->second] = true;
        }
        break;
      }
      auto o = origin.find(p);
      p = o == origin.end() ? nullptr : o->second;
    }
  }
  for (size_t j = 0; j < after.sheets.size(); ++j) {
    if (lineage[j] != kNoLineage) continue;
    const std::string& name = after.sheets[j]->name;
    for (size_t i = 0; i < before.sheets.size(); ++i) {
      if (!claimed[i] && core::ascii_iequals(before.sheets[i]->name, name)) {
        lineage[j] = i;
        claimed[i] = true;
        break;
      }
    }
    if (lineage[j] == kNoLineage && j < before.sheets.size() && !claimed[j]) {
      lineage[j] = j;
      claimed[j] = true;
    }
  }
  return lineage;
}

}  // namespace tabryn
