// The small pure rules every dialog applies to the lists it shows or sends: filtering catalogues,
// display texts of JSON entries, and splitting typed lists into parameter values.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/desktop_ui/input.h"
#include "tabryn/engine/command.h"
#include "tabryn/model/comment.h"

namespace tabryn::ui::dialogs {

// The command search dialog's limit.
inline constexpr size_t kMaxCommandResults = 40;
// The Formula Builder's limit.
inline constexpr size_t kMaxFunctionResults = 300;

struct CommandResult {
  std::string id, label, path;
  bool operator==(const CommandResult&) const = default;
};
struct ChartChoice {
  std::string type, subtype, label;
  bool operator==(const ChartChoice&) const = default;
};

// `search` is already lowercased (ASCII) by the caller; empty lists everything.
bool function_matches(std::string_view search, bool spanish, const nlohmann::json& entry);
// Enabled commands whose label or id contains `search`, in catalogue order, at most `max`. The
// results reuse the catalogue's storage.
std::vector<CommandResult> command_search_results(std::vector<CommandInfo> catalogue, std::string_view search,
                                                  size_t max);
std::string edit_range_label(const nlohmann::json& entry);
ChartChoice chart_choice(const nlohmann::json& value);
std::string value_text(const nlohmann::json& value);
std::vector<std::string> text_list(const nlohmann::json& array);
nlohmann::json comments_json(const std::map<CellRef, Comment>& comments);
std::vector<std::string> selected_kinds(const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const nlohmann::json& values);
// Pieces between separators, trimmed and uppercased, empty ones kept.
nlohmann::json column_list(std::string_view text, char separator);

// The parameters an OK command receives: the values reshaped for the dialog's id.
nlohmann::json shape_ok_params(std::string_view dialog_id, const nlohmann::json& values);

// Paste Special's letter accelerators over one frame's input, for when no text field holds the
// focus. A key counts when neither Ctrl nor Command is held and Alt is either not held or held
// without the right Alt key (AltGr types characters; on macOS Alt always does). C, F, T and V set
// "what"; E flips "transpose" once per press, auto-repeats change nothing. Every counting key
// event of the five letters leaves `events`, and so does one typed character of the same letter
// per counting press (repeats included). Returns those letters, upper case, in order, so the caller
// can take them out of the toolkit's own character queue as well.
std::string paste_special_keys(std::vector<InputEvent>& events, nlohmann::json& values, bool macos = false);

// Whether a dialog value's key names a password ("password", "confirmPassword" ...), by ASCII case
// folding.
bool is_password_key(std::string_view key);
// Overwrites every password text among `values` in place, then empties it: a closed dialog leaves
// no password behind in memory it gives back.
void clear_passwords(nlohmann::json& values);
// A copy of `values` fit to be shown or logged: every non-empty password text becomes "********".
nlohmann::json redact_passwords(const nlohmann::json& values);

}  // namespace tabryn::ui::dialogs
