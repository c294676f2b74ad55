// Writing extended chart parts: data through the shared "_xlchart.v1.{n}" names, one series element
// per series with its layout, colours by accent position, and the axes of the kinds that have them.
#include <iterator>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/chart_part.h"
#include "tabryn/xlsx/chartex_part.h"
#include "tabryn/xlsx/drawing_part.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::chartex {

namespace {

// parse_ref clamps the bounds of a parsed reference to kLastRow and kLastCol, so an open-ended
// range stops at these limits.
constexpr uint32_t kLastRow = 1048575;
constexpr uint32_t kLastCol = 16383;

// The text theme colour modified by lumMod and lumOff. It is shared by the value-axis gridlines
// and by the outline of the whole chart space.
constexpr std::string_view kGridColor =
    "<a:schemeClr val=\"tx1\"><a:lumMod val=\"25000\"/><a:lumOff val=\"75000\"/></a:schemeClr>";

// Gives the series layoutId for a chart kind. Any kind not listed falls back to clusteredColumn,
// the same value Histogram gets.
std::string_view layout_id(ChartKind kind) {
  switch (kind) {
    case ChartKind::Histogram: return "clusteredColumn";
    case ChartKind::Waterfall: return "waterfall";
    case ChartKind::Funnel: return "funnel";
    case ChartKind::Treemap: return "treemap";
    case ChartKind::Sunburst: return "sunburst";
    case ChartKind::BoxWhisker: return "boxWhisker";
    default: return "clusteredColumn";
  }
}

// Removes one leading '=' after trimming. Text without an '=' comes back untrimmed, so "  =A1"
// gives "A1" but " A1 " stays " A1 ".
std::string_view without_equals(std::string_view text) {
  const std::string_view t = core::trim_white_space(text);
  return t.starts_with('=') ? t.substr(1) : text;
}

// The values a reference covers, or an empty list.
std::vector<Value> values_of(const Workbook& wb, size_t sheet_index, std::string_view text) {
  // Text that chart::reference_values cannot resolve gives no values, and callers then write no
  // per-point entries.
  auto cells = chart::reference_values(wb, sheet_index, without_equals(text));
  if (!cells) return {};
  return std::move(cells->values);
}

// Cycles through the six theme accents by index. For example, n = 0 gives accent1 and n = 7 gives
// accent2.
void append_accent(std::string& out, size_t n) {
  fmt::format_to(std::back_inserter(out), "<a:schemeClr val=\"accent{}\"/>", n % 6 + 1);
}

// Writes one dataPt that overrides the fill of point idx with the accent for the given position.
void append_data_point(std::string& out, size_t idx, size_t accent) {
  fmt::format_to(std::back_inserter(out), "<cx:dataPt idx=\"{}\"><cx:spPr><a:solidFill>", idx);
  append_accent(out, accent);
  out += "</a:solidFill></cx:spPr></cx:dataPt>";
}

void append_text_value(std::string& out, std::string_view text) {
  out += "<cx:tx><cx:txData><cx:v>";
  xml::append_escaped_text(out, text);
  out += "</cx:v></cx:txData></cx:tx>";
}

void write_series_name(std::string& out, const Workbook& wb, size_t sheet_index, std::string_view name,
                       std::vector<std::string>& chart_data) {
  // A name that parses as a reference goes through write_data_ref. That call appends it to
  // chart_data after every data reference already numbered in the chartData block.
  if (parse_ref(wb, sheet_index, name)) {
    std::string cached;
    const auto values = values_of(wb, sheet_index, name);
    // The cached text is the first covered value. An error gives its error text and any other
    // value gives its text form; an empty range, or a value with no text form, leaves the cached
    // text empty.
    if (!values.empty()) {
      const Value& v = values.front();
      if (v.is_error()) {
        cached = std::string(cell_error_text(v.as_error()));
      } else if (auto t = v.to_text()) {
        cached = std::move(*t);
      }
    }
    out += "<cx:tx><cx:txData>";
    out += write_data_ref(chart_data, wb, sheet_index, name);
    out += "<cx:v>";
    xml::append_escaped_text(out, cached);
    out += "</cx:v></cx:txData></cx:tx>";
    return;
  }
  // A literal wrapped in one pair of double quotes is written as the trimmed text between the
  // quotes. Any other name is written exactly as given.
  std::string_view literal = name;
  const std::string_view trimmed = core::trim_white_space(name);
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
    literal = trimmed.substr(1, trimmed.size() - 2);
  }
  append_text_value(out, literal);
}

void write_series(std::string& out, const Workbook& wb, size_t sheet_index, const Chart& chart, size_t t,
                  std::vector<std::string>& chart_data) {
  const Series& s = chart.series[t];
  // The uniqueId packs the chart id as eight hex digits followed by the series index as four. For
  // example, chart.id 3 and t 1 give {00000000-0000-0000-0000-000000030001}.
  fmt::format_to(std::back_inserter(out),
                 "<cx:series layoutId=\"{}\" uniqueId=\"{{00000000-0000-0000-0000-{:08X}{:04X}}}\">",
                 layout_id(chart.kind), chart.id, t);
  if (s.name) write_series_name(out, wb, sheet_index, *s.name, chart_data);

  std::string color;
  // An explicit, non-automatic colour wins. Otherwise the series takes the accent for its own
  // index, so series 0 gets accent1.
  if (s.color && !s.color->is_auto()) {
    drawing::append_rgb_color(color, *s.color, wb.theme);
  } else {
    append_accent(color, t);
  }
  out += "<cx:spPr><a:solidFill>" + color + "</a:solidFill>";
  // Box-and-whisker series also get a thin outline in the same colour as their fill.
  if (chart.kind == ChartKind::BoxWhisker) out += "<a:ln w=\"9525\"><a:solidFill>" + color + "</a:solidFill></a:ln>";
  out += "</cx:spPr>";

  // Waterfall points with a negative number get the next accent, t + 1. With t = 0 the series is
  // accent1 and its negative bars are accent2; text, zero and positive values stay unmarked.
  if (chart.kind == ChartKind::Waterfall) {
    const auto values = values_of(wb, sheet_index, s.values);
    for (size_t i = 0; i < values.size() && i < kMaxDataPoints; ++i) {
      if (values[i].is_number() && values[i].as_number() < 0) append_data_point(out, i, t + 1);
    }
  } else if ((chart.kind == ChartKind::Treemap || chart.kind == ChartKind::Sunburst) && !s.color) {
    const auto values = values_of(wb, sheet_index, s.values);
    for (size_t i = 0; i < values.size() && i < kMaxDataPoints; ++i) append_data_point(out, i, i);
  }
  if (chart.data_labels) {
    out += "<cx:dataLabels><cx:visibility seriesName=\"0\" categoryName=\"0\" value=\"1\"/></cx:dataLabels>";
  }
  // dataId equals the cx:data id that write gives the same index t, which links this series to its
  // data block.
  fmt::format_to(std::back_inserter(out), "<cx:dataId val=\"{}\"/>", t);
  switch (chart.kind) {
    case ChartKind::Histogram: out += "<cx:layoutPr><cx:binning intervalClosed=\"r\"/></cx:layoutPr>"; break;
    case ChartKind::Treemap: out += "<cx:layoutPr><cx:parentLabelLayout val=\"overlapping\"/></cx:layoutPr>"; break;
    case ChartKind::BoxWhisker:
      out +=
          "<cx:layoutPr><cx:visibility meanLine=\"0\" meanMarker=\"1\" nonoutliers=\"0\" outliers=\"1\"/>"
          "<cx:statistics quartileMethod=\"exclusive\"/></cx:layoutPr>";
      break;
    default: break;
  }
  out += "</cx:series>";
}

void append_axis_title(std::string& out, const std::optional<std::string>& title) {
  if (!title || title->empty()) return;
  out += "<cx:title>";
  append_text_value(out, *title);
  out += "</cx:title>";
}

// Only histogram, waterfall, funnel and box-and-whisker charts get axes. Treemap, sunburst and
// every other kind return before any axis is written.
void write_axes(std::string& out, const Chart& chart) {
  std::string_view gap;
  switch (chart.kind) {
    case ChartKind::Histogram: gap = "0"; break;
    case ChartKind::Waterfall: gap = "0.5"; break;
    case ChartKind::Funnel: gap = "0.06"; break;
    case ChartKind::BoxWhisker: gap = "1"; break;
    default: return;
  }
  // Axis 0 is the category axis, with the gap width chosen above for the kind. Funnels stop after
  // this axis and have no value axis.
  out += "<cx:axis id=\"0\"><cx:catScaling gapWidth=\"";
  xml::append_escaped_attr(out, gap);
  out += "\"/>";
  append_axis_title(out, chart.x_title);
  out += "<cx:tickLabels/></cx:axis>";
  if (chart.kind == ChartKind::Funnel) return;
  out += "<cx:axis id=\"1\"><cx:valScaling/>";
  append_axis_title(out, chart.y_title);
  // Gridlines are written only on the value axis, and only when the chart asks for them.
  if (chart.gridlines) {
    out += "<cx:majorGridlines><cx:spPr><a:ln w=\"9525\"><a:solidFill>";
    out += kGridColor;
    out += "</a:solidFill></a:ln></cx:spPr></cx:majorGridlines>";
  }
  out += "<cx:tickLabels/></cx:axis>";
}

}  // namespace

// Returns a target only for text that parses as a single reference. A sheet span, a sheet name the
// workbook lacks, or any other expression gives nullopt; a reference without a sheet name stays on
// sheet_index.
std::optional<RefTarget> parse_ref(const Workbook& workbook, size_t sheet_index, std::string_view text) {
  auto expr = formula::parse(core::trim_white_space(without_equals(text)));
  if (!expr || !expr->is(ExprKind::Ref)) return std::nullopt;
  const Reference& r = expr->as_ref();
  if (r.sheet.is_span()) return std::nullopt;
  RefTarget target;
  target.sheet = sheet_index;
  if (r.sheet.is_single()) {
    const auto found = workbook.sheet_index(r.sheet.first());
    if (!found) return std::nullopt;
    target.sheet = *found;
  }
  target.rect = r.bounds();
  target.rect.end.row = std::min(target.rect.end.row, kLastRow);
  target.rect.end.col = std::min(target.rect.end.col, kLastCol);
  return target;
}

std::string write_data_ref(std::vector<std::string>& chart_data, const Workbook& workbook, size_t sheet_index,
                           std::string_view text) {
  const auto target = parse_ref(workbook, sheet_index, text);
  // dir="row" is set only for a one-row range of two or more columns. B2:E2 gets it; B2:B5, a
  // single cell, and text that is not a reference do not.
  const bool row = target && target->rect.rows() == 1 && target->rect.cols() >= 2;
  // Every call appends the text without its leading '=', even when the text is not a reference.
  // The entry's index becomes the n in _xlchart.v1.{n}, so the order of calls fixes the numbering.
  chart_data.emplace_back(without_equals(text));
  return fmt::format("<cx:f{}>_xlchart.v1.{}</cx:f>", row ? " dir=\"row\"" : "", chart_data.size() - 1);
}

std::string write(const Workbook& workbook, size_t sheet_index, const Chart& chart,
                  std::vector<std::string>& chart_data) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cx:chartSpace xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"><cx:chartData>";
  // Data references are numbered first, with each series adding its categories and then its
  // values. Two series with categories take indices 0 to 3 (cat0, val0, cat1, val1), and name
  // references written later start at 4.
  for (size_t t = 0; t < chart.series.size(); ++t) {
    const Series& s = chart.series[t];
    fmt::format_to(std::back_inserter(out), "<cx:data id=\"{}\">", t);
    // Histograms never write a category dimension, even when the series has categories.
    if (chart.kind != ChartKind::Histogram && s.categories) {
      out += "<cx:strDim type=\"cat\">";
      out += write_data_ref(chart_data, workbook, sheet_index, *s.categories);
      out += "</cx:strDim>";
    }
    // Treemap and sunburst values are written as sizes; every other kind writes them as plain
    // values.
    const bool sized = chart.kind == ChartKind::Treemap || chart.kind == ChartKind::Sunburst;
    out += sized ? "<cx:numDim type=\"size\">" : "<cx:numDim type=\"val\">";
    out += write_data_ref(chart_data, workbook, sheet_index, s.values);
    out += "</cx:numDim></cx:data>";
  }
  out += "</cx:chartData><cx:chart>";
  if (chart.title && !chart.title->empty()) {
    out += "<cx:title pos=\"t\" align=\"ctr\" overlay=\"0\">";
    append_text_value(out, *chart.title);
    out += "</cx:title>";
  }
  out += "<cx:plotArea><cx:plotAreaRegion>";
  // Series are written after chartData, so their name references take the next free chart_data
  // indices.
  for (size_t t = 0; t < chart.series.size(); ++t) write_series(out, workbook, sheet_index, chart, t, chart_data);
  out += "</cx:plotAreaRegion>";
  write_axes(out, chart);
  out += "</cx:plotArea>";
  switch (chart.legend) {
    case LegendPosition::None: break;
    case LegendPosition::Bottom: out += "<cx:legend pos=\"b\" align=\"ctr\" overlay=\"0\"/>"; break;
    case LegendPosition::Top: out += "<cx:legend pos=\"t\" align=\"ctr\" overlay=\"0\"/>"; break;
    case LegendPosition::Left: out += "<cx:legend pos=\"l\" align=\"ctr\" overlay=\"0\"/>"; break;
    case LegendPosition::Right: out += "<cx:legend pos=\"r\" align=\"ctr\" overlay=\"0\"/>"; break;
  }
  // The chart space gets a bg1 fill and a thin outline in kGridColor.
  out += "</cx:chart><cx:spPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:ln w=\"9525\"><a:solidFill>";
  out += kGridColor;
  out += "</a:solidFill></a:ln></cx:spPr></cx:chartSpace>";
  return out;
}

}  // namespace tabryn::chartex
