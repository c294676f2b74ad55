// Page composition: one PDF page per page of each layout, the content box and its centring, the
// title rows and columns repeated above and left of each band, the grid of blocks, the headings and
// the header and footer.
#include "print/compose.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tabryn/engine/ops/print_options.h"
#include "tabryn/engine/print/header_footer.h"
#include "tabryn/engine/print/print_objects.h"
#include "print/paint_cells.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/ops/cond_display.h"
#include "tabryn/model/sheet.h"
#include "tabryn/pdf/writer.h"

namespace tabryn::print {

namespace {

// The fixed colours of the headings: label text, cell fill and outline.
constexpr PdfColor kHeadingText{64, 64, 64, 255};
constexpr PdfColor kHeadingFill{242, 242, 242, 255};
constexpr PdfColor kHeadingLine{160, 160, 160, 255};
constexpr PdfColor kBlack{0, 0, 0, 255};
// The outline width of the corner box where the two heading strips meet.
constexpr float kCornerLineWidth = 0.3f;
constexpr size_t kMaxHeaderLines = 20;
// The section size used when the code sets none, before the 1..72 clamp.
constexpr float kDefaultSectionSize = 10;

// The row (or column) ranges of a page: the titles above the band that it does not print itself,
// then the band.
std::vector<Band> page_ranges(const std::optional<Band>& titles, const Band& band) {
  std::vector<Band> out;
  // Title rows are added only when they start before the band, and they are cut to end just before
  // it, so no row prints twice. Example: titles 0..2 with band 1..40 give 0..0 and 1..40; with
  // band 0..40 no title range is added.
  if (titles && titles->first < band.first) out.emplace_back(titles->first, std::min(band.first - 1, titles->second));
  out.push_back(band);
  return out;
}

// Edges starting at `start`, k times each line's size.
std::vector<float> edges(const LineMap& map, float def, const Band& b, float start, float k) {
  std::vector<float> out;
  out.reserve(size_t(b.second - b.first) + 2);
  float at = start;
  out.push_back(at);
  auto it = map.lower_bound(b.first);
  for (uint64_t i = b.first; i <= b.second; ++i) {
    float size = def;
    if (it != map.end() && it->first == i) {
      size = it->second.effective_size(def);
      ++it;
    }
    at += k * size;
    out.push_back(at);
  }
  return out;
}

// Draws column letters in a strip hh high at `top` above the block, and row numbers in a strip hw
// wide at `left`. Font size is 9 times the scale (the scale counts as at least 0.1), and the
// outline width is clamped to 0.1..0.5. Widths that are zero, negative or NaN are skipped.
void draw_headings(PdfPage& page, const PageBlock& blk, bool column_headings, bool row_headings, float left,
                   float top, float hw, float hh) {
  const float hs = 9 * std::max(blk.s, 0.1f);
  const float lw = std::clamp(blk.s * 0.35f, 0.1f, 0.5f);
  if (column_headings) {
    for (size_t i = 0; i + 1 < blk.x.size(); ++i) {
      const float cx = blk.x[i], cw = blk.x[i + 1] - blk.x[i];
      if (!(cw > 0)) continue;
      page.fill_rect(cx, top, cw, hh, kHeadingFill);
      page.stroke_rect(cx, top, cw, hh, lw, kHeadingLine);
      const std::string label = core::column_letters(blk.first_col + uint32_t(i));
      const float tw = pdf::text_width(PdfFont::Helvetica, hs, label);
      page.text(cx + (cw - tw) / 2, top + hh / 2 + 0.35f * hs, hs, PdfFont::Helvetica, kHeadingText, label);
    }
  }
  if (row_headings) {
    for (size_t i = 0; i + 1 < blk.y.size(); ++i) {
      const float ry = blk.y[i], rh = blk.y[i + 1] - blk.y[i];
      if (!(rh > 0)) continue;
      page.fill_rect(left, ry, hw, rh, kHeadingFill);
      page.stroke_rect(left, ry, hw, rh, lw, kHeadingLine);
      // Rows are zero-based, so the label adds one: row 0 prints '1'.
      const std::string label = std::to_string(uint64_t(blk.first_row) + i + 1);
      const float tw = pdf::text_width(PdfFont::Helvetica, hs, label);
      page.text(left + (hw - tw) / 2, ry + rh / 2 + 0.35f * hs, hs, PdfFont::Helvetica, kHeadingText, label);
    }
  }
}

// The lines of a section: split at line feeds, at most 20, a trailing line feed giving an empty last line.
std::vector<std::string_view> section_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // When more text follows the twentieth line, it is not drawn; text without a line feed gives one
  // line.
  while (out.size() < kMaxHeaderLines) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The three sections are left, centre and right by index. Left starts at the left margin, centre
// is centred on the whole page width, and right ends at the right margin. Header lines go down
// from header_distance. Footer lines are stacked up from page_height - footer_distance, so the
// last line sits lowest. Everything is black Helvetica, and blank sections are skipped.
void draw_header_footer(PdfPage& page, const PrintLayout& l, std::string_view code, const HeaderFooterContext& ctx,
                        bool footer) {
  if (code.empty()) return;
  const auto sections = expand_header_footer(code, ctx);
  for (size_t which = 0; which < sections.size(); ++which) {
    const HeaderFooterSection& sec = sections[which];
    if (core::trim_white_space(sec.text).empty()) continue;
    const float size = std::clamp(sec.size.value_or(kDefaultSectionSize), 1.0f, 72.0f);
    const PdfFont font = pdf::font_variant(pdf::FontFamily::Helvetica, sec.bold, sec.italic);
    const std::vector<std::string_view> lines = section_lines(sec.text);
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
      const float w = pdf::text_width(font, size, lines[i]);
      float x = l.margin_left;
      if (which == 1) x = (l.page_width - w) / 2;
      if (which == 2) x = l.page_width - l.margin_right - w;
      const float y = footer ? l.page_height - l.footer_distance - 0.22f * size - float(n - 1 - i) * 1.2f * size
                             : l.header_distance + 0.8f * size + float(i) * 1.2f * size;
      page.text(x, y, size, font, kBlack, lines[i]);
    }
  }
}

}  // namespace

// `total` counts every planned page of every layout up front and feeds the page-count field. `g`
// is the running index across all layouts and gives the page number. `plan_page` counts within one
// layout and selects the first-page header.
std::pair<std::string, size_t> render_pdf(const Workbook& wb, std::span<const PrintLayout> layouts,
                                          std::string_view title, std::string_view path) {
  PdfWriter writer;
  // The workbook's own title wins; `title` is used only when that title is empty.
  writer.title = wb.props.title.empty() ? std::string(title) : wb.props.title;
  writer.author = wb.props.author;
  uint64_t total = 0;
  for (const PrintLayout& l : layouts) total += l.pages.size();
  const auto [date_text, time_text] = header_footer_date(wb);
  uint64_t g = 0;

  for (const PrintLayout& l : layouts) {
    if (l.sheet >= wb.sheets.size() || !wb.sheets[l.sheet]) continue;
    const Sheet& sheet = *wb.sheets[l.sheet];
    std::unique_ptr<cf::CfStatsCache> cache;
    // One conditional-format statistics cache is made per layout, only when the sheet has
    // conditional formats, and it is shared by every block of its pages.
    if (!sheet.cond_formats.empty()) cache = std::make_unique<cf::CfStatsCache>();
    const PrintSettings& ps = l.settings;
    const float s = l.scale;
    // k converts sheet units to points at this layout's scale.
    const float k = s * kPointsPerUnit;
    size_t plan_page = 0;
    for (const auto& [rb, cb] : l.pages) {
      if (rb >= l.row_bands.size() || cb >= l.col_bands.size()) {
        ++g;
        ++plan_page;
        continue;
      }
      const std::vector<Band> rows = page_ranges(l.title_rows, l.row_bands[rb]);
      const std::vector<Band> cols = page_ranges(l.title_cols, l.col_bands[cb]);
      // The content box is the page less its margins, at least kMinContent each way. The centring
      // offsets split the space left over, headings included, equally between both sides, and they
      // are zero when the content is larger than the box.
      const float cw = std::max(l.page_width - l.margin_left - l.margin_right, kMinContent);
      const float ch = std::max(l.page_height - l.margin_top - l.margin_bottom, kMinContent);
      double total_w = 0, total_h = 0;
      for (const Band& c : cols) total_w += span_size(sheet.cols, sheet.default_col_width, c.first, c.second);
      for (const Band& r : rows) total_h += span_size(sheet.rows, sheet.default_row_height, r.first, r.second);
      const float ox = ps.center_h ? std::max(0.0f, (cw - (l.row_heading_width + float(total_w)) * k) / 2) : 0.0f;
      const float oy = ps.center_v ? std::max(0.0f, (ch - (float(total_h) + l.col_heading_height) * k) / 2) : 0.0f;
      PdfPage& page = writer.add_page(l.page_width, l.page_height);
      const float left = l.margin_left + ox, top = l.margin_top + oy;
      const float hw = l.row_heading_width * k, hh = l.col_heading_height * k;

      // Blocks go through the row ranges and then the column ranges, titles before the band. Each
      // block starts at the last edge of the block before it, so the title rows and the band touch
      // without a gap.
      float row_start = top + hh;
      PageGrid main_block;  // the band's rows by the band's columns: the objects are drawn over it
      for (size_t ri = 0; ri < rows.size(); ++ri) {
        float col_start = left + hw;
        std::vector<float> ys = edges(sheet.rows, sheet.default_row_height, rows[ri], row_start, k);
        for (size_t ci = 0; ci < cols.size(); ++ci) {
          PageBlock blk;
          blk.first_row = rows[ri].first;
          blk.last_row = rows[ri].second;
          blk.first_col = cols[ci].first;
          blk.last_col = cols[ci].second;
          blk.x = edges(sheet.cols, sheet.default_col_width, cols[ci], col_start, k);
          blk.y = ys;
          blk.wb = &wb;
          blk.sheet = &sheet;
          blk.sheet_index = l.sheet;
          blk.k = k;
          blk.s = s;
          blk.gridlines = ps.gridlines;
          // Only merges that overlap the block are kept; the text pass reads them to stop text
          // from running into merged cells.
          for (const RangeRef& m : sheet.merges) {
            if (m.start.row <= blk.last_row && m.end.row >= blk.first_row && m.start.col <= blk.last_col &&
                m.end.col >= blk.first_col) {
              blk.merges.push_back(m);
            }
          }
          paint_block(page, blk, cache.get());
          // Column headings are drawn only with the first row of blocks, and row headings only
          // with the first column of blocks.
          if (ps.headings) draw_headings(page, blk, ri == 0, ci == 0, left, top, hw, hh);
          col_start = blk.x.back();
          // The last block is the band by band one. Its edge vectors are moved out here, after
          // col_start has already read blk.x.
          if (ri + 1 == rows.size() && ci + 1 == cols.size()) {
            main_block.col_x = std::move(blk.x);
            main_block.row_y = std::move(blk.y);
            main_block.sheet = &sheet;
            main_block.first_row = blk.first_row;
            main_block.last_row = blk.last_row;
            main_block.first_col = blk.first_col;
            main_block.last_col = blk.last_col;
            main_block.scale = k;
          }
        }
        row_start = ys.back();
      }
      draw_page_objects(page, main_block, s, wb, l.sheet, sheet);
      // The corner box is drawn after the blocks and the objects, so it stays on top.
      if (ps.headings) {
        page.fill_rect(left, top, hw, hh, kHeadingFill);
        page.stroke_rect(left, top, hw, hh, kCornerLineWidth, kHeadingLine);
      }

      std::string_view header = ps.header, footer = ps.footer;
      // The first-page header applies to the first planned page of each layout. Otherwise odd/even
      // uses the global index: an odd g, meaning the document's 2nd, 4th and later even pages,
      // takes the even header.
      if (plan_page == 0 && ps.different_first) {
        header = ps.first_header;
        footer = ps.first_footer;
      } else if (ps.different_odd_even && g % 2 == 1) {
        header = ps.even_header;
        footer = ps.even_footer;
      }
      HeaderFooterContext ctx;
      ctx.sheet_name = sheet.name;
      ctx.file_name = std::string(title);
      ctx.path = std::string(path);
      ctx.date_text = date_text;
      ctx.time_text = time_text;
      ctx.page_number = int64_t(g + 1);
      ctx.page_count = total;
      draw_header_footer(page, l, header, ctx, false);
      draw_header_footer(page, l, footer, ctx, true);
      ++g;
      ++plan_page;
    }
  }
  const size_t pages = writer.page_count();
  return {std::move(writer).finish(), pages};
}

}  // namespace tabryn::print
