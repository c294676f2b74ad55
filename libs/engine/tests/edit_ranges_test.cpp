// Allowed-edit ranges: finding one by title and hashing its password with a fresh salt.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/edit_ranges.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

EditRange titled(const char* title) {
  EditRange r;
  r.title = title;
  return r;
}

TEST(EditRanges, FindByTitleIgnoringAsciiCase) {
  Sheet s = Sheet::make("Sheet1");
  s.edit_ranges.push_back(titled("Budget"));
  s.edit_ranges.push_back(titled("budget"));
  s.edit_ranges.push_back(titled("\xC3\x89t\xC3\xA9"));
  EXPECT_EQ(review::find_edit_range(s, "BUDGET"), 0u);
  EXPECT_EQ(review::find_edit_range(s, "\xC3\x89t\xC3\xA9"), 2u);
  EXPECT_EQ(review::find_edit_range(s, std::nullopt).error().text(),
            "invalid parameters for `review.allowEditRanges`: missing `title`");
  // Non-ASCII letters are not folded.
  EXPECT_EQ(review::find_edit_range(s, "\xC3\xA9t\xC3\xA9").error().text(),
            "invalid parameters for `review.allowEditRanges`: no range titled `\xC3\xA9t\xC3\xA9`");
}

TEST(EditRanges, PasswordHashesVerifyAndNeverRepeatTheirSalt) {
  auto a = review::hash_edit_range_password("Sheet1", "Budget", "secret");
  auto b = review::hash_edit_range_password("Sheet1", "Budget", "secret");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // fresh salts
  EXPECT_EQ(a->verify("secret"), true);
  EXPECT_EQ(a->verify("Secret"), false);
  EditRange r = titled("Budget");
  r.password = *b;
  EXPECT_EQ(r.check_password("secret"), true);
}

}  // namespace
}  // namespace tabryn
