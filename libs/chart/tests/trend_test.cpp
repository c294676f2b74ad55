// Trendline fits, their texts and the drawing of clipped runs.
#include <cmath>

#include "chart_test_support.h"
#include "tabryn/chart/trend.h"

namespace tabryn::chart {
namespace {

using testing::items_of;

// Tests the trendline functions: the text of coefficients and equations, fits for each trendline
// kind and the inputs that make a fit fail, and moving averages with their default names. It also
// tests draw_trendlines, which maps fitted curves through two caller-supplied transforms (data to
// unit square, unit square to plot), cuts them where they leave the square and collects label
// texts. make builds a Trendline of a given kind with every other field left at its default.
Trendline make(TrendlineKind k) {
  Trendline t;
  t.kind = k;
  return t;
}

TEST(CoefficientText, Table) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0.00005, "5E-05"}, {1.5e12, "1.5E+12"}, {2.5e-300, "2.5E-300"}, {1.5, "1.5"},  {2.0, "2"},
      {-0.0, "0"},        {0.0, "0"},          {100, "100"},           {-3.25, "-3.25"}, {1e-17, "1E-17"},
      {std::nan(""), "#NUM!"}, {0.00012345, "0.0001"}, {123456.78915, "123456.7891"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(coefficient_text(c.x), c.text);
  }
  // Trailing decimal zeros are dropped, and so is a bare decimal point.
  EXPECT_EQ(trim_decimal_zeros("1.5000"), "1.5");
  EXPECT_EQ(trim_decimal_zeros("2.0000"), "2");
  EXPECT_EQ(trim_decimal_zeros("100"), "100");
}

TEST(EquationTerms, Signs) {
  // Negative terms fold their sign into " - ", and a coefficient of exactly 1 or -1 prints as its
  // sign alone.
  EXPECT_EQ(equation_terms({{2, "x²"}, {-3, "x"}, {1, ""}}), "y = 2x² - 3x + 1");
  EXPECT_EQ(equation_terms({{1, "x"}, {0.5, ""}}), "y = x + 0.5");
  EXPECT_EQ(equation_terms({{-1, "x"}, {0, ""}}), "y = -x");
  // Zero terms are left out, and when every term is zero the result is "y = 0".
  EXPECT_EQ(equation_terms({{0, "x"}, {0, ""}}), "y = 0");
  EXPECT_EQ(equation_terms({{2, "x"}, {1e-17, ""}}), "y = 2x + 1E-17");
}

TEST(SeriesTrendline, LinearWithFixedIntercept) {
  Trendline t = make(TrendlineKind::Linear{});
  t.intercept = 0;
  const auto fit = series_trendline(t, {{1, 2}, {2, 4}, {3, 6}});
  ASSERT_TRUE(fit);
  // With the intercept fixed at 0, the points fit y = 2x exactly, so R² is 1.
  EXPECT_EQ(trendline_equation(*fit), "y = 2x");
  EXPECT_EQ(r_squared_label(fit->r_squared), "R² = 1");
  // The same intercept is ignored by a logarithmic fit.
  Trendline lg = make(TrendlineKind::Logarithmic{});
  lg.intercept = 0;
  const auto lfit = series_trendline(lg, {{1, 2}, {2, 4}, {3, 6}});
  ASSERT_TRUE(lfit);
  EXPECT_NE(lfit->coefficients[0], 0);
}

TEST(SeriesTrendline, KindsAndFailures) {
  const std::vector<DataPoint> parabola{{0, 1}, {1, 0}, {2, 3}, {3, 10}, {4, 21}};
  const auto poly = series_trendline(make(TrendlineKind::Polynomial{2}), parabola);
  ASSERT_TRUE(poly);
  EXPECT_EQ(trendline_equation(*poly), "y = 2x² - 3x + 1");
  // The polynomial degree is kept between 2 and 6.
  EXPECT_EQ(trend_degree(TrendlineKind::Polynomial{9}), 6);
  EXPECT_EQ(trend_degree(TrendlineKind::Polynomial{1}), 2);
  // A cubic needs at least four points: three fail and four succeed.
  EXPECT_FALSE(series_trendline(make(TrendlineKind::Polynomial{3}), {{1, 1}, {2, 2}, {3, 5}}));
  EXPECT_TRUE(series_trendline(make(TrendlineKind::Polynomial{3}), {{1, 1}, {2, 2}, {3, 5}, {4, 4}}));
  // A fit fails with one point, with y values that are never positive for an exponential, or with
  // a single repeated x.
  EXPECT_FALSE(series_trendline(make(TrendlineKind::Linear{}), {{1, 2}}));
  EXPECT_FALSE(series_trendline(make(TrendlineKind::Exponential{}), {{1, 0}, {2, -1}, {3, -5}}));
  EXPECT_FALSE(series_trendline(make(TrendlineKind::Linear{}), {{2, 1}, {2, 3}}));  // all x equal
  const auto flat = series_trendline(make(TrendlineKind::Linear{}), {{1, 5}, {2, 5}, {3, 5}});
  ASSERT_TRUE(flat);
  // A flat y gives zero variance, so R² prints "#N/A".
  EXPECT_EQ(r_squared_label(flat->r_squared), "R² = #N/A");
  const auto ex = series_trendline(make(TrendlineKind::Exponential{}), {{0, 2}, {1, 2 * std::exp(0.5)}, {2, 2 * std::exp(1.0)}});
  ASSERT_TRUE(ex);
  // Points 2, 2e^0.5, 2e^1 recover y = 2e^(0.5x).
  EXPECT_EQ(trendline_equation(*ex), "y = 2e^(0.5x)");
  const auto pw = series_trendline(make(TrendlineKind::Power{}), {{1, 3}, {2, 12}, {4, 48}});
  ASSERT_TRUE(pw);
  EXPECT_EQ(trendline_equation(*pw), "y = 3x^2");
  // Logarithmic drops the points at x <= 0 and fits the rest.
  const auto lg = series_trendline(make(TrendlineKind::Logarithmic{}), {{-1, 9}, {0, 9}, {1, 1}, {std::exp(1.0), 3}});
  ASSERT_TRUE(lg);
  // Points (1, 1) and (e, 3) give 2ln(x) + 1 once the points at x = -1 and x = 0 are dropped.
  EXPECT_EQ(trendline_equation(*lg), "y = 2ln(x) + 1");
}

TEST(MovingAverage, GroupsAndNames) {
  // A period longer than the data gives no average.
  EXPECT_TRUE(moving_average({{1, 1}, {2, 2}}, 3).empty());
  const auto avg = moving_average({{1, 1}, {2, 2}, {3, 6}}, 2);
  ASSERT_EQ(avg.size(), 2u);
  // Period 2 over y values 1, 2, 6 gives averages 1.5 and 4, each placed at the group's last x.
  EXPECT_EQ(avg[1], (DataPoint{3, 4}));
  EXPECT_EQ(trendline_default_name(TrendlineKind::MovingAverage{2}, "Sales"), "2 per. Mov. Avg. (Sales)");
  // Period 0 is named as period 2.
  EXPECT_EQ(trendline_default_name(TrendlineKind::MovingAverage{0}, "S"), "2 per. Mov. Avg. (S)");
  EXPECT_EQ(trendline_default_name(TrendlineKind::Exponential{}, "S"), "Expon. (S)");
}

// Returns a linear map that sends x0..x1 and y0..y1 onto 0..1.
DataToUnit unit_of(double x0, double x1, double y0, double y1) {
  return [=](double x, double y) { return std::pair{(x - x0) / (x1 - x0), (y - y0) / (y1 - y0)}; };
}
UnitToPlot plot_of() {
  // Maps the unit square onto a 100-point square with y flipped, so v = 1 is at the top, y = 0.
  return [](double u, double v) { return PointF{float(u * 100), float(100 - v * 100)}; };
}

TEST(DrawTrendlines, LabelsClippingAndLimits) {
  SceneBuilder b(testing::kHalfSize);
  std::vector<std::string> labels;
  SeriesTrendline lin{make(TrendlineKind::Linear{}), rgb(0xFF0000)};
  lin.trendline.display_equation = true;
  lin.trendline.display_r_squared = true;
  lin.trendline.dash = LineDash::Dash;
  SeriesTrendline ma{make(TrendlineKind::MovingAverage{3}), rgb(0x00FF00)};
  ma.trendline.display_equation = true;
  // The y axis only reaches 5, so the line leaves the plot at its top.
  draw_trendlines(b, {lin, ma}, {{1, 2}, {2, 4}, {3, 6}, {4, 8}}, unit_of(0, 5, 0, 5), plot_of(), labels);
  // The linear line adds both an equation and an R² label. The moving average adds none even with
  // display_equation set.
  ASSERT_EQ(labels.size(), 2u);  // the moving average adds none
  EXPECT_EQ(labels[1], "R² = 1");
  const auto lines = items_of<Polyline>(b.items);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].dashed);
  // The dashed trendline is drawn 1.5 wide.
  EXPECT_FLOAT_EQ(lines[0].width, 1.5f);
  // The fitted line leaves the square at y = 5 (x = 2.5) and is cut there.
  EXPECT_NEAR(lines[0].points.back().x, 50, 1e-3);
  EXPECT_NEAR(lines[0].points.back().y, 0, 1e-3);
  EXPECT_FALSE(lines[1].dashed);
  EXPECT_EQ(lines[1].color, rgb(0x00FF00));
}

TEST(DrawTrendlines, SeventeenthIsNeverDrawn) {
  SceneBuilder b(testing::kHalfSize);
  std::vector<std::string> labels;
  std::vector<SeriesTrendline> many(17, SeriesTrendline{make(TrendlineKind::Linear{}), rgb(0)});
  many[16].trendline.display_equation = true;
  // Seventeen trendlines share one data set. Only the first sixteen are drawn, and the
  // seventeenth's equation label is not added.
  draw_trendlines(b, many, {{1, 1}, {2, 2}, {3, 3}}, unit_of(0, 4, 0, 4), plot_of(), labels);
  EXPECT_EQ(items_of<Polyline>(b.items).size(), 16u);
  EXPECT_TRUE(labels.empty());
}

}  // namespace
}  // namespace tabryn::chart
