/*
 * Checks the defaults and copy rules of sheet-level records. Icon sets get default percent
 * thresholds picked from their set name. Conditional-format rules either carry their own Style or
 * have none. Print, pivot, calc, document and shape records start from fixed defaults. Picture
 * bytes are shared between copies but compared by content.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/password_hash.h"
#include "tabryn/model/pivot.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/workbook_settings.h"

namespace tabryn {
namespace {

// Maps each threshold to its Percent value and any other kind to -1, so a threshold that is not a
// percent makes the whole comparison fail.
std::vector<double> percents(const std::vector<CfValueKind>& ks) {
  std::vector<double> out;
  for (const auto& k : ks) {
    const auto* p = k.get_if<CfValueKind::Percent>();
    out.push_back(p ? p->value : -1);
  }
  return out;
}

// A "4" prefix gives quarters, and "5" and "9" both give fifths. "2", a name with no digit and an
// empty name all fall back to the three-way 0/33/67 split.
TEST(IconSet, DefaultThresholds) {
  struct Case {
    const char* set;
    std::vector<double> want;
  } cases[] = {
      {"3Arrows", {0, 33, 67}},
      {"3TrafficLights1", {0, 33, 67}},
      {"4Rating", {0, 25, 50, 75}},
      {"5Quarters", {0, 20, 40, 60, 80}},
      {"9Whatever", {0, 20, 40, 60, 80}},
      {"2Flags", {0, 33, 67}},
      {"Arrows", {0, 33, 67}},
      {"", {0, 33, 67}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(percents(CfRule::IconSet::default_thresholds(c.set)), c.want);
  }
}

// style() points into the rule's own Style for the seven kinds that carry one, and returns nullptr
// for colour scales, data bars and icon sets.
TEST(CfRule, StyleBelongsToEveryRuleButScalesBarsAndIcons) {
  Style bold;
  bold.font.bold = true;
  std::vector<CfRule> with_style = {
      CfRule::CellIs{CfOperator::Between, "1", "2", bold}, CfRule::Expression{"A1>0", bold},
      CfRule::ContainsText{"x", bold}, CfRule::Blanks{bold}, CfRule::Top10{true, false, 3, bold},
      CfRule::AboveAverage{true, false, 1, bold}, CfRule::TimePeriod{"today", bold}};
  for (auto& r : with_style) {
    // The variant index identifies which rule kind failed.
    SCOPED_TRACE(r.v.index());
    ASSERT_NE(r.style(), nullptr);
    EXPECT_TRUE(r.style()->font.bold);
  }
  std::vector<CfRule> without = {CfRule::ColorScale{}, CfRule::DataBar{}, CfRule::IconSet{"3Arrows", {}, false, true}};
  for (const auto& r : without) EXPECT_EQ(r.style(), nullptr);

  // Copies are deep: changing the copy's style leaves the original alone.
  CondFormat cf{{RangeRef::cell({0, 0})}, with_style[0], 1, true};
  CondFormat copy = cf;
  // style() on the copy returns a writable pointer into the copy's own rule, so this write must
  // not reach cf.
  copy.rule.style()->font.bold = false;
  EXPECT_TRUE(cf.rule.style()->font.bold);
  EXPECT_NE(cf, copy);
}

TEST(Records, NewRecordDefaults) {
  PrintSettings p = PrintSettings::make_default();
  EXPECT_EQ(p, PrintSettings{});
  EXPECT_EQ(p.orientation, Orientation::Portrait);
  EXPECT_EQ(p.paper, "Letter");
  EXPECT_EQ(p.margins, (Margins{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f}));
  EXPECT_EQ(p.scale, 100);
  EXPECT_TRUE(p.hf_scale_with_doc);
  EXPECT_TRUE(p.hf_align_with_margins);
  EXPECT_FALSE(p.print_area || p.title_rows || p.title_cols || p.fit_to);
  EXPECT_FALSE(p.gridlines || p.headings || p.center_h || p.center_v || p.different_first || p.different_odd_even);
  EXPECT_TRUE(p.header.empty() && p.footer.empty() && p.row_breaks.empty() && p.col_breaks.empty());

  PivotTable t = PivotTable::make_default();
  EXPECT_EQ(t, PivotTable{});
  EXPECT_EQ(t.name, "PivotTable1");
  EXPECT_EQ(t.style, "PivotStyleLight16");
  EXPECT_EQ(t.layout, PivotLayout::Compact);
  EXPECT_TRUE(t.grand_totals_rows && t.grand_totals_cols && t.subtotals && t.subtotals_top && t.show_headers);
  EXPECT_FALSE(t.values_on_rows || t.last_range || t.values_position);
  EXPECT_EQ(t.id, 0u);
  EXPECT_EQ(t.anchor, (CellRef{0, 0}));

  PivotFilter f;
  EXPECT_FALSE(f.selected.has_value());  // keeps every item
  EXPECT_EQ(PivotValue{}.func, PivotFunc::Sum);
  EXPECT_EQ(PivotField{}.sort, PivotSort::Asc);

  CalcSettings c;
  EXPECT_EQ(c.mode, CalcMode::Automatic);
  EXPECT_FALSE(c.iterative);
  EXPECT_EQ(c.max_iterations, 100u);
  EXPECT_EQ(c.max_change, 0.001);
  EXPECT_FALSE(c.precision_as_displayed);
  EXPECT_EQ(DocProps{}, (DocProps{"", "", "", "", "", ""}));

  EXPECT_EQ(ShapeFormat{}, (ShapeFormat{false, {}, false, false, {}, {}, {}, {}, {}}));

  // Records holding a variant start from its first kind, value-initialised.
  EXPECT_EQ(PasswordHash{}, PasswordHash(PasswordHash::Legacy{0}));
  // A default CfRule is the CellIs kind, and a default-constructed CondFormat in a vector matches
  // one built from an empty range list, a CellIs rule, 0 and false.
  EXPECT_EQ(CfRule{}, CfRule(CfRule::CellIs{}));
  std::vector<CondFormat> formats(2);
  EXPECT_EQ(formats[1], (CondFormat{{}, CfRule::CellIs{}, 0, false}));
}

// Copying a record that holds picture bytes shares them: copies of a sheet (undo snapshots) never
// duplicate picture data.
TEST(Pictures, BytesAreSharedNotCopied) {
  // One mebibyte (1 << 20 bytes), so a real copy would be easy to tell apart from a shared one.
  std::vector<uint8_t> png(1 << 20, 0x5A);
  Image img{7, Anchor{}, SharedBytes(png), "image/png", "logo"};
  std::vector<Image> images{img};
  std::vector<Image> copy = images;
  // Both shares_with and the matching data pointer show the vector copy reused the same buffer.
  EXPECT_TRUE(copy[0].data.shares_with(img.data));
  EXPECT_EQ(copy[0].data.data(), img.data.data());
  EXPECT_EQ(copy, images);

  // Replacing the copy's bytes leaves the original untouched.
  copy[0].data = SharedBytes(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(images[0].data.size(), size_t{1} << 20);
  EXPECT_NE(copy, images);

  // Equal contents compare equal even when not shared.
  EXPECT_EQ(SharedBytes(std::vector<uint8_t>{1, 2}), SharedBytes::copy_of(std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(SharedBytes().empty());
  // A default SharedBytes and one built from an empty vector are both empty and compare equal.
  EXPECT_EQ(SharedBytes(), SharedBytes(std::vector<uint8_t>{}));
}

}  // namespace
}  // namespace tabryn
