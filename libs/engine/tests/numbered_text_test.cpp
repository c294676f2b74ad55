// The numbered-text split of series fills and the regression tool's default Y label.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/numbered_text.h"

namespace tabryn {
namespace {

// Checks how series-fill text splits into the text before the last run of ASCII digits, that run
// read as a number, and the text after it. It also checks the regression tool's fixed Y label.
// Each case gives either the expected split or states that no split is found.
TEST(NumberedText, Splits) {
  struct Case {
    const char* text;
    bool found;
    const char* prefix;
    int64_t number;
    const char* suffix;
    int64_t width;
  };
  // Width is the digit count as written, leading zeros included, so 007 has width 3 and number 7.
  // A run above INT64_MAX, such as 9223372036854775808, finds no split at all.
  const Case cases[] = {
      {"Item 12", true, "Item ", 12, "", 1},
      {"Q07 sales", true, "Q", 7, " sales", 2},
      {"007", true, "", 7, "", 3},
      {"0", true, "", 0, "", 1},
      {"Week 3b", true, "Week ", 3, "b", 1},
      {"a1b22", true, "a1b", 22, "", 1},
      {"Année 5 été", true, "Année ", 5, " été", 1},
      {"9223372036854775807", true, "", INT64_MAX, "", 1},
      {"x00000000000000000000009", true, "x", 9, "", 23},
      {"plain words", false, "", 0, "", 0},
      {"", false, "", 0, "", 0},
      {"99999999999999999999", false, "", 0, "", 0},
      {"9223372036854775808", false, "", 0, "", 0},
      // Arabic-Indic three and five are not ASCII digits.
      {"x\xD9\xA3\xD9\xA5", false, "", 0, "", 0},
      {"x\xD9\xA3" "4", true, "x\xD9\xA3", 4, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = fill::split_numbered_text(c.text);
    ASSERT_EQ(r.has_value(), c.found);
    // A case with no split has no fields to compare, so the loop moves to the next case.
    if (!r) continue;
    EXPECT_EQ(r->prefix, c.prefix);
    EXPECT_EQ(r->number, c.number);
    EXPECT_EQ(r->suffix, c.suffix);
    EXPECT_EQ(r->width, c.width);
  }
}

TEST(NumberedText, DefaultYLabel) { EXPECT_EQ(analysis::default_y_label(), "Y"); }

}  // namespace
}  // namespace tabryn
