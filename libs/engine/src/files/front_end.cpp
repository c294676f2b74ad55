// The front end's abilities that the file commands ask about, and the default preferences.
#include "tabryn/engine/files/front_end.h"

#include <atomic>

#include <nlohmann/json.hpp>

namespace tabryn::files {

namespace {
std::atomic<bool> g_dialogs{false};
}  // namespace

void set_dialogs_available(bool on) noexcept { g_dialogs.store(on); }
bool dialogs_available() noexcept { return g_dialogs.load(); }

nlohmann::json default_prefs_json() {
  nlohmann::json j = nlohmann::json::object();
  j["enterDirection"] = "down";
  j["autocomplete"] = true;
  j["userName"] = "Tabryn User";
  j["defaultFont"] = "Calibri";
  j["defaultFontSize"] = 11.0;
  j["sheetsInNewWorkbook"] = uint64_t{1};
  j["r1c1"] = false;
  j["userDictionary"] = nlohmann::json::array();
  j["formulaBar"] = true;
  return j;
}

}  // namespace tabryn::files
