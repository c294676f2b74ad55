// Painting the cells of one block of a printed page: which cells and merged ranges are painted, their
// gridlines, fills, data bars, borders, pictures and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/engine/ops/print_paint.h"
#include "tabryn/model/style.h"
#include "tabryn/pdf/writer.h"

namespace tabryn {
struct Sheet;
struct Workbook;
}  // namespace tabryn

namespace tabryn::print {

// A block of more cells than this lists only its stored and spilled cells.
inline constexpr uint64_t kDenseWalkCells = 60000;
// Cell pictures: encoded bytes, pixel sides and pixels accepted, and the print resolution.
inline constexpr size_t kMaxCellPictureBytes = 16'777'216;
inline constexpr uint32_t kMaxCellPictureSide = 8192;
inline constexpr uint64_t kMaxCellPicturePixels = 16'000'000;
inline constexpr float kPictureDpi = 150;
inline constexpr uint32_t kMaxResampledSide = 4000;

// One rectangle of a page's grid: rows and columns with their edges in points.
struct PageBlock {
  uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  std::vector<float> x;  // left edge of each column, then the right edge of the last
  std::vector<float> y;  // top edge of each row, then the bottom edge of the last
  const Workbook* wb = nullptr;
  const Sheet* sheet = nullptr;
  size_t sheet_index = 0;
  float k = 0.75f;  // points per sheet unit
  float s = 1.0f;   // the plan's scale
  bool gridlines = false;
  std::vector<RangeRef> merges;  // the sheet's merged ranges that meet the block
};

// One painted cell or merged range.
struct CellRecord {
  uint32_t row = 0, col = 0;
  std::optional<RangeRef> merge;
  Style style;
  std::optional<Rgb8> fill;
  std::optional<cf::CfDisplay> conditional;
  std::optional<Color> cf_font_color;  // the conditional formats' font colour, when one applies
};

// The rectangle of a cell or range on the page; edges outside the block come from the sheet's offsets.
struct CellBox {
  float x = 0, y = 0, w = 0, h = 0;
};
CellBox cell_box(const PageBlock& b, const RangeRef& r);

// The cells to paint: every cell of a small block (row-major), else the stored and spilled cells;
// cells inside a merge of the block left out.
std::vector<CellRef> block_cells(const PageBlock& b);

// The records of the listed cells that have something to paint, then one per merge of the block.
std::vector<CellRecord> block_records(const PageBlock& b, std::span<const CellRef> cells, cf::CfStatsCache* cache);

// Paints the block: gridlines, fills and data bars, borders, then pictures and text, inside the
// block's clip.
void paint_block(PdfPage& page, const PageBlock& b, cf::CfStatsCache* cache);

// The pixel width and height a PNG or JPEG header states; nothing for anything else.
std::optional<std::pair<uint32_t, uint32_t>> image_size(std::span<const uint8_t> bytes);

// Draws a cell picture into the cell's box (2 sheet units inside each edge), centred at its aspect.
void draw_cell_picture(PdfPage& page, const CellBox& cell, float k, std::span<const uint8_t> bytes);

// The text pass for one record (cell_text.cpp).
void draw_cell_text(PdfPage& page, const PageBlock& b, const CellRecord& r);

// The colour of a style colour: nothing for Auto.
std::optional<PdfColor> resolve_color(const Color& c, const Workbook& wb);
inline PdfColor pdf_color(Rgb8 c) { return PdfColor{c.r, c.g, c.b, 255}; }

}  // namespace tabryn::print
