// The workbook reader over packages built by the test builder: errors, report sentences, cells,
// formulas, sizes, settings and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tabryn/model/formula_cell.h"
#include "tabryn/xlsx/workbook_read.h"
#include "xlsx_builder.h"
#include "zip_builder.h"

namespace tabryn {
namespace {

using testing::one_sheet;
using testing::TestSheet;
using testing::XlsxBuilder;

using testing::has_warning;
using testing::read_ok;

std::string formula_at(const Sheet& s, uint32_t row, uint32_t col) {
  const Cell* c = s.cells.get(row, col);
  return c != nullptr && c->formula ? c->formula->text : std::string("<none>");
}

TEST(XlsxWorkbookRead, PackageErrorsCarryTheirSentences) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // Each expected text is a prefix of the formatted error; the zip failure carries more detail
  // after the colon.
  const Case cases[] = {
      {"not a zip at all", "the file is not a valid zip package: "},
      {testing::build_zip({{"content.xml", "<office:document-content/>"}, {"mimetype", "x"}}),
       "the file is not a valid spreadsheet: this is an OpenDocument file, not XLSX"},
      {testing::build_zip({{"docProps/app.xml", "<Properties/>"}}),
       "the file is not a valid spreadsheet: no workbook part"},
      {testing::build_zip({{"xl/workbook.xml", "<styleSheet/>"}}),
       "the file is not a valid spreadsheet: unexpected root element <styleSheet> in workbook part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto r = xlsx::read_workbook(c.bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().fmt().starts_with(c.expected)) << r.error().fmt();
  }
}

// Without package relationships the workbook part is still read, and a missing styles part is only
// a warning.
TEST(XlsxWorkbookRead, WorkbookPartWithoutPackageRelationshipsReads) {
  XlsxBuilder b;
  b.package_rels = false;
  b.sheet("Data", "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>");
  const auto r = read_ok(b.build());
  ASSERT_EQ(r.workbook.sheets.size(), 1u);
  EXPECT_EQ(r.workbook.sheets[0]->name, "Data");
  EXPECT_EQ(r.workbook.sheets[0]->cell_value(0, 0).as_number(), 7.0);
  EXPECT_TRUE(has_warning(r.warnings, "no styles part"));
}

TEST(XlsxWorkbookRead, SheetsThatAreNotWorksheetsAreReported) {
  XlsxBuilder charts;
  // raw takes the whole part text and a relationship type, here a chartsheet.
  charts.sheets.push_back(TestSheet::raw("Chart1", "<chartsheet/>", "chartsheet"));
  const auto only_charts = read_ok(charts.build());
  ASSERT_EQ(only_charts.workbook.sheets.size(), 1u);
  // With no worksheet left, the reader adds an empty sheet named Sheet1 and reports it.
  EXPECT_EQ(only_charts.workbook.sheets[0]->name, "Sheet1");
  EXPECT_TRUE(has_warning(only_charts.warnings, "the workbook has no worksheets; added an empty sheet"));

  // A dialog sheet and a sheet without a part shift nothing: names scoped to later sheets and the
  // active tab still find their sheets through the sheet map.
  XlsxBuilder b;
  b.sheets.push_back(TestSheet::raw("Dialog1", "<dialogsheet/>", "dialogsheet"));
  b.sheets.push_back(TestSheet::without_part("Ghost"));
  b.sheet("Real", "<sheetData/>");
  b.workbook_before = "<bookViews><workbookView activeTab=\"2\"/></bookViews>";
  // localSheetId and activeTab count the sheets as listed in the workbook, so 2 is Real and 0 is
  // the dialog sheet.
  b.workbook_extra =
      "<definedNames><definedName name=\"Local\" localSheetId=\"2\">Real!$A$1</definedName>"
      "<definedName name=\"Gone\" localSheetId=\"0\">1</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"2\">Real!$A$1:$D$20,Real!$F$1:$F$5</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"2\">Real!$1:$2,Real!$A:$B</definedName>"
      "<definedName name=\"_xlnm.Criteria\">Real!$C$1</definedName></definedNames>";
  const auto r = read_ok(b.build());
  ASSERT_EQ(r.workbook.sheets.size(), 1u);
  EXPECT_TRUE(has_warning(r.warnings, "sheet \"Dialog1\" is a dialogsheet and was skipped"));
  EXPECT_TRUE(has_warning(r.warnings, "sheet \"Ghost\" has no part; skipped"));
  // After the two skips Real is sheet 0, so activeTab 2 and the Local scope 2 both map to 0. Gone,
  // scoped to the dialog sheet, is dropped.
  EXPECT_EQ(r.workbook.active_sheet, 0u);
  // The print area and print titles become print settings rather than names, so only Local and the
  // workbook-level Criteria name remain.
  ASSERT_EQ(r.workbook.names.size(), 2u);
  EXPECT_EQ(r.workbook.names[0].name, "Local");
  EXPECT_EQ(r.workbook.names[0].scope, std::optional<size_t>(0));
  EXPECT_EQ(r.workbook.names[1].name, "_xlnm.Criteria");
  const PrintSettings& p = r.workbook.sheets[0]->print;
  // Only the first of the two print-area ranges is kept. Title rows $1:$2 and columns $A:$B become
  // zero-based pairs (0, 1).
  EXPECT_EQ(p.print_area, RangeRef::parse("A1:D20"));
  EXPECT_EQ(p.title_rows, (std::optional<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(p.title_cols, (std::optional<std::pair<uint32_t, uint32_t>>{{0, 1}}));
}

TEST(XlsxWorkbookRead, DamagedWorksheetKeepsTheRowsBeforeTheDamage) {
  XlsxBuilder b;
  // The part breaks inside the A4 start tag in row 3, and this raw text includes its own worksheet
  // element.
  b.sheets.push_back(TestSheet::raw("S", "<worksheet><cols><col min=\"1\" max=\"1\" width=\"30\" customWidth=\"1\"/></cols><sheetData>"
             "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
             "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"A4\" <bad"));
  b.sheet("Other", "<sheetData><row r=\"1\"><c r=\"A1\"><v>9</v></c></row></sheetData>");
  const auto r = read_ok(b.build());
  ASSERT_EQ(r.workbook.sheets.size(), 2u);
  const Sheet& s = *r.workbook.sheets[0];
  // Rows 1 and 2 are kept. Row 3 is lost with its complete A3 cell, and the cols read before
  // sheetData are dropped as well.
  EXPECT_EQ(s.cell_value(0, 0).as_number(), 1.0);
  EXPECT_EQ(s.cell_value(1, 0).as_number(), 2.0);
  EXPECT_TRUE(s.cell_value(2, 0).is_empty());
  EXPECT_TRUE(s.cols.empty());
  ASSERT_FALSE(r.warnings.sentences.empty());
  const bool damaged = std::any_of(r.warnings.sentences.begin(), r.warnings.sentences.end(), [](const std::string& w) {
    // The parse detail sits inside the parentheses, so only the start and end of the sentence are
    // checked.
    return w.starts_with("sheet \"S\" is damaged (") && w.ends_with("); kept 2 rows");
  });
  EXPECT_TRUE(damaged);
  // The damage does not reach the next sheet.
  EXPECT_EQ(r.workbook.sheets[1]->cell_value(0, 0).as_number(), 9.0);
}

TEST(XlsxWorkbookRead, StrictPackageReadsLikeTransitional) {
  XlsxBuilder b;
  // A strict package must read the same: its shared string resolves, and the escaped ampersand is
  // decoded in the formula text.
  b.strict = true;
  b.shared_strings = {"<t>hello</t>"};
  b.sheet("Strict", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1&amp;\"!\"</f></c></row></sheetData>");
  const auto r = read_ok(b.build());
  ASSERT_EQ(r.workbook.sheets.size(), 1u);
  EXPECT_EQ(r.workbook.sheets[0]->cell_value(0, 0).as_text(), "hello");
  EXPECT_EQ(formula_at(*r.workbook.sheets[0], 0, 1), "A1&\"!\"");
}

TEST(XlsxWorkbookRead, CellValuesByType) {
  struct Case {
    std::string cell;  // inner XML of <row r="1">
    Value expected;
    std::string warning;  // empty: none of the cell warnings
  };
  // Traces: spaces around a number are trimmed, and 1e400 overflows, leaving the cell empty with a
  // warning. With t s, "+1" is index 1, while "-1" leaves the cell empty without the
  // missing-string warning. _x000D_ decodes to a carriage return and the spaces stay. Inline text
  // joins its runs and skips phonetic runs. "TRUE" reads as true but "True" as false, and unknown
  // error text becomes #VALUE!.
  const Case cases[] = {
      {"<c r=\"A1\"><v> 2.5 </v></c>", Value::number(2.5), ""},
      {"<c r=\"A1\"><v></v></c>", Value(), ""},
      {"<c r=\"A1\"><v>1e400</v></c>", Value(), "some numeric cells could not be read"},
      {"<c r=\"A1\"><v>-0</v></c>", Value::number(0.0), ""},
      {"<c r=\"A1\" t=\"s\"><v>+1</v></c>", Value::text("two"), ""},
      {"<c r=\"A1\" t=\"s\"><v>-1</v></c>", Value(), ""},
      {"<c r=\"A1\" t=\"s\"><v>5</v></c>", Value(), "some cells refer to missing shared strings"},
      {"<c r=\"A1\" t=\"str\"><v> a_x000D_b </v></c>", Value::text(" a\rb "), ""},
      {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><t>cd</t></r><rPh><t>x</t></rPh></is></c>", Value::text("abcd"), ""},
      {"<c r=\"A1\" t=\"b\"><v>True</v></c>", Value::boolean(false), ""},
      {"<c r=\"A1\" t=\"b\"><v>TRUE</v></c>", Value::boolean(true), ""},
      {"<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>", Value::error(CellError::Div0), ""},
      {"<c r=\"A1\" t=\"e\"><v>oops</v></c>", Value::error(CellError::Value), ""},
      {"<c r=\"A1\" t=\"d\"><v>2024-01-15T12:00:00Z</v></c>", Value::number(45306.5), ""},
      {"<c r=\"A1\" t=\"d\"><v>12:30</v></c>", Value::number((12 * 3600 + 30 * 60) / 86400.0), ""},
      {"<c r=\"A1\" t=\"d\"><v>2024-13-01</v></c>", Value(), "some date cells could not be read"},
      {"<c r=\"A1\" t=\"d\"><v></v></c>", Value(), ""},
      {"<c r=\"A1\" vm=\"0\"><v>4</v></c>", Value::number(4), ""},
      {"<c r=\"A1\" vm=\"3\"><v>4</v></c>", Value::number(4),
       "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)"},
      {"<c r=\"A1\"><f t=\"dataTable\" ref=\"A1\" dt2D=\"0\" dtr=\"0\" r1=\"B1\"/><v>8</v></c>", Value::number(8),
       "what-if data tables are not supported; kept their values"},
  };
  // Every case gets the two shared strings one and two, so index 1 reads "two" and index 5 is past
  // the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    XlsxBuilder b;
    b.shared_strings = {"<t>one</t>", "<t>two</t>"};
    b.sheet("S", "<sheetData><row r=\"1\">" + c.cell + "</row></sheetData>");
    const auto r = read_ok(b.build());
    ASSERT_EQ(r.workbook.sheets.size(), 1u);
    const Value got = r.workbook.sheets[0]->cell_value(0, 0);
    EXPECT_EQ(got.kind(), c.expected.kind());
    // Kind and value are checked separately; the display text is printed on a mismatch.
    EXPECT_TRUE(values_equal(got, c.expected)) << got.display_text();
    if (!c.warning.empty()) {
      EXPECT_TRUE(has_warning(r.warnings, c.warning));
    }
    // Any sentence starting with "some " or "what-if" counts as a cell warning, and a case with no
    // expected warning must produce none.
    const bool any_cell_warning = std::any_of(r.warnings.sentences.begin(), r.warnings.sentences.end(),
                                              [](const std::string& w) { return w.starts_with("some ") || w.starts_with("what-if"); });
    if (c.warning.empty()) {
      EXPECT_FALSE(any_cell_warning);
    }
  }
}

TEST(XlsxWorkbookRead, SharedAndArrayFormulas) {
  // B1 is a shared master over B1:B3, with B3 its dependent. C1 is an array over C1:C3, with
  // cached values in C2 and C3. D1 is a master with an absolute reference, with D2 its dependent.
  // E1 is an array carrying cm, and G2 depends on si 9, which has no master.
  const std::string body =
      "<sheetData>"
      "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"0\" ref=\"B1:B3\">A1*2</f><v>2</v></c>"
      "<c r=\"C1\"><f t=\"array\" ref=\"C1:C3\">A1:A3*2</f><v>2</v></c>"
      "<c r=\"D1\"><f t=\"shared\" si=\"1\">$A$1*2</f></c>"
      "<c r=\"E1\" cm=\"1\"><f t=\"array\" ref=\"E1:E2\">A1:A2</f></c>"
      "<c r=\"F1\"><f t=\"shared\" si=\"2\">A2</f></c></row>"
      "<row r=\"2\"><c r=\"C2\" s=\"0\"><v>4</v></c><c r=\"D2\"><f t=\"shared\" si=\"1\"/></c>"
      "<c r=\"G2\"><f t=\"shared\" si=\"9\"/><v>5</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"C3\"><v>6</v></c></row>"
      "</sheetData>";
  XlsxBuilder b;
  b.sheet("S", body);
  // A dependent above its master moves its reference above row 1.
  b.sheet("T", "<sheetData><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\">A1</f></c></row>"
               "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/></c></row></sheetData>");
  const auto r = read_ok(b.build());
  const Sheet& s = *r.workbook.sheets[0];
  // The master's A1 moves two rows down for B3, giving A3*2, and the cached 6 stays. The absolute
  // $A$1 is copied unchanged to D2.
  EXPECT_EQ(formula_at(s, 2, 1), "A3*2");
  EXPECT_EQ(s.cell_value(2, 1).as_number(), 6.0);
  EXPECT_EQ(formula_at(s, 1, 3), "$A$1*2");
  const Cell* c1 = s.cells.get(0, 2);
  ASSERT_TRUE(c1 && c1->formula);
  // The array range is stored on its top-left cell, and the cached values in C2 and C3 are not
  // kept as cell values.
  EXPECT_EQ(c1->formula->array, RangeRef::parse("C1:C3"));
  EXPECT_TRUE(s.cell_value(1, 2).is_empty());
  EXPECT_TRUE(s.cell_value(2, 2).is_empty());
  const Cell* e1 = s.cells.get(0, 4);
  ASSERT_TRUE(e1 && e1->formula);
  // With cm set, the formula is kept without an array range.
  EXPECT_FALSE(e1->formula->array.has_value());
  // A dependent without a master keeps no formula but keeps its cached 5, with a warning.
  EXPECT_EQ(formula_at(s, 1, 6), "<none>");
  EXPECT_EQ(s.cell_value(1, 6).as_number(), 5.0);
  EXPECT_TRUE(has_warning(r.warnings, "a shared formula refers to a missing master cell; kept the cached value"));
  EXPECT_EQ(formula_at(*r.workbook.sheets[1], 0, 0), "#REF!");
}

TEST(XlsxWorkbookRead, RowAndCellPositions) {
  // Traces: row 0 is invalid and its cell is dropped. In row 3, B7 overrides the row number, and
  // the next cell without r is placed after column B in row 3, at C3. XFE1 is one column past the
  // grid. A row without r follows row 3 as row 4. In row "x", $B$5 is placed by its reference. Row
  // 1048577 is past the grid.
  const std::string body =
      "<sheetData>"
      "<row r=\"0\"><c><v>1</v></c></row>"
      "<row r=\"3\"><c r=\"B7\"><v>2</v></c><c><v>3</v></c><c r=\"XFE1\"><v>9</v></c></row>"
      "<row><c><v>4</v></c></row>"
      "<row r=\"x\"><c r=\"$B$5\"><v>5</v></c></row>"
      "<row r=\"1048577\"><c><v>6</v></c></row>"
      "</sheetData>";
  const auto r = read_ok(one_sheet(body));
  const Sheet& s = *r.workbook.sheets[0];
  EXPECT_EQ(s.cell_value(6, 1).as_number(), 2.0);
  EXPECT_EQ(s.cell_value(2, 2).as_number(), 3.0);
  EXPECT_EQ(s.cell_value(3, 0).as_number(), 4.0);
  EXPECT_EQ(s.cell_value(4, 1).as_number(), 5.0);
  // Four cells stay, and the three dropped ones are counted in a single warning.
  EXPECT_EQ(s.cells.len(), 4u);
  EXPECT_TRUE(has_warning(r.warnings,
                          "sheet \"Sheet1\": 3 cells or rows outside the 1,048,576 × 16,384 grid were dropped"));
}

TEST(XlsxWorkbookRead, RowHeightsAndColumnWidths) {
  const std::string body =
      "<sheetFormatPr baseColWidth=\"8\" defaultColWidth=\"8.43\" defaultRowHeight=\"15\"/>"
      "<cols><col min=\"2\" max=\"2\" width=\"8.43\" customWidth=\"1\"/>"
      "<col min=\"3\" max=\"3\" width=\"20\"/><col min=\"4\" max=\"4\" width=\"-3\"/>"
      "<col min=\"5\" max=\"20000\" hidden=\"1\"/><col min=\"0\" max=\"1\" width=\"30\"/></cols>"
      "<sheetData><row r=\"1\" ht=\"15\"/><row r=\"2\" ht=\"30\"/><row r=\"3\" ht=\"500\" customHeight=\"1\"/>"
      "<row r=\"4\" ht=\"0\" customHeight=\"1\"/><row r=\"5\" customHeight=\"1\"/>"
      "<row r=\"6\" outlineLevel=\"9\"/><row r=\"7\" s=\"3\"/></sheetData>";
  const auto r = read_ok(one_sheet(body));
  const Sheet& s = *r.workbook.sheets[0];
  // Sizes are held in pixels. Widths of 8.43 and 20 characters give 59 and 140, at 7 per
  // character. Heights of 15 and 30 points give 20 and 40.
  EXPECT_EQ(s.default_col_width, 59.0f);
  EXPECT_EQ(s.default_row_height, 20.0f);
  // A column at the default width is not stored, and width -3 is stored as 0. The hidden span 5 to
  // 20000 is cut at the last column, 16383. The entry starting at 0 is ignored.
  EXPECT_EQ(s.cols.count(1), 0u);
  EXPECT_EQ(s.cols.at(2).size, std::optional<float>(140.0f));
  EXPECT_EQ(s.cols.at(3).size, std::optional<float>(0.0f));
  EXPECT_TRUE(s.cols.at(16383).hidden);
  EXPECT_EQ(s.cols.count(0), 0u);
  // Row 1 at the default height is not stored. 500 points is capped at 546 pixels and keeps its
  // custom flag, and a zero custom height is stored as 0. customHeight without ht gives no entry,
  // and neither does a row with only a style. Outline level 9 is capped at 7.
  EXPECT_EQ(s.rows.count(0), 0u);
  EXPECT_EQ(s.rows.at(1).size, std::optional<float>(40.0f));
  EXPECT_EQ(s.rows.at(2).size, std::optional<float>(546.0f));
  EXPECT_TRUE(s.rows.at(2).custom);
  EXPECT_EQ(s.rows.at(3).size, std::optional<float>(0.0f));
  EXPECT_EQ(s.rows.count(4), 0u);
  EXPECT_EQ(s.rows.at(5).outline, 7);
  EXPECT_EQ(s.rows.count(6), 0u);
}

TEST(XlsxWorkbookRead, DefaultColumnWidthRules) {
  struct Case {
    std::string attrs;
    float expected;
  };
  // A base of 8 gives 64 and a base of 10 gives 80. An unreadable defaultColWidth falls back to
  // the base, while a zero one gives 64 whatever the base.
  const Case cases[] = {
      {"defaultColWidth=\"8.43\"", 59.0f},
      {"defaultColWidth=\"0\" baseColWidth=\"10\"", 64.0f},
      {"defaultColWidth=\"abc\" baseColWidth=\"10\"", 80.0f},
      {"baseColWidth=\"8\"", 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    const auto r = read_ok(one_sheet("<sheetFormatPr " + c.attrs + "/><sheetData/>"));
    EXPECT_EQ(r.workbook.sheets[0]->default_col_width, c.expected);
  }
}

TEST(XlsxWorkbookRead, CalculationSettings) {
  struct Case {
    std::string calc_pr;
    CalcSettings expected;
  };
  const CalcSettings defaults;
  // The fields are the mode, the iterate flag, the iteration count, the delta, and a flag set by
  // fullPrecision 0. Counts 40000 and 0 become 32767 and 1, and a negative delta is made positive.
  // An unreadable delta keeps 0.001, and an empty calcPr gives the defaults.
  const Case cases[] = {
      {"<calcPr iterateCount=\"40000\" iterate=\"1\"/>", {CalcMode::Automatic, true, 32767, 0.001, false}},
      {"<calcPr iterateCount=\"0\" calcMode=\"manual\"/>", {CalcMode::Manual, false, 1, 0.001, false}},
      {"<calcPr iterateDelta=\"-0.5\" calcMode=\"autoNoTable\"/>", {CalcMode::AutomaticExceptTables, false, 100, 0.5, false}},
      {"<calcPr iterateDelta=\"x\" fullPrecision=\"0\"/>", {CalcMode::Automatic, false, 100, 0.001, true}},
      {"<calcPr/>", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calc_pr);
    XlsxBuilder b;
    b.sheet("S", "<sheetData/>");
    b.workbook_extra = c.calc_pr;
    EXPECT_EQ(read_ok(b.build()).workbook.calc, c.expected);
  }
}

TEST(XlsxWorkbookRead, SheetNamesAreCleanedAndMadeUnique) {
  XlsxBuilder b;
  // Names equal but for case get the suffixes (2) and (3), and the characters / : ? are removed.
  // An empty name becomes Sheet plus its position, here 5 and 7.
  for (const char* n : {"Data", "DATA", "data", "Q1/Q2: plan?", "", "SHEET6"}) b.sheet(n, "<sheetData/>");
  b.sheet("", "<sheetData/>");
  const auto r = read_ok(b.build());
  std::vector<std::string> names;
  for (const auto& s : r.workbook.sheets) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "DATA (2)", "data (3)", "Q1Q2 plan", "Sheet5", "SHEET6", "Sheet7"}));
}

TEST(XlsxWorkbookRead, ViewsProtectionAndMerges) {
  const std::string body =
      "<sheetPr><tabColor rgb=\"FF00B050\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
      "<sheetViews><sheetView showGridLines=\"0\" zoomScale=\"1000\" workbookViewId=\"0\">"
      "<pane xSplit=\"2\" ySplit=\"3\" topLeftCell=\"C4\" activePane=\"bottomRight\" state=\"frozen\"/>"
      "<selection pane=\"topRight\" activeCell=\"B1\"/><selection pane=\"bottomRight\" activeCell=\"D9\"/>"
      "</sheetView></sheetViews><sheetData/>"
      "<sheetProtection sheet=\"1\" formatCells=\"0\" password=\"CC1A\"/>"
      "<autoFilter ref=\"A1:C10\"><filterColumn colId=\"1\"><filters blank=\"1\"><filter val=\"x\"/></filters>"
      "</filterColumn><filterColumn colId=\"2\"><dynamicFilter type=\"today\"/></filterColumn></autoFilter>"
      "<mergeCells><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"B2\"/><mergeCell ref=\"B2:B2\"/></mergeCells>"
      "<pageMargins left=\"80\" right=\"-1\" top=\"x\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
      "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>"
      "<rowBreaks><brk id=\"0\"/><brk id=\"1048575\"/></rowBreaks><colBreaks><brk id=\"1048575\"/><brk id=\"3\"/></colBreaks>";
  const auto r = read_ok(one_sheet(body));
  const Sheet& s = *r.workbook.sheets[0];
  // The tab colour drops its alpha byte, and zoom 1000 is capped at 400.
  EXPECT_EQ(s.tab_color, std::optional<Color>(Color::from_rgb(0x00B050)));
  EXPECT_FALSE(s.show_gridlines);
  EXPECT_EQ(s.zoom, 400);
  // Freeze and top-left are (row, column): ySplit 3 and xSplit 2 give (3, 2), and C4 gives (3, 2).
  EXPECT_EQ(s.freeze, (std::optional<std::pair<uint32_t, uint32_t>>{{3, 2}}));
  EXPECT_EQ(s.view_top_left, (CellRef{3, 2}));
  // The active cell comes from the active pane's selection, bottomRight, so it is D9 rather than
  // the topRight B1.
  EXPECT_EQ(s.view_active, (CellRef{8, 3}));
  ASSERT_TRUE(s.protection.has_value());
  // formatCells 0 turns the format_cells permission on, while the others keep their defaults:
  // format_rows off and select_locked on. The password reads as a legacy hash.
  EXPECT_TRUE(s.protection->format_cells);
  EXPECT_FALSE(s.protection->format_rows);
  EXPECT_TRUE(s.protection->select_locked);
  EXPECT_EQ(s.protection->password, std::optional<PasswordHash>(PasswordHash::Legacy{0xCC1A}));
  ASSERT_TRUE(s.autofilter.has_value());
  // Only column 1's value filter is kept; the dynamic filter on column 2 is dropped with a
  // warning.
  ASSERT_EQ(s.autofilter->criteria.size(), 1u);
  EXPECT_EQ(s.autofilter->criteria[0].first, 1u);
  EXPECT_TRUE(has_warning(r.warnings, "date filters in AutoFilters are not supported"));
  // The single-cell merges B2 and B2:B2 are dropped.
  EXPECT_EQ(s.merges, (std::vector<RangeRef>{*RangeRef::parse("A1:B2")}));
  // Left 80 is capped at 50, right -1 becomes 0 and the unreadable top keeps 0.75. Paper size 9
  // reads as A4, and the two fit values give (1, 0).
  EXPECT_EQ(s.print.margins.left, 50.0f);
  EXPECT_EQ(s.print.margins.right, 0.0f);
  EXPECT_EQ(s.print.margins.top, 0.75f);
  EXPECT_EQ(s.print.paper, "A4");
  EXPECT_EQ(s.print.orientation, Orientation::Landscape);
  EXPECT_EQ(s.print.fit_to, (std::optional<std::pair<uint16_t, uint16_t>>{{1, 0}}));
  // A row break at 0 is dropped and one at 1048575 is kept. A column break at 1048575 is past the
  // columns and is dropped.
  EXPECT_EQ(s.print.row_breaks, (std::vector<uint32_t>{1048575}));
  EXPECT_EQ(s.print.col_breaks, (std::vector<uint32_t>{3}));
}

TEST(XlsxWorkbookRead, DrawingsAreReadWithIdsCountingOn) {
  XlsxBuilder b;
  for (const char* n : {"A", "B"}) {
    // Sheets A and B both resolve rId1 to the same part, xl/other/rId1.xml.
    TestSheet s = TestSheet::of(n, "<sheetData/><drawing r:id=\"rId1\"/>");
    s.rels = {{"rId1", "drawing"}};
    b.sheets.push_back(s);
  }
  // C has no relationship for rId7, so no drawing is read for it.
  b.sheet("C", "<sheetData/><drawing r:id=\"rId7\"/>");
  TestSheet missing = TestSheet::of("D", "<sheetData/><drawing r:id=\"rId2\"/>");
  missing.rels = {{"rId2", "drawing"}};
  b.sheets.push_back(missing);
  b.extra_parts.emplace_back(
      "xl/other/rId1.xml",
      "<xdr:wsDr xmlns:xdr=\"x\"><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>2</xdr:row></xdr:from>"
      "<xdr:ext cx=\"9525\" cy=\"19050\"/><xdr:sp><xdr:spPr/></xdr:sp><xdr:clientData/></xdr:oneCellAnchor>"
      "</xdr:wsDr>");
  const auto r = read_ok(b.build());
  ASSERT_EQ(r.workbook.sheets.size(), 4u);
  ASSERT_EQ(r.workbook.sheets[0]->shapes.size(), 1u);
  ASSERT_EQ(r.workbook.sheets[1]->shapes.size(), 1u);
  // Shape ids count on across sheets, 1 then 2, even though both sheets read one part. cx 9525 EMU
  // is 1 pixel.
  EXPECT_EQ(r.workbook.sheets[0]->shapes[0].id, 1u);
  EXPECT_EQ(r.workbook.sheets[1]->shapes[0].id, 2u);
  EXPECT_EQ(r.workbook.sheets[1]->shapes[0].anchor.width, 1.0f);
  EXPECT_TRUE(r.workbook.sheets[2]->shapes.empty());
  // D's relationship points at a part absent from the package.
  EXPECT_TRUE(has_warning(r.warnings, "missing part xl/other/rId2.xml"));
}

TEST(XlsxWorkbookRead, StylesMapCellFormats) {
  XlsxBuilder b;
  b.styles =
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
      "<fonts><font><sz val=\"10\"/><name val=\"Arial\"/></font><font><b/><sz val=\"12\"/><name val=\"Arial\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
      "<borders><border/></borders>"
      "<cellXfs><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\"/>"
      "<xf numFmtId=\"14\" fontId=\"99\"/></cellXfs>"
      "<cellStyleXfs><xf fontId=\"0\"/><xf fontId=\"1\"/></cellStyleXfs>"
      "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\"/><cellStyle name=\"Heading\" xfId=\"1\"/>"
      "<cellStyle name=\"Bad\" xfId=\"7\"/></cellStyles>"
      "<dxfs><dxf><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf></dxfs>";
  b.sheet("S", "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c>"
               "<c r=\"C1\" s=\"0\"><v>3</v></c><c r=\"D1\" s=\"9\"><v>4</v></c></row></sheetData>");
  const auto r = read_ok(b.build());
  const Workbook& wb = r.workbook;
  const Sheet& s = *wb.sheets[0];
  // Style 0 comes from xf 0, whose font is Arial at size 10.
  EXPECT_EQ(wb.styles.style(0).font.name, "Arial");
  EXPECT_EQ(wb.styles.style(0).font.size, 10.0f);
  // Cells hold indexes into the workbook's style table rather than xf numbers, so the style is
  // looked up through the cell.
  const Style& a1 = wb.styles.style(s.cells.get(0, 0)->style);
  EXPECT_TRUE(a1.font.bold);
  EXPECT_EQ(a1.num_fmt_text(), "0.000");
  EXPECT_EQ(a1.fill.pattern, PatternType::Solid);
  EXPECT_EQ(a1.fill.fg, Color::from_rgb(0xFF0000));
  const Style& b1 = wb.styles.style(s.cells.get(0, 1)->style);
  // Built-in id 14 reads as m/d/yyyy, and the out-of-range fontId 99 falls back to font 0.
  EXPECT_EQ(b1.num_fmt_text(), "m/d/yyyy");
  EXPECT_EQ(b1.font.name, "Arial");
  EXPECT_EQ(s.cells.get(0, 2)->style, 0u);
  // s 9 is past the three xfs and maps to style 0.
  EXPECT_EQ(s.cells.get(0, 3)->style, 0u);
  // Only Heading is kept as a named style: Normal is not stored, and Bad points at an xf that does
  // not exist.
  ASSERT_EQ(wb.cell_styles.size(), 1u);
  EXPECT_EQ(wb.cell_styles[0].first, "Heading");
}

TEST(XlsxWorkbookRead, SharedStringsAndVbaProject) {
  XlsxBuilder b;
  b.sheet("S", "<sheetData/>");
  // The target resolves beside the workbook part, at xl/vbaProject.bin, and its bytes are kept as
  // they are.
  b.extra_workbook_rels = {{"http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}};
  b.extra_parts = {{"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0", 4)}};
  const auto r = read_ok(b.build());
  ASSERT_TRUE(r.workbook.vba_project.has_value());
  EXPECT_EQ(r.workbook.vba_project->bytes().size(), 4u);
  EXPECT_TRUE(has_warning(r.warnings, "macros (VBA project) were kept but not executed"));

  XlsxBuilder missing;
  missing.sheet("S", "<sheetData/>");
  // A relationship to a part absent from the package drops the project with a warning.
  missing.extra_workbook_rels = {{"http://schemas.microsoft.com/office/2006/relationships/vbaProject", "none.bin"}};
  EXPECT_TRUE(has_warning(read_ok(missing.build()).warnings,
                          "macros (VBA project) reference a missing part and were dropped"));
}

TEST(XlsxWorkbookRead, DamagedSharedStringsKeepTheTextsBefore) {
  XlsxBuilder b;
  b.sheet("S", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData>");
  // The third string is broken XML. The first two are kept, so index 1 reads b.
  b.shared_strings = {"<t>a</t>", "<t>b</t>", "<t>c</t><bad attr=\"x"};
  const auto r = read_ok(b.build());
  EXPECT_EQ(r.workbook.sheets[0]->cell_value(0, 0).as_text(), "b");
  const bool damaged = std::any_of(r.warnings.sentences.begin(), r.warnings.sentences.end(), [](const std::string& w) {
    return w.starts_with("shared strings are damaged (") && w.ends_with("); kept 2 strings");
  });
  EXPECT_TRUE(damaged) << (r.warnings.sentences.empty() ? "" : r.warnings.sentences.back());
}

}  // namespace
}  // namespace tabryn
