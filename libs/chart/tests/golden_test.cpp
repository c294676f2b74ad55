// Golden scenes: one small workbook, a chart of each kind and the three sparkline kinds, compared byte for
// byte with tests/golden. TABRYN_REGEN_GOLDEN=1 rewrites the files (review the diff like code).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "chart_scene_json.h"
#include "chart_test_support.h"
#include "tabryn/chart/chart_data.h"
#include "tabryn/chart/layout.h"

namespace tabryn::chart {
namespace {

using testing::put;

// Renders one shared workbook as a chart of every ChartKind, and as the three sparkline kinds.
// Each scene must pass the clamping checks and match its golden JSON file byte for byte. Setting
// TABRYN_REGEN_GOLDEN to exactly 1 writes the files instead of comparing. The fixed half-size text
// measurer keeps layout free of font metrics.
constexpr float kWidth = 480;
constexpr float kHeight = 300;

// Row 1 holds headers and rows 2..7 the months, sales, costs, bubble sizes, numeric x values and
// open/high/low/close. J/K hold five waterfall steps, L/M seven treemap tiles lettered A..G, N
// twenty histogram values, and O/P two box series, one with a far value of 100.
Workbook golden_workbook() {
  Workbook wb = Workbook::make();
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  const double sales[] = {120, 135, 98, 160, 172, 150}, costs[] = {80, 95, 70, 110, 105, 99};
  const double sizes[] = {3, 5, 2, 8, 6, 4}, xs[] = {1.5, 2, 3.5, 4, 5.5, 7};
  const double open[] = {10, 11, 12, 11, 13, 14}, high[] = {12, 13, 14, 13, 15, 16};
  const double low[] = {9, 10, 11, 10, 12, 13}, close[] = {11, 12, 11, 12, 14, 13};
  put(wb, "A1", "Month");
  put(wb, "B1", "Sales");
  put(wb, "C1", "Costs");
  put(wb, "D1", "Size");
  for (int i = 0; i < 6; ++i) {
    const std::string r = std::to_string(i + 2);
    put(wb, "A" + r, months[i]);
    put(wb, "B" + r, sales[i]);
    put(wb, "C" + r, costs[i]);
    put(wb, "D" + r, sizes[i]);
    put(wb, "E" + r, xs[i]);
    put(wb, "F" + r, open[i]);
    put(wb, "G" + r, high[i]);
    put(wb, "H" + r, low[i]);
    put(wb, "I" + r, close[i]);
  }
  const char* steps[] = {"Start", "Q1", "Q2", "Q3", "Total"};
  const double moves[] = {100, 40, -25, 30, 0};
  for (int i = 0; i < 5; ++i) {
    put(wb, "J" + std::to_string(i + 2), steps[i]);
    put(wb, "K" + std::to_string(i + 2), moves[i]);
  }
  const double tiles[] = {6, 6, 4, 3, 2, 2, 1};
  for (int i = 0; i < 7; ++i) {
    put(wb, "L" + std::to_string(i + 2), tiles[i]);
    put(wb, 0, "M" + std::to_string(i + 2), Value::text(std::string(1, char('A' + i))));
  }
  // Deterministic spread for the histogram: (i * 7) % 23 plus i / 2.
  for (int i = 0; i < 20; ++i) put(wb, "N" + std::to_string(i + 2), double((i * 7) % 23) + 0.5 * i);
  const double box1[] = {1, 2, 3, 4, 100}, box2[] = {5, 7, 8, 9, 12};
  for (int i = 0; i < 5; ++i) {
    put(wb, "O" + std::to_string(i + 2), box1[i]);
    put(wb, "P" + std::to_string(i + 2), box2[i]);
  }
  return wb;
}

// Categories default to the month labels; a null cats leaves the series without categories.
Series series(const char* name, const char* values, const char* cats = "A2:A7") {
  Series s;
  s.name = name;
  s.values = values;
  if (cats) s.categories = cats;
  return s;
}

// Every kind gets a title from its name, axis titles, data labels, gridlines and a bottom legend,
// which some cases move; the switch picks the series each kind needs.
Chart golden_chart(ChartKind kind) {
  Chart c;
  c.kind = kind;
  c.title = std::string(kChartKindNames[int(kind)]) + " chart";
  c.x_title = "Month";
  c.y_title = "Amount";
  c.legend = LegendPosition::Bottom;
  c.data_labels = true;
  c.gridlines = true;
  Trendline linear;
  // Default trendline with both the equation and R-squared shown, used by the line kinds.
  linear.display_equation = linear.display_r_squared = true;
  switch (kind) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Sunburst:
    case ChartKind::Funnel: c.series = {series("=B1", "B2:B7")}; break;
    case ChartKind::Treemap: c.series = {series("Tiles", "L2:L8", "M2:M8")}; break;
    case ChartKind::Histogram: c.series = {series("Spread", "N2:N21", nullptr)}; break;
    case ChartKind::Waterfall: c.series = {series("Cash", "K2:K6", "J2:J6")}; break;
    case ChartKind::BoxWhisker:
      c.series = {series("Low", "O2:O6", nullptr), series("High", "P2:P6", nullptr)};
      break;
    case ChartKind::Stock:
      c.series = {series("Open", "F2:F7"), series("High", "G2:G7"), series("Low", "H2:H7"), series("Close", "I2:I7")};
      c.legend = LegendPosition::Right;
      break;
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble: {
      // The numeric E column gives x values. Bubble charts add D2:D7 sizes to both series; the
      // other scatter kinds put a second-order polynomial trendline with a forward extension of 1
      // on the first series, which widens the x axis.
      Series a = series("=B1", "B2:B7", "E2:E7"), b = series("=C1", "C2:C7", "E2:E7");
      if (kind == ChartKind::Bubble) {
        a.bubble_sizes = b.bubble_sizes = "D2:D7";
      } else {
        Trendline poly;
        poly.kind = TrendlineKind::Polynomial{2};
        poly.display_equation = true;
        poly.forward = 1;
        a.trendlines = {poly};
      }
      c.series = {a, b};
      c.legend = LegendPosition::Top;
      break;
    }
    case ChartKind::Combo: {
      // Exercises per-series kinds: columns by default, markers on a secondary axis, and an area
      // series.
      Series area = series("=D1", "D2:D7");
      area.kind = ChartKind::Area;
      Series line = series("=C1", "C2:C7");
      line.kind = ChartKind::LineMarkers;
      line.secondary = true;
      c.series = {series("=B1", "B2:B7"), line, area};
      break;
    }
    case ChartKind::Line:
    case ChartKind::LineMarkers: {
      Series a = series("=B1", "B2:B7");
      a.trendlines = {linear};
      c.series = {a, series("=C1", "C2:C7")};
      c.legend = LegendPosition::Left;
      break;
    }
    default: c.series = {series("=B1", "B2:B7"), series("=C1", "C2:C7")}; break;
  }
  return c;
}

// A missing file reads as an empty string, so the comparison fails with the path instead of
// aborting.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Regeneration writes the file and skips the comparison; any other variable value compares.
void compare_golden(const std::string& name, const std::string& text) {
  const std::string path = std::string(TABRYN_TEST_DATA) + "/golden/" + name;
  const char* regen = std::getenv("TABRYN_REGEN_GOLDEN");
  if (regen && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(read_file(path), text) << path << " differs; TABRYN_REGEN_GOLDEN=1 rewrites it";
}

// The parameter is a ChartKind value as an int.
class GoldenChart : public ::testing::TestWithParam<int> {};

TEST_P(GoldenChart, MatchesFile) {
  const ChartKind kind = ChartKind(GetParam());
  const Workbook wb = golden_workbook();
  const Chart chart = golden_chart(kind);
  const ChartData data = resolve_chart_data(wb, 0, chart);
  const ChartScene scene = layout_chart(chart, data, kWidth, kHeight, testing::kHalfSize);
  testing::expect_clamped(scene.items, kWidth, kHeight);
  EXPECT_GT(scene.items.size(), 5u);
  compare_golden("chart-" + std::string(kChartKindNames[int(kind)]) + ".json",
                 testing::scene_json(kWidth, kHeight, scene.items));
}

// One case per kind, 0..kChartKindCount-1, named by its kind name.
INSTANTIATE_TEST_SUITE_P(AllKinds, GoldenChart, ::testing::Range(0, kChartKindCount),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kChartKindNames[i.param]); });

TEST(GoldenSparkline, MatchesFiles) {
  // Ten values with negatives, a zero and one missing entry, so each sparkline kind meets every
  // sign and a gap.
  const std::vector<std::optional<double>> values{3, 5, -2, std::nullopt, 4, 6, 0, 7, -1, 2};
  struct Case {
    SparklineKind kind;
    const char* name;
  } cases[] = {{SparklineKind::Line, "sparkline-Line.json"},
               {SparklineKind::Column, "sparkline-Column.json"},
               {SparklineKind::WinLoss, "sparkline-WinLoss.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = layout_sparkline(c.kind, values, rgb(0x156082), true, 120, 24);
    testing::expect_clamped(items, 120, 24);
    EXPECT_FALSE(items.empty());
    compare_golden(c.name, testing::scene_json(120, 24, items));
  }
}

}  // namespace
}  // namespace tabryn::chart
