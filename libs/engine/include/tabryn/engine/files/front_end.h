// What the front end driving this process can do for the file commands, and the default user
// preferences as the preference file holds them.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tabryn {
struct Prefs;
}

namespace tabryn::files {

// Whether a front end that shows file dialogs answers the "open" and "save" requests. Off by default:
// a program (command line, MCP, control clients) has no dialog, so a path-less open or save fails
// with a message instead of queuing a request nobody answers. The desktop program turns it on.
void set_dialogs_available(bool on) noexcept;
bool dialogs_available() noexcept;

// The default preferences under their keys: enterDirection "down", autocomplete true, userName
// "Tabryn User", defaultFont "Calibri", defaultFontSize 11, sheetsInNewWorkbook 1, r1c1 false,
// userDictionary [], formulaBar true.
nlohmann::json default_prefs_json();
// Preferences under their keys, in the same form.
nlohmann::json prefs_json(const Prefs& prefs);

}  // namespace tabryn::files
