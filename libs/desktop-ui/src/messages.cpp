// How command errors reach the user (toast or message box), the notice after an open, and the
// interface's wall clock.
#include "tabryn/desktop_ui/messages.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/core/text.h"

namespace tabryn::ui {

namespace {
// Clock override installed by set_clock_for_tests; while it is null, unix_time_ms reads the system
// clock. Relaxed ordering is used because only the function pointer itself is shared.
std::atomic<ClockFn> g_clock{nullptr};
}

// Keeps only the text after the first "`: " marker, e.g. "bad `x`: range empty" becomes "range
// empty"; text without the marker comes back unchanged.
std::string format_error(std::string_view error) {
  size_t at = error.find("`: ");
  if (at == std::string_view::npos) return std::string(error);
  return std::string(error.substr(at + 3));
}

double unix_time_ms() {
  if (ClockFn fn = g_clock.load(std::memory_order_relaxed)) return fn();
  auto since = std::chrono::system_clock::now().time_since_epoch();
  double ms = std::chrono::duration<double, std::milli>(since).count();
  // A system clock set before the epoch would give a negative value, which is reported as 0.
  return ms > 0 ? ms : 0;
}

void set_clock_for_tests(ClockFn fn) noexcept { g_clock.store(fn, std::memory_order_relaxed); }

// Errors containing "is not available right now" become a toast stamped with the current time.
// Every other error replaces the message box, titled with kProductName and trimmed by
// format_error.
void UiApp::show_error(std::string error) {
  if (error.find("is not available right now") != std::string::npos) {
    toast = Toast{std::move(error), unix_time_ms()};
    return;
  }
  message = MessageBoxState{std::string(kProductName), format_error(error)};
}

void UiApp::show_open_notice(const nlohmann::json& reply) {
  // Cleared first, so a reply with no string warnings leaves no notice at all.
  notice.reset();
  if (!reply.is_object()) return;
  auto w = reply.find("warnings");
  if (w == reply.end() || !w->is_array()) return;
  std::vector<std::string> texts;
  for (const auto& e : *w)
    if (e.is_string()) texts.push_back(e.get<std::string>());
  if (texts.empty()) return;
  for (const auto& t : texts) {
    // A warning that mentions "macro" in any case, or "VBA", wins over all the others and gets a
    // "macros" action marked as a warning.
    if (core::ascii_lower(t).find("macro") != std::string::npos || t.find("VBA") != std::string::npos) {
      notice = Notice{"This workbook contains VBA macros. Morvane Sheet keeps them intact when you save, but does not run "
                      "them.",
                      NoticeAction{"What this means", "macros"}, true};
      return;
    }
  }
  if (texts.size() == 1) {
    notice = Notice{texts[0], std::nullopt, false};
  } else {
    // Several warnings are summarised as a count plus the first one, e.g. three give "3 items ...
    // First: <first>".
    notice = Notice{fmt::format("{} items in this file were handled differently. First: {}", texts.size(), texts[0]),
                    std::nullopt, false};
  }
}

}  // namespace tabryn::ui
