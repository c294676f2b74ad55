/*
 * Builds and inspects chart series written as absolute A1 reference texts. series_from_range
 * splits a range into series by rows or by columns after detecting a header row and a header
 * column. first_series_as_x makes a scatter chart's first series the shared x values. recommend
 * scans the series' numbers to suggest chart types, and derive_source rebuilds one source range
 * from existing series references. kind_from_type maps type and subtype strings to a chart kind.
 */
#include "tabryn/engine/ops/chart_series.h"

#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/sheet.h"

namespace tabryn {

std::optional<RangeRef> parse_range_text(std::string_view text) {
  auto parsed = formula::parse(text);
  // Text that does not parse as a plain reference, such as a formula, a name or a constant, gives
  // nullopt.
  if (!parsed) return std::nullopt;
  const Reference* ref = parsed->ref_if();
  if (!ref) return std::nullopt;
  return ref->bounds();
}

namespace chart {

namespace {

std::string cell_text(std::string_view sheet_part, uint32_t row, uint32_t col) {
  std::string out(sheet_part);
  out += "!$";
  out += core::column_letters(col);
  out += '$';
  // The zero-based row is written one higher, widened first so the last row cannot wrap to zero.
  out += std::to_string(uint64_t(row) + 1);
  return out;
}

const Recommendation kScatter{"scatter", "", "Scatter"};
const Recommendation kLineMarkers{"line", "markers", "Line with Markers"};
const Recommendation kColumn{"column", "", "Clustered Column"};
const Recommendation kBar{"bar", "", "Clustered Bar"};
const Recommendation kPie{"pie", "", "Pie"};
const Recommendation kDoughnut{"doughnut", "", "Doughnut"};
const Recommendation kLine{"line", "", "Line"};
const Recommendation kArea{"area", "", "Area"};
const Recommendation kStackedColumn{"column", "stacked", "Stacked Column"};
const Recommendation kStackedBar{"bar", "stacked", "Stacked Bar"};

// The references of one series in the order the source is derived from them.
std::vector<const std::string*> series_refs(const Series& s) {
  // The values reference always comes first; derive_source relies on this when it counts row
  // series.
  std::vector<const std::string*> out{&s.values};
  if (s.categories) out.push_back(&*s.categories);
  if (s.name) out.push_back(&*s.name);
  return out;
}

// The rectangle that the ranges cover when they are its consecutive columns over the same rows, or
// its consecutive rows over the same columns, in order; nothing otherwise.
std::optional<RangeRef> tiled_block(const std::vector<RangeRef>& rects) {
  // A single range is never treated as tiled.
  if (rects.size() < 2) return std::nullopt;
  bool by_cols = true;
  bool by_rows = true;
  for (size_t i = 1; i < rects.size(); ++i) {
    const RangeRef& a = rects[i - 1];
    const RangeRef& b = rects[i];
    // Example: B2:B10 then C2:C10 tile by columns into B2:C10, while B2:B10 then D2:D10 fail the
    // adjacency test. The +1 is taken in 64 bits so it cannot wrap at the last column.
    by_cols = by_cols && a.start.row == b.start.row && a.end.row == b.end.row && uint64_t(a.end.col) + 1 == b.start.col;
    by_rows = by_rows && a.start.col == b.start.col && a.end.col == b.end.col && uint64_t(a.end.row) + 1 == b.start.row;
  }
  if (!by_cols && !by_rows) return std::nullopt;
  // Front start and back end give the whole block only because the tests above require the ranges
  // in increasing order.
  return RangeRef{rects.front().start, rects.back().end};
}

}  // namespace

bool is_label_cell(const Sheet& sheet, uint32_t row, uint32_t col) {
  const Value v = sheet.cell_value(row, col);
  return v.is_text() || v.is_empty();
}

std::string absolute_range_text(std::string_view sheet_part, const RangeRef& r) {
  std::string out = cell_text(sheet_part, r.start.row, r.start.col);
  out += ":$";
  out += core::column_letters(r.end.col);
  out += '$';
  out += std::to_string(uint64_t(r.end.row) + 1);
  return out;
}

std::vector<Series> series_from_range(const Sheet& sheet, RangeRef range, bool by_rows) {
  // The corners are normalised, so the range may be given in either direction.
  const uint32_t r1 = std::min(range.start.row, range.end.row), r2 = std::max(range.start.row, range.end.row);
  const uint32_t c1 = std::min(range.start.col, range.end.col), c2 = std::max(range.start.col, range.end.col);
  const std::string part = formula::quote_sheet_name(sheet.name);

  bool header_row = false;
  if (r1 != r2) {
    bool any_text = false;
    bool labels = true;
    for (uint32_t c = c1;; ++c) {
      const Value v = sheet.cell_value(r1, c);
      any_text = any_text || v.is_text();
      // The first column's cell is exempt. A header row needs text somewhere and only text or
      // empty cells after the corner, so "", "Jan", "Feb" is a header row and "Name", 5 is not.
      if (c > c1 && !(v.is_text() || v.is_empty())) labels = false;
      if (c == c2) break;
    }
    header_row = any_text && labels;
  }
  bool header_col = false;
  if (c1 != c2) {
    // An empty corner above a header row marks a two-way header layout, and the first column is
    // taken as headers without further checks.
    if (header_row && sheet.cell_value(r1, c1).is_empty()) {
      header_col = true;
    } else {
      header_col = true;
      // Otherwise every first-column cell below any header row must be text or empty.
      for (uint32_t r = header_row ? r1 + 1 : r1;; ++r) {
        if (!is_label_cell(sheet, r, c1)) {
          header_col = false;
          break;
        }
        if (r == r2) break;
      }
    }
  }
  const uint32_t d_r1 = header_row ? r1 + 1 : r1;
  const uint32_t d_c1 = header_col ? c1 + 1 : c1;

  std::vector<Series> out;
  if (by_rows) {
    for (uint32_t r = d_r1;; ++r) {
      Series s;
      // By rows, each data row is one series: its first-column cell is the name and the header row
      // over the data columns gives the categories.
      if (header_col) s.name = cell_text(part, r, c1);
      if (header_row) s.categories = absolute_range_text(part, {{r1, d_c1}, {r1, c2}});
      s.values = absolute_range_text(part, {{r, d_c1}, {r, c2}});
      out.push_back(std::move(s));
      if (r == r2) break;
    }
  } else {
    for (uint32_t c = d_c1;; ++c) {
      Series s;
      if (header_row) s.name = cell_text(part, r1, c);
      // By columns it mirrors the row case: the header row gives each name and the first column
      // below it gives the categories.
      if (header_col) s.categories = absolute_range_text(part, {{d_r1, c1}, {r2, c1}});
      s.values = absolute_range_text(part, {{d_r1, c}, {r2, c}});
      out.push_back(std::move(s));
      if (c == c2) break;
    }
  }
  return out;
}

void first_series_as_x(ChartKind kind, std::vector<Series>& series) {
  // Only scatter kinds are changed; a lone series, or a first series that already has categories,
  // is left as it is.
  if (kind != ChartKind::Scatter && kind != ChartKind::ScatterLines) return;
  if (series.size() < 2 || series.front().categories) return;
  // The x values are copied before the erase destroys the first series.
  const std::string x = series.front().values;
  series.erase(series.begin());
  for (Series& s : series) s.categories = x;
}

// An unknown subtype falls back to the plain kind of that type, and an unknown type falls back to
// a clustered column.
ChartKind kind_from_type(std::string_view type, std::string_view subtype) {
  if (type == "column") {
    if (subtype == "stacked") return ChartKind::ColumnStacked;
    if (subtype == "stacked100") return ChartKind::ColumnStacked100;
    return ChartKind::ColumnClustered;
  }
  if (type == "bar") {
    if (subtype == "stacked") return ChartKind::BarStacked;
    if (subtype == "stacked100") return ChartKind::BarStacked100;
    return ChartKind::BarClustered;
  }
  if (type == "line") {
    if (subtype == "markers") return ChartKind::LineMarkers;
    if (subtype == "stacked") return ChartKind::LineStacked;
    return ChartKind::Line;
  }
  if (type == "area") return subtype == "stacked" ? ChartKind::AreaStacked : ChartKind::Area;
  if (type == "scatter") return subtype == "lines" ? ChartKind::ScatterLines : ChartKind::Scatter;
  static constexpr std::pair<std::string_view, ChartKind> kPlain[] = {
      {"pie", ChartKind::Pie},           {"doughnut", ChartKind::Doughnut},   {"bubble", ChartKind::Bubble},
      {"radar", ChartKind::Radar},       {"histogram", ChartKind::Histogram}, {"waterfall", ChartKind::Waterfall},
      {"funnel", ChartKind::Funnel},     {"treemap", ChartKind::Treemap},     {"sunburst", ChartKind::Sunburst},
      {"boxWhisker", ChartKind::BoxWhisker}, {"stock", ChartKind::Stock},     {"combo", ChartKind::Combo},
  };
  for (const auto& [word, kind] : kPlain) {
    if (type == word) return kind;
  }
  return ChartKind::ColumnClustered;
}

std::optional<std::vector<Recommendation>> recommend(const Sheet& sheet, std::span<const Series> series,
                                                     bool by_rows) {
  std::vector<RangeRef> rects;
  for (const Series& s : series) {
    // Series whose values text is not a reference are left out of the scan but still count toward
    // the number of series below.
    if (auto r = parse_range_text(s.values)) rects.push_back(*r);
  }
  // n is the cell count of the first parsed series only and serves as the point count for the size
  // tests below.
  const uint64_t n = rects.empty() ? 0 : rects.front().rows() * rects.front().cols();
  bool any_number = false;
  bool all_non_negative = true;
  // Only numbers take part and their order does not matter, so the stored cells are walked row by
  // row; positions without a stored cell can still show a spilled number. Series built from one
  // block tile it, and the block is then walked once instead of series by series.
  std::vector<RangeRef> walk = rects;
  if (auto block = tiled_block(rects)) walk = {*block};
  for (const RangeRef& r : walk) {
    for (uint32_t row = r.start.row;; ++row) {
      // Stored slots must come in ascending column order, because the stretch between next and
      // each slot's column is scanned as a gap.
      const auto slots = sheet.cells.row_range(row, r.start.col, r.end.col);
      uint32_t next = r.start.col;
      auto visit = [&](const Value& v) {
        if (!v.is_number()) return;
        any_number = true;
        all_non_negative = all_non_negative && v.as_number() >= 0;
      };
      auto gap = [&](uint32_t from, uint32_t to) {  // columns [from, to) hold no stored cell
        // Gaps are read only when the sheet has spill values; otherwise a position without a
        // stored cell cannot show a number.
        if (sheet.spill_values.empty()) return;
        for (uint32_t c = from; c < to; ++c) visit(sheet.cell_value(row, c));
      };
      for (const CellSlot& slot : slots) {
        gap(next, slot.col);
        // A stored value is what the cell shows; an empty one without a formula can show a spill.
        if (!slot.value.is_empty()) {
          visit(slot.value);
        } else if (!slot.formula && !sheet.spill_values.empty()) {
          visit(sheet.cell_value(row, slot.col));
        }
        next = slot.col + 1;
      }
      // This covers the columns after the last stored cell, up to and including the range's end
      // column.
      if (next <= r.end.col) gap(next, r.end.col + 1);
      if (row == r.end.row) break;
    }
  }
  if (series.empty() || !any_number) return std::nullopt;
  const size_t count = series.size();
  // Two column series without categories read as x/y pairs, so scatter is offered first.
  if (count == 2 && !by_rows && !series.front().categories) return std::vector{kScatter, kLineMarkers, kColumn};
  // Example: one series of 12 non-negative numbers gives column, bar, pie, doughnut and line with
  // markers. A negative number drops pie and doughnut, and 13 or more points give line, column and
  // area.
  if (count == 1 && n < 13) {
    std::vector<Recommendation> out{kColumn, kBar};
    if (n > 1 && all_non_negative) {
      out.push_back(kPie);
      out.push_back(kDoughnut);
    }
    out.push_back(kLineMarkers);
    return out;
  }
  if (count == 1) return std::vector{kLine, kColumn, kArea};
  if (n < 13) return std::vector{kColumn, kBar, kStackedColumn, kLineMarkers, kStackedBar};
  return std::vector{kLine, kColumn, kArea, kStackedColumn};
}

std::optional<DerivedSource> derive_source(std::span<const Series> series) {
  if (series.empty()) return std::nullopt;
  std::optional<std::string> sheet;
  // The box starts inverted, so the first reference's bounds replace it through min and max.
  RangeRef box{{kLastRow, kLastCol}, {0, 0}};
  size_t row_series = 0;
  for (const Series& s : series) {
    bool first = true;
    for (const std::string* text : series_refs(s)) {
      auto parsed = formula::parse(*text);
      if (!parsed) return std::nullopt;
      const Reference* ref = parsed->ref_if();
      // Every reference must name exactly one sheet, and the same sheet in ASCII case-insensitive
      // terms; otherwise no source is derived.
      if (!ref || !ref->sheet.is_single()) return std::nullopt;
      if (!sheet) {
        sheet = std::string(ref->sheet.first());
      } else if (!core::ascii_iequals(*sheet, ref->sheet.first())) {
        return std::nullopt;
      }
      const RangeRef r = ref->bounds();
      box.start.row = std::min(box.start.row, r.start.row);
      box.start.col = std::min(box.start.col, r.start.col);
      box.end.row = std::max(box.end.row, r.end.row);
      box.end.col = std::max(box.end.col, r.end.col);
      // A series counts as a row series when its values reference, the first one visited, is one
      // row high and at least two columns wide.
      if (first && r.rows() == 1 && r.cols() >= 2) ++row_series;
      first = false;
    }
  }
  // The box can take in cells outside every series when the references are scattered. The by-rows
  // flag is set only when every series is a row series.
  return DerivedSource{formula::quote_sheet_name(*sheet) + "!" + box.fmt_a1(), row_series != 0 && row_series == series.size()};
}

}  // namespace chart
}  // namespace tabryn
