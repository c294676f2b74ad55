// The interface settings that persist in "ui.json" and that the control channel reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/desktop_ui/language.h"

namespace tabryn::ui {

inline constexpr uint16_t kMinInterfaceScale = 75;
inline constexpr uint16_t kMaxInterfaceScale = 200;
// Entries kept in the recent-files list after an open.
inline constexpr size_t kMaxRecent = 20;

// Stored members in the order of the file's keys.
struct UiState {
  bool dark = false;                  // "dark"
  bool system_theme = false;          // "systemTheme"
  std::string ribbon_tab = "Home";    // "ribbonTab"
  bool ribbon_collapsed = false;      // "ribbonCollapsed"
  bool formula_bar_expanded = false;  // "formulaBarExpanded"
  bool status_bar = true;             // "statusBar"
  bool animations = true;             // "animations"
  bool autocomplete = true;           // "autocomplete"
  std::vector<std::string> recent;    // "recent", newest first
  Language language = Language::English;  // "language"
  uint16_t interface_scale = 100;     // "interfaceScale"
  // Never stored: a one-frame request to the ribbon about the control of this command id.
  std::optional<std::string> ribbon_request;
};

// The stored members under their file keys (language as its code).
nlohmann::json ui_state_to_json(const UiState& s);

// Puts `path` at the head of `recent`, removing equal entries (byte for byte) and keeping 20.
void note_recent(UiState& s, const std::string& path);

}  // namespace tabryn::ui
