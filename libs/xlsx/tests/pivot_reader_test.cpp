// Pivot tables read from packages: saved by the writer and read back, and hand-written definitions
// in the forms other programs produce, with the sentences of the import report.
#include <gtest/gtest.h>

#include <algorithm>

#include "../fuzz/wrap_pivot_package.h"
#include "corpus_files.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/pivot_read.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace tabryn {
namespace {

// Stores v at a zero-based row and column, so row 0, column 0 is cell A1.
void set(Sheet& s, uint32_t row, uint32_t col, Value v) { s.cells.set(row, col, Cell(std::move(v))); }

// Builds sheet "Data" with a header row and four records in A1:D5, the range full_table names as
// its source. The Date column holds plain serial numbers, so date grouping has numbers to work on.
Workbook source_book() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.name = "Data";
  const char* heads[] = {"Region", "Product", "Date", "Sales"};
  for (uint32_t c = 0; c < 4; ++c) set(s, 0, c, Value::text(heads[c]));
  struct Row {
    const char* region;
    const char* product;
    double date;
    double sales;
  };
  // Three regions and three products, with West and Pen each repeated, so row and column fields
  // get shared items to group.
  const Row rows[] = {{"East", "Pen", 45292, 10}, {"West", "Ink", 45350, 20.5}, {"North", "Pen", 45657, 5},
                      {"West", "Pad", 45400, 7}};
  for (uint32_t r = 0; r < 4; ++r) {
    set(s, r + 1, 0, Value::text(rows[r].region));
    set(s, r + 1, 1, Value::text(rows[r].product));
    set(s, r + 1, 2, Value::number(rows[r].date));
    set(s, r + 1, 3, Value::number(rows[r].sales));
  }
  return wb;
}

// Every feature the file can carry, in the forms the reader gives back.
PivotTable full_table() {
  // Every member is set away from its default, so a round trip that drops or resets any one of
  // them fails the whole-table comparison.
  PivotTable t;
  t.id = 1;
  t.name = "Sales report";
  t.source = "Data!$A$1:$D$5";
  // Cell references are zero-based (row, column), so {4, 6} is G5 and last_range is G5:K13.
  t.anchor = CellRef{4, 6};
  t.last_range = RangeRef{{4, 6}, {12, 10}};
  // Date appears twice, once grouped by years and once by months. The braces list the collapsed
  // items of each level, so "Feb" is collapsed on the months level.
  t.rows = {PivotField{"Region", PivotSort::Asc, DateGroup::None, {"West"}},
            PivotField{"Date", PivotSort::None, DateGroup::Years, {}},
            PivotField{"Date", PivotSort::Desc, DateGroup::Months, {"Feb"}}};
  t.columns = {PivotField{"Product", PivotSort::Desc, DateGroup::None, {}}};
  // The third value sums Bonus, which exists only as the calculated field below. Formats are kept
  // as format codes, and nullopt means the value has no format.
  t.values = {PivotValue{"Sales", PivotFunc::Average, "Mean sales", ShowAs::PercentOfRowTotal, "0.00%"},
              PivotValue{"Sales", PivotFunc::CountNumbers, "Count of Sales", ShowAs::Rank, std::nullopt},
              PivotValue{"Bonus", PivotFunc::Sum, "Sum of Bonus", ShowAs::RunningTotal, "#,##0.0 \"u\""}};
  t.filters = {PivotFilter{"Product", std::vector<std::string>{"Pen", "Ink"}}};
  t.layout = PivotLayout::Outline;
  t.grand_totals_rows = false;
  t.grand_totals_cols = true;
  t.subtotals = true;
  t.subtotals_top = false;
  t.style = "PivotStyleMedium9";
  t.show_headers = false;
  t.calculated_fields = {PivotCalcField{"Bonus", "=Sales*0.1"}};
  t.values_on_rows = true;
  // The values pseudo-field sits at index 1 among the row fields, because values_on_rows is true.
  t.values_position = 1;
  return t;
}

// Writes the workbook as xlsx and reads it back. A failure is recorded, and an empty workbook is
// returned so that the caller's size ASSERT fails instead of reading a missing sheet.
xlsx::ReadWorkbook reread(const Workbook& wb) {
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  EXPECT_TRUE(bytes.has_value());
  auto read = xlsx::read_workbook(bytes ? *bytes : std::string());
  EXPECT_TRUE(read.has_value()) << read.error().fmt();
  return read ? std::move(*read) : xlsx::ReadWorkbook{Workbook::make(), {}};
}

// Two tables on one sheet, each leaving the other's settings at different values, are saved and
// must come back equal to what was written.
TEST(PivotRoundTrip, EveryFeatureComesBack) {
  Workbook wb = source_book();
  wb.sheet_mut(0)->pivots.push_back(full_table());
  // The second table starts from full_table and changes most of its settings, so both sets of
  // values for each option are checked.
  PivotTable page = full_table();
  page.name = "By product";
  page.rows = {PivotField{"Region", PivotSort::Asc, DateGroup::None, {}}};
  page.columns.clear();
  page.values = {PivotValue{"Sales", PivotFunc::Sum, "Sum of Sales", ShowAs::Normal, std::nullopt}};
  // Page filters on three fields. The Date selections are serial numbers written as text.
  page.filters = {PivotFilter{"Product", std::vector<std::string>{"Ink"}},
                  PivotFilter{"Date", std::vector<std::string>{"45292", "45350"}},
                  PivotFilter{"Region", std::vector<std::string>{"East", "North"}}};
  page.calculated_fields.clear();
  page.values_on_rows = false;
  page.values_position.reset();
  page.layout = PivotLayout::Tabular;
  page.subtotals = false;
  page.subtotals_top = true;
  // last_range starts above the anchor row, leaving room for the page filters over the table body.
  page.anchor = CellRef{20, 6};
  page.last_range = RangeRef{{17, 6}, {25, 8}};
  page.id = 2;
  wb.sheet_mut(0)->pivots.push_back(page);

  const xlsx::ReadWorkbook read = reread(wb);
  ASSERT_EQ(read.workbook.sheets[0]->pivots.size(), 2u);
  const std::vector<PivotTable>& got = read.workbook.sheets[0]->pivots;
  const std::vector<PivotTable>& want = wb.sheets[0]->pivots;
  // The per-member checks come first so that a failure names the part that differs. The full
  // comparison then covers the remaining members.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].rows, want[i].rows);
    EXPECT_EQ(got[i].columns, want[i].columns);
    EXPECT_EQ(got[i].values, want[i].values);
    EXPECT_EQ(got[i].filters, want[i].filters);
    EXPECT_EQ(got[i].calculated_fields, want[i].calculated_fields);
    EXPECT_EQ(got[i], want[i]);
  }
  // gtest streams the message only when the check fails, so front() is reached only for a
  // non-empty list.
  EXPECT_TRUE(read.warnings.sentences.empty()) << read.warnings.sentences.front();
}

// A package with one sheet whose relationships point at the given pivot parts.
struct PivotPackage {
  // The default table points at cacheId 7 and covers C3:D6. The default cache has a worksheet
  // source A1:B5 and two fields, and the first of them has two shared items.
  std::string table = "<pivotTableDefinition name=\"P\" cacheId=\"7\"><location ref=\"$C$3:D6\"/></pivotTableDefinition>";
  std::string cache =
      "<pivotCacheDefinition><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:B5\"/></cacheSource>"
      "<cacheFields><cacheField name=\"Region\"><sharedItems><s v=\"East\"/><s v=\"West\"/></sharedItems>"
      "</cacheField><cacheField name=\"Sales\"/></cacheFields></pivotCacheDefinition>";
  // When true, each table part gets its own relationship to the cache. When false, the cache can
  // only be found through the workbook's cacheId list.
  bool table_rel_to_cache = true;
  bool workbook_cache_list = true;
  // The number of table parts written. All of them share the same definition text and the same
  // single cache part.
  int tables = 1;

  // Builds a minimal zip with one sheet named "My sheet". The space in the name forces quoting in
  // the source reference that the reader builds.
  std::string bytes() const {
    const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string book_rels = rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                            "<Relationship Id=\"rId2\" Type=\"" + r +
                            "/pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\"/></Relationships>";
    std::string book = "<workbook xmlns:r=\"" + r + "\"><sheets><sheet name=\"My sheet\" r:id=\"rId1\"/></sheets>";
    // Links cacheId 7 to the cache relationship rId2. Leaving it out tests tables that can reach
    // their cache only through their own relationships.
    if (workbook_cache_list) book += "<pivotCaches><pivotCache cacheId=\"7\" r:id=\"rId2\"/></pivotCaches>";
    book += "</workbook>";
    std::string sheet_rels = rels;
    // Sheet relationship i points at pivotTable i, so the tables are found in that order.
    for (int i = 1; i <= tables; ++i) {
      sheet_rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + r +
                    "/pivotTable\" Target=\"../pivotTables/pivotTable" + std::to_string(i) + ".xml\"/>";
    }
    sheet_rels += "</Relationships>";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", book},
        {"xl/_rels/workbook.xml.rels", book_rels},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", sheet_rels},
        {"xl/pivotCache/pivotCacheDefinition1.xml", cache},
    };
    for (int i = 1; i <= tables; ++i) {
      parts.emplace_back("xl/pivotTables/pivotTable" + std::to_string(i) + ".xml", table);
      if (table_rel_to_cache) {
        parts.emplace_back("xl/pivotTables/_rels/pivotTable" + std::to_string(i) + ".xml.rels",
                           rels + "<Relationship Id=\"rId1\" Type=\"" + r +
                               "/pivotCacheDefinition\" Target=\"../pivotCache/pivotCacheDefinition1.xml\"/>"
                               "</Relationships>");
      }
    }
    // If the zip cannot be written, an empty string is returned and the test's read then fails.
    auto zip = package::write_zip(parts);
    return zip ? *zip : std::string();
  }
};

struct ReadResult {
  std::vector<PivotTable> pivots;
  std::vector<std::string> sentences;
};

// Reads the package and keeps only the first sheet's pivots, together with the report sentences.
ReadResult read_package(const PivotPackage& p) {
  auto read = xlsx::read_workbook(p.bytes());
  EXPECT_TRUE(read.has_value()) << read.error().fmt();
  if (!read) return {};
  std::vector<std::string> sentences;
  for (const auto& s : read->warnings.sentences) {
    // These packages never contain a styles part, so that sentence is dropped and each test
    // compares only the pivot sentences.
    if (s != "no styles part") sentences.push_back(s);
  }
  return {read->workbook.sheets[0]->pivots, sentences};
}

// With no table-to-cache relationship, the cache is reached through the workbook's cacheId 7
// entry. The read table is numbered 1 by its position, not 7.
TEST(PivotReader, CacheThroughTheWorkbookListAndDefaults) {
  PivotPackage p;
  p.table_rel_to_cache = false;
  const ReadResult r = read_package(p);
  ASSERT_EQ(r.pivots.size(), 1u);
  const PivotTable& t = r.pivots[0];
  EXPECT_EQ(t.id, 1u);
  EXPECT_EQ(t.name, "P");
  // The sheet name gets quotes because of its space, and the A1:B5 reference is made absolute.
  EXPECT_EQ(t.source, "'My sheet'!$A$1:$B$5");
  // Location $C$3:D6 gives the anchor C3, {2, 2}, and the range C3:D6, {{2, 2}, {5, 3}}.
  EXPECT_EQ(t.anchor, (CellRef{2, 2}));
  EXPECT_EQ(t.last_range, (RangeRef{{2, 2}, {5, 3}}));
  EXPECT_EQ(t.style, "");
  // No compact or outline attribute is present, so the reader gives the compact layout.
  EXPECT_EQ(t.layout, PivotLayout::Compact);
  EXPECT_TRUE(r.sentences.empty());

  // With neither link in place the table has no cache. It is dropped from the pivots and named by
  // its part path.
  p.workbook_cache_list = false;
  const ReadResult lost = read_package(p);
  EXPECT_TRUE(lost.pivots.empty());
  EXPECT_EQ(lost.sentences, std::vector<std::string>{"PivotTable in xl/pivotTables/pivotTable1.xml has no cache; kept as plain cells"});
}

// An empty table or cache text keeps the PivotPackage default. Each package holds two tables, so
// the expected sentences show which problems are reported per table part and which only once for
// the shared cache.
TEST(PivotReader, SentencesOfUnusableTablesAndCaches) {
  struct Case {
    std::string table;
    std::string cache;
    std::vector<std::string> sentences;
    size_t tables;
  };
  const std::string loc = "<location ref=\"A1\"/>";
  const std::string fields = "<cacheFields><cacheField name=\"A\"/></cacheFields>";
  // The last case has two tables with no name attribute, which are reported as PivotTable1 and
  // PivotTable2. Only the calculated-items sentence repeats for each table, while the field,
  // function and show-as sentences appear once. An unsupported median is read as Sum.
  const Case cases[] = {
      {"<other/>",
       "",
       {"xl/pivotTables/pivotTable1.xml is not a PivotTable definition; skipped",
        "xl/pivotTables/pivotTable2.xml is not a PivotTable definition; skipped"},
       0},
      {"<pivotTableDefinition name=\"T\"><location/></pivotTableDefinition>", "",
       {"PivotTable \"T\" has no valid location; kept as plain cells"}, 0},
      {"", "<x/>",
       {"xl/pivotCache/pivotCacheDefinition1.xml is not a pivot cache definition; its PivotTable was kept as plain cells"},
       0},
      {"", "<pivotCacheDefinition>" + fields + "</pivotCacheDefinition>",
       {"a PivotTable's cache has no worksheet source; kept as plain cells"}, 0},
      {"", "<pivotCacheDefinition><cacheSource type=\"external\"/></pivotCacheDefinition>",
       {"PivotTables with a external data source are not supported; kept as plain cells"}, 0},
      {"", "<pivotCacheDefinition><cacheSource/></pivotCacheDefinition>",
       {"a PivotTable's cache has no worksheet source; kept as plain cells"}, 0},
      {"", "<pivotCacheDefinition><cacheSource><worksheetSource ref=\"nope\"/></cacheSource>" + fields +
               "</pivotCacheDefinition>",
       {"a PivotTable's source reference is missing or invalid; kept as plain cells"}, 0},
      {"", "<pivotCacheDefinition><cacheSource><worksheetSource ref=\"A1:B2\" r:id=\"rId9\"/></cacheSource>" + fields +
               "</pivotCacheDefinition>",
       {"a PivotTable's source is in another workbook; its source reference may not resolve"}, 2},
      {"", "<pivotCacheDefinition><cacheSource><worksheetSource name=\" Orders \"/></cacheSource></pivotCacheDefinition>",
       {"a PivotTable's cache has no fields; kept as plain cells"}, 0},
      {"<pivotTableDefinition>" + loc +
           "<pivotFields><pivotField/><pivotField/></pivotFields><rowFields><field x=\"1\"/></rowFields>"
           "<dataFields><dataField fld=\"0\" subtotal=\"median\" showDataAs=\"difference\"/><dataField fld=\"0\">"
           "<extLst><ext><dataField pivotShowAs=\"percentOfParent\"/></ext></extLst></dataField></dataFields>"
           "<calculatedItems/></pivotTableDefinition>",
       "<pivotCacheDefinition><cacheSource><worksheetSource ref=\"A1:B2\"/></cacheSource><cacheFields>"
       "<cacheField name=\"A\"/><cacheField name=\"B\" formula=\"A*2\"/></cacheFields></pivotCacheDefinition>",
       {"PivotTable \"PivotTable1\": calculated items and label/value filters are not supported",
        "calculated PivotTable fields are not supported", "PivotTable function median is not supported; using Sum",
        "PivotTable show-values-as difference is not supported", "PivotTable show-values-as percentOfParent is not supported",
        "PivotTable \"PivotTable2\": calculated items and label/value filters are not supported"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + c.cache);
    PivotPackage p;
    // Two tables in every case; c.tables says how many of them survive.
    p.tables = 2;
    if (!c.table.empty()) p.table = c.table;
    if (!c.cache.empty()) p.cache = c.cache;
    const ReadResult r = read_package(p);
    EXPECT_EQ(r.pivots.size(), c.tables);
    EXPECT_EQ(r.sentences, c.sentences);
  }
}

// Repeated field indices (the second page on field 2, column fields 0 and 3 again) are read once.
TEST(PivotReader, AxesPagesGroupsAndValues) {
  // The source ref mixes absolute and relative parts and comes with a sheet attribute, and the
  // test expects "Src!$A$1:$C$9". "When" has an hours grouping, which is not supported. "Years" is
  // a derived field that groups When by years. "Odd" is a derived field with no group.
  PivotPackage p;
  p.cache =
      "<pivotCacheDefinition><cacheSource type=\"worksheet\"><worksheetSource ref=\"A$1:$C$9\" sheet=\"Src\"/>"
      "</cacheSource><cacheFields>"
      "<cacheField name=\"Region\"><sharedItems><s v=\"East\"/><s v=\"West\"/><m/></sharedItems></cacheField>"
      "<cacheField name=\"When\"><sharedItems><d v=\"2024-01-01T00:00:00\"/></sharedItems><fieldGroup par=\"3\" "
      "base=\"1\"><rangePr groupBy=\"hours\"/><groupItems><s v=\"a\"/></groupItems></fieldGroup></cacheField>"
      "<cacheField name=\"Amount\"><sharedItems><n v=\" 1.50E+2 \"/><n v=\"NaNx\"/><b v=\" true \"/><b v=\"yes\"/>"
      "</sharedItems></cacheField>"
      "<cacheField name=\"Years\" databaseField=\"0\"><fieldGroup base=\"1\"><rangePr groupBy=\"years\"/>"
      "<groupItems><s v=\"&lt;x\"/><s v=\"2024\"/></groupItems></fieldGroup></cacheField>"
      "<cacheField name=\"Odd\" databaseField=\"0\"/>"
      "</cacheFields></pivotCacheDefinition>";
  // Row field 4 is Odd and is dropped. The column fields repeat 3 and hold -1, a missing x and 0,
  // which is already a row field, so only Years survives. Its years grouping becomes the When
  // column field. Page field 2 item 2 is the third Amount item, the boolean, so the filter text is
  // "TRUE". The item-9 repeat is dropped, and so is data field 9, whose index is out of range.
  p.table =
      "<pivotTableDefinition compact=\"0\" outline=\"1\" dataOnRows=\"1\" dataPosition=\"0\">"
      "<location ref=\"B10:D20\"/><pivotFields>"
      "<pivotField compact=\"0\" outline=\"0\" defaultSubtotal=\"0\" sortType=\"descending\"><items>"
      "<item x=\"0\" sd=\"0\"/><item x=\"1\" h=\"1\"/><item x=\"2\"/><item t=\"default\" h=\"1\"/></items></pivotField>"
      "<pivotField sortType=\"manual\"/><pivotField/><pivotField/><pivotField/></pivotFields>"
      "<rowFields><field x=\"0\"/><field x=\"1\"/><field x=\"4\"/></rowFields>"
      "<colFields><field x=\"3\"/><field x=\"-1\"/><field/><field x=\"0\"/><field x=\"3\"/></colFields>"
      "<pageFields><pageField fld=\"2\" item=\"2\"/><pageField fld=\"2\" item=\"9\"/><pageField fld=\"0\"/></pageFields>"
      "<dataFields><dataField fld=\"2\" subtotal=\"countNums\" numFmtId=\"10\"/><dataField fld=\"2\" name=\"\"/>"
      "<dataField fld=\"9\"/></dataFields></pivotTableDefinition>";
  const ReadResult r = read_package(p);
  ASSERT_EQ(r.pivots.size(), 1u);
  const PivotTable& t = r.pivots[0];
  EXPECT_EQ(t.source, "Src!$A$1:$C$9");
  // compact="0" at table level gives the tabular layout. defaultSubtotal="0" on a field turns
  // subtotals off, and subtotals_top stays at its default.
  EXPECT_EQ(t.layout, PivotLayout::Tabular);
  EXPECT_FALSE(t.subtotals);
  EXPECT_TRUE(t.subtotals_top);
  ASSERT_EQ(t.rows.size(), 2u);
  // In the Region items, sd="0" on item 0 collapses East. h="1" on item 1 hides West, so the shown
  // East and the missing value make up the Region filter. The hidden t="default" item is not taken
  // as a data item.
  EXPECT_EQ(t.rows[0], (PivotField{"Region", PivotSort::Desc, DateGroup::None, {"East"}}));
  EXPECT_EQ(t.rows[1], (PivotField{"When", PivotSort::None, DateGroup::None, {}}));
  ASSERT_EQ(t.columns.size(), 1u);
  EXPECT_EQ(t.columns[0], (PivotField{"When", PivotSort::None, DateGroup::Years, {}}));
  EXPECT_TRUE(t.values_on_rows);
  EXPECT_EQ(t.values_position, std::optional<size_t>(0));
  const std::vector<PivotFilter> filters = {
      PivotFilter{"Amount", std::vector<std::string>{"TRUE"}},
      PivotFilter{"Region", std::vector<std::string>{"East", "(blank)"}},
      PivotFilter{"Region", std::vector<std::string>{"East", "(blank)"}}};
  EXPECT_EQ(t.filters, filters);
  ASSERT_EQ(t.values.size(), 2u);
  // numFmtId 10 comes back as the format code "0.00%". A missing name becomes "Count of Amount",
  // while an explicit empty name stays empty.
  EXPECT_EQ(t.values[0], (PivotValue{"Amount", PivotFunc::CountNumbers, "Count of Amount", ShowAs::Normal, "0.00%"}));
  EXPECT_EQ(t.values[1], (PivotValue{"Amount", PivotFunc::Sum, "", ShowAs::Normal, std::nullopt}));
  EXPECT_EQ(t.last_range, (RangeRef{{5, 1}, {19, 3}}));
  EXPECT_EQ(t.anchor, (CellRef{9, 1}));
  const std::vector<std::string> sentences = {
      "PivotTable grouping of \"When\" is not supported; the field is ungrouped",
      "PivotTable field \"Odd\" (grouped items) is not supported"};
  EXPECT_EQ(r.sentences, sentences);
}

// Field x="-2" marks where the values sit. When -2 is present, it decides the placement and the
// dataOnRows and dataPosition attributes are not used. Without it, the attributes are used, as the
// last case shows.
TEST(PivotReader, ValuesPlacementAndCalculatedFields) {
  struct Case {
    std::string axes;
    bool on_rows;
    std::optional<size_t> position;
    size_t rows;
  };
  // As the only row entry, -2 yields no position. Placed between two fields it yields 1. Placed
  // among the column fields it puts the values on columns.
  const Case cases[] = {
      {"<rowFields><field x=\"-2\"/></rowFields>", true, std::nullopt, 0},
      {"<rowFields><field x=\"0\"/><field x=\"-2\"/><field x=\"1\"/></rowFields>", true, 1, 2},
      {"<colFields><field x=\"-2\"/></colFields>", false, std::nullopt, 0},
      {"<rowFields><field x=\"0\"/><field x=\"1\"/></rowFields>", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axes);
    PivotPackage p;
    // Tax's formula gets trimmed and a leading "=". TAX matches Tax without regard to case, and
    // the blank name " " is dropped, so only Tax comes back as a calculated field.
    p.cache =
        "<pivotCacheDefinition><cacheSource><worksheetSource ref=\"A1:B2\"/></cacheSource><cacheFields>"
        "<cacheField name=\"Region\"/><cacheField name=\"Sales\"/><cacheField name=\"Tax\" formula=\" Sales*2\"/>"
        "<cacheField name=\"TAX\" formula=\"=1\"/><cacheField name=\" \" formula=\"=2\"/></cacheFields>"
        "</pivotCacheDefinition>";
    p.table = "<pivotTableDefinition dataOnRows=\"1\" dataPosition=\"0\"><location ref=\"A1\"/>" + c.axes +
              "<dataFields><dataField fld=\"2\"/></dataFields></pivotTableDefinition>";
    const ReadResult r = read_package(p);
    ASSERT_EQ(r.pivots.size(), 1u);
    const PivotTable& t = r.pivots[0];
    EXPECT_EQ(t.values_on_rows, c.on_rows);
    EXPECT_EQ(t.values_position, c.position);
    EXPECT_EQ(t.rows.size(), c.rows);
    EXPECT_EQ(t.calculated_fields, std::vector<PivotCalcField>{(PivotCalcField{"Tax", "=Sales*2"})});
    ASSERT_EQ(t.values.size(), 1u);
    // Data field 2 is the calculated Tax, named by the default pattern.
    EXPECT_EQ(t.values[0].name, "Sum of Tax");
  }
}

// item_text turns one cached item element into the text used for its item. The flag selects the
// 1904 date system.
TEST(PivotReader, ItemTexts) {
  struct Case {
    std::string xml;
    bool date1904;
    std::string text;
  };
  // Numbers are trimmed and reprinted ("1.50E+2" gives "150"), and unparsable text is kept as it
  // is. Only a trimmed "true" reads as TRUE. Dates become serials: 2024-03-01 is 45352 in the 1900
  // system, and noon on 1904-01-02 is 1.5 in the 1904 system. A missing item reads "(blank)" and
  // an s element with no v reads as empty.
  const Case cases[] = {
      {"<n v=\" 1.50E+2 \"/>", false, "150"},  {"<n v=\"-inf\"/>", false, "-inf"},
      {"<n v=\"abc\"/>", false, "abc"},        {"<b v=\" true \"/>", false, "TRUE"},
      {"<b v=\"T\"/>", false, "FALSE"},        {"<d v=\"2024-03-01T00:00:00\"/>", false, "45352"},
      {"<d v=\"1904-01-02T12:00:00\"/>", true, "1.5"}, {"<d v=\"soon\"/>", false, "soon"},
      {"<m v=\"x\"/>", false, "(blank)"},      {"<e v=\"#N/A\"/>", false, "#N/A"},
      {"<s/>", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto e = xml::parse_document(c.xml);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(pivot::item_text(*e, c.date1904), c.text);
  }
}

// Three tables reach one cache and are numbered 1 to 3 in order. When that cache is unusable, all
// three are dropped and the problem is reported once.
TEST(PivotReader, TwoTablesShareOneCacheAndAFailedCacheIsReportedOnce) {
  PivotPackage p;
  p.tables = 3;
  const ReadResult ok = read_package(p);
  ASSERT_EQ(ok.pivots.size(), 3u);
  EXPECT_EQ(ok.pivots[2].id, 3u);
  p.cache = "<pivotCacheDefinition/>";
  const ReadResult bad = read_package(p);
  EXPECT_TRUE(bad.pivots.empty());
  EXPECT_EQ(bad.sentences, std::vector<std::string>{"a PivotTable's cache has no worksheet source; kept as plain cells"});
}

// Of 20000 cache fields only indices 0 to 16383 are kept. The data field on 16383 survives and the
// one on 16384 is dropped.
TEST(PivotReader, ManyCacheFieldsKeepTheFirst16384) {
  std::string cache = "<pivotCacheDefinition><cacheSource><worksheetSource ref=\"A1\"/></cacheSource><cacheFields>";
  for (int i = 0; i < 20000; ++i) cache += "<cacheField name=\"f" + std::to_string(i) + "\"/>";
  cache += "</cacheFields></pivotCacheDefinition>";
  PivotPackage p;
  p.cache = cache;
  p.table =
      "<pivotTableDefinition><location ref=\"A1\"/><dataFields><dataField fld=\"16383\"/><dataField fld=\"16384\"/>"
      "</dataFields></pivotTableDefinition>";
  const ReadResult r = read_package(p);
  ASSERT_EQ(r.pivots.size(), 1u);
  ASSERT_EQ(r.pivots[0].values.size(), 1u);
  EXPECT_EQ(r.pivots[0].values[0].source_col, "f16383");
}

// The pivot fuzz target's seeds and any input it once failed on: read, saved and read again.
TEST(PivotReader, FuzzCorpus) {
  // Each corpus input is wrapped into a package and must read, save and read again without error.
  // The contents of the result are not checked.
  for (const auto& [name, bytes] : test_support::corpus_files("pivot")) {
    SCOPED_TRACE(name);
    auto read = xlsx::read_workbook(fuzz::wrap_pivot_package(bytes));
    ASSERT_TRUE(read.has_value()) << read.error().fmt();
    auto saved = xlsx::write_workbook(read->workbook, xlsx::PackageKind::Xlsx);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(xlsx::read_workbook(*saved).has_value());
  }
}

}  // namespace
}  // namespace tabryn
