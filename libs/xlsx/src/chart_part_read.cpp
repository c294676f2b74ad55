// The chart part reader: the model's view of a DrawingML chart (kind, series references, colours,
// trendlines, titles, legend, a few flags). Everything else in the part is layout or decoration the
// model does not hold, and is passed over without a report.
#include "tabryn/xlsx/chart_part.h"

#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/drawing_fill_color.h"

namespace tabryn::chart {

namespace {

std::string_view trim(std::string_view s) { return core::trim_white_space(s); }

// Yields an empty view both for a missing element and for a missing `val` attribute, so callers
// compare against names without null checks.
std::string_view val(const XmlElement* e) { return e ? e->attr("val").value_or("") : std::string_view(); }

// Unlike `val`, this keeps "absent" apart from an empty value, which `read_trendline` needs to
// default a missing type to linear.
std::optional<std::string_view> opt_val(const XmlElement* e) {
  if (!e) return std::nullopt;
  return e->attr("val");
}

// A `val` flag that counts as on when missing or unreadable; a missing element is off.
bool flag_on_by_default(const XmlElement* e) { return e && e->attr_bool("val").value_or(true); }

// Only direct children are collected, in document order.
std::vector<const XmlElement*> children(const XmlElement& e, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : e.children) {
    if (c.name == name) out.push_back(&c);
  }
  return out;
}

bool line_marker_flag(const XmlElement& group) {
  const XmlElement* m = group.child("marker");
  // A missing marker element, or one without a value, means markers are shown; only a value other
  // than "true" or "1" turns them off.
  if (!m) return true;
  const auto v = m->attr("val");
  return !v || *v == "true" || *v == "1";
}

bool series_without_marker(const XmlElement& ser) {
  const XmlElement* m = ser.child("marker");
  return m && val(m->child("symbol")) == "none";
}

bool series_without_line(const XmlElement& ser) {
  const XmlElement* sp = ser.child("spPr");
  const XmlElement* ln = sp ? sp->child("ln") : nullptr;
  return ln && ln->child("noFill");
}

std::optional<ChartKind> plot_kind(const XmlElement& e) {
  const std::string_view grouping = val(e.child("grouping"));
  const bool stacked = grouping == "stacked";
  const bool percent = grouping == "percentStacked";
  const std::string_view n = e.name;
  if (n == "barChart" || n == "bar3DChart") {
    if (val(e.child("barDir")) == "bar") {
      // Grouping decides the variant. For example, barDir "bar" with grouping "percentStacked"
      // gives BarStacked100, and any other or missing grouping gives the clustered form.
      return stacked ? ChartKind::BarStacked : percent ? ChartKind::BarStacked100 : ChartKind::BarClustered;
    }
    return stacked ? ChartKind::ColumnStacked : percent ? ChartKind::ColumnStacked100 : ChartKind::ColumnClustered;
  }
  if (n == "lineChart" || n == "line3DChart") {
    if (stacked || percent) return ChartKind::LineStacked;
    const auto series = children(e, "ser");
    // A group with no series counts as marked. Otherwise one series whose marker symbol is not
    // "none" is enough for LineMarkers, provided the group's marker flag is on.
    bool some_marked = series.empty();
    for (const XmlElement* s : series) some_marked = some_marked || !series_without_marker(*s);
    return line_marker_flag(e) && some_marked ? ChartKind::LineMarkers : ChartKind::Line;
  }
  if (n == "pieChart" || n == "pie3DChart" || n == "ofPieChart") return ChartKind::Pie;
  if (n == "doughnutChart") return ChartKind::Doughnut;
  if (n == "areaChart" || n == "area3DChart") return stacked || percent ? ChartKind::AreaStacked : ChartKind::Area;
  if (n == "scatterChart") {
    // A style of "marker" is always plain Scatter. Any other style is ScatterLines unless every
    // series hides its line with a no-fill outline.
    if (val(e.child("scatterStyle")) == "marker") return ChartKind::Scatter;
    const auto series = children(e, "ser");
    if (series.empty()) return ChartKind::ScatterLines;
    for (const XmlElement* s : series) {
      if (!series_without_line(*s)) return ChartKind::ScatterLines;
    }
    return ChartKind::Scatter;
  }
  if (n == "bubbleChart") return ChartKind::Bubble;
  if (n == "radarChart") return ChartKind::Radar;
  if (n == "stockChart") return ChartKind::Stock;
  // Elements that are not plot groups (axes, layout, shape properties) give nothing, so `read`
  // skips them.
  return std::nullopt;
}

std::string formula_text(const XmlElement& f) {
  std::string_view t = trim(f.text);
  // Only one leading '=' is removed after trimming, so "=Sheet1!A1" becomes "Sheet1!A1".
  if (t.starts_with('=')) t.remove_prefix(1);
  return std::string(t);
}

std::optional<std::string> read_data_ref(const XmlElement& e) {
  // References win over literals, and the first reference kind whose formula child exists is used;
  // a reference without a formula falls through to the next kind.
  for (std::string_view ref : {"numRef", "strRef", "multiLvlStrRef"}) {
    const XmlElement* r = e.child(ref);
    if (const XmlElement* f = r ? r->child("f") : nullptr) return formula_text(*f);
  }
  for (std::string_view lit : {"numLit", "strLit"}) {
    const XmlElement* l = e.child(lit);
    if (!l) continue;
    // Literals become array text. Numbers give {1,2.5}, text gives {"a","b""c"} with quotes
    // doubled, and points are taken in document order with their idx ignored and points without a
    // value skipped.
    std::string out = "{";
    bool first = true;
    for (const XmlElement& pt : l->children) {
      if (pt.name != "pt") continue;
      const XmlElement* v = pt.child("v");
      if (!v) continue;
      if (!first) out += ',';
      first = false;
      if (lit == "numLit") {
        out += trim(v->text);
      } else {
        out += '"';
        for (char c : v->text) {
          out += c;
          if (c == '"') out += '"';
        }
        out += '"';
      }
    }
    return out + "}";
  }
  return std::nullopt;
}

std::optional<std::string> read_title_text(const XmlElement& title) {
  const XmlElement* tx = title.child("tx");
  if (!tx) return std::nullopt;
  if (const XmlElement* rich = tx->child("rich")) {
    std::string out;
    bool first = true;
    // Each paragraph becomes one line joined with '\n', and the text of its runs is concatenated;
    // fields and other non-run children are left out.
    for (const XmlElement& p : rich->children) {
      if (p.name != "p") continue;
      if (!first) out += '\n';
      first = false;
      for (const XmlElement& r : p.children) {
        if (r.name != "r") continue;
        if (const XmlElement* t = r.child("t")) out += t->text;
      }
    }
    // A rich title with no run text is treated as no title.
    if (out.empty()) return std::nullopt;
    return out;
  }
  if (const XmlElement* ref = tx->child("strRef")) {
    if (const XmlElement* cache = ref->child("strCache")) {
      // The first cached value is preferred. Without a cache the formula text is used, trimmed but
      // with any '=' kept.
      if (const XmlElement* pt = cache->child("pt")) {
        if (const XmlElement* v = pt->child("v")) return v->text;
      }
    }
    if (const XmlElement* f = ref->child("f")) return std::string(trim(f->text));
  }
  return std::nullopt;
}

// A number attribute trimmed and read; nothing unless finite.
std::optional<double> number_val(const XmlElement* e) {
  if (!e) return std::nullopt;
  return e->attr_f64("val");
}

// Unknown dash words give nothing, so the trendline keeps no dash.
std::optional<LineDash> dash_of(std::string_view word) {
  static constexpr std::pair<std::string_view, LineDash> kDashes[] = {
      {"solid", LineDash::Solid},         {"dot", LineDash::Dot},
      {"dash", LineDash::Dash},           {"lgDash", LineDash::LgDash},
      {"dashDot", LineDash::DashDot},     {"lgDashDot", LineDash::LgDashDot},
      {"lgDashDotDot", LineDash::LgDashDotDot}, {"sysDash", LineDash::SysDash},
      {"sysDot", LineDash::SysDot},       {"sysDashDot", LineDash::SysDashDot},
      {"sysDashDotDot", LineDash::SysDashDotDot},
  };
  for (const auto& [w, d] : kDashes) {
    if (w == word) return d;
  }
  return std::nullopt;
}

std::optional<Trendline> read_trendline(const XmlElement& e) {
  Trendline t;
  const auto type = opt_val(e.child("trendlineType"));
  // A missing type element means a linear trendline; an unknown type drops the whole trendline.
  if (!type || *type == "linear") {
    t.kind = TrendlineKind::Linear{};
  } else if (*type == "exp") {
    t.kind = TrendlineKind::Exponential{};
  } else if (*type == "log") {
    t.kind = TrendlineKind::Logarithmic{};
  } else if (*type == "power") {
    t.kind = TrendlineKind::Power{};
  } else if (*type == "poly") {
    const auto order = xml::parse_u32(val(e.child("order")));
    // Orders above 255 fall back to 2, and others are clamped to 2 to 6: 9 becomes 6, 1 becomes 2,
    // 300 becomes 2.
    t.kind = TrendlineKind::Polynomial{uint8_t(order && *order <= 255 ? std::clamp<uint32_t>(*order, 2, 6) : 2)};
  } else if (*type == "movingAvg") {
    const auto period = xml::parse_u32(val(e.child("period")));
    // The period is clamped to 2 to 255, so 1 becomes 2 and 1000 becomes 255; an unreadable period
    // becomes 2.
    t.kind = TrendlineKind::MovingAverage{period ? std::clamp<uint32_t>(*period, 2, 255) : 2};
  } else {
    return std::nullopt;
  }
  if (const XmlElement* name = e.child("name")) t.name = name->text;
  // A missing, unreadable, zero or negative forward or backward extension is stored as 0.
  auto positive = [](const XmlElement* x) {
    const auto v = number_val(x);
    return v && *v > 0 ? *v : 0.0;
  };
  t.forward = positive(e.child("forward"));
  t.backward = positive(e.child("backward"));
  t.intercept = number_val(e.child("intercept"));
  t.display_equation = flag_on_by_default(e.child("dispEq"));
  t.display_r_squared = flag_on_by_default(e.child("dispRSqr"));
  const XmlElement* sp = e.child("spPr");
  if (const XmlElement* ln = sp ? sp->child("ln") : nullptr) {
    if (const XmlElement* fill = ln->child("solidFill")) t.color = drawing::read_fill_color(*fill);
    if (const auto w = ln->attr_f64("w"); w && *w >= 0) {
      // Widths are EMU, 12700 to a point, so w="25400" becomes 2.0 points. A float overflow from a
      // huge width leaves the width unset.
      const float points = float(*w / 12700.0);
      if (std::isfinite(points)) t.width = points;
    }
    if (const XmlElement* d = ln->child("prstDash")) t.dash = dash_of(val(d));
  }
  return t;
}

// The fill wins over the outline colour, and both win over the marker fill. A solid fill whose
// colour cannot be read falls through to the next place, except in the marker, where that
// unreadable result is returned as is.
std::optional<Color> series_color(const XmlElement& ser) {
  if (const XmlElement* sp = ser.child("spPr")) {
    if (const XmlElement* fill = sp->child("solidFill")) {
      if (auto c = drawing::read_fill_color(*fill)) return c;
    }
    if (const XmlElement* ln = sp->child("ln")) {
      if (const XmlElement* fill = ln->child("solidFill")) {
        if (auto c = drawing::read_fill_color(*fill)) return c;
      }
    }
  }
  if (const XmlElement* m = ser.child("marker")) {
    if (const XmlElement* sp = m->child("spPr")) {
      if (const XmlElement* fill = sp->child("solidFill")) return drawing::read_fill_color(*fill);
    }
  }
  return std::nullopt;
}

Series read_series(const XmlElement& ser) {
  Series s;
  if (const XmlElement* tx = ser.child("tx")) {
    const XmlElement* ref = tx->child("strRef");
    // A name given by reference is kept as formula text; otherwise the literal value is used.
    if (const XmlElement* f = ref ? ref->child("f") : nullptr) {
      s.name = formula_text(*f);
    } else if (const XmlElement* v = tx->child("v")) {
      s.name = v->text;
    }
  }
  s.color = series_color(ser);
  // The first element is tried, then the second, which covers both category/value and
  // scatter-style x/y children. An empty second name means there is no fallback.
  auto data = [&](std::string_view first, std::string_view second) -> std::optional<std::string> {
    if (const XmlElement* e = ser.child(first)) {
      if (auto r = read_data_ref(*e)) return r;
    }
    if (const XmlElement* e = second.empty() ? nullptr : ser.child(second)) return read_data_ref(*e);
    return std::nullopt;
  };
  s.categories = data("cat", "xVal");
  // A series without values gets an empty string rather than nothing.
  s.values = data("val", "yVal").value_or("");
  s.bubble_sizes = data("bubbleSize", "");
  // A missing smooth element is off; present but without a readable value is on.
  s.smooth = flag_on_by_default(ser.child("smooth"));
  for (const XmlElement& c : ser.children) {
    if (c.name != "trendline") continue;
    if (auto t = read_trendline(c)) s.trendlines.push_back(std::move(*t));
  }
  return s;
}

// Axis ids are compared as raw text in document order, so the same ids in another order count as
// different axes.
std::vector<std::string_view> axis_ids(const XmlElement& group) {
  std::vector<std::string_view> out;
  for (const XmlElement& c : group.children) {
    if (c.name == "axId") out.push_back(val(&c));
  }
  return out;
}

bool shows_values(const XmlElement* labels) {
  return labels && flag_on_by_default(labels->child("showVal"));
}

// The first value axis at either of the two positions is returned, so scatter charts can tell
// their horizontal value axis from the vertical one.
const XmlElement* value_axis_at(const XmlElement& plot, std::string_view a, std::string_view b) {
  for (const XmlElement& c : plot.children) {
    if (c.name != "valAx") continue;
    const std::string_view pos = val(c.child("axPos"));
    if (pos == a || pos == b) return &c;
  }
  return nullptr;
}

std::optional<std::string> axis_title(const XmlElement* axis) {
  const XmlElement* t = axis ? axis->child("title") : nullptr;
  return t ? read_title_text(*t) : std::nullopt;
}

}  // namespace

std::optional<Chart> read(const XmlElement& root) {
  const XmlElement* chart_el = root.child("chart");
  const XmlElement* plot = chart_el ? chart_el->child("plotArea") : nullptr;
  if (!plot) return std::nullopt;
  std::vector<std::pair<const XmlElement*, ChartKind>> groups;
  for (const XmlElement& c : plot->children) {
    // Every recognised plot group is kept, in document order; the first one is the primary group.
    if (const auto k = plot_kind(c)) groups.emplace_back(&c, *k);
  }
  if (groups.empty()) return std::nullopt;

  Chart chart;
  // Two or more groups make a combination chart. The series of later groups then carry their own
  // kind.
  chart.kind = groups.size() == 1 ? groups.front().second : ChartKind::Combo;
  const auto primary_axes = axis_ids(*groups.front().first);
  for (size_t g = 0; g < groups.size(); ++g) {
    const XmlElement& group = *groups[g].first;
    // A later group is secondary when it points at axes other than the first group's; the first
    // group is never secondary.
    const bool secondary = g > 0 && axis_ids(group) != primary_axes;
    for (const XmlElement& c : group.children) {
      if (c.name != "ser") continue;
      Series s = read_series(c);
      // First-group series keep the defaults for `secondary` and `kind`.
      if (g > 0) {
        s.secondary = secondary;
        s.kind = groups[g].second;
      }
      chart.series.push_back(std::move(s));
    }
    // Labels found in any group or series turn data labels on. Once on, later groups are no longer
    // examined.
    if (!chart.data_labels) {
      chart.data_labels = shows_values(group.child("dLbls"));
      for (const XmlElement& c : group.children) {
        if (c.name == "ser" && shows_values(c.child("dLbls"))) chart.data_labels = true;
      }
    }
  }

  if (const XmlElement* t = chart_el->child("title")) chart.title = read_title_text(*t);
  const ChartKind first = groups.front().second;
  // Only the first group decides which axes supply the titles. Scatter and bubble charts have two
  // value axes told apart by position; other charts use the category (or date) axis and the first
  // value axis.
  if (first == ChartKind::Scatter || first == ChartKind::ScatterLines || first == ChartKind::Bubble) {
    chart.x_title = axis_title(value_axis_at(*plot, "b", "t"));
    chart.y_title = axis_title(value_axis_at(*plot, "l", "r"));
  } else {
    const XmlElement* x = plot->child("catAx");
    if (!x) x = plot->child("dateAx");
    chart.x_title = axis_title(x);
    chart.y_title = axis_title(plot->child("valAx"));
  }
  for (const XmlElement& c : plot->children) {
    if (c.name == "valAx" && c.child("majorGridlines")) chart.gridlines = true;
  }
  if (const XmlElement* legend = chart_el->child("legend")) {
    const std::string_view pos = val(legend->child("legendPos"));
    // Any position other than b, t or l, including a missing one, becomes Right. A chart without a
    // legend element keeps the model's default.
    chart.legend = pos == "b"   ? LegendPosition::Bottom
                   : pos == "t" ? LegendPosition::Top
                   : pos == "l" ? LegendPosition::Left
                                : LegendPosition::Right;
  }
  // A missing or unreadable style becomes 2.
  chart.style = xml::parse_u32(val(root.child("style"))).value_or(2);
  if (const XmlElement* pivot = root.child("pivotSource")) {
    if (const XmlElement* name = pivot->child("name")) {
      const std::string_view n = trim(name->text);
      // A pivot name that is empty after trimming is not kept.
      if (!n.empty()) chart.pivot = std::string(n);
    }
  }
  return chart;
}

}  // namespace tabryn::chart
