// The light and dark visuals, installed into the toolkit's own style so its widgets (dialogs,
// buttons, text fields, popups) take the program's colours, roundings and spacing.
#pragma once

#include <imgui.h>

#include "tabryn/desktop_ui/palette.h"

namespace tabryn::ui::detail {

// Writes the visuals of the appearance in use (`theme.using_dark()`) into `style`: the toolkit's
// default colours of that appearance, then every item the visuals name. Colours are given to the
// toolkit straight (it blends them itself; the frame is premultiplied once at its end).
void apply_visuals(const ThemeState& theme, ImGuiStyle& style);

}  // namespace tabryn::ui::detail
