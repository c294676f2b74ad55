// The per-thread format cache and the Format Cells categories.
#include <gtest/gtest.h>

#include <thread>

#include "tabryn/numfmt/format_cache.h"

namespace tabryn::numfmt {
namespace {

// Within one thread the same code returns the same record; another thread compiles its own, so its
// address differs.
TEST(FormatCache, SameCodeSameRecordPerThread) {
  NumberFormatPtr a = compile_cached("#,##0.00");
  NumberFormatPtr b = compile_cached("#,##0.00");
  EXPECT_EQ(a.get(), b.get());
  const NumberFormat* other = nullptr;
  std::thread([&] { other = compile_cached("#,##0.00").get(); }).join();
  EXPECT_NE(other, a.get());
  // Exact bytes are the key.
  EXPECT_NE(compile_cached("General").get(), compile_cached("general").get());
  // A leading space also makes a different key, so no trimming happens before the lookup.
  EXPECT_NE(compile_cached("0").get(), compile_cached(" 0").get());
}

// Codes up to 256 bytes are cached; a 257-byte code is compiled afresh on each call, so two calls
// give different records.
TEST(FormatCache, LongCodesBypassTheCache) {
  const std::string at_limit(256, '0');
  EXPECT_EQ(compile_cached(at_limit).get(), compile_cached(at_limit).get());
  const std::string over(257, '0');
  EXPECT_NE(compile_cached(over).get(), compile_cached(over).get());
  // The over-long code still yields a usable record, which compiles as General.
  EXPECT_TRUE(compile_cached(over)->is_general);
}

TEST(FormatCache, EmptiedWhenFull) {
  // A fresh thread starts with an empty cache.
  std::thread([] {
    std::vector<NumberFormatPtr> kept;
    // Fills a fresh thread's cache with 64 distinct codes, each a zero followed by a quoted number
    // from 0 to 63, all of which stay retrievable.
    for (int k = 0; k < 64; ++k) kept.push_back(compile_cached("0\"" + std::to_string(k) + "\""));
    NumberFormatPtr first = compile_cached("0\"0\"");
    EXPECT_EQ(first.get(), kept[0].get());
    EXPECT_EQ(compile_cached("0\"63\"").get(), kept[63].get());
    // The 65th distinct code empties the map; the old handle stays valid.
    compile_cached("0\"64\"");
    NumberFormatPtr again = compile_cached("0\"0\"");
    // After the map was emptied the code is compiled again into a new record, while the handle
    // held in first still reads its own code.
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(first->code, "0\"0\"");
  }).join();
}

// Each code is compiled and its category compared; the table shows, for example, that a leading
// space turns "00000" from Special into Number and that "0;yyyy" takes its category from the first
// section.
TEST(Category, Codes) {
  struct Case {
    std::string code;
    FormatCategory want;
  };
  using C = FormatCategory;
  const Case cases[] = {
      {"0.00", C::Number},
      {"#,##0", C::Number},
      {"#,##0.00", C::Number},
      {"$#,##0.00_);($#,##0.00)", C::Currency},
      {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", C::Accounting},
      {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", C::Accounting},
      {"0.00%", C::Percentage},
      {"0%", C::Percentage},
      {"%", C::Percentage},
      {"0.00E+00", C::Scientific},
      {"##0.0E+0", C::Scientific},
      {"0.0E+0%", C::Scientific},
      {"# ?/?", C::Fraction},
      {"# ?\?/??", C::Fraction},
      {"$# ?/?", C::Fraction},
      {"m/d/yyyy", C::Date},
      {"d-mmm-yy", C::Date},
      {"mmm-yy", C::Date},
      {"m/d/yyyy h:mm", C::Date},
      {"[$-F800]dddd, mmmm dd, yyyy", C::Date},
      {"h:mm AM/PM", C::Time},
      {"h:mm:ss", C::Time},
      {"mm:ss", C::Time},
      {"[h]:mm:ss", C::Time},
      {"@", C::Text},
      {"General", C::General},
      {"", C::General},
      {"checkbox", C::General},
      {"\"x\"General", C::General},
      {"00000", C::Special},
      {"00000-0000", C::Special},
      {"000-00-0000", C::Special},
      {"[<=9999999]###-####;(###) ###-####", C::Special},
      {" 00000", C::Number},
      {"\"abc\"", C::Custom},
      {"0;yyyy", C::Number},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(compile(c.code)->category(), c.want);
  }
  EXPECT_EQ(category_name(FormatCategory::Accounting), "Accounting");
  EXPECT_EQ(category_name(FormatCategory::Custom), "Custom");
}

}  // namespace
}  // namespace tabryn::numfmt
