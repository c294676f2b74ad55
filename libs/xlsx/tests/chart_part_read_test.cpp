/*
 * Tests chart::read on chart parts built as strings. part() places plot-area content, chart-level
 * extras and root-level extras into a fixed chartSpace skeleton, and read() parses that text with
 * xml::parse_document before handing the root element to chart::read. The tests cover how a chart
 * kind is chosen from its plot groups and series, which series and chart fields are taken and how
 * they are normalised, and how trendline values are clamped or dropped. The last test writes
 * charts with chart::write and reads them back, so the reader and writer must stay in step.
 */
#include "tabryn/xlsx/chart_part.h"

#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// A chart part around the given plot-area content, chart-level extras and root-level extras.
std::string part(std::string_view plot, std::string_view chart_extra = {}, std::string_view root_extra = {}) {
  // Root extras go before <c:chart> and chart extras inside it, ahead of the plot area. The plot
  // area always opens with an empty <c:layout/>, so an empty plot string still gives well-formed
  // XML.
  return std::string("<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\">") + std::string(root_extra) + "<c:chart>" +
         std::string(chart_extra) + "<c:plotArea><c:layout/>" + std::string(plot) + "</c:plotArea></c:chart></c:chartSpace>";
}

// Gives nullopt in two cases: the text does not parse, which also fails the test through the
// EXPECT, or chart::read turns the part down. Tests that expect no chart use valid XML, so only
// the second case applies to them.
std::optional<Chart> read(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root) << text;
  return root ? chart::read(*root) : std::nullopt;
}

// The smallest useful series: just a value reference. The two variants below add no markers
// (symbol none) or no line (ln noFill). The no-line variant uses yVal so that it fits a scatter
// group.
constexpr std::string_view kSer = "<c:ser><c:val><c:numRef><c:f>A1:A3</c:f></c:numRef></c:val></c:ser>";
constexpr std::string_view kSerNoMarker =
    "<c:ser><c:marker><c:symbol val=\"none\"/></c:marker><c:val><c:numRef><c:f>A1:A3</c:f></c:numRef></c:val></c:ser>";
constexpr std::string_view kSerNoLine =
    "<c:ser><c:spPr><a:ln><a:noFill/></a:ln></c:spPr><c:yVal><c:numRef><c:f>A1:A3</c:f></c:numRef></c:yVal></c:ser>";

// Wraps inner in a c-prefixed element, for example g("pieChart", "") gives
// "<c:pieChart></c:pieChart>".
std::string g(std::string_view el, std::string_view inner) {
  return "<c:" + std::string(el) + ">" + std::string(inner) + "</c:" + std::string(el) + ">";
}

// The cases show the selection rules. A missing barDir means columns. A line group loses markers
// only when every series has symbol none or the group has marker val="0". A lineMarker scatter
// with no line on every series becomes Scatter, and a scatter with no style becomes ScatterLines.
// An unknown group such as surfaceChart yields nothing alone but is skipped next to a known group,
// and two known groups make Combo.
TEST(ChartReader, Kinds) {
  struct Case {
    std::string plot;
    std::optional<ChartKind> want;
  };
  const std::string ser(kSer);
  const Case cases[] = {
      {g("barChart", "<c:barDir val=\"bar\"/><c:grouping val=\"percentStacked\"/>" + ser), ChartKind::BarStacked100},
      {g("barChart", "<c:grouping val=\"percentStacked\"/>" + ser), ChartKind::ColumnStacked100},
      {g("bar3DChart", "<c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>"), ChartKind::BarStacked},
      {g("barChart", "<c:barDir val=\"col\"/><c:grouping val=\"standard\"/>"), ChartKind::ColumnClustered},
      {g("lineChart", ser), ChartKind::LineMarkers},
      {g("lineChart", std::string(kSerNoMarker) + std::string(kSerNoMarker)), ChartKind::Line},
      {g("lineChart", std::string(kSerNoMarker) + ser), ChartKind::LineMarkers},
      {g("lineChart", "<c:marker val=\"0\"/>" + ser), ChartKind::Line},
      {g("lineChart", "<c:marker val=\"true\"/>"), ChartKind::LineMarkers},
      {g("lineChart", "<c:grouping val=\"percentStacked\"/>"), ChartKind::LineStacked},
      {g("pie3DChart", ""), ChartKind::Pie},
      {g("ofPieChart", ""), ChartKind::Pie},
      {g("doughnutChart", ""), ChartKind::Doughnut},
      {g("areaChart", "<c:grouping val=\"stacked\"/>"), ChartKind::AreaStacked},
      {g("area3DChart", ""), ChartKind::Area},
      {g("scatterChart", "<c:scatterStyle val=\"lineMarker\"/>" + std::string(kSerNoLine) + std::string(kSerNoLine)),
       ChartKind::Scatter},
      {g("scatterChart", "<c:scatterStyle val=\"lineMarker\"/>" + std::string(kSerNoLine) + ser), ChartKind::ScatterLines},
      {g("scatterChart", "<c:scatterStyle val=\"marker\"/>" + ser), ChartKind::Scatter},
      {g("scatterChart", ""), ChartKind::ScatterLines},
      {g("bubbleChart", ""), ChartKind::Bubble},
      {g("radarChart", ""), ChartKind::Radar},
      {g("stockChart", ""), ChartKind::Stock},
      {g("surfaceChart", ser), std::nullopt},
      {g("surfaceChart", "") + g("areaChart", ""), ChartKind::Area},
      {g("barChart", "") + g("lineChart", ""), ChartKind::Combo},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plot);
    const auto chart = read(part(c.plot));
    // Presence is compared first, so *c.want is dereferenced only when both sides hold a kind.
    ASSERT_EQ(chart.has_value(), c.want.has_value());
    if (chart) EXPECT_EQ(chart->kind, *c.want);
  }
  // A part with no chart element, or a chart with no plot area, gives no chart.
  EXPECT_FALSE(read("<c:chartSpace/>"));
  EXPECT_FALSE(read("<c:chartSpace><c:chart/></c:chartSpace>"));
}

// Series are gathered in document order across groups: 1 bar, 2 line and 1 area make 4. The bar
// group's axis pair 10/20 is primary. The line group's own pair 30/40 makes its series secondary,
// and the area group reuses 10/20, so it stays primary.
TEST(ChartReader, ComboSeriesAndAxes) {
  const std::string plot = g("barChart", std::string(kSer) + "<c:axId val=\"10\"/><c:axId val=\"20\"/>") +
                           g("lineChart", std::string(kSer) + std::string(kSer) + "<c:axId val=\"30\"/><c:axId val=\"40\"/>") +
                           g("areaChart", std::string(kSer) + "<c:axId val=\"10\"/><c:axId val=\"20\"/>");
  const auto chart = read(part(plot));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->kind, ChartKind::Combo);
  ASSERT_EQ(chart->series.size(), 4u);
  // Series in the first group carry no kind of their own. Series from later groups get the kind of
  // their group.
  EXPECT_FALSE(chart->series[0].kind);
  EXPECT_FALSE(chart->series[0].secondary);
  EXPECT_EQ(chart->series[1].kind, ChartKind::LineMarkers);
  EXPECT_TRUE(chart->series[1].secondary);
  EXPECT_TRUE(chart->series[2].secondary);
  EXPECT_EQ(chart->series[3].kind, ChartKind::Area);
  EXPECT_FALSE(chart->series[3].secondary);
}

// The three series cover trimming, the accepted reference forms, colour sources and smooth flags,
// including empty or unusable values. The group is bubbleChart so that xVal, yVal and bubbleSize
// are all read.
TEST(ChartReader, SeriesFields) {
  const std::string ser =
      "<c:ser><c:tx><c:strRef><c:f> =Sheet1!$B$1 </c:f></c:strRef></c:tx>"
      "<c:spPr><a:ln><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"50000\"/></a:schemeClr></a:solidFill></a:ln></c:spPr>"
      "<c:cat><c:strLit><c:pt idx=\"1\"><c:v>a</c:v></c:pt><c:pt idx=\"0\"/><c:pt><c:v>b\"c</c:v></c:pt></c:strLit></c:cat>"
      "<c:val><c:numLit><c:pt><c:v> 1 </c:v></c:pt><c:pt><c:v>2.5</c:v></c:pt></c:numLit></c:val>"
      "<c:smooth/></c:ser>"
      "<c:ser><c:tx><c:v> Plain </c:v></c:tx>"
      "<c:marker><c:spPr><a:solidFill><a:sysClr val=\"windowText\" lastClr=\"102030\"/></a:solidFill></c:spPr></c:marker>"
      "<c:xVal><c:numRef/><c:strRef><c:f>X1:X3</c:f></c:strRef></c:xVal>"
      "<c:yVal><c:multiLvlStrRef><c:f>Y1:Y3</c:f></c:multiLvlStrRef></c:yVal>"
      "<c:bubbleSize><c:numRef><c:f>=Z1:Z3</c:f></c:numRef></c:bubbleSize><c:smooth val=\"0\"/></c:ser>"
      "<c:ser><c:tx><c:strRef/></c:tx><c:spPr><a:solidFill><a:srgbClr val=\"nothex\"/></a:solidFill></c:spPr>"
      "<c:smooth val=\"maybe\"/></c:ser>";
  const auto chart = read(part(g("bubbleChart", ser)));
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series.size(), 3u);
  const Series& a = chart->series[0];
  // The formula's outer spaces are removed, and so is its '=' in the first series as well as the
  // =Z1:Z3 bubble size of the second.
  EXPECT_EQ(a.name, "Sheet1!$B$1");
  // accent2 maps to theme index 5, and the lumMod child does not change the tint from 0.
  EXPECT_EQ(a.color, Color::from_theme(5, 0));
  // Literal points are rebuilt as an array literal in document order, with idx ignored. The point
  // with no <c:v> is dropped, and the embedded quote is doubled.
  EXPECT_EQ(a.categories, "{\"a\",\"b\"\"c\"}");
  EXPECT_EQ(a.values, "{1,2.5}");
  EXPECT_FALSE(a.bubble_sizes);
  // A bare <c:smooth/> counts as true, as does val="maybe" in the third series. Only val="0" gives
  // false.
  EXPECT_TRUE(a.smooth);
  const Series& b = chart->series[1];
  // A literal <c:v> name is kept exactly as written, spaces included.
  EXPECT_EQ(b.name, " Plain ");
  // sysClr takes its colour from lastClr.
  EXPECT_EQ(b.color, Color::from_rgb(0x102030));
  // The empty numRef is skipped, and the strRef after it supplies the x values. A multiLvlStrRef
  // is accepted for y.
  EXPECT_EQ(b.categories, "X1:X3");
  EXPECT_EQ(b.values, "Y1:Y3");
  EXPECT_EQ(b.bubble_sizes, "Z1:Z3");
  EXPECT_FALSE(b.smooth);
  const Series& c = chart->series[2];
  // An empty strRef gives no name, a non-hex srgbClr gives no colour, and missing values read back
  // as an empty string, not as absent.
  EXPECT_FALSE(c.name);
  EXPECT_FALSE(c.color);
  EXPECT_EQ(c.values, "");
  EXPECT_TRUE(c.smooth);
}

TEST(ChartReader, ChartFields) {
  const std::string title =
      "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Two</a:t></a:r><a:fld><a:t>x</a:t></a:fld><a:r><a:t> words</a:t></a:r></a:p>"
      "<a:p><a:r><a:t>lines</a:t></a:r></a:p></c:rich></c:tx></c:title>";
  const std::string plot =
      g("barChart", "<c:dLbls><c:showVal val=\"0\"/></c:dLbls><c:ser><c:dLbls><c:showVal/></c:dLbls></c:ser>") +
      "<c:valAx><c:axPos val=\"l\"/><c:title><c:layout/></c:title></c:valAx>"
      "<c:dateAx><c:title><c:tx><c:strRef><c:f> Sheet1!A1 </c:f><c:strCache><c:pt><c:v></c:v></c:pt></c:strCache>"
      "</c:strRef></c:tx></c:title></c:dateAx>"
      "<c:valAx><c:majorGridlines/></c:valAx>";
  const auto chart = read(part(plot, title + "<c:legend><c:legendPos val=\"tr\"/></c:legend>",
                               "<c:style val=\"+7\"/><c:pivotSource><c:name> Pivot 1 </c:name></c:pivotSource>"));
  ASSERT_TRUE(chart);
  // Each paragraph of rich text becomes one line. Runs are joined, and the text of the <a:fld>
  // field ("x") is left out.
  EXPECT_EQ(chart->title, "Two words\nlines");
  // The date axis title has a reference whose only cached point is empty, so x_title is present
  // but empty. The left value axis title holds only a layout, so no y_title is set.
  EXPECT_EQ(chart->x_title, "");
  EXPECT_FALSE(chart->y_title);
  // The group-level dLbls says showVal 0, but a series dLbls with a bare showVal turns data labels
  // on.
  EXPECT_TRUE(chart->data_labels);
  EXPECT_TRUE(chart->gridlines);
  EXPECT_EQ(chart->legend, LegendPosition::Right);
  // "+7" parses as 7, and the pivot name is trimmed.
  EXPECT_EQ(chart->style, 7u);
  EXPECT_EQ(chart->pivot, "Pivot 1");

  struct Case {
    std::string chart_extra;
    std::string root_extra;
    LegendPosition legend;
    uint32_t style;
    std::optional<std::string> pivot;
  };
  // The cases show the defaults. A style of -1 or a style with no val falls back to 2, 99 is kept
  // as it is, a pivot name of only spaces gives none, and no legend gives None. A legend with no
  // position reads as Right.
  const Case cases[] = {
      {"", "<c:style val=\"-1\"/><c:pivotSource><c:name>  </c:name></c:pivotSource>", LegendPosition::None, 2, std::nullopt},
      {"<c:legend><c:legendPos val=\"b\"/></c:legend>", "<c:style/>", LegendPosition::Bottom, 2, std::nullopt},
      {"<c:legend><c:legendPos val=\"t\"/></c:legend>", "<c:style val=\" 48 \"/>", LegendPosition::Top, 48, std::nullopt},
      {"<c:legend><c:legendPos val=\"l\"/></c:legend>", "<c:style val=\"99\"/>", LegendPosition::Left, 99, std::nullopt},
      {"<c:legend/>", "", LegendPosition::Right, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart_extra + c.root_extra);
    const auto got = read(part(g("pieChart", ""), c.chart_extra, c.root_extra));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->legend, c.legend);
    EXPECT_EQ(got->style, c.style);
    EXPECT_EQ(got->pivot, c.pivot);
    EXPECT_FALSE(got->data_labels);
  }
}

// Both scatter axes are valAx elements, told apart by axPos: the top-positioned axis gives x_title
// and the left one gives y_title.
TEST(ChartReader, ScatterAxisTitles) {
  const std::string axes =
      "<c:valAx><c:axPos val=\"l\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>Y</a:t></a:r></a:p></c:rich></c:tx></c:title></c:valAx>"
      "<c:valAx><c:axPos val=\"t\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>X</a:t></a:r></a:p></c:rich></c:tx></c:title></c:valAx>";
  const auto chart = read(part(g("scatterChart", "") + axes));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->x_title, "X");
  EXPECT_EQ(chart->y_title, "Y");
}

// Each case wraps one trendline in a single bar series and compares it with a Trendline built from
// defaults plus the fields that survive.
TEST(ChartReader, Trendlines) {
  struct Case {
    std::string xml;
    std::optional<Trendline> want;
  };
  auto tl = [](TrendlineKind k) {
    Trendline t;
    t.kind = k;
    return t;
  };
  // Order 9 is clamped down to 6, while order 300 further on falls back to 2.
  Trendline poly = tl(TrendlineKind::Polynomial{6});
  // A moving average with no period gets 2. The empty <c:name/> gives a name of "", a bare dispEq
  // gives true, and dispRSqr val="0" gives false.
  Trendline avg = tl(TrendlineKind::MovingAverage{2});
  avg.name = "";
  avg.display_equation = true;
  avg.display_r_squared = false;
  Trendline lin = tl(TrendlineKind::Linear{});
  // w=" 25400 " is trimmed and read as 2 points (25400 / 12700). The backward value of -3 is
  // dropped, while forward 1.5 and intercept -2 are kept.
  lin.width = 2.0f;
  lin.color = Color::from_rgb(0xABCDEF);
  lin.dash = LineDash::LgDashDotDot;
  lin.forward = 1.5;
  lin.intercept = -2;
  // A negative width, an unknown dash, a non-numeric forward and an "inf" intercept are all
  // dropped, so only the kind is left.
  Trendline wide = tl(TrendlineKind::Power{});
  // A period of 1000 is clamped to 255.
  Trendline big = tl(TrendlineKind::MovingAverage{255});
  const Case cases[] = {
      {"<c:trendlineType val=\"poly\"/><c:order val=\"9\"/>", poly},
      {"<c:trendlineType val=\"movingAvg\"/><c:name/><c:dispEq/><c:dispRSqr val=\"0\"/>", avg},
      {"<c:spPr><a:ln w=\" 25400 \"><a:solidFill><a:srgbClr val=\"abcdef\"/></a:solidFill><a:prstDash val=\"lgDashDotDot\"/>"
       "</a:ln></c:spPr><c:forward val=\"1.5\"/><c:backward val=\"-3\"/><c:intercept val=\"-2\"/>",
       lin},
      {"<c:trendlineType val=\"power\"/><c:spPr><a:ln w=\"-5\"><a:prstDash val=\"wavy\"/></a:ln></c:spPr>"
       "<c:forward val=\"x\"/><c:intercept val=\"inf\"/>",
       wide},
      {"<c:trendlineType val=\"movingAvg\"/><c:period val=\"1000\"/>", big},
      {"<c:trendlineType/>", tl(TrendlineKind::Linear{})},
      {"<c:trendlineType val=\"exp\"/>", tl(TrendlineKind::Exponential{})},
      {"<c:trendlineType val=\"log\"/><c:order val=\"4\"/>", tl(TrendlineKind::Logarithmic{})},
      {"<c:trendlineType val=\"poly\"/><c:order val=\"300\"/>", tl(TrendlineKind::Polynomial{2})},
      {"<c:trendlineType val=\"spline\"/>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const auto chart = read(part(g("barChart", "<c:ser><c:trendline>" + c.xml + "</c:trendline></c:ser>")));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->series.size(), 1u);
    const auto& got = chart->series[0].trendlines;
    ASSERT_EQ(got.size(), c.want ? 1u : 0u);
    if (c.want) EXPECT_EQ(got[0], *c.want);
  }
}

// What the writer writes reads back with the same kind, references, titles, legend and flags.
TEST(ChartReader, ReadsWhatTheWriterWrites) {
  // A1 holds text so the series name reference Sheet1!$A$1 points at a real cell on the sheet
  // passed to chart::write.
  Workbook wb = Workbook::make();
  wb.sheet_mut(0)->set_cell(0, 0, Cell(Value::text("Name")));
  auto make = [](ChartKind kind) {
    Chart c;
    c.kind = kind;
    c.title = "Title\nsecond";
    c.x_title = "X";
    c.y_title = "Y";
    c.legend = LegendPosition::Left;
    c.data_labels = true;
    c.gridlines = true;
    c.style = 12;
    c.pivot = "P";
    Series s;
    s.name = "Sheet1!$A$1";
    s.values = "Sheet1!$B$2:$B$4";
    s.categories = "{\"x\",\"y\"}";
    s.color = Color::from_rgb(0x336699);
    // Only Line and Scatter are given smooth series, so every other kind expects smooth to be
    // false after the round trip.
    s.smooth = kind == ChartKind::Line || kind == ChartKind::Scatter;
    Trendline t;
    t.kind = TrendlineKind::MovingAverage{3};
    t.width = 1.5f;
    t.display_r_squared = true;
    s.trendlines.push_back(t);
    // Three copies of one series, so the combo case below can give them different kinds and axes.
    c.series = {s, s, s};
    if (kind == ChartKind::Scatter || kind == ChartKind::ScatterLines || kind == ChartKind::Bubble) {
      // x values are numbers: a text literal would lose its items.
      for (Series& x : c.series) x.categories = "{1,2.5}";
      // The scatter and bubble x values mix two literals with one reference.
      c.series[1].categories = "Sheet1!$C$2:$C$4";
    }
    if (kind == ChartKind::Bubble) {
      for (Series& x : c.series) x.bubble_sizes = x.values;
    }
    if (kind == ChartKind::Combo) {
      // Series 1 becomes a line on the primary axes and series 2 a line on the secondary axes, so
      // the combo has two groups.
      c.series[1].kind = ChartKind::Line;
      c.series[2].secondary = true;
      c.series[2].kind = ChartKind::Line;
    }
    return c;
  };
  for (ChartKind kind : {ChartKind::ColumnClustered, ChartKind::BarStacked, ChartKind::Line, ChartKind::LineMarkers,
                         ChartKind::LineStacked, ChartKind::Area, ChartKind::Scatter, ChartKind::ScatterLines,
                         ChartKind::Bubble, ChartKind::Stock, ChartKind::Combo, ChartKind::Pie, ChartKind::Radar}) {
    // kChartKindNames is indexed by the enum value.
    SCOPED_TRACE(kChartKindNames[int(kind)]);
    Chart want = make(kind);
    const auto got = read(chart::write(wb, 0, want));
    ASSERT_TRUE(got);
    // These adjustments describe what the writer leaves out for these kinds, so the equality check
    // below compares only what can come back.
    if (kind == ChartKind::Pie) {
      // No axes and no trendlines on a pie.
      want.x_title = want.y_title = std::nullopt;
      want.gridlines = false;
      for (Series& s : want.series) s.trendlines.clear();
    }
    if (kind == ChartKind::Radar) {
      for (Series& s : want.series) s.trendlines.clear();
    }
    if (kind == ChartKind::Combo) {
      // The first series belongs to the first group, and that group's series read back with no
      // kind, as ComboSeriesAndAxes shows.
      want.series[0].kind = std::nullopt;  // the first series is drawn as columns
    }
    EXPECT_EQ(*got, want);
  }
}

}  // namespace
}  // namespace tabryn
