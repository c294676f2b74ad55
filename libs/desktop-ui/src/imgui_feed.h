// Feeding a frame's event list to the toolkit. ImGui 1.86 keeps only the state of each key and
// button, so a second change of one key or button within a frame would lose the first: the feed
// stops there and the rest of the list waits for the next frame.
#pragma once

#include <vector>

#include "tabryn/desktop_ui/input.h"

namespace tabryn::ui::detail {

// Maps the toolkit's navigation keys onto our key indices; call once per context.
void install_key_map();
// Feeds `events` in order until a key or button would change a second time; returns the events fed
// and leaves the others, in order, in `carry` (which must be empty on entry).
std::vector<InputEvent> feed_toolkit(std::vector<InputEvent> events, std::vector<InputEvent>& carry);

}  // namespace tabryn::ui::detail
