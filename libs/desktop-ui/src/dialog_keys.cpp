// Keyboard letters of the Paste Special dialog and the care of password values in dialog states.
#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/dialog_lists.h"

namespace tabryn::ui::dialogs {
namespace {

// A press counts as a Paste Special letter only with no ctrl or command modifier; with alt it
// counts only off macOS and only when right_alt is not set.
bool counts(const Modifiers& m, bool macos) {
  if (m.ctrl || m.command || m.mac_cmd) return false;
  return !m.alt || (!macos && !m.right_alt);
}

std::optional<char> letter_of(Key k) {
  switch (k) {
    case Key::C: return 'C';
    case Key::F: return 'F';
    case Key::T: return 'T';
    case Key::V: return 'V';
    case Key::E: return 'E';
    default: return std::nullopt;
  }
}

// Removes the first typed character equal to `letter` in either case; true when one was found.
bool drop_typed(std::vector<InputEvent>& events, char letter) {
  // Lowercase by offset, which holds for the uppercase letters letter_of returns.
  const char lower = static_cast<char>(letter - 'A' + 'a');
  for (auto it = events.begin(); it != events.end(); ++it) {
    auto* t = std::get_if<TextEvent>(&*it);
    if (t == nullptr) continue;
    size_t at = t->text.find_first_of(std::string{letter, lower});
    if (at == std::string::npos) continue;
    t->text.erase(at, 1);
    // An emptied text event is removed; returning at once leaves the erased iterator unused.
    if (t->text.empty()) events.erase(it);
    return true;
  }
  return false;
}

// Overwrites a text's bytes through a volatile pointer, so the compiler keeps the stores.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

// Every counted press adds its letter, repeats included, but only first presses change values: C,
// F, T and V set what, and E flips transpose, a missing or non-boolean transpose counting as
// false.
std::string paste_special_keys(std::vector<InputEvent>& events, nlohmann::json& values, bool macos) {
  std::string letters;
  for (const InputEvent& e : events) {
    const auto* k = std::get_if<KeyEvent>(&e);
    if (k == nullptr || !k->pressed || !counts(k->modifiers, macos)) continue;
    auto letter = letter_of(k->key);
    if (!letter) continue;
    letters.push_back(*letter);
    if (k->repeat) continue;
    switch (*letter) {
      case 'C': values["what"] = "comments"; break;
      case 'F': values["what"] = "formulas"; break;
      case 'T': values["what"] = "formats"; break;
      case 'V': values["what"] = "values"; break;
      default: {
        auto it = values.find("transpose");
        const bool now = it != values.end() && it->is_boolean() && it->get<bool>();
        values["transpose"] = !now;
      }
    }
  }
  // All counted letter key events leave the queue, released ones too, then one typed character per
  // letter, so the letters reach no text field.
  std::erase_if(events, [&](const InputEvent& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && letter_of(k->key) && counts(k->modifiers, macos);
  });
  for (char letter : letters) drop_typed(events, letter);
  return letters;
}

// Case-insensitive substring match, so oldPassword and PASSWORD2 both count.
bool is_password_key(std::string_view key) { return core::ascii_lower(key).find("password") != std::string::npos; }

void clear_passwords(nlohmann::json& values) {
  if (!values.is_object()) return;
  for (auto& [key, value] : values.items())
    if (value.is_string() && is_password_key(key)) wipe(value.get_ref<std::string&>());
}

nlohmann::json redact_passwords(const nlohmann::json& values) {
  nlohmann::json out = values;
  if (!out.is_object()) return out;
  for (auto& [key, value] : out.items())
    if (value.is_string() && !value.get_ref<const std::string&>().empty() && is_password_key(key)) value = "********";
  return out;
}

}  // namespace tabryn::ui::dialogs
