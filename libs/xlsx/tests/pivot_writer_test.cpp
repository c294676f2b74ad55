// The pivot cache and table definition parts of a save, compared with reviewed texts.
#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/pivot_write.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace tabryn {
namespace {

// The declaration every saved part begins with, newline included.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Keeps the saved package bytes. Each lookup opens the zip again, so a Saved value can be queried
// any number of times.
struct Saved {
  std::string bytes;

  std::optional<std::string> part(std::string_view name) const {
    auto pkg = package::open_zip(bytes);
    if (!pkg) return std::nullopt;
    auto p = package::read_part(*pkg, name, 1 << 28);
    // The outer empty means the read failed and the inner empty means the part is not in the
    // package. Both give nullopt, so tests can assert that a part is absent.
    if (!p || !*p) return std::nullopt;
    return **p;
  }
  // A missing part yields a text that names it, so a failing comparison shows which part was not
  // written.
  std::string text(std::string_view name) const { return part(name).value_or("<missing " + std::string(name) + ">"); }
};

// A failed write is recorded, and the test then sees an empty package in which every part is
// missing.
Saved save(const Workbook& wb) {
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().fmt();
  return Saved{bytes ? *bytes : std::string()};
}

// The text between the end of the root's start tag and its end tag.
std::string body(const std::string& xml, std::string_view root) {
  // A missing root makes open npos, and find from npos also returns npos, so the check below
  // catches it.
  const size_t open = xml.find("<" + std::string(root));
  const size_t start = xml.find('>', open);
  const size_t end = xml.rfind("</" + std::string(root));
  // When the tags cannot be found, the whole text is returned. The comparison then fails and shows
  // the entire part.
  if (open == std::string::npos || start == std::string::npos || end == std::string::npos || end < start) return xml;
  return xml.substr(start + 1, end - start - 1);
}

// Zero-based row and column, as in the reader tests.
void set(Sheet& s, uint32_t row, uint32_t col, Value v) { s.cells.set(row, col, Cell(std::move(v))); }

// Region, Product, Sales in A1:C4 of "Data", with "East" and "east" as one item.
Workbook sales_book() {
  // Row 4's "east" must fall into the same item as "East", so Region ends up with two items while
  // the sheet has three rows.
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.name = "Data";
  set(s, 0, 0, Value::text("Region"));
  set(s, 0, 1, Value::text("Product"));
  set(s, 0, 2, Value::text("Sales"));
  set(s, 1, 0, Value::text("East"));
  set(s, 1, 1, Value::text("Pen"));
  set(s, 1, 2, Value::number(10));
  set(s, 2, 0, Value::text("West"));
  set(s, 2, 1, Value::text("Ink"));
  set(s, 2, 2, Value::number(20.5));
  set(s, 3, 0, Value::text("east"));
  set(s, 3, 1, Value::text("Pen"));
  set(s, 3, 2, Value::number(5));
  return wb;
}

// Anchor {1, 4} is E2, and last_range gives E2:G5. The two identical values test how repeated
// default names are made unique.
PivotTable compact_table() {
  PivotTable t;
  t.name = "PivotTable1";
  t.source = "Data!A1:C4";
  t.anchor = CellRef{1, 4};
  t.last_range = RangeRef{{1, 4}, {4, 6}};
  t.rows = {PivotField{"Region", PivotSort::Asc, DateGroup::None, {}}};
  t.values = {PivotValue{"Sales", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt},
              PivotValue{"Sales", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt}};
  return t;
}

// Each source column gets one pivotField. Region holds items 0 and 1, plus the default subtotal
// item. The two values need the -2 column field, and the second default name gets the suffix 2.
// With no style set, PivotStyleLight16 is written.
TEST(PivotWriter, CompactTableDefinition) {
  Workbook wb = sales_book();
  wb.sheet_mut(0)->pivots.push_back(compact_table());
  const Saved saved = save(wb);
  EXPECT_EQ(saved.text("xl/pivotTables/pivotTable1.xml"),
            std::string(kDecl) +
                "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "name=\"PivotTable1\" cacheId=\"1\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" "
                "applyFontFormats=\"0\" applyPatternFormats=\"0\" applyAlignmentFormats=\"0\" "
                "applyWidthHeightFormats=\"1\" dataCaption=\"Values\" updatedVersion=\"6\" minRefreshableVersion=\"3\" "
                "useAutoFormatting=\"1\" itemPrintTitles=\"1\" createdVersion=\"6\" indent=\"0\" outline=\"1\" "
                "outlineData=\"1\" multipleFieldFilters=\"0\">"
                "<location ref=\"E2:G5\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/>"
                "<pivotFields count=\"3\">"
                "<pivotField axis=\"axisRow\" showAll=\"0\" sortType=\"ascending\"><items count=\"3\">"
                "<item x=\"0\"/><item x=\"1\"/><item t=\"default\"/></items></pivotField>"
                "<pivotField showAll=\"0\"/>"
                "<pivotField dataField=\"1\" showAll=\"0\"/></pivotFields>"
                "<rowFields count=\"1\"><field x=\"0\"/></rowFields>"
                "<colFields count=\"1\"><field x=\"-2\"/></colFields>"
                "<dataFields count=\"2\">"
                "<dataField name=\"Sum of Sales\" fld=\"2\" baseField=\"0\" baseItem=\"0\"/>"
                "<dataField name=\"Sum of Sales2\" fld=\"2\" baseField=\"0\" baseItem=\"0\"/></dataFields>"
                "<pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" showColHeaders=\"1\" "
                "showRowStripes=\"0\" showColStripes=\"0\" showLastColumn=\"1\"/></pivotTableDefinition>");
}

// The cache holds 3 records for the 3 data rows. Text fields list their shared items, and the
// records index into them, so "east" in row 4 writes x="0". The numeric Sales field lists no
// items: it records its minimum 5 and maximum 20.5 and writes n values.
TEST(PivotWriter, CacheDefinitionRecordsAndRelationships) {
  Workbook wb = sales_book();
  wb.sheet_mut(0)->pivots.push_back(compact_table());
  const Saved saved = save(wb);
  EXPECT_EQ(saved.text("xl/pivotCache/pivotCacheDefinition1.xml"),
            std::string(kDecl) +
                "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\" "
                "recordCount=\"3\" refreshOnLoad=\"1\" refreshedBy=\"Tabryn\" createdVersion=\"6\" "
                "refreshedVersion=\"6\" minRefreshableVersion=\"3\"><cacheSource type=\"worksheet\">"
                "<worksheetSource ref=\"A1:C4\" sheet=\"Data\"/></cacheSource><cacheFields count=\"3\">"
                "<cacheField name=\"Region\" numFmtId=\"0\"><sharedItems count=\"2\"><s v=\"East\"/><s v=\"West\"/>"
                "</sharedItems></cacheField>"
                "<cacheField name=\"Product\" numFmtId=\"0\"><sharedItems count=\"2\"><s v=\"Pen\"/><s v=\"Ink\"/>"
                "</sharedItems></cacheField>"
                "<cacheField name=\"Sales\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
                "containsString=\"0\" containsNumber=\"1\" minValue=\"5\" maxValue=\"20.5\"/></cacheField>"
                "</cacheFields></pivotCacheDefinition>");
  EXPECT_EQ(body(saved.text("xl/pivotCache/pivotCacheRecords1.xml"), "pivotCacheRecords"),
            "<r><x v=\"0\"/><x v=\"0\"/><n v=\"10\"/></r><r><x v=\"1\"/><x v=\"1\"/><n v=\"20.5\"/></r>"
            "<r><x v=\"0\"/><x v=\"0\"/><n v=\"5\"/></r>");
  // The records part hangs off the cache definition's rId1. The workbook reaches the cache through
  // rId2, with the sheet taking the relationship before it.
  EXPECT_NE(saved.text("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels").find("Target=\"pivotCacheRecords1.xml\""),
            std::string::npos);
  EXPECT_NE(saved.text("xl/pivotTables/_rels/pivotTable1.xml.rels")
                .find("relationships/pivotCacheDefinition\" Target=\"../pivotCache/pivotCacheDefinition1.xml\""),
            std::string::npos);
  EXPECT_NE(saved.text("xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"../pivotTables/pivotTable1.xml\""),
            std::string::npos);
  const std::string book = saved.text("xl/workbook.xml");
  EXPECT_NE(book.find("<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId2\"/></pivotCaches>"), std::string::npos);
  EXPECT_NE(saved.text("xl/_rels/workbook.xml.rels")
                .find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\""),
            std::string::npos);
  const std::string types = saved.text("[Content_Types].xml");
  EXPECT_NE(types.find("PartName=\"/xl/pivotTables/pivotTable1.xml\""), std::string::npos);
  EXPECT_NE(types.find("PartName=\"/xl/pivotCache/pivotCacheRecords1.xml\""), std::string::npos);
}

// " sales " is trimmed and clashes with "Sales" without regard to case, so it becomes "sales2".
// The third column has no header and is named Column3 by its position. A source with a leading "="
// is accepted.
TEST(PivotWriter, FieldNamesMadeUniqueWithoutRegardToCase) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  set(s, 0, 0, Value::text("Sales"));
  set(s, 0, 1, Value::text(" sales "));
  set(s, 1, 0, Value::number(1));
  set(s, 1, 1, Value::number(2));
  set(s, 1, 2, Value::number(3));
  PivotTable t;
  t.source = "=Sheet1!$A$1:$C$2";
  s.pivots.push_back(t);
  const std::string def = save(wb).text("xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_NE(def.find("<cacheField name=\"Sales\""), std::string::npos) << def;
  EXPECT_NE(def.find("<cacheField name=\"sales2\""), std::string::npos) << def;
  EXPECT_NE(def.find("<cacheField name=\"Column3\""), std::string::npos) << def;
}

// The "region" filter matches Region without regard to case. Because Region is a row field,
// selecting "east" hides West (x="1" h="1"). The collapsed "west" adds sd="0". Product is not on
// an axis, so it becomes a page field naming its single selected item, Ink.
TEST(PivotWriter, PageFieldsHiddenItemsAndFilters) {
  Workbook wb = sales_book();
  PivotTable t = compact_table();
  t.values.pop_back();
  t.layout = PivotLayout::Tabular;
  t.subtotals = false;
  t.anchor = CellRef{5, 4};
  t.last_range = RangeRef{{3, 4}, {8, 5}};
  t.rows[0].collapsed_items = {"west"};
  t.filters = {PivotFilter{"region", std::vector<std::string>{"east"}},
               PivotFilter{"Product", std::vector<std::string>{"Ink"}}};
  wb.sheet_mut(0)->pivots.push_back(t);
  const std::string def = save(wb).text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(def.find(" compact=\"0\" compactData=\"0\" multipleFieldFilters=\"0\">"), std::string::npos) << def;
  // The location starts at the anchor E6 and ends at last_range's end F9. The one page field gives
  // rowPageCount 1.
  EXPECT_NE(def.find("<location ref=\"E6:F9\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\" "
                     "rowPageCount=\"1\" colPageCount=\"1\"/>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("<pivotField axis=\"axisRow\" compact=\"0\" outline=\"0\" showAll=\"0\" sortType=\"ascending\" "
                     "defaultSubtotal=\"0\"><items count=\"2\"><item x=\"0\"/><item x=\"1\" h=\"1\" sd=\"0\"/></items>"
                     "</pivotField>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("<pivotField axis=\"axisPage\" compact=\"0\" outline=\"0\" showAll=\"0\" defaultSubtotal=\"0\">"
                     "<items count=\"2\"><item x=\"0\"/><item x=\"1\"/></items></pivotField>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("<pageFields count=\"1\"><pageField fld=\"1\" item=\"1\" hier=\"-1\"/></pageFields>"),
            std::string::npos)
      << def;

  // Two selected texts on a page field hide the others instead of naming one item.
  wb.sheet_mut(0)->pivots[0].filters[1].selected = std::vector<std::string>{"Pen", "Pencil"};
  // "Pencil" matches no item and is ignored. Pen stays shown, Ink is hidden, and the page field
  // names no item.
  const std::string two = save(wb).text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(two.find("<pivotField axis=\"axisPage\" compact=\"0\" outline=\"0\" multipleItemSelectionAllowed=\"1\" "
                     "showAll=\"0\" defaultSubtotal=\"0\"><items count=\"2\"><item x=\"0\"/><item x=\"1\" h=\"1\"/>"
                     "</items></pivotField>"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find("<pageField fld=\"1\" hier=\"-1\"/>"), std::string::npos) << two;
}

// Empty names become "Sum of Sales" and then "Sum of Sales2". "sum of sales" clashes with these
// without regard to case and becomes "sum of sales3". "Nowhere" matches no source column and is
// dropped, so four data fields are written.
TEST(PivotWriter, DataFieldNamesFunctionsShowAsAndFormats) {
  Workbook wb = sales_book();
  PivotTable t = compact_table();
  t.values_on_rows = true;
  t.values = {
      PivotValue{"Sales", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt},
      PivotValue{"Sales", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt},
      PivotValue{"Sales", PivotFunc::Average, "sum of sales", ShowAs::RunningTotal, "0.00"},
      PivotValue{"Sales", PivotFunc::CountNumbers, "", ShowAs::Rank, "#,##0.0 \"kg\""},
      PivotValue{"Nowhere", PivotFunc::Max, "", ShowAs::Normal, std::nullopt},
  };
  t.values_position = 0;
  wb.sheet_mut(0)->pivots.push_back(t);
  const Saved saved = save(wb);
  const std::string def = saved.text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(def.find(" dataOnRows=\"1\" multipleFieldFilters=\"0\">"), std::string::npos) << def;
  // values_position 0 puts -2 first in rowFields. With the values on rows, no colFields element is
  // written.
  EXPECT_NE(def.find("<rowFields count=\"2\"><field x=\"-2\"/><field x=\"0\"/></rowFields>"), std::string::npos) << def;
  EXPECT_EQ(def.find("<colFields"), std::string::npos) << def;
  // "0.00" is written as built-in id 2. The custom "kg" code gets id 164 and a numFmt entry in
  // styles.xml. Rank is written as rankDescending inside the x14 extension.
  EXPECT_NE(def.find("<dataFields count=\"4\"><dataField name=\"Sum of Sales\" fld=\"2\" baseField=\"0\" "
                     "baseItem=\"0\"/><dataField name=\"Sum of Sales2\" fld=\"2\" baseField=\"0\" baseItem=\"0\"/>"
                     "<dataField name=\"sum of sales3\" fld=\"2\" subtotal=\"average\" showDataAs=\"runTotal\" "
                     "baseField=\"0\" baseItem=\"0\" numFmtId=\"2\"/>"
                     "<dataField name=\"Count of Sales\" fld=\"2\" subtotal=\"countNums\" baseField=\"0\" "
                     "baseItem=\"0\" numFmtId=\"164\"><extLst><ext uri=\"{E15A36E0-9728-4e99-A89B-3F7291B0FE68}\" "
                     "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:dataField "
                     "pivotShowAs=\"rankDescending\"/></ext></extLst></dataField></dataFields>"),
            std::string::npos)
      << def;
  EXPECT_NE(saved.text("xl/styles.xml").find("<numFmt numFmtId=\"164\" formatCode=\"#,##0.0 &quot;kg&quot;\"/>"),
            std::string::npos);
}

// "Date" and "date" name one source column. The years level becomes a new derived field, Years, at
// index 2, and the months grouping stays on field 0. The row order is therefore x="2", then x="0".
TEST(PivotWriter, MonthAndYearGroupingOfADateColumn) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  set(s, 0, 0, Value::text("Date"));
  set(s, 0, 1, Value::text("Amount"));
  set(s, 1, 0, Value::number(45292));  // 1 January 2024
  set(s, 1, 1, Value::number(1));
  set(s, 2, 0, Value::number(45657));  // 31 December 2024
  set(s, 2, 1, Value::number(2));
  PivotTable t;
  t.source = "A1:B3";
  t.anchor = CellRef{0, 4};
  t.rows = {PivotField{"Date", PivotSort::Asc, DateGroup::Years, {}},
            PivotField{"date", PivotSort::Asc, DateGroup::Months, {}}};
  t.values = {PivotValue{"Amount", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt}};
  s.pivots.push_back(t);
  const Saved saved = save(wb);
  const std::string def = saved.text("xl/pivotCache/pivotCacheDefinition1.xml");
  // The group range runs from the first day of the minimum's year to the first day of the year
  // after the maximum. There are 12 month items plus the "<" and ">" bounds, 14 in all. The field
  // has no shared items because the records hold the dates themselves.
  EXPECT_NE(def.find("<cacheField name=\"Date\" numFmtId=\"14\"><sharedItems containsSemiMixedTypes=\"0\" "
                     "containsNonDate=\"0\" containsDate=\"1\" containsString=\"0\" minDate=\"2024-01-01T00:00:00\" "
                     "maxDate=\"2024-12-31T00:00:00\"/><fieldGroup par=\"2\" base=\"0\"><rangePr groupBy=\"months\" "
                     "startDate=\"2024-01-01T00:00:00\" endDate=\"2025-01-01T00:00:00\"/><groupItems count=\"14\">"
                     "<s v=\"&lt;1/1/2024\"/><s v=\"Jan\"/><s v=\"Feb\"/><s v=\"Mar\"/><s v=\"Apr\"/><s v=\"May\"/>"
                     "<s v=\"Jun\"/><s v=\"Jul\"/><s v=\"Aug\"/><s v=\"Sep\"/><s v=\"Oct\"/><s v=\"Nov\"/>"
                     "<s v=\"Dec\"/><s v=\"&gt;1/1/2025\"/></groupItems></fieldGroup></cacheField>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("<cacheField name=\"Years\" numFmtId=\"14\" databaseField=\"0\"><fieldGroup base=\"0\">"
                     "<rangePr groupBy=\"years\" startDate=\"2024-01-01T00:00:00\" endDate=\"2025-01-01T00:00:00\"/>"
                     "<groupItems count=\"3\"><s v=\"&lt;1/1/2024\"/><s v=\"2024\"/><s v=\"&gt;1/1/2025\"/>"
                     "</groupItems></fieldGroup></cacheField>"),
            std::string::npos)
      << def;
  EXPECT_EQ(body(saved.text("xl/pivotCache/pivotCacheRecords1.xml"), "pivotCacheRecords"),
            "<r><d v=\"2024-01-01T00:00:00\"/><n v=\"1\"/></r><r><d v=\"2024-12-31T00:00:00\"/><n v=\"2\"/></r>");
  const std::string table = saved.text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(table.find("<rowFields count=\"2\"><field x=\"2\"/><field x=\"0\"/></rowFields>"), std::string::npos)
      << table;
  EXPECT_NE(table.find("<pivotField axis=\"axisRow\" numFmtId=\"14\" showAll=\"0\""), std::string::npos) << table;
}

// 3000 columns (A to DKJ) by 1001 rows is 3,003,000 values. For this source the test expects
// saveData="0" with the records part and its relationships left out, while the field list is still
// written in full. The repeated "H" headers are numbered from H2.
TEST(PivotWriter, TooManyRecordValuesLeaveTheRecordsOut) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  for (uint32_t c = 0; c < 3000; ++c) set(s, 0, c, Value::text("H"));
  for (uint32_t r = 1; r <= 1000; ++r) set(s, r, 0, Value::number(r));
  PivotTable t;
  t.source = "A1:DKJ1001";
  s.pivots.push_back(t);
  const Saved saved = save(wb);
  const std::string def = saved.text("xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_NE(def.find("relationships\" saveData=\"0\" refreshOnLoad=\"1\""), std::string::npos) << def.substr(0, 400);
  EXPECT_NE(def.find("<cacheFields count=\"3000\"><cacheField name=\"H\" numFmtId=\"0\">"), std::string::npos);
  EXPECT_NE(def.find("<cacheField name=\"H2\""), std::string::npos);
  EXPECT_FALSE(saved.part("xl/pivotCache/pivotCacheRecords1.xml").has_value());
  EXPECT_FALSE(saved.part("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels").has_value());
}

TEST(PivotWriter, SourcesAboveTenMillionCellsAreLeftOut) {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  set(s, 0, 0, Value::text("H"));
  PivotTable t;
  t.name = "Big";
  t.source = "A1:XFC611";  // 16,383 x 611 = 10,010,013 cells
  s.pivots.push_back(t);
  t.name = "Fits";
  t.source = "A1:XFC610";  // 9,993,630 cells
  s.pivots.push_back(t);
  const Saved saved = save(wb);
  // Big takes no cache number, so Fits becomes table 1 on cache 1 and no second table part is
  // written.
  EXPECT_NE(saved.text("xl/pivotTables/pivotTable1.xml").find("name=\"Fits\" cacheId=\"1\""), std::string::npos);
  EXPECT_FALSE(saved.part("xl/pivotTables/pivotTable2.xml").has_value());
}

// " = Sales*0.1 " is trimmed and loses its "=", giving the formula Sales*0.1. "sales" clashes with
// a source column, and "Blank" has an empty formula, so Bonus is the only calculated field. That
// makes 3 source fields plus 1. The value on "bonus" finds Bonus without regard to case, at field
// 3.
TEST(PivotWriter, CalculatedFieldsAndUnresolvedSources) {
  Workbook wb = sales_book();
  PivotTable t = compact_table();
  t.calculated_fields = {PivotCalcField{"Bonus", " = Sales*0.1 "}, PivotCalcField{"sales", "=1"},
                         PivotCalcField{"Blank", " = "}};
  t.values.push_back(PivotValue{"bonus", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt});
  wb.sheet_mut(0)->pivots.push_back(t);
  PivotTable lost = compact_table();
  lost.source = "Missing!A1:B2";
  wb.sheet_mut(0)->pivots.push_back(lost);
  PivotTable no_name = compact_table();
  no_name.name = "  ";
  wb.sheet_mut(0)->pivots.push_back(no_name);
  const Saved saved = save(wb);
  const std::string def = saved.text("xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_NE(def.find("<cacheFields count=\"4\">"), std::string::npos) << def;
  EXPECT_NE(def.find("<cacheField name=\"Bonus\" numFmtId=\"0\" formula=\"Sales*0.1\" databaseField=\"0\">"
                     "</cacheField></cacheFields>"),
            std::string::npos)
      << def;
  const std::string table = saved.text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(table.find("<pivotField dataField=\"1\" dragToRow=\"0\" dragToCol=\"0\" dragToPage=\"0\" showAll=\"0\"/>"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("<dataField name=\"Sum of Bonus\" fld=\"3\""), std::string::npos) << table;
  // The table whose source is gone takes no number; the third is table 2 on cache 2.
  EXPECT_NE(saved.text("xl/pivotTables/pivotTable2.xml").find("name=\"PivotTable3\" cacheId=\"2\""), std::string::npos);
  // The table with the missing sheet is not written. The blank-named table takes the default name
  // by its place in the list, PivotTable3.
  EXPECT_FALSE(saved.part("xl/pivotTables/pivotTable3.xml").has_value());
}

// A table with no rows, columns or values writes only its location, its fields and the style info.
// The outline layout sets compact="0" and outline="1". With the default anchor the location is A1,
// and firstDataCol is 0. An empty style writes style info with no name.
TEST(PivotWriter, EmptyTableHasOnlyLocationAndFields) {
  Workbook wb = sales_book();
  PivotTable t;
  t.source = "Data!A1:C4";
  t.layout = PivotLayout::Outline;
  t.style.clear();
  wb.sheet_mut(0)->pivots.push_back(t);
  const std::string def = save(wb).text("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(def.find("indent=\"0\" compact=\"0\" compactData=\"0\" outline=\"1\" outlineData=\"1\" "
                     "multipleFieldFilters=\"0\"><location ref=\"A1\" firstHeaderRow=\"1\" firstDataRow=\"1\" "
                     "firstDataCol=\"0\"/><pivotFields count=\"3\"><pivotField compact=\"0\" showAll=\"0\"/>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("</pivotFields><pivotTableStyleInfo showRowHeaders=\"1\""), std::string::npos) << def;
}

TEST(PivotValues, TextsKeysAndStatistics) {
  // Blank cells read "(blank)", and 0.1 + 0.2 prints as "0.3". Name matching ignores case,
  // including non-ASCII letters.
  EXPECT_EQ(pivot::value_text(Value()), "(blank)");
  EXPECT_EQ(pivot::value_text(Value::number(0.1 + 0.2)), "0.3");
  EXPECT_EQ(pivot::value_text(Value::boolean(true)), "TRUE");
  EXPECT_EQ(pivot::value_text(Value::error(CellError::Div0)), "#DIV/0!");
  EXPECT_TRUE(pivot::names_equal("STRASSE", "strasse"));
  EXPECT_TRUE(pivot::names_equal("Ärger", "äRGER"));
  EXPECT_FALSE(pivot::names_equal("a", "b"));
  // Negative zero and zero give equal keys and equal hashes, and text keys ignore case. Text "1"
  // and the number 1 stay separate items.
  EXPECT_EQ(pivot::item_key(Value::number(-0.0)), pivot::item_key(Value::number(0.0)));
  EXPECT_EQ(pivot::ItemKeyHash{}(pivot::item_key(Value::number(-0.0))),
            pivot::ItemKeyHash{}(pivot::item_key(Value::number(0.0))));
  EXPECT_EQ(pivot::item_key(Value::text("ÉTÉ")), pivot::item_key(Value::text("été")));
  EXPECT_FALSE(pivot::item_key(Value::text("1")) == pivot::item_key(Value::number(1)));
  EXPECT_EQ(pivot::write_cache_value(Value::text("a\"<"), DateSystem::D1900, false), "<s v=\"a&quot;&lt;\"/>");
  // With the date flag set, a serial is written as an ISO date. -1 is still written as a number,
  // and a blank is written as <m/>.
  EXPECT_EQ(pivot::write_cache_value(Value::number(45352), DateSystem::D1900, true), "<d v=\"2024-03-01T00:00:00\"/>");
  EXPECT_EQ(pivot::write_cache_value(Value::number(-1), DateSystem::D1900, true), "<n v=\"-1\"/>");
  EXPECT_EQ(pivot::write_cache_value(Value(), DateSystem::D1900, true), "<m/>");
  // Days over 2024 gives 366 days plus the two bounds, 368 items. The lower bound prints the start
  // serial as it stands: "<-5".
  EXPECT_EQ(pivot::date_group_items(DateSystem::D1900, DateGroup::Days, 45292, 45293).size(), 368u);
  EXPECT_EQ(pivot::date_group_items(DateSystem::D1900, DateGroup::Quarters, -5, 0.5)[0], "<-5");

  // FieldStats gathers the kinds of values in a field and its numeric range. -1.5 sets
  // has_fraction and the 256-character text sets has_long_text.
  pivot::FieldStats s;
  pivot::note_value(s, Value::number(3));
  pivot::note_value(s, Value::number(-1.5));
  pivot::note_value(s, Value::text(std::string(256, 'x')));
  EXPECT_TRUE(s.has_number && s.has_fraction && s.has_text && s.has_long_text);
  EXPECT_EQ(s.min, -1.5);
  EXPECT_EQ(s.max, 3);
}

// The cases cover a table name, a sheet reference with a leading "=", a quoted sheet, a bare
// range, a global name, a local name and several inputs that cannot be resolved. An empty element
// string goes with a failed resolution.
TEST(PivotSource, ResolvesTablesNamesAndWholeColumns) {
  Workbook wb = sales_book();
  // A sheet name containing quotes, with used cells only at B5 and C10, so whole columns are cut
  // down to B5:C10.
  Sheet quoted = Sheet::make("My 'Data' x");
  set(quoted, 4, 1, Value::number(1));
  set(quoted, 9, 2, Value::number(2));
  wb.push_sheet(std::move(quoted));
  Table table;
  table.name = "Orders";
  table.range = RangeRef{{0, 0}, {3, 2}};
  // The table covers A1:C4 with a totals row, and the resolved source A1:C3 leaves that row out.
  table.totals_row = true;
  wb.sheet_mut(0)->tables.push_back(table);
  wb.names.push_back(DefinedName{"Src", std::nullopt, "Data!$A$1:$B$3", "", false});
  // A sheet-scoped name whose text is another name. It resolves to Src's range but is written as
  // ref and sheet, not by name.
  wb.names.push_back(DefinedName{"Local", 0, "Src", "", false});

  struct Case {
    std::string_view source;
    std::optional<std::string> range;
    std::string element;
  };
  const Case cases[] = {
      {"Orders", "A1:C3", "<worksheetSource name=\"Orders\"/>"},
      {"=Data!$A$1:$C$4", "A1:C4", "<worksheetSource ref=\"A1:C4\" sheet=\"Data\"/>"},
      {"'My ''Data'' x'!A:C", "B5:C10", "<worksheetSource ref=\"B5:C10\" sheet=\"My 'Data' x\"/>"},
      {"B2:C3", "B2:C3", "<worksheetSource ref=\"B2:C3\" sheet=\"Data\"/>"},
      {"Src", "A1:B3", "<worksheetSource name=\"Src\"/>"},
      {"Local", "A1:B3", "<worksheetSource ref=\"A1:B3\" sheet=\"Data\"/>"},
      {"Nope", std::nullopt, ""},
      {"Nope!A1", std::nullopt, ""},
      {" = ", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto r = pivot::resolve_cache_source(wb, c.source, 0, 0);
    ASSERT_EQ(r.has_value(), c.range.has_value());
    if (!r) continue;
    EXPECT_EQ(r->range.fmt_a1(), *c.range);
    EXPECT_EQ(r->element, c.element);
  }
  // Without a header row the table gives no field names and cannot be a source.
  wb.sheet_mut(0)->tables[0].header_row = false;
  EXPECT_FALSE(pivot::resolve_cache_source(wb, "Orders", 0, 0).has_value());
  // A name that refers to itself must fail rather than resolve forever.
  wb.names.push_back(DefinedName{"Loop", std::nullopt, "Loop", "", false});
  EXPECT_FALSE(pivot::resolve_cache_source(wb, "Loop", 0, 0).has_value());
}

}  // namespace
}  // namespace tabryn
