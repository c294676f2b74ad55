// Flushing recorded shapes into the GUI toolkit's draw lists at the end of a frame.
#pragma once

#include <imgui.h>

#include <vector>

#include "tabryn/desktop_ui/tk.h"

namespace tabryn::ui::detail {
class FontAtlas;
}

namespace tabryn::ui::tk {

// The toolkit's colour of a premultiplied colour. The toolkit mixes straight colours, so translucent
// ones are unmultiplied here (opaque ones pass unchanged); the frame's vertices are premultiplied
// again at its end, which gives every value back exactly.
ImU32 to_imgui(Color c);

// Triangles (index triples) of a simple polygon, convex or not, by ear clipping.
std::vector<uint32_t> triangulate(const std::vector<Vec2>& polygon);

// Adds a layer's shapes, in order, each under its clip rectangle.
// Texts are drawn in their family at their size from `fonts` (noting their characters for the next
// atlas), or in the toolkit's current font without one.
void flush(const Painter& painter, ImDrawList* dl, detail::FontAtlas* fonts = nullptr);
// Adds every layer: the background and middle layers to `back`, the others to `front`.
void flush(const ShapeList& shapes, ImDrawList* back, ImDrawList* front, detail::FontAtlas* fonts = nullptr);

}  // namespace tabryn::ui::tk
