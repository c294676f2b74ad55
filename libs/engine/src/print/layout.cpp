// Print layouts: the paper, the margins, the range, the titles, the scale and the page bands.
#include "print/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cmd/page_setup.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/sheet.h"

namespace tabryn::print {

namespace {

constexpr float kMaxMarginInches = 20.0f;
constexpr float kDefaultMarginInches = 0.5f;
constexpr float kPointsPerInch = 72.0f;
// The least room that side margins (or top and bottom margins) leave on the paper.
constexpr float kMinPaperLeft = 72.0f;
// A row (or column) fits when it overshoots the room by no more than this.
constexpr double kFitTolerance = 0.01;

// Converts inches to points. A finite value is first clamped to 0..20 inches, and NaN or infinity
// becomes 0.5 inches. Example: 1.25 gives 90 points, -3 gives 0, and 35 gives 1440.
float margin_points(float inches) {
  const float v = std::isfinite(inches) ? std::clamp(inches, 0.0f, kMaxMarginInches) : kDefaultMarginInches;
  return v * kPointsPerInch;
}

// Both margins scaled down together so that `page` minus them leaves at least 72 points.
void reduce_margins(float page, float& a, float& b) {
  // Example: a 612-point page with margins 400 and 300 leaves -88. Then f = (612 - 72) / 700 ≈
  // 0.771, and the margins become about 308.6 and 231.4, which keeps their ratio and leaves
  // exactly 72.
  if (page - a - b >= kMinPaperLeft) return;
  // The floor of 1 on the divisor keeps f finite when both margins are 0. A page narrower than 72
  // points gives f = 0, so both margins vanish.
  const float f = std::max(page - kMinPaperLeft, 0.0f) / std::max(a + b, 1.0f);
  a *= f;
  b *= f;
}

// True when the range spans every row (whole columns) or every column (whole rows).
bool whole_lines(const RangeRef& r) {
  return (r.start.row == 0 && r.end.row == kLastRow) || (r.start.col == 0 && r.end.col == kLastCol);
}

// A whole-row or whole-column area cut to the used range; any other area unchanged.
RangeRef clip_whole_lines(const Sheet& sheet, RangeRef area) {
  if (!whole_lines(area)) return area;
  const std::optional<RangeRef> used = sheet.used_range();
  // With no used cells, or a used range that ends above or left of the area's start, the area
  // shrinks to its first cell instead of becoming empty.
  if (!used || used->end.row < area.start.row || used->end.col < area.start.col) return RangeRef::cell(area.start);
  // Only the far edges are cut and the start stays put. A print area of columns C:E on a sheet
  // used up to E10 becomes C1:E10.
  area.end.row = std::min(area.end.row, used->end.row);
  area.end.col = std::min(area.end.col, used->end.col);
  return area;
}

// Grows `out` to the cells an object covers. The far corner is the anchor cell's offset plus dx/dy
// plus the object's width and height (negative sizes count as 0), mapped back to the row and
// column under it. An empty `out` is set to that box.
void widen_by(std::optional<RangeRef>& out, const Sheet& sheet, const Anchor& a) {
  const uint32_t row = std::min(a.cell.row, kLastRow);
  const uint32_t col = std::min(a.cell.col, kLastCol);
  const double bottom = sheet.row_offset(row) + a.dy + std::max(a.height, 0.0f);
  const double right = sheet.col_offset(col) + a.dx + std::max(a.width, 0.0f);
  const uint32_t last_row = lines::index_at_offset(bottom, sheet.default_row_height, sheet.rows, kMaxRows);
  const uint32_t last_col = lines::index_at_offset(right, sheet.default_col_width, sheet.cols, kMaxCols);
  // The max keeps the box from ending before its anchor cell when the offsets are negative.
  const RangeRef r{{row, col}, {std::max(row, last_row), std::max(col, last_col)}};
  if (!out) {
    out = r;
    return;
  }
  // Otherwise the result is the union of the two boxes.
  out->start.row = std::min(out->start.row, r.start.row);
  out->start.col = std::min(out->start.col, r.start.col);
  out->end.row = std::max(out->end.row, r.end.row);
  out->end.col = std::max(out->end.col, r.end.col);
}

std::optional<Band> title_band(const std::optional<std::pair<uint32_t, uint32_t>>& t, uint32_t last_line) {
  if (!t) return std::nullopt;
  const uint32_t first = std::min(t->first, t->second);
  if (first > last_line) return std::nullopt;
  const uint32_t last = std::min({std::max(t->first, t->second), first + (kMaxTitleLines - 1), last_line});
  return Band{first, last};
}

// Counts base-10 digits, giving 1 for 0. Example: 1048576 has 7.
uint32_t decimal_digits(uint64_t n) {
  uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Effective sizes of ascending lines, read with one pass over the line map instead of a lookup each.
class LineWalk {
 public:
  LineWalk(const LineMap& map, float default_size) : map_(map), def_(default_size), it_(map.begin()) {}
  // Calls must come with non-decreasing `i`, because the iterator only moves forward. A smaller
  // `i` after a larger one would miss its entry and get the default size.
  float size(uint32_t i) {
    while (it_ != map_.end() && it_->first < i) ++it_;
    return it_ != map_.end() && it_->first == i ? it_->second.effective_size(def_) : def_;
  }

 private:
  const LineMap& map_;
  float def_;
  LineMap::const_iterator it_;
};


// One axis of the band cut: lines first..last, the breaks, the repeated titles and the room.
std::vector<Band> cut_axis(const LineMap& map, float def, uint32_t first, uint32_t last,
                           std::span<const uint32_t> breaks, const std::optional<Band>& titles, float available,
                           size_t band_limit) {
  std::vector<Band> bands;
  // A band limit of 0 yields no bands at all, not even the last one.
  if (band_limit == 0) return bands;
  // Room on a page that starts at page_first is the available size minus the title lines above it:
  // from the title's first line up to page_first - 1 at most. It never falls below 1, so a page
  // whose titles eat the room still moves on. Example: titles 0..1 cost nothing on the page
  // starting at 0 but are subtracted on the page starting at 40.
  auto room_before = [&](uint32_t page_first) {
    double title = 0;
    if (titles && titles->first < page_first) {
      title = span_size(map, def, titles->first, std::min(titles->second, page_first - 1));
    }
    return std::max(double(available) - title, 1.0);
  };
  uint32_t page_first = first;
  double room = room_before(first);
  double used = 0;
  LineWalk walk(map, def);
  // A 64-bit counter ends the loop even when `last` is the largest 32-bit value.
  for (uint64_t i = first; i <= last; ++i) {
    const uint32_t line = uint32_t(i);
    const float size = walk.size(line);
    // A page's first line is always placed, even when it alone exceeds the room, so an oversized
    // line gets a page of its own.
    if (line != page_first) {
      const bool at_break = std::binary_search(breaks.begin(), breaks.end(), line);
      // A band closes at a manual break, or when the line would overshoot the room by more than
      // kFitTolerance. Example: with room 500 and 480 used, a 20.005 line still fits, while a
      // 20.02 line starts a new band.
      if (at_break || used + size > room + kFitTolerance) {
        bands.emplace_back(page_first, line - 1);
        // Returning at the limit leaves the lines after the last full band without any band.
        if (bands.size() >= band_limit) return bands;
        page_first = line;
        room = room_before(line);
        used = 0;
      }
    }
    used += size;
  }
  // Closes the final band, which may be only partly filled.
  bands.emplace_back(page_first, last);
  return bands;
}

}  // namespace

// Walks the map from lower_bound in step with the index. Lines absent from the map add the default
// size, and present ones add their effective size. last < first sums to 0.
double span_size(const LineMap& map, float def, uint32_t first, uint32_t last) {
  double sum = 0;
  auto it = map.lower_bound(first);
  for (uint64_t i = first; i <= last; ++i) {
    if (it != map.end() && it->first == i) {
      sum += it->second.effective_size(def);
      ++it;
    } else {
      sum += def;
    }
  }
  return sum;
}

std::optional<RangeRef> sheet_print_range(const Sheet& sheet) {
  // A set print area wins, and objects do not widen it.
  if (sheet.print.print_area) return clip_whole_lines(sheet, *sheet.print.print_area);
  std::optional<RangeRef> out = sheet.used_range();
  // Objects can produce a range even on a sheet with no cells.
  for (const Chart& c : sheet.charts) widen_by(out, sheet, c.anchor);
  for (const Image& i : sheet.images) widen_by(out, sheet, i.anchor);
  for (const Shape& s : sheet.shapes) widen_by(out, sheet, s.anchor);
  return out;
}

std::pair<std::vector<Band>, std::vector<Band>> paginate_bands(const Sheet& sheet, const PrintLayout& l,
                                                                size_t band_limit) {
  // Room is converted from points to sheet units at the layout scale, then the heading strips are
  // taken away. Example: a 612-point page with 36-point side margins at scale 1 gives 540 / 0.75 =
  // 720 units; less a 17-unit row heading, that leaves 703.
  const float unit = l.scale * kPointsPerUnit;
  const float avail_h =
      std::max(l.page_height - l.margin_top - l.margin_bottom, kMinContent) / unit - l.col_heading_height;
  const float avail_w =
      std::max(l.page_width - l.margin_left - l.margin_right, kMinContent) / unit - l.row_heading_width;
  std::vector<uint32_t> row_breaks, col_breaks;
  // The breaks are copied and sorted because cut_axis finds them by binary search. Without
  // honouring, both lists stay empty.
  if (l.honour_breaks) {
    row_breaks = sheet.print.row_breaks;
    col_breaks = sheet.print.col_breaks;
    std::sort(row_breaks.begin(), row_breaks.end());
    std::sort(col_breaks.begin(), col_breaks.end());
  }
  return {cut_axis(sheet.rows, sheet.default_row_height, l.range.start.row, l.range.end.row, row_breaks,
                   l.title_rows, avail_h, band_limit),
          cut_axis(sheet.cols, sheet.default_col_width, l.range.start.col, l.range.end.col, col_breaks,
                   l.title_cols, avail_w, band_limit)};
}

void paginate(const Sheet& sheet, PrintLayout& layout, bool honour_breaks) {
  layout.honour_breaks = honour_breaks;
  auto [rows, cols] = paginate_bands(sheet, layout, kPrintBandLimit);
  layout.row_bands = std::move(rows);
  layout.col_bands = std::move(cols);
  layout.pages.clear();
  // Pages run down each column band before moving right. With 3 row bands and 2 column bands the
  // order is (0,0), (1,0), (2,0), (0,1), (1,1), (2,1).
  for (size_t cb = 0; cb < layout.col_bands.size(); ++cb) {
    for (size_t rb = 0; rb < layout.row_bands.size(); ++rb) {
      // Band pairs past kMaxJobPages get no page.
      if (layout.pages.size() >= kMaxJobPages) return;
      layout.pages.emplace_back(rb, cb);
    }
  }
}

std::optional<PrintLayout> sheet_layout(std::span<const SheetRef> sheets, size_t index, const PrintOptions& options,
                                        const std::optional<RangeRef>& range) {
  // A null sheet also yields nothing.
  if (index >= sheets.size() || !sheets[index]) return std::nullopt;
  const Sheet& sheet = *sheets[index];
  PrintLayout l;
  l.settings = sheet.print;
  l.sheet = index;
  const PrintSettings& ps = l.settings;

  // Unknown paper falls back to 612 × 792 points, that is 8.5 × 11 inches.
  const auto paper = paper_size(ps.paper).value_or(std::pair<double, double>{612, 792});
  l.page_width = float(paper.first);
  l.page_height = float(paper.second);
  if (ps.orientation == Orientation::Landscape) std::swap(l.page_width, l.page_height);

  l.margin_left = margin_points(ps.margins.left);
  l.margin_right = margin_points(ps.margins.right);
  l.margin_top = margin_points(ps.margins.top);
  l.margin_bottom = margin_points(ps.margins.bottom);
  // Only the four page margins are reduced; the header and footer distances below are just
  // clamped.
  reduce_margins(l.page_width, l.margin_left, l.margin_right);
  reduce_margins(l.page_height, l.margin_top, l.margin_bottom);
  l.header_distance = margin_points(ps.margins.header);
  l.footer_distance = margin_points(ps.margins.footer);

  if (range) {
    // An explicit range is clipped like a print area, but it bypasses the sheet's print area and
    // object widening.
    l.range = clip_whole_lines(sheet, *range);
  } else {
    // A sheet with nothing to print still gets a one-cell layout at A1.
    l.range = sheet_print_range(sheet).value_or(RangeRef::cell({0, 0}));
  }
  l.title_rows = title_band(ps.title_rows, kLastRow);
  l.title_cols = title_band(ps.title_cols, kLastCol);
  if (ps.headings) {
    // Heading width grows with the digits of the last printed row number. Example: row index 9999
    // is row 10000, which has 5 digits, so the width is 7 × 5 + 10 = 45 units.
    l.row_heading_width = float(7 * decimal_digits(uint64_t(l.range.end.row) + 1) + 10);
    l.col_heading_height = std::clamp(sheet.default_row_height, 10.0f, 60.0f);
  }
  // The scale is stored as a percentage clamped to 10..400. Example: 250 becomes 2.5, and 5
  // becomes 0.1.
  l.scale = float(std::clamp<uint16_t>(ps.scale, 10, 400)) / 100.0f;

  std::optional<std::pair<uint16_t, uint16_t>> fit;
  // A fit_to_page option overrides the sheet: true forces one page by one page, and false turns
  // fitting off. With no option, the sheet's fit_to applies unless both counts are 0.
  if (options.fit_to_page) {
    if (*options.fit_to_page) fit = std::pair<uint16_t, uint16_t>{1, 1};
  } else if (ps.fit_to && (ps.fit_to->first != 0 || ps.fit_to->second != 0)) {
    fit = ps.fit_to;
  }
  if (!fit) {
    paginate(sheet, l, true);
    return l;
  }

  // A count of 0 leaves that direction unconstrained.
  const auto [w, h] = *fit;
  const double total_w = l.row_heading_width + (sheet.col_offset(l.range.end.col + 1) - sheet.col_offset(l.range.start.col));
  // Ranges of kFitHeightRowLimit rows or more are not measured, so only width limits their scale.
  const bool measure_h = l.range.end.row - l.range.start.row < kFitHeightRowLimit;
  const double total_h =
      measure_h ? l.col_heading_height + (sheet.row_offset(l.range.end.row + 1) - sheet.row_offset(l.range.start.row))
                : 0.0;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double content_w = std::max(l.page_width - l.margin_left - l.margin_right, kMinContent);
  const double content_h = std::max(l.page_height - l.margin_top - l.margin_bottom, kMinContent);
  // This is a first guess: pages times content points, divided by the range's size in points.
  // Example: 2 pages wide with 540-point content and a range 1800 units (1350 points) wide gives 2
  // × 540 / 1350 = 0.8. The clamp to 1 means fitting never enlarges.
  const double limit_w = w == 0 ? kInf : w * content_w / std::max(kPointsPerUnit * total_w, 1.0);
  const double limit_h = h == 0 || !measure_h ? kInf : h * content_h / std::max(kPointsPerUnit * total_h, 1.0);
  l.scale = float(std::clamp(std::min(limit_w, limit_h), double(kMinScale), 1.0));
  // The guess ignores where bands break. Each round recuts without manual breaks and shrinks the
  // scale by kFitStep until the band counts fit or kMinScale is reached. The last cut is kept even
  // when it still does not fit.
  for (int round = 0; round < kFitRounds; ++round) {
    paginate(sheet, l, false);
    const bool fits = (w == 0 || l.col_bands.size() <= w) && (h == 0 || l.row_bands.size() <= h);
    if (fits || l.scale <= kMinScale) break;
    l.scale = std::max(l.scale * kFitStep, kMinScale);
  }
  return l;
}

// Null sheets and sheets that are not Visible are left out.
std::vector<size_t> visible_sheet_indices(const Workbook& wb) {
  std::vector<size_t> out;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    if (wb.sheets[i] && wb.sheets[i]->visibility == SheetVisibility::Visible) out.push_back(i);
  }
  return out;
}

std::vector<PrintLayout> collect_layouts(const Workbook& wb, const PrintOptions& options) {
  std::vector<size_t> candidates;
  if (options.all_sheets) {
    candidates = visible_sheet_indices(wb);
  } else {
    candidates.push_back(wb.active_sheet);
  }
  std::vector<PrintLayout> out;
  size_t total = 0;
  for (size_t index : candidates) {
    if (total >= kMaxJobPages) break;
    // Only the active sheet receives the job's range; the other sheets print their own ranges.
    const std::optional<RangeRef> range = index == wb.active_sheet ? options.range : std::nullopt;
    // With all_sheets, sheets without a print range are skipped. The active sheet with an explicit
    // range is never skipped here.
    if (options.all_sheets && !range && index < wb.sheets.size() && wb.sheets[index] &&
        !sheet_print_range(*wb.sheets[index])) {
      continue;
    }
    std::optional<PrintLayout> l = sheet_layout(wb.sheets, index, options, range);
    if (!l) continue;
    // Trims this sheet's pages to what remains of the job. Example: after 1900 pages, a 300-page
    // sheet keeps 100, and the next iteration stops.
    if (l->pages.size() > kMaxJobPages - total) l->pages.resize(kMaxJobPages - total);
    total += l->pages.size();
    out.push_back(std::move(*l));
  }
  // When every sheet was skipped, the active sheet is laid out anyway, with its own range.
  if (options.all_sheets && out.empty()) {
    if (std::optional<PrintLayout> l = sheet_layout(wb.sheets, wb.active_sheet, options, std::nullopt)) {
      out.push_back(std::move(*l));
    }
  }
  return out;
}

}  // namespace tabryn::print
