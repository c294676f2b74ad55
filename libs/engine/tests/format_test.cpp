// The Home formatting family: its table rows, the range edit, the font, colour, border, number
// format, cell style and Format Cells commands, rows and columns, and table display styles.
#include <memory>

#include "cmd/families.h"
#include "edit_test_fixture.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/ops/print_paint.h"
#include "tabryn/engine/ops/table_style.h"
#include "tabryn/model/names.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

// Fixture helpers for reading displayed styles, setting the selection and protecting the first
// sheet.
class FormatTest : public EditTest {
 protected:
  // Returns a reference into the workbook's style table for the index the sheet reports as the
  // cell's effective style.
  const Style& style_at(const char* a1, size_t s = 0) {
    auto at = CellRef::parse(a1);
    return book().styles.style(sheet(s).effective_style(at->row, at->col));
  }
  // Makes the parsed range the only selected area, with both cell fields set to its top-left cell.
  void select(const char* a1) {
    auto r = RangeRef::parse(a1);
    doc().selection = Selection{{*r}, r->start, r->start};
  }
  // Swaps in a copy of the workbook whose first sheet is protected, allowing only the listed kinds
  // of formatting; every other protection field keeps its default.
  void protect(bool format_cells, bool format_rows = false, bool format_columns = false) {
    auto wb = std::make_shared<Workbook>(book());
    SheetProtection p;
    p.format_cells = format_cells;
    p.format_rows = format_rows;
    p.format_columns = format_columns;
    wb->sheet_mut(0)->protection = p;
    doc().book = wb;
  }
};

TEST(FormatTable, FortyEightRowsInOrderAfterTheEditingFamily) {
  const char* ids[] = {
      "home.bold", "home.italic", "home.underline", "home.doubleUnderline", "home.strikethrough", "home.superscript",
      "home.subscript", "home.fontName", "home.fontSize", "home.increaseFontSize", "home.decreaseFontSize",
      "home.fontColor", "home.fillColor", "home.borders", "home.formatCells", "home.alignLeft", "home.alignCenter",
      "home.alignRight", "home.justify", "home.alignTop", "home.alignMiddle", "home.alignBottom", "home.wrapText",
      "home.shrinkToFit", "home.increaseIndent", "home.decreaseIndent", "home.orientation", "home.mergeCenter",
      "home.mergeAcross", "home.mergeCells", "home.unmergeCells", "home.numberFormat", "home.accounting",
      "home.percent", "home.comma", "home.increaseDecimal", "home.decreaseDecimal", "home.cellStyle",
      "home.rowHeight", "home.columnWidth", "home.autofitRowHeight", "home.autofitColumnWidth", "home.defaultWidth",
      "home.hideRows", "home.hideColumns", "home.unhideRows", "home.unhideColumns", "home.lockCell"};
  const auto rows = cmd::format::commands();
  ASSERT_EQ(rows.size(), std::size(ids));
  // The format rows sit in the global command table right after the file and edit families, so row
  // i is at index offset + i.
  const size_t offset = cmd::file::commands().size() + cmd::edit::commands().size();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    // Comparing pointers proves that the lookup returns the table's own row at the expected
    // position, not merely an equal row.
    EXPECT_EQ(command::find_command(ids[i]), &command::table()[offset + i]);
    EXPECT_TRUE(rows[i].journal && rows[i].undoable);
    EXPECT_EQ(rows[i].enabled, &command::enabled_needs_workbook);
    EXPECT_NE(rows[i].run, nullptr);
  }
  // Row 23 is home.shrinkToFit, which has neither a menu path nor a shortcut.
  EXPECT_TRUE(rows[23].menu.empty());
  EXPECT_FALSE(rows[23].shortcut);
  EXPECT_EQ(rows[14].label, "Format Cells\xE2\x80\xA6");
  // Row 43 is home.hideRows, whose menu path has four entries ending in "Hide & Unhide".
  EXPECT_EQ(rows[43].menu.size(), 4u);
  EXPECT_EQ(rows[43].menu.items[3], "Hide & Unhide");
}

TEST_F(FormatTest, BoldFollowsTheActiveCellUnlessOnIsABoolean) {
  select("A1:B2");
  // With no range the selection is used, and the on/off state follows the active cell A1: not
  // bold, so every selected cell becomes bold.
  EXPECT_EQ(ok("home.bold"), R"({"on":true})");
  for (const char* a : {"A1", "A2", "B1", "B2"}) EXPECT_TRUE(style_at(a).font.bold) << a;
  EXPECT_EQ(ok("home.bold"), R"({"on":false})");
  for (const char* a : {"A1", "A2", "B1", "B2"}) EXPECT_FALSE(style_at(a).font.bold) << a;
  // The string "true" is not a boolean, so the command toggles: it turns bold on here and off
  // again on the next line.
  EXPECT_EQ(ok("home.bold", {{"on", "true"}}), R"({"on":true})");
  EXPECT_EQ(ok("home.bold", {{"on", "true"}}), R"({"on":false})");
  EXPECT_EQ(ok("home.bold", {{"on", false}}), R"({"on":false})");
  // Each of the five runs added an undo entry, including the last, which only set bold off again.
  EXPECT_EQ(doc().undo.size(), 5u);
  e.close_document(0);
  // With document 0 closed no workbook is open, so the workbook-needing enabled check refuses the
  // command.
  EXPECT_EQ(fails("home.bold"), "command `home.bold` is not available right now: no workbook open");
}

TEST_F(FormatTest, ProtectionRefusesUnlessFormattingCellsIsAllowed) {
  protect(false);
  // The refused command must leave the same shared workbook in place; the pointers are compared,
  // not the contents.
  const auto before = doc().book;
  EXPECT_EQ(fails("home.italic", {{"range", "A1"}}), commit::kProtectedMessage);
  EXPECT_EQ(doc().book, before);
  protect(true);
  EXPECT_EQ(ok("home.italic", {{"range", "A1"}}), R"({"on":true})");
  // Lines have their own permissions.
  EXPECT_EQ(fails("home.rowHeight", {{"rows", "2:2"}, {"height", 30}}), commit::kProtectedMessage);
  EXPECT_EQ(fails("home.defaultWidth", {{"width", 30}}), commit::kProtectedMessage);
  // Rows may now be formatted but columns still may not.
  protect(true, true, false);
  EXPECT_EQ(ok("home.hideRows", {{"rows", "2:2"}}), "null");
  EXPECT_EQ(fails("home.hideColumns", {{"cols", "B:B"}}), commit::kProtectedMessage);
}

TEST_F(FormatTest, FontSizesAndSteps) {
  // Sizes are rounded to the nearest half point: 10.25 × 2 = 20.5, which rounds up to 21, giving
  // 10.5. 10.2 × 2 = 20.4 gives 20, that is 10.0.
  EXPECT_EQ(ok("home.fontSize", {{"range", "A1"}, {"size", 10.25}}), "null");
  EXPECT_EQ(style_at("A1").font.size, 10.5f);
  EXPECT_EQ(ok("home.fontSize", {{"range", "A1"}, {"size", 10.2}}), "null");
  EXPECT_EQ(style_at("A1").font.size, 10.0f);
  EXPECT_EQ(fails("home.fontSize", {{"size", 0.5}}), "The number must be between 1 and 409.");
  EXPECT_EQ(fails("home.fontSize", {{"size", 410}}), "The number must be between 1 and 409.");
  // The size must be a JSON number; the text "11" counts as missing.
  EXPECT_EQ(fails("home.fontSize", {{"size", "11"}}), "invalid parameters for `home.fontSize`: missing `size`");
  // Steps follow a size ladder: 11 goes to 12 and 12 to 14. From 96 the next step is the 409
  // maximum, and 409 stays. Decreasing from 8 reaches the minimum of 1. A size off the ladder,
  // such as 14.5, goes down to 14.
  struct Case {
    double from;
    const char* id;
    const char* expected;
  } cases[] = {
      {11, "home.increaseFontSize", R"({"size":12})"},  {12, "home.increaseFontSize", R"({"size":14})"},
      {96, "home.increaseFontSize", R"({"size":409})"}, {409, "home.increaseFontSize", R"({"size":409})"},
      {11, "home.decreaseFontSize", R"({"size":10})"},  {8, "home.decreaseFontSize", R"({"size":1})"},
      {14.5, "home.decreaseFontSize", R"({"size":14})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + std::string(" from ") + std::to_string(c.from));
    // Sets C3's size and selects C3, so the step command, given no range, acts on the active cell
    // and reports the new size.
    ok("home.fontSize", {{"range", "C3"}, {"size", c.from}});
    select("C3");
    EXPECT_EQ(ok(c.id), c.expected);
  }
}

TEST_F(FormatTest, AlignmentIndentOrientationAndUnderline) {
  select("A1");
  ok("home.alignCenter");
  EXPECT_EQ(style_at("A1").align.h, HAlign::Center);
  // A second Align Center on a centred cell toggles back to General.
  ok("home.alignCenter");
  EXPECT_EQ(style_at("A1").align.h, HAlign::General);
  ok("home.alignCenter");
  ok("home.alignCenter", {{"on", false}});
  EXPECT_EQ(style_at("A1").align.h, HAlign::Center);
  // Increasing the indent of a centred cell switches it to Left with indent 1.
  ok("home.increaseIndent");
  EXPECT_EQ(style_at("A1").align.h, HAlign::Left);
  EXPECT_EQ(style_at("A1").align.indent, 1);
  ok("home.decreaseIndent");
  // Two decreases from indent 1 stop at 0, and the alignment stays Left.
  ok("home.decreaseIndent");
  EXPECT_EQ(style_at("A1").align.indent, 0);
  EXPECT_EQ(style_at("A1").align.h, HAlign::Left);
  // Angles are clamped to ±90 and cut toward zero: 120 gives 90 and -45.9 gives -45. "vertical"
  // gives 255, "sideways" 0 and "up" 90.
  struct Case {
    json angle;
    int16_t expected;
  } cases[] = {{120, 90}, {-45.9, -45}, {"vertical", 255}, {"sideways", 0}, {"up", 90}};
  for (const Case& c : cases) {
    ok("home.orientation", {{"angle", c.angle}});
    EXPECT_EQ(style_at("A1").align.rotation, c.expected) << c.angle.dump();
  }
  EXPECT_EQ(ok("home.underline", {{"style", "double"}}), R"({"on":true})");
  EXPECT_EQ(style_at("A1").font.underline, Underline::Double);
  // The cell was double-underlined, so Double Underline toggles it off and the `style` value has
  // no effect.
  EXPECT_EQ(ok("home.doubleUnderline", {{"style", "single"}}), R"({"on":false})");
  EXPECT_EQ(style_at("A1").font.underline, Underline::None);
  // An unknown underline style such as "wavy" falls back to Single.
  EXPECT_EQ(ok("home.underline", {{"style", "wavy"}}), R"({"on":true})");
  EXPECT_EQ(style_at("A1").font.underline, Underline::Single);
  ok("home.subscript");
  // Turning superscript off leaves Baseline, even though the cell had just been made subscript.
  ok("home.superscript", {{"on", false}});
  EXPECT_EQ(style_at("A1").font.vert, VertAlign::Baseline);
}

TEST(ColorArg, ReadsTextsAndThemeObjects) {
  // Text colours may carry spaces, a doubled '#' and lower case. Eight digits keep only the low
  // six, so 80123456 gives 0x123456. "#12" and colour names are rejected. "automatic" and "none"
  // match in any case. Theme tints are scaled by 1000 and capped at 1000. Theme 12 comes out as 11
  // and 260 as 4. Negative or fractional indexes are rejected, and so is a bare number.
  struct Case {
    json arg;
    std::optional<Color> expected;
  } cases[] = {
      {"#FFFF00", Color::from_rgb(0xFFFF00)},
      {"  ##c00000 ", Color::from_rgb(0xC00000)},
      {"80123456", Color::from_rgb(0x123456)},
      {"#12", std::nullopt},
      {"red", std::nullopt},
      {"AUTOMATIC", Color::automatic()},
      {"None", Color::automatic()},
      {{{"theme", 4}, {"tint", -0.25}}, Color::from_theme(4, -250)},
      {{{"theme", 4}, {"tint", 2}}, Color::from_theme(4, 1000)},
      {{{"theme", 12}}, Color::from_theme(11, 0)},
      {{{"theme", 260}}, Color::from_theme(4, 0)},
      {{{"theme", -1}}, std::nullopt},
      {{{"theme", 1.5}}, std::nullopt},
      {5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.dump());
    EXPECT_EQ(cmd::format::parse_color_arg(&c.arg), c.expected);
  }
  EXPECT_FALSE(cmd::format::parse_color_arg(nullptr));
  // Hex text with up to ten digits, leading zeros included, is read; an eleven-digit value, a
  // non-hex character or a non-string gives no colour.
  EXPECT_EQ(cmd::format::theme_hex_color("#00FF10"), 0x00FF10u);
  EXPECT_EQ(cmd::format::theme_hex_color("000000000F"), 0xFu);
  EXPECT_FALSE(cmd::format::theme_hex_color("1FFFFFFFFFF"));
  EXPECT_FALSE(cmd::format::theme_hex_color("+"));
  EXPECT_FALSE(cmd::format::theme_hex_color(json(12)));
}

TEST_F(FormatTest, FillAndFontColours) {
  ok("home.fillColor", {{"range", "B2"}, {"color", "#FFFF00"}});
  // A fill colour gives a solid pattern with that colour in front and an automatic background.
  EXPECT_EQ(style_at("B2").fill, (Fill{PatternType::Solid, Color::from_rgb(0xFFFF00), Color::automatic()}));
  ok("home.fillColor", {{"range", "B2"}, {"color", "none"}});
  EXPECT_EQ(style_at("B2").fill.pattern, PatternType::None);
  // An unreadable colour fails the whole command instead of being ignored.
  EXPECT_EQ(fails("home.fillColor", {{"color", "#12"}}),
            "invalid parameters for `home.fillColor`: missing or invalid `color`");
  ok("home.fontColor", {{"range", "B2"}, {"color", {{"theme", 4}, {"tint", -0.25}}}});
  EXPECT_EQ(style_at("B2").font.color, Color::from_theme(4, -250));
}

TEST_F(FormatTest, BorderPresets) {
  // "inside" on the single row A1:C1 draws only the vertical edges between cells: A1's right, both
  // sides of B1 and C1's left. No top or bottom edge is drawn.
  ok("home.borders", {{"range", "A1:C1"}, {"preset", "inside"}});
  EXPECT_EQ(style_at("A1").borders.right.style, BorderStyle::Thin);
  EXPECT_EQ(style_at("A1").borders.left.style, BorderStyle::None);
  EXPECT_EQ(style_at("B1").borders.left.style, BorderStyle::Thin);
  EXPECT_EQ(style_at("B1").borders.right.style, BorderStyle::Thin);
  EXPECT_EQ(style_at("C1").borders.left.style, BorderStyle::Thin);
  for (const char* a : {"A1", "B1", "C1"}) {
    EXPECT_EQ(style_at(a).borders.top.style, BorderStyle::None);
    EXPECT_EQ(style_at(a).borders.bottom.style, BorderStyle::None);
  }

  ok("home.borders", {{"range", "A1:C3"}, {"preset", "all"}, {"style", "mediumDashDotDot"}});
  EXPECT_EQ(style_at("B2").borders.top.style, BorderStyle::MediumDashDotDot);
  // "none" on B2 clears its own edges and the facing edges of its four neighbours. Edges that do
  // not touch B2, such as A1's right, keep the medium dash-dot-dot style.
  ok("home.borders", {{"range", "B2"}, {"preset", "none"}});
  EXPECT_EQ(style_at("B2").borders, Borders{});
  EXPECT_EQ(style_at("A2").borders.right.style, BorderStyle::None);
  EXPECT_EQ(style_at("C2").borders.left.style, BorderStyle::None);
  EXPECT_EQ(style_at("B1").borders.bottom.style, BorderStyle::None);
  EXPECT_EQ(style_at("B3").borders.top.style, BorderStyle::None);
  EXPECT_EQ(style_at("A1").borders.right.style, BorderStyle::MediumDashDotDot);
  EXPECT_EQ(style_at("A2").borders.left.style, BorderStyle::MediumDashDotDot);

  // thickBottom keeps Thick whatever `style` says, and the unreadable colour "oops" becomes
  // automatic rather than failing.
  ok("home.borders", {{"range", "E5"}, {"preset", "thickBottom"}, {"style", "dashed"}, {"color", "oops"}});
  EXPECT_EQ(style_at("E5").borders.bottom, (BorderLine{BorderStyle::Thick, Color::automatic()}));
  // With no preset the command draws a thin bottom border.
  ok("home.borders", {{"range", "E6"}});
  EXPECT_EQ(style_at("E6").borders.bottom.style, BorderStyle::Thin);

  const auto before = doc().book;
  // Column ALL is column 1000, so A1:ALL2000 is 1000 × 2000 = 2,000,000 cells and is accepted. One
  // column more, 1001 × 2000, is refused.
  EXPECT_EQ(ok("home.borders", {{"range", "A1:ALL2000"}, {"preset", "All"}}), "null");
  EXPECT_EQ(fails("home.borders", {{"range", "A1:ALM2000"}}), "invalid parameters for `home.borders`: selection too large");
  (void)before;
}

TEST_F(FormatTest, NumberFormats) {
  ok("home.numberFormat", {{"range", "A1"}, {"format", "Percentage"}});
  EXPECT_EQ(num_fmt("A1"), "0.00%");
  select("A1");
  // With no range the active cell A1 is stepped, adding one decimal inside the percent code.
  ok("home.increaseDecimal");
  EXPECT_EQ(num_fmt("A1"), "0.000%");
  ok("home.comma", {{"range", "A1"}});
  ok("home.increaseDecimal");
  EXPECT_EQ(num_fmt("A1"), R"(_(* #,##0.000_);_(* \(#,##0.000\);_(* "-"??.0_);_(@_))");
  ok("cell.set", {{"cell", "B1"}, {"input", "3.14159"}});
  select("B1");
  // B1 has the General format, so the step starts from its value: 3.14159 shows five decimals, and
  // one more gives six.
  ok("home.increaseDecimal");
  EXPECT_EQ(num_fmt("B1"), "0.000000");
  // When both are given, `code` wins over `format`.
  ok("home.numberFormat", {{"range", "C1"}, {"code", "General"}, {"format", "Text"}});
  EXPECT_EQ(num_fmt("C1"), "General");
  // Lower-case "percentage" does not match the built-in name, so it is stored as a literal format
  // code.
  ok("home.numberFormat", {{"range", "C1"}, {"format", "percentage"}});
  EXPECT_EQ(num_fmt("C1"), "percentage");
  ok("home.accounting", {{"range", "C1"}, {"symbol", "€"}});
  // The format holds the multi-byte euro sign, so its stored length is checked in bytes rather
  // than as text.
  EXPECT_EQ(num_fmt("C1").size(), 58u);
  EXPECT_EQ(fails("home.numberFormat", json::object()),
            "invalid parameters for `home.numberFormat`: missing `format` or `code`");
}

TEST(StepDecimals, SectionsQuotesBracketsAndGeneral) {
  // Every `;` section is stepped and a colour bracket is kept. Quoted text and the text code '@'
  // are left alone. A code with no decimals cannot go below zero.
  struct Case {
    const char* code;
    int delta;
    const char* expected;
  } cases[] = {
      {"0", 1, "0.0"},           {"0.00", 1, "0.000"},         {"#,##0", 1, "#,##0.0"},
      {"0.00E+00", 1, "0.000E+00"}, {"@", 1, "@"},             {"[Red]0.0", 1, "[Red]0.00"},
      {"0.00", -1, "0.0"},       {"0.0", -1, "0"},             {"0", -1, "0"},
      {"#,##0.00;(#,##0.00)", -1, "#,##0.0;(#,##0.0)"},          {"0\"kg\"", 1, "0.0\"kg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(cmd::format::step_decimals(c.code, Value(), c.delta), c.expected);
  }
  // For General the current value decides the start: 3.14159 has five decimals, so -1 gives four.
  // 7 has none, so +1 gives one. Text counts as none.
  EXPECT_EQ(cmd::format::step_decimals("General", Value::number(3.14159), -1), "0.0000");
  EXPECT_EQ(cmd::format::step_decimals("General", Value::number(7), 1), "0.0");
  EXPECT_EQ(cmd::format::step_decimals("General", Value::text("x"), -1), "0");
}

TEST_F(FormatTest, CellStyles) {
  ok("home.cellStyle", {{"range", "A1"}, {"name", "20% - Accent1"}});
  // "20% - Accent1" is theme 4 with tint 800.
  EXPECT_EQ(style_at("A1").fill.fg, Color::from_theme(4, 800));
  EXPECT_EQ(style_at("A1").font.color, Color::from_theme(1, 0));
  ok("home.numberFormat", {{"range", "B1"}, {"format", "Percentage"}});
  ok("home.cellStyle", {{"range", "B1"}, {"name", "Good"}});
  // "Good" carries no number format, so the cell's 0.00% stays while the font colour changes.
  EXPECT_EQ(num_fmt("B1"), "0.00%");
  EXPECT_EQ(style_at("B1").font.color, Color::from_rgb(0x006100));
  ok("home.cellStyle", {{"range", "B1"}, {"name", "Comma [0]"}});
  EXPECT_EQ(num_fmt("B1").size(), 41u);
  // "Comma [0]" sets a number format but keeps the font colour applied by "Good".
  EXPECT_EQ(style_at("B1").font.color, Color::from_rgb(0x006100));
  // With no name the font colour is reset, but the number format from "Comma [0]" stays.
  ok("home.cellStyle", {{"range", "B1"}});
  EXPECT_EQ(style_at("B1").font.color, Color::automatic());
  EXPECT_EQ(num_fmt("B1").size(), 41u);
  // Built-in names are matched in their exact case, so "good" is unknown.
  EXPECT_EQ(fails("home.cellStyle", {{"name", "good"}}), "invalid parameters for `home.cellStyle`: unknown cell style `good`");

  const Theme th = Theme::make_default();
  // Accent n maps to theme index n + 3, and the tint is (100 − p) × 10: 60% on Accent6 gives theme
  // 9 with tint 400.
  EXPECT_EQ(cmd::format::builtin_cell_style("60% - Accent6", th)->fill.fg, Color::from_theme(9, 400));
  EXPECT_EQ(cmd::format::builtin_cell_style("Accent3", th)->font.color, Color::from_theme(0, 0));
  // Loosely written percentages such as "x%" or "+-20%" give the plain accent, tint 0, while
  // "-20%" ends at the 1000 tint cap. Accent numbers outside 1 to 6, or with a minus sign, give no
  // style.
  EXPECT_EQ(cmd::format::builtin_cell_style("Accent+2", th)->fill.fg, Color::from_theme(5, 0));
  EXPECT_EQ(cmd::format::builtin_cell_style("x% - Accent2", th)->fill.fg, Color::from_theme(5, 0));
  EXPECT_EQ(cmd::format::builtin_cell_style("+-20% - Accent2", th)->fill.fg, Color::from_theme(5, 0));
  EXPECT_EQ(cmd::format::builtin_cell_style("-20% - Accent2", th)->fill.fg, Color::from_theme(5, 1000));
  EXPECT_FALSE(cmd::format::builtin_cell_style("Accent-2", th));
  EXPECT_FALSE(cmd::format::builtin_cell_style("Accent7", th));
  EXPECT_FALSE(cmd::format::builtin_cell_style("Accent0", th));
  EXPECT_EQ(cmd::format::builtin_cell_style("Title", th)->font.name, th.major_font);

  // The workbook's own style wins in any letter case; only the exact name is a number-format style.
  auto wb = std::make_shared<Workbook>(book());
  Style own = Style::make_default();
  own.font.italic = true;
  own.num_fmt = std::make_shared<const std::string>("0.0%");
  // The workbook's own style is stored under lower-case "percent", with italic text and a 0.0%
  // code.
  wb->cell_styles.emplace_back("percent", own);
  doc().book = wb;
  ok("home.cellStyle", {{"range", "D1"}, {"name", "Percent"}});
  EXPECT_EQ(num_fmt("D1"), "0.0%");
  // At D1 only the workbook style's 0.0% code is applied, not its italic font; at D2 the whole
  // style, italic included, is applied.
  EXPECT_FALSE(style_at("D1").font.italic);
  ok("home.cellStyle", {{"range", "D2"}, {"name", "percent"}});
  EXPECT_TRUE(style_at("D2").font.italic);
}

TEST_F(FormatTest, FormatCellsMergesAPatchCellByCell) {
  ok("home.fontName", {{"range", "A1"}, {"name", "Arial"}});
  // The patch is merged into each cell's own style, so A1 keeps Arial while B1 keeps the default
  // Calibri, and both get the percent code.
  ok("home.formatCells", {{"range", "A1:B1"}, {"style", {{"num_fmt", "0.00%"}}}});
  EXPECT_EQ(style_at("A1").font.name, "Arial");
  EXPECT_EQ(style_at("B1").font.name, "Calibri");
  EXPECT_EQ(num_fmt("A1"), "0.00%");
  EXPECT_EQ(num_fmt("B1"), "0.00%");
  // The key "numFmt" is not read, so the command succeeds and changes nothing.
  EXPECT_EQ(ok("home.formatCells", {{"range", "A1"}, {"style", {{"numFmt", "0"}}}}), "null");
  EXPECT_EQ(num_fmt("A1"), "0.00%");
  const auto before = doc().book;
  const std::string bad = fails("home.formatCells", {{"range", "A1"}, {"style", {{"font", {{"underline", "wavy"}}}}}});
  EXPECT_EQ(bad.rfind("invalid parameters for `home.formatCells`: ", 0), 0u) << bad;
  EXPECT_EQ(doc().book, before);

  // Without a style the command edits nothing and instead queues a "formatCells" request for the
  // user interface.
  EXPECT_EQ(ok("home.formatCells"), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, "formatCells");

  json deep = json::object();
  // Wraps 200 levels of "font" objects; a style nested that deep is refused.
  for (int i = 0; i < 200; ++i) deep = json{{"font", std::move(deep)}};
  EXPECT_EQ(fails("home.formatCells", {{"style", deep}}),
            "invalid parameters for `home.formatCells`: the style is nested too deeply");
}

TEST(MergeStyleJson, ObjectsMergeAndEverythingElseReplaces) {
  // Objects merge key by key; an array, a null or a non-object patch at the top replaces the base
  // value outright.
  const json base = {{"font", {{"bold", true}, {"italic", true}}}};
  EXPECT_EQ(cmd::format::merge_style_json(base, {{"font", {{"italic", false}}}}),
            json({{"font", {{"bold", true}, {"italic", false}}}}));
  EXPECT_EQ(cmd::format::merge_style_json(base, {{"font", {1}}}), json({{"font", {1}}}));
  EXPECT_EQ(cmd::format::merge_style_json(base, {{"font", nullptr}}), json({{"font", nullptr}}));
  EXPECT_EQ(cmd::format::merge_style_json(base, 3), json(3));
}

TEST_F(FormatTest, WholeSheetAndOversizedCellRanges) {
  ok("cell.set", {{"cell", "B3"}, {"input", "x"}});
  // A whole-sheet range is stored as 16384 column records, with no row records. Only the existing
  // cell B3 gets a cell record, and empty cells such as Z99 read bold through their column.
  ok("home.bold", {{"range", "A1:XFD1048576"}, {"on", true}});
  EXPECT_EQ(sheet().cols.size(), 16384u);
  EXPECT_TRUE(sheet().rows.empty());
  EXPECT_TRUE(style_at("B3").font.bold);
  EXPECT_TRUE(style_at("Z99").font.bold);
  EXPECT_EQ(sheet().cells.len(), 1u);

  const auto before = doc().book;
  // Column BXY is 2001, so 2001 × 2000 = 4,002,000 cells is over the cell-by-cell limit, and the
  // refused command leaves the same workbook in place. BXX2000 is exactly 4,000,000 cells and is
  // accepted.
  EXPECT_EQ(fails("home.italic", {{"range", "A1:BXY2000"}, {"on", true}}),
            "invalid parameters for `format`: selection too large to format cell by cell");
  EXPECT_EQ(doc().book, before);
  ok("home.italic", {{"range", "A1:BXX2000"}, {"on", true}});
  EXPECT_EQ(sheet().cells.len(), 4000000u);
}

TEST_F(FormatTest, WholeRowsGetRecordsAndUnchangedStylesAddNoEntry) {
  // Whole rows 3:5 give three row records and no cell records; Q4 shows the row's fill.
  ok("home.fillColor", {{"range", "3:5"}, {"color", "#FF0000"}});
  EXPECT_EQ(sheet().rows.size(), 3u);
  EXPECT_EQ(sheet().cells.len(), 0u);
  EXPECT_EQ(style_at("Q4").fill.fg, Color::from_rgb(0xFF0000));
  // An empty cell under the row's fill made bold becomes a stored cell with both.
  ok("home.bold", {{"range", "B4"}, {"on", true}});
  EXPECT_EQ(style_at("B4").fill.fg, Color::from_rgb(0xFF0000));
  EXPECT_TRUE(style_at("B4").font.bold);
  const size_t styles = book().styles.styles.size();
  ok("home.bold", {{"range", "B4"}, {"on", true}});
  // Setting bold again on an already bold cell interns no new style.
  EXPECT_EQ(book().styles.styles.size(), styles);
  ok("home.bold", {{"range", "B4"}, {"on", false}});
  EXPECT_FALSE(style_at("B4").font.bold);
}

TEST_F(FormatTest, RowsAndColumns) {
  // Rows 2, 4 and 5 are zero-based 1, 3 and 4; row 3 (index 2) gets no record.
  EXPECT_EQ(ok("home.rowHeight", {{"rows", "2:2,4:5"}, {"height", 546}}), "null");
  EXPECT_EQ(*sheet().rows.at(1).size, 546.0f);
  EXPECT_TRUE(sheet().rows.at(3).custom);
  EXPECT_FALSE(sheet().rows.count(2));
  EXPECT_EQ(fails("home.rowHeight", {{"height", 546.5}}), "Row height must be between 0 and 409 points.");
  // The trailing comma leaves an empty piece, which fails to parse as a range.
  EXPECT_EQ(fails("home.rowHeight", {{"rows", "2:5,"}, {"height", 5}}), "invalid parameters for `rows`: not a range: ");
  ok("home.columnWidth", {{"cols", "B:D"}, {"chars", 8.43}});
  // Widths are stored in pixels: 8.43 characters gives 64 and 0.5 gives 6. A `width` value wins
  // over `chars`.
  EXPECT_EQ(*sheet().cols.at(2).size, 64.0f);
  ok("home.columnWidth", {{"cols", "E:E"}, {"chars", 0.5}});
  EXPECT_EQ(*sheet().cols.at(4).size, 6.0f);
  ok("home.columnWidth", {{"cols", "F:F"}, {"width", 64}, {"chars", 20}});
  EXPECT_EQ(*sheet().cols.at(5).size, 64.0f);
  EXPECT_EQ(fails("home.columnWidth", {{"chars", 257}}), "Column width must be between 0 and 255 characters.");
  ok("home.columnWidth", {{"cols", "G:G"}, {"chars", 256}});
  ok("home.defaultWidth", {{"width", 5000}});
  // A default width of 5000 is stored as 1800.
  EXPECT_EQ(sheet().default_col_width, 1800.0f);

  ok("home.hideRows", {{"rows", "4:6"}});
  select("E5");
  ok("home.unhideRows");
  // With only E5 selected, all three hidden rows 4 to 6 are unhidden; their records stay, with
  // hidden cleared.
  for (uint32_t r : {3u, 4u, 5u}) EXPECT_FALSE(sheet().rows.at(r).hidden) << r;
  ok("home.hideColumns", {{"cols", "K:K"}});
  EXPECT_TRUE(sheet().cols.at(10).hidden);
  ok("home.unhideColumns", {{"cols", "M:M"}});
  // Unhiding a column that was never hidden adds no record.
  EXPECT_FALSE(sheet().cols.count(12));

  ok("cell.set", {{"cell", "H1"}, {"input", "\n"}});
  ok("cell.set", {{"cell", "I1"}, {"input", "Mm"}});
  ok("home.autofitColumnWidth", {{"cols", "H:I"}});
  // H1 holds only a line break and I1 holds "Mm"; autofit gives them 8 and 31 pixels.
  EXPECT_EQ(*sheet().cols.at(7).size, 8.0f);
  EXPECT_EQ(*sheet().cols.at(8).size, 31.0f);

  ok("home.rowHeight", {{"rows", "9:9"}, {"height", 50}});
  ok("home.autofitRowHeight", {{"rows", "9:9"}});
  // Autofit removes row 9's custom height record altogether.
  EXPECT_FALSE(sheet().rows.count(8));
}

TEST(TableStyles, NamesAndPalettes) {
  using table_style::Family;
  // The prefix is optional and "PivotStyle" is not recognised. A bad or empty name gives Medium 2.
  // A missing number gives 2, 0 gives 1 and "+3" gives 3, but "-3" gives 2.
  struct NameCase {
    const char* name;
    Family family;
    uint32_t number;
  } names[] = {{"TableStyleMedium9", Family::Medium, 9}, {"Light15", Family::Light, 15},
               {"TableStyleDark", Family::Dark, 2},      {"PivotStyleLight16", Family::Medium, 2},
               {"Dark0", Family::Dark, 1},               {"Light+3", Family::Light, 3},
               {"Light-3", Family::Light, 2},            {"", Family::Medium, 2}};
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_style::parse_name(c.name), (table_style::StyleName{c.family, c.number}));
  }
  auto th = [](uint8_t i, int16_t t = 0) { return std::optional<Color>(Color::from_theme(i, t)); };
  // The whole seven-field palette is compared at once. The empty name gives the same result as
  // Medium 2, the default from parsing.
  struct PaletteCase {
    const char* name;
    table_style::TableStylePalette expected;
  } palettes[] = {
      {"", {th(0), th(4), th(4, 800), std::nullopt, std::nullopt, th(4), true}},
      {"TableStyleMedium8", {th(0), th(1), th(0, -33), std::nullopt, th(1, 400), th(1), true}},
      {"TableStyleMedium10", {th(0), th(5), th(5, 800), std::nullopt, th(5, 400), th(5), true}},
      {"TableStyleDark3", {th(0), th(1), th(5, -250), th(5), std::nullopt, th(0), true}},
      {"TableStyleLight1", {th(1, -250), std::nullopt, th(0, -33), std::nullopt, th(1), th(1), true}},
      {"TableStyleLight9", {Color::automatic(), std::nullopt, th(4, 800), std::nullopt, th(4), th(4), true}},
  };
  for (const PaletteCase& c : palettes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_style::palette(c.name), c.expected);
  }
}

TEST(TableStyles, OverlayOfHeaderBandsTotalsAndOwnFormats) {
  Workbook wb = Workbook::make();
  Table t;
  t.range = *RangeRef::parse("B2:D6");
  t.header_row = true;
  t.totals_row = true;
  t.banded_rows = true;
  t.first_col = true;
  t.style = "TableStyleDark3";
  Style own = Style::make_default();
  own.fill = Fill{PatternType::Solid, Color::from_rgb(0xFF0000), Color::automatic()};
  own.font.color = Color::from_rgb(0x00FF00);
  const uint32_t own_index = wb.styles.intern(own);
  // The cell's own style overrides only the fill and font colour; C2 still shows the header's
  // bold.
  wb.sheet_mut(0)->set_style(1, 2, own_index);  // C2, a header cell
  wb.sheet_mut(0)->set_style(3, 3, own_index);  // D4, body row 1

  // B2 is a header cell. C3 and C4 are the first and second body bands. B5 is bold through the
  // first column. C6, in the totals row, has no fill and a double top rule.
  struct Case {
    const char* cell;
    std::optional<Color> fill;
    Color font;
    bool bold;
    BorderLine top, bottom;
  } cases[] = {
      {"B2", Color::from_theme(1, 0), Color::from_theme(0, 0), true, {}, {}},
      {"C2", Color::from_rgb(0xFF0000), Color::from_rgb(0x00FF00), true, {}, {}},
      {"C3", Color::from_theme(5, -250), Color::from_theme(0, 0), false, {}, {}},
      {"C4", Color::from_theme(5, 0), Color::from_theme(0, 0), false, {}, {}},
      {"D4", Color::from_rgb(0xFF0000), Color::from_rgb(0x00FF00), false, {}, {}},
      {"B5", Color::from_theme(5, -250), Color::from_theme(0, 0), true, {}, {}},
      {"C6", std::nullopt, Color::from_theme(0, 0), true, {BorderStyle::Double, Color::from_theme(0, 0)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    auto at = CellRef::parse(c.cell);
    const Style s = table_style::cell_display_style(wb, 0, t, at->row, at->col);
    EXPECT_EQ(s.fill.pattern == PatternType::None ? std::nullopt : std::optional<Color>(s.fill.fg), c.fill);
    EXPECT_EQ(s.font.color, c.font);
    EXPECT_EQ(s.font.bold, c.bold);
    EXPECT_EQ(s.borders.top, c.top);
    EXPECT_EQ(s.borders.bottom, c.bottom);
  }

  // Light styles draw the last row's rule only without a totals row; no header starts the bands.
  t.style = "TableStyleLight9";
  t.totals_row = false;
  t.header_row = false;
  t.first_col = false;
  // Zero-based (5,2) is C6, now the last body row, which gets a thin bottom rule in theme 4.
  EXPECT_EQ(table_style::cell_display_style(wb, 0, t, 5, 2).borders.bottom,
            (BorderLine{BorderStyle::Thin, Color::from_theme(4, 0)}));
  // Without a header, B2 is the first band and takes the tinted band fill.
  EXPECT_EQ(table_style::cell_display_style(wb, 0, t, 1, 1).fill.fg, Color::from_theme(4, 800));
  // One style for each cell of B2:D6: 5 rows × 3 columns = 15.
  EXPECT_EQ(table_style::collect_range_styles(wb, 0, t).size(), 15u);
  wb.sheet_mut(0)->tables.push_back(t);
  const Sheet& s0 = *wb.sheets[0];
  // Once the table is on the sheet, painting with table styles shows its band fill; painting
  // without them leaves B2 unfilled.
  EXPECT_EQ(print::cell_paint_style(wb, 0, s0, 1, 1, print::with_table_styles()).style.fill.fg,
            Color::from_theme(4, 800));
  EXPECT_EQ(print::cell_paint_style(wb, 0, s0, 1, 1, {}).style.fill.pattern, PatternType::None);
  // With sheet index 7 the result still carries the Calibri font.
  EXPECT_EQ(table_style::cell_display_style(wb, 7, t, 1, 1).font.name, "Calibri");
}

}  // namespace
}  // namespace tabryn::edit_testing
