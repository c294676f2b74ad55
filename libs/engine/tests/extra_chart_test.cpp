// The chart edits of the extra commands: which chart they find, quick layouts, colours, the data a
// chart is drawn from, elements and trendlines, moving a chart and colouring series and shapes.
#include "cmd/extra_chart.h"
#include "extra_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

// Uses the ExtraTest helpers unchanged.
class ExtraChart : public ExtraTest {};

// Without a usable id the commands act on the last chart of the active sheet, here id 7. Only a
// non-negative whole JSON number is taken as an id.
TEST_F(ExtraChart, FindsTheChartByIdOnTheActiveSheetElseTheLast) {
  add_sheet("Sheet2");
  add_chart(3, 1);
  add_chart(7, 1);
  // This chart goes on the second sheet, so id 9 is absent from the active sheet.
  add_chart(9, 1, ChartKind::ColumnClustered, 1);
  const struct Case {
    json params;
    std::string reply;
  } cases[] = {
      {json::object(), R"({"chart":7})"},
      {{{"chart", 3}}, R"({"chart":3})"},
      {{{"chart", "3"}}, R"({"chart":7})"},   // a text is no id
      {{{"chart", 3.5}}, R"({"chart":7})"},
      {{{"chart", -3}}, R"({"chart":7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(ok("chart.quickLayout", c.params), c.reply);
  }
  // A chart of another sheet, and a sheet without charts.
  EXPECT_EQ(fails("chart.quickLayout", {{"chart", 9}}), "invalid parameters for `chart`: no chart on this sheet");
  ASSERT_TRUE(run("sheet.activate", {{"sheet", 1}}));
  // Empties the second sheet's charts after activating it, so the command finds none.
  edit([](Sheet& s) { s.charts.clear(); }, 1);
  EXPECT_EQ(fails("chart.changeColors"), "invalid parameters for `chart`: no chart on this sheet");
}

// A missing or unrecognised layout, such as 0, 7 or 2.5, gives the same chart as most layouts:
// legend right, gridlines on, no labels and no axis titles. Only layouts 5 and 6 keep the x title
// and add a y title.
TEST_F(ExtraChart, QuickLayouts) {
  add_chart(1, 2);
  const struct Case {
    json layout;
    LegendPosition legend;
    bool labels, gridlines;
    std::optional<std::string> x_title, y_title;
  } cases[] = {
      {nullptr, LegendPosition::Right, false, true, std::nullopt, std::nullopt},
      {0, LegendPosition::Right, false, true, std::nullopt, std::nullopt},
      {7, LegendPosition::Right, false, true, std::nullopt, std::nullopt},
      {2.5, LegendPosition::Right, false, true, std::nullopt, std::nullopt},
      {2, LegendPosition::Top, true, false, std::nullopt, std::nullopt},
      {3, LegendPosition::Bottom, false, true, std::nullopt, std::nullopt},
      {4, LegendPosition::Bottom, true, false, std::nullopt, std::nullopt},
      {5, LegendPosition::None, false, true, "Sales", "Axis Title"},
      {6, LegendPosition::Right, false, true, "Sales", "Axis Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.dump());
    // Restores the same titles before every case, x title present and y title absent, so each
    // layout starts from one state.
    edit([](Sheet& s) {
      s.charts[0].x_title = "Sales";
      s.charts[0].y_title.reset();
    });
    json p = json::object();
    if (!c.layout.is_null()) p["layout"] = c.layout;
    EXPECT_EQ(ok("chart.quickLayout", p), R"({"chart":1})");
    EXPECT_EQ(chart().legend, c.legend);
    EXPECT_EQ(chart().data_labels, c.labels);
    EXPECT_EQ(chart().gridlines, c.gridlines);
    EXPECT_EQ(chart().x_title, c.x_title);
    EXPECT_EQ(chart().y_title, c.y_title);
  }
}

// Explicit colours repeat in turn over all eight series. Entries that are not colour texts, such
// as 5 and "bad", are skipped, and the leading "#" is optional.
TEST_F(ExtraChart, ChangeColors) {
  add_chart(1, 8);
  auto tints = [&] {
    std::vector<std::optional<Color>> out;
    for (const Series& s : chart().series) out.push_back(s.color);
    return out;
  };
  auto shades = [](uint8_t slot, std::vector<int16_t> t) {
    std::vector<std::optional<Color>> out;
    for (int16_t x : t) out.push_back(Color::from_theme(slot, x));
    return out;
  };
  const auto red = Color::from_rgb(0xFF0000), green = Color::from_rgb(0x00FF00);
  const std::vector<std::optional<Color>> automatic(8);
  const struct Case {
    json params;
    std::vector<std::optional<Color>> colors;
  } cases[] = {
      {{{"colors", {"#FF0000", 5, "bad", "00FF00"}}}, {red, green, red, green, red, green, red, green}},
      {{{"palette", "monochrome"}}, shades(4, {-400, -200, 0, 200, 400, 600, 800, 800})},
      {{{"colors", json::array()}, {"palette", "accent3"}}, shades(6, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {{{"palette", "accent"}}, shades(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {{{"palette", "accent0"}}, shades(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {{{"palette", "accentx"}}, shades(4, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {{{"palette", "accent9"}}, shades(9, {-500, -250, 0, 250, 500, 750, 800, 800})},
      {{{"palette", "Monochrome"}}, automatic},
      {json::object(), automatic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(ok("chart.changeColors", c.params), R"({"chart":1})");
    EXPECT_EQ(tints(), c.colors);
  }
}

// Indices name the series as they were before removal. Duplicates, out-of-range and negative
// numbers, and texts are ignored, and one series always remains. With {0, 1, 2} the higher indices
// go first, so series 0, column B, is the one kept.
TEST_F(ExtraChart, SelectDataRemovesSeriesFromTheTopAndKeepsOne) {
  const struct Case {
    json remove;
    size_t series;
    std::vector<std::string> kept;  // values of the series left
  } cases[] = {
      {json{0, 0, 5, -1, "1"}, 3, {"Sheet1!$C$2:$C$5", "Sheet1!$D$2:$D$5"}},
      {json{0, 1, 2}, 3, {"Sheet1!$B$2:$B$5"}},
      {json{2, 1}, 3, {"Sheet1!$B$2:$B$5"}},
      {json{0}, 1, {"Sheet1!$B$2:$B$5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove.dump());
    // Starts each case from a freshly added chart with the given number of series.
    edit([](Sheet& s) { s.charts.clear(); });
    add_chart(1, c.series);
    EXPECT_EQ(ok("chart.selectData", {{"removeSeries", c.remove}}), R"({"chart":1})");
    std::vector<std::string> kept;
    for (const Series& s : chart().series) kept.push_back(s.values);
    EXPECT_EQ(kept, c.kept);
  }
}

// The source is stored with its sheet name as the workbook spells it and without a leading "=".
// Quoted names stay quoted. Series count follows the columns, or the rows with byRows, because no
// first row or column reads as labels.
TEST_F(ExtraChart, SelectDataRangesAndCategories) {
  add_sheet("Sheet2");
  add_sheet("My Data");
  add_chart(1, 3);
  // Numbers everywhere, so no first row or column reads as labels.
  for (size_t i = 0; i < 3; ++i) {
    // Fills A1:E20 with r + c on each of the three sheets.
    edit([](Sheet& s) {
      for (uint32_t r = 0; r < 20; ++r) {
        for (uint32_t c = 0; c < 5; ++c) s.set_value(r, c, Value::number(r + c));
      }
    }, i);
  }
  const struct Case {
    json params;
    std::string source;
    bool by_rows;
    size_t series;
    std::optional<std::string> categories;  // of the first series
  } cases[] = {
      {{{"range", "=Sheet2!A1:C5"}}, "Sheet2!A1:C5", false, 3, std::nullopt},
      {{{"range", "sheet2!A1:E3"}}, "Sheet2!A1:E3", true, 3, std::nullopt},
      {{{"range", "A1:E4"}}, "Sheet1!A1:E4", false, 5, std::nullopt},
      {{{"range", "A1:E4"}, {"byRows", true}}, "Sheet1!A1:E4", true, 4, std::nullopt},
      {{{"range", "'My Data'!B2:E20"}}, "'My Data'!B2:E20", false, 4, std::nullopt},
      {{{"range", "A1:A1000000"}}, "Sheet1!A1:A1000000", false, 1, std::nullopt},
      {{{"categories", "A2"}}, "Sheet1!A1:A1000000", false, 1, "Sheet1!$A$2:$A$2"},
      {{{"categories", "=sheet2!A:A"}}, "Sheet1!A1:A1000000", false, 1, "Sheet2!$A$1:$A$1048576"},
      {{{"categories", "="}}, "Sheet1!A1:A1000000", false, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(ok("chart.selectData", c.params), R"({"chart":1})");
    EXPECT_EQ(chart().source, c.source);
    EXPECT_EQ(chart().by_rows, c.by_rows);
    EXPECT_EQ(chart().series.size(), c.series);
    EXPECT_EQ(chart().series.at(0).categories, c.categories);
  }
}

TEST_F(ExtraChart, SelectDataRefusals) {
  const struct Case {
    json params;
    std::string error;
  } cases[] = {
      {{{"range", "A:A"}}, "invalid parameters for `chart.selectData`: range too large for a chart"},
      {{{"range", "Nope!A1:B2"}}, "invalid parameters for `chart.selectData`: no such sheet"},
      {{{"range", "A1:B2+1"}}, "invalid parameters for `chart.selectData`: not a range"},
      {{{"categories", "x y"}}, "invalid parameters for `chart.selectData`: `categories` is not a range"},
      {{{"categories", 7}}, "invalid parameters for `chart.selectData`: missing `range`, `categories` or `removeSeries`"},
      {{{"removeSeries", json::array()}, {"byRows", true}},
       "invalid parameters for `chart.selectData`: missing `range`, `categories` or `removeSeries`"},
      // The parameters are checked before the chart is looked for.
      {{{"removeSeries", {0}}}, "invalid parameters for `chart`: no chart on this sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(fails("chart.selectData", c.params), c.error);
  }
}

// "on" counts as off only when it is the JSON boolean false, so the text "false" turns the title
// on. Legend positions are lower-case names; "Right" is unrecognised and gives bottom.
TEST_F(ExtraChart, AddElement) {
  add_chart(1, 2);
  const struct Case {
    json params;
    std::optional<std::string> title, x_title, y_title;
    LegendPosition legend;
  } cases[] = {
      {json::object(), "Chart Title", std::nullopt, std::nullopt, LegendPosition::None},
      {{{"on", false}}, "", std::nullopt, std::nullopt, LegendPosition::None},
      {{{"on", "false"}}, "Chart Title", std::nullopt, std::nullopt, LegendPosition::None},
      {{{"element", "legend"}, {"position", "left"}}, "Chart Title", std::nullopt, std::nullopt, LegendPosition::Left},
      {{{"element", "legend"}, {"position", "Right"}}, "Chart Title", std::nullopt, std::nullopt,
       LegendPosition::Bottom},
      {{{"element", "legend"}, {"on", false}}, "Chart Title", std::nullopt, std::nullopt, LegendPosition::None},
      {{{"element", "axisTitles"}}, "Chart Title", "Axis Title", "Axis Title", LegendPosition::None},
      {{{"element", "axisTitles"}, {"on", false}}, "Chart Title", std::nullopt, std::nullopt, LegendPosition::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(ok("chart.addElement", c.params), R"({"chart":1})");
    EXPECT_EQ(chart().title, c.title);
    EXPECT_EQ(chart().x_title, c.x_title);
    EXPECT_EQ(chart().y_title, c.y_title);
    EXPECT_EQ(chart().legend, c.legend);
  }
  edit([](Sheet& s) { s.charts[0].x_title = ""; });
  ok("chart.addElement", {{"element", "axisTitles"}});
  // An axis title that is present but empty is kept when axis titles are turned on, unlike the
  // chart title in the cases above.
  EXPECT_EQ(chart().x_title, "");  // an empty title present stays
  EXPECT_EQ(fails("chart.addElement", {{"element", "Title"}}),
            "invalid parameters for `chart.addElement`: unknown element `Title`");
}

// Polynomial order is clamped to 2..6 and the moving-average period to 2..255, with 2.5 truncated
// to 2. A linear forecast gets forward 2 when none is given or it is negative. Plain linear takes
// a negative forward as 0.
TEST_F(ExtraChart, Trendlines) {
  using TK = TrendlineKind;
  const struct Case {
    json params;
    TrendlineKind kind;
    double forward = 0;
  } cases[] = {
      {json::object(), TK::Linear{}},
      {{{"type", "polynomial"}, {"order", 9}}, TK::Polynomial{6}},
      {{{"type", "polynomial"}, {"order", 1}}, TK::Polynomial{2}},
      {{{"type", "movingAverage"}, {"period", 300}}, TK::MovingAverage{255}},
      {{{"type", "movingAverage"}, {"period", 2.5}}, TK::MovingAverage{2}},
      {{{"type", "linearForecast"}}, TK::Linear{}, 2},
      {{{"type", "linearForecast"}, {"forward", 3}}, TK::Linear{}, 3},
      {{{"type", "linearForecast"}, {"forward", -1}}, TK::Linear{}, 2},
      {{{"type", "linear"}, {"forward", -1}}, TK::Linear{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto t = cmd::extra::parse_trendline_params(c.params);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, c.kind);
    EXPECT_EQ(t->forward, c.forward);
  }
  // Type names are case-sensitive, so "Linear" is refused.
  EXPECT_EQ(cmd::extra::parse_trendline_params(json{{"type", "Linear"}}).error().text(),
            "invalid parameters for `chart.addElement`: unknown trendline type `Linear`");

  add_chart(1, 3);
  const json trend{{"element", "trendline"}};
  // Without "series" the trendline goes on series 0 with the default linear kind.
  ok("chart.addElement", trend);
  ok("chart.addElement", {{"element", "trendline"}, {"series", 1}, {"type", "power"}});
  EXPECT_EQ(chart().series[0].trendlines.size(), 1u);
  ASSERT_EQ(chart().series[1].trendlines.size(), 2u);  // a second call adds a second line
  EXPECT_EQ(chart().series[1].trendlines[1].kind, TK::Power{});
  // The series index is checked even when turning trendlines off.
  EXPECT_EQ(fails("chart.addElement", {{"element", "trendline"}, {"series", 5}, {"on", false}}),
            "invalid parameters for `chart.addElement`: no such series");
  // Off removes without reading the type.
  ok("chart.addElement", {{"element", "trendline"}, {"on", false}, {"type", "Linear"}});
  for (const Series& s : chart().series) EXPECT_TRUE(s.trendlines.empty());

  const std::string refused =
      "invalid parameters for `chart.addElement`: trendlines need a 2-D column, bar, line, area, scatter or bubble "
      "series";
  // Pie and stacked column charts are both refused.
  for (ChartKind k : {ChartKind::Pie, ChartKind::ColumnStacked}) {
    edit([&](Sheet& s) { s.charts[0].kind = k; });
    EXPECT_EQ(fails("chart.addElement", trend), refused);
  }
  // A combo chart decides per series: a pie series takes none, one without a kind of its own does.
  edit([](Sheet& s) {
    s.charts[0].kind = ChartKind::Combo;
    s.charts[0].series[0].kind = ChartKind::Pie;
  });
  ok("chart.addElement", trend);
  EXPECT_TRUE(chart().series[0].trendlines.empty());
  EXPECT_EQ(chart().series[1].trendlines.size(), 1u);
}

// A move with only a chart id puts that chart last in its sheet's list. "at" must name the
// destination sheet, which is matched case-insensitively. C3 becomes CellRef{2, 2}, with
// zero-based row and column.
TEST_F(ExtraChart, MoveAndColours) {
  add_sheet("Sheet2");
  add_chart(1, 3);
  add_chart(2, 1);
  ok("chart.move", {{"chart", 1}});
  EXPECT_EQ(ids(sheet().charts), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(fails("chart.move", {{"sheet", "Sheet2"}, {"at", "Sheet1!C3"}}),
            "invalid parameters for `cell`: `Sheet1!C3` for `at` names a sheet other than the one this command works on");
  EXPECT_EQ(fails("chart.move", {{"sheet", "Nope"}}), "invalid parameters for `chart.move`: no such sheet");
  ok("chart.move", {{"chart", 2}, {"sheet", "sheet2"}, {"at", "Sheet2!C3"}});
  EXPECT_EQ(ids(sheet(0).charts), (std::vector<uint32_t>{1}));
  ASSERT_EQ(ids(sheet(1).charts), (std::vector<uint32_t>{2}));
  EXPECT_EQ(sheet(1).charts[0].anchor.cell, (CellRef{2, 2}));

  EXPECT_EQ(ok("chart.formatSelection", {{"series", 1}, {"color", "#123456"}}), R"({"chart":1})");
  EXPECT_EQ(chart().series[1].color, Color::from_rgb(0x123456));
  // An out-of-range series is accepted and changes nothing.
  EXPECT_EQ(ok("chart.formatSelection", {{"series", 9}, {"color", "#123456"}}), R"({"chart":1})");
  ok("chart.shapeFill", {{"kind", "Shape"}, {"series", 1}});  // not "shape": the chart form
  EXPECT_EQ(chart().series[1].color, std::nullopt);

  EXPECT_EQ(fails("chart.shapeFill", {{"kind", "shape"}, {"color", "#FF0000"}}),
            "invalid parameters for `shape`: no such shape");
  add_shape(4);
  add_shape(5);
  // Without an id the fill goes to the last shape added, id 5 at index 1. The outline with id 4
  // goes to index 0.
  EXPECT_EQ(ok("chart.shapeFill", {{"kind", "shape"}, {"color", "#FF0000"}}), "null");
  EXPECT_EQ(ok("chart.shapeOutline", {{"id", 4}, {"color", "00FF00"}}), "null");
  EXPECT_EQ(sheet().shapes[1].fill, Color::from_rgb(0xFF0000));
  EXPECT_EQ(sheet().shapes[0].line, Color::from_rgb(0x00FF00));
  EXPECT_EQ(fails("chart.shapeOutline", {{"id", 6}}), "invalid parameters for `shape`: no such shape");
}

// A refused change, made before any chart exists, is not journalled. A successful one records
// exactly one undo step, and undoing it restores the clustered column kind.
TEST_F(ExtraChart, ChangeTypeIsOneUndoStep) {
  EXPECT_EQ(fails("chart.changeType", {{"type", "line"}}), "invalid parameters for `chart`: no such chart");
  EXPECT_TRUE(e.journal.empty());
  add_chart(1, 2);
  const size_t undo = doc().undo.size();
  ok("chart.changeType", {{"type", "line"}});
  EXPECT_EQ(chart().kind, ChartKind::Line);
  EXPECT_EQ(doc().undo.size(), undo + 1);
  ok("edit.undo");
  EXPECT_EQ(chart().kind, ChartKind::ColumnClustered);
}

}  // namespace
}  // namespace tabryn::edit_testing
