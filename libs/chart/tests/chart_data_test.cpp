// Chart data resolution: references, unions, names, colours, kinds, categories and number formats.
#include "chart_test_support.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

using testing::put;

// Tests chart data resolution on small sheet-0 workbooks built with put. This helper fills A1:A3
// with 1..3 and C1:C3 with 10..30, the data for the union and formula cases.
Workbook sample() {
  Workbook wb = Workbook::make();
  for (int r = 1; r <= 3; ++r) {
    put(wb, "A" + std::to_string(r), r);
    put(wb, "C" + std::to_string(r), 10 * r);
  }
  return wb;
}

// Builds a chart of the given kind with only its series set.
Chart chart_of(ChartKind kind, std::vector<Series> series) {
  Chart c;
  c.kind = kind;
  c.series = std::move(series);
  return c;
}

// Builds a series with only its values reference text set.
Series values(std::string v) {
  Series s;
  s.values = std::move(v);
  return s;
}

// Reference text may be a parenthesised union, nested unions, padded with spaces, sheet-qualified
// with absolute markers, or a formula whose result is used, as SUM gives the single 6. Blank text
// yields nothing; a sheet index past the end yields an error value.
TEST(ResolveReference, UnionsAndFormulas) {
  const Workbook wb = sample();
  struct Case {
    const char* text;
    std::vector<double> numbers;
  } cases[] = {
      {"(A1:A3,C1:C3)", {1, 2, 3, 10, 20, 30}},
      {"(A1:A3)", {1, 2, 3}},
      {"=Sheet1!$A$1:$A$2", {1, 2}},
      {"  (A1, (C1,C2))  ", {1, 10, 20}},
      {"SUM(A1:A3)", {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto vals = resolve_reference(wb, 0, c.text, 0);
    ASSERT_EQ(vals.size(), c.numbers.size());
    for (size_t i = 0; i < vals.size(); ++i) {
      ASSERT_TRUE(vals[i].is_number());
      EXPECT_EQ(vals[i].as_number(), c.numbers[i]);
    }
  }
  EXPECT_TRUE(resolve_reference(wb, 0, "   ", 0).empty());
  EXPECT_TRUE(resolve_reference(wb, 7, "A1", 0).front().is_error());
}

// Plain rectangles are read straight from the sheet; the values must be those the evaluator reads.
TEST(ResolveReference, PlainRangesReadAsTheEvaluatorDoes) {
  // Builds a quoted sheet name, a dashed sheet name, and cells of every value kind. They include a
  // formula with a cached result, an uncalculated formula over a spill value, and spill values
  // outside formulas. Each text below must then resolve exactly as the evaluator reads it.
  Workbook wb = Workbook::make();
  Sheet other = Sheet::make("My Sheet");
  other.set_cell(0, 0, Cell(Value::number(7)));
  other.set_cell(1, 0, Cell(Value::text("x")));
  wb.push_sheet(std::move(other));
  Sheet dashed = Sheet::make("Sheet-1");
  dashed.set_cell(0, 0, Cell(Value::number(9)));
  wb.push_sheet(std::move(dashed));
  put(wb, "A1", 1);
  put(wb, "A2", "two");
  put(wb, 0, "A3", Value::boolean(true));
  put(wb, 0, "B1", Value::error(CellError::NA));
  Sheet* s = wb.sheet_mut(0);
  s->set_cell(0, 2, Cell(Value::number(5), FormulaRef(Formula::parse("2+3")), 0));
  s->set_cell(1, 2, Cell(Value(), FormulaRef(Formula::parse("D1")), 0));  // not calculated yet
  s->spill_values[CellRef{1, 2}] = Value::number(99);                    // hidden under the formula
  s->spill_values[CellRef{2, 2}] = Value::number(42);
  s->spill_values[CellRef{3, 3}] = Value::number(43);
  // Covers reversed corners, single cells, whole columns and rows, lower-case names, an unknown
  // sheet, doubled or spaced equals signs and a trailing space.
  const char* texts[] = {"A1:D4",        "=A1:D4",        "$A$1:$C$3",    "Sheet1!A1:C3", "'My Sheet'!A1:A3",
                         "'Sheet1'!A1",  "Sheet-1!A1",    "'Sheet-1'!A1", "D4:A1",        "C2",
                         "A1:A1",        "A:A",           "1:1",          "= A1:B2",      "==A1",
                         "sheet1!b1:c2", "Nowhere!A1:B2", "A1:B2 "};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const auto got = resolve_reference(wb, 0, t, 0);
    // The expectation comes from the evaluator on the trimmed text; an array result is compared
    // element by element, a scalar as one value.
    const Value v = calc::eval_formula_text(wb, 0, 0, 0, core::trim_white_space(t));
    std::vector<Value> want;
    if (v.is_array())
      want = v.as_array().data;
    else
      want.push_back(v);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].same_as(want[i])) << i;
  }
}

// Only numbers become values; text, booleans, errors and empty cells become empty entries. With no
// category reference, the labels are the 1-based positions as text, one per value.
TEST(ResolveChartData, ValuePresence) {
  Workbook wb = Workbook::make();
  put(wb, "A1", 1.5);
  put(wb, "A2", "text");
  put(wb, 0, "A3", Value::boolean(true));
  put(wb, 0, "A4", Value::error(CellError::Div0));
  const ChartData d = resolve_chart_data(wb, 0, chart_of(ChartKind::Line, {values("A1:A5")}));
  ASSERT_EQ(d.series.size(), 1u);
  const auto& v = d.series[0].values;
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0], 1.5);
  for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(v[i].has_value()) << i;
  EXPECT_EQ(d.categories, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// The tested name sits on the third series, so the fallback is "Series3". Multi-cell name
// references join their texts with spaces, and A5:J5 shows only the first eight cells are used.
// Quoted names unescape doubled quotes and plain text is trimmed. A reference to an empty cell
// falls back to the default name, and an unknown sheet is kept as literal text.
TEST(ResolveChartData, Names) {
  Workbook wb = Workbook::make();
  put(wb, "A1", "North");
  put(wb, "C1", "East");
  for (int c = 0; c < 10; ++c) put(wb, 0, core::column_letters(uint32_t(c)) + "5", Value::text("w" + std::to_string(c)));
  put(wb, "B2", "Sales");
  struct Case {
    std::optional<std::string> name;
    const char* expect;
  } cases[] = {
      {std::nullopt, "Series3"},
      {"=Sheet1!A1:C1", "North East"},
      {"=A5:J5", "w0 w1 w2 w3 w4 w5 w6 w7"},
      {"Q1", "Q1"},
      {"Sheet1!B2", "Sales"},
      {"\"Say \"\"hi\"\"\"", "Say \"hi\""},
      {"=D9", "Series3"},
      {"  Plain  ", "Plain"},
      {"Nowhere!A1", "Nowhere!A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    Series s = values("A1");
    s.name = c.name;
    const ChartData d = resolve_chart_data(wb, 0, chart_of(ChartKind::Line, {values("A1"), values("A1"), s}));
    EXPECT_EQ(d.series[2].name, c.expect);
  }
}

// Series without a colour take the default palette: the first gets theme colour 4, and the seventh
// a tint of 0x156082 equal to default_series_color(6). The explicit theme colour on the eighth
// resolves to black here.
TEST(ResolveChartData, ColoursAndPalette) {
  Workbook wb = Workbook::make();
  std::vector<Series> list(8, values("A1:A50"));
  list[7].color = Color::from_theme(12, 0);
  const ChartData d = resolve_chart_data(wb, 0, chart_of(ChartKind::ColumnClustered, list));
  const Theme th = Theme::make_default();
  EXPECT_EQ(d.series[0].color, rgb(th.colors[4]));
  const Rgb8 light = theme::apply_tint(Rgb8{0x15, 0x60, 0x82}, 0.4);
  EXPECT_EQ(d.series[6].color, (Rgba{light.r, light.g, light.b, 255}));
  EXPECT_EQ(d.series[6].color, default_series_color(6));
  EXPECT_EQ(d.series[7].color, rgb(0x000000));
  EXPECT_EQ(d.palette.size(), 36u);
}

// A Combo chart with no per-series kinds gives the first series clustered columns and the second a
// line. A Combo kind on a series inside a Line chart becomes Line. Scatter categories become x
// values only when every cell is a number: "two" keeps them as text labels.
TEST(ResolveChartData, KindsAndXValues) {
  Workbook wb = Workbook::make();
  put(wb, "A1", 1);
  put(wb, "A2", "two");
  put(wb, "B1", 5);
  put(wb, "B2", 6);
  Series inline_combo = values("B1:B2");
  inline_combo.kind = ChartKind::Combo;
  const ChartData combo = resolve_chart_data(wb, 0, chart_of(ChartKind::Combo, {values("B1:B2"), values("B1:B2")}));
  EXPECT_EQ(combo.series[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(combo.series[1].kind, ChartKind::Line);
  EXPECT_EQ(resolve_chart_data(wb, 0, chart_of(ChartKind::Line, {inline_combo})).series[0].kind, ChartKind::Line);

  Series xy = values("B1:B2");
  xy.categories = "A1:A2";
  const ChartData sc = resolve_chart_data(wb, 0, chart_of(ChartKind::Scatter, {xy}));
  EXPECT_FALSE(sc.series[0].x_values.has_value());
  EXPECT_EQ(sc.categories, (std::vector<std::string>{"1", "two"}));
  xy.categories = "B1:B2";
  const ChartData sc2 = resolve_chart_data(wb, 0, chart_of(ChartKind::Scatter, {xy}));
  ASSERT_TRUE(sc2.series[0].x_values.has_value());
  EXPECT_EQ((*sc2.series[0].x_values)[1], 6);
}

// Category labels use each cell's number format, so 45000 in d-mmm shows as 15-Mar and the General
// cell as plain 45001. A plain range takes its number format from the first value cell, while the
// union series reports General even though it also starts at B2.
TEST(ResolveChartData, CategoryLabelsAndFormats) {
  Workbook wb = Workbook::make();
  wb.date_system = DateSystem::D1900;
  const uint32_t date = testing::format_style(wb, "d-mmm");
  const uint32_t money = testing::format_style(wb, "0.00");
  const uint32_t general = testing::format_style(wb, "GENERAL");
  put(wb, "A2", 45000, date);
  put(wb, "A3", 45001, general);
  put(wb, "B2", 3, money);
  put(wb, "B3", 4);
  Series s = values("=Sheet1!B2:B9");
  s.categories = "A2:A3";
  Series un = values("(B2:B3,B2)");
  const ChartData d = resolve_chart_data(wb, 0, chart_of(ChartKind::Line, {s, un}));
  EXPECT_EQ(d.categories, (std::vector<std::string>{"15-Mar", "45001"}));
  EXPECT_EQ(d.series[0].number_format, "0.00");
  EXPECT_EQ(d.series[1].number_format, "General");
}

// An empty chart gives no series and no palette; 300 series are cut to 255, and 20 trendlines on
// one series to 16.
TEST(ResolveChartData, Limits) {
  Workbook wb = Workbook::make();
  EXPECT_TRUE(resolve_chart_data(wb, 0, Chart{}).series.empty());
  EXPECT_TRUE(resolve_chart_data(wb, 0, Chart{}).palette.empty());
  std::vector<Series> many(300, values("1"));
  many[0].trendlines.resize(20);
  const ChartData d = resolve_chart_data(wb, 0, chart_of(ChartKind::Line, many));
  EXPECT_EQ(d.series.size(), 255u);
  EXPECT_EQ(d.series[0].trendlines.size(), 16u);
  // Whole columns stop at 100,000 values.
  put(wb, "A200000", 1);
  EXPECT_EQ(resolve_reference(wb, 0, "A:A", 0).size(), kMaxValuesPerReference);
}

}  // namespace
}  // namespace tabryn::chart
