// Every icon of the window, drawn as vector shapes on a 16 × 16 grid scaled to the space given.
// The caller gives one colour (normally the palette's text or muted text); some icons add fixed
// accent colours of their own that do not change with the appearance.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tabryn/desktop_ui/tk.h"

namespace tabryn::ui::icons {

inline constexpr int kIconCount = 121;

// The ids the program names; the others are used by number from the tables that place them.
enum Icon : uint8_t {
  kPaste = 0, kCut = 1, kCopy = 2, kBold = 4, kItalic = 5, kSum = 37, kSearch = 41, kUndo = 42, kRedo = 43,
  kSave = 44, kHome = 45, kMore = 46, kChevronDown = 47, kChevronUp = 48, kClose = 49, kCheck = 50,
  kPlus = 52, kChevronLeft = 53, kChevronRight = 54, kMinus = 58, kTable = 59, kInfo = 119, kPrint = 120,
};

// The secondary-stroke colour: each premultiplied channel × 0.45, rounded half up.
tk::Color faded(tk::Color c);

// Draws icon `id` into the square centred in `rect`; false (nothing drawn) for an unknown id.
bool paint_icon(tk::Painter& painter, tk::Rect rect, uint8_t id, tk::Color color);

// The icon of a sheet icon shape's name, ignoring ASCII case; nothing for other names.
std::optional<uint8_t> icon_for_shape_name(std::string_view name);

}  // namespace tabryn::ui::icons
