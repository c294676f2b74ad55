/*
 * Tests the worksheet XML writer: pixel-to-unit conversions, the fixed markup before the cell data
 * (sheet properties, dimension, views, format properties, columns), and the serialization of cells
 * and rows, including shared strings, formulas, spills, table headers and pictures. Each test
 * builds a workbook with Workbook::make, changes sheet 0, calls write_worksheet and compares exact
 * XML, often only the part cut out by between. write_worksheet also fills a PackageParts with
 * package-wide state: the shared string table and the full_recalc and dynamic_array flags. Reusing
 * one PackageParts across calls carries that table from sheet to sheet, so string indices depend
 * on the order of the calls.
 */
#include "tabryn/xlsx/worksheet_writer.h"

#include <gtest/gtest.h>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn {
namespace {

// The XML declaration and opening worksheet tag with both namespaces; tests prefix it to the
// expected text so the start of the output is compared byte for byte.
constexpr std::string_view kFrame =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// The text between the first `open` and the matching end marker `close` (both included).
std::string between(const std::string& xml, std::string_view open, std::string_view close) {
  // The close marker is searched from `a`, so a close marker earlier in the text is never used.
  // Nesting is not counted. If either marker is absent the result is "", which then fails any
  // comparison against real markup.
  const size_t a = xml.find(open);
  if (a == std::string::npos) return "";
  const size_t b = xml.find(close, a);
  if (b == std::string::npos) return "";
  return xml.substr(a, b + close.size() - a);
}

// The tags are included, so a sheet without cells yields "<sheetData></sheetData>" rather than "".
std::string sheet_data(const std::string& xml) { return between(xml, "<sheetData>", "</sheetData>"); }

// Pairs a cached value with a parsed formula; style 0 is the default style index that every
// workbook has.
Cell formula_cell(std::string_view text, Value v, uint32_t style = 0) {
  return Cell(std::move(v), FormulaRef(Formula::parse(text)), style);
}

// A fresh PackageParts per call restarts shared string indices at 0. Tests that check package
// state or share strings across sheets build their own.
xlsx::WorksheetPart write(const Workbook& wb, size_t index = 0, bool selected = true) {
  PackageParts p;
  return xlsx::write_worksheet(wb, index, selected, p);
}

// A style that differs from the default by its font size (bold too when asked).
Style font_style(float size, bool bold = false, bool italic = false) {
  // Each distinct style interned into wb.styles adds one index. Tests use this to make indices
  // such as 4 or 5 valid or out of range.
  Style s;
  s.font.size = size;
  s.font.bold = bold;
  s.font.italic = italic;
  return s;
}

// size is in pixels; the writer converts it, for example 100 px to width 14.28125 and 27 px to
// height 20.25 points. The outline level is written capped at 7, as the cases with 8 and 9 show.
LineInfo sized_line(float size, bool custom = false, uint8_t outline = 0) {
  LineInfo l;
  l.size = size;
  l.custom = custom;
  l.outline = outline;
  return l;
}

// Sets only the style index. An index past the last interned style is written as 0, as cols[7] and
// rows[10] below show.
LineInfo styled_line(uint32_t style) {
  LineInfo l;
  l.style = style;
  return l;
}

TableColumn named_column(std::string name) {
  TableColumn c;
  c.name = std::move(name);
  return c;
}

TEST(WorksheetUnits, WidthsAndHeights) {
  struct Case {
    float px;
    std::string_view chars;
  };
  // Negative input clamps to 0, and widths stop at 255.64453125, so 1790 px and 5000 px give the
  // same value. 64 px gives 9.140625, the column width the writer uses for columns with no size.
  const Case cases[] = {{0, "0"},           {1, "0.07421875"},    {7, "0.9296875"},     {12, "1.7109375"},
                        {13, "1.8515625"},  {64, "9.140625"},     {70, "10.00390625"},  {100, "14.28125"},
                        {1790, "255.64453125"}, {5000, "255.64453125"}, {-4, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    EXPECT_EQ(xml::format_number(xlsx::width_chars_from_pixels(c.px)), c.chars);
  }
  // Points are pixels times 0.75 (20 → 15, 27 → 20.25), with negatives clamped to 0.
  EXPECT_EQ(xlsx::points_from_pixels(20), 15.0);
  EXPECT_EQ(xlsx::points_from_pixels(27), 20.25);
  EXPECT_EQ(xlsx::points_from_pixels(-3), 0.0);
  EXPECT_EQ(xlsx::points_from_pixels(1), 0.75);
  // 1.34f × 0.75 is just above 1.005, and it is written as 1.01, so the result is rounded to
  // hundredths.
  EXPECT_EQ(xlsx::points_from_pixels(1.34f), 1.01);
}

TEST(WorksheetFrame, DefaultSheetAndSelection) {
  Workbook wb = Workbook::make();
  // An empty sheet still gets dimension A1, a selection on A1, defaultRowHeight 15 (20 px) and an
  // empty sheetData, in this order.
  const std::string head = std::string(kFrame) +
                           "<dimension ref=\"A1\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                           "<selection activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"
                           "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData></sheetData>";
  const std::string xml = write(wb).xml;
  EXPECT_EQ(xml.substr(0, head.size()), head);
  EXPECT_TRUE(xml.ends_with("</worksheet>"));
  EXPECT_TRUE(xml::parse_document(xml).has_value());

  std::string unselected = head;
  // 16 is the length of ` tabSelected="1"` including its leading space; with selected=false, only
  // that attribute goes.
  unselected.erase(unselected.find(" tabSelected=\"1\""), 16);
  EXPECT_EQ(write(wb, 0, false).xml.substr(0, unselected.size()), unselected);

  PackageParts p;
  // An index past the last sheet writes nothing: no XML, no relationships, and no strings are
  // counted.
  const auto past = xlsx::write_worksheet(wb, 1, true, p);
  EXPECT_TRUE(past.xml.empty());
  EXPECT_TRUE(past.rels.entries.empty());
  EXPECT_EQ(p.shared_strings.count, 0u);
}

TEST(WorksheetFrame, SheetPropertiesAndDimension) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.tab_color = Color::from_rgb(0xFF0000);
  s.print.fit_to = std::pair<uint16_t, uint16_t>{1, 0};
  // tabColor is written as ARGB with an opaque FF alpha and comes before pageSetUpPr. fit_to {1,
  // 0} turns on fitToPage.
  EXPECT_NE(write(wb).xml.find(
                "<sheetPr><tabColor rgb=\"FFFF0000\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1\"/>"),
            std::string::npos);

  // A spill from B2 over B2:B4 with only the anchor stored.
  Workbook sp = Workbook::make();
  Sheet& t = *sp.sheet_mut(0);
  // Coordinates are zero-based {row, col}, so {1, 1} is B2. The dimension spans the whole spill
  // range even though only the anchor is in cells.
  t.cells.set(1, 1, formula_cell("SEQUENCE(3)", Value::number(1)));
  t.spill_ranges[{1, 1}] = RangeRef{{1, 1}, {3, 1}};
  t.spill_values[{2, 1}] = Value::number(2);
  t.spill_values[{3, 1}] = Value::number(3);
  EXPECT_NE(write(sp).xml.find("<dimension ref=\"B2:B4\"/>"), std::string::npos);
}

TEST(WorksheetFrame, Views) {
  struct Case {
    uint16_t zoom;
    std::optional<std::pair<uint32_t, uint32_t>> freeze;
    CellRef top_left;
    std::string_view want;  // from "<sheetView" to "</sheetView>"
  };
  // Zoom is written only from 10 to 400, and not at 100. freeze is {rows, cols}: rows give ySplit
  // and cols give xSplit. The pane's topLeftCell is the first unfrozen cell, and activePane
  // follows from which splits are present. view_top_left {9, 3} becomes topLeftCell D10.
  const Case cases[] = {
      {100, std::nullopt, {0, 0}, "<sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {10, std::nullopt, {0, 0},
       "<sheetView zoomScale=\"10\" zoomScaleNormal=\"10\" workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {400, std::nullopt, {0, 0},
       "<sheetView zoomScale=\"400\" zoomScaleNormal=\"400\" workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {9, std::nullopt, {0, 0}, "<sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {401, std::nullopt, {0, 0}, "<sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {100, std::nullopt, {9, 3},
       "<sheetView topLeftCell=\"D10\" workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {100, std::pair<uint32_t, uint32_t>{1, 0}, {0, 0},
       "<sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
       "<selection pane=\"bottomLeft\" activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {100, std::pair<uint32_t, uint32_t>{0, 2}, {0, 0},
       "<sheetView workbookViewId=\"0\"><pane xSplit=\"2\" topLeftCell=\"C1\" activePane=\"topRight\" state=\"frozen\"/>"
       "<selection pane=\"topRight\" activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      {100, std::pair<uint32_t, uint32_t>{3, 1}, {0, 0},
       "<sheetView workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"3\" topLeftCell=\"B4\" activePane=\"bottomRight\" state=\"frozen\"/>"
       "<selection pane=\"bottomRight\" activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
      // A freeze of nothing: no pane, and no topLeftCell even though the view is scrolled.
      {100, std::pair<uint32_t, uint32_t>{0, 0}, {9, 3},
       "<sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.want);
    Workbook wb = Workbook::make();
    Sheet& s = *wb.sheet_mut(0);
    s.zoom = c.zoom;
    s.freeze = c.freeze;
    s.view_top_left = c.top_left;
    // The trailing space in "<sheetView " keeps the match off "<sheetViews>". Writing unselected
    // keeps tabSelected out of the expected text.
    EXPECT_EQ(between(write(wb, 0, false).xml, "<sheetView ", "</sheetView>"), c.want);
  }
}

TEST(WorksheetFrame, FormatPropertiesAndColumns) {
  Workbook wb = Workbook::make();
  // With this bold style there are two styles (0 and 1), so style 2 on cols[7] is out of range.
  wb.styles.intern(font_style(11, true));  // 2 styles
  Sheet& s = *wb.sheet_mut(0);
  s.default_row_height = 27;
  // Keys are zero-based, so cols[1..3] become min 2 to max 4. Adjacent columns with equal settings
  // merge into one col element.
  for (uint32_t c = 1; c <= 3; ++c) s.cols[c] = sized_line(100);
  // A column with only an outline level still gets the default width 9.140625. Its level is
  // written capped at 7, but outlineLevelCol in sheetFormatPr keeps the raw 9.
  s.cols[5].outline = 9;
  s.cols[7] = styled_line(2);
  s.cols[8] = styled_line(1);
  // Index 16384 is past the last column (16383 zero-based), so it is dropped from the output.
  s.cols[16384].hidden = true;
  const std::string xml = write(wb).xml;
  // 27 px gives defaultRowHeight 20.25, and customHeight is set because it differs from the
  // default.
  EXPECT_NE(xml.find("<sheetFormatPr defaultRowHeight=\"20.25\" customHeight=\"1\" outlineLevelCol=\"9\"/>"),
            std::string::npos);
  EXPECT_EQ(between(xml, "<cols>", "</cols>"),
            "<cols><col min=\"2\" max=\"4\" width=\"14.28125\" customWidth=\"1\"/>"
            "<col min=\"6\" max=\"6\" width=\"9.140625\" outlineLevel=\"7\"/>"
            "<col min=\"8\" max=\"8\" width=\"9.140625\" style=\"0\"/>"
            "<col min=\"9\" max=\"9\" width=\"9.140625\" style=\"1\"/></cols>");

  // Hiding the column at zero-based index 3 splits the merged run into 2–3 and a hidden 4.
  s.cols[3].hidden = true;
  EXPECT_NE(write(wb).xml.find("<col min=\"2\" max=\"3\" width=\"14.28125\" customWidth=\"1\"/>"
                               "<col min=\"4\" max=\"4\" width=\"14.28125\" hidden=\"1\" customWidth=\"1\"/>"),
            std::string::npos);

  Workbook far = Workbook::make();
  far.sheet_mut(0)->cols[16384] = sized_line(10);
  // When every column entry is out of range, an empty cols element is still written.
  EXPECT_NE(write(far).xml.find("<cols></cols>"), std::string::npos);
  far.sheet_mut(0)->default_col_width = 100;
  // defaultColWidth uses the same pixel conversion and comes before defaultRowHeight. customHeight
  // is absent because the row height is the default.
  EXPECT_NE(write(far).xml.find("<sheetFormatPr defaultColWidth=\"14.28125\" defaultRowHeight=\"15\"/>"),
            std::string::npos);
}

TEST(WorksheetCells, ValuesStylesAndErrors) {
  struct Case {
    Cell cell;
    size_t extra_styles;  // styles added beyond the default one
    std::string_view want;
  };
  // The cell sits at B2. An empty cell's style is dropped when it is out of range (4 with four
  // styles) and kept otherwise. Spill and Calc errors are written as #VALUE!, and Circ as the
  // plain number 0. Text results of formulas use t="str" inline, not shared strings. Formula text
  // is XML-escaped, and CONCAT gains the _xlfn. prefix. Control characters become _xHHHH_, and a
  // literal `_x0041_` has its underscore written as _x005F_ so it reads back unchanged.
  const Case cases[] = {
      {Cell(Value(), 4), 3, "<c r=\"B2\"/>"},
      {Cell(Value(), 4), 4, "<c r=\"B2\" s=\"4\"/>"},
      {Cell(Value::number(1.5)), 0, "<c r=\"B2\"><v>1.5</v></c>"},
      {Cell(Value::boolean(true)), 0, "<c r=\"B2\" t=\"b\"><v>1</v></c>"},
      {Cell(Value::error(CellError::Div0)), 0, "<c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c>"},
      {Cell(Value::error(CellError::Spill)), 0, "<c r=\"B2\" t=\"e\"><v>#VALUE!</v></c>"},
      {Cell(Value::error(CellError::Calc)), 0, "<c r=\"B2\" t=\"e\"><v>#VALUE!</v></c>"},
      {Cell(Value::error(CellError::Circ)), 0, "<c r=\"B2\"><v>0</v></c>"},
      {Cell(Value::error(CellError::GettingData)), 0, "<c r=\"B2\" t=\"e\"><v>#GETTING_DATA</v></c>"},
      {formula_cell("A1&\"k\"", Value::text("ok")), 0, "<c r=\"B2\" t=\"str\"><f>A1&amp;\"k\"</f><v>ok</v></c>"},
      {formula_cell("A1<2", Value::boolean(false)), 0, "<c r=\"B2\" t=\"b\"><f>A1&lt;2</f><v>0</v></c>"},
      {formula_cell("1/0", Value::error(CellError::Circ)), 0, "<c r=\"B2\"><f>1/0</f><v>0</v></c>"},
      {formula_cell("SUM(", Value::error(CellError::Name)), 0, "<c r=\"B2\" t=\"e\"><f>SUM(</f><v>#NAME?</v></c>"},
      {formula_cell("CONCAT(A1)", Value::text("a\x01_x0041_")), 0,
       "<c r=\"B2\" t=\"str\"><f>_xlfn.CONCAT(A1)</f><v>a_x0001__x005F_x0041_</v></c>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Workbook wb = Workbook::make();
    // Sizes 20, 21, … differ, so each intern adds a new style and extra_styles counts exactly.
    for (size_t i = 0; i < c.extra_styles; ++i) wb.styles.intern(font_style(float(20 + i)));
    wb.sheet_mut(0)->cells.set(1, 1, c.cell);
    PackageParts p;
    const std::string xml = xlsx::write_worksheet(wb, 0, true, p).xml;
    EXPECT_EQ(sheet_data(xml), "<sheetData><row r=\"2\">" + std::string(c.want) + "</row></sheetData>");
    EXPECT_FALSE(p.full_recalc);
    EXPECT_FALSE(p.dynamic_array);
  }
}

TEST(WorksheetCells, SharedStringsAcrossSheets) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Sheet2"));
  wb.sheet_mut(0)->cells.set(0, 0, Cell(Value::text("x")));
  wb.sheet_mut(0)->cells.set(2, 2, Cell(Value::text("x")));
  wb.sheet_mut(1)->cells.set(0, 0, Cell(Value::text("y")));
  wb.sheet_mut(1)->cells.set(0, 1, Cell(Value::text("x")));
  PackageParts p;
  // Both sheets share p, so "x" keeps index 0 on sheet 2, and "y" gets the next index, 1.
  EXPECT_EQ(sheet_data(xlsx::write_worksheet(wb, 0, true, p).xml),
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
            "<row r=\"3\"><c r=\"C3\" t=\"s\"><v>0</v></c></row></sheetData>");
  EXPECT_EQ(sheet_data(xlsx::write_worksheet(wb, 1, false, p).xml),
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData>");
  // strings holds each distinct text once, in first-seen order. count counts every reference, here
  // four cells.
  EXPECT_EQ(p.shared_strings.strings, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(p.shared_strings.count, 4u);
}

TEST(WorksheetCells, FormulasWithoutValueAndArrays) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.cells.set(0, 0, formula_cell("1+1", Value()));
  Formula legacy = Formula::parse("A1:A3*2");
  legacy.array = RangeRef{{1, 0}, {3, 0}};
  s.cells.set(1, 0, Cell(Value::number(2), FormulaRef(std::move(legacy)), 0));
  PackageParts p;
  // A formula with no cached value has no <v> and sets full_recalc. A legacy array formula is
  // written with t="array" and its ref but no cm, so dynamic_array stays false.
  EXPECT_EQ(sheet_data(xlsx::write_worksheet(wb, 0, true, p).xml),
            "<sheetData><row r=\"1\"><c r=\"A1\"><f>1+1</f></c></row>"
            "<row r=\"2\"><c r=\"A2\"><f t=\"array\" ref=\"A2:A4\">A1:A3*2</f><v>2</v></c></row></sheetData>");
  EXPECT_TRUE(p.full_recalc);
  EXPECT_FALSE(p.dynamic_array);
}

TEST(WorksheetCells, SpillsAndDynamicArrays) {
  Workbook wb = Workbook::make();
  wb.styles.intern(font_style(11, false, true));
  // Six styles make index 5 valid for the empty cell under the spill.
  for (int i = 0; i < 4; ++i) wb.styles.intern(font_style(float(30 + i)));  // 6 styles
  Sheet& s = *wb.sheet_mut(0);
  s.cells.set(0, 4, formula_cell("SEQUENCE(3)", Value::number(1)));
  s.spill_ranges[{0, 4}] = RangeRef{{0, 4}, {2, 4}};
  s.spill_values[{1, 4}] = Value::number(2);
  s.spill_values[{2, 4}] = Value::number(3);
  s.cells.set(1, 4, Cell(Value(), 5));  // a styled empty cell under the spill
  // A spill over a cell with its own value keeps that value.
  s.cells.set(0, 6, formula_cell("SEQUENCE(2)", Value::number(1)));
  s.spill_ranges[{0, 6}] = RangeRef{{0, 6}, {1, 6}};
  s.spill_values[{1, 6}] = Value::number(2);
  s.cells.set(1, 6, Cell(Value::text("own")));
  // One cell that the detection takes as a dynamic array although nothing spills.
  s.cells.set(4, 2, formula_cell("SEQUENCE(1)", Value::number(1)));
  PackageParts p;
  // A spill anchor gets cm="1" and an array formula whose ref is its spill range. Spilled values
  // are written as plain value cells. A stored empty cell under a spill lends its style (E2
  // s="5"). A stored value wins over the spilled one (G2 stays the shared string "own").
  // SEQUENCE(1) with no spill range still gets cm and a one-cell ref.
  EXPECT_EQ(sheet_data(xlsx::write_worksheet(wb, 0, true, p).xml),
            "<sheetData><row r=\"1\">"
            "<c r=\"E1\" cm=\"1\"><f t=\"array\" ref=\"E1:E3\">_xlfn.SEQUENCE(3)</f><v>1</v></c>"
            "<c r=\"G1\" cm=\"1\"><f t=\"array\" ref=\"G1:G2\">_xlfn.SEQUENCE(2)</f><v>1</v></c></row>"
            "<row r=\"2\"><c r=\"E2\" s=\"5\"><v>2</v></c><c r=\"G2\" t=\"s\"><v>0</v></c></row>"
            "<row r=\"3\"><c r=\"E3\"><v>3</v></c></row>"
            "<row r=\"5\"><c r=\"C5\" cm=\"1\"><f t=\"array\" ref=\"C5\">_xlfn.SEQUENCE(1)</f><v>1</v></c></row></sheetData>");
  EXPECT_TRUE(p.dynamic_array);
}

TEST(WorksheetCells, TableHeadersPicturesAndRows) {
  Workbook wb = Workbook::make();
  wb.styles.intern(font_style(11, true));
  Sheet& s = *wb.sheet_mut(0);
  Table t;
  t.id = 1;
  t.name = "T";
  t.range = RangeRef{{1, 1}, {4, 3}};
  t.columns = {named_column("Name"), named_column(" "), named_column("name")};
  s.tables.push_back(t);
  // The range's first row is the header row, and each header cell is written as its column's name.
  // The formula is not written, but the cell keeps style 1.
  s.cells.set(1, 1, formula_cell("1+1", Value::number(2), 1));  // header cell: name wins, style stays
  // A cell with a picture is written with vm="1" next to its own value.
  s.cell_pictures[{6, 0}] = std::make_shared<const CellPicture>();
  s.cells.set(6, 0, Cell(Value::error(CellError::Value), 1));
  s.rows[7].custom = true;
  s.rows[8] = LineInfo();
  s.rows[9] = sized_line(27, true, 8);
  s.rows[10] = styled_line(9);
  s.rows[10].hidden = true;
  s.rows[10].collapsed = true;
  PackageParts p;
  // Blank header names are replaced by "Column" and their one-based position (Column2). A name
  // equal to an earlier one apart from case gets a number (name2). rows[7] with only custom set is
  // written as a bare row, while default rows[8] is not written. Row 10's outline of 8 is capped
  // at 7. Row 11's out-of-range style becomes s="0" with customFormat.
  EXPECT_EQ(sheet_data(xlsx::write_worksheet(wb, 0, true, p).xml),
            "<sheetData><row r=\"2\"><c r=\"B2\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c>"
            "<c r=\"D2\" t=\"s\"><v>2</v></c></row>"
            "<row r=\"7\"><c r=\"A7\" s=\"1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c></row>"
            "<row r=\"8\"/>"
            "<row r=\"10\" ht=\"20.25\" customHeight=\"1\" outlineLevel=\"7\"/>"
            "<row r=\"11\" s=\"0\" customFormat=\"1\" hidden=\"1\" collapsed=\"1\"/></sheetData>");
  EXPECT_EQ(p.shared_strings.strings, (std::vector<std::string>{"Name", "Column2", "name2"}));
  EXPECT_FALSE(p.full_recalc);
}

}  // namespace
}  // namespace tabryn
