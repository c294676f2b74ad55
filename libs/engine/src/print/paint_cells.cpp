// Block cell painting: the cell list, the paint records, gridlines, fills, data bars, borders and
// cell pictures. The text pass lives in cell_text.cpp.
#include "print/paint_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tabryn/engine/print/print_objects.h"
#include "tabryn/engine/print/text_wrap.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/ops/print_options.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {

namespace {

constexpr PdfColor kGridColor{176, 176, 176, 255};
constexpr PdfColor kWhite{255, 255, 255, 255};

// Gridline width follows the block scale: s × 0.35 kept within 0.1..0.5. s = 1 gives 0.35, and s =
// 2 gives 0.5.
float grid_width(float s) { return std::clamp(s * 0.35f, 0.1f, 0.5f); }

// A linear scan over the merges, run for every cell in the dense walk.
bool inside_any(std::span<const RangeRef> merges, CellRef at) {
  return std::any_of(merges.begin(), merges.end(), [&](const RangeRef& m) { return m.contains(at); });
}

// Reads four bytes at `at` as a big-endian number. The size checks in image_size keep every call
// in bounds.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
uint32_t be16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) << 8 | uint32_t(b[at + 1]); }

bool line_drawn(const BorderLine& l) { return l.style != BorderStyle::None; }

}  // namespace

std::optional<PdfColor> resolve_color(const Color& c, const Workbook& wb) {
  if (std::optional<Rgb8> rgb = c.resolve(wb.theme)) return pdf_color(*rgb);
  return std::nullopt;
}

// Copies the block's line positions and scale into a PageGrid so that range_rect can place the
// range. A merge gets the box of the whole merged range.
CellBox cell_box(const PageBlock& b, const RangeRef& r) {
  PageGrid g;
  g.col_x = b.x;
  g.row_y = b.y;
  g.sheet = b.sheet;
  g.first_row = b.first_row;
  g.last_row = b.last_row;
  g.first_col = b.first_col;
  g.last_col = b.last_col;
  g.scale = b.k;
  const PageRect rect = range_rect(g, r);
  return {rect.x, rect.y, rect.width, rect.height};
}

std::vector<CellRef> block_cells(const PageBlock& b) {
  const Sheet& sheet = *b.sheet;
  const RangeRef rect{{b.first_row, b.first_col}, {b.last_row, b.last_col}};
  std::vector<CellRef> out;
  // Small blocks list every position, so empty cells are offered to cell_needs_paint too. Larger
  // blocks list only stored cells and spill values.
  if (rect.rows() * rect.cols() <= kDenseWalkCells) {
    out.reserve(size_t(rect.rows() * rect.cols()));
    for (uint64_t r = rect.start.row; r <= rect.end.row; ++r) {
      for (uint64_t c = rect.start.col; c <= rect.end.col; ++c) {
        const CellRef at{uint32_t(r), uint32_t(c)};
        if (!inside_any(b.merges, at)) out.push_back(at);
      }
    }
    return out;
  }
  for (const CellEntry& e : sheet.cells.iter_range(rect)) out.push_back({e.row, e.col});
  // The walk starts at the block's first cell and stops past its last row, which relies on
  // row-first ordering. contains filters out the columns outside the block.
  for (auto it = sheet.spill_values.lower_bound(rect.start); it != sheet.spill_values.end(); ++it) {
    if (it->first.row > rect.end.row) break;
    if (rect.contains(it->first)) out.push_back(it->first);
  }
  // A cell can be both stored and spilled, hence the sort and unique.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Cells inside merges are dropped; each merge is painted from its own record.
  std::erase_if(out, [&](const CellRef& at) { return inside_any(b.merges, at); });
  return out;
}

std::vector<CellRecord> block_records(const PageBlock& b, std::span<const CellRef> cells, cf::CfStatsCache* cache) {
  const Workbook& wb = *b.wb;
  const Sheet& sheet = *b.sheet;
  std::optional<cf::CfDisplay> current;
  PaintContext ctx = with_table_styles();
  if (cache) {
    // The lambda reads `current` by reference. `record` must therefore set `current` before
    // cell_paint_style runs for the same cell.
    ctx.cond_formats = [&current](const Workbook&, size_t, uint32_t, uint32_t) -> std::optional<cf::CellResult> {
      if (!current) return std::nullopt;
      return cf::to_cell_result(*current);
    };
  }
  auto record = [&](CellRef at, std::optional<RangeRef> merge) {
    // Cleared first so that a cell without conditional formats never sees the previous cell's
    // result.
    current.reset();
    if (cache && !sheet.cond_formats.empty()) current = cf::eval_cell(*cache, wb, b.sheet_index, at.row, at.col);
    CellPaint paint = cell_paint_style(wb, b.sheet_index, sheet, at.row, at.col, ctx);
    CellRecord r;
    r.row = at.row;
    r.col = at.col;
    r.merge = merge;
    r.fill = paint.fill;
    // Only an explicit conditional font colour is kept; an automatic one leaves the cell's own
    // colour.
    if (paint.conditional && paint.conditional->font_color && !paint.conditional->font_color->is_auto()) {
      r.cf_font_color = paint.conditional->font_color;
    }
    r.conditional = std::move(current);
    r.style = std::move(paint.style);
    return std::pair{std::move(r), std::move(paint)};
  };
  std::vector<CellRecord> out;
  for (const CellRef& at : cells) {
    auto [r, paint] = record(at, std::nullopt);
    // A cell is kept when it needs paint or carries a conditional result, such as a data bar.
    if (cell_needs_paint(b.merges, sheet, at.row, at.col, paint) || r.conditional) out.push_back(std::move(r));
  }
  // Merges are recorded from their top-left cell, skip the needs-paint test, and come after the
  // single cells, so each pass paints them over the cells.
  for (const RangeRef& m : b.merges) out.push_back(record(m.start, m).first);
  return out;
}

void paint_block(PdfPage& page, const PageBlock& b, cf::CfStatsCache* cache) {
  // Without positions, or with an empty span, nothing is drawn and no graphics state is saved.
  if (b.x.empty() || b.y.empty()) return;
  const float x0 = b.x.front(), x1 = b.x.back(), y0 = b.y.front(), y1 = b.y.back();
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
  const std::vector<CellRef> cells = block_cells(b);
  const std::vector<CellRecord> records = block_records(b, cells, cache);
  const Workbook& wb = *b.wb;
  const Sheet& sheet = *b.sheet;

  page.save_state();
  page.clip_rect(x0, y0, x1 - x0, y1 - y0);
  const float gw = grid_width(b.s);
  // Gridlines go first, under the fills. Unfilled merges are painted white and re-outlined so the
  // gridlines inside them vanish.
  if (b.gridlines) {
    for (float x : b.x) page.line(x, y0, x, y1, gw, kGridColor);
    for (float y : b.y) page.line(x0, y, x1, y, gw, kGridColor);
  }
  std::vector<CellBox> boxes;
  boxes.reserve(records.size());
  for (const CellRecord& r : records) boxes.push_back(cell_box(b, r.merge.value_or(RangeRef::cell({r.row, r.col}))));

  for (size_t i = 0; i < records.size(); ++i) {
    const CellRecord& r = records[i];
    const CellBox& box = boxes[i];
    if (box.w <= 0 || box.h <= 0) continue;
    if (r.fill) page.fill_rect(box.x, box.y, box.w, box.h, pdf_color(*r.fill));
    if (r.merge && b.gridlines) {
      if (!r.fill) page.fill_rect(box.x, box.y, box.w, box.h, kWhite);
      page.stroke_rect(box.x, box.y, box.w, box.h, gw, kGridColor);
    }
    if (r.conditional && r.conditional->data_bar) {
      // The bar covers a fraction 0..1 of the box width, less a 1.5k inset on each side. Example:
      // with k = 1, a box 100 wide and length 0.5, the bar is 0.5 × 97 = 48.5 wide, starting 1.5
      // in.
      const float f = std::clamp(r.conditional->data_bar->length, 0.0f, 1.0f);
      const float inset = 1.5f * b.k;
      page.fill_rect(box.x + inset, box.y + inset, std::max(0.0f, f * (box.w - 2 * inset)),
                     std::max(0.0f, box.h - 2 * inset), pdf_color(r.conditional->data_bar->color));
    }
  }

  const Theme& theme = wb.theme;
  // Borders are a separate pass after all fills, so a later cell's fill cannot cover an earlier
  // cell's border.
  for (size_t i = 0; i < records.size(); ++i) {
    const CellRecord& r = records[i];
    const CellBox& box = boxes[i];
    if (box.w <= 0 || box.h <= 0) continue;
    const Borders& bd = r.style.borders;
    BorderLine bottom = bd.bottom, right = bd.right;
    // A merge takes its bottom border from the bottom-left cell and its right border from the
    // top-right cell. Top and left come from the top-left cell's style.
    if (r.merge) {
      bottom = display::effective_style(wb, sheet, r.merge->end.row, r.merge->start.col).borders.bottom;
      right = display::effective_style(wb, sheet, r.merge->start.row, r.merge->end.col).borders.right;
    }
    const float l = box.x, t = box.y, rr = box.x + box.w, bb = box.y + box.h;
    auto edge = [&](const BorderLine& line, float ax, float ay, float bx, float by) {
      if (line_drawn(line)) stroke_border(page, line.color, line.style, theme, ax, ay, bx, by, b.k);
    };
    edge(bd.top, l, t, rr, t);
    edge(bottom, l, bb, rr, bb);
    edge(bd.left, l, t, l, bb);
    edge(right, rr, t, rr, bb);
    edge(bd.diag_down, l, t, rr, bb);
    edge(bd.diag_up, l, bb, rr, t);
  }

  // Text goes last, above fills, bars and borders.
  for (size_t i = 0; i < records.size(); ++i) {
    if (boxes[i].w <= 0 || boxes[i].h <= 0) continue;
    draw_cell_text(page, b, records[i]);
  }
  page.restore_state();
}

// Reads (width, height) from the header bytes without decoding. Fewer than 2 bytes, a truncated
// header or an unknown signature give nothing.
std::optional<std::pair<uint32_t, uint32_t>> image_size(std::span<const uint8_t> d) {
  if (d.size() < 2) return std::nullopt;
  if (d.size() >= 4 && d[0] == 0x89 && d[1] == 0x50 && d[2] == 0x4E && d[3] == 0x47) {
    if (d.size() < 24) return std::nullopt;
    return std::pair{be32(d, 16), be32(d, 20)};
  }
  if (d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
  size_t pos = 2;
  // The bound pos + 9 < size keeps the reads at pos + 2..pos + 8 inside the data.
  while (pos + 9 < d.size()) {
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const uint8_t m = d[pos + 1];
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) {
      // Other markers are skipped by their big-endian length, counted from pos + 2.
      pos += 2 + be16(d, pos + 2);
      continue;
    }
    // Height sits at pos + 5 and width at pos + 7; the pair is returned as (width, height).
    return std::pair{be16(d, pos + 7), be16(d, pos + 5)};
  }
  return std::nullopt;
}

// The picture goes inside a 2k inset. Size, header and pixel-count limits are checked before
// picture::decode, so an oversized picture is refused without decoding.
void draw_cell_picture(PdfPage& page, const CellBox& cell, float k, std::span<const uint8_t> bytes) {
  const CellBox box{cell.x + 2 * k, cell.y + 2 * k, cell.w - 4 * k, cell.h - 4 * k};
  if (!(box.w > 0) || !(box.h > 0)) return;
  if (bytes.size() > kMaxCellPictureBytes) return;
  const auto size = image_size(bytes);
  if (!size) return;
  const auto [w, h] = *size;
  if (w < 1 || h < 1 || w > kMaxCellPictureSide || h > kMaxCellPictureSide) return;
  if (uint64_t(w) * h > kMaxCellPicturePixels) return;
  auto decoded = picture::decode(bytes, std::nullopt, picture::kDecodeBudget);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return;
  const std::vector<uint8_t> rgba = to_rgba8(*decoded);
  // Pixels needed for a length in points at kPictureDpi, kept within 1..kMaxResampledSide.
  // Example: a 36-point side needs ceil(0.5 × kPictureDpi) pixels.
  auto target = [](float points) {
    const double px = std::ceil(double(points) / 72.0 * kPictureDpi);
    return uint32_t(std::clamp(std::isfinite(px) ? px : 1.0, 1.0, double(kMaxResampledSide)));
  };
  const auto [nw, nh] = fit_size(decoded->width, decoded->height, target(box.w), target(box.h));
  // The resampled size follows the box at kPictureDpi, not the source size, so large sources
  // shrink before they are embedded.
  const std::vector<uint8_t> pixels = resample_rgba(rgba, decoded->width, decoded->height, nw, nh);
  // f is the smaller fit, so the aspect ratio is kept and the picture is centred. Example: 200 ×
  // 100 in a 50 × 50 box gives f = 0.25, drawn 50 × 25 and moved 12.5 down.
  const float f = std::min(box.w / float(decoded->width), box.h / float(decoded->height));
  const float dw = float(decoded->width) * f, dh = float(decoded->height) * f;
  page.image(box.x + (box.w - dw) / 2, box.y + (box.h - dh) / 2, dw, dh, pixels, nw, nh);
}

}  // namespace tabryn::print
