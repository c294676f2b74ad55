// Allowed-edit ranges: finding one by title.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/edit_ranges.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

// Builds an EditRange with only its title set.
EditRange titled(const char* title) {
  EditRange r;
  r.title = title;
  return r;
}

// find_edit_range returns the index of the first title that is equal when ASCII case is ignored,
// so "BUDGET" gives 0 even though index 1 also matches. A missing title, or one that matches
// nothing, gives a parameter error.
TEST(EditRanges, FindByTitleIgnoringAsciiCase) {
  Sheet s = Sheet::make("Sheet1");
  s.edit_ranges.push_back(titled("Budget"));
  s.edit_ranges.push_back(titled("budget"));
  s.edit_ranges.push_back(titled("\xC3\x89t\xC3\xA9"));
  EXPECT_EQ(review::find_edit_range(s, "BUDGET"), 0u);
  // The multi-byte title is found by comparing its exact bytes.
  EXPECT_EQ(review::find_edit_range(s, "\xC3\x89t\xC3\xA9"), 2u);
  EXPECT_EQ(review::find_edit_range(s, std::nullopt).error().text(),
            "invalid parameters for `review.allowEditRanges`: missing `title`");
  // Non-ASCII letters are not folded.
  EXPECT_EQ(review::find_edit_range(s, "\xC3\xA9t\xC3\xA9").error().text(),
            "invalid parameters for `review.allowEditRanges`: no range titled `\xC3\xA9t\xC3\xA9`");
}

}  // namespace
}  // namespace tabryn
