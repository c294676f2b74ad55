// The sheet's floating content on a printed page: sparklines, pictures, shapes with their text and
// charts, drawn over the page's main block and clipped to it. Charts and sparklines come laid out as
// scenes in sheet units; the scene painter maps their items onto the page. Notes, comments and
// slicers are not printed. Nothing here reports an error: what cannot be drawn is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tabryn/chart/scene.h"
#include "tabryn/pdf/writer.h"

namespace tabryn {

struct Sheet;
struct Workbook;

namespace picture {
struct Decoded;
}

namespace print {

struct PageGrid;

// Pictures print at up to this many pixels per inch of paper, and this many pixels a side.
inline constexpr double kPrintPixelsPerInch = 150;
inline constexpr uint32_t kMaxPrintPixels = 4000;
// Pictures with more pixels than this are left out.
inline constexpr uint64_t kMaxPrintedPicturePixels = 60'000'000;
// Sparkline values read, wedge segments drawn and shape text lines drawn.
inline constexpr size_t kMaxSparklineValues = 10'000;
inline constexpr uint32_t kMaxSliceSegments = 400;
inline constexpr size_t kMaxShapeTextLines = 500;

// A scene point (u, v) lands on the page at (ox + f u, oy + f v); lengths scale by f.
struct SceneTransform {
  float ox = 0;
  float oy = 0;
  float f = 1;
};

// Draws the sheet's sparklines, pictures, shapes and charts (in that order, each in the sheet's order)
// that meet the main block, clipped to it. `block` gives the block's rows, columns and their edges in
// points and k, points per sheet unit; `plan_scale` is the print scale s that shape text sizes follow.
void draw_page_objects(PdfPage& page, const PageGrid& block, float plan_scale, const Workbook& wb, size_t sheet_index,
                       const Sheet& sheet);

// Paints scene items in list order: colours composited over white, stroke widths f × width (at least
// 0.1), dashed lines 3f on and 2f off, wedges as polygons of at most 400 segments, texts anchored and
// turned about their point.
void paint_scene(PdfPage& page, std::span<const chart::SceneItem> items, SceneTransform t);

// An RGBA colour composited over white, as the opaque colour PDF draws: each channel
// (c a + 255 (255 − a)) / 255, truncated.
PdfColor flatten(chart::Rgba c);

// The largest size of a width × height picture that fits tw × th with its aspect ratio kept (each side
// rounded, halves away from zero, at least 1).
std::pair<uint32_t, uint32_t> fit_size(uint32_t width, uint32_t height, uint32_t tw, uint32_t th);

// Area-average resampling of 8-bit RGBA pixels from width × height to nw × nh: each output pixel is the
// mean of the source area it covers, partly covered pixels weighted by their share.
std::vector<uint8_t> resample_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t nw,
                                   uint32_t nh);

// Decoded pixels in any layout as 8-bit RGBA (16-bit channels keep their high byte).
std::vector<uint8_t> to_rgba8(const picture::Decoded& decoded);

}  // namespace print
}  // namespace tabryn
