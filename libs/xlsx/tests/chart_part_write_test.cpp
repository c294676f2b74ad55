/*
 * Tests chart::write and chart::reference_values against a small sales workbook. Whole parts are
 * compared with golden files through expect_golden. Smaller rules are checked by looking for
 * substrings that must or must not appear in the written part. The series-name cases show which
 * names become literals and which become cached cell references. The reference_values cases check
 * how a range is cut to the used range, where the cell cap lies, and when a reference yields no
 * cache at all, spilled values included.
 */
#include "tabryn/xlsx/chart_part.h"

#include <gtest/gtest.h>

#include "golden.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using test_support::expect_golden;

// Sheet1: A1 blank, B1 "Sales", A2:A4 months, B2:B4 10, 20.5 and the text "n/a"; C2 #DIV/0!.
Workbook sales_book() {
  // C3 holds -3 and C4 TRUE, so C2:C4 holds an error, a number and a boolean. The used range is
  // A1:C4.
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.set_cell(0, 1, Cell(Value::text("Sales")));
  const char* months[] = {"Jan", "Feb", "Mar & Apr"};
  // Row r + 1 puts the months in A2:A4, below the blank A1.
  for (uint32_t r = 0; r < 3; ++r) s.set_cell(r + 1, 0, Cell(Value::text(months[r])));
  s.set_cell(1, 1, Cell(Value::number(10)));
  s.set_cell(2, 1, Cell(Value::number(20.5)));
  s.set_cell(3, 1, Cell(Value::text("n/a")));
  s.set_cell(1, 2, Cell(Value::error(CellError::Div0)));
  s.set_cell(2, 2, Cell(Value::number(-3)));
  s.set_cell(3, 2, Cell(Value::boolean(true)));
  return wb;
}

Series series(std::optional<std::string> name, std::string values, std::optional<std::string> cats = std::nullopt) {
  Series s;
  s.name = std::move(name);
  s.values = std::move(values);
  s.categories = std::move(cats);
  return s;
}

// The title holds a newline, x_title is set and y_title is present but empty. The golden file
// fixes how each of these is written.
TEST(ChartWriter, ColumnClusteredWithCaches) {
  const Workbook wb = sales_book();
  Chart c;
  c.kind = ChartKind::ColumnClustered;
  c.title = "Monthly\nsales";
  c.series.push_back(series("Sheet1!$B$1", "Sheet1!$B$2:$B$4", "Sheet1!$A$2:$A$4"));
  c.series.back().color = Color::from_theme(4, 0);
  c.legend = LegendPosition::Bottom;
  c.gridlines = true;
  c.style = 3;
  c.x_title = "Month";
  c.y_title = "";
  expect_golden("chart/column_clustered.xml", chart::write(wb, 0, c));
}

// The golden file covers each series-name form: a quoted literal, bare text, a qualified reference
// and none. It also covers a value reference without a sheet, which resolves on sheet 0, a literal
// array on the secondary axes, and a pivot name with padding.
TEST(ChartWriter, ComboWithSecondaryAxes) {
  const Workbook wb = sales_book();
  Chart c;
  c.kind = ChartKind::Combo;
  c.series.push_back(series("\"First\"", "B2:B4", "A2:A4"));
  c.series.push_back(series("Second", "C2:C4"));
  c.series.push_back(series(std::nullopt, "Sheet1!$C$2:$C$4"));
  c.series.back().kind = ChartKind::ColumnStacked;
  c.series.push_back(series(std::nullopt, "{1,2,3}"));
  c.series.back().secondary = true;
  c.series.back().kind = ChartKind::LineMarkers;
  c.series.back().color = Color::from_rgb(0x00FF80);
  c.data_labels = true;
  c.legend = LegendPosition::Right;
  c.pivot = "  PivotTable1 ";
  expect_golden("chart/combo_secondary.xml", chart::write(wb, 0, c));
}

// Stock charts with 4 and 5 series. Each count has its own golden file, chosen by n.
TEST(ChartWriter, StockOfFourAndFive) {
  const Workbook wb = sales_book();
  for (size_t n : {4u, 5u}) {
    SCOPED_TRACE(n);
    Chart c;
    c.kind = ChartKind::Stock;
    for (size_t i = 0; i < n; ++i) c.series.push_back(series(std::nullopt, "B2:B4", "A2:A4"));
    c.series[1].color = Color::from_rgb(0x123456);
    expect_golden(fmt::format("chart/stock_{}.xml", n), chart::write(wb, 0, c));
  }
}

// The literals mix a non-number item, a ';' row separator, a quoted comma, doubled quotes and a
// trailing comma. The second series has only a blank value string.
TEST(ChartWriter, LiteralArrays) {
  const Workbook wb = sales_book();
  Chart c;
  c.kind = ChartKind::Line;
  c.series.push_back(series("Lit", "{1,2,x;4}", "{\"a,b\", c ,\"say \"\"hi\"\"\" !,}"));
  c.series.back().smooth = true;
  c.series.push_back(series(std::nullopt, " "));
  expect_golden("chart/literal_arrays.xml", chart::write(wb, 0, c));
}

// The golden file fixes what is written for each out-of-range value: polynomial order 9, a moving
// average of period 1, a width of 1e9, a negative backward value and a theme tint of -500.
TEST(ChartWriter, TrendlineClamps) {
  const Workbook wb = sales_book();
  Chart c;
  c.kind = ChartKind::Scatter;
  Series s = series(std::nullopt, "B2:B4", "C2:C4");
  s.color = Color::from_rgb(0xFF0000);
  Trendline poly;
  poly.kind = TrendlineKind::Polynomial{9};
  poly.name = "";
  poly.width = 2.0f;
  poly.forward = 0;
  poly.backward = -1;
  poly.intercept = -0.5;
  poly.display_equation = true;
  Trendline avg;
  avg.kind = TrendlineKind::MovingAverage{1};
  avg.color = Color::automatic();
  avg.forward = 1.5;
  avg.backward = 2;
  Trendline wide;
  wide.kind = TrendlineKind::Exponential{};
  wide.width = 1e9f;
  wide.dash = LineDash::SysDashDot;
  wide.color = Color::from_theme(5, -500);
  s.trendlines = {poly, avg, wide};
  c.series.push_back(s);
  c.x_title = "x";
  c.y_title = "y";
  expect_golden("chart/trendlines.xml", chart::write(wb, 0, c));
}

TEST(ChartWriter, SmallRules) {
  const Workbook wb = sales_book();
  struct Case {
    std::string what;
    Chart chart;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  auto chart = [](ChartKind k, std::vector<Series> s = {}) {
    Chart c;
    c.kind = k;
    c.series = std::move(s);
    return c;
  };
  Chart styled0 = chart(ChartKind::Pie);
  styled0.style = 0;
  Chart styled49 = chart(ChartKind::Pie);
  styled49.style = 49;
  Chart styled48 = chart(ChartKind::Pie);
  styled48.style = 48;
  styled48.title = "";
  Chart all_secondary = chart(ChartKind::Combo, {series(std::nullopt, "B2:B4")});
  all_secondary.series[0].secondary = true;
  Chart bar = chart(ChartKind::BarStacked100, {series("B1", "B2:B4")});
  bar.x_title = "cats";
  // The style cases show that 0 and 49 are left out and 48 is written. The first case also shows
  // that a pie gets no axis elements and no pivotSource when pivot is unset. A missing or empty
  // title makes autoTitleDeleted 1.
  const Case cases[] = {
      {"style 0", styled0, {"<c:autoTitleDeleted val=\"1\"/>"}, {"<c:style", "<c:pivotSource", "Ax>"}},
      {"style 49", styled49, {}, {"<c:style"}},
      {"style 48, empty title", styled48, {"<c:style val=\"48\"/>", "<c:autoTitleDeleted val=\"1\"/>"}, {"<c:title>"}},
      {"combo without series", chart(ChartKind::Combo),
       {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/><c:dLbls>"}, {}},
      {"combo all secondary", all_secondary,
       {"<c:lineChart><c:grouping val=\"standard\"/>", "<c:axId val=\"3\"/><c:axId val=\"4\"/></c:lineChart><c:catAx>",
        "<c:axId val=\"4\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"r\"/>",
        "<c:crossAx val=\"3\"/><c:crosses val=\"max\"/>"},
       {"<c:barChart>"}},
      {"horizontal bars, name from a cell of the own sheet", bar,
       {"<c:barDir val=\"bar\"/><c:grouping val=\"percentStacked\"/>", "<c:overlap val=\"100\"/>",
        "<c:tx><c:strRef><c:f>B1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v></c:pt>",
        "<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
        "<c:axPos val=\"l\"/><c:title>",
        "<c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
        "<c:axPos val=\"b\"/><c:numFmt"},
       {}},
      {"histogram falls back to columns", chart(ChartKind::Histogram, {series(std::nullopt, "B2:B4")}),
       {"<c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"}, {"<c:overlap"}},
      {"bubble sizes from the values", chart(ChartKind::Bubble, {series(std::nullopt, "C2:C4", "B2:B4")}),
       {"<c:bubbleSize><c:numRef><c:f>C2:C4</c:f>", "<c:valAx><c:axId val=\"1\"/>", "<c:bubble3D val=\"0\"/>"}, {}},
      {"unknown sheet: no cache", chart(ChartKind::Area, {series(std::nullopt, "Other!A1:A3")}),
       {"<c:val><c:numRef><c:f>Other!A1:A3</c:f></c:numRef></c:val>"}, {}},
      {"not a reference: no cache", chart(ChartKind::Area, {series("A1+1", "SUM(B2:B4)")}),
       {"<c:tx><c:v>A1+1</c:v></c:tx>", "<c:f>SUM(B2:B4)</c:f></c:numRef>"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = chart::write(wb, 0, c.chart);
    // On a failed check, the written part is printed along with the missing or unexpected
    // substring.
    for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
  }
}

// The cases show the name rules. Plain text and a quoted name both become a literal <c:v>. Outer
// spaces are trimmed before the quotes are removed, and '&' is escaped. A lone quote is kept as it
// is. A cell reference becomes a strRef with a cached value. A leading '=' is removed, and the
// sheet name keeps its written case.
TEST(ChartWriter, SeriesNames) {
  const Workbook wb = sales_book();
  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"Sales", "<c:tx><c:v>Sales</c:v></c:tx>"},
      {"\"Sales\"", "<c:tx><c:v>Sales</c:v></c:tx>"},
      {" \"Q1 & Q2\" ", "<c:tx><c:v>Q1 &amp; Q2</c:v></c:tx>"},
      {"\"", "<c:tx><c:v>\"</c:v></c:tx>"},
      {"B1", "<c:tx><c:strRef><c:f>B1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v>"},
      {"=sheet1!$B$1", "<c:tx><c:strRef><c:f>sheet1!$B$1</c:f><c:strCache>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    chart.kind = ChartKind::Pie;
    chart.series.push_back(series(c.name, "B2:B4"));
    const std::string text = chart::write(wb, 0, chart);
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
  }
}

TEST(ChartWriter, ReferenceValues) {
  // Empty becomes sheet index 1 with no cells. Tall becomes index 2 with cells at A100000 and B1,
  // so its used range is A1:B100000.
  Workbook wb = sales_book();
  Sheet empty = Sheet::make("Empty");
  wb.push_sheet(std::move(empty));
  Sheet tall = Sheet::make("Tall");
  tall.set_cell(99999, 0, Cell(Value::number(1)));
  tall.set_cell(0, 1, Cell(Value::number(2)));
  wb.push_sheet(std::move(tall));
  struct Case {
    std::string text;
    size_t sheet;
    std::optional<std::pair<uint64_t, uint64_t>> shape;
  };
  // The sheet index only matters for unqualified references: B2 with index 7 fails. A whole column
  // on a sheet with no cells fails because it stays at 1,048,576 cells, and a reversed range is
  // put in order. External, 3-D, expression and missing-sheet references give no values.
  const Case cases[] = {
      {"B:B", 0, std::pair{4, 1}},             // cut to the used range A1:C4
      {"'SHEET1'!$2:$3", 1, std::pair{2, 3}},  // sheet names ignore ASCII case
      {"Empty!A:A", 0, std::nullopt},          // 1,048,576 cells on a sheet without cells
      {"Empty!A1:B3", 0, std::pair{3, 2}},
      {"Tall!A:A", 0, std::pair{100000, 1}},   // exactly the cap
      {"Tall!A:B", 0, std::nullopt},           // 200,000 cells
      {"D10:E11", 0, std::nullopt},            // outside the used range
      {"B4:A1", 0, std::pair{4, 2}},
      {"Missing!A1", 0, std::nullopt},
      {"[1]Sheet1!A1", 0, std::nullopt},
      {"Sheet1:Tall!A1", 0, std::nullopt},
      {"A1+A2", 0, std::nullopt},
      {"B2", 7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = chart::reference_values(wb, c.sheet, c.text);
    ASSERT_EQ(got.has_value(), c.shape.has_value());
    if (!got) continue;
    EXPECT_EQ(got->rows, c.shape->first);
    EXPECT_EQ(got->cols, c.shape->second);
    // Whatever the shape, the flat value list holds exactly rows * cols entries.
    EXPECT_EQ(got->values.size(), got->rows * got->cols);
  }
  // Spilled values are cached like stored ones, and widen the used range.
  Sheet& spill = *wb.sheet_mut(1);
  // A SEQUENCE(3) formula in A1 of Empty spills to A1:A3, and the values for A2 and A3 live only
  // in spill_values. This widens the used range, so Empty!A:A now resolves to 3 cells.
  spill.set_cell(0, 0, Cell(Value::number(1), FormulaRef(Formula::parse("SEQUENCE(3)")), 0));
  spill.spill_ranges[CellRef{0, 0}] = RangeRef{{0, 0}, {2, 0}};
  spill.spill_values[CellRef{1, 0}] = Value::number(2);
  spill.spill_values[CellRef{2, 0}] = Value::number(3);
  const auto spilled = chart::reference_values(wb, 0, "Empty!A:A");
  ASSERT_TRUE(spilled);
  ASSERT_EQ(spilled->values.size(), 3u);
  EXPECT_EQ(spilled->values[2].as_number(), 3);
  Chart sc;
  sc.kind = ChartKind::Line;
  sc.series.push_back(series(std::nullopt, "Empty!A:A"));
  // The writer caches the spilled values as three numCache points in order.
  EXPECT_NE(chart::write(wb, 0, sc).find("<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\">"
                                         "<c:v>2</c:v></c:pt><c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:numCache>"),
            std::string::npos);

  // Values keep their cell types: B1 stays text, and B3 stays the number 20.5.
  const auto b = chart::reference_values(wb, 0, "B1:B4");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->values[0].as_text(), "Sales");
  EXPECT_EQ(b->values[2].as_number(), 20.5);
}

}  // namespace
}  // namespace tabryn
