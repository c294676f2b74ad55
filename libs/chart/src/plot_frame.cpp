// The plot frame of every chart with axes: room for the labels, gridlines, tick labels, the axis line at
// zero and the category labels; and the block of trendline texts.
#include <algorithm>
#include <cmath>

#include "tabryn/chart/axis.h"
#include "tabryn/chart/scene_builder.h"
#include "tabryn/core/cast.h"

namespace tabryn::chart {

namespace {

// Stroke width of every gridline and axis line drawn through line().
constexpr float kGridWidth = 0.75f;
// Padding added to measured label widths before they reserve room or decide label spacing.
constexpr float kLabelExtra = 6.0f;
// Vertical pitch of the lines in the trendline text block.
constexpr float kTrendLineHeight = 11.7f;

// Tick values and their formatted texts, index-aligned, plus the widest text width, which sizes
// the margin beside the axis.
struct TickLabels {
  std::vector<double> ticks;
  std::vector<std::string> texts;
  float widest = 0;
};

TickLabels tick_labels(SceneBuilder& b, const ValueAxis& axis) {
  TickLabels t;
  t.ticks = axis_ticks(axis.scale);
  t.texts.reserve(t.ticks.size());
  for (double v : t.ticks) {
    t.texts.push_back(format_axis_value(axis.format, v, axis.scale.major_unit));
    t.widest = std::max(t.widest, b.measure(t.texts.back(), kLabelSize));
  }
  return t;
}

// Only the first kMaxMeasuredCategoryLabels labels are measured; later ones never widen the
// result.
float widest_label(SceneBuilder& b, const std::vector<std::string>& labels) {
  float w = 0;
  const size_t n = std::min(labels.size(), kMaxMeasuredCategoryLabels);
  for (size_t i = 0; i < n; ++i) w = std::max(w, b.measure(labels[i], kLabelSize));
  return w;
}

void line(SceneBuilder& b, float x0, float y0, float x1, float y1, Rgba c) {
  b.push(Polyline{{{x0, y0}, {x1, y1}}, c, kGridWidth, false});
}

void label(SceneBuilder& b, std::string_view text, float x, float y, HorizAnchor h, VertAnchor v) {
  push_text(b, x, y, text, kLabelSize, kLabelColor, h, v);
}

// Label step for labels `need` wide in slots `slot` wide.
size_t label_step(float need, float slot) {
  // k is how many slots one label needs, rounded up. The slot is floored at 0.001, so a zero slot
  // gives a large step rather than a division by zero. Example: need 50 in slots of 20 gives
  // ceil(2.5) = 3, so every third label.
  const size_t k = core::sat_cast<size_t>(std::ceil(need / std::max(slot, 0.001f)));
  return std::max<size_t>(k, 1);
}

// Inner rects that are non-finite or no more than 4 in either dimension are returned without
// drawing anything.
bool drawable(const PlotRect& r) {
  return std::isfinite(r.width) && std::isfinite(r.height) && r.width > 4 && r.height > 4;
}

// The value whose line is the axis: 0 when the scale spans it, else the minimum.
double axis_value(const AxisScale& s) { return s.min <= 0 && 0 <= s.max ? 0.0 : s.min; }

// This layout puts value axes on the left and right, with categories or a value X axis along the
// bottom. It reserves left room for primary tick labels and right room for secondary tick labels
// or part of the X maximum's label. It also reserves bottom room for X labels, then draws,
// returning the inner rect.
PlotRect vertical(SceneBuilder& b, PlotRect plot, const CategoryAxis& cats, const ValueAxis& primary,
                  const std::optional<ValueAxis>& secondary, bool gridlines) {
  const TickLabels prim = tick_labels(b, primary);
  const float label_w = prim.widest + kLabelExtra;
  // The right margin stays 4 when neither a secondary axis nor a value X axis needs more.
  float right_w = 4;
  std::optional<TickLabels> sec;
  // Null when the categories are text labels, which selects the category branch below.
  const ValueAxis* xaxis = std::get_if<ValueAxis>(&cats);
  if (secondary) {
    sec = tick_labels(b, *secondary);
    right_w = std::min(sec->widest + kLabelExtra, 0.3f * plot.width);
  } else if (xaxis) {
    const std::string max_text = format_axis_value(xaxis->format, xaxis->scale.max, xaxis->scale.major_unit);
    // Reserves half the width of the label for the X scale maximum, capped at 20% of the width,
    // since X labels are centred on their ticks.
    right_w = std::min(b.measure(max_text, kLabelSize) / 2, 0.2f * plot.width);
  }
  const float left_w = std::min(label_w, 0.4f * plot.width);
  // The top gets 6.3, and the bottom 18.9 + 4 for the labels below the axis.
  PlotRect in{plot.left + left_w, plot.top + 6.3f, plot.width - left_w - right_w, plot.height - 18.9f - 4};
  if (!drawable(in)) return in;
  const float bottom = in.top + in.height, right = in.left + in.width;
  const AxisScale& ps = primary.scale;
  // Tick y rises from the bottom by the tick's fraction of the scale; labels sit right-aligned 4
  // left of the inner rect.
  for (size_t i = 0; i < prim.ticks.size(); ++i) {
    const float y = bottom - value_fraction(prim.ticks[i], ps.min, ps.max) * in.height;
    if (gridlines) line(b, in.left, y, right, y, kGridColor);
    label(b, prim.texts[i], in.left - 4, y, HorizAnchor::Right, VertAnchor::Middle);
  }
  // Secondary ticks get labels on the right only, no gridlines, and share the inner height.
  if (sec) {
    const AxisScale& ss = secondary->scale;
    for (size_t i = 0; i < sec->ticks.size(); ++i) {
      const float y = bottom - value_fraction(sec->ticks[i], ss.min, ss.max) * in.height;
      label(b, sec->texts[i], right + 4, y, HorizAnchor::Left, VertAnchor::Middle);
    }
  }
  // The axis line is at zero when the scale spans it and at the minimum otherwise; an unusable
  // scale puts it on the bottom edge.
  const float y0 = ps.usable() ? bottom - value_fraction(axis_value(ps), ps.min, ps.max) * in.height : bottom;
  line(b, in.left, y0, right, y0, kAxisLineColor);
  if (const auto* labels = std::get_if<std::vector<std::string>>(&cats)) {
    const size_t count = labels->size();
    const float band = in.width / float(std::max<size_t>(count, 1));
    const float step_w = widest_label(b, *labels) + kLabelExtra;
    // label_step's rule, capped at the label count so label 0 is always drawn. Example: 10 labels
    // in 400 give bands of 40. A widest label of 70 plus 6 needs ceil(1.9) = 2, so every second
    // label is drawn with 2 × 40 - 2 = 78 of room.
    const size_t k = core::sat_cast<size_t>(std::ceil(step_w / std::max(band, 0.001f)));
    const size_t s = k == 0 ? 1 : std::min(k, std::max<size_t>(count, 1));
    for (size_t i = 0; i < count; i += s) {
      const std::string t = fit_text(b, (*labels)[i], kLabelSize, float(s) * band - 2);
      label(b, t, (float(i) + 0.5f) * band + in.left, bottom + 3, HorizAnchor::Center, VertAnchor::Top);
    }
  } else {
    // Value X axis: labels are placed by value and thinned by label_step. A vertical axis line is
    // added at zero when the X scale spans it.
    const TickLabels xt = tick_labels(b, *xaxis);
    const AxisScale& xs = xaxis->scale;
    const size_t s = label_step(xt.widest + kLabelExtra, in.width / float(xt.ticks.size()));
    for (size_t i = 0; i < xt.ticks.size(); i += s) {
      const float x = in.left + value_fraction(xt.ticks[i], xs.min, xs.max) * in.width;
      label(b, xt.texts[i], x, bottom + 3, HorizAnchor::Center, VertAnchor::Top);
    }
    if (xs.min <= 0 && 0 <= xs.max) {
      const float x0 = in.left + value_fraction(0, xs.min, xs.max) * in.width;
      line(b, x0, in.top, x0, bottom, kAxisLineColor);
    }
  }
  return in;
}

// For horizontal bars, categories run down the left side and values along the bottom. The left
// room comes from the widest category label, and the right pad from half the last tick label.
PlotRect horizontal(SceneBuilder& b, PlotRect plot, const CategoryAxis& cats, const ValueAxis& primary,
                    bool gridlines) {
  const auto* labels = std::get_if<std::vector<std::string>>(&cats);
  const float label_w = (labels ? widest_label(b, *labels) : 0.0f) + kLabelExtra;
  const TickLabels prim = tick_labels(b, primary);
  float right_pad = prim.texts.empty() ? 0.0f : b.measure(prim.texts.back(), kLabelSize) / 2;
  // A non-finite measurement must not become a margin.
  if (!std::isfinite(right_pad)) right_pad = 0;
  right_pad = std::min(right_pad, 0.2f * plot.width);
  const float left_w = std::min(label_w, 0.35f * plot.width);
  PlotRect in{plot.left + left_w, plot.top + 2, plot.width - left_w - (right_pad + 2), plot.height - 12.6f - 6};
  if (!drawable(in)) return in;
  const float bottom = in.top + in.height;
  const AxisScale& ps = primary.scale;
  // Every tick gets a gridline, but only every s-th tick gets a label.
  const size_t s = label_step(prim.widest + kLabelExtra, in.width / float(prim.ticks.size()));
  for (size_t i = 0; i < prim.ticks.size(); ++i) {
    const float x = in.left + value_fraction(prim.ticks[i], ps.min, ps.max) * in.width;
    if (gridlines) line(b, x, in.top, x, bottom, kGridColor);
    if (i % s == 0) label(b, prim.texts[i], x, bottom + 3, HorizAnchor::Center, VertAnchor::Top);
  }
  const float x0 = ps.usable() ? in.left + value_fraction(axis_value(ps), ps.min, ps.max) * in.width : in.left;
  line(b, x0, in.top, x0, bottom, kAxisLineColor);
  if (labels) {
    const size_t count = labels->size();
    // Categories run bottom-up, with band i centred (i + 0.5) bands above the bottom edge. Labels
    // are thinned so each has at least 12.6 of height.
    const float band = in.height / float(std::max<size_t>(count, 1));
    const size_t k = core::sat_cast<size_t>(std::ceil(12.6f / std::max(band, 0.001f)));
    const size_t cs = k == 0 ? 1 : std::min(k, std::max<size_t>(count, 1));
    for (size_t i = 0; i < count; i += cs) {
      const std::string t = fit_text(b, (*labels)[i], kLabelSize, left_w - 6);
      label(b, t, in.left - 4, bottom - (float(i) + 0.5f) * band, HorizAnchor::Right, VertAnchor::Middle);
    }
  }
  return in;
}

}  // namespace

// The secondary axis is used only by the vertical layout.
PlotRect plot_frame(SceneBuilder& b, PlotRect plot, const CategoryAxis& categories, const ValueAxis& primary,
                    const std::optional<ValueAxis>& secondary, bool horizontal_bars, bool gridlines) {
  if (horizontal_bars) return horizontal(b, plot, categories, primary, gridlines);
  return vertical(b, plot, categories, primary, secondary, gridlines);
}

// Texts stack downward from 4 below the top, right-aligned 4 in from the right edge. The first
// line that would pass the bottom ends the block, and later texts are dropped.
void trendline_label_block(SceneBuilder& b, PlotRect rect, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    const float y = rect.top + 4 + float(i) * kTrendLineHeight;
    if (y + kTrendLineHeight > rect.top + rect.height) break;
    const std::string t = fit_text(b, texts[i], kLabelSize, rect.width - 8);
    label(b, t, rect.left + rect.width - 4, y, HorizAnchor::Right, VertAnchor::Top);
  }
}

}  // namespace tabryn::chart
