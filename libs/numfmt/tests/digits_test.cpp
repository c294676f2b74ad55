// The 15-digit expansion (ties to the lower neighbour), half-up rounding at a shown decimal, and
// the General style fitted to a width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tabryn/numfmt/digits.h"

namespace tabryn::numfmt {
namespace {

std::string digits_of(const Sig15& s) {
  std::string out;
  for (uint8_t d : s.digits) out.push_back(char('0' + d));
  return out;
}

TEST(Digits, ExactDigitsAreCorrectlyRounded) {
  auto e = exact_digits(0.1, 20);
  std::string s;
  for (uint8_t d : e.digits) s.push_back(char('0' + d));
  EXPECT_EQ(s, "10000000000000000555");
  EXPECT_EQ(e.exponent, -1);
  auto neg = exact_digits(-2.5e-10, 3);
  EXPECT_EQ(neg.digits, (std::vector<uint8_t>{2, 5, 0}));
  EXPECT_EQ(neg.exponent, -10);
  // Exact binary ties go to the even digit.
  EXPECT_EQ(exact_digits(0.125, 2).digits, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(exact_digits(0.375, 2).digits, (std::vector<uint8_t>{3, 8}));
  EXPECT_EQ(exact_digits(2.5, 1).digits, (std::vector<uint8_t>{2}));
  EXPECT_EQ(exact_digits(3.5, 1).digits, (std::vector<uint8_t>{4}));
  EXPECT_EQ(exact_digits(9.5, 1).digits, (std::vector<uint8_t>{1}));
  EXPECT_EQ(exact_digits(9.5, 1).exponent, 1);
  // Past the exact expansion the digits are zeros.
  EXPECT_EQ(exact_digits(0.5, 900).digits.size(), 900u);
}

TEST(Digits, Sig15TiesGoToTheLowerNeighbour) {
  struct Case {
    double x;
    std::string digits;
    int exponent;
  };
  const Case cases[] = {
      {1234567890123455.0, "123456789012345", 15},  // exactly halfway: lower neighbour
      {1234567890123456.0, "123456789012346", 15},
      {1234567890123457.0, "123456789012346", 15},
      {1234567890123454.0, "123456789012345", 15},
      {0.30000000000000004, "300000000000000", -1},
      {9.999999999999999, "100000000000000", 1},
      {1.0, "100000000000000", 0},
      {2.675, "267500000000000", 0},
      // 16th digit 5 only after rounding (exactly 0.12345678901234549695...): not halfway, down.
      {0.1234567890123455, "123456789012345", -1},
      // 16th digit 5, 17th 0, later digits not zero (1.234567890123455044e-06): not halfway, up.
      {1.234567890123455e-06, "123456789012346", -6},
      {0.1 + 0.7, "800000000000000", -1},
      // 16th digit 5 followed by non-zero digits beyond the 30th: rounds up.
      {std::nextafter(1234567890123455.0, 2e15), "123456789012346", 15},
      {5e-324, "494065645841247", -324},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Sig15 s = sig15_digits(c.x);
    EXPECT_EQ(digits_of(s), c.digits);
    EXPECT_EQ(s.exponent, c.exponent);
  }
  for (double x : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(sig15_digits(x), Sig15{});
  }
}

TEST(Digits, Sig15AgreesWithCorrectRoundingAwayFromTies) {
  // Short and long decimals, normal and subnormal: none lies exactly halfway at 15 digits, so the
  // result is the correctly rounded 15-digit expansion.
  std::vector<double> xs;
  for (int k = 1; k < 3000; ++k) {
    xs.push_back(k / 1000.0);
    xs.push_back(k * 1.1);
    xs.push_back(1.0 / k);
    xs.push_back(k * 1e-310);
    xs.push_back(std::ldexp(1.0 + k / 4096.0, k % 600 - 300));
  }
  auto is_tie = [](double x) {
    ExactDigits all = exact_digits(x, 800);
    return all.digits[15] == 5 && std::all_of(all.digits.begin() + 16, all.digits.end(), [](uint8_t d) { return d == 0; });
  };
  int ties = 0;
  for (double x : xs) {
    SCOPED_TRACE(x);
    if (is_tie(x)) {
      ++ties;
      continue;
    }
    ExactDigits e = exact_digits(x, 15);
    Sig15 s = sig15_digits(x);
    EXPECT_EQ(std::vector<uint8_t>(s.digits.begin(), s.digits.end()), e.digits);
    EXPECT_EQ(s.exponent, e.exponent);
  }
  EXPECT_GT(ties, 0);  // the binary fractions above include exact ties, handled by the test before
}

TEST(Digits, FixedDigitsRoundHalfUp) {
  struct Case {
    double x;
    uint32_t places;
    std::string integer, decimals;
  };
  const Case cases[] = {
      {2.675, 2, "2", "68"},  // half up on the 15-digit decimal, not on the binary value
      {0.005, 2, "", "01"},    {0.004, 2, "", "00"},   {9.96, 1, "10", "0"},
      {0, 3, "", "000"},       {1234.5, 0, "1235", ""}, {0.5, 0, "1", ""},
      {0.49, 0, "", ""},       {1e20, 2, "100000000000000000000", "00"},
      {123.456, 5, "123", "45600"},
      {1.25, 1, "1", "3"},  // ties go up here, unlike the cell-value rounding
      {std::numeric_limits<double>::infinity(), 2, "", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    FixedDigits f = fixed_digits_of(c.x, c.places);
    EXPECT_EQ(f.integer, c.integer);
    EXPECT_EQ(f.decimals, c.decimals);
  }
  FixedDigits many = fixed_digits_of(0.5, 450);
  EXPECT_EQ(many.decimals.size(), 450u);
  EXPECT_EQ(many.decimals.substr(0, 2), "50");
  // A shifted exponent (used by scientific mantissas).
  Sig15 s = sig15_digits(99999);
  EXPECT_EQ(fixed_digits(s, 0, 1), (FixedDigits{"10", "0"}));
  EXPECT_EQ(fixed_digits(s, -1, 1), (FixedDigits{"1", "0"}));
}

TEST(Digits, GeneralToWidth) {
  struct Case {
    double x;
    uint32_t width;
    std::optional<std::string> want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {1234567890123.0, 11, "1.23457E+12"},
      {12345678901.0, 11, "12345678901"},
      {123456789012.0, 11, "1.23457E+11"},
      {-12345678901.0, 11, "-1.2346E+10"},
      {0.1 + 0.2, 11, "0.3"},
      {123.456, 11, "123.456"},
      {0.0001, 11, "0.0001"},
      {0.00001, 11, "1E-05"},
      {1e15, 11, "1E+15"},
      {1e100, 11, "1E+100"},
      {0, 11, "0"},
      {-1234.5678, 8, "-1234.57"},
      {123456789, 5, "1E+08"},
      {99999.6, 5, "1E+05"},
      {0.0004, 3, std::nullopt},
      {0, 0, std::nullopt},
      {5, 0, std::nullopt},
      {inf, 11, std::nullopt},
      {std::nan(""), 11, std::nullopt},
      {2.0 / 3.0, 11, "0.666666667"},
      {-0.5, 11, "-0.5"},
      {1.5e-300, 11, "1.5E-300"},
      {99999999999.5, 11, "1E+11"},
      {1.0 / 3.0, 4000000000u, "0.333333333333333"},  // a huge width costs nothing extra
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(general_to_width(c.x, c.width), c.want);
  }
}

}  // namespace
}  // namespace tabryn::numfmt
