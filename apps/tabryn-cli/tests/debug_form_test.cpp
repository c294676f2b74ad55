/*
 * Checks the debug text forms of numbers, quoted texts and workbook records. Numbers keep a .0 or
 * switch to exponent form, and texts are quoted with escapes. Records print as Name { field:
 * value, ... }, with enums shown by name and colors as variants, and optional values print as None
 * or Some(...).
 */
#include <gtest/gtest.h>

#include "debug_form.h"

using namespace tabryn;
namespace d = tabryn::cli::debug;

// 123456789012345.0 stays positional with its .0, while 1e16 and 2.5e21 switch to exponent form;
// at the small end, 0.0001 stays positional but 1e-5 does not.
TEST(DebugForm, Numbers) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {11.0, "11.0"}, {0.5, "0.5"}, {1e16, "1e16"}, {1e-5, "1e-5"}, {1.5e-7, "1.5e-7"},
      {0.0001, "0.0001"}, {0.0, "0.0"}, {-2.25, "-2.25"}, {123456789012345.0, "123456789012345.0"},
      {2.5e21, "2.5e21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(d::number(c.x), c.text);
  }
  EXPECT_EQ(d::number(0.7f), "0.7");
  EXPECT_EQ(d::number(11.0f), "11.0");
}

TEST(DebugForm, RecordsVariantsAndTexts) {
  EXPECT_EQ(d::text("a\"b\\c\t\n\r"), R"("a\"b\\c\t\n\r")");
  EXPECT_EQ(d::text(std::string_view("\0\x1b\xC3\xA9", 4)), "\"\\0\\u{1b}\xC3\xA9\"");
  EXPECT_EQ(d::form(Color::from_rgb(0xFF0000)), "Rgb(16711680)");
  EXPECT_EQ(d::form(Color::from_theme(4, -2500)), "Theme(4, -2500)");
  EXPECT_EQ(d::form(Color::automatic()), "Auto");
  EXPECT_EQ(d::form(Font{}),
            "Font { name: \"Calibri\", size: 11.0, bold: false, italic: false, underline: None, strike: false, "
            "color: Auto, vert: Baseline }");
  EXPECT_EQ(d::form(RangeRef{CellRef{0, 1}, CellRef{2, 3}}),
            "RangeRef { start: CellRef { row: 0, col: 1 }, end: CellRef { row: 2, col: 3 } }");
  // Only a few fields are set, so the checks below search for substrings rather than compare the
  // whole text, and unset fields must still print their defaults.
  Style s;
  s.num_fmt = std::make_shared<const std::string>("0.00");
  s.borders.left.style = BorderStyle::MediumDashDotDot;
  s.fill.pattern = PatternType::LightTrellis;
  s.align.h = HAlign::CenterAcross;
  const std::string text = d::form(s);
  EXPECT_TRUE(text.starts_with("Style { font: Font { name: \"Calibri\"")) << text;
  EXPECT_NE(text.find("fill: Fill { pattern: LightTrellis, fg: Auto, bg: Auto }"), std::string::npos) << text;
  EXPECT_NE(text.find("left: BorderLine { style: MediumDashDotDot, color: Auto }"), std::string::npos) << text;
  EXPECT_NE(text.find("align: Alignment { h: CenterAcross, v: Bottom, wrap: false, shrink: false, indent: 0, "
                      "rotation: 0 }"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("num_fmt: NumFmt(\"0.00\"), protection: Protection { locked: true, hidden: false } }"))
      << text;
  EXPECT_EQ(d::optional_form(std::optional<CellRef>{}), "None");
  EXPECT_EQ(d::optional_form(std::optional<CellRef>{CellRef{5, 6}}), "Some(CellRef { row: 5, col: 6 })");
}
