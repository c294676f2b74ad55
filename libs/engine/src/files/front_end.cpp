// The front end's abilities that the file commands ask about, and the default preferences.
#include "tabryn/engine/files/front_end.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"

namespace tabryn::files {

namespace {
// A process-wide flag that can be set and read from different threads without a lock. It starts
// false, so dialogs count as unavailable until set_dialogs_available(true) is called.
std::atomic<bool> g_dialogs{false};
}  // namespace

void set_dialogs_available(bool on) noexcept { g_dialogs.store(on); }
bool dialogs_available() noexcept { return g_dialogs.load(); }

// Keys are camelCase, and the font size is written as a double, so it appears as a floating JSON
// number.
nlohmann::json prefs_json(const Prefs& p) {
  nlohmann::json j = nlohmann::json::object();
  j["enterDirection"] = p.enter_direction;
  j["autocomplete"] = p.autocomplete;
  j["userName"] = p.user_name;
  j["defaultFont"] = p.default_font;
  j["defaultFontSize"] = double(p.default_font_size);
  j["sheetsInNewWorkbook"] = p.sheets_in_new_workbook;
  j["r1c1"] = p.r1c1;
  j["userDictionary"] = p.user_dictionary;
  j["formulaBar"] = p.formula_bar;
  return j;
}

// The defaults are whatever a default-constructed Prefs holds.
nlohmann::json default_prefs_json() { return prefs_json(Prefs{}); }

}  // namespace tabryn::files
