// The services the host program lends the interface: file dialogs, links and the system clipboard.
// Each is optional; the interface skips the step that needs an absent one.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tabryn::ui {

struct HostServices {
  // Dialogs give the chosen path, or nothing when cancelled.
  std::function<std::optional<std::string>()> open_workbook_dialog;
  std::function<std::optional<std::string>(const std::string& suggested_name)> save_dialog;
  std::function<std::optional<std::string>()> picture_dialog;
  std::function<void(const std::string& link)> open_link;
  std::function<std::expected<void, std::string>(const std::string& html, const std::string& text)> set_clipboard_html;
  std::function<std::optional<std::string>()> clipboard_html;
  std::function<std::optional<std::string>()> clipboard_text;
  // Printing is offered when these are set; the desktop shell leaves them empty until it prints.
  std::function<void()> printer_discovery;
  std::function<void()> print_submission;
  // Left empty by the desktop shell.
  std::function<void()> request_open;
  std::function<void(std::string bytes, std::string suggested_name)> save_bytes;
  std::function<void(std::string pdf)> pdf_handoff;
};

}  // namespace tabryn::ui
