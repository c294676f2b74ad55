// "prefs.json" and "ui.json": the strict reading (a file with any fault is ignored as a whole), the
// byte-exact writing, and the two procedures that load them at start and save them at exit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/desktop_ui/ui_state.h"

namespace tabryn {
struct Prefs;
}
namespace tabryn::ui {
class UiApp;
}

namespace tabryn::app {

// Largest settings file read; a bigger one is ignored like an invalid one.
inline constexpr size_t kMaxSettingsBytes = size_t{16} << 20;
// Nesting accepted inside a settings file.
inline constexpr size_t kMaxSettingsDepth = 128;

// The file's preferences (keys missing from it take the defaults), or nothing when the text is not
// exactly one valid JSON object of the right member types.
std::optional<Prefs> parse_prefs(std::string_view text);
// The file's UI state likewise; "language" and "interfaceScale" are read leniently. The language
// then still needs settling by `settle_language`.
std::optional<ui::UiState> parse_ui_state(std::string_view text);
// The language of a valid file: its "language" member when that is a recognised tag, else `fallback`.
ui::Language settle_language(std::string_view text, ui::Language fallback);

std::string write_prefs(const Prefs& prefs);
std::string write_ui_state(const ui::UiState& state);

// Reads both files from `folder` into the UI (language and theme start values first). Nothing is
// read when TABRYN_NO_PREFS exists or there is no folder.
void load_settings(ui::UiApp& ui, const std::optional<std::filesystem::path>& folder);
// Writes both files into `folder` (created when missing), each atomically; failures are ignored.
void save_settings(const ui::UiApp& ui, const std::optional<std::filesystem::path>& folder);

}  // namespace tabryn::app
