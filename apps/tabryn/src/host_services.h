// The services the desktop shell lends the interface: file dialogs (zenity, when installed), links
// (xdg-open) and the system clipboard (SDL's text clipboard).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/desktop_ui/host_services.h"

namespace tabryn::app {

// A link's verdict: a place in the workbook, an outside link (http, https, mailto), or a refusal
// with its sentence.
struct LinkInside {
  std::string target;
};
struct LinkOutside {
  std::string url;
};
struct LinkRefused {
  std::string sentence;
};
using LinkVerdict = std::variant<LinkInside, LinkOutside, LinkRefused>;
LinkVerdict validate_link_target(std::string_view text);

// The save dialog's file name and its file types (name, extension), the suggested one first.
struct SaveDialogSetup {
  std::string file_name;
  std::vector<std::pair<std::string, std::string>> types;
};
SaveDialogSetup prepare_save_dialog(std::string_view suggested);

// The file name filters of the open dialog (name, extensions), in order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& open_dialog_filters();

// Opens a link in the system's default program, or logs why not.
void open_link(const std::string& link);

// Starts a program from an argument vector (never a shell) without waiting for it; the error text
// when it cannot start.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv);

ui::HostServices desktop_host_services();

}  // namespace tabryn::app
