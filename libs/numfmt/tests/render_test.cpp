// Rendering numbers through formats: section choice and sign, decimal, scientific and fraction
// layouts, text and General sections, colours and fills.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {
namespace {

struct Case {
  std::string code;
  double x;
  std::string want;
};

template <size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.code << "\" of " << c.x);
    auto f = compile(c.code);
    NumberRendering r = format_number(*f, c.x, DateSystem::D1900);
    EXPECT_EQ(r.rendered.text, c.want);
    EXPECT_TRUE(r.rendered.numeric);
    EXPECT_FALSE(r.overflowed);
  }
}

TEST(Render, SectionsAndSign) {
  const Case cases[] = {
      {"0.00", -1.5, "-1.50"},
      {"0.00", -0.001, "0.00"},  // every digit zero: no minus
      {"0.00", -0.005, "-0.01"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00)", 0, "0.00"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;-0;\"zero\"", -3, "-3"},
      {"[<=9999999]###-####;(###) ###-####", 5551234, "555-1234"},
      {"[<=9999999]###-####;(###) ###-####", 2125551234, "(212) 555-1234"},
      {"[>100]0", 5, "5"},  // the one section's condition fails: General style
      {"[>100]0", 500, "500"},
      {"[>100]\"big\";[<0]\"neg\";\"other\"", 200, "big"},
      {"[>100]\"big\";[<0]\"neg\";\"other\"", -1, "neg"},
      {"[>100]\"big\";[<0]\"neg\";\"other\"", 50, "other"},
      {"0;[<10]\"small\"", 5, "small"},  // only the second has a condition
      {"0;[<10]\"small\"", 50, "50"},
      {"@", 12.5, "12.5"},  // no numeric section: General style
      {"General", 1234567890123, "1.23457E+12"},
      {"\"Total: \"General", -5, "-Total: 5"},
      {"General;General", -5, "5"},
      {"\"n=\"@;@", 3, "n=3"},  // a Text-kind section serving numbers shows the General text
  };
  check(cases);
}

TEST(Render, DecimalLayouts) {
  const Case cases[] = {
      {"0%", 0.125, "13%"},
      {"0.00%", 0.5, "50.00%"},
      {"0%%", 0.01, "100%%"},
      {"#,##0,", 1234567, "1,235"},
      {"0.0,,", 1234567, "1.2"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"0,000", 5, "0,005"},
      {"###-####", 5551234, "555-1234"},
      {"0.0", 0.05, "0.1"},
      {"0.0", 9.96, "10.0"},
      {"#.##", 5, "5."},
      {"#.##", 0, "."},
      {"#", 0, ""},
      {"0.??", 1.5, "1.5 "},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1.25, "1.25"},
      {"0.#0", 1.5, "1.50"},
      {"0.", 5, "5."},
      {".00", 1234.5, "1234.50"},
      {"#,#.00", 1234.5, "1,234.50"},
      {"00000", 123, "00123"},
      {"?,??0", 5, "    5"},
      {"0.00", 2.675, "2.68"},  // half up on 15 digits
      {"0", 0.5, "1"},
      {"0", 1.5, "2"},
      {"0", 2.5, "3"},
      {"0", 1e20, "100000000000000000000"},
      {"0.000", 1.0005, "1.001"},
      {"$#,##0.00_);($#,##0.00)", -1234.567, "($1,234.57)"},
      {"$#,##0.00_);($#,##0.00)", 1234.567, "$1,234.57 "},
      {"\"abc\"", 5, "abc"},
      {"abc", -5, "-abc"},  // the unshown integer digits are not zero, so the minus stays
      {"abc", -0.1, "abc"},
      {"0" + std::string(200, ','), 5e300, "0"},  // scaling stops at 110 thousands
  };
  check(cases);
}

TEST(Render, Scientific) {
  const Case cases[] = {
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012, "1.20E-04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 0.00012, "120.0E-6"},
      {"0.0E+0", 99999, "1.0E+5"},  // the mantissa's rounding carries into the exponent
      {"0.00E+00%", 0.5, "5.00E-01%"},
      {"0.0E+00", 40000, "4.0E+04"},
      {"0.0E-0", 1e12, "1.0E12"},
      {"0.0E-0", 1e-12, "1.0E-12"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0E+0", 5, "5E+0"},
      {"0.0e+0", 123, "1.2e+2"},
      {"0.0E+", 12345, "1.2E+4"},
      {"#,##0.0E+0", 12345678, "1,234.6E+4"},  // four integer places: exponents step by four
      {"0.0,E+0", 12345, "1.2E+4"},            // a comma after the point is dropped
      {"##0.0E+0", 9.9999e5, "1.0E+6"},
      {"0.0E+0", 1.7976931348623157e308, "1.8E+308"},
      {"0.0E+0", -5, "-5.0E+0"},
  };
  check(cases);
}

TEST(Render, Fractions) {
  const Case cases[] = {
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?/?", 0.3333, " 1/3"},
      {"# ?/?", 3, "3    "},
      {"# ?/?", 0.75, " 3/4"},
      {"# #/#", 3, "3"},
      {"# #/#", 0.75, "3/4"},
      {"?/?", 2.5, "5/2"},
      {"# ?\?/??", 0.75, "  3/4 "},
      {"# ?/4", 0.99, "1    "},  // the numerator rounds up to the denominator
      {"# ?/8", 0.3, " 2/8"},   // a fixed denominator is not reduced
      {"# ?/?", -0.0001, "-0    "},
      {"# ?\?/??", 3.14159265, "3 14/99"},  // the semiconvergent beats 1/7
      {"# ??\?/???", 3.14159265, "3  16/113"},
      {"0 0/0", 0.5, "0 1/2"},
      {"0 ?/?", 0, "0    "},
      {"0 0/0", 0, "0 0/1"},
      {"?/?", 0, "0/1"},
      {"# ?/?", -1.5, "-1 1/2"},
      {"# ?/100", 0.333, " 33/100"},
      {"#,### ?/?", 12345.5, "12,345 1/2"},
      {"?/00", 0.5, "1/02"},
      {"# ?/99999999999999999999999", 0.5, " 500000000/1000000000"},
      {"?/?", 1e300, "18446744073709551615/1"},
      {"0%/?", 0.25, "25%/1"},  // the slash has a placeholder before it; the numerator takes it
  };
  check(cases);
}

TEST(Render, ColoursAndFills) {
  auto f = compile("[Blue]0;[Red]0");
  NumberRendering pos = format_number(*f, 5, DateSystem::D1900);
  EXPECT_EQ(pos.rendered.text, "5");
  EXPECT_EQ(pos.rendered.color, (SectionColor{ColorName::Blue, 0}));
  NumberRendering neg = format_number(*f, -5, DateSystem::D1900);
  EXPECT_EQ(neg.rendered.text, "5");
  EXPECT_EQ(neg.rendered.color, (SectionColor{ColorName::Red, 0}));
  // The General style carries no colour.
  EXPECT_FALSE(format_number(*compile("[Red][>100]0"), 5, DateSystem::D1900).rendered.color.has_value());

  auto fill = compile("* #,##0");
  NumberRendering r = format_number(*fill, 1234, DateSystem::D1900);
  EXPECT_EQ(r.rendered.text, "1,234");
  EXPECT_EQ(r.rendered.fill, (FillMark{' ', 0}));
  NumberRendering rn = format_number(*fill, -1234, DateSystem::D1900);
  EXPECT_EQ(rn.rendered.text, "-1,234");
  EXPECT_EQ(rn.rendered.fill, (FillMark{' ', 1}));
  NumberRendering mid = format_number(*compile("\"ab\"*x0*y"), 7, DateSystem::D1900);
  EXPECT_EQ(mid.rendered.text, "ab7");
  EXPECT_EQ(mid.rendered.fill, (FillMark{'x', 2}));
  EXPECT_FALSE(format_number(*compile("0"), 1, DateSystem::D1900).rendered.fill.has_value());
}

TEST(Render, TextAndGeneralSections) {
  auto f = compile("0;0;0;\"[\"@*-\"]\"");
  Rendered t = render_text_section(f->sections[3], "abc");
  EXPECT_EQ(t.text, "[abc]");
  EXPECT_EQ(t.fill, (FillMark{'-', 4}));

  auto g = compile("\"x\"General");
  EXPECT_EQ(render_general_section(g->sections[0], 5, 11).text, "x5");
  // A General token that cannot fit the width shows number signs, at least one and at most 11.
  EXPECT_EQ(render_general_section(g->sections[0], 123456, 0).text, "x#");
  EXPECT_EQ(render_general_section(g->sections[0], 0.0004, 3).text, "x###");
  EXPECT_EQ(render_general_section(g->sections[0], 1e100, 4).text, "x####");
}

TEST(Render, DateSectionOverflow) {
  auto one = compile("yyyy-mm-dd");
  NumberRendering r = format_number(*one, -1, DateSystem::D1900);
  EXPECT_EQ(r.rendered.text, "########");
  EXPECT_TRUE(r.overflowed);
  EXPECT_FALSE(r.rendered.fill.has_value());
  auto two = compile("[Green]yyyy;[Red]yyyy");
  NumberRendering m = format_number(*two, -45292, DateSystem::D1900);
  EXPECT_EQ(m.rendered.text, "2024");
  EXPECT_FALSE(m.overflowed);
  NumberRendering big = format_number(*two, 3e6, DateSystem::D1900);
  EXPECT_EQ(big.rendered.text, "########");
  EXPECT_TRUE(big.overflowed);
  EXPECT_EQ(big.rendered.color, (SectionColor{ColorName::Green, 0}));
}

TEST(Render, RandomCodesNeverFail) {
  // Random codes over the characters that mean something, each rendering a spread of values.
  const std::string alphabet = "0#?.,%E+-/123@*\\_\"[]<>=;hmsdyAP$ GeneralRd:";
  const double values[] = {0, -0, 1, -1, 0.5, -0.75, 1234.5678, -98765.4321, 1e-300, 1e300, -1e300,
                           1.7976931348623157e308, 2958465.999, 45292.25, 5e-324};
  uint64_t s = 12345;
  for (int k = 0; k < 20000; ++k) {
    std::string code;
    const int len = 1 + int(s % 24);
    for (int c = 0; c < len; ++c) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      code.push_back(alphabet[(s >> 33) % alphabet.size()]);
    }
    SCOPED_TRACE(code);
    auto f = compile(code);
    for (double x : values) {
      NumberRendering r = format_number(*f, x, DateSystem::D1900);
      if (r.rendered.fill) {
        ASSERT_LE(r.rendered.fill->pos, r.rendered.text.size());
      }
    }
  }
}

TEST(Render, FormatPadded) {
  EXPECT_EQ(format_padded(5, 0), "5");
  EXPECT_EQ(format_padded(5, 1), "5");
  EXPECT_EQ(format_padded(5, 3), "005");
  EXPECT_EQ(format_padded(-5, 3), "-005");
  EXPECT_EQ(format_padded(1234, 2), "1234");
  EXPECT_EQ(format_padded(7, 255), std::string(19, '0') + "7");
}

}  // namespace
}  // namespace tabryn::numfmt
