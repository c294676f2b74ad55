// The chart legend: entries by chart kind, swatches, and the flow of entries into centred rows (top,
// bottom) or a vertically centred column (left, right). It has no frame of its own.
#include "tabryn/chart/legend.h"

#include <algorithm>
#include <cmath>

#include "tabryn/chart/kinds.h"
#include "tabryn/chart/layout.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/chart/trend.h"

namespace tabryn::chart {

namespace {

// Colour and size shared by all entry texts; kTextSize also feeds the widths measured in
// place_legend, so changing it changes both how entries pack and how they are drawn.
constexpr Rgba kTextColor = rgb(0x595959);
constexpr float kTextSize = 9.0f;
// Fixed fills for the Waterfall Increase and Decrease entries; the Total entry takes the first
// series' colour instead.
constexpr Rgba kIncrease = rgb(0x3E9B5F);
constexpr Rgba kDecrease = rgb(0xD64F45);

// Horizontal slot a swatch takes before its text begins: 11.2 for Box, 18.4 for every other
// swatch. place_legend adds it to the text width, so it moves both row packing and the text
// origin.
float swatch_width(LegendSwatch s) { return s == LegendSwatch::Box ? 11.2f : 18.4f; }

// Plain line kinds and Radar show a bare stroke, LineMarkers a stroke with a dot, Scatter and
// Bubble a dot alone, and all filled kinds a box.
LegendSwatch swatch_of(ChartKind k) {
  switch (k) {
    case ChartKind::Line:
    case ChartKind::LineStacked:
    case ChartKind::ScatterLines:
    case ChartKind::Radar: return LegendSwatch::Line;
    case ChartKind::LineMarkers: return LegendSwatch::LineMarker;
    case ChartKind::Scatter:
    case ChartKind::Bubble: return LegendSwatch::Marker;
    case ChartKind::ColumnClustered:
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100:
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker:
    case ChartKind::Stock:
    case ChartKind::Combo: return LegendSwatch::Box;
  }
  // Reached only for a value outside the listed enumerators.
  return LegendSwatch::Box;
}

// Text starts past the swatch slot and is shortened by fit_text to what is left of `room`.
// Example: a Line swatch in room 60 leaves 60 - 18.4 + 0.5 = 42.1 for text; a room narrower than
// the swatch still leaves 0.5.
void entry_text(SceneBuilder& b, const LegendEntry& e, float x, float yc, float room) {
  const float sw = swatch_width(e.swatch);
  legend_swatch(b, e.swatch, x, yc, e.color);
  const std::string t = fit_text(b, e.text, kTextSize, std::max(room - sw, 0.0f) + 0.5f);
  push_text(b, x + sw, yc, t, kTextSize, kTextColor, HorizAnchor::Left, VertAnchor::Middle);
}

}  // namespace

// Entries come out in draw order. Pie-like kinds list one box per point of the first series, up to
// kMaxPointLegendEntries; Histogram, Funnel and Stock list nothing; Waterfall lists three fixed
// entries; all other kinds list each series and then trendlines.
std::vector<LegendEntry> legend_entries(const Chart& chart, const ChartData& data) {
  std::vector<LegendEntry> out;
  if (chart.legend == LegendPosition::None) return out;
  switch (chart.kind) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Treemap:
    case ChartKind::Sunburst: {
      // The point count is the first series' value count, empty values included; with no series it
      // is 0.
      const size_t n = data.series.empty() ? 0 : std::min(data.series[0].values.size(), kMaxPointLegendEntries);
      for (size_t i = 0; i < n; ++i) out.push_back({category_label(data, i), point_color(data, i), LegendSwatch::Box});
      return out;
    }
    case ChartKind::Histogram:
    case ChartKind::Funnel:
    case ChartKind::Stock: return out;
    case ChartKind::Waterfall:
      // Without a series there is no Total colour, so nothing is listed.
      if (!data.series.empty()) {
        out.push_back({"Increase", kIncrease, LegendSwatch::Box});
        out.push_back({"Decrease", kDecrease, LegendSwatch::Box});
        out.push_back({"Total", data.series[0].color, LegendSwatch::Box});
      }
      return out;
    case ChartKind::ColumnClustered:
    case ChartKind::ColumnStacked:
    case ChartKind::ColumnStacked100:
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100:
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble:
    case ChartKind::Radar:
    case ChartKind::BoxWhisker:
    // These kinds fall through to the per-series listing below.
    case ChartKind::Combo: break;
  }
  const bool combo = chart.kind == ChartKind::Combo;
  // Outside Combo every series counts as the chart kind; in a Combo chart each series uses its own
  // kind, and a series still marked Combo counts as Line.
  auto own_kind = [&](const SeriesData& s) {
    if (!combo) return chart.kind;
    return s.kind == ChartKind::Combo ? ChartKind::Line : s.kind;
  };
  // All series entries come first, so trendline entries follow the last series rather than sitting
  // next to their own series.
  for (const SeriesData& s : data.series) out.push_back({s.name, s.color, swatch_of(own_kind(s))});
  for (const SeriesData& s : data.series) {
    // Series whose kind carries no trendlines are skipped; others list at most
    // kMaxTrendlinesPerSeries trendlines in stored order, each with a line swatch.
    if (!carries_trendlines(own_kind(s))) continue;
    const size_t n = std::min(s.trendlines.size(), kMaxTrendlinesPerSeries);
    for (size_t t = 0; t < n; ++t) {
      const Trendline& tl = s.trendlines[t].trendline;
      // An explicit trendline name wins; otherwise trendline_default_name builds one from the
      // trendline kind and the series name.
      out.push_back({tl.name ? *tl.name : trendline_default_name(tl.kind, s.name), s.trendlines[t].color,
                     LegendSwatch::Line});
    }
  }
  return out;
}

// The swatch's left edge is at x and it is centred on yc. Each shape ends inside swatch_width,
// leaving a gap before the text: the 7.2 box inside 11.2, the 14.4 stroke and the dot (reaching
// 10.08) inside 18.4.
void legend_swatch(SceneBuilder& b, LegendSwatch swatch, float x, float yc, Rgba c) {
  switch (swatch) {
    case LegendSwatch::Box: b.push(Rect{std::nullopt, x, yc - 3.6f, 7.2f, 7.2f, 0, c}); return;
    case LegendSwatch::Line: b.push(Polyline{{{x, yc}, {x + 14.4f, yc}}, c, 2.0f, false}); return;
    case LegendSwatch::LineMarker:
      b.push(Polyline{{{x, yc}, {x + 14.4f, yc}}, c, 2.0f, false});
      b.push(Circle{std::nullopt, x + 7.2f, yc, 2.52f, c});
      return;
    case LegendSwatch::Marker: b.push(Circle{std::nullopt, x + 7.2f, yc, 2.88f, c}); return;
  }
}

// Returns `plot` shrunk by the room the legend took. Each entry's width is its measured text plus
// its swatch slot.
PlotRect place_legend(SceneBuilder& b, const std::vector<LegendEntry>& entries, LegendPosition pos, PlotRect plot) {
  std::vector<float> widths;
  widths.reserve(entries.size());
  for (const LegendEntry& e : entries) widths.push_back(b.measure(e.text, kTextSize) + swatch_width(e.swatch));
  switch (pos) {
    case LegendPosition::None: return plot;
    case LegendPosition::Bottom:
    case LegendPosition::Top: {
      // Rows may use at most 30% of the plot height, but one row is always allowed. Example:
      // height 200 with a row height of 20 allows floor(3) = 3 rows.
      const size_t max_rows = std::max<size_t>(1, size_t(std::max(0.0f, std::floor(0.3f * plot.height / kLegendRowHeight))));
      std::vector<std::vector<std::pair<size_t, float>>> rows(1);
      float x = 0;
      for (size_t i = 0; i < entries.size(); ++i) {
        // An entry wider than the plot is clipped to the plot width, so it always fits on a row of
        // its own.
        const float e = std::min(widths[i], plot.width);
        // x is the running width of the current row; the first entry of a row adds no gap.
        if (x > 0) {
          x = x + kLegendGap + e;
          // On overflow the entry opens a new row, unless the row limit is reached; then this
          // entry and all later ones are dropped.
          if (x > plot.width) {
            if (rows.size() >= max_rows) break;
            rows.emplace_back();
            x = e;
          }
        } else {
          x = e;
        }
        rows.back().emplace_back(i, e);
      }
      // The legend height is whole rows. A bottom legend sits flush with the plot's bottom edge
      // and a top legend with its top edge.
      const float L = float(rows.size()) * kLegendRowHeight;
      const float y0 = pos == LegendPosition::Bottom ? plot.top + plot.height - L : plot.top;
      for (size_t r = 0; r < rows.size(); ++r) {
        float s = 0;
        for (const auto& [i, e] : rows[r]) s += e;
        // Row width is the sum of entry widths plus one gap per neighbouring pair. It is used to
        // centre the row; a row wider than the plot starts at its left edge.
        if (!rows[r].empty()) s += kLegendGap * float(rows[r].size() - 1);
        float rx = plot.left + std::max(plot.width - s, 0.0f) / 2;
        const float yc = y0 + float(r) * kLegendRowHeight + 7.2f;
        for (const auto& [i, e] : rows[r]) {
          // Each entry's room is its recorded width, so text is shortened only when that width was
          // clipped to the plot width.
          entry_text(b, entries[i], rx, yc, e);
          rx = rx + e + kLegendGap;
        }
      }
      // The plot gives up the legend height plus a gap of 4. Only a top legend also moves the
      // plot's top edge down.
      plot.height -= L + 4;
      if (pos == LegendPosition::Top) plot.top += L + 4;
      return plot;
    }
    case LegendPosition::Left:
    case LegendPosition::Right: {
      float widest = 0;
      for (float w : widths) widest = std::max(widest, w);
      // The column is as wide as the widest entry but at most 35% of the plot width; wider entries
      // get shortened text.
      const float col_w = std::min(widest, 0.35f * plot.width);
      // Rows that fit the full height, at least one; entries past that count are not drawn.
      const size_t fit_rows = std::max<size_t>(1, size_t(std::max(0.0f, std::floor(plot.height / kLegendRowHeight))));
      const size_t n = std::min(fit_rows, entries.size());
      // Offset that centres the drawn entries vertically; it is zero when they fill the height.
      const float y_off = std::max(plot.height - float(n) * kLegendRowHeight, 0.0f) / 2;
      const float x = pos == LegendPosition::Left ? plot.left : plot.left + plot.width - col_w;
      for (size_t i = 0; i < n; ++i)
        entry_text(b, entries[i], x, plot.top + y_off + float(i) * kLegendRowHeight + 7.2f, col_w);
      // The plot loses the column width plus a gap of 8, taken from whichever side the legend is
      // on.
      plot.width -= col_w + 8;
      if (pos == LegendPosition::Left) plot.left += col_w + 8;
      return plot;
    }
  }
  return plot;
}

}  // namespace tabryn::chart
