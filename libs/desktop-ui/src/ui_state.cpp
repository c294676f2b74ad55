/*
 * Turns the UI preferences into a JSON object with camelCase keys, writing the language as its
 * code, and keeps the recent-files list newest-first, free of duplicates and capped at kMaxRecent.
 */
#include "tabryn/desktop_ui/ui_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tabryn::ui {

nlohmann::json ui_state_to_json(const UiState& s) {
  nlohmann::json j = nlohmann::json::object();
  j["dark"] = s.dark;
  j["systemTheme"] = s.system_theme;
  j["ribbonTab"] = s.ribbon_tab;
  j["ribbonCollapsed"] = s.ribbon_collapsed;
  j["formulaBarExpanded"] = s.formula_bar_expanded;
  j["statusBar"] = s.status_bar;
  j["animations"] = s.animations;
  j["autocomplete"] = s.autocomplete;
  j["recent"] = s.recent;
  j["language"] = std::string(language_code(s.language));
  j["interfaceScale"] = s.interface_scale;
  return j;
}

void note_recent(UiState& s, const std::string& path) {
  // Erasing first means a path that is already listed moves to the front rather than appearing
  // twice; the list is trimmed from the oldest end afterwards.
  std::erase(s.recent, path);
  s.recent.insert(s.recent.begin(), path);
  if (s.recent.size() > kMaxRecent) s.recent.resize(kMaxRecent);
}

}  // namespace tabryn::ui
