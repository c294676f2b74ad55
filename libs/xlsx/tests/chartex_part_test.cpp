/*
 * Checks the chart-ex part writer and reader against a small two-sheet workbook. chartex::write
 * renders a chart as one part text and appends every range it references to a list owned by the
 * caller. List position N becomes the name "_xlchart.v1.N" written in the part, so one list passed
 * to several charts keeps numbering on. write_data_ref makes a single formula element the same
 * way, and read parses a part back into a Chart. Most checks search the text for exact fragments,
 * and a few pin byte offsets so that any change to the fixed text shows.
 */
#include "tabryn/xlsx/chartex_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// Every written part starts with this declaration, newline included.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

XmlElement parse(std::string_view text) {
  auto root = xml::parse_document(text);
  EXPECT_TRUE(root.has_value()) << text;
  return root ? std::move(*root) : XmlElement{};
}

// Occurrences may overlap, since each search resumes one byte past the last hit: "aaa" holds "aa"
// twice.
size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sheet1: A1:A4 texts, B1:B4 5, -3, "x", -1; C1 #N/A; D1:H1 numbers. Sheet "Other" empty.
Workbook book() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  const char* cats[] = {"a", "b", "c", "d"};
  for (uint32_t r = 0; r < 4; ++r) s.set_cell(r, 0, Cell(Value::text(cats[r])));
  s.set_cell(0, 1, Cell(Value::number(5)));
  s.set_cell(1, 1, Cell(Value::number(-3)));
  s.set_cell(2, 1, Cell(Value::text("x")));
  s.set_cell(3, 1, Cell(Value::number(-1)));
  s.set_cell(0, 2, Cell(Value::error(CellError::NA)));
  // Row 0, columns 3 to 10, each holding its own column index as a number: eight values in all.
  for (uint32_t c = 3; c < 11; ++c) s.set_cell(0, c, Cell(Value::number(c)));
  // Added after the default sheet, so references qualified with "Other" resolve to an empty sheet.
  wb.sheets.push_back(std::make_shared<Sheet>(Sheet::make("Other")));
  return wb;
}

Chart chart_of(ChartKind kind, std::vector<Series> series) {
  Chart c;
  c.kind = kind;
  c.series = std::move(series);
  return c;
}

// Only the values are required; categories and name stay empty unless given.
Series series(std::string values, std::optional<std::string> cats = std::nullopt,
              std::optional<std::string> name = std::nullopt) {
  Series s;
  s.values = std::move(values);
  s.categories = std::move(cats);
  s.name = std::move(name);
  return s;
}

// Categories are appended before values, so A1:A4 takes index 0 and B1:B4 index 1, both in the
// list and in the part.
TEST(ChartExWriter, HeaderAndDataReferences) {
  const Workbook wb = book();
  std::vector<std::string> data;
  const std::string text =
      chartex::write(wb, 0, chart_of(ChartKind::Funnel, {series("B1:B4", "A1:A4")}), data);
  ASSERT_TRUE(text.starts_with(kDecl));
  // The end of the opening chartData tag sits at a fixed offset, which pins the exact header text
  // before it.
  EXPECT_EQ(text.find("<cx:chartData>") + std::string_view("<cx:chartData>").size(), 295u);
  EXPECT_NE(text.find("<cx:data id=\"0\"><cx:strDim type=\"cat\"><cx:f>_xlchart.v1.0</cx:f></cx:strDim>"
                      "<cx:numDim type=\"val\"><cx:f>_xlchart.v1.1</cx:f></cx:numDim></cx:data>"),
            std::string::npos);
  EXPECT_EQ(data, (std::vector<std::string>{"A1:A4", "B1:B4"}));
  // A funnel has a category axis only.
  EXPECT_NE(text.find("<cx:axis id=\"0\"><cx:catScaling gapWidth=\"0.06\"/><cx:tickLabels/></cx:axis></cx:plotArea>"),
            std::string::npos);
  // After the declaration, the whole part is on one line.
  EXPECT_EQ(text.find('\n', kDecl.size()), std::string::npos);
}

// A reference is written with dir="row" only when it resolves to one row of several columns. A
// single cell, a column, an unknown sheet and an expression don't qualify. A leading "=" is
// ignored, another sheet is looked up even when it is empty, and a whole row such as "1:1" counts.
TEST(ChartExWriter, RowDirectionOnlyForOneRowOfSeveralColumns) {
  const Workbook wb = book();
  struct Case {
    std::string_view ref;
    bool row;
  };
  const Case cases[] = {{"D1:H1", true}, {"D1", false}, {"A1:A4", false}, {"Other!$A$1:$E$1", true},
                        {"Missing!A1:E1", false}, {"SUM(A1:B1)", false}, {"=D1:H1", true}, {"1:1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    // The list starts with one entry, so the new reference must take index 1; this shows it is
    // appended rather than numbered from zero.
    std::vector<std::string> data = {"earlier"};
    const std::string f = chartex::write_data_ref(data, wb, 0, c.ref);
    EXPECT_EQ(f, c.row ? "<cx:f dir=\"row\">_xlchart.v1.1</cx:f>" : "<cx:f>_xlchart.v1.1</cx:f>");
    // The reference is appended whether or not it is a row.
    ASSERT_EQ(data.size(), 2u);
  }
}

// B1:B4 holds 5, -3, "x" and -1, so only points 1 and 3 are negative and get their own accent2
// fill. The text at point 2 is not marked.
TEST(ChartExWriter, WaterfallMarksNegativesOnly) {
  const Workbook wb = book();
  std::vector<std::string> data;
  const std::string text = chartex::write(wb, 0, chart_of(ChartKind::Waterfall, {series("B1:B4")}), data);
  EXPECT_EQ(count(text, "<cx:dataPt "), 2u);
  EXPECT_NE(text.find("<cx:dataPt idx=\"1\"><cx:spPr><a:solidFill><a:schemeClr val=\"accent2\"/>"), std::string::npos);
  EXPECT_NE(text.find("<cx:dataPt idx=\"3\">"), std::string::npos);
  EXPECT_NE(text.find("gapWidth=\"0.5\""), std::string::npos);
}

TEST(ChartExWriter, TreemapAccentsOnlyWithoutColour) {
  const Workbook wb = book();
  std::vector<std::string> data;
  // D1:K1 gives eight numbers, one point each, and the accents wrap so that point 6 is accent1
  // again and point 7 is accent2. The values go in under the "size" role, and no axis is written.
  const std::string plain = chartex::write(wb, 0, chart_of(ChartKind::Treemap, {series("D1:K1", "A1:A4")}), data);
  EXPECT_EQ(count(plain, "<cx:dataPt "), 8u);
  EXPECT_NE(plain.find("<cx:dataPt idx=\"6\"><cx:spPr><a:solidFill><a:schemeClr val=\"accent1\"/>"), std::string::npos);
  EXPECT_NE(plain.find("<cx:dataPt idx=\"7\"><cx:spPr><a:solidFill><a:schemeClr val=\"accent2\"/>"), std::string::npos);
  EXPECT_NE(plain.find("<cx:numDim type=\"size\">"), std::string::npos);
  EXPECT_EQ(plain.find("<cx:axis"), std::string::npos);
  Series coloured = series("D1:K1");
  // Any set colour, even an automatic one, turns the per-point accents off. The list is not
  // cleared, so this chart's references simply follow the first chart's.
  coloured.color = Color::automatic();
  const std::string with = chartex::write(wb, 0, chart_of(ChartKind::Treemap, {coloured}), data);
  EXPECT_EQ(count(with, "<cx:dataPt "), 0u);
}

// The same list passed to two charts keeps its numbering, so the second chart's references start
// at 2.
TEST(ChartExWriter, ReferencesNumberOnAcrossCharts) {
  const Workbook wb = book();
  std::vector<std::string> data;
  chartex::write(wb, 0, chart_of(ChartKind::Funnel, {series("B1:B4", "A1:A4")}), data);
  const std::string second =
      chartex::write(wb, 0, chart_of(ChartKind::Histogram, {series("B1:B4", "A1:A4", "C1")}), data);
  // The histogram writes no categories; its values and its name continue the list.
  EXPECT_EQ(second.find("strDim"), std::string::npos);
  EXPECT_NE(second.find("<cx:numDim type=\"val\"><cx:f>_xlchart.v1.2</cx:f></cx:numDim>"), std::string::npos);
  // The name C1 takes the next index, 3, and its cached value is the #N/A error held in C1.
  EXPECT_NE(second.find("<cx:tx><cx:txData><cx:f>_xlchart.v1.3</cx:f><cx:v>#N/A</cx:v></cx:txData></cx:tx>"),
            std::string::npos);
  EXPECT_NE(second.find("layoutId=\"clusteredColumn\""), std::string::npos);
  EXPECT_EQ(data, (std::vector<std::string>{"A1:A4", "B1:B4", "B1:B4", "C1"}));
}

// Literal names lose surrounding spaces and quotes and are escaped, as is the title. The chart id
// 0x1A shows up in the unique id. An explicit RGB colour fills both the series and its line, while
// the second series, with no colour, gets accent2 from its position. The x title sits on axis 0,
// gridlines on value axis 1, and LegendPosition::Left is written as "l".
TEST(ChartExWriter, LiteralNamesTitlesLegendAndColours) {
  const Workbook wb = book();
  std::vector<std::string> data;
  Series a = series("B1:B4", std::nullopt, " \"Sales & co\" ");
  a.color = Color::from_rgb(0x102030);
  Series b = series("B1:B4", std::nullopt, "Plain");
  Chart c = chart_of(ChartKind::BoxWhisker, {a, b});
  c.id = 0x1A;
  c.title = "Top <1>";
  c.x_title = "X";
  c.gridlines = true;
  c.data_labels = true;
  c.legend = LegendPosition::Left;
  const std::string text = chartex::write(wb, 0, c, data);
  const std::string_view want[] = {
      "<cx:title pos=\"t\" align=\"ctr\" overlay=\"0\"><cx:tx><cx:txData><cx:v>Top &lt;1&gt;</cx:v></cx:txData>",
      "uniqueId=\"{00000000-0000-0000-0000-0000001A0001}\"",
      "<cx:tx><cx:txData><cx:v>Sales &amp; co</cx:v></cx:txData></cx:tx>",
      "<cx:tx><cx:txData><cx:v>Plain</cx:v></cx:txData></cx:tx>",
      "<cx:spPr><a:solidFill><a:srgbClr val=\"102030\"/></a:solidFill><a:ln w=\"9525\"><a:solidFill>"
      "<a:srgbClr val=\"102030\"/></a:solidFill></a:ln></cx:spPr>",
      "<a:schemeClr val=\"accent2\"/></a:solidFill><a:ln w=\"9525\">",
      "<cx:dataLabels><cx:visibility seriesName=\"0\" categoryName=\"0\" value=\"1\"/></cx:dataLabels>",
      "<cx:statistics quartileMethod=\"exclusive\"/>",
      "<cx:axis id=\"0\"><cx:catScaling gapWidth=\"1\"/><cx:title><cx:tx><cx:txData><cx:v>X</cx:v>",
      "<cx:axis id=\"1\"><cx:valScaling/><cx:majorGridlines>",
      "<cx:legend pos=\"l\" align=\"ctr\" overlay=\"0\"/></cx:chart>",
  };
  for (std::string_view w : want) {
    SCOPED_TRACE(w);
    EXPECT_NE(text.find(w), std::string::npos) << text;
  }
  // Literal names add nothing to the list; it holds only the two value ranges.
  EXPECT_EQ(data.size(), 2u);
}

// Each kind is written and read back, and the result must equal the input with every reference
// replaced by its list name. Titles and gridlines are set only where a kind has the matching axes:
// none for treemap and sunburst, and only an x axis for funnel.
TEST(ChartExReader, WrittenChartsReadBack) {
  const Workbook wb = book();
  const ChartKind kinds[] = {ChartKind::Histogram, ChartKind::Waterfall, ChartKind::Funnel,
                             ChartKind::Treemap,   ChartKind::Sunburst,  ChartKind::BoxWhisker};
  for (ChartKind kind : kinds) {
    SCOPED_TRACE(int(kind));
    Series first = series("B1:B4", kind == ChartKind::Histogram ? std::nullopt : std::optional<std::string>("A1:A4"),
                          "Sheet1!C1");
    Series second = series("Sheet1!$D$1:$H$1");
    second.color = Color::from_rgb(0xABCDEF);
    Chart c = chart_of(kind, {first, second});
    c.title = "Title";
    c.legend = LegendPosition::Bottom;
    c.data_labels = true;
    if (kind != ChartKind::Treemap && kind != ChartKind::Sunburst) {
      c.x_title = "x";
      if (kind != ChartKind::Funnel) {
        c.y_title = "y";
        c.gridlines = true;
      }
    }
    std::vector<std::string> data;
    const auto back = chartex::read(parse(chartex::write(wb, 0, c, data)));
    ASSERT_TRUE(back);
    // References come back as the names the part uses; the names map to the list entries.
    Chart want = c;
    // The chart that is read back carries style 2, which the input never set.
    want.style = 2;
    size_t n = 0;
    // Numbering follows the write order, per series categories then values: series 0 takes 0 and
    // 1, and series 1 takes 2.
    for (Series& s : want.series) {
      if (s.categories) s.categories = "_xlchart.v1." + std::to_string(n++);
      s.values = "_xlchart.v1." + std::to_string(n++);
    }
    // The first series' name is numbered after every series range, here index 3.
    want.series[0].name = "_xlchart.v1." + std::to_string(n);
    EXPECT_EQ(*back, want);
  }
}

TEST(ChartExReader, ReadingEdges) {
  // Builds one data block with id 0 whose values formula is "=Sheet1!A1:A3", and splices in the
  // given series markup and extra chart children.
  auto part = [](std::string_view series, std::string_view chart_extra = "") {
    return "<cx:chartSpace xmlns:cx=\"x\"><cx:chartData><cx:data id=\"0\"><cx:numDim type=\"val\"><cx:f>=Sheet1!A1:A3"
           "</cx:f></cx:numDim></cx:data></cx:chartData><cx:chart>" +
           std::string(chart_extra) + "<cx:plotArea><cx:plotAreaRegion>" + std::string(series) +
           "</cx:plotAreaRegion></cx:plotArea></cx:chart></cx:chartSpace>";
  };
  struct Case {
    std::string_view what;
    std::string xml;
    std::optional<ChartKind> kind;
    // Cases that expect no chart keep these defaults, which then go unchecked.
    size_t series = 0;
    LegendPosition legend = LegendPosition::None;
  };
  // A layout the reader doesn't know, or no layout at all, yields no chart. A paretoLine series
  // beside a clusteredColumn makes a histogram and is not counted as a series, but on its own it
  // yields nothing. A legend without pos, or with a long value such as "bottom", reads as Right.
  const Case cases[] = {
      {"region map", part("<cx:series layoutId=\"regionMap\"/>"), std::nullopt},
      {"no layout", part("<cx:series/>"), std::nullopt},
      {"pareto beside column",
       part("<cx:series layoutId=\"clusteredColumn\"><cx:dataId val=\"0\"/></cx:series>"
            "<cx:series layoutId=\"paretoLine\"/>"),
       ChartKind::Histogram, 1},
      {"only pareto", part("<cx:series layoutId=\"paretoLine\"/>"), std::nullopt},
      {"legend r", part("<cx:series layoutId=\"funnel\"/>", "<cx:legend pos=\"r\"/>"), ChartKind::Funnel, 1,
       LegendPosition::Right},
      {"legend without pos", part("<cx:series layoutId=\"funnel\"/>", "<cx:legend/>"), ChartKind::Funnel, 1,
       LegendPosition::Right},
      {"legend long pos", part("<cx:series layoutId=\"funnel\"/>", "<cx:legend pos=\"bottom\"/>"), ChartKind::Funnel,
       1, LegendPosition::Right},
      {"legend t", part("<cx:series layoutId=\"funnel\"/>", "<cx:legend pos=\"t\"/>"), ChartKind::Funnel, 1,
       LegendPosition::Top},
      {"no plot region", "<cx:chartSpace><cx:chart><cx:plotArea/></cx:chart></cx:chartSpace>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chart = chartex::read(parse(c.xml));
    ASSERT_EQ(chart.has_value(), c.kind.has_value());
    if (!chart) continue;
    EXPECT_EQ(chart->kind, *c.kind);
    EXPECT_EQ(chart->series.size(), c.series);
    EXPECT_EQ(chart->legend, c.legend);
  }
  // The dataId val 0 links the series to data block 0, and the leading "=" of that block's formula
  // is removed.
  const auto hist = chartex::read(parse(cases[2].xml));
  ASSERT_TRUE(hist);
  EXPECT_EQ(hist->series[0].values, "Sheet1!A1:A3");
}

// A series fill in its own position's accent reads as no colour. accent1 is series 0's accent, so
// it vanishes there but comes back as a theme colour on series 1.
TEST(ChartExReader, AccentOfThePositionIsNoColour) {
  auto with_fill = [](std::string_view first, std::string_view second) {
    return "<cx:chartSpace><cx:chart><cx:plotArea><cx:plotAreaRegion><cx:series layoutId=\"waterfall\"><cx:spPr>"
           "<a:solidFill>" +
           std::string(first) + "</a:solidFill></cx:spPr></cx:series><cx:series layoutId=\"waterfall\"><cx:spPr>"
           "<a:solidFill>" +
           std::string(second) + "</a:solidFill></cx:spPr></cx:series></cx:plotAreaRegion></cx:plotArea></cx:chart>"
           "</cx:chartSpace>";
  };
  const auto c = chartex::read(parse(with_fill("<a:schemeClr val=\"accent1\"/>", "<a:schemeClr val=\"accent1\"/>")));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->series[0].color, std::nullopt);
  EXPECT_EQ(c->series[1].color, Color::from_theme(4, 0));
}

// A formula wins over the cached value and is trimmed, with its "=" removed, while a plain value
// keeps its spaces. Rich text joins runs within a paragraph and joins paragraphs with a newline:
// runs "a" and "b", then "c", give "ab\nc". Empty data, an empty paragraph or a bare tx give
// nullopt.
TEST(ChartExReader, TextElements) {
  struct Case {
    std::string_view xml;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"<tx><txData><f> =Sheet1!$A$1 </f><v>cached</v></txData></tx>", "Sheet1!$A$1"},
      {"<tx><txData><v> spaced </v></txData></tx>", " spaced "},
      {"<tx><txData/></tx>", std::nullopt},
      {"<tx><rich><p><r><t>a</t></r><r><t>b</t></r></p><p><r><t>c</t></r></p></rich></tx>", "ab\nc"},
      {"<tx><rich><p/></rich></tx>", std::nullopt},
      {"<tx/>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(chartex::read_text(parse(c.xml)), c.text);
  }
}

// The style and colour parts are fixed text. Offsets and counts of children and tags pin their
// content, and a second call returns the same string.
TEST(ChartStyleParts, FixedContents) {
  const std::string style = chartex::write_style();
  EXPECT_TRUE(style.starts_with(kDecl));
  EXPECT_EQ(style.find("<cs:axisTitle>"), 215u);
  const auto root = parse(style);
  EXPECT_EQ(root.children.size(), 31u);
  EXPECT_EQ(count(style, "<cs:fontRef idx=\"minor\">"), 30u);
  EXPECT_NE(style.find("<cs:dataPointMarkerLayout symbol=\"circle\" size=\"5\"/>"), std::string::npos);
  EXPECT_TRUE(style.ends_with("</cs:wall></cs:chartStyle>"));
  EXPECT_EQ(style, chartex::write_style());

  const std::string colors = chartex::write_colors();
  EXPECT_EQ(colors.find("<a:schemeClr val=\"accent1\"/>"), 227u);
  EXPECT_TRUE(colors.ends_with("<a:schemeClr val=\"accent6\"/><cs:variation/></cs:colorStyle>"));
  // Six scheme colours in all, with accent1 at the pinned offset and accent6 last.
  EXPECT_EQ(count(colors, "<a:schemeClr"), 6u);
}

}  // namespace
}  // namespace tabryn
