// Flushing recorded shapes into the GUI toolkit's draw lists at the end of a frame.
#pragma once

#include <imgui.h>

#include <vector>

#include "tabryn/desktop_ui/tk.h"

namespace tabryn::ui::tk {

// The toolkit's colour of a premultiplied colour. The toolkit's renderer blends with source alpha,
// so translucent colours are unmultiplied here; opaque ones pass unchanged.
ImU32 to_imgui(Color c);

// Triangles (index triples) of a simple polygon, convex or not, by ear clipping.
std::vector<uint32_t> triangulate(const std::vector<Vec2>& polygon);

// Adds a layer's shapes, in order, each under its clip rectangle.
void flush(const Painter& painter, ImDrawList* dl);
// Adds every layer: the background and middle layers to `back`, the others to `front`.
void flush(const ShapeList& shapes, ImDrawList* back, ImDrawList* front);

}  // namespace tabryn::ui::tk
