// The financial family's searches and their limits: the rate search's Newton starts, scan and bisection,
// YIELD's and ODDFYIELD's brackets, and the step limits of the coupon-date searches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "families/financial_common.h"
#include "families_support.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::testing {
namespace {

using financial::RateFunction;

// A function of the rate that counts its evaluations.
struct Counted final : RateFunction {
  double (*f)(double) = nullptr;
  mutable int calls = 0;
  explicit Counted(double (*g)(double)) : f(g) {}
  double operator()(double r) const override {
    ++calls;
    return f(r);
  }
};

TEST(RateSearch, NewtonFromTheGuessFindsTheRoot) {
  Counted f([](double r) { return 1000 / ((1 + r) * (1 + r)) - 800; });
  auto r = financial::solve_rate(f, 0.1);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(*r, std::sqrt(1.25) - 1, 1e-15);
  EXPECT_LT(f.calls, 100);
}

constexpr int kNewtonEvaluations = 10 * financial::kMaxNewtonSteps * 3;

// sign(r - 2.3) * sqrt|r - 2.3|: Newton reflects every point about the root and never converges, so each
// of the ten starts runs exactly its 200 steps of three evaluations; then the scan finds the sign change
// between 2 and 5 and bisection (at most 200 halvings) pins the root.
TEST(RateSearch, EveryStartRunsItsStepsThenScanAndBisection) {
  Counted f([](double r) { return std::copysign(std::sqrt(std::fabs(r - 2.3)), r - 2.3); });
  auto r = financial::solve_rate(f, 0.2);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(*r, 2.3, 1e-15);
  EXPECT_GE(f.calls, kNewtonEvaluations);
  EXPECT_LE(f.calls, kNewtonEvaluations + 16 + financial::kBisections);
}

TEST(RateSearch, WithoutARootTheScanFails) {
  Counted f([](double r) { return 2 + std::sin(r); });
  auto r = financial::solve_rate(f, 0.3);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), CellError::Num);
  EXPECT_LE(f.calls, kNewtonEvaluations + 16 + 1);
}

// Newton on a cube root overshoots further at every step and never converges; the scan finds the sign
// change between 0.2 and 0.5 and bisection pins the root.
TEST(RateSearch, BisectionAfterNewtonFails) {
  Counted f([](double r) { return std::cbrt(r - 0.3); });
  auto r = financial::solve_rate(f, 0.1);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(*r, 0.3, 1e-15);
}

// A root exactly on a scan point: the pair holding the zero is bisected towards it.
TEST(RateSearch, AZeroAtAScanPointCounts) {
  Counted f([](double r) { return r < 0.05 ? -1.0 : 0.0; });
  auto r = financial::solve_rate(f, 0.1);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(*r, 0.05, 1e-15);
}

TEST(RateSearch, BisectionStopsChangingAtNeighbouringDoubles) {
  int calls = 0;
  const double root = financial::bisect(0.0, 1.0, 200, [&](double m) {
    ++calls;
    return m < 0.1;
  });
  EXPECT_EQ(root, 0.1);
  EXPECT_LT(calls, 200);
}

Value eval(const std::string& text) {
  TestEnv env;
  return call(text, env, registry());
}

double number(const std::string& text) {
  const Value v = eval(text);
  EXPECT_TRUE(v.is_number()) << text << " gave " << show(v);
  return v.is_number() ? v.as_number() : 0;
}

std::string g17(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// Settlement 15 May 2008 on a coupon date (no accrued interest), maturity 15 November 2017, so the
// price falls towards 0 as the yield grows. The upper end of the bracket doubles from 1 at most 60 times,
// reaching 2^60.
TEST(YieldBracket, SixtyDoublingsOfTheUpperYield) {
  const std::string head = "YIELD(39583, 43054, 0.0575, ";
  const double at_limit = number("PRICE(39583, 43054, 0.0575, " + g17(std::ldexp(1.0, 60)) + ", 100, 2)");
  ASSERT_GT(at_limit, 0);
  const double inside = number(head + g17(at_limit * 1.5) + ", 100, 2)");
  EXPECT_GT(inside, std::ldexp(1.0, 59));
  EXPECT_LE(inside, std::ldexp(1.0, 60));
  EXPECT_EQ(show(eval(head + g17(at_limit / 2) + ", 100, 2)")), "#NUM!");
  // Above the price at the lowest yield (about 1e119 here) there is no bracket either.
  EXPECT_EQ(show(eval(head + "1e300, 100, 2)")), "#NUM!");
}

// The yield found reproduces the price within the bisection's resolution.
TEST(YieldBracket, PriceAtTheYieldReproducesThePrice) {
  const double y = number("YIELD(39493, 43054, 0.0575, 95.04287, 100, 2, 0)");
  const double p = number("PRICE(39493, 43054, 0.0575, " + g17(y) + ", 100, 2, 0)");
  EXPECT_NEAR(p, 95.04287, 1e-9);
  // One coupon left: the closed form inverts the simple-interest price.
  const double y1 = number("YIELD(42901, 43054, 0.0575, 99.5, 100, 2, 0)");
  EXPECT_NEAR(number("PRICE(42901, 43054, 0.0575, " + g17(y1) + ", 100, 2, 0)"), 99.5, 1e-12);
}

TEST(YieldBracket, OddFirstYieldHasTheSameBracket) {
  const std::string args = "39763, 44256, 39736, 39873, 0.0575, ";
  // Above the price at the lowest yield: no bracket.
  EXPECT_EQ(show(eval("ODDFYIELD(" + args + "1e300, 100, 2, 0)")), "#NUM!");
  // Without coupons the price stays positive as the yield grows; one coupon date after the first
  // (maturity 1 September 2009) keeps it representable at 2^60, so the 60 doublings can fall short.
  const std::string zero = "39763, 40057, 39736, 39873, 0, ";
  const double at_limit = number("ODDFPRICE(" + zero + g17(std::ldexp(1.0, 60)) + ", 100, 2, 0)");
  ASSERT_GT(at_limit, 0);
  const double inside = number("ODDFYIELD(" + zero + g17(at_limit * 1.5) + ", 100, 2, 0)");
  EXPECT_GT(inside, std::ldexp(1.0, 59));
  EXPECT_LE(inside, std::ldexp(1.0, 60));
  EXPECT_EQ(show(eval("ODDFYIELD(" + zero + g17(at_limit / 2) + ", 100, 2, 0)")), "#NUM!");
  const double y = number("ODDFYIELD(" + args + "84.5, 100, 2, 0)");
  EXPECT_NEAR(number("ODDFPRICE(" + args + g17(y) + ", 100, 2, 0)"), 84.5, 1e-9);
}

// Settlement 14 November 2010, maturity 15 November 2011: the estimate starts at the coupon of 15
// November 2010, one step short of the previous coupon date.
TEST(CouponSearch, BackwardStepsAreLimited) {
  auto d = financial::coupon_dates(40496, 40862, 2);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->previous, 40313);  // 15 May 2010
  EXPECT_EQ(d->coupons, 3);
  EXPECT_FALSE(financial::coupon_dates(40496, 40862, 2, 0).has_value());
  EXPECT_TRUE(financial::coupon_dates(40496, 40862, 2, 1).has_value());
}

// The grid of first interest 31 August 2008 around 1 May 2008: Q(-1) = 29 February 2008 <= x < Q(0).
TEST(CouponSearch, GridDatesAreLimited) {
  auto anchor = financial::date_parts(39691);
  ASSERT_TRUE(anchor.has_value());
  const financial::Grid grid{*anchor, financial::end_of_month(*anchor), 39691, 2, 6};
  auto k = financial::coupon_period_index(39569, grid);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(*k, -1);
  EXPECT_EQ(*grid.at(-1), 39507);
  EXPECT_TRUE(financial::coupon_period_index(39569, grid, 2).has_value());
  EXPECT_FALSE(financial::coupon_period_index(39569, grid, 1).has_value());
}

// ACCRINT from 1 March 2008 to 30 November 2008 on that grid goes through two coupon periods: 180/180
// of the first and 90/180 of the second under 30/360.
TEST(CouponSearch, AccrualPeriodsAreLimited) {
  auto anchor = financial::date_parts(39691);
  ASSERT_TRUE(anchor.has_value());
  const financial::Grid grid{*anchor, financial::end_of_month(*anchor), 39691, 2, 6};
  auto sum = financial::accrued_periods(grid, 39508, 39782, 0);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(*sum, 1.5);
  EXPECT_TRUE(financial::accrued_periods(grid, 39508, 39782, 0, 2).has_value());
  EXPECT_FALSE(financial::accrued_periods(grid, 39508, 39782, 0, 1).has_value());
}

TEST(DayCounts, FinancialAndDateFamiliesDifferWhereTheirRulesDo) {
  // 28 February to 31 March 2023 under US 30/360: 30 days here, 31 in YEARFRAC.
  EXPECT_EQ(*financial::days_30_360_us(44985, 45016), 30);
  EXPECT_EQ(number("YEARFRAC(44985, 45016, 0)"), 31.0 / 360);
  EXPECT_EQ(show(eval("DAYS360(44985, 45016)")), "30");
}

}  // namespace
}  // namespace tabryn::functions::testing
