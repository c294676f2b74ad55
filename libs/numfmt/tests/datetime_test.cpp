// Dates and times through a format: names, padding, the 12-hour clock, rounding of the shown
// precision into the next second or day, elapsed totals and the range of each date system.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {
namespace {

// Compiles the code and renders only section 0 with the given date system; nullopt when the
// renderer rejects the value.
std::optional<std::string> show(std::string_view code, double x, DateSystem ds = DateSystem::D1900) {
  auto f = compile(code);
  auto r = render_datetime_section(f->sections.at(0), x, ds);
  if (!r) return std::nullopt;
  return r->text;
}

TEST(DateTime, Dates) {
  struct Case {
    std::string code;
    double x;
    DateSystem ds;
    std::string want;
  };
  const DateSystem d0 = DateSystem::D1900, d4 = DateSystem::D1904;
  // Serial 45292 is 2024-01-01 in the 1900 system; there serial 0 shows as day 00 and 60 as 29 Feb
  // 1900, while 0 in the 1904 system is 1904-01-01. One or two y's show two digits, three show
  // four.
  const Case cases[] = {
      {"yyyy-mm-dd", 45292, d0, "2024-01-01"},
      {"d-mmm-yy", 45292, d0, "1-Jan-24"},
      {"dddd", 45292, d0, "Monday"},
      {"ddd", 45292, d0, "Mon"},
      {"mmmmm", 45292, d0, "J"},
      {"mmmm", 45292, d0, "January"},
      {"mmmmmm", 45292, d0, "January"},
      {"yyyy-mm-dd", 0, d0, "1900-01-00"},
      {"dddd", 0, d0, "Saturday"},
      {"d mmm yyyy", 60, d0, "29 Feb 1900"},
      {"yyyy-mm-dd", 0, d4, "1904-01-01"},
      {"yy", 38353, d0, "05"},
      {"yyy", 38353, d0, "2005"},
      {"y", 38353, d0, "05"},
      {"eeee", 38353, d0, "2005"},
      {"mmm", 45413, d0, "May"},
      {"m/d/yyyy h:mm", 45292.75, d0, "1/1/2024 18:00"},
      {"[$-F800]dddd, mmmm dd, yyyy", 45292, d0, "Monday, January 01, 2024"},
      {"yyyy", 2958465, d0, "9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(show(c.code, c.x, c.ds), c.want);
  }
}

TEST(DateTime, Times) {
  struct Case {
    std::string code;
    double x;
    std::string want;
  };
  // One second as a fraction of a day.
  const double sec = 1.0 / 86400;
  // 0.25 day is 6 hours, so "hhh" pads it to "006", and 25 h's give 20 characters; [h] at
  // 2958465.5 gives 2958465 × 24 + 12 = 71003172.
  const Case cases[] = {
      {"h:mm AM/PM", 0, "12:00 AM"},
      {"h:mm AM/PM", 0.5, "12:00 PM"},
      {"h:mm AM/PM", 0.75, "6:00 PM"},
      {"h:mm am/pm", 0.25, "6:00 AM"},
      {"h:mm a/p", 0.75, "6:00 p"},
      {"h:mm A/P", 0.25, "6:00 A"},
      {"h:mm:ss", 0.999999999, "0:00:00"},  // rounds to midnight of the next day
      {"h:mm:ss", 0.5 + 0.4 * sec, "12:00:00"},
      {"h:mm:ss", 0.5 + 0.5 * sec, "12:00:01"},  // halves away from zero
      {"[h]:mm", 1.5, "36:00"},
      {"[m]:ss", 0.5, "720:00"},
      {"[ss]", 0.5, "43200"},
      {"[h]:mm:ss AM/PM", 1.75, "42:00:00 PM"},  // elapsed hours ignore the 12-hour clock
      {"mm:ss.00", 1.5 * sec, "00:01.50"},
      {"ss.0000", 1.5 * sec, "01.5000"},
      {"ss.0", 1.96 * sec, "02.0"},
      {"ss", 1.96 * sec, "02"},
      {"hhh", 0.25, "006"},
      {std::string(25, 'h'), 0.25, std::string(19, '0') + "6"},
      {"h:mm", 2958465.999999999, "0:00"},
      {"[h]", 2958465.5, "71003172"},
      {"h \"h\" m \\m", 0.5 + 5 * 60 * sec, "12 h 5 m"},
      {"h:mm *x", 0.5, "12:00 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(show(c.code, c.x), c.want);
  }
  // The fill is recorded apart from the text: '-' at byte 3, just after "12 ".
  auto f = compile("h *-m");
  auto r = render_datetime_section(f->sections[0], 0.5, DateSystem::D1900);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->fill, (FillMark{'-', 3}));
}

TEST(DateTime, Range) {
  // 2958465 is the last whole serial accepted with a year shown; in the 1904 system the limit is
  // 2957003, 1462 lower. A time-only code showed 2958465.999999999 as "0:00", but a year field
  // rejects it.
  EXPECT_EQ(show("yyyy", 2958466), std::nullopt);
  EXPECT_EQ(show("yyyy", 2957004, DateSystem::D1904), std::nullopt);
  EXPECT_TRUE(show("yyyy", 2957003, DateSystem::D1904).has_value());
  EXPECT_EQ(show("yyyy", 2958465.999999999), std::nullopt);  // rolls to the first invalid day
  EXPECT_EQ(show("h:mm", -0.5), std::nullopt);
  EXPECT_EQ(show("h:mm", std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(show("h:mm", std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace tabryn::numfmt
