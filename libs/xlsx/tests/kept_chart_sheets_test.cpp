// Kept chart sheets: read with their drawings and charts, listed back at their places with sheet ids
// counted among the worksheets, and dropped (with the parts only they used) once they no longer fit.
#include <fmt/format.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kOd = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// A type that does not start with "http" gets the officeDocument relationships prefix. Ids run
// rId1, rId2 and so on, in the order given.
std::string rels_of(std::vector<std::pair<std::string, std::string>> rels) {  // type, target
  std::string out = std::string(kDecl) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int n = 1;
  for (const auto& [type, target] : rels) {
    out += fmt::format("<Relationship Id=\"rId{}\" Type=\"{}{}\" Target=\"{}\"/>", n++,
                       type.starts_with("http") ? "" : kOd, type, target);
  }
  return out + "</Relationships>";
}

// A chart sheet "sheet{n}" of the builder, whose drawing shows chart{n}, which reads `formula` and
// uses the chart style that every chart of the package shares.
void add_chart_sheet(testing::XlsxBuilder& b, std::string name, const std::string& formula, std::string state = {}) {
  // n is the 1-based place the new sheet takes in the builder, so its rels, drawing and chart all
  // carry that number. "Chart" in book_with_chart_sheet is the second sheet and so uses drawing2
  // and chart2.
  const size_t n = b.sheets.size() + 1;
  auto sheet = testing::TestSheet::raw(std::move(name), "<chartsheet><drawing r:id=\"rId1\"/></chartsheet>",
                                       "chartsheet");
  sheet.state = std::move(state);
  b.sheets.push_back(std::move(sheet));
  b.extra_parts.emplace_back(fmt::format("xl/chartsheets/_rels/sheet{}.xml.rels", n),
                             rels_of({{"drawing", fmt::format("../drawings/drawing{}.xml", n)}}));
  // The drawing body is empty; only its relationships lead to the chart.
  b.extra_parts.emplace_back(fmt::format("xl/drawings/drawing{}.xml", n), "<wsDr/>");
  b.extra_parts.emplace_back(fmt::format("xl/drawings/_rels/drawing{}.xml.rels", n),
                             rels_of({{"chart", fmt::format("../charts/chart{}.xml", n)}}));
  b.extra_parts.emplace_back(fmt::format("xl/charts/chart{}.xml", n),
                             fmt::format("<c:chartSpace xmlns:c=\"urn:c\"><c:ser><c:val><c:f> {} </c:f></c:val>"
                                         "</c:ser></c:chartSpace>",
                                         formula));
  // Every chart points at style1.xml beside it. add_chart_sheet does not create that part:
  // book_with_chart_sheet adds it once, and all charts share it.
  b.extra_parts.emplace_back(fmt::format("xl/charts/_rels/chart{}.xml.rels", n),
                             rels_of({{"http://schemas.microsoft.com/office/2011/relationships/chartStyle",
                                       "style1.xml"}}));
  b.content_types_extra += fmt::format("<Override PartName=\"/xl/charts/chart{}.xml\" ContentType=\"{}\"/>", n,
                                       kChartType);
}

// Worksheets "Data" and "My Data" with the chart sheet "Chart" between them, its chart reading
// 'My Data'!$B$2:$B$9.
testing::XlsxBuilder book_with_chart_sheet(std::string state = {}) {
  // The chart sheet sits at position 1, between the two worksheets. Its formula names "My Data",
  // which the drop tests rename or remove.
  testing::XlsxBuilder b;
  b.sheet("Data", "<sheetData/>");
  add_chart_sheet(b, "Chart", "'My Data'!$B$2:$B$9", std::move(state));
  b.sheet("My Data", "<sheetData/>");
  b.extra_parts.emplace_back("xl/charts/style1.xml", "<cs:chartStyle xmlns:cs=\"urn:cs\"/>");
  b.content_types_extra +=
      "<Override PartName=\"/xl/charts/style1.xml\" ContentType=\"application/vnd.ms-office.chartstyle+xml\"/>";
  return b;
}

// Holds the written bytes, the reopened package, and the texts of workbook.xml and its
// relationships for substring checks.
struct Saved {
  std::string bytes;
  Package pkg;
  std::string book;
  std::string book_rels;
};

Saved save(const Workbook& wb) {
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().fmt());
  auto pkg = package::open_zip(bytes.value_or(std::string()));
  EXPECT_TRUE(pkg.has_value());
  Saved s{bytes.value_or(std::string()), std::move(*pkg), {}, {}};
  // read_part returns an expected optional; an absent part becomes an empty string here.
  s.book = package::read_part(s.pkg, "xl/workbook.xml", 1 << 20).value().value_or("");
  s.book_rels = package::read_part(s.pkg, "xl/_rels/workbook.xml.rels", 1 << 20).value().value_or("");
  return s;
}

// Counts the non-relationship parts under folder whose path contains "/kept", that is, the parts
// saved under kept names.
size_t kept_parts_under(Package& pkg, std::string_view folder) {
  size_t n = 0;
  for (const auto& [name, entry] : pkg.part_index) {
    n += name.starts_with(folder) && name.find("/kept") != std::string::npos && !name.ends_with(".rels");
  }
  return n;
}

TEST(KeptChartSheets, ReadAndListedAtTheirPlace) {
  auto read = testing::read_ok(book_with_chart_sheet("hidden").build());
  // workbook.sheets holds only the two worksheets; the chart sheet lives in the kept content.
  ASSERT_EQ(read.workbook.sheets.size(), 2u);
  const KeptContent* kept = passthrough::kept_of(read.workbook.passthrough);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->chart_sheets.size(), 1u);
  EXPECT_EQ(kept->chart_sheets[0].name, "Chart");
  // Position 1 is its index among all the sheets, just after "Data". The state "hidden" reads as
  // 1.
  EXPECT_EQ(kept->chart_sheets[0].position, 1u);
  EXPECT_EQ(kept->chart_sheets[0].state, 1);
  EXPECT_EQ(kept->parts.size(), 4u);  // chart sheet, drawing, chart, style

  Saved s = save(read.workbook);
  // The sheetIds 1 to 3 count the chart sheet together with the worksheets. The chart sheet takes
  // rId1, while the worksheets take rId2 and rId3.
  EXPECT_NE(s.book.find("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId2\"/>"
                        "<sheet name=\"Chart\" sheetId=\"2\" state=\"hidden\" r:id=\"rId1\"/>"
                        "<sheet name=\"My Data\" sheetId=\"3\" r:id=\"rId3\"/>"),
            std::string::npos)
      << s.book;
  EXPECT_NE(s.book_rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/chartsheet\" Target=\"/xl/chartsheets/kept1.xml\""),
            std::string::npos)
      << s.book_rels;
  // All four kept parts are saved under kept names; for example, the chart sheet is saved as
  // xl/chartsheets/kept1.xml.
  EXPECT_EQ(kept_parts_under(s.pkg, "xl/"), 4u);

  // Read back, the chart sheet is kept again at the same place.
  auto again = testing::read_ok(s.bytes);
  const KeptContent* kept_again = passthrough::kept_of(again.workbook.passthrough);
  ASSERT_NE(kept_again, nullptr);
  ASSERT_EQ(kept_again->chart_sheets.size(), 1u);
  EXPECT_EQ(kept_again->chart_sheets[0].position, 1u);
  EXPECT_EQ(kept_again->parts.size(), 4u);
}

TEST(KeptChartSheets, DroppedWhenTheyNoLongerFit) {
  struct Case {
    const char* name;
    void (*edit)(Workbook&);
    bool listed;
  };
  // Sheet names compare without case. Renaming "Data" to "CHART" clashes with the chart sheet and
  // drops it. Renaming the other sheet to "MY DATA" still matches the 'My Data' its chart reads,
  // so the chart sheet stays.
  const Case cases[] = {
      {"unchanged", [](Workbook&) {}, true},
      {"a worksheet takes its name", [](Workbook& wb) { wb.sheet_mut(0)->name = "CHART"; }, false},
      {"the sheet its chart reads is renamed in case only", [](Workbook& wb) { wb.sheet_mut(1)->name = "MY DATA"; },
       true},
      {"the sheet its chart reads is gone", [](Workbook& wb) { wb.sheets.pop_back(); }, false},
  };
  const auto bytes = book_with_chart_sheet().build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = testing::read_ok(bytes);
    c.edit(read.workbook);
    Saved s = save(read.workbook);
    size_t entries = 0;
    // Counts the "<sheet " entries in workbook.xml.
    for (size_t at = s.book.find("<sheet "); at != std::string::npos; at = s.book.find("<sheet ", at + 1)) ++entries;
    EXPECT_EQ(entries, read.workbook.sheets.size() + (c.listed ? 1 : 0)) << s.book;
    EXPECT_EQ(s.book_rels.find("chartsheet\"") != std::string::npos, c.listed);
    // A dropped chart sheet takes all four of its parts with it, the style included, since no
    // other chart uses that style here.
    EXPECT_EQ(kept_parts_under(s.pkg, "xl/"), c.listed ? 4u : 0u);
  }
}

TEST(KeptChartSheets, PartAnotherChartSheetUsesStays) {
  testing::XlsxBuilder b = book_with_chart_sheet();
  // "Second" is the fourth sheet of the builder, so its parts are numbered 4. It reads "Data",
  // which survives the edit below.
  add_chart_sheet(b, "Second", "Data!$A$1");
  auto read = testing::read_ok(b.build());
  ASSERT_EQ(passthrough::kept_of(read.workbook.passthrough)->chart_sheets.size(), 2u);
  read.workbook.sheets.pop_back();  // "My Data": the first chart sheet no longer fits
  Saved s = save(read.workbook);
  EXPECT_EQ(s.book.find("name=\"Chart\""), std::string::npos);
  // "Second" is listed right after "Data" with sheetId 2 and rId1, taking the place the dropped
  // chart sheet left.
  EXPECT_NE(s.book.find("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId2\"/><sheet name=\"Second\" sheetId=\"2\" "
                        "r:id=\"rId1\"/>"),
            std::string::npos)
      << s.book;
  // The second chart sheet, its drawing, its chart and the shared style.
  EXPECT_EQ(kept_parts_under(s.pkg, "xl/"), 4u);
  EXPECT_TRUE(package::read_part(s.pkg, "xl/charts/kept4.xml", 1000).value().has_value());
}

TEST(KeptChartSheets, SheetScopedNamesAndActiveTabCountChartSheets) {
  testing::XlsxBuilder b = book_with_chart_sheet();
  // activeTab 2 and localSheetId 2 count the chart sheet. In the model they become worksheet index
  // 1 ("My Data"), and on save they are written back as 2.
  b.workbook_before = "<bookViews><workbookView activeTab=\"2\"/></bookViews>";
  b.workbook_extra = "<definedNames><definedName name=\"Local\" localSheetId=\"2\">'My Data'!$A$1</definedName>"
                     "</definedNames>";
  auto read = testing::read_ok(b.build());
  ASSERT_EQ(read.workbook.active_sheet, 1u);
  Saved s = save(read.workbook);
  EXPECT_NE(s.book.find("<workbookView activeTab=\"2\"/>"), std::string::npos) << s.book;
  EXPECT_NE(s.book.find("<definedName name=\"Local\" localSheetId=\"2\">"), std::string::npos) << s.book;
  auto again = testing::read_ok(s.bytes);
  EXPECT_EQ(again.workbook.active_sheet, 1u);
  ASSERT_FALSE(again.workbook.names.empty());
  EXPECT_EQ(again.workbook.names[0].scope, std::optional<size_t>(1));
}

TEST(KeptChartSheets, NotKeptWithoutContentTypes) {
  testing::XlsxBuilder b = book_with_chart_sheet();
  // A strict package keeps nothing, so the chart sheet is skipped with a warning instead of being
  // kept.
  b.strict = true;
  auto read = testing::read_ok(b.build());
  EXPECT_EQ(read.workbook.passthrough, nullptr);
  EXPECT_TRUE(testing::has_warning(read.warnings, "chart sheet \"Chart\" was skipped and is not kept on save"));
}

TEST(KeptChartSheets, DroppedOnReadWhenItRefersToAModelledPart) {
  testing::XlsxBuilder b = book_with_chart_sheet();
  for (auto& [name, bytes] : b.extra_parts) {
    // The drawing of "Chart" is pointed at a worksheet part instead of its chart. The writer
    // produces worksheets itself, so the chart sheet is dropped on read.
    if (name == "xl/drawings/_rels/drawing2.xml.rels") bytes = rels_of({{"worksheet", "../worksheets/sheet1.xml"}});
  }
  auto read = testing::read_ok(b.build());
  EXPECT_TRUE(testing::has_warning(read.warnings, "chart sheet \"Chart\" was dropped: it refers to worksheet"));
}

TEST(KeptChartSheets, EntriesAndQualifiers) {
  const std::vector<KeptChartSheet> list = {{.name = "First", .rel_id = "rId1", .position = 0, .state = 0},
                                            {.name = std::string(40, 'x'), .rel_id = "a\"b", .position = 5, .state = 2}};
  // The arguments are the list, the current worksheet index, whether that index is the last, and
  // the next sheetId. The call returns the entries placed there and the next free id.
  auto [first, next] = passthrough::write_chart_sheet_entries(list, 0, false, 1);
  EXPECT_EQ(first, "<sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/>");
  EXPECT_EQ(next, 2u);
  // No entry has position 1, so nothing is written there.
  EXPECT_EQ(passthrough::write_chart_sheet_entries(list, 1, false, 2).first, "");
  // Placed after the fifth worksheet of a workbook that now has three: listed after the last.
  auto [last, after] = passthrough::write_chart_sheet_entries(list, 3, true, 5);
  // The name is cut to 31 characters, the quote in the id is escaped, and state 2 is written as
  // veryHidden.
  EXPECT_EQ(last, "<sheet name=\"" + std::string(31, 'x') + "\" sheetId=\"5\" state=\"veryHidden\" r:id=\"a&quot;b\"/>");
  EXPECT_EQ(after, 6u);

  struct Case {
    std::string formula;
    std::vector<std::string> sheets;
  };
  // Quoted names lose their quotes, and a doubled '' becomes '. A book index such as "[1]", an
  // empty name or an unclosed quote gives nothing. An unquoted name runs back past '+' and '$',
  // which is why "$A$1+Sheet2" comes out as one name, but it stops at '('.
  const Case cases[] = {
      {"Sheet1!$A$1+Sheet2!B1", {"Sheet1", "$A$1+Sheet2"}},
      {"'My Data'!$B$2:$B$9", {"My Data"}},
      {"'It''s'!A1", {"It's"}},
      {"[1]Other!A1", {}},
      {"'[1]Other'!A1", {}},
      {"SUM(Data!A1, 'B'!C2)", {"Data", "B"}},
      {"''!A1", {}},
      {"'unclosed!A1", {}},
      {"(1,2)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(passthrough::sheet_qualifiers(c.formula), c.sheets);
  }
}

}  // namespace
}  // namespace tabryn
