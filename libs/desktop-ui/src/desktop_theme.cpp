/*
 * Starts a detached thread that sends 2 once on a new channel and then only sleeps; returns the
 * channel's receiver, or nullopt when the thread cannot be started.
 */
#include "tabryn/desktop_ui/desktop_theme.h"

#include "tabryn/core/thread_name.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace tabryn::ui::desktop_theme {

std::optional<core::Receiver<uint8_t>> spawn_watcher() {
  auto [tx, rx] = core::make_channel<uint8_t>();
  try {
    std::thread t([tx = std::move(tx)]() mutable {
      core::set_thread_name("tabryn-desktop-theme");
      if (!tx.send(2)) return;
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(4));
    });
    t.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return std::move(rx);
}

}  // namespace tabryn::ui::desktop_theme
