// The style a cell shows: line styles under own styles, pattern and solid fills, conditional
// formats over fills and fonts.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/grid.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::ui::grid {
namespace {

// Each test gets a new workbook from Workbook::make plus a conditional-format stats cache. Every
// helper works on sheet 0, and `at` passes the same cache to every display_style call.
class DisplayStyleTest : public ::testing::Test {
 protected:
  Workbook wb = Workbook::make();
  cf::CfStatsCache cache;
  Sheet& sh() { return *wb.sheet_mut(0); }
  // Interning gives back the id that cells and rows store in place of a Style, so two tests can
  // build styles freely and still compare by id.
  uint32_t style_of(Style s) { return wb.styles.intern(std::move(s)); }
  // Reads the sheet through the const accessor, so the style is computed without changing the
  // sheet.
  DisplayStyle at(uint32_t row, uint32_t col) { return display_style(wb, 0, *wb.sheet(0), row, col, cache); }
};

TEST_F(DisplayStyleTest, OwnStyleZeroInABoldRowStaysRegular) {
  Style bold;
  bold.font.bold = true;
  sh().rows[0].style = style_of(bold);
  // Style id 0 is given explicitly here. The first check shows that an own style of 0 still beats
  // the row's bold style instead of being treated as absent.
  sh().set_cell(0, 0, Cell(Value::number(1), 0));
  EXPECT_FALSE(at(0, 0).style.font.bold);
  EXPECT_TRUE(at(0, 1).style.font.bold);  // an empty cell of the row takes the row's style
}

TEST_F(DisplayStyleTest, FillColours) {
  struct Case {
    const char* name;
    Fill fill;
    bool has_fill;
    tk::Color color;
  };
  // A solid fill with automatic colours shows no fill. Pattern fills come out as blended colours,
  // not as their raw foreground or background: red Gray125 gives 255,191,191, and an automatic
  // foreground over blue gives 0,0,191.
  const Case cases[] = {
      {"none", {}, false, {}},
      {"solid auto", {PatternType::Solid, Color{}, Color{}}, false, {}},
      {"solid rgb", {PatternType::Solid, Color::from_rgb(0xFFFF00), Color{}}, true, tk::Color::rgb(255, 255, 0)},
      {"gray125 red", {PatternType::Gray125, Color::from_rgb(0xFF0000), Color{}}, true, tk::Color::rgb(255, 191, 191)},
      {"pattern auto fg", {PatternType::DarkGrid, Color{}, Color::from_rgb(0x0000FF)}, true, tk::Color::rgb(0, 0, 191)},
      {"theme 12 black", {PatternType::Solid, Color::from_theme(12, 0), Color{}}, true, tk::Color::rgb(0, 0, 0)},
  };
  // Each case gets its own column in row 0, so no case reads a style written by an earlier one.
  uint32_t col = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style s;
    s.fill = c.fill;
    sh().set_cell(0, col, Cell(Value::number(1), style_of(s)));
    const DisplayStyle d = at(0, col++);
    EXPECT_EQ(d.has_fill, c.has_fill);
    EXPECT_EQ(d.fill_color, c.color);
    // Whatever the fill, the text colour stays the default black.
    EXPECT_EQ(d.text_color, tk::Color::rgb(0, 0, 0));
  }
}

TEST_F(DisplayStyleTest, ConditionalFormatsOverrideButNeverSwitchOff) {
  Style bold;
  bold.font.bold = true;
  sh().set_cell(0, 0, Cell(Value::number(5), style_of(bold)));
  Style cf_style;
  cf_style.font.italic = true;
  cf_style.font.color = Color::from_rgb(0x00AA00);
  cf_style.fill = {PatternType::Solid, Color::from_rgb(0xFF0000), Color{}};
  // A rule with no blank cells over A1:A3 at priority 2. Its italic, green font and red fill are
  // added on top of the cell's bold.
  sh().cond_formats.push_back(CondFormat{{*RangeRef::parse("A1:A3")}, CfRule::NoBlanks{cf_style}, 2, false});
  DisplayStyle d = at(0, 0);
  EXPECT_TRUE(d.style.font.bold);  // the rule's regular weight does not unbold
  EXPECT_TRUE(d.style.font.italic);
  EXPECT_EQ(d.fill_color, tk::Color::rgb(255, 0, 0));
  EXPECT_EQ(d.text_color, tk::Color::rgb(0, 0xAA, 0));

  // A colour scale colours the cell and beats the rule's fill.
  sh().set_cell(1, 0, Cell(Value::number(10)));
  // The colour scale is added at priority 1. A1 holds 5 and A2 holds 10, so A2 is the range's
  // maximum and takes the scale's blue end, not the red fill of the earlier rule.
  sh().cond_formats.push_back(CondFormat{
      {*RangeRef::parse("A1:A3")},
      CfRule::ColorScale{{{CfValueKind::Min{}, Color::from_rgb(0)}, {CfValueKind::Max{}, Color::from_rgb(0x0000FF)}}},
      1,
      false});
  d = at(1, 0);
  EXPECT_TRUE(d.has_fill);
  EXPECT_EQ(d.fill_color, tk::Color::rgb(0, 0, 255));
  // The colour-scale result is also kept apart in `cf`, next to the merged style.
  EXPECT_TRUE(d.cf.has_value());
}

TEST_F(DisplayStyleTest, TableCellsShowTheTableStyleUnderConditionalFormats) {
  Table t;
  t.name = "T";
  t.range = *RangeRef::parse("A1:B4");
  t.style = "TableStyleMedium2";
  t.banded_rows = true;
  sh().tables.push_back(t);
  // Column A of the table gets the values 0 to 3. Row 0 is the header and rows 1 and 2 are
  // consecutive bands.
  for (uint32_t r = 0; r < 4; ++r) sh().set_cell(r, 0, Cell(Value::number(r)));
  const DisplayStyle header = at(0, 0);
  EXPECT_TRUE(header.style.font.bold);  // the header row's formatting
  EXPECT_NE(at(1, 0).fill_color, at(2, 0).fill_color);  // banded rows alternate
  Style red;
  red.fill = {PatternType::Solid, Color::from_rgb(0xFF0000), Color{}};
  // The rule covers the whole table column. Its red fill then replaces the banded fill in row 1.
  sh().cond_formats.push_back(CondFormat{{*RangeRef::parse("A1:A4")}, CfRule::NoBlanks{red}, 1, false});
  EXPECT_EQ(at(1, 0).fill_color, tk::Color::rgb(255, 0, 0));
}

}  // namespace
}  // namespace tabryn::ui::grid
