// Forecast timelines as the forecast-sheet command uses them, the family's place in the registry, and the
// smoothing fit's bounded work.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "families_support.h"
#include "tabryn/functions/families/family_tables.h"
#include "tabryn/functions/forecast.h"
#include "tabryn/functions/numeric_kernels.h"

namespace tabryn::functions::testing {
namespace {

TEST(ForecastTimeline, NumericStepsAndFailures) {
  const std::vector<double> xs = {4, 1, 2, 2, 5};
  auto t = forecast::detect_timeline(xs, false);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->kind, forecast::Timeline::Kind::Numeric);
  EXPECT_EQ(t->last, 4);
  EXPECT_EQ(t->point_at(1), 6.0);
  EXPECT_EQ(t->position_of(3.5), 2.5);

  const std::vector<double> one = {5};
  EXPECT_FALSE(forecast::detect_timeline(one, false).has_value());
  const std::vector<double> bad = {1, 2, std::numeric_limits<double>::infinity()};
  EXPECT_FALSE(forecast::detect_timeline(bad, false).has_value());
  const std::vector<double> sparse = {0, 10, 11};  // 9 of 12 steps missing
  EXPECT_FALSE(forecast::detect_timeline(sparse, false).has_value());
  const std::vector<double> irregular = {0, 0.5, 1.25};
  EXPECT_FALSE(forecast::detect_timeline(irregular, false).has_value());
}

TEST(ForecastTimeline, MonthlyPointsKeepTheirDay) {
  // 31 January, 28 February, 31 March 2023: month ends, continued at the last day of each month.
  const std::vector<double> ends = {44957, 44985, 45016};
  auto t = forecast::detect_timeline(ends, false);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->kind, forecast::Timeline::Kind::MonthlyEnd);
  EXPECT_EQ(t->point_at(1), 45046.0);  // 30 April 2023
  EXPECT_EQ(t->point_at(2), 45077.0);  // 31 May 2023

  // 31 December 2023, 31 January and 31 March 2024 anchor on the 31st (February missing): shorter
  // months end earlier.
  const std::vector<double> day31 = {45291, 45322, 45382};
  auto f = forecast::detect_timeline(day31, false);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->kind, forecast::Timeline::Kind::MonthlyFixedDay);
  EXPECT_EQ(f->last, 3);
  EXPECT_EQ(f->position_of(45351), 2.0);  // 29 February 2024 is the missing step
  EXPECT_EQ(f->point_at(1), 45412.0);  // 30 April 2024
  EXPECT_EQ(f->point_at(2), 45443.0);  // 31 May 2024
  EXPECT_EQ(f->point_at(3), 45473.0);  // 30 June 2024

  // In the 1900 date system February 1900 ends on the 29th (serial 60).
  const std::vector<double> early = {31, 60, 91};  // the ends of January, February and March 1900
  auto e = forecast::detect_timeline(early, false);
  ASSERT_TRUE(e.has_value());
  e->last = 0;
  EXPECT_EQ(e->point_at(1), 60.0);
}

TEST(ForecastFamily, SitsBetweenStatisticsAndText) {
  const auto rows = definitions_forecast();
  ASSERT_EQ(rows.size(), 4u);
  const char* names[] = {"FORECAST.ETS", "FORECAST.ETS.CONFINT", "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i].name, names[i]);
  const auto entries = registry().entries();
  size_t first = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == "FORECAST.ETS") first = i;
  }
  ASSERT_LT(first + 4, entries.size());
  EXPECT_EQ(entries[first - 1].name, definitions_statistics().back().name);
  EXPECT_EQ(entries[first + 4].name, definitions_text().front().name);
}

TEST(ForecastFit, BoundedOnARoughSeries) {
  // A noisy seasonal series: the fit ends within its iteration cap with weights inside [0, 1].
  std::vector<double> y;
  for (int t = 0; t < 200; ++t) y.push_back(10 + 0.1 * t + 3 * std::sin(t * 1.5707963267948966) + ((t * 7919) % 13) * 0.3);
  const forecast::EtsModel m = forecast::fit_ets(y, 4);
  EXPECT_EQ(m.n, 200u);
  EXPECT_EQ(m.m, 4u);
  EXPECT_EQ(m.errors.size(), 200u);
  for (double w : {m.alpha, m.beta, m.gamma}) {
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 1.0);
  }
  EXPECT_TRUE(std::isfinite(m.sse));
}

TEST(ForecastFit, ConfidenceOneStepAheadIsTheErrorSpread) {
  // One step ahead (or closer) the interval is z * sigma with sigma^2 = SSE / n, the RMSE of the fit.
  const std::string ranges = "{3,9,4,12,8,15,9,20,14,19,25,18}, {1,2,3,4,5,6,7,8,9,10,11,12}";
  const Value rmse = call("FORECAST.ETS.STAT(" + ranges + ", 7)");
  const Value near = call("FORECAST.ETS.CONFINT(12.5, " + ranges + ")");
  const Value one = call("FORECAST.ETS.CONFINT(13, " + ranges + ")");
  const Value three = call("FORECAST.ETS.CONFINT(15, " + ranges + ")");
  ASSERT_TRUE(rmse.is_number() && near.is_number() && one.is_number() && three.is_number())
      << show(rmse) << " " << show(near) << " " << show(one) << " " << show(three);
  EXPECT_GT(rmse.as_number(), 0);
  EXPECT_DOUBLE_EQ(one.as_number(), special::norm_s_inv(0.975) * rmse.as_number());
  EXPECT_EQ(near.as_number(), one.as_number());
  // Further steps add (alpha + alpha beta j)^2 terms: wider unless the level weight is 0.
  const Value alpha = call("FORECAST.ETS.STAT(" + ranges + ", 1)");
  ASSERT_TRUE(alpha.is_number());
  if (alpha.as_number() > 0) {
    EXPECT_GT(three.as_number(), one.as_number());
  } else {
    EXPECT_EQ(three.as_number(), one.as_number());
  }
}

}  // namespace
}  // namespace tabryn::functions::testing
