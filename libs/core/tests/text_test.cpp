#include "tabryn/core/text.h"

#include <gtest/gtest.h>

#include "tabryn/core/cast.h"
#include "tabryn/core/cow.h"

using namespace tabryn;

TEST(Text, MeasuresAndFolding) {
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, 😀
  EXPECT_EQ(core::utf8_scalar_count(s), 3u);
  EXPECT_EQ(core::utf16_length(s), 4u);
  EXPECT_TRUE(core::utf8_valid(s));
  EXPECT_FALSE(core::utf8_valid("\xC3"));
  EXPECT_FALSE(core::utf8_valid("\xED\xA0\x80"));  // surrogate
  EXPECT_TRUE(core::utf8_valid("\xEF\xBF\xBD"));
  EXPECT_TRUE(core::ascii_iequals("Sheet1", "sHEET1"));
  EXPECT_FALSE(core::ascii_iequals("\xC3\x84", "\xC3\xA4"));  // only ASCII folds
  EXPECT_EQ(core::trim_white_space("\xE2\x80\x83 x y\t\xC2\xA0"), "x y");  // em space, nbsp
  EXPECT_EQ(core::trim_white_space(" \t "), "");
  EXPECT_EQ(core::unicode_lower("\xC3\x84" "BC"), "\xC3\xA4" "bc");
  EXPECT_EQ(core::unicode_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_TRUE(core::is_numeric(U'7'));
  EXPECT_TRUE(core::is_numeric(0x0663));   // Arabic-Indic three
  EXPECT_TRUE(core::is_numeric(0x2167));   // Roman numeral eight
  EXPECT_TRUE(core::is_numeric(0x00BD));   // one half
  EXPECT_FALSE(core::is_numeric(U'x'));
  char32_t out[3];
  EXPECT_EQ(core::lower_full(0x130, out), 2);  // İ lowers to i + combining dot
}

TEST(Text, LowercaseProperty) {
  struct Case {
    char32_t cp;
    bool lower;
  };
  const Case cases[] = {
      {U'a', true},    {U'z', true},    {U'A', false},   {U'1', false},   {U'_', false},   {U'{', false},
      {0x00E9, true},  // é
      {0x00C9, false},  // É
      {0x00DF, true},  // ß: no single uppercase, still lowercase
      {0x00AA, true},  // ª: Other_Lowercase, no case mapping
      {0x02B0, true},  // modifier small h
      {0x01C5, false},  // ǅ: titlecase
      {0x03C2, true},  // final sigma
      {0x0131, true},  // dotless i
      {0x05D0, false},  // Hebrew alef: no case
      {0x1D41A, true},  // mathematical bold small a
      {0x110000, false},  // beyond Unicode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.cp));
    EXPECT_EQ(core::is_lowercase(c.cp), c.lower);
  }
}

TEST(Helpers, SatCastAndMakeMut) {
  EXPECT_EQ(core::sat_cast<int32_t>(NAN), 0);
  EXPECT_EQ(core::sat_cast<int32_t>(1e300), INT32_MAX);
  EXPECT_EQ(core::sat_cast<int32_t>(-1e300), INT32_MIN);
  EXPECT_EQ(core::sat_cast<uint32_t>(-5.0), 0u);
  EXPECT_EQ(core::sat_cast<int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(core::sat_cast<int>(-2.7), -2);
  auto a = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2});
  auto b = a;
  make_mut(b).push_back(3);
  EXPECT_EQ(a->size(), 2u);
  EXPECT_EQ(b->size(), 3u);
  const void* before = b.get();
  make_mut(b).push_back(4);  // sole owner: written in place
  EXPECT_EQ(b.get(), before);
}
