// Removal rules of the hidden defined names in which features keep their data (scripts, custom
// views, the watch window, scenarios, the solver model). Each store has its own matching rule, and
// the rules are behaviour: a name that another rule would match may survive under this one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/names.h"

namespace tabryn {

inline constexpr std::string_view kScriptsStoreName = "_tb_scripts";
inline constexpr std::string_view kCustomViewsStoreName = "_tb_custom_views";
inline constexpr std::string_view kWatchStoreName = "_tb_watch";
inline constexpr std::string_view kScenarioStoreName = "_tb_scenarios";
inline constexpr std::string_view kSolverNamePrefix = "solver_";

namespace names {
// Removes each name equal to `store` byte for byte, whatever its scope.
void remove_named(std::vector<DefinedName>& names, std::string_view store);
// Removes each name equal to "_tb_watch" byte for byte, whatever its scope.
void remove_watch_store(std::vector<DefinedName>& names);
// A workbook-level name equal to "_tb_scenarios" ignoring ASCII case.
bool is_scenario_store(const DefinedName& name) noexcept;
// Removes each name for which is_scenario_store holds; sheet-level names stay.
void remove_scenario_store(std::vector<DefinedName>& names);
// Removes each name scoped to `sheet` whose first seven bytes, ASCII-lowered, are "solver_".
void remove_solver_names(std::vector<DefinedName>& names, size_t sheet);
}  // namespace names

namespace watch {
// Removes each watched reference equal to `text` byte for byte.
void remove_entry(std::vector<std::string>& list, std::string_view text);
}  // namespace watch

}  // namespace tabryn
