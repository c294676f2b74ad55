// The desktop's light or dark setting, reported to the UI thread by a watcher thread. The desktop
// offers no portable report of it, so the watcher says "unknown" (2) once and then only sleeps.
#pragma once

#include <cstdint>
#include <optional>

#include "tabryn/core/channel.h"

namespace tabryn::ui::desktop_theme {

// Starts the thread "tabryn-desktop-theme"; its channel's receiving end, or nothing when the
// thread cannot start.
std::optional<core::Receiver<uint8_t>> spawn_watcher();

}  // namespace tabryn::ui::desktop_theme
