/*
 * Tests conversion between calendar dates and serial day numbers in the 1900 and 1904 date
 * systems, covering rollover of out-of-range months and days, the limits of each system and a
 * round trip over every day.
 */
#include "tabryn/core/date.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tabryn;
using core::date_to_serial;
using core::serial_to_datetime;

// Months and days outside their range roll over: month 13 of 2024 is January 2025 and day 0 is the
// last day of the month before. Year 99 reads as 1999, 1900 has serial 60 for February 29, and
// results outside the supported span, extreme integers included, are empty.
TEST(Date, ToSerial) {
  const auto D0 = DateSystem::D1900, D4 = DateSystem::D1904;
  struct Case {
    DateSystem ds;
    int64_t y, m, d;
    std::optional<double> want;
  } cases[] = {
      {D0, 2024, 1, 1, 45292}, {D0, 99, 1, 1, 36161},   {D0, 2024, 13, 1, 45658}, {D0, 2024, 0, 1, 45261},
      {D0, 1900, 1, 1, 1},     {D0, 1900, 2, 28, 59},   {D0, 1900, 2, 29, 60},    {D0, 1900, 3, 0, 60},
      {D0, 1900, 1, 60, 60},   {D0, 1900, 3, 1, 61},    {D0, 1900, 2, 30, 61},    {D0, 1900, 1, 61, 61},
      {D0, 1900, 1, 0, 0},     {D0, 1900, 1, -1, {}},   {D0, -1, 1, 1, {}},       {D0, 1900, 0, 1, {}},
      {D0, 10000, 1, 1, {}},   {D0, 9999, 12, 32, {}},  {D0, 9999, 12, 31, 2958465},
      {D4, 1904, 1, 1, 0},     {D4, 1904, 1, 0, {}},    {D4, 1903, 12, 31, {}},   {D4, 1900, 1, 1, {}},
      {D4, 2024, 1, 1, 43830}, {D0, INT64_MAX, INT64_MAX, INT64_MAX, {}}, {D0, 2024, INT64_MIN, 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(date_to_serial(c.ds, c.y, c.m, c.d), c.want);
  }
  // 1899 reads as 3799
  EXPECT_EQ(date_to_serial(D0, 1899, 12, 31), date_to_serial(D0, 3799, 12, 31));
}

// The fraction of a serial is the time of day, so 45292.75 is 18:00. A fraction within a hair of
// the next midnight rounds up to it, which is why 2958465.999999999 yields 10000-01-01.
TEST(Date, FromSerial) {
  const auto D0 = DateSystem::D1900, D4 = DateSystem::D1904;
  struct Case {
    DateSystem ds;
    double x;
    DateTimeParts want;
  } cases[] = {
      {D0, 1, {1900, 1, 1, 0, 0, 0, 0, 0}},
      {D0, 59, {1900, 2, 28, 0, 0, 0, 0, 2}},
      {D0, 60, {1900, 2, 29, 0, 0, 0, 0, 3}},
      {D0, 61, {1900, 3, 1, 0, 0, 0, 0, 4}},
      {D0, 0, {1900, 1, 0, 0, 0, 0, 0, 6}},
      {D0, 45292.75, {2024, 1, 1, 18, 0, 0, 0, 1}},
      {D0, 0.99999999999, {1900, 1, 1, 0, 0, 0, 0, 0}},
      {D4, 0, {1904, 1, 1, 0, 0, 0, 0, 5}},
      {D4, 0.5, {1904, 1, 1, 12, 0, 0, 0, 5}},
      {D0, 2958465.999999999, {10000, 1, 1, 0, 0, 0, 0, 6}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.x);
    auto p = serial_to_datetime(c.ds, c.x);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.want);
  }
  for (double bad : {-0.5, 2958466.0, double(NAN), double(INFINITY)}) EXPECT_FALSE(serial_to_datetime(D0, bad)) << bad;
  EXPECT_FALSE(serial_to_datetime(D4, 2957004.0));
}

// Every serial from the start value, 61 in the 1900 system and 0 in the 1904 one, up to the last
// supported day must read back as itself.
TEST(Date, RoundTripsEveryDay) {
  for (auto ds : {DateSystem::D1900, DateSystem::D1904}) {
    double max = ds == DateSystem::D1900 ? 2958465 : 2957003;
    for (double s = ds == DateSystem::D1900 ? 61 : 0; s <= max; s += 1) {
      auto p = serial_to_datetime(ds, s);
      ASSERT_TRUE(p);
      ASSERT_EQ(date_to_serial(ds, p->year, p->month, p->day), s);
    }
  }
}
