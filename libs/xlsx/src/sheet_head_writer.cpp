// The elements that open a worksheet: sheetPr, dimension, sheetViews, sheetFormatPr and cols, and
// the conversions of the model's pixel sizes into the file's characters and points.
#include <algorithm>
#include <cmath>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/styles_writer.h"
#include "tabryn/xlsx/worksheet_writer.h"
#include "tabryn/xlsx/xml_write.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx {

namespace {

constexpr float kMaxWidthPixels = 1790.0f;  // 255 characters and a little more
constexpr uint8_t kMaxOutlineLevel = 7;
constexpr double kSizeTolerance = 0.01;

}  // namespace

// Rounds to whole pixels, caps at kMaxWidthPixels, and uses 0 for non-positive or NaN input. It
// then rounds the width in characters to 256ths and checks it by converting back. For 64 px: chars
// = 8.43, w = 2340/256 = 9.140625, back = 64, so w is kept. For 10 px, back gives 11, so the
// fallback gives 348/256 = 1.359375, which maps back to 10. 0 px ends at 0.
double width_chars_from_pixels(float pixels) {
  double px = pixels > 0 ? std::round(double(pixels)) : 0.0;
  if (!(px <= kMaxWidthPixels)) px = kMaxWidthPixels;  // NaN as well
  const double chars = px > 12 ? std::trunc((px - 5) / 7 * 100 + 0.5) / 100 : px / 12;
  double w = std::trunc((chars * 7 + 5) / 7 * 256) * 0.00390625;
  float back = 0;
  if (std::isfinite(w) && w > 0) {
    // Widths above 255 are capped before converting back, so back is compared against the largest
    // width the file can hold.
    back = float(std::trunc(((std::min(w, 255.0) * 256 + 18) * 0.00390625) * 7));
  }
  // The formula alone can land on a width that shows other pixels; then take the smallest width
  // in 256ths that shows exactly these.
  if (double(back) != px) w = std::max(std::ceil(px * 256 / 7 - 18), 0.0) * 0.00390625;
  return w;
}

double points_from_pixels(float pixels) {
  // 0.75 points per pixel, rounded to two decimals, so 20 px becomes 15. Non-positive and NaN
  // input gives 0.
  const double p = pixels > 0 ? double(pixels) * 0.75 : 0.0;
  return std::round(p * 100) / 100;
}

void write_cols(const Sheet& sheet, size_t style_count, std::string& out, const ColumnRun& run) {
  const LineInfo& info = run.info;
  out += "<col min=\"";
  // Column indices are 0-based in the model and 1-based in the file, hence the +1 on both ends of
  // the run.
  out += std::to_string(uint64_t(run.first) + 1);
  out += "\" max=\"";
  out += std::to_string(uint64_t(run.last) + 1);
  out += "\" width=\"";
  // Columns without their own size use the sheet's default width. customWidth below is only set
  // when a size is present.
  out += xml::format_number(width_chars_from_pixels(info.size.value_or(sheet.default_col_width)));
  out += '"';
  if (info.style) {
    out += " style=\"";
    // A style index outside the style table falls back to 0, so the file never points past
    // cellXfs.
    out += std::to_string(*info.style < style_count ? *info.style : 0);
    out += '"';
  }
  if (info.hidden) out += " hidden=\"1\"";
  if (info.size) out += " customWidth=\"1\"";
  if (info.outline != 0) {
    out += " outlineLevel=\"";
    // Outline levels above 7 are clamped to 7.
    out += std::to_string(std::min(info.outline, kMaxOutlineLevel));
    out += '"';
  }
  if (info.collapsed) out += " collapsed=\"1\"";
  out += "/>";
}

namespace sheet_writer {

namespace {

void write_sheet_pr(std::string& out, const Sheet& sheet) {
  // The element is skipped entirely when it would be empty.
  if (!sheet.tab_color && !sheet.print.fit_to) return;
  out += "<sheetPr>";
  if (sheet.tab_color) {
    out += "<tabColor ";
    out += color_attrs(*sheet.tab_color);
    out += "/>";
  }
  if (sheet.print.fit_to) out += "<pageSetUpPr fitToPage=\"1\"/>";
  out += "</sheetPr>";
}

// The first cell turns an empty range into a one-cell range. Each later cell only grows the
// corners.
void widen(std::optional<RangeRef>& r, CellRef c) {
  if (!r) {
    r = RangeRef::cell(c);
    return;
  }
  r->start.row = std::min(r->start.row, c.row);
  r->start.col = std::min(r->start.col, c.col);
  r->end.row = std::max(r->end.row, c.row);
  r->end.col = std::max(r->end.col, c.col);
}

// Starts from the stored cell bounds and widens them by spilled values and table header names,
// which live only in the working maps. A sheet with none of these reports A1.
void write_dimension(std::string& out, const Sheet& sheet, const WorkingMaps& maps) {
  std::optional<RangeRef> r = sheet.cells.bounds();
  for (const auto& [at, v] : maps.spilled_values) widen(r, at);
  for (const auto& [at, name] : maps.header_names) widen(r, at);
  out += "<dimension ref=\"";
  out += r ? r->fmt_a1() : std::string("A1");
  out += "\"/>";
}

void write_views(std::string& out, const Sheet& sheet, bool is_selected) {
  out += "<sheetViews><sheetView";
  if (is_selected) out += " tabSelected=\"1\"";
  if (!sheet.show_gridlines) out += " showGridLines=\"0\"";
  if (!sheet.show_headings) out += " showRowColHeaders=\"0\"";
  if (sheet.show_formulas) out += " showFormulas=\"1\"";
  if (!sheet.show_zeros) out += " showZeros=\"0\"";
  if (sheet.right_to_left) out += " rightToLeft=\"1\"";
  switch (sheet.view) {
    case ViewMode::normal: break;
    case ViewMode::pageLayout: out += " view=\"pageLayout\""; break;
    case ViewMode::pageBreakPreview: out += " view=\"pageBreakPreview\""; break;
  }
  // Zoom is written only when it differs from 100 and lies within kMinZoom..kMaxZoom. An
  // out-of-range zoom is dropped, which leaves the default.
  if (sheet.zoom != 100 && sheet.zoom >= kMinZoom && sheet.zoom <= kMaxZoom) {
    const std::string z = std::to_string(sheet.zoom);
    out += " zoomScale=\"" + z + "\" zoomScaleNormal=\"" + z + "\"";
  }
  // With a freeze, the top-left cell goes on the pane instead, so it is written here only for
  // unfrozen sheets.
  if (!sheet.freeze && sheet.view_top_left != CellRef{0, 0}) {
    out += " topLeftCell=\"";
    append_a1(out, sheet.view_top_left.row, sheet.view_top_left.col);
    out += '"';
  }
  out += " workbookViewId=\"0\">";
  const uint32_t rows = sheet.freeze ? sheet.freeze->first : 0;
  const uint32_t cols = sheet.freeze ? sheet.freeze->second : 0;
  // Frozen rows alone give bottomLeft, frozen columns alone give topRight, and both give
  // bottomRight. A freeze of {0, 0} gives no pane.
  const char* pane = rows && cols ? "bottomRight" : rows ? "bottomLeft" : cols ? "topRight" : nullptr;
  if (pane) {
    out += "<pane";
    if (cols) out += " xSplit=\"" + std::to_string(cols) + "\"";
    if (rows) out += " ySplit=\"" + std::to_string(rows) + "\"";
    out += " topLeftCell=\"";
    // The pane's top-left cell cannot lie inside the frozen area, so it is raised to at least the
    // split and clamped to the last row and column. With freeze {2, 1} and view top-left {0, 0},
    // it becomes row 2, column 1.
    append_a1(out, std::min(std::max(sheet.view_top_left.row, rows), kLastRow),
              std::min(std::max(sheet.view_top_left.col, cols), kLastCol));
    out += "\" activePane=\"";
    out += pane;
    out += "\" state=\"frozen\"/><selection pane=\"";
    out += pane;
    out += "\" ";
  } else {
    out += "<selection ";
  }
  std::string active;
  append_a1(active, sheet.view_active.row, sheet.view_active.col);
  // The selection covers only the active cell, and in a frozen view it belongs to the active pane.
  out += "activeCell=\"" + active + "\" sqref=\"" + active + "\"/></sheetView></sheetViews>";
}

uint8_t max_outline(const LineMap& lines) {
  uint8_t m = 0;
  for (const auto& [i, info] : lines) m = std::max(m, info.outline);
  return m;
}

void write_format_pr(std::string& out, const Sheet& sheet) {
  out += "<sheetFormatPr";
  // The test is written with ! so that NaN also counts as different. A width within 0.01 px of the
  // default is omitted.
  if (!(std::fabs(double(sheet.default_col_width) - kDefaultColWidth) <= kSizeTolerance)) {
    out += " defaultColWidth=\"" + xml::format_number(width_chars_from_pixels(sheet.default_col_width)) + "\"";
  }
  // The default row height is always written. customHeight only marks that it differs from
  // kDefaultRowHeight.
  out += " defaultRowHeight=\"" + xml::format_number(points_from_pixels(sheet.default_row_height)) + "\"";
  if (!(std::fabs(double(sheet.default_row_height) - kDefaultRowHeight) <= kSizeTolerance)) {
    out += " customHeight=\"1\"";
  }
  // The highest outline level among rows and among columns is written only when it is nonzero.
  if (uint8_t n = max_outline(sheet.rows)) out += " outlineLevelRow=\"" + std::to_string(n) + "\"";
  if (uint8_t n = max_outline(sheet.cols)) out += " outlineLevelCol=\"" + std::to_string(n) + "\"";
  out += "/>";
}

void write_col_runs(std::string& out, const Sheet& sheet, size_t style_count) {
  if (sheet.cols.empty()) return;
  out += "<cols>";
  std::optional<ColumnRun> run;
  for (const auto& [index, info] : sheet.cols) {
    // The loop stops at the first index at or past kMaxCols, so any entries after it are dropped
    // as well.
    if (index >= kMaxCols) break;
    // An entry extends the current run only when it directly follows the run's last index and has
    // equal info. Columns 2, 3 and 4 with the same info, then 6, give runs 2–4 and 6–6.
    if (run && index == run->last + 1 && info == run->info) {
      run->last = index;
      continue;
    }
    if (run) write_cols(sheet, style_count, out, *run);
    run = ColumnRun{index, index, info};
  }
  if (run) write_cols(sheet, style_count, out, *run);
  out += "</cols>";
}

}  // namespace

// The calls follow the element order the worksheet schema requires, so they must not be reordered.
void write_head(std::string& out, const Sheet& sheet, const WorkingMaps& maps, bool is_selected, size_t style_count) {
  write_sheet_pr(out, sheet);
  write_dimension(out, sheet, maps);
  write_views(out, sheet, is_selected);
  write_format_pr(out, sheet);
  write_col_runs(out, sheet, style_count);
}

}  // namespace sheet_writer
}  // namespace tabryn::xlsx
