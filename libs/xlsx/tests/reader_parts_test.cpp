// The small readers on their own: colours, fonts, fills, borders, alignment, differential formats,
// number formats, print ranges, date texts and the report push.
#include <gtest/gtest.h>

#include <string>

#include "tabryn/model/style.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/legacy_names.h"
#include "tabryn/xlsx/protection_read.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/sheet_data_read.h"
#include "tabryn/xlsx/styles_read.h"

namespace tabryn {
namespace {

XmlElement parse(std::string_view xml) {
  auto e = xml::parse_document(xml);
  EXPECT_TRUE(e.has_value());
  return e ? std::move(*e) : XmlElement{};
}

// The colour cases show the rules the reader keeps. Eight hex digits drop the leading alpha pair,
// and six digits are also accepted in either case. Leading spaces and '#' are stripped, and seven
// digits give automatic. A bad alpha pair with a theme still yields the rgb, but a bad colour
// digit gives automatic rather than falling back to the theme. auto="1" beats rgb, theme 12 counts
// as out of range, and indexed entries past 63 give automatic.
TEST(XlsxReaderParts, ReadColor) {
  struct Case {
    std::string xml;
    Color expected;
  };
  const Case cases[] = {
      {"<color rgb=\"FF12AB3C\"/>", Color::from_rgb(0x12AB3C)},
      {"<color rgb=\"12ab3c\"/>", Color::from_rgb(0x12AB3C)},
      {"<color rgb=\" ##12AB3C\"/>", Color::from_rgb(0x12AB3C)},
      {"<color rgb=\"12AB3C0\"/>", Color::automatic()},
      {"<color rgb=\"GG12AB3C\" theme=\"3\"/>", Color::from_rgb(0x12AB3C)},
      {"<color rgb=\"FF12AB3G\" theme=\"3\"/>", Color::automatic()},
      {"<color auto=\"1\" rgb=\"FF000000\"/>", Color::automatic()},
      {"<color theme=\"12\"/>", Color::automatic()},
      {"<color theme=\"4\" tint=\"-0.2499\"/>", Color::from_theme(4, -250)},
      {"<color theme=\"4\" tint=\"2\"/>", Color::from_theme(4, 1000)},
      {"<color theme=\"4\" tint=\"x\"/>", Color::from_theme(4, 0)},
      {"<color indexed=\"10\"/>", Color::from_rgb(0xFF0000)},
      {"<color indexed=\"63\"/>", Color::from_rgb(0x333333)},
      {"<color indexed=\"64\"/>", Color::automatic()},
      {"<color/>", Color::automatic()},
  };
  const auto palette = xlsx::default_indexed_palette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(xlsx::read_color(parse(c.xml), palette), c.expected);
  }
}

TEST(XlsxReaderParts, ReadFont) {
  const auto palette = xlsx::default_indexed_palette();
  struct Case {
    std::string xml;
    Font expected;
  };
  auto font = [](auto&& edit) {
    Font f = Font::make_default();
    edit(f);
    return f;
  };
  const Case cases[] = {
      {"<font/>", Font::make_default()},
      {"<font><b val=\"0\"/><i/><strike val=\"x\"/></font>", font([](Font& f) { f.italic = f.strike = true; })},
      {"<font><u/></font>", font([](Font& f) { f.underline = Underline::Single; })},
      {"<font><u val=\"none\"/></font>", Font::make_default()},
      {"<font><u val=\"doubleAccounting\"/></font>", font([](Font& f) { f.underline = Underline::DoubleAccounting; })},
      {"<font><sz val=\"0.5\"/></font>", font([](Font& f) { f.size = 1.0f; })},
      {"<font><sz val=\"500\"/></font>", font([](Font& f) { f.size = 409.0f; })},
      {"<font><sz val=\"big\"/><name val=\"\"/></font>", font([](Font& f) { f.name = ""; })},
      {"<font><rFont val=\"Arial\"/><vertAlign val=\"subscript\"/></font>",
       font([](Font& f) { f.name = "Arial", f.vert = VertAlign::Subscript; })},
      {"<font><color theme=\"1\"/></font>", Font::make_default()},
      {"<font><color theme=\"1\" tint=\"0.5\"/></font>", font([](Font& f) { f.color = Color::from_theme(1, 500); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(xlsx::read_font(parse(c.xml), palette), c.expected);
  }
}

// The same fill element is read in cell mode and in differential mode, and the results differ only
// where the pattern type is absent.
TEST(XlsxReaderParts, ReadFillInCellAndDifferentialMode) {
  const auto palette = xlsx::default_indexed_palette();
  struct Case {
    std::string xml;
    Fill cell;
    Fill differential;
  };
  const Color pink = Color::from_rgb(0xFFC7CE);
  const Color red = Color::from_rgb(0xFF0000);
  const Case cases[] = {
      {"<fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill>", Fill{},
       Fill{PatternType::Solid, pink, Color::automatic()}},
      {"<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"64\"/></patternFill></fill>",
       Fill{PatternType::Solid, red, Color::automatic()}, Fill{PatternType::Solid, red, Color::automatic()}},
      {"<fill><patternFill patternType=\"darkGrid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>",
       Fill{PatternType::DarkGrid, red, Color::automatic()}, Fill{PatternType::DarkGrid, red, Color::automatic()}},
      {"<fill><patternFill patternType=\"weird\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>", Fill{}, Fill{}},
      {"<fill><gradientFill><stop position=\"0\"><color rgb=\"FFFFC7CE\"/></stop></gradientFill></fill>",
       Fill{PatternType::Solid, pink, Color::automatic()}, Fill{PatternType::Solid, pink, Color::automatic()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(xlsx::read_fill(parse(c.xml), palette, false), c.cell);
    EXPECT_EQ(xlsx::read_fill(parse(c.xml), palette, true), c.differential);
  }
}

TEST(XlsxReaderParts, ReadBorderAlignmentAndNumberFormats) {
  const auto palette = xlsx::default_indexed_palette();
  // The start edge is read as the left edge, and an unknown style name such as "odd" gives None.
  // The diagonal goes only to diag_up because only diagonalUp is set.
  const Borders b = xlsx::read_border(
      parse("<border diagonalUp=\"1\"><start style=\"thin\"/><right style=\"odd\"/><diagonal style=\"thin\"/></border>"), palette);
  EXPECT_EQ(b.left.style, BorderStyle::Thin);
  EXPECT_EQ(b.right.style, BorderStyle::None);
  EXPECT_EQ(b.diag_up.style, BorderStyle::Thin);
  EXPECT_EQ(b.diag_down.style, BorderStyle::None);

  struct AlignCase {
    std::string attrs;
    int16_t rotation;
    uint8_t indent;
  };
  // Rotations 91..180 map to 90 minus the value, so 135 gives -45. Other values above 90 give 0,
  // except 255, which is kept, and negatives also give 0. The indent clamps to 250, so 300 gives
  // 250.
  const AlignCase aligns[] = {{"textRotation=\"135\"", -45, 0}, {"textRotation=\"200\"", 0, 0},
                              {"textRotation=\"255\" indent=\"300\"", 255, 250}, {"textRotation=\"-5\"", 0, 0}};
  for (const AlignCase& c : aligns) {
    SCOPED_TRACE(c.attrs);
    const Alignment a = xlsx::read_alignment(parse("<alignment " + c.attrs + "/>"));
    EXPECT_EQ(a.rotation, c.rotation);
    EXPECT_EQ(a.indent, c.indent);
  }

  const xlsx::NumFmtMap custom = {{164, "0.0"}, {14, "yyyy-mm-dd"}};
  // An id with no builtin format falls back to "General", and a custom entry for a builtin id such
  // as 14 overrides the builtin text.
  EXPECT_EQ(xlsx::resolve_num_fmt(5, {}), "\"$\"#,##0_);\\(\"$\"#,##0\\)");
  EXPECT_EQ(xlsx::resolve_num_fmt(30, {}), "General");
  EXPECT_EQ(xlsx::resolve_num_fmt(14, custom), "yyyy-mm-dd");
  EXPECT_EQ(xlsx::resolve_num_fmt(164, custom), "0.0");
}

TEST(XlsxReaderParts, ReadDifferentialFormat) {
  const auto palette = xlsx::default_indexed_palette();
  const xlsx::NumFmtMap none;
  // An empty dxf gives exactly the default style, so differential formats start from defaults
  // rather than from empty fields.
  EXPECT_EQ(xlsx::read_dxf(parse("<dxf/>"), palette, none), Style::make_default());
  // There are two numFmt elements: the first carries both an id and a formatCode, and the second
  // has only a code.
  const Style s = xlsx::read_dxf(parse("<dxf><font><b/><sz val=\"14\"/><name val=\"Arial\"/></font>"
                                       "<numFmt numFmtId=\"14\" formatCode=\"0.0\"/><numFmt formatCode=\"x\"/>"
                                       "<protection hidden=\"1\" locked=\"maybe\"/></dxf>"),
                                 palette, none);
  // The test expects bold to carry over while size and name stay at their defaults. The formatCode
  // wins over numFmtId 14, and the id-less second numFmt is not taken. locked="maybe" leaves
  // locked at its default of true.
  EXPECT_TRUE(s.font.bold);
  EXPECT_EQ(s.font.name, "Calibri");
  EXPECT_EQ(s.font.size, 11.0f);
  EXPECT_EQ(s.num_fmt_text(), "0.0");
  EXPECT_TRUE(s.protection.locked);
  EXPECT_TRUE(s.protection.hidden);
  // A negative id gives "General". An id alone, with no formatCode, resolves through the builtin
  // table.
  EXPECT_EQ(xlsx::read_dxf(parse("<dxf><numFmt numFmtId=\"-1\"/></dxf>"), palette, none).num_fmt_text(), "General");
  EXPECT_EQ(xlsx::read_dxf(parse("<dxf><numFmt numFmtId=\"14\"/></dxf>"), palette, none).num_fmt_text(), "m/d/yyyy");
}

TEST(XlsxReaderParts, PrintAreaAndTitles) {
  // Only the first range of a comma list is kept, and the quoted sheet prefix and the '$' marks
  // are dropped. A whole-column reference such as $A:$C is accepted, and "#REF!" gives no area.
  EXPECT_EQ(xlsx::parse_print_area("'My Sheet'!$A$1:$D$20,'My Sheet'!$F$1:$F$5"), RangeRef::parse("A1:D20"));
  EXPECT_EQ(xlsx::parse_print_area("Sheet1!$A:$C"), RangeRef::parse("A:C"));
  EXPECT_EQ(xlsx::parse_print_area("#REF!"), std::nullopt);

  using Pair = std::optional<std::pair<uint32_t, uint32_t>>;
  struct Case {
    std::string text;
    Pair rows;
    Pair cols;
  };
  // All values here are zero-based. Reversed bounds and row 0 make the whole text yield neither
  // rows nor columns. A row part and a column part fill their own fields, so $A:$B with $1:$1
  // gives cols {0,1} and rows {0,0}.
  const Case cases[] = {
      {"Sheet1!$3:$1", std::nullopt, std::nullopt},
      {"Sheet1!$0:$2", std::nullopt, std::nullopt},
      {"Sheet1!$B:$A", std::nullopt, std::nullopt},
      {"Sheet1!$A:$B,Sheet1!$1:$1", Pair{{0, 0}}, Pair{{0, 1}}},
      {"S!$1:$2,S!$4:$5", Pair{{3, 4}}, std::nullopt},
      {"S!$XFD:$XFD,S!A1", std::nullopt, Pair{{16383, 16383}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = xlsx::parse_print_titles(c.text);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.cols, c.cols);
  }
}

TEST(XlsxReaderParts, UniqueSheetNamesAndWarnings) {
  Workbook wb = Workbook::make();
  wb.sheet_mut(0)->name = "SHEET5";
  // The index is zero-based, so index 4 proposes "Sheet5". That name clashes case-insensitively
  // with "SHEET5" and so gets the " (2)" suffix. Names longer than 31 characters are cut to 31,
  // and a whitespace-only name falls back to the default name for index 1, which is "Sheet2".
  EXPECT_EQ(xlsx::unique_sheet_name("", wb, 4), "Sheet5 (2)");
  EXPECT_EQ(xlsx::unique_sheet_name(std::string(40, 'x'), wb, 0), std::string(31, 'x'));
  EXPECT_EQ(xlsx::unique_sheet_name("  ", wb, 1), "Sheet2");

  ImportWarnings w;
  // Pushing an identical sentence twice stores it once.
  xlsx::warnings_push_str(w, "same");
  xlsx::warnings_push_str(w, "same");
  EXPECT_EQ(w.sentences.size(), 1u);
  // The list is capped at 1000 entries. "same" plus "0".."998" fill it, so "999" is dropped and
  // the last entry is "998".
  for (int i = 0; i < 1000; ++i) xlsx::warnings_push_str(w, std::to_string(i));
  EXPECT_EQ(w.sentences.size(), 1000u);
  EXPECT_EQ(w.sentences.back(), "998");
}

TEST(XlsxReaderParts, StyleWithNumberFormat) {
  StyleTable table = StyleTable::make_default();
  Style bold = Style::make_default();
  bold.font.bold = true;
  table.intern(bold);
  table.intern(Style::make_default());
  // Base index 500 does not exist in the table, so the new style starts from the default, not from
  // the bold style. Index 1 is the bold style interned above, and asking twice returns the same
  // interned index.
  const uint32_t i = xlsx::style_with_num_fmt(table, 500, "0.00");
  EXPECT_FALSE(table.style(i).font.bold);
  EXPECT_EQ(table.style(i).num_fmt_text(), "0.00");
  EXPECT_EQ(xlsx::style_with_num_fmt(table, 1, "0.00"), xlsx::style_with_num_fmt(table, 1, "0.00"));
  EXPECT_TRUE(table.style(xlsx::style_with_num_fmt(table, 1, "0.00")).font.bold);
}

TEST(XlsxReaderParts, DateTexts) {
  struct Case {
    std::string text;
    bool date1904;
    std::optional<double> expected;
  };
  // The serials are Excel day numbers. 2024-01-15 is 45306 and noon adds 0.5. The 1904 system
  // subtracts 1462 days, and a time alone with or without the leading 'T' gives just the fraction
  // of a day. 1900-03-01 is 61, which counts the day Excel keeps for 29 February 1900.
  const Case cases[] = {
      {"2024-01-15T12:00:00Z", false, 45306.5},
      {"2024-01-15", true, 45306.0 - 1462.0},
      {"T06:00", false, 0.25},
      {"12:30", false, (12 * 60 + 30) / 1440.0},
      {"1900-03-01", false, 61.0},
      {"2024-01-15T10:00:00+02:00", false, 45306.0 + 10 / 24.0},
      {"2024-13-01", false, std::nullopt},
      {"2024-01-32", false, std::nullopt},
      {"24:00", false, std::nullopt},
      {"12:60", false, std::nullopt},
      {"noon", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = xlsx::parse_date_text(c.text, c.date1904);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected);
    }
  }
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(XlsxReaderParts, UndecodableLegacyNamesAreMarked) {
  // The stub decoder accepts token streams that start with 0x3A (a reference token) and are 7 bytes
  // long, and refuses the rest, like a decoder meeting a stream cut short.
  const xls::NameFormulaDecoder decode = [](std::span<const uint8_t> tokens,
                                            std::span<const uint8_t>) -> std::expected<void, std::string> {
    if (tokens.size() == 7 && tokens[0] == 0x3A) return {};
    return std::unexpected(std::string("formula ends early"));
  };
  // A name with no token bytes is not marked, because there is nothing to decode. Only the 3-byte
  // stream that the decoder refuses is marked true, and an empty list gives an empty result.
  const std::vector<xls::LegacyNameBytes> names = {
      {std::nullopt, {}},
      {std::vector<uint8_t>{0x3A, 0, 0, 0, 0, 0, 0}, {}},
      {std::vector<uint8_t>{0x3A, 0, 0}, {}},
  };
  EXPECT_EQ(xls::mark_undecodable_names(names, decode), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(xls::mark_undecodable_names({}, decode).empty());
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(XlsxReaderParts, ProtectionHashes) {
  using Iterated = PasswordHash::Iterated;
  struct Case {
    std::string xml;
    std::string prefix;
    std::optional<PasswordHash> expected;
  };
  // With the "workbook" prefix only workbookPassword is read; a bare password attribute then
  // yields no hash. The hex text must fit 16 bits: "0CC1A" fits, while "1CC1A" or a non-hex digit
  // gives an empty Iterated hash rather than no hash.
  const Case cases[] = {
      {"<p workbookPassword=\"CC1A\"/>", "workbook", PasswordHash(PasswordHash::Legacy{0xCC1A})},
      {"<p workbookPassword=\"0CC1A\"/>", "workbook", PasswordHash(PasswordHash::Legacy{0xCC1A})},
      {"<p workbookPassword=\"1CC1A\"/>", "workbook", PasswordHash(Iterated{})},
      {"<p workbookPassword=\"CG1A\"/>", "workbook", PasswordHash(Iterated{})},
      {"<p password=\"CC1A\"/>", "workbook", std::nullopt},
      {"<p algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" password=\"CC1A\"/>", "",
       PasswordHash(Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 0})},
      {"<p hashValue=\"h\" spinCount=\"100000\"/>", "", PasswordHash(Iterated{"", "h", "", 100000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(xlsx::read_protection_hash(parse(c.xml), c.prefix), c.expected);
  }
}

TEST(XlsxReaderParts, AutoFilterColumns) {
  XlsxReadContext context;
  Style red = Style::make_default();
  red.fill.fg = Color::from_rgb(0xFF0000);
  red.font.color = Color::from_rgb(0x00FF00);
  context.dxf_styles = {red};
  // Each filterColumn checks one rule: column 0 has top10 before filters, column 1 has a negative
  // count, and column 2 has two custom operators. Column 3 points at dxf 0 and column 4 at the
  // missing dxf 1. Column 5 is an icon filter, one column lacks colId, and column 6 has a bare
  // top10.
  const auto filter = xlsx::read_auto_filter(
      context, parse("<autoFilter ref=\"A1:H9\">"
                     "<filterColumn colId=\"0\"><top10 val=\"1e12\"/><filters><filter val=\"a\"/></filters></filterColumn>"
                     "<filterColumn colId=\"1\"><top10 val=\"-5\" top=\"0\" percent=\"1\"/></filterColumn>"
                     "<filterColumn colId=\"2\"><customFilters and=\"1\"><customFilter operator=\"equal\" val=\"x\"/>"
                     "<customFilter operator=\"greaterThanOrEqual\" val=\" 5\"/></customFilters></filterColumn>"
                     "<filterColumn colId=\"3\"><colorFilter dxfId=\"0\" cellColor=\"0\"/></filterColumn>"
                     "<filterColumn colId=\"4\"><colorFilter dxfId=\"1\"/></filterColumn>"
                     "<filterColumn colId=\"5\"><iconFilter iconSet=\"3Arrows\" iconId=\"2\"/></filterColumn>"
                     "<filterColumn><filters><filter val=\"b\"/></filters></filterColumn>"
                     "<filterColumn colId=\"6\"><top10/></filterColumn></autoFilter>"));
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->range, RangeRef::parse("A1:H9"));
  // Column 0 keeps only the values list. The count -5 clamps to 0 and a bare top10 defaults to 10.
  // Operator names become symbols and " 5" keeps its space. cellColor="0" takes the dxf font
  // colour, green, not the fill. Column 4 with its missing dxf and the entry without colId are
  // dropped.
  const std::vector<FilterEntry> expected = {
      {0, FilterCriterion::make_values({"a"}, false)},
      {1, FilterCriterion::make_top10(true, true, 0)},
      {2, FilterCriterion::make_custom({"=", "x"}, FilterComparison{">=", " 5"}, true)},
      {3, FilterCriterion::make_font_color(Color::from_rgb(0x00FF00))},
      {5, FilterCriterion::make_icon("3Arrows", 2)},
      {6, FilterCriterion::make_top10(false, false, 10)},
  };
  EXPECT_EQ(filter->criteria, expected);
  // Without a ref attribute no filter is read at all.
  EXPECT_FALSE(xlsx::read_auto_filter(context, parse("<autoFilter><filterColumn colId=\"0\"/></autoFilter>")));
  const auto big = xlsx::read_auto_filter(context, parse("<autoFilter ref=\"A1\"><filterColumn colId=\"0\">"
                                                         "<top10 val=\"1e12\"/></filterColumn></autoFilter>"));
  // The top10 count 1e12 clamps to 1000000000.
  EXPECT_EQ(big->criteria[0].second.count, 1000000000u);
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(XlsxReaderParts, ArrayRangesCoverTheirCellsBelowTheAnchor) {
  xlsx::ArrayRanges ranges;
  ranges.add(*RangeRef::parse("C1:D3"));
  ranges.add(*RangeRef::parse("F1:F5000"));  // taller than the row index takes
  struct Case {
    const char* cell;
    bool covered;
  };
  // The anchor is the top-left cell of each range and is not covered itself. Every other cell
  // inside the range is covered, up to and including F5000, and cells outside the range, such as
  // D4, E2 or F5001, are not.
  const Case cases[] = {{"C1", false}, {"D1", true}, {"C3", true}, {"D4", false}, {"E2", false},
                        {"F1", false}, {"F2", true}, {"F5000", true}, {"F5001", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const CellRef at = *CellRef::parse(c.cell);
    EXPECT_EQ(ranges.covers_below_anchor(at.row, at.col), c.covered);
  }
}

}  // namespace
}  // namespace tabryn
