// Reading extended chart parts into the model's chart: kind by the series' layout, series data by
// the part's data elements, titles, legend, gridlines and data labels.
#include <array>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/chartex_data_read.h"
#include "tabryn/xlsx/chartex_part.h"
#include "tabryn/xlsx/drawing_fill_color.h"

namespace tabryn::chartex {

namespace {

// Every chart read here gets this style number, since the part's own style is not read into the
// model.
constexpr uint32_t kDefaultStyle = 2;
// Theme index of the first accent; series_color compares a series' fill with this index plus its
// position modulo 6.
constexpr uint8_t kFirstAccent = 4;

struct Layout {
  std::string_view id;
  ChartKind kind;
};
// Maps a series layoutId to the model's kind, so clusteredColumn reads as a histogram; the lookup
// is linear and returns the first match.
constexpr std::array<Layout, 6> kLayouts = {{
    {"clusteredColumn", ChartKind::Histogram},
    {"waterfall", ChartKind::Waterfall},
    {"funnel", ChartKind::Funnel},
    {"treemap", ChartKind::Treemap},
    {"sunburst", ChartKind::Sunburst},
    {"boxWhisker", ChartKind::BoxWhisker},
}};

std::optional<ChartKind> kind_of_layout(std::string_view id) {
  for (const Layout& l : kLayouts) {
    if (l.id == id) return l.kind;
  }
  return std::nullopt;
}

// Concatenates the t text of each r child of one paragraph, skipping any child that is not a run.
std::string run_text(const XmlElement& p) {
  std::string out;
  for (const XmlElement& r : p.children) {
    if (r.name != "r") continue;
    if (const XmlElement* t = r.child("t")) out += t->text;
  }
  return out;
}

// A null parent or a missing tx gives nullopt, so callers can pass the result of child("title")
// straight in.
std::optional<std::string> text_of(const XmlElement* parent) {
  const XmlElement* tx = parent ? parent->child("tx") : nullptr;
  return tx ? read_text(*tx) : std::nullopt;
}

// kept_before counts the series already kept, so paretoLine series do not shift it. For example,
// the third kept series (kept_before 2) whose fill is theme index 6 gets nullopt, and position 7
// wraps round to compare with index 5.
std::optional<Color> series_color(const XmlElement& series, size_t kept_before) {
  const XmlElement* sp_pr = series.child("spPr");
  const XmlElement* fill = sp_pr ? sp_pr->child("solidFill") : nullptr;
  if (!fill) return std::nullopt;
  auto color = drawing::read_fill_color(*fill);
  // The accent a series gets by its position is no colour of its own.
  if (color && *color == Color::from_theme(uint8_t(kFirstAccent + kept_before % 6), 0)) return std::nullopt;
  return color;
}

// With no legend element there is no legend. A missing pos, or one longer than a single character,
// falls back to the right, as does any letter other than b, t or l.
LegendPosition legend_of(const XmlElement& chart) {
  const XmlElement* legend = chart.child("legend");
  if (!legend) return LegendPosition::None;
  const auto pos = legend->attr("pos");
  if (!pos || pos->size() != 1) return LegendPosition::Right;
  switch ((*pos)[0]) {
    case 'b': return LegendPosition::Bottom;
    case 't': return LegendPosition::Top;
    case 'l': return LegendPosition::Left;
    default: return LegendPosition::Right;
  }
}

}  // namespace

// txData wins over rich text. A formula is trimmed and loses one leading '='; otherwise v is used
// verbatim; if txData has neither, rich text is not tried. Rich paragraphs are joined with '\n',
// so paragraphs "A" and "B" give "A\nB".
std::optional<std::string> read_text(const XmlElement& element) {
  if (const XmlElement* data = element.child("txData")) {
    if (const XmlElement* f = data->child("f")) {
      std::string_view t = core::trim_white_space(f->text);
      if (t.starts_with('=')) t.remove_prefix(1);
      return std::string(t);
    }
    if (const XmlElement* v = data->child("v")) return v->text;
    return std::nullopt;
  }
  const XmlElement* rich = element.child("rich");
  if (!rich) return std::nullopt;
  std::string out;
  bool first = true;
  for (const XmlElement& p : rich->children) {
    if (p.name != "p") continue;
    if (!first) out += '\n';
    out += run_text(p);
    first = false;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Gives nullopt when chart, plotArea or plotAreaRegion is absent, when any series lacks a layoutId
// or has one outside kLayouts, or when no series is kept.
std::optional<Chart> read(const XmlElement& root) {
  const XmlElement* chart_el = root.child("chart");
  const XmlElement* plot_area = chart_el ? chart_el->child("plotArea") : nullptr;
  const XmlElement* region = plot_area ? plot_area->child("plotAreaRegion") : nullptr;
  if (!region) return std::nullopt;

  std::vector<DataRecord> data;
  if (const XmlElement* chart_data = root.child("chartData")) {
    for (const XmlElement& d : chart_data->children) {
      if (d.name == "data") data.push_back(read_data(d));
    }
  }

  Chart chart;
  chart.style = kDefaultStyle;
  bool kind_set = false;
  for (const XmlElement& s : region->children) {
    if (s.name != "series") continue;
    const auto layout = s.attr("layoutId");
    if (!layout) return std::nullopt;
    // Pareto lines add no series, set no kind and do not count towards the accent position.
    if (*layout == "paretoLine") continue;
    const auto kind = kind_of_layout(*layout);
    if (!kind) return std::nullopt;
    // The first kept series decides the kind; later series with a different layout still add their
    // data but do not change it.
    if (!kind_set) {
      chart.kind = *kind;
      kind_set = true;
    }
    Series series;
    // The first record whose id equals dataId supplies the data, and missing values become an
    // empty string; with no match, the series keeps its defaults.
    if (const XmlElement* id = s.child("dataId")) {
      const std::string_view val = id->attr("val").value_or("");
      for (const DataRecord& d : data) {
        if (id->attr("val") && d.id == val) {
          series.categories = d.categories;
          series.values = d.values.value_or("");
          break;
        }
      }
    }
    series.name = text_of(&s);
    if (const XmlElement* labels = s.child("dataLabels")) {
      const XmlElement* vis = labels->child("visibility");
      // One series with visible labels is enough to turn labels on for the whole chart.
      if (vis && vis->attr_bool("value").value_or(false)) chart.data_labels = true;
    }
    series.color = series_color(s, chart.series.size());
    chart.series.push_back(std::move(series));
  }
  if (chart.series.empty()) return std::nullopt;

  // chart_el cannot be null here, because a region was found beneath it.
  if (const XmlElement* title = chart_el->child("title")) chart.title = text_of(title);
  chart.legend = legend_of(*chart_el);
  // Any axis with major gridlines turns them on. Only the first axis with id "0" gives the x
  // title, and only the first with id "1" gives the y title.
  bool x_seen = false;
  bool y_seen = false;
  for (const XmlElement& axis : plot_area->children) {
    if (axis.name != "axis") continue;
    if (axis.child("majorGridlines")) chart.gridlines = true;
    const auto id = axis.attr("id");
    if (id == "0" && !x_seen) {
      chart.x_title = text_of(axis.child("title"));
      x_seen = true;
    } else if (id == "1" && !y_seen) {
      chart.y_title = text_of(axis.child("title"));
      y_seen = true;
    }
  }
  return chart;
}

}  // namespace tabryn::chartex
