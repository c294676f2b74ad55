/*
 * Removes hidden bookkeeping entries from name and watch lists in place with std::erase_if, so
 * every match goes, not just the first. The watch store match is exact and case-sensitive. The
 * scenario store must be workbook-scoped and match ignoring ASCII case. Solver names are those in
 * one sheet's scope whose name starts with the prefix, ignoring ASCII case.
 */
#include "tabryn/engine/ops/hidden_names.h"

#include <algorithm>

#include "tabryn/core/text.h"

namespace tabryn {

namespace names {

void remove_named(std::vector<DefinedName>& names, std::string_view store) {
  std::erase_if(names, [&](const DefinedName& n) { return n.name == store; });
}

void remove_watch_store(std::vector<DefinedName>& names) { remove_named(names, kWatchStoreName); }

bool is_scenario_store(const DefinedName& name) noexcept {
  return !name.scope && core::ascii_iequals(name.name, kScenarioStoreName);
}

void remove_scenario_store(std::vector<DefinedName>& names) {
  std::erase_if(names, [](const DefinedName& n) { return is_scenario_store(n); });
}

void remove_solver_names(std::vector<DefinedName>& names, size_t sheet) {
  std::erase_if(names, [&](const DefinedName& n) {
    return n.scope == sheet && core::ascii_istarts_with(n.name, kSolverNamePrefix);
  });
}

}  // namespace names

namespace watch {

// Exact comparison, so an entry differing only in case stays.
void remove_entry(std::vector<std::string>& list, std::string_view text) {
  std::erase_if(list, [&](const std::string& s) { return s == text; });
}

}  // namespace watch

}  // namespace tabryn
