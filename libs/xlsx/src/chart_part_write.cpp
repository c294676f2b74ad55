// The chart part writer. The part carries no layout: plot area, axes, legend and title are left to
// the reading application's automatic layout. Every reference that resolves is written with a cache
// of the values the workbook holds now, so that a reader that does not recalculate shows the same
// data; the cache is cut to the sheet's used range and capped, so whole-column references cost no
// more than the cells in use.
#include "tabryn/xlsx/chart_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::chart {

namespace {

// Each kind maps to one `<c:...Chart>` element written by `plot_group`.
enum class GroupKind : uint8_t { Bar, Line, Pie, Doughnut, Area, Scatter, Bubble, Radar, Stock };

// One plot group as written. `flag` means horizontal bars (Bar), stacked (Line, Area) or lines
// between the points (Scatter).
struct PlotGroup {
  GroupKind kind = GroupKind::Bar;
  bool flag = false;
  bool markers = false;
  // The bar grouping text, written as is; it is empty for groups that do not use it.
  std::string_view grouping = "clustered";
};

struct AxisSpec {
  std::optional<std::string> title;
  // The `axPos` value written for the axis.
  std::string_view position;
  // Ids link a plot group's axis ids to its axes. `cross_id` must name the partner axis of the
  // same pair.
  uint32_t id = 0;
  uint32_t cross_id = 0;
  bool category = false;
  bool deleted = false;
  bool gridlines = false;
  // Makes the axis cross its partner at the maximum, so a secondary value axis sits on the right.
  bool crosses_max = false;
};

struct SeriesRef {
  // The series' index in the chart, written as both idx and order so that it keeps its place when
  // series are regrouped.
  size_t position;
  const Series* series;
};

// The sheet and rectangle a reference's cache covers.
struct CacheSource {
  const Sheet* sheet = nullptr;
  RangeRef rect;
  // For example, a rectangle B2:D5 covers 4 rows by 3 columns, so `count` is 12.
  uint64_t count() const { return rect.rows() * rect.cols(); }
};

// Used ranges by sheet, so that several references into one sheet measure it once.
using UsedRanges = std::vector<std::pair<const Sheet*, std::optional<RangeRef>>>;

std::optional<CacheSource> cache_source(const Workbook& wb, size_t sheet_index, std::string_view text,
                                        UsedRanges& used_ranges);

// Calls `f(cell number, value)` for every cell of the source, row by row.
template <class F>
void for_each_cached(const CacheSource& src, F&& f) {
  const Sheet& sheet = *src.sheet;
  // Cell numbers run row by row. In B2:D3 the width is 3, so C3 is 3 + (3 - 2) = 4.
  const uint32_t width = src.rect.end.col - src.rect.start.col + 1;
  uint64_t base = 0;
  for (uint32_t r = src.rect.start.row; r <= src.rect.end.row; ++r, base += width) {
    if (sheet.spill_values.empty()) {
      // Without spilled values only stored cells have a value: walk the row's slots.
      for (const CellSlot& slot : sheet.cells.row_range(r, src.rect.start.col, src.rect.end.col)) {
        f(base + (slot.col - src.rect.start.col), slot.value);
      }
    } else {
      // Spilled values are not stored in the slots, so every cell is asked for its value, and
      // cells without a value are left for the callback to skip.
      for (uint32_t c = src.rect.start.col; c <= src.rect.end.col; ++c) {
        f(base + (c - src.rect.start.col), sheet.cell_value(r, c));
      }
    }
  }
}

void append_uint(std::string& out, uint64_t n) {
  char buf[24];
  // A uint64_t has at most 20 digits, so the 24-byte buffer always suffices.
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

struct Writer {
  const Workbook& wb;
  size_t sheet_index;
  std::string& out;
  UsedRanges used_ranges;

  void text(std::string_view t) { xml::append_escaped_text(out, t); }
  void number(double x) { xml::append_number(out, x); }
  void uint(uint64_t n) { append_uint(out, n); }

  void color(const Color& c) {
    const auto rgb = c.resolve(wb.theme);
    // A colour that does not resolve against the workbook theme writes nothing.
    if (!rgb) return;
    fmt::format_to(std::back_inserter(out), "<a:srgbClr val=\"{:02X}{:02X}{:02X}\"/>", rgb->r, rgb->g, rgb->b);
  }

  void title(std::string_view t) {
    out += "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/>";
    size_t start = 0;
    // Each '\n' starts a new paragraph with one run. An empty title still writes one empty
    // paragraph.
    for (;;) {
      const size_t lf = t.find('\n', start);
      out += "<a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:t>";
      text(t.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
      out += "</a:t></a:r></a:p>";
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
    out += "</c:rich></c:tx><c:overlay val=\"0\"/></c:title>";
  }

  void num_data(std::string_view el, std::string_view ref_text);
  void str_data(std::string_view el, std::string_view ref_text);
  void trendline(const Trendline& t);
  void series(const Series& s, size_t position, const PlotGroup& g);
  void plot_group(const PlotGroup& g, std::span<const SeriesRef> pairs, bool data_labels, uint32_t first_axis,
                  uint32_t second_axis);
  void axis(const AxisSpec& a);
};

std::string_view trim(std::string_view s) { return core::trim_white_space(s); }

// The one reference that a text consists of, or nothing.
std::optional<Reference> single_reference(std::string_view text) {
  // Only a text that parses to a lone reference counts. Anything else, such as "Sheet1!A1+1", and
  // any reference spanning several sheets, gives nothing.
  auto expr = formula::parse(trim(text));
  if (!expr || !expr->is(ExprKind::Ref)) return std::nullopt;
  const Reference& r = expr->as_ref();
  if (r.sheet.is_span()) return std::nullopt;
  return r;
}

// Literal array items: the text between the outer braces, split at "," and ";".
std::string_view literal_body(std::string_view t) {
  while (!t.empty() && t.front() == '{') t.remove_prefix(1);
  while (!t.empty() && t.back() == '}') t.remove_suffix(1);
  return t;
}

std::vector<std::string_view> split_plain(std::string_view body) {
  std::vector<std::string_view> items;
  size_t start = 0;
  // Running `i` up to `size()` closes the last item. "1,2;3" gives three items, and an empty body
  // gives one empty item.
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || body[i] == ',' || body[i] == ';') {
      items.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  return items;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text items of a literal array: separators inside double quotes do not split, "" inside quotes is
// one quote, blanks around a quoted part are dropped, unquoted items are trimmed.
std::vector<std::string> split_quoted(std::string_view body) {
  std::vector<std::string> items;
  std::string cur;
  bool quoted = false, in_quotes = false, after_close = false;
  auto finish = [&] {
    // Quoted items keep their inner blanks; unquoted ones are trimmed.
    items.push_back(quoted ? cur : std::string(trim(cur)));
    cur.clear();
    quoted = in_quotes = after_close = false;
  };
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_quotes) {
      if (c != '"') {
        cur += c;
      } else if (i + 1 < body.size() && body[i + 1] == '"') {
        cur += '"';
        ++i;
      } else {
        in_quotes = false;
        after_close = true;
      }
    } else if (c == ',' || c == ';') {
      finish();
    } else if (c == '"' && !quoted && trim(cur).empty()) {
      cur.clear();
      quoted = in_quotes = true;
    } else if (!(after_close && is_blank(c))) {
      cur += c;
    }
  }
  finish();
  return items;
}

std::string_view value_text_of_error(CellError e) { return cell_error_text(e); }

void Writer::num_data(std::string_view el, std::string_view ref_text) {
  const std::string_view t = trim(ref_text);
  fmt::format_to(std::back_inserter(out), "<c:{}>", el);
  if (t.empty()) {
    out += "<c:numLit><c:ptCount val=\"0\"/></c:numLit>";
  } else if (t.front() == '{') {
    const auto items = split_plain(literal_body(t));
    out += "<c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"";
    uint(items.size());
    out += "\"/>";
    for (size_t i = 0; i < items.size(); ++i) {
      const auto x = xml::parse_f64(items[i]);
      if (!x) continue;
      out += "<c:pt idx=\"";
      uint(i);
      out += "\"><c:v>";
      number(*x);
      out += "</c:v></c:pt>";
    }
    out += "</c:numLit>";
  } else {
    out += "<c:numRef><c:f>";
    text(xlsx::formula_to_file(t));
    out += "</c:f>";
    // A reference with no usable cache source, such as another workbook, an unknown sheet or too
    // many cells, keeps its formula and is written without a cache.
    if (const auto src = cache_source(wb, sheet_index, t, used_ranges)) {
      out += "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"";
      // ptCount is the whole clipped rectangle. Only number cells get a point, so cells holding
      // text or nothing become gaps at their cell numbers.
      uint(src->count());
      out += "\"/>";
      out.reserve(out.size() + size_t(src->count()) * 40);
      for_each_cached(*src, [&](uint64_t i, const Value& v) {
        if (!v.is_number()) return;
        out += "<c:pt idx=\"";
        uint(i);
        out += "\"><c:v>";
        number(v.as_number());
        out += "</c:v></c:pt>";
      });
      out += "</c:numCache>";
    }
    out += "</c:numRef>";
  }
  fmt::format_to(std::back_inserter(out), "</c:{}>", el);
}

void Writer::str_data(std::string_view el, std::string_view ref_text) {
  const std::string_view t = trim(ref_text);
  fmt::format_to(std::back_inserter(out), "<c:{}>", el);
  // An empty text does not count as a literal and is written as a reference with an empty formula.
  if (!t.empty() && t.front() == '{') {
    const auto items = split_quoted(literal_body(t));
    out += "<c:strLit><c:ptCount val=\"";
    uint(items.size());
    out += "\"/>";
    for (size_t i = 0; i < items.size(); ++i) {
      out += "<c:pt idx=\"";
      uint(i);
      out += "\"><c:v>";
      text(items[i]);
      out += "</c:v></c:pt>";
    }
    out += "</c:strLit>";
  } else {
    out += "<c:strRef><c:f>";
    text(xlsx::formula_to_file(t));
    out += "</c:f>";
    if (const auto src = cache_source(wb, sheet_index, t, used_ranges)) {
      out += "<c:strCache><c:ptCount val=\"";
      uint(src->count());
      out += "\"/>";
      out.reserve(out.size() + size_t(src->count()) * 40);
      for_each_cached(*src, [&](uint64_t i, const Value& v) {
        // Non-empty values all get a point. Errors are written as their error text, and other
        // non-text values as `to_text` renders them; a value `to_text` cannot render gets an empty
        // point.
        if (v.is_empty()) return;
        out += "<c:pt idx=\"";
        uint(i);
        out += "\"><c:v>";
        if (v.is_error()) {
          text(value_text_of_error(v.as_error()));
        } else if (v.is_text()) {
          text(v.as_text());
        } else if (auto s = v.to_text()) {
          text(*s);
        }
        out += "</c:v></c:pt>";
      });
      out += "</c:strCache>";
    }
    out += "</c:strRef>";
  }
  fmt::format_to(std::back_inserter(out), "</c:{}>", el);
}

std::string_view dash_word(LineDash d) {
  switch (d) {
    case LineDash::Solid: return "solid";
    case LineDash::Dot: return "dot";
    case LineDash::Dash: return "dash";
    case LineDash::LgDash: return "lgDash";
    case LineDash::DashDot: return "dashDot";
    case LineDash::LgDashDot: return "lgDashDot";
    case LineDash::LgDashDotDot: return "lgDashDotDot";
    case LineDash::SysDash: return "sysDash";
    case LineDash::SysDot: return "sysDot";
    case LineDash::SysDashDot: return "sysDashDot";
    case LineDash::SysDashDotDot: return "sysDashDotDot";
  }
  return "solid";
}

bool has_color(const std::optional<Color>& c) { return c && !c->is_auto(); }

void Writer::trendline(const Trendline& t) {
  out += "<c:trendline>";
  if (t.name) {
    out += "<c:name>";
    text(*t.name);
    out += "</c:name>";
  }
  // Shape properties are written only when a width, a non-automatic colour or a dash is set; the
  // line cap is round whenever they are.
  if (t.width || has_color(t.color) || t.dash) {
    out += "<c:spPr><a:ln";
    if (t.width && std::isfinite(*t.width)) {
      // Points become EMU, rounded and clamped to the range the cast can take: 2.0 points gives
      // 25400.
      const double emu = std::clamp(std::round(double(*t.width) * 12700.0), 0.0, 20116800.0);
      out += " w=\"";
      uint(uint64_t(emu));
      out += '"';
    }
    out += " cap=\"rnd\">";
    if (has_color(t.color)) {
      out += "<a:solidFill>";
      color(*t.color);
      out += "</a:solidFill>";
    }
    if (t.dash) fmt::format_to(std::back_inserter(out), "<a:prstDash val=\"{}\"/>", dash_word(*t.dash));
    out += "</a:ln></c:spPr>";
  }
  std::string_view type = "linear";
  std::string extra;
  // The type tests run in order. A linear kind matches none of them and keeps the default
  // "linear"; polynomial and moving-average kinds also add their parameter element.
  if (t.kind.get_if<TrendlineKind::Exponential>()) type = "exp";
  if (t.kind.get_if<TrendlineKind::Logarithmic>()) type = "log";
  if (t.kind.get_if<TrendlineKind::Power>()) type = "power";
  if (const auto* p = t.kind.get_if<TrendlineKind::Polynomial>()) {
    type = "poly";
    extra = fmt::format("<c:order val=\"{}\"/>", std::clamp<unsigned>(p->order, 2, 6));
  }
  if (const auto* m = t.kind.get_if<TrendlineKind::MovingAverage>()) {
    type = "movingAvg";
    extra = fmt::format("<c:period val=\"{}\"/>", std::clamp<uint32_t>(m->period, 2, 255));
  }
  fmt::format_to(std::back_inserter(out), "<c:trendlineType val=\"{}\"/>", type);
  out += extra;
  // Forward and backward extensions are written only when finite and above zero, which matches how
  // the reader stores missing ones as 0.
  auto positive = [&](std::string_view el, double x) {
    if (!std::isfinite(x) || x <= 0) return;
    fmt::format_to(std::back_inserter(out), "<c:{} val=\"", el);
    number(x);
    out += "\"/>";
  };
  positive("forward", t.forward);
  positive("backward", t.backward);
  if (t.intercept && std::isfinite(*t.intercept)) {
    out += "<c:intercept val=\"";
    number(*t.intercept);
    out += "\"/>";
  }
  // Both flags are always written, as 0 or 1. The label with a General number format is added only
  // when one of them is shown.
  fmt::format_to(std::back_inserter(out), "<c:dispRSqr val=\"{}\"/><c:dispEq val=\"{}\"/>", int(t.display_r_squared),
                 int(t.display_equation));
  if (t.display_r_squared || t.display_equation) {
    out += "<c:trendlineLbl><c:numFmt formatCode=\"General\" sourceLinked=\"0\"/></c:trendlineLbl>";
  }
  out += "</c:trendline>";
}

void Writer::series(const Series& s, size_t position, const PlotGroup& g) {
  fmt::format_to(std::back_inserter(out), "<c:ser><c:idx val=\"{}\"/><c:order val=\"{}\"/>", position, position);
  if (s.name) {
    // A name that is one reference is written through `str_data`, with a cache. Any other name is
    // literal text: "\"Sales\"" becomes Sales, while an unquoted name is written as given,
    // untrimmed.
    if (single_reference(*s.name)) {
      str_data("tx", *s.name);
    } else {
      const std::string_view t = trim(*s.name);
      const bool quoted = t.size() >= 2 && t.front() == '"' && t.back() == '"';
      out += "<c:tx><c:v>";
      text(quoted ? t.substr(1, t.size() - 2) : std::string_view(*s.name));
      out += "</c:v></c:tx>";
    }
  }
  const bool colored = has_color(s.color);
  // `solid` fills the shape, for bars, areas and slices; `line` colours a 28575-EMU outline, for
  // line and radar series. Both write nothing when the series has no explicit colour.
  auto solid = [&] {
    if (!colored) return;
    out += "<c:spPr><a:solidFill>";
    color(*s.color);
    out += "</a:solidFill></c:spPr>";
  };
  auto line = [&] {
    if (!colored) return;
    out += "<c:spPr><a:ln w=\"28575\" cap=\"rnd\"><a:solidFill>";
    color(*s.color);
    out += "</a:solidFill><a:round/></a:ln></c:spPr>";
  };
  constexpr std::string_view kNoMarker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  constexpr std::string_view kNoLine = "<c:spPr><a:ln w=\"19050\"><a:noFill/></a:ln></c:spPr>";
  switch (g.kind) {
    case GroupKind::Bar:
    case GroupKind::Bubble:
      solid();
      out += "<c:invertIfNegative val=\"0\"/>";
      break;
    case GroupKind::Line:
      line();
      if (!g.markers) out += kNoMarker;
      break;
    case GroupKind::Pie:
    case GroupKind::Doughnut:
    case GroupKind::Area: solid(); break;
    case GroupKind::Radar: line(); break;
    // Scatter with lines gets a coloured line and no markers. Scatter without lines gets a hidden
    // outline and, when coloured, a size-5 circle marker in the series colour.
    case GroupKind::Scatter:
      if (g.flag) {
        line();
        out += kNoMarker;
      } else {
        out += kNoLine;
        if (colored) {
          out += "<c:marker><c:symbol val=\"circle\"/><c:size val=\"5\"/><c:spPr><a:solidFill>";
          color(*s.color);
          out += "</a:solidFill></c:spPr></c:marker>";
        }
      }
      break;
    case GroupKind::Stock:
      if (colored) {
        solid();
      } else {
        out += kNoLine;
      }
      out += kNoMarker;
      break;
  }
  // Trendlines are left out for pie, doughnut and radar groups.
  if (g.kind != GroupKind::Pie && g.kind != GroupKind::Doughnut && g.kind != GroupKind::Radar) {
    for (const Trendline& t : s.trendlines) trendline(t);
  }
  switch (g.kind) {
    case GroupKind::Scatter:
      // Scatter and bubble series use numeric x values, so categories are written as numbers here.
      // Bubble sizes fall back to the y values when none are given.
      if (s.categories) num_data("xVal", *s.categories);
      num_data("yVal", s.values);
      fmt::format_to(std::back_inserter(out), "<c:smooth val=\"{}\"/>", int(s.smooth));
      break;
    case GroupKind::Bubble:
      if (s.categories) num_data("xVal", *s.categories);
      num_data("yVal", s.values);
      num_data("bubbleSize", s.bubble_sizes ? *s.bubble_sizes : s.values);
      out += "<c:bubble3D val=\"0\"/>";
      break;
    default:
      if (s.categories) str_data("cat", *s.categories);
      num_data("val", s.values);
      if (g.kind == GroupKind::Line) fmt::format_to(std::back_inserter(out), "<c:smooth val=\"{}\"/>", int(s.smooth));
      break;
  }
  out += "</c:ser>";
}

void Writer::plot_group(const PlotGroup& g, std::span<const SeriesRef> pairs, bool data_labels, uint32_t first_axis,
                        uint32_t second_axis) {
  // The label block is built once and shared by every group kind. showVal is the only option that
  // can be on.
  const std::string labels = fmt::format(
      "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"{}\"/><c:showCatName val=\"0\"/><c:showSerName "
      "val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbls>",
      int(data_labels));
  const std::string axes = fmt::format("<c:axId val=\"{}\"/><c:axId val=\"{}\"/>", first_axis, second_axis);
  auto all_series = [&] {
    for (const SeriesRef& p : pairs) series(*p.series, p.position, g);
  };
  // Line and area groups use `flag` for stacking: true gives "stacked", otherwise "standard".
  const std::string_view standard = g.flag ? "stacked" : "standard";
  switch (g.kind) {
    case GroupKind::Bar:
      fmt::format_to(std::back_inserter(out),
                     "<c:barChart><c:barDir val=\"{}\"/><c:grouping val=\"{}\"/><c:varyColors val=\"0\"/>",
                     g.flag ? "bar" : "col", g.grouping);
      all_series();
      out += labels;
      out += "<c:gapWidth val=\"150\"/>";
      // Stacked and percent-stacked bars overlap fully so their segments sit on one column.
      if (g.grouping != "clustered") out += "<c:overlap val=\"100\"/>";
      out += axes;
      out += "</c:barChart>";
      break;
    case GroupKind::Line:
      fmt::format_to(std::back_inserter(out), "<c:lineChart><c:grouping val=\"{}\"/><c:varyColors val=\"0\"/>",
                     standard);
      all_series();
      out += labels;
      out += "<c:marker val=\"1\"/>";
      out += axes;
      out += "</c:lineChart>";
      break;
    // Pie and doughnut groups write no axis ids, and `write` adds no axes for those chart kinds.
    case GroupKind::Pie:
      out += "<c:pieChart><c:varyColors val=\"1\"/>";
      all_series();
      out += labels;
      out += "<c:firstSliceAng val=\"0\"/></c:pieChart>";
      break;
    case GroupKind::Doughnut:
      out += "<c:doughnutChart><c:varyColors val=\"1\"/>";
      all_series();
      out += labels;
      out += "<c:firstSliceAng val=\"0\"/><c:holeSize val=\"50\"/></c:doughnutChart>";
      break;
    case GroupKind::Area:
      fmt::format_to(std::back_inserter(out), "<c:areaChart><c:grouping val=\"{}\"/><c:varyColors val=\"0\"/>",
                     standard);
      all_series();
      out += labels;
      out += axes;
      out += "</c:areaChart>";
      break;
    case GroupKind::Scatter:
      out += "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:varyColors val=\"0\"/>";
      all_series();
      out += labels;
      out += axes;
      out += "</c:scatterChart>";
      break;
    case GroupKind::Bubble:
      out += "<c:bubbleChart><c:varyColors val=\"0\"/>";
      all_series();
      out += labels;
      out += "<c:bubbleScale val=\"100\"/><c:showNegBubbles val=\"0\"/>";
      out += axes;
      out += "</c:bubbleChart>";
      break;
    case GroupKind::Radar:
      out += "<c:radarChart><c:radarStyle val=\"marker\"/><c:varyColors val=\"0\"/>";
      all_series();
      out += labels;
      out += axes;
      out += "</c:radarChart>";
      break;
    case GroupKind::Stock:
      out += "<c:stockChart>";
      all_series();
      out += labels;
      out += "<c:hiLowLines/>";
      out += axes;
      out += "</c:stockChart>";
      break;
  }
}

void Writer::axis(const AxisSpec& a) {
  const std::string_view el = a.category ? "catAx" : "valAx";
  fmt::format_to(std::back_inserter(out),
                 "<c:{}><c:axId val=\"{}\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete "
                 "val=\"{}\"/><c:axPos val=\"{}\"/>",
                 el, a.id, int(a.deleted), a.position);
  // Gridlines and title come before the number format and crossing settings, matching the order
  // the element's children are written in.
  if (a.gridlines) out += "<c:majorGridlines/>";
  if (a.title) title(*a.title);
  fmt::format_to(std::back_inserter(out),
                 "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"out\"/><c:minorTickMark "
                 "val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"{}\"/><c:crosses val=\"{}\"/>",
                 a.cross_id, a.crosses_max ? "max" : "autoZero");
  // Category axes add label alignment settings; value axes add only the crossing mode.
  if (a.category) {
    out += "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/></c:catAx>";
  } else {
    out += "<c:crossBetween val=\"between\"/></c:valAx>";
  }
}

// The group of a single-group chart; `series_count` decides how a stock chart is drawn.
PlotGroup group_of(ChartKind kind, size_t series_count) {
  switch (kind) {
    case ChartKind::ColumnClustered: return {GroupKind::Bar, false, false, "clustered"};
    case ChartKind::ColumnStacked: return {GroupKind::Bar, false, false, "stacked"};
    case ChartKind::ColumnStacked100: return {GroupKind::Bar, false, false, "percentStacked"};
    case ChartKind::BarClustered: return {GroupKind::Bar, true, false, "clustered"};
    case ChartKind::BarStacked: return {GroupKind::Bar, true, false, "stacked"};
    case ChartKind::BarStacked100: return {GroupKind::Bar, true, false, "percentStacked"};
    case ChartKind::Line: return {GroupKind::Line, false, false, ""};
    case ChartKind::LineMarkers: return {GroupKind::Line, false, true, ""};
    case ChartKind::LineStacked: return {GroupKind::Line, true, false, ""};
    case ChartKind::Pie: return {GroupKind::Pie, false, false, ""};
    case ChartKind::Doughnut: return {GroupKind::Doughnut, false, false, ""};
    case ChartKind::Area: return {GroupKind::Area, false, false, ""};
    case ChartKind::AreaStacked: return {GroupKind::Area, true, false, ""};
    case ChartKind::Scatter: return {GroupKind::Scatter, false, false, ""};
    case ChartKind::ScatterLines: return {GroupKind::Scatter, true, false, ""};
    case ChartKind::Bubble: return {GroupKind::Bubble, false, false, ""};
    case ChartKind::Radar: return {GroupKind::Radar, false, false, ""};
    case ChartKind::Stock:
      // The high-low-close form needs three or four series; any other count is drawn as lines.
      if (series_count == 3 || series_count == 4) return {GroupKind::Stock, false, false, ""};
      return {GroupKind::Line, false, false, ""};
    // Kinds with no classic plot group are written as clustered columns.
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker:
    case ChartKind::Combo: return {GroupKind::Bar, false, false, "clustered"};
  }
  return {GroupKind::Bar, false, false, "clustered"};
}

// The group of the secondary series of a combination chart, from the kind of its first series.
PlotGroup secondary_group_of(std::optional<ChartKind> kind) {
  constexpr PlotGroup kLine{GroupKind::Line, false, false, ""};
  if (!kind) return kLine;
  switch (*kind) {
    case ChartKind::ColumnStacked: return {GroupKind::Bar, false, false, "stacked"};
    case ChartKind::ColumnStacked100: return {GroupKind::Bar, false, false, "percentStacked"};
    case ChartKind::BarClustered: return {GroupKind::Bar, true, false, "clustered"};
    case ChartKind::BarStacked: return {GroupKind::Bar, true, false, "stacked"};
    case ChartKind::BarStacked100: return {GroupKind::Bar, true, false, "percentStacked"};
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble:
    case ChartKind::Radar:
    case ChartKind::Stock: return kLine;
    // A clustered column kind has no case of its own above, so it shares the clustered bar group
    // with the kinds that have no classic plot group.
    case ChartKind::ColumnClustered:
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker:
    case ChartKind::Combo: return {GroupKind::Bar, false, false, "clustered"};
  }
  return kLine;
}

// Decides, for combination charts, which primary series go to the line group rather than the bar
// group.
bool is_line_kind(ChartKind k) {
  switch (k) {
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Radar: return true;
    default: return false;
  }
}

bool is_horizontal_bar(ChartKind k) {
  return k == ChartKind::BarClustered || k == ChartKind::BarStacked || k == ChartKind::BarStacked100;
}

}  // namespace

namespace {

std::optional<CacheSource> cache_source(const Workbook& wb, size_t sheet_index, std::string_view text,
                                        UsedRanges& used_ranges) {
  const auto ref = single_reference(text);
  if (!ref) return std::nullopt;
  const Sheet* sheet = nullptr;
  if (ref->sheet.is_single()) {
    const std::string_view name = ref->sheet.first();
    // A sheet name starting with '[' refers to another workbook, which has no cells here.
    if (name.starts_with('[')) return std::nullopt;  // another workbook
    for (const auto& s : wb.sheets) {
      // Sheet names match case-insensitively in ASCII. A reference without a sheet uses the
      // chart's own sheet.
      if (core::ascii_iequals(s->name, name)) {
        sheet = s.get();
        break;
      }
    }
  } else {
    sheet = wb.sheet(sheet_index);
  }
  if (!sheet) return std::nullopt;
  auto known = std::find_if(used_ranges.begin(), used_ranges.end(), [&](const auto& e) { return e.first == sheet; });
  // The used range is measured once per sheet and remembered in `used_ranges` for later references
  // from the same writer.
  if (known == used_ranges.end()) known = used_ranges.insert(used_ranges.end(), {sheet, sheet->used_range()});
  RangeRef rect = ref->bounds();
  // The rectangle is cut to the used range: with A1:C10 in use, A:A becomes A1:A10, 10 cells. A
  // sheet with no used range keeps the full rectangle, and the cell cap below then decides.
  if (const auto& used = known->second) {
    const uint32_t r0 = std::max(rect.start.row, used->start.row), r1 = std::min(rect.end.row, used->end.row);
    const uint32_t c0 = std::max(rect.start.col, used->start.col), c1 = std::min(rect.end.col, used->end.col);
    // A reference that misses the used cells entirely gets no cache.
    if (r0 > r1 || c0 > c1) return std::nullopt;
    rect = RangeRef{{r0, c0}, {r1, c1}};
  }
  // Rectangles above `kMaxCacheCells` get no cache at all; they are not truncated.
  if (rect.rows() * rect.cols() > kMaxCacheCells) return std::nullopt;
  return CacheSource{sheet, rect};
}

}  // namespace

std::optional<CachedCells> reference_values(const Workbook& workbook, size_t sheet_index, std::string_view text) {
  UsedRanges used_ranges;
  const auto src = cache_source(workbook, sheet_index, text, used_ranges);
  if (!src) return std::nullopt;
  // Cells the walk does not visit keep a default-constructed value in the row-by-row vector.
  CachedCells out{src->rect.rows(), src->rect.cols(), std::vector<Value>(size_t(src->count()))};
  for_each_cached(*src, [&](uint64_t i, const Value& v) { out.values[size_t(i)] = v; });
  return out;
}

std::string write(const Workbook& workbook, size_t sheet_index, const Chart& chart) {
  std::string out;
  out.reserve(4096);
  Writer w{workbook, sheet_index, out, {}};
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:roundedCorners val=\"0\"/>";
  // Style numbers outside 1 to 48 are not written.
  if (chart.style >= 1 && chart.style <= 48) fmt::format_to(std::back_inserter(out), "<c:style val=\"{}\"/>", chart.style);
  if (chart.pivot) {
    const std::string_view name = trim(*chart.pivot);
    if (!name.empty()) {
      out += "<c:pivotSource><c:name>";
      w.text(name);
      out += "</c:name><c:fmtId val=\"0\"/></c:pivotSource>";
    }
  }
  out += "<c:chart>";
  // An empty title is treated as none, and the automatic title is marked deleted so a reader does
  // not invent one.
  if (chart.title && !chart.title->empty()) {
    w.title(*chart.title);
    out += "<c:autoTitleDeleted val=\"0\"/>";
  } else {
    out += "<c:autoTitleDeleted val=\"1\"/>";
  }
  out += "<c:plotArea><c:layout/>";

  bool secondary_axes = false;
  if (chart.kind == ChartKind::Combo) {
    std::vector<SeriesRef> bars, lines, secondary;
    for (size_t i = 0; i < chart.series.size(); ++i) {
      const Series& s = chart.series[i];
      // Series without a kind, or marked Combo, go to the bar group only when first; later ones
      // join the line group. Secondary series are grouped apart whatever their kind.
      const bool unset = !s.kind || *s.kind == ChartKind::Combo;
      if (s.secondary) {
        secondary.push_back({i, &s});
      } else if (unset ? i == 0 : !is_line_kind(*s.kind)) {
        bars.push_back({i, &s});
      } else {
        lines.push_back({i, &s});
      }
    }
    // The bar group is also written when every list is empty, so the plot area always holds one
    // plot group even for a chart without series.
    if (!bars.empty() || (lines.empty() && secondary.empty())) {
      w.plot_group({GroupKind::Bar, false, false, "clustered"}, bars, chart.data_labels, 1, 2);
    }
    if (!lines.empty()) w.plot_group({GroupKind::Line, false, false, ""}, lines, chart.data_labels, 1, 2);
    if (!secondary.empty()) {
      // The secondary group takes its form from the kind of its first series, and all secondary
      // series share axes 3 and 4.
      w.plot_group(secondary_group_of(secondary.front().series->kind), secondary, chart.data_labels, 3, 4);
      secondary_axes = true;
    }
  } else {
    std::vector<SeriesRef> all;
    all.reserve(chart.series.size());
    for (size_t i = 0; i < chart.series.size(); ++i) all.push_back({i, &chart.series[i]});
    w.plot_group(group_of(chart.kind, chart.series.size()), all, chart.data_labels, 1, 2);
  }

  // Axes are left out only when the chart's own kind is pie or doughnut. A combination chart
  // always gets them.
  if (chart.kind != ChartKind::Pie && chart.kind != ChartKind::Doughnut) {
    const bool values_both =
        chart.kind == ChartKind::Scatter || chart.kind == ChartKind::ScatterLines || chart.kind == ChartKind::Bubble;
    // Horizontal bars swap positions, putting the category axis on the left and the value axis at
    // the bottom.
    const bool horizontal = is_horizontal_bar(chart.kind);
    w.axis({chart.x_title, horizontal ? "l" : "b", 1, 2, !values_both, false, false, false});
    w.axis({chart.y_title, horizontal ? "b" : "l", 2, 1, false, false, chart.gridlines, false});
    if (secondary_axes) {
      // The secondary category axis is written but deleted. It only gives the secondary value
      // axis, on the right and crossing at the maximum, a partner.
      w.axis({std::nullopt, "b", 3, 4, true, true, false, false});
      w.axis({std::nullopt, "r", 4, 3, false, false, false, true});
    }
  }
  out += "</c:plotArea>";
  // LegendPosition::None writes no legend element.
  switch (chart.legend) {
    case LegendPosition::None: break;
    case LegendPosition::Bottom: out += "<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>"; break;
    case LegendPosition::Top: out += "<c:legend><c:legendPos val=\"t\"/><c:overlay val=\"0\"/></c:legend>"; break;
    case LegendPosition::Left: out += "<c:legend><c:legendPos val=\"l\"/><c:overlay val=\"0\"/></c:legend>"; break;
    case LegendPosition::Right: out += "<c:legend><c:legendPos val=\"r\"/><c:overlay val=\"0\"/></c:legend>"; break;
  }
  out += "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>";
  return out;
}

}  // namespace tabryn::chart
