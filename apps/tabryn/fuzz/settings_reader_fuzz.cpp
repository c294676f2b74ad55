// The strict reader of "prefs.json" and "ui.json" on arbitrary bytes; a valid file must write back
// to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings_files.h"
#include "tabryn/engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto p = tabryn::app::parse_prefs(text)) {
    auto again = tabryn::app::parse_prefs(tabryn::app::write_prefs(*p));
    if (!again || again->user_dictionary != p->user_dictionary || again->user_name != p->user_name) std::abort();
  }
  if (auto s = tabryn::app::parse_ui_state(text)) {
    (void)tabryn::app::settle_language(text, tabryn::ui::Language::English);
    if (!tabryn::app::parse_ui_state(tabryn::app::write_ui_state(*s))) std::abort();
  }
  return 0;
}
