// The colour of a DrawingML fill element (`a:solidFill` and the like), shared by the chart and
// drawing readers.
#pragma once

#include <optional>

#include "tabryn/model/color.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::drawing {

// The first `srgbClr` child's `val` as RGB; else the first `sysClr` child's `lastClr`; else the first
// `schemeClr` child's `val` as a theme slot with tint 0 ("bg1"/"lt1" 0, "tx1"/"dk1" 1, "bg2"/"lt2" 2,
// "tx2"/"dk2" 3, "accent1".."accent6" 4-9, "hlink" 10, "folHlink" 11). Colour modifiers are not
// applied; anything else gives nothing.
std::optional<Color> read_fill_color(const XmlElement& fill);

}  // namespace tabryn::drawing
