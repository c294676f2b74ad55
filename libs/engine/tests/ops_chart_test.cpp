// Insert, chart and drawing helpers, the chart element edit and the analysis report edit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabryn/engine/ops/analysis_output.h"
#include "tabryn/engine/ops/chart_element.h"
#include "tabryn/engine/ops/insert_ops.h"
#include "tabryn/engine/ops/trendline_params.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using nlohmann::json;

// Exercises the chart.addElement edit, default chart titles and trendline targets, small ink,
// name, link, page setup and recommendation helpers, trendline parameter parsing and the analysis
// report writer. The ChartEdit fixture builds a workbook whose second sheet holds three charts.
// Each edit runs through an EditTx, so the tests can read back the charts, the changed cells and
// the structural flag.
constexpr std::string_view kCmd = "chart.addElement";

// Builds a series with only its name formula and its own kind set, leaving everything else
// default.
Series series(std::optional<std::string> name = std::nullopt, std::optional<ChartKind> kind = std::nullopt) {
  Series s;
  s.name = std::move(name);
  s.kind = kind;
  return s;
}

TEST(OpsInsert, DefaultTitle) {
  // The stub evaluator maps each name formula to text, an error or a number, so each display
  // branch of default_title is reached.
  const chart::FormulaTextEval eval = [](std::string_view f) {
    if (f == "=Sheet1!B1") return Value::text("Revenue");
    if (f == "=Gone!B1") return Value::error(CellError::Ref);
    return Value::number(2.5);
  };
  const std::vector<Series> one_named = {series("=Sheet1!B1")};
  // A single named series gives its evaluated name, shown as text even for an error or a number.
  // An explicit title wins. A lone unnamed series gives no title, and two series or none fall back
  // to Chart Title.
  EXPECT_EQ(chart::default_title(std::nullopt, one_named, eval), "Revenue");
  EXPECT_EQ(chart::default_title(std::string("Mine"), one_named, eval), "Mine");
  EXPECT_EQ(chart::default_title(std::nullopt, std::vector<Series>{series("=Gone!B1")}, eval), "#REF!");
  EXPECT_EQ(chart::default_title(std::nullopt, std::vector<Series>{series("=C1")}, eval), "2.5");
  EXPECT_EQ(chart::default_title(std::nullopt, std::vector<Series>{series()}, eval), std::nullopt);
  EXPECT_EQ(chart::default_title(std::nullopt, std::vector<Series>{series("=Sheet1!B1"), series()}, eval),
            "Chart Title");
  EXPECT_EQ(chart::default_title(std::nullopt, {}, eval), "Chart Title");
  EXPECT_EQ(chart::default_axis_title(), "Axis Title");
}

TEST(OpsInsert, TrendlineSeries) {
  Chart stacked;
  stacked.kind = ChartKind::LineStacked;
  stacked.series = {series(), series()};
  const std::vector<size_t> both = {0, 1};
  // A stacked line chart takes no trendlines, so even valid indices give an empty list.
  EXPECT_TRUE(chart::trendline_series(stacked, both).empty());
  Chart combo;
  combo.kind = ChartKind::Combo;
  combo.series = {series(std::nullopt, ChartKind::Line), series(std::nullopt, ChartKind::Pie),
                  series(), series(std::nullopt, ChartKind::Combo)};
  const std::vector<size_t> all = {3, 1, 0, 2, 9};
  // Only the pie series at index 1 is dropped. The rest keep the order given, including index 9,
  // which is past the chart's four series.
  EXPECT_EQ(chart::trendline_series(combo, all), (std::vector<size_t>{3, 0, 2, 9}));
}

TEST(OpsInsert, SmallChecks) {
  const std::vector<ink::Point> pts = {{0, 34.1f}, {20, 20}};
  EXPECT_TRUE(ink::any_point_near(pts, 40, 40, 0, 40));   // 5.9 from (0, 40), tolerance 6
  const std::vector<ink::Point> far = {{0, 33.5f}};
  EXPECT_FALSE(ink::any_point_near(far, 40, 40, 0, 40));  // 6.5
  const std::vector<ink::Point> thin = {{0, 98.9f}};
  EXPECT_TRUE(ink::any_point_near(thin, 3, 100, 0, 100));  // 1.1 < 1.2
  const std::vector<ink::Point> thin_far = {{0, 98.7f}};
  EXPECT_FALSE(ink::any_point_near(thin_far, 3, 100, 0, 100));

  // The lookup matches the name case-insensitively, whatever the name's scope.
  std::vector<DefinedName> names(1);
  names[0].name = "sales";
  names[0].scope = 2;
  EXPECT_TRUE(table::name_is_defined_name(names, "Sales"));
  EXPECT_FALSE(table::name_is_defined_name(names, "Sales2"));

  // Letters, plus, hyphen and dot pass, and an empty scheme is not flagged. Underscore, space and
  // bytes outside ASCII are flagged.
  for (const char* ok : {"mailto", "ms-settings", "a+b.c", ""}) {
    SCOPED_TRACE(ok);
    EXPECT_FALSE(link::scheme_has_bad_char(ok));
  }
  for (const char* bad : {"my_app", "mail to", "caf\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(link::scheme_has_bad_char(bad));
  }

  // Only boolean values are read, so the string yes leaves gridlines unset. Input that is not an
  // object leaves every flag unset.
  const auto f = page_setup::read_flags(json{{"centerH", true}, {"gridlines", "yes"}, {"headings", false}});
  EXPECT_EQ(f.center_h, true);
  EXPECT_EQ(f.center_v, std::nullopt);
  EXPECT_EQ(f.gridlines, std::nullopt);
  EXPECT_EQ(f.headings, false);
  EXPECT_EQ(page_setup::read_flags(json::array()).center_h, std::nullopt);

  const std::vector<chart::Recommendation> recs = {{"column", "clustered", "Clustered Column"}};
  // Each recommendation becomes an object keyed type, subtype and label.
  EXPECT_EQ(chart::recommendations_to_json(recs),
            json::parse(R"([{"type":"column","subtype":"clustered","label":"Clustered Column"}])"));
}

TEST(OpsTrendline, Params) {
  struct Case {
    const char* params;
    TrendlineKind kind;
    double forward;
  } cases[] = {
      {R"({})", TrendlineKind::Linear{}, 0},
      {R"({"type":"polynomial","order":9})", TrendlineKind::Polynomial{6}, 0},
      {R"({"type":"polynomial","order":1})", TrendlineKind::Polynomial{2}, 0},
      {R"({"type":"movingAverage","period":300})", TrendlineKind::MovingAverage{255}, 0},
      {R"({"type":"movingAverage","period":2.5})", TrendlineKind::MovingAverage{2}, 0},
      {R"({"type":"linearForecast"})", TrendlineKind::Linear{}, 2},
      {R"({"type":"linearForecast","forward":3})", TrendlineKind::Linear{}, 3},
      {R"({"type":"linearForecast","forward":-1})", TrendlineKind::Linear{}, 2},
      {R"({"type":"linear","forward":-1})", TrendlineKind::Linear{}, 0},
      {R"({"type":"power","forward":1.5})", TrendlineKind::Power{}, 1.5},
  };
  // Polynomial order is clamped into 2 to 6, and moving average periods are capped at 255 with
  // fractions dropped. linearForecast becomes Linear with forward 2 when forward is missing or
  // negative. Other types keep their forward, or 0 when it is negative.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    auto t = cmd::extra::parse_trendline_params(kCmd, json::parse(c.params));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->kind, c.kind);
    EXPECT_EQ(t->forward, c.forward);
  }
  // A display flag that is not a boolean reads as false instead of failing the parse.
  auto t = cmd::extra::parse_trendline_params(kCmd, json{{"displayEquation", true}, {"displayRSquared", "yes"}});
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->display_equation);
  EXPECT_FALSE(t->display_r_squared);
  // Errors name the command whose parameters these are.
  auto bad = cmd::extra::parse_trendline_params("test.trend", json{{"type", "Linear"}});
  ASSERT_FALSE(bad.has_value());
  // Type names are case-sensitive, so Linear is refused.
  EXPECT_EQ(bad.error(), CmdError::invalid_params("test.trend", "unknown trendline type `Linear`"));
}

// Sheet index 1 holds chart 17, a clustered column with three plain series, and chart 18, a combo
// whose first series is a pie. It also holds chart 19, a stacked column with one series.
class ChartEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    Workbook wb = Workbook::make();
    Sheet s = Sheet::make("Sheet2");
    Chart c;
    c.id = 17;
    c.kind = ChartKind::ColumnClustered;
    c.series = {series(), series(), series()};
    s.charts.push_back(c);
    Chart combo;
    combo.id = 18;
    combo.kind = ChartKind::Combo;
    combo.series = {series(std::nullopt, ChartKind::Pie), series()};
    s.charts.push_back(combo);
    Chart stacked;
    stacked.id = 19;
    stacked.kind = ChartKind::ColumnStacked;
    stacked.series = {series()};
    s.charts.push_back(stacked);
    wb.push_sheet(std::move(s));
    tx = std::make_unique<EditTx>(std::move(wb), sel);
  }
  // Returns a chart on sheet 1 from inside the transaction, so tests can seed fields between
  // edits.
  Chart& chart(size_t i) { return (*tx->sheet_mut(1))->charts[i]; }
  std::expected<json, CmdError> run(size_t chart_index, std::string element, bool on, json params = json::object(),
                                    std::optional<std::string> position = std::nullopt) {
    // Every call targets sheet 1. params carry trendline options, and position picks the legend
    // side.
    return chart::add_element_edit(*tx, kCmd, {1, chart_index, std::move(element), on, std::move(position)}, params);
  }

  Selection sel = Selection::at({0, 0});
  std::unique_ptr<EditTx> tx;
};

TEST_F(ChartEdit, TitleLegendAndAxisTitles) {
  auto r = run(0, "title", true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (json{{"chart", 17}}));
  EXPECT_EQ(chart(0).title, "Chart Title");
  chart(0).title = "Sales";
  // An existing title survives turning the title on, and turning it off empties it. An empty title
  // then counts as absent, so the default comes back on the next turn on.
  ASSERT_TRUE(run(0, "title", true));
  EXPECT_EQ(chart(0).title, "Sales");
  ASSERT_TRUE(run(0, "title", false));
  EXPECT_EQ(chart(0).title, "");
  ASSERT_TRUE(run(0, "title", true));
  EXPECT_EQ(chart(0).title, "Chart Title");

  struct Case {
    std::optional<std::string> position;
    bool on;
    LegendPosition expected;
  } legends[] = {{"left", true, LegendPosition::Left},     {"Top", true, LegendPosition::Bottom},
                 {std::nullopt, true, LegendPosition::Bottom}, {"right", true, LegendPosition::Right},
                 {"top", true, LegendPosition::Top},        {"top", false, LegendPosition::None}};
  // Positions match lowercase only, so Top and a missing position both give Bottom. Turning the
  // legend off gives None whatever position is passed.
  for (const auto& c : legends) {
    SCOPED_TRACE(c.position.value_or("(none)"));
    ASSERT_TRUE(run(0, "legend", c.on, json::object(), c.position));
    EXPECT_EQ(chart(0).legend, c.expected);
  }

  // An x title that is present but empty stays empty, while the missing y title gets the default.
  // Turning axis titles off unsets both.
  chart(0).x_title = "";
  ASSERT_TRUE(run(0, "axisTitles", true));
  EXPECT_EQ(chart(0).x_title, "");
  EXPECT_EQ(chart(0).y_title, "Axis Title");
  ASSERT_TRUE(run(0, "axisTitles", false));
  EXPECT_FALSE(chart(0).x_title || chart(0).y_title);

  ASSERT_TRUE(run(0, "smooth", true));
  EXPECT_TRUE(chart(0).series[2].smooth);
  ASSERT_TRUE(run(0, "dataLabels", true));
  ASSERT_TRUE(run(0, "gridlines", true));
  EXPECT_TRUE(chart(0).data_labels && chart(0).gridlines);
  // None of these chart edits records a changed cell or makes the edit structural.
  EXPECT_TRUE(tx->changed.empty());
  EXPECT_FALSE(tx->structural);
}

TEST_F(ChartEdit, Trendlines) {
  // The first call adds a trendline to series 1 only, and the second adds one to each series. That
  // leaves series 1 with two.
  ASSERT_TRUE(run(0, "trendline", true, json{{"series", 1}}));
  ASSERT_TRUE(run(0, "trendline", true));
  EXPECT_EQ(chart(0).series[0].trendlines.size(), 1u);
  EXPECT_EQ(chart(0).series[1].trendlines.size(), 2u);
  // On the combo chart the pie series is skipped without failing the edit.
  ASSERT_TRUE(run(1, "trendline", true));
  EXPECT_TRUE(chart(1).series[0].trendlines.empty());
  EXPECT_EQ(chart(1).series[1].trendlines.size(), 1u);
  // Turning trendlines off succeeds and clears series 1, even with the type Linear that parsing
  // refuses.
  ASSERT_TRUE(run(0, "trendline", false, json{{"type", "Linear"}}));
  EXPECT_TRUE(chart(0).series[1].trendlines.empty());
}

TEST_F(ChartEdit, Errors) {
  // A stacked chart, and a pie series inside a combo, both fail with this message when asked for a
  // trendline.
  const CmdError kinds = CmdError::invalid_params(
      "chart.addElement", "trendlines need a 2-D column, bar, line, area, scatter or bubble series");
  struct Case {
    size_t sheet, chart;
    const char* element;
    bool on;
    json params;
    CmdError error;
  } cases[] = {
      {5, 0, "title", true, json::object(), CmdError::message("no such sheet")},
      {1, 3, "title", true, json::object(), CmdError::invalid_params("chart", "no such chart")},
      {1, 0, "Title", true, json::object(), CmdError::invalid_params("chart.addElement", "unknown element `Title`")},
      {1, 0, "trendline", false, json{{"series", 3}}, CmdError::invalid_params("chart.addElement", "no such series")},
      {1, 2, "trendline", true, json::object(), kinds},
      {1, 1, "trendline", true, json{{"series", 0}}, kinds},
      {1, 0, "trendline", true, json{{"type", "cubic"}},
       CmdError::invalid_params("chart.addElement", "unknown trendline type `cubic`")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // A bad sheet index fails with a plain message, and a bad chart index names chart as the
    // command. A series index out of range fails even when turning off.
    auto r = chart::add_element_edit(*tx, kCmd, {c.sheet, c.chart, c.element, c.on, std::nullopt}, c.params);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.error.kind());
    EXPECT_EQ(r.error().first(), c.error.first());
    EXPECT_EQ(r.error().second(), c.error.second());
  }
}

// J10 and B1 are bold cells listed in clear, and row 2 carries a bold row style. This shows which
// formatting the report keeps.
TEST(OpsAnalysisOutput, WritesReportOverAllowedCells) {
  Workbook wb = Workbook::make();
  Selection sel = Selection::at({0, 0});
  {
    Sheet* s = wb.sheet_mut(0);
    Style bold;
    bold.font.bold = true;
    const uint32_t ib = wb.styles.intern(bold);
    s->set_cell(9, 9, Cell(Value::number(1), ib));  // J10: cleared, not filled by the report
    s->set_cell(0, 1, Cell(Value::number(2), ib));  // B1: overwritten as a percentage
    s->rows[1].style = ib;                          // row 2 styled
  }
  EditTx tx(std::move(wb), sel);
  analysis::Report rep;
  rep.sheet = 0;
  rep.top_left = {0, 0};
  rep.cells[{0, 0}] = Value::text("Mean");
  rep.cells[{0, 1}] = Value::number(0.25);
  rep.cells[{1, 0}] = Value::number(3);
  rep.percent_cells = {{0, 1}};
  rep.clear = {{9, 9}, {0, 1}};
  const auto out = analysis::write_report_edit(tx, rep);
  EXPECT_FALSE(out.sheet_added);
  EXPECT_FALSE(tx.structural);
  const Sheet& s = *tx.book.sheet(0);
  ASSERT_TRUE(s.cells.get(9, 9));
  EXPECT_TRUE(s.cells.get(9, 9)->value.is_empty());
  // Clearing empties the value but keeps the cell and its bold style.
  EXPECT_TRUE(tx.book.styles.style(s.cells.get(9, 9)->style).font.bold);
  const Style& pct = tx.book.styles.style(s.cells.get(0, 1)->style);
  // The percentage format is merged into the cell's existing style, so B1 stays bold.
  EXPECT_EQ(pct.num_fmt_text(), "0.00%");
  EXPECT_TRUE(pct.font.bold);
  EXPECT_TRUE(tx.book.styles.style(s.cells.get(1, 0)->style).font.bold);  // row style
  EXPECT_EQ(s.cells.get(0, 0)->value.as_text(), "Mean");
  // Cleared cells come first, in clear order, followed by the written cells in map order, so B1
  // appears twice.
  EXPECT_EQ(tx.changed, (std::vector<ChangedCell>{{0, 9, 9}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}));
}

TEST(OpsAnalysisOutput, NewSheetMakesTheEditStructural) {
  Selection sel = Selection::at({0, 0});
  EditTx tx(Workbook::make(), sel);
  analysis::Report rep;
  rep.new_sheet = "Report";
  rep.sheet = 1;
  // top_left offsets the report, so relative cell 0,0 lands at row 2, column 2 of the new sheet.
  rep.top_left = {2, 2};
  rep.cells[{0, 0}] = Value::number(1);
  const auto out = analysis::write_report_edit(tx, rep);
  EXPECT_TRUE(out.sheet_added);
  EXPECT_EQ(out.sheet, 1u);
  // Adding the sheet is what marks the edit structural here.
  EXPECT_TRUE(tx.structural);
  ASSERT_EQ(tx.book.sheets.size(), 2u);
  EXPECT_EQ(tx.book.sheet(1)->name, "Report");
  EXPECT_EQ(tx.book.sheet(1)->cell_value(2, 2).as_number(), 1);
}

}  // namespace
}  // namespace tabryn
