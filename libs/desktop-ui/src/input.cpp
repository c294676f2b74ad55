/*
 * Gives each Key a readable name and finds a Key from such a name, both through one table indexed
 * by the Key's numeric value.
 */
#include "tabryn/desktop_ui/input.h"

#include <array>

namespace tabryn::ui {

namespace {
// Entries must stay in the order of the Key enum, one per key.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert",
    "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "PlusEquals", "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};
}

std::string_view key_name(Key k) noexcept { return kNames[static_cast<size_t>(k)]; }

// The search is linear, exact and case-sensitive. It is the inverse of key_name and returns
// nullopt for an unknown name.
std::optional<Key> key_from_toolkit_name(std::string_view name) noexcept {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

}  // namespace tabryn::ui
